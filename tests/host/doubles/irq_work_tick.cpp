// The tick's run of pending interrupt work, for host tests that do not
// link the interrupt-work code: nothing can be queued, so nothing runs.
extern "C" void irq_work_tick(void) {}
