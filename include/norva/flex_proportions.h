/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Floating proportions: each of many event sources' share of the recent
 * events, against a base of FPROP_FRAC_BASE. Declaring k new periods halves
 * the global count k times; each local count is aged the same way, lazily,
 * when it is next touched. The caller keeps period declarations serial.
 */
#ifndef _NORVA_FLEX_PROPORTIONS_H
#define _NORVA_FLEX_PROPORTIONS_H

#include <norva/compiler.h>
#include <norva/gfp.h>
#include <norva/percpu_counter.h>
#include <norva/seqlock.h>
#include <norva/spinlock.h>

#define FPROP_FRAC_SHIFT 10
#define FPROP_FRAC_BASE (1UL << FPROP_FRAC_SHIFT)

struct fprop_global {
	struct percpu_counter events; /* starts at 1: a period without events is defined */
	unsigned int period;          /* periods declared so far */
	seqcount_t sequence;          /* events and period read together */
};

/* One event source counted in a plain word. */
struct fprop_local_single {
	unsigned long events;
	unsigned int period; /* the global period events is aged to */
	raw_spinlock_t lock; /* serialises the aging */
};

/* One event source counted per CPU. */
struct fprop_local_percpu {
	struct percpu_counter events;
	unsigned int period;
	raw_spinlock_t lock;
};

__BEGIN_DECLS
[[nodiscard]] int fprop_global_init(struct fprop_global *p, gfp_t gfp);
void fprop_global_destroy(struct fprop_global *p);
/* False (nothing changed) when there are no events to age. */
bool fprop_new_period(struct fprop_global *p, int periods);

int fprop_local_init_single(struct fprop_local_single *pl);
void fprop_local_destroy_single(struct fprop_local_single *pl);
void __fprop_inc_single(struct fprop_global *p, struct fprop_local_single *pl);
void fprop_fraction_single(struct fprop_global *p, struct fprop_local_single *pl,
			   unsigned long *numerator, unsigned long *denominator);

[[nodiscard]] int fprop_local_init_percpu(struct fprop_local_percpu *pl, gfp_t gfp);
void fprop_local_destroy_percpu(struct fprop_local_percpu *pl);
void __fprop_inc_percpu(struct fprop_global *p, struct fprop_local_percpu *pl);
/* Counts the event only while pl's share is at most max_frac / FPROP_FRAC_BASE. */
void __fprop_inc_percpu_max(struct fprop_global *p, struct fprop_local_percpu *pl, int max_frac);
void fprop_fraction_percpu(struct fprop_global *p, struct fprop_local_percpu *pl,
			   unsigned long *numerator, unsigned long *denominator);
__END_DECLS

/* With interrupts off around the count. */
static inline void fprop_inc_percpu(struct fprop_global *p, struct fprop_local_percpu *pl)
{
	unsigned long flags;

	local_irq_save(flags);
	__fprop_inc_percpu(p, pl);
	local_irq_restore(flags);
}

#endif /* _NORVA_FLEX_PROPORTIONS_H */
