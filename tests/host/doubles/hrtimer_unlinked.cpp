// High-resolution timers in host tests that link the scheduler without the
// timer code and run no real-time task: the real-time bandwidth's period
// timer is set up there but never started (tests that run real-time tasks
// link tests/unit/sched/rt_period_kside.cpp instead).
#include <cstdint>

struct hrtimer;
extern "C" {
void hrtimer_init(struct hrtimer *, int, int) {}
void hrtimer_start_range_ns(struct hrtimer *, int64_t, uint64_t, int) {}
uint64_t hrtimer_forward(struct hrtimer *, int64_t, int64_t) { return 0; }
}
