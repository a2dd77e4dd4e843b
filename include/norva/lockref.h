/* SPDX-License-Identifier: GPL-2.0 */
/*
 * lockref: a spin lock and a count in one 64-bit word, so the count can
 * change with one compare-and-exchange while nobody holds the lock. A
 * negative count (-128 after lockref_mark_dead) means dead.
 */
#ifndef _NORVA_LOCKREF_H
#define _NORVA_LOCKREF_H

#include <norva/atomic.h>
#include <norva/spinlock.h>

struct lockref {
	union {
		u64 lock_count;
		struct {
			spinlock_t lock;
			int count;
		};
	};
};

static_assert(sizeof(struct lockref) == 8);

__BEGIN_DECLS
void lockref_get(struct lockref *lockref);
/* 1 after incrementing a positive count, else 0. */
int lockref_get_not_zero(struct lockref *lockref);
/* 1 after decrementing a count above 1, else 0. */
int lockref_put_not_zero(struct lockref *lockref);
/* 1 after incrementing a positive count, else 0 with the lock held. */
int lockref_get_or_lock(struct lockref *lockref) __try_acquire_cap(0, &lockref->lock);
/* The new count after a lock-free decrement of a positive count, else -1. */
int lockref_put_return(struct lockref *lockref);
/* 1 after decrementing a count above 1, else 0 with the lock held. */
int lockref_put_or_lock(struct lockref *lockref) __try_acquire_cap(0, &lockref->lock);
/* The caller holds the lock; the count becomes -128. */
void lockref_mark_dead(struct lockref *lockref) __requires(&lockref->lock);
/* 1 after incrementing a count that is not negative, else 0. */
int lockref_get_not_dead(struct lockref *lockref);
__END_DECLS

static inline bool __lockref_is_dead(const struct lockref *l) { return ((int)l->count < 0); }

#endif
