// High-resolution timers for host tests that link a user of them (the
// interval timer of a new process, the scheduler's slice tick, the
// real-time bandwidth's period timer) without the timer code: a timer is
// initialised but never armed there; arming one is a test fault. Tests
// that link the timer code get the real ones; tests that run real-time
// tasks link tests/unit/sched/rt_period_kside.cpp, which replaces these.
#include <cstdio>
#include <cstdlib>

extern "C" {
void hrtimer_init(void *timer, int clock_id, int mode) {}
int hrtimer_cancel(void *timer) { return 0; }
void hrtimer_start_range_ns(void *timer, long long tim, unsigned long long range_ns, int mode)
{
	std::fprintf(stderr, "hrtimer_start_range_ns: no hrtimer runs in this test\n");
	std::abort();
}
}
