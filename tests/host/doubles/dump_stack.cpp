// The stack dump for host tests: a host thread has no kernel stack frames
// to print, so a dump prints nothing.
extern "C" void dump_stack(void) {}
