// SPDX-License-Identifier: GPL-2.0
/*
 * High-resolution timers for the scheduler tests that run real-time tasks
 * without the timer code: the real-time bandwidth's period timer is set up
 * on a clock that reads 0 and started, but never fires, as no test uses up
 * a CPU's 950 ms; the waits with a time-out that could cancel a timer are
 * not made.
 */
#include <norva/hrtimer.h>

extern "C" {
static ktime_t rpk_clock(void) { return 0; }
static struct hrtimer_clock_base rpk_base;

void hrtimer_init(struct hrtimer *timer, clockid_t clock_id, enum hrtimer_mode mode)
{
	*timer = {};
	rpk_base.get_time = rpk_clock;
	timer->base = &rpk_base;
}
void hrtimer_start_range_ns(struct hrtimer *timer, ktime_t tim, u64 range_ns,
			    const enum hrtimer_mode mode)
{
}
u64 hrtimer_forward(struct hrtimer *timer, ktime_t now, ktime_t interval) { return 0; }
int hrtimer_cancel(struct hrtimer *timer) { return 0; }
int hrtimer_try_to_cancel(struct hrtimer *timer) { return 0; }
bool hrtimer_active(const struct hrtimer *timer) { return false; }
}
