// SPDX-License-Identifier: GPL-2.0
// kernel: arch/arm/lib/delay-loop.S arch/arm/lib/delay.cpp arch/arm/lib/lib1funcs.S
// kernel: arch/arm/lib/div0.cpp arch/arm/mm/flush.cpp
/*
 * The delay loop's iteration count (counted by redirecting the loop's
 * branch through a counting hook), the counter delays over a fake timer
 * and the timer registration rules.
 */
#include "harness.h"
#include <norva/errno.h>
#include <asm/delay.h>

unsigned long loops_per_jiffy;

/*
 * Double of the clock-source conversion: the largest shift whose
 * multiplier converts maxsec seconds of from-Hz ticks to to-Hz in 64 bits.
 */
extern "C" void clocks_calc_mult_shift(u32 *mult, u32 *shift, u32 from, u32 to, u32 maxsec)
{
	u64 tmp = ((u64)maxsec * from) >> 32;
	u32 acc = 32, sft;

	for (; tmp; tmp >>= 1)
		acc--;
	for (sft = 32; sft > 0; sft--) {
		tmp = (((u64)to << sft) + from / 2) / from;
		if ((tmp >> acc) == 0)
			break;
	}
	*mult = (u32)tmp;
	*shift = sft;
}

/*
 * The hook replaces __loop_delay's "bhi __loop_delay": it counts one
 * iteration (the flags of the loop's subs are untouched) and loops or
 * returns as the branch would.
 */
extern "C" unsigned long loop_iterations;
extern "C" char loop_hook[];
unsigned long loop_iterations;
asm(".text\n"
    "loop_hook:\n"
    "	ldr	r2, =loop_iterations\n"
    "	ldr	r1, [r2]\n"
    "	add	r1, r1, #1\n"
    "	str	r1, [r2]\n"
    "	bhi	__loop_delay\n"
    "	bx	lr\n"
    ".ltorg\n");

static unsigned long count_loops(void (*fn)(unsigned long), unsigned long arg)
{
	u32 *branch = (u32 *)((char *)__loop_delay + 4);
	u32 saved = *branch;
	long off = ((long)loop_hook - ((long)branch + 8)) >> 2;

	loop_iterations = 0;
	arch_write_insn(branch, 0xea000000 | ((u32)off & 0x00ffffff)); /* b loop_hook */
	fn(arg);
	arch_write_insn(branch, saved);
	return loop_iterations;
}

ARCH_TEST(loop_delay_counts)
{
	loops_per_jiffy = 4000000; /* a 1 GHz loop at HZ 250 */
	CHECK_EQ(count_loops(__loop_udelay, 1), 999);
	CHECK_EQ(count_loops(__loop_const_udelay, 536870), 999);
	CHECK_EQ(count_loops(__loop_udelay, 2000), 1999997); /* high word 999998 */
	CHECK_EQ(count_loops(__loop_delay, 5), 5);
	CHECK_EQ(count_loops(__loop_delay, 0), 1); /* zero still runs once */
	CHECK_EQ(count_loops(__loop_const_udelay, 0), 0); /* returns at once */
	loops_per_jiffy = 1U << 31;
	CHECK_EQ(count_loops(__loop_const_udelay, 3), 3); /* 2 * 1 + 1: low word 2^31 */
	CHECK_EQ(count_loops(__loop_const_udelay, 4), 4); /* exact: low word 0 */
}

/* A fake counter: every read advances it by one tick. */
static unsigned long ticks, reads;

static unsigned long fake_read(void)
{
	reads++;
	return ticks++;
}

static const struct delay_timer coarse = {fake_read, 32768};
static const struct delay_timer t24 = {fake_read, 24000000};
static const struct delay_timer t12 = {fake_read, 12000000};
static const struct delay_timer t48 = {fake_read, 48000000};

ARCH_TEST(timer_registration_and_counter_delays)
{
	unsigned long v = 7;

	CHECK_EQ(read_current_timer(&v), -ENXIO);
	CHECK_EQ(v, 7);

	register_current_timer_delay(&coarse);
	CHECK(arch_starts(arch_printk_last, "\0013Ignoring delay timer %ps, which has insufficient"));
	CHECK_EQ(arm_delay_ops.delay, __loop_delay);

	register_current_timer_delay(&t24);
	CHECK(arch_starts(arch_printk_last, "\0016Switching to timer-based delay loop"));
	CHECK_EQ(arm_delay_ops.ticks_per_jiffy, 96000);
	CHECK_EQ(arm_delay_ops.udelay, __timer_udelay);
	CHECK_EQ(arm_delay_ops.const_udelay, __timer_const_udelay);

	/* 1 us at 24 MHz: (536870 * 96000) >> 31 = 23 ticks. */
	ticks = 0xfffffff0; /* across the counter's wrap */
	reads = 0;
	__timer_udelay(1);
	CHECK_EQ(ticks - 0xfffffff0, 24); /* the start read, then until 23 have passed */
	reads = 0;
	__timer_delay(10);
	CHECK_EQ(reads, 11);

	register_current_timer_delay(&t12); /* coarser: ignored */
	CHECK(arch_starts(arch_printk_last, "\0016Ignoring duplicate/late registration"));
	CHECK_EQ(arm_delay_ops.ticks_per_jiffy, 96000);

	register_current_timer_delay(&t48); /* finer, before calibration: replaces */
	CHECK_EQ(arm_delay_ops.ticks_per_jiffy, 192000);
	CHECK_EQ(read_current_timer(&v), 0);

	CHECK_EQ(calibrate_delay_is_known(), 192000);
	arch_printk_count = 0;
	static const struct delay_timer t96 = {fake_read, 96000000};
	register_current_timer_delay(&t96); /* after calibration: no timer change */
	CHECK(arch_starts(arch_printk_last, "\0016Ignoring duplicate/late registration"));
	CHECK_EQ(arm_delay_ops.ticks_per_jiffy, 192000);
}
