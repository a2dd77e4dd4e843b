// High-resolution timers for host tests that link a user of them (the
// interval timer of a new process, the scheduler's slice tick, the
// real-time bandwidth's period timer, the deadline class's timers) without
// the timer code: a timer is initialised but never armed there, so it is
// never active and cancelling it finds nothing; arming one is a test fault.
// Tests that link the timer code get the real ones; tests that run
// real-time tasks link tests/unit/sched/rt_period_kside.cpp.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" {
void hrtimer_init(void *timer, int clock_id, int mode) {}
bool hrtimer_active(const void *timer) { return false; }
int hrtimer_cancel(void *timer) { return 0; }
int hrtimer_try_to_cancel(void *timer) { return 0; }
uint64_t hrtimer_forward(void *timer, int64_t now, int64_t interval) { return 0; }
void hrtimer_start_range_ns(void *timer, long long tim, unsigned long long range_ns, int mode)
{
	std::fprintf(stderr, "hrtimer_start_range_ns: no hrtimer runs in this test\n");
	std::abort();
}
}
