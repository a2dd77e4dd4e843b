// SPDX-License-Identifier: GPL-2.0
/*
 * The tick and timer check of the test option "timer_check=SECONDS": once
 * interrupts are on, the boot CPU waits with interrupts enabled while the
 * tick runs. It arms wheel timers at spread-out jiffy offsets, each of which
 * must run in the TIMER softirq no earlier than its expiry and no later than
 * its wheel level's granularity allows, and it measures how far jiffies move over SECONDS seconds of
 * the clocksource's monotonic time (HZ a second, within a tenth) and how
 * many interrupts the CPU took meanwhile.
 */
#include <norva/clockchips.h>
#include <norva/init.h>
#include <norva/interrupt.h>
#include <norva/irqdesc.h>
#include <norva/jiffies.h>
#include <norva/kernel.h>
#include <norva/kstrtox.h>
#include <norva/preempt.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/timekeeping.h>
#include <norva/timer.h>

#include "tick-internal.h"

static unsigned int timer_check_seconds __initdata;

static int __init timer_check_setup(char *str)
{
	unsigned int seconds;

	if (kstrtouint(str, 0, &seconds) || !seconds || seconds > 60) {
		pr_warn("timer_check: expects a number of seconds from 1 to 60\n");
		return 0;
	}
	timer_check_seconds = seconds;
	return 1;
}
__setup("timer_check=", timer_check_setup);

/*
 * Offsets in jiffies and the lateness each may show: the first wheel level
 * (up to 62 jiffies ahead) expires on the jiffy, the second one rounds the
 * expiry up to its 8-jiffy granularity; one jiffy more for the tick that
 * was already under way when the timer was armed.
 */
static const struct {
	unsigned long offset;
	unsigned long slack;
} timer_check_table[] __initconst = {
	{1, 1}, {2, 1}, {3, 1}, {17, 1}, {62, 1}, {63, 8}, {64, 8}, {100, 8},
};
#define NR_CHECK_TIMERS ARRAY_SIZE(timer_check_table)

struct check_timer {
	struct timer_list timer;
	unsigned long expires;
	unsigned long slack;
	unsigned long fired_at;
	bool fired;
	bool in_softirq;
};

static struct check_timer check_timers[NR_CHECK_TIMERS] __initdata;

static void __init check_timer_fn(struct timer_list *t)
{
	struct check_timer *ct = from_timer(ct, t, timer);

	ct->fired_at = jiffies;
	ct->in_softirq = in_serving_softirq();
	WRITE_ONCE(ct->fired, true);
}

/*
 * Interrupts this CPU took, over every descriptor: the tick device's own
 * number may not be the line that fires (a timer with secure and
 * non-secure lines requests both and names the first).
 */
static unsigned int __init cpu_irq_count(void)
{
	unsigned int sum = 0;

	for (unsigned int irq = 0; irq < (unsigned int)nr_irqs; irq++)
		sum += kstat_irqs_cpu(irq, smp_processor_id());
	return sum;
}

/* Spins with interrupts on until the monotonic clock reaches end_ns. */
static void __init wait_until(u64 end_ns)
{
	while (ktime_get_ns() < end_ns)
		cpu_relax();
}

void __init timer_check_run(void)
{
	unsigned int on_time = 0, late = 0, early = 0, missed = 0;
	unsigned long j0, j1;
	unsigned int irq0, irq1;
	struct clock_event_device *dev;
	u64 t0, elapsed_ms;
	unsigned long expected, lo, hi;

	if (!timer_check_seconds)
		return;
	if (WARN_ON(irqs_disabled()))
		return;

	for (unsigned int i = 0; i < NR_CHECK_TIMERS; i++) {
		struct check_timer *ct = &check_timers[i];

		timer_setup(&ct->timer, check_timer_fn, 0);
		ct->expires = jiffies + timer_check_table[i].offset;
		ct->slack = timer_check_table[i].slack;
		mod_timer(&ct->timer, ct->expires);
	}

	t0 = ktime_get_ns();
	j0 = jiffies;
	dev = tick_get_device(smp_processor_id())->evtdev;
	irq0 = cpu_irq_count();
	wait_until(t0 + (u64)timer_check_seconds * NSEC_PER_SEC);
	j1 = jiffies;
	irq1 = cpu_irq_count();
	elapsed_ms = (ktime_get_ns() - t0) / NSEC_PER_MSEC;

	for (unsigned int i = 0; i < NR_CHECK_TIMERS; i++) {
		struct check_timer *ct = &check_timers[i];

		if (!READ_ONCE(ct->fired)) {
			del_timer_sync(&ct->timer);
			missed++;
		} else if (!ct->in_softirq || time_before(ct->fired_at, ct->expires)) {
			early++;
		} else if (time_after(ct->fired_at, ct->expires + ct->slack)) {
			late++;
		} else {
			on_time++;
		}
	}

	expected = (unsigned long)(elapsed_ms * HZ / MSEC_PER_SEC);
	lo = expected - expected / 10;
	hi = expected + expected / 10;
	pr_info("timer_check: %lu jiffies in %llu ms, %u interrupts with tick device %s, timers %u on time, %u late, %u early or outside the softirq, %u missed: %s\n",
		j1 - j0, elapsed_ms, irq1 - irq0, dev ? dev->name : "none", on_time, late, early, missed,
		(j1 - j0 >= lo && j1 - j0 <= hi && irq1 - irq0 >= lo / 2 && on_time == NR_CHECK_TIMERS) ? "ok"
											    : "FAILED");
}
