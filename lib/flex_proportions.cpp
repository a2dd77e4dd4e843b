// SPDX-License-Identifier: GPL-2.0
/*
 * Floating proportions. The global count is halved per declared period at
 * once; a local count remembers the period it was aged to and catches up
 * the first time it is used afterwards, so idle sources cost nothing.
 */
#include <norva/cpumask.h>
#include <norva/export.h>
#include <norva/flex_proportions.h>
#include <norva/irqflags.h>
#include <norva/limits.h>
#include <norva/log2.h>

/* The batch of a local per-CPU count: grows with the number of CPU IDs. */
#define PROP_BATCH (8 * (1 + ilog2(nr_cpu_ids)))

extern "C" {

int fprop_global_init(struct fprop_global *p, gfp_t gfp)
{
	int err;

	p->period = 0;
	err = percpu_counter_init(&p->events, 1, gfp);
	if (err)
		return err;
	seqcount_init(&p->sequence);
	return 0;
}

void fprop_global_destroy(struct fprop_global *p)
{
	percpu_counter_destroy(&p->events);
}

bool fprop_new_period(struct fprop_global *p, int periods)
{
	s64 events;
	unsigned long flags;

	local_irq_save(flags);
	events = percpu_counter_sum(&p->events);
	if (events <= 1) {
		local_irq_restore(flags);
		return false;
	}
	write_seqcount_begin(&p->sequence);
	if (periods < 64)
		events -= events >> periods;
	/* an addition keeps the events counted since the sum */
	percpu_counter_add(&p->events, -events);
	p->period += periods;
	write_seqcount_end(&p->sequence);
	local_irq_restore(flags);

	return true;
}

int fprop_local_init_single(struct fprop_local_single *pl)
{
	pl->events = 0;
	pl->period = 0;
	raw_spin_lock_init(&pl->lock);
	return 0;
}

void fprop_local_destroy_single(struct fprop_local_single *pl) {}

} /* extern "C" */

/*
 * Ages pl to the global period (age(d) applies d halvings), once: the
 * re-check under the lock catches a CPU that aged it meanwhile.
 */
template <class Local, class Age>
static void fprop_reflect_period(struct fprop_global *p, Local *pl, Age age)
{
	unsigned int period = p->period;
	unsigned long flags;

	if (pl->period == period)
		return;
	raw_spin_lock_irqsave(&pl->lock, flags);
	if (pl->period < period) {
		age(period - pl->period);
		pl->period = period;
	}
	raw_spin_unlock_irqrestore(&pl->lock, flags);
}

static void fprop_reflect_period_single(struct fprop_global *p, struct fprop_local_single *pl)
{
	fprop_reflect_period(p, pl, [pl](unsigned int d) {
		if (d < BITS_PER_LONG)
			pl->events >>= d;
		else
			pl->events = 0;
	});
}

/*
 * The local share: local() ages the local and reads its count, with the
 * global count, in one read section of the sequence; the fraction is capped
 * at 1 and the denominator kept above 0.
 */
template <class Local>
static void fprop_fraction(struct fprop_global *p, unsigned long *numerator,
			   unsigned long *denominator, Local local)
{
	unsigned int seq;
	s64 num, den;

	do {
		seq = read_seqcount_begin(&p->sequence);
		num = local();
		den = percpu_counter_read_positive(&p->events);
	} while (read_seqcount_retry(&p->sequence, seq));

	if (den <= num)
		den = num ? num : 1;
	*numerator = (unsigned long)num;
	*denominator = (unsigned long)den;
}

extern "C" {

void __fprop_inc_single(struct fprop_global *p, struct fprop_local_single *pl)
{
	fprop_reflect_period_single(p, pl);
	pl->events++;
	percpu_counter_add(&p->events, 1);
}

void fprop_fraction_single(struct fprop_global *p, struct fprop_local_single *pl,
			   unsigned long *numerator, unsigned long *denominator)
{
	fprop_fraction(p, numerator, denominator, [p, pl]() -> s64 {
		fprop_reflect_period_single(p, pl);
		return (s64)pl->events;
	});
}

int fprop_local_init_percpu(struct fprop_local_percpu *pl, gfp_t gfp)
{
	int err;

	err = percpu_counter_init(&pl->events, 0, gfp);
	if (err)
		return err;
	pl->period = 0;
	raw_spin_lock_init(&pl->lock);
	return 0;
}

void fprop_local_destroy_percpu(struct fprop_local_percpu *pl)
{
	percpu_counter_destroy(&pl->events);
}

} /* extern "C" */

static void fprop_reflect_period_percpu(struct fprop_global *p, struct fprop_local_percpu *pl)
{
	fprop_reflect_period(p, pl, [pl](unsigned int d) {
		if (d < BITS_PER_LONG) {
			s64 val = percpu_counter_read(&pl->events);

			/* a small count is dominated by the deltas: take it exactly */
			if (val < (s64)nr_cpu_ids * PROP_BATCH)
				val = percpu_counter_sum(&pl->events);

			percpu_counter_add_batch(&pl->events, (val >> d) - val, PROP_BATCH);
		} else {
			percpu_counter_set(&pl->events, 0);
		}
	});
}

extern "C" {

void __fprop_inc_percpu(struct fprop_global *p, struct fprop_local_percpu *pl)
{
	fprop_reflect_period_percpu(p, pl);
	percpu_counter_add_batch(&pl->events, 1, PROP_BATCH);
	percpu_counter_add(&p->events, 1);
}

void fprop_fraction_percpu(struct fprop_global *p, struct fprop_local_percpu *pl,
			   unsigned long *numerator, unsigned long *denominator)
{
	fprop_fraction(p, numerator, denominator, [p, pl]() -> s64 {
		fprop_reflect_period_percpu(p, pl);
		return percpu_counter_read_positive(&pl->events);
	});
}

void __fprop_inc_percpu_max(struct fprop_global *p, struct fprop_local_percpu *pl, int max_frac)
{
	if (unlikely(max_frac < (int)FPROP_FRAC_BASE)) {
		unsigned long numerator, denominator;

		fprop_fraction_percpu(p, pl, &numerator, &denominator);
		if (numerator > (((u64)denominator * (unsigned int)max_frac) >> FPROP_FRAC_SHIFT))
			return;
	} else {
		fprop_reflect_period_percpu(p, pl);
	}
	__fprop_inc_percpu(p, pl);
}

} /* extern "C" */
