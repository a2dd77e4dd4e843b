// The tick's side of the high-resolution timers, for host tests without
// the timer code: no high-resolution timer is queued, so none is due.
extern "C" {
void hrtimer_run_queues(void) {}
unsigned long long hrtimer_get_next_event(void) { return 0x7fffffffffffffffULL; }
}
