// SPDX-License-Identifier: GPL-2.0
/*
 * The generic scheduler clock: a registered counter extended to 64-bit
 * nanoseconds. The conversion record is latched in two copies, so readers
 * in any context finish without waiting; a timer refreshes the epoch well
 * before the counter (or the product of cycles and multiplier) can wrap.
 */
#include <norva/bug.h>
#include <norva/clocksource.h>
#include <norva/export.h>
#include <norva/init.h>
#include <norva/irqflags.h>
#include <norva/jiffies.h>
#include <norva/ktime.h>
#include <norva/printk.h>
#include <norva/sched_clock.h>
#include <norva/timer.h>

#include "timekeeping_internal.h"

namespace {

struct clock_data {
	seqcount_t seq;			/* latch: its low bit selects the copy readers use */
	struct clock_read_data read_data[2];
	ktime_t wrap_kt;		/* refresh period: half the time until a wrap */
	unsigned long rate;		/* of the registered counter; 0 before any */
	u64 (*actual_read_sched_clock)(void);
};

u64 jiffy_sched_clock_read(void)
{
	// The tick counter starts five minutes before its wrap: count from there.
	return (u64)(jiffies - INITIAL_JIFFIES);
}

clock_data cd = {
	.seq = SEQCNT_ZERO(cd.seq),
	.read_data = {{
		.epoch_ns = 0,
		.epoch_cyc = 0,
		.sched_clock_mask = 0,
		.read_sched_clock = jiffy_sched_clock_read,
		.mult = NSEC_PER_SEC / HZ,
		.shift = 0,
	}},
	.wrap_kt = 0,
	.rate = 0,
	.actual_read_sched_clock = jiffy_sched_clock_read,
};

/*
 * The epoch refresh timer. It runs on the timer wheel, whose coarse
 * granularity is harmless here: the period is already half the time the
 * counter needs to wrap.
 */
struct timer_list sched_clock_timer;
bool sched_clock_timer_ready;

u64 cyc_to_ns(u64 cyc, u32 mult, u32 shift)
{
	return (cyc * mult) >> shift;
}

/* Copy 1 first, then copy 0, moving readers to the copy not being written. */
void update_clock_read_data(const struct clock_read_data *rd)
{
	cd.read_data[1] = *rd;
	raw_write_seqcount_latch(&cd.seq);
	cd.read_data[0] = *rd;
	raw_write_seqcount_latch(&cd.seq);
}

void update_sched_clock(void)
{
	struct clock_read_data rd = cd.read_data[0];
	u64 cyc = cd.actual_read_sched_clock();

	rd.epoch_ns += cyc_to_ns((cyc - rd.epoch_cyc) & rd.sched_clock_mask, rd.mult, rd.shift);
	rd.epoch_cyc = cyc;
	update_clock_read_data(&rd);
}

void sched_clock_arm_timer(void)
{
	mod_timer(&sched_clock_timer, jiffies + nsecs_to_jiffies((u64)cd.wrap_kt));
}

void sched_clock_poll(struct timer_list *timer)
{
	unsigned long flags;

	// The only writer besides boot and suspend: keep it atomic on this CPU.
	local_irq_save(flags);
	update_sched_clock();
	local_irq_restore(flags);
	sched_clock_arm_timer();
}

/* While suspended, the clock reads as the epoch of the copy in use. */
u64 suspended_sched_clock_read(void)
{
	unsigned int seq = raw_read_seqcount_latch(&cd.seq);

	return cd.read_data[seq & 1].epoch_cyc;
}

} // namespace

extern "C" unsigned long long sched_clock(void)
{
	const struct clock_read_data *rd;
	unsigned int seq;
	u64 cyc, res;

	do {
		seq = raw_read_seqcount_latch(&cd.seq);
		rd = cd.read_data + (seq & 1);
		cyc = (rd->read_sched_clock() - rd->epoch_cyc) & rd->sched_clock_mask;
		res = rd->epoch_ns + cyc_to_ns(cyc, rd->mult, rd->shift);
	} while (read_seqcount_retry(&cd.seq, seq));

	return res;
}

extern "C" void sched_clock_register(u64 (*read)(void), int bits, unsigned long rate)
{
	u64 res, wrap, new_mask, new_epoch, cyc, ns;
	u32 new_mult, new_shift;
	unsigned long r;
	char r_unit;
	struct clock_read_data rd;

	if (cd.rate > rate)
		return;

	WARN_ON(!irqs_disabled());

	// Accurate for an hour of cycles.
	clocks_calc_mult_shift(&new_mult, &new_shift, (u32)rate, NSEC_PER_SEC, 3600);
	new_mask = CLOCKSOURCE_MASK(bits);
	cd.rate = rate;

	wrap = clocks_calc_max_nsecs(new_mult, new_shift, 0, new_mask, NULL);
	cd.wrap_kt = ns_to_ktime(wrap);

	// Continue from the time the old counter gives now.
	rd = cd.read_data[0];
	new_epoch = read();
	cyc = rd.read_sched_clock();
	ns = rd.epoch_ns + cyc_to_ns((cyc - rd.epoch_cyc) & rd.sched_clock_mask, rd.mult, rd.shift);
	cd.actual_read_sched_clock = read;

	rd.read_sched_clock = read;
	rd.sched_clock_mask = new_mask;
	rd.mult = new_mult;
	rd.shift = new_shift;
	rd.epoch_cyc = new_epoch;
	rd.epoch_ns = ns;
	update_clock_read_data(&rd);

	if (sched_clock_timer_ready)
		sched_clock_arm_timer();

	r = rate;
	if (r >= 4000000) {
		r /= 1000000;
		r_unit = 'M';
	} else if (r >= 1000) {
		r /= 1000;
		r_unit = 'k';
	} else {
		r_unit = ' ';
	}

	res = cyc_to_ns(1ULL, new_mult, new_shift);
	pr_info("sched_clock: %u bits at %lu%cHz, resolution %lluns, wraps every %lluns\n", bits, r,
		r_unit, res, wrap);
	pr_debug("Registered %pF as sched_clock source\n", read);
}

extern "C" void __init generic_sched_clock_init(void)
{
	unsigned long flags;

	// Without a registered counter the tick counter serves.
	if (cd.actual_read_sched_clock == jiffy_sched_clock_read) {
		local_irq_save(flags);
		sched_clock_register(jiffy_sched_clock_read, 32, HZ);
		local_irq_restore(flags);
	}

	local_irq_save(flags);
	update_sched_clock();
	local_irq_restore(flags);

	timer_setup(&sched_clock_timer, sched_clock_poll, 0);
	sched_clock_timer_ready = true;
	sched_clock_arm_timer();
}

extern "C" int sched_clock_suspend(void)
{
	struct clock_read_data *rd = &cd.read_data[0];

	update_sched_clock();
	if (sched_clock_timer_ready)
		del_timer(&sched_clock_timer);
	rd->read_sched_clock = suspended_sched_clock_read;
	return 0;
}

extern "C" void sched_clock_resume(void)
{
	struct clock_read_data *rd = &cd.read_data[0];

	rd->epoch_cyc = cd.actual_read_sched_clock();
	if (sched_clock_timer_ready)
		sched_clock_arm_timer();
	rd->read_sched_clock = cd.actual_read_sched_clock;
}
