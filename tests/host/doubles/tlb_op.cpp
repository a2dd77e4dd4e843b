// The TLB and branch-predictor operations of a host build: nothing to do
// (a test that counts them defines its own host_tlb_op).
extern "C" void host_tlb_op(const char *insn) {}
