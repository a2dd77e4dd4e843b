// SPDX-License-Identifier: GPL-2.0
/*
 * Delay state: the loop delays until a timer driver registers a counter fine
 * enough (at most 1000 ns a tick) before the boot calibration; then the
 * counter delays, scaled by a copy of the timer's ticks per jiffy.
 */
#include <norva/clocksource.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/init.h>
#include <norva/jiffies.h>
#include <norva/printk.h>
#include <asm/barrier.h>
#include <asm/delay.h>

/* The calibration's value; this default serves until it has run. */
__weak unsigned long loops_per_jiffy = 1UL << 12;

struct arm_delay_ops arm_delay_ops = {
	.delay = __loop_delay,
	.const_udelay = __loop_const_udelay,
	.udelay = __loop_udelay,
	.ticks_per_jiffy = 0,
};

static const struct delay_timer *delay_timer;
static bool delay_calibrated;
static u64 delay_res;
/* Loops per jiffy the delay timer implies: its ticks per jiffy (0 = none). */
unsigned long lpj_fine;

static inline unsigned long get_cycles(void)
{
	return delay_timer ? delay_timer->read_current_timer() : 0;
}

extern "C" int read_current_timer(unsigned long *val)
{
	if (!delay_timer)
		return -ENXIO;
	*val = delay_timer->read_current_timer();
	return 0;
}
EXPORT_SYMBOL_GPL(read_current_timer);

extern "C" void __timer_delay(unsigned long cycles)
{
	unsigned long start = get_cycles();

	/* The unsigned difference makes counter wrap-around harmless. */
	while ((get_cycles() - start) < cycles)
		mb();
}

extern "C" void __timer_const_udelay(unsigned long xloops)
{
	u64 loops = (u64)xloops * arm_delay_ops.ticks_per_jiffy;

	__timer_delay((unsigned long)(loops >> 31));
}

extern "C" void __timer_udelay(unsigned long usecs)
{
	__timer_const_udelay(usecs * UDELAY_MULT);
}

extern "C" void __init register_current_timer_delay(const struct delay_timer *timer)
{
	u32 mult, shift;
	u64 res;

	clocks_calc_mult_shift(&mult, &shift, timer->freq, NSEC_PER_SEC, 3600);
	res = (u64)mult >> shift;
	if (res > 1000) {
		pr_err("Ignoring delay timer %ps, which has insufficient resolution of %lluns\n",
		       timer, res);
		return;
	}
	if (!delay_calibrated && (!delay_res || res < delay_res)) {
		pr_info("Switching to timer-based delay loop, resolution %lluns\n", res);
		delay_timer = timer;
		delay_res = res;
		lpj_fine = timer->freq / HZ;
		arm_delay_ops.ticks_per_jiffy = lpj_fine;
		arm_delay_ops.delay = __timer_delay;
		arm_delay_ops.const_udelay = __timer_const_udelay;
		arm_delay_ops.udelay = __timer_udelay;
	} else {
		pr_info("Ignoring duplicate/late registration of read_current_timer delay\n");
	}
}

extern "C" unsigned long calibrate_delay_is_known(void)
{
	delay_calibrated = true;
	return lpj_fine;
}

extern "C" void calibration_delay_done(void)
{
	delay_calibrated = true;
}
