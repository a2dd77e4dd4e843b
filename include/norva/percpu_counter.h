/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Per-CPU counters: a 64-bit total plus small per-CPU deltas, folded into
 * the total under the counter's lock once a delta reaches the batch. Reads
 * of count are approximate (off by at most batch per online CPU); the exact
 * value sums the deltas. Lock order: percpu_counters_lock, then a counter's
 * lock. Every operation may be called from any context.
 */
#ifndef _NORVA_PERCPU_COUNTER_H
#define _NORVA_PERCPU_COUNTER_H

#include <norva/compiler.h>
#include <norva/gfp.h>
#include <norva/percpu.h>
#include <norva/spinlock.h>
#include <norva/types.h>

struct lock_class_key;

struct percpu_counter {
	raw_spinlock_t lock;
	s64 count;
	struct list_head list; /* in percpu_counters, for CPU hot-unplug */
	s32 __percpu *counters;
};

__BEGIN_DECLS
/* The default batch: max(32, 2 x online CPUs). */
extern int percpu_counter_batch;

/* 0 or -ENOMEM (then nothing is allocated). */
[[nodiscard]] int __percpu_counter_init(struct percpu_counter *fbc, s64 amount, gfp_t gfp,
					struct lock_class_key *key);
void percpu_counter_destroy(struct percpu_counter *fbc);
void percpu_counter_set(struct percpu_counter *fbc, s64 amount);
void percpu_counter_add_batch(struct percpu_counter *fbc, s64 amount, s32 batch);
/* count plus the deltas of the online CPUs, under the counter's lock. */
s64 __percpu_counter_sum(struct percpu_counter *fbc);
/* 1, 0 or -1 as the counter is above, at or below rhs; exact only when close. */
int __percpu_counter_compare(struct percpu_counter *fbc, s64 rhs, s32 batch);

/* Hot-plug callbacks: the batch for the CPUs online, and the fold of a dead CPU. */
int compute_batch_value(unsigned int cpu);
int percpu_counter_cpu_dead(unsigned int cpu);
/* The device-level initcall: the batch for the CPUs online. */
int percpu_counter_startup(void);
__END_DECLS

#define percpu_counter_init(fbc, value, gfp) __percpu_counter_init((fbc), (value), (gfp), NULL)

static inline int percpu_counter_compare(struct percpu_counter *fbc, s64 rhs)
{
	return __percpu_counter_compare(fbc, rhs, percpu_counter_batch);
}

static inline void percpu_counter_add(struct percpu_counter *fbc, s64 amount)
{
	percpu_counter_add_batch(fbc, amount, percpu_counter_batch);
}

static inline s64 percpu_counter_sum_positive(struct percpu_counter *fbc)
{
	s64 ret = __percpu_counter_sum(fbc);

	return ret < 0 ? 0 : ret;
}

static inline s64 percpu_counter_sum(struct percpu_counter *fbc) { return __percpu_counter_sum(fbc); }

static inline s64 percpu_counter_read(struct percpu_counter *fbc) { return READ_ONCE(fbc->count); }

/* The approximate value, never negative (deltas may hold it below 0 for a while). */
static inline s64 percpu_counter_read_positive(struct percpu_counter *fbc)
{
	s64 ret = READ_ONCE(fbc->count);

	return ret >= 0 ? ret : 0;
}

static inline bool percpu_counter_initialized(struct percpu_counter *fbc)
{
	return fbc->counters != NULL;
}

static inline void percpu_counter_inc(struct percpu_counter *fbc) { percpu_counter_add(fbc, 1); }
static inline void percpu_counter_dec(struct percpu_counter *fbc) { percpu_counter_add(fbc, -1); }
static inline void percpu_counter_sub(struct percpu_counter *fbc, s64 amount)
{
	percpu_counter_add(fbc, -amount);
}

#endif /* _NORVA_PERCPU_COUNTER_H */
