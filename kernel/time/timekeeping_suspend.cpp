// SPDX-License-Identifier: GPL-2.0
/*
 * System suspend and resume of the timekeeper: at suspend the clock is
 * brought up to date and frozen (the fast readers read a stand-in), the
 * tick, the clocksources and the clock-event devices are suspended; at
 * resume the time asleep, measured by a clocksource that ran through the
 * sleep or else by the persistent clock, is added to real and boot time.
 */
#define pr_fmt(fmt) "timekeeping: " fmt

#include <clocksource/time.h>

#include <norva/clockchips.h>
#include <norva/clocksource.h>
#include <norva/export.h>
#include <norva/hrtimer.h>
#include <norva/kernel.h>
#include <norva/nmi.h>
#include <norva/init.h>
#include <norva/spinlock.h>
#include <norva/syscore_ops.h>
#include <norva/tick.h>
#include <norva/time64.h>
#include <norva/timekeeping.h>

#include "timekeeping_internal.h"

using namespace timekeeping_core;

namespace {

/* The persistent clock at suspend, and its drift correction. */
struct timespec64 timekeeping_suspend_time;
struct timespec64 old_delta;
/* No sleep time was injected since the last suspend. */
bool suspend_timing_needed;

} // namespace

extern "C" int timekeeping_suspend(void)
{
	struct timekeeper *tk = &tk_core.timekeeper;
	struct timespec64 delta, delta_delta;
	unsigned long flags;

	read_persistent_clock64(&timekeeping_suspend_time);
	if (timekeeping_suspend_time.tv_sec || timekeeping_suspend_time.tv_nsec)
		persistent_clock_exists = true;
	suspend_timing_needed = true;

	raw_spin_lock_irqsave(&timekeeper_lock, flags);
	write_seqcount_begin(&tk_core.seq);
	timekeeping_forward_now(tk);
	timekeeping_suspended = 1;
	clocksource_start_suspend_timing(tk->tkr_mono.clock, tk->tkr_mono.cycle_last);

	/*
	 * A persistent clock of whole seconds would add up to a second of
	 * drift every cycle: follow the change of the difference between it
	 * and system time instead, unless the clock was really set meanwhile.
	 */
	if (persistent_clock_exists) {
		delta = timespec64_sub(tk_xtime(tk), timekeeping_suspend_time);
		delta_delta = timespec64_sub(delta, old_delta);
		if (abs(delta_delta.tv_sec) >= 2)
			old_delta = delta;
		else
			timekeeping_suspend_time = timespec64_add(timekeeping_suspend_time, delta_delta);
	}

	timekeeping_update(tk, TK_UPD_MIRROR);
	halt_fast_timekeeper(tk);
	write_seqcount_end(&tk_core.seq);
	raw_spin_unlock_irqrestore(&timekeeper_lock, flags);

	tick_suspend();
	clocksource_suspend();
	clockevents_suspend();
	return 0;
}

extern "C" void timekeeping_resume(void)
{
	struct timekeeper *tk = &tk_core.timekeeper;
	struct timespec64 ts_new, ts_delta;
	bool inject_sleeptime = false;
	unsigned long flags;
	u64 cycle_now, nsec;

	read_persistent_clock64(&ts_new);
	clockevents_resume();
	clocksource_resume();

	raw_spin_lock_irqsave(&timekeeper_lock, flags);
	write_seqcount_begin(&tk_core.seq);

	// The sleep from a counter that ran through it, else from the persistent clock.
	cycle_now = tk_clock_read(&tk->tkr_mono);
	nsec = clocksource_stop_suspend_timing(tk->tkr_mono.clock, cycle_now);
	if (nsec > 0) {
		ts_delta = ns_to_timespec64((s64)nsec);
		inject_sleeptime = true;
	} else if (timespec64_compare(&ts_new, &timekeeping_suspend_time) > 0) {
		ts_delta = timespec64_sub(ts_new, timekeeping_suspend_time);
		inject_sleeptime = true;
	}
	if (inject_sleeptime) {
		suspend_timing_needed = false;
		__timekeeping_inject_sleeptime(tk, &ts_delta);
	}

	// The cycles counted while suspended are not time that passed awake.
	tk->tkr_mono.cycle_last = cycle_now;
	tk->tkr_raw.cycle_last = cycle_now;
	tk->ntp_error = 0;
	timekeeping_suspended = 0;
	timekeeping_update(tk, TK_UPD_MIRROR | TK_UPD_CLOCK_SET);
	write_seqcount_end(&tk_core.seq);
	raw_spin_unlock_irqrestore(&timekeeper_lock, flags);

	if (touch_softlockup_watchdog)
		touch_softlockup_watchdog();
	tick_resume();
	hrtimers_resume();
}

extern "C" void timekeeping_inject_sleeptime64(const struct timespec64 *delta)
{
	struct timekeeper *tk = &tk_core.timekeeper;
	unsigned long flags;

	raw_spin_lock_irqsave(&timekeeper_lock, flags);
	write_seqcount_begin(&tk_core.seq);
	suspend_timing_needed = false;
	timekeeping_forward_now(tk);
	__timekeeping_inject_sleeptime(tk, delta);
	timekeeping_update(tk, TK_UPD_ALL);
	write_seqcount_end(&tk_core.seq);
	raw_spin_unlock_irqrestore(&timekeeper_lock, flags);

	notify_clock_was_set();
}

extern "C" bool timekeeping_rtc_skipresume(void)
{
	return !suspend_timing_needed;
}

extern "C" bool timekeeping_rtc_skipsuspend(void)
{
	return persistent_clock_exists;
}

namespace {

/* Timekeeping suspends after the devices and resumes before them, on the last CPU. */
struct syscore_ops timekeeping_syscore_ops = {
	.node = LIST_HEAD_INIT(timekeeping_syscore_ops.node),
	.suspend = timekeeping_suspend,
	.resume = timekeeping_resume,
	.shutdown = NULL,
};

int __init timekeeping_init_ops(void)
{
	register_syscore_ops(&timekeeping_syscore_ops);
	return 0;
}
device_initcall(timekeeping_init_ops);

} // namespace
