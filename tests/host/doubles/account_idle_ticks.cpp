// The idle-time charge of a tickless period, for host tests that link the
// tickless tick without the CPU-time accounting: nothing reads it there.
extern "C" void account_idle_ticks(unsigned long ticks) {}
