// The tick's CPU-time charge, for host tests that link the tick without the
// CPU-time accounting: nothing reads the accounted times there.
extern "C" void account_process_tick(void *p, int user_tick) {}
