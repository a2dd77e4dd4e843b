/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Saturating reference counts. 0 means the object is dead: no new reference
 * may be taken. 0xFFFFFFFF is saturation: the count never changes again and
 * the object is leaked instead of freed early. Every operation is checked;
 * misuse warns once per call site and leaves the count saturated or
 * unchanged, never crashes.
 */
#ifndef _NORVA_REFCOUNT_H
#define _NORVA_REFCOUNT_H

#include <norva/atomic.h>
#include <norva/spinlock_types.h>

typedef struct refcount_struct {
	atomic_t refs;
} refcount_t;

#define REFCOUNT_INIT(n) { .refs = ATOMIC_INIT(n) }
#define REFCOUNT_SATURATED 0xFFFFFFFFu

static inline void refcount_set(refcount_t *r, unsigned int n) { atomic_set(&r->refs, (int)n); }
static inline unsigned int refcount_read(const refcount_t *r)
{
	return (unsigned int)atomic_read((atomic_t *)&r->refs);
}

struct mutex;

__BEGIN_DECLS
/* Adds i unless the count is 0 (false). */
__must_check bool refcount_add_not_zero_checked(unsigned int i, refcount_t *r);
/* Adds i; warns when the count was 0 (nothing added). */
void refcount_add_checked(unsigned int i, refcount_t *r);
__must_check bool refcount_inc_not_zero_checked(refcount_t *r);
void refcount_inc_checked(refcount_t *r);
/* Subtracts i; true when the count reached exactly 0 (release ordering). */
__must_check bool refcount_sub_and_test_checked(unsigned int i, refcount_t *r);
__must_check bool refcount_dec_and_test_checked(refcount_t *r);
/* Subtracts 1; warns when that made it 0 (the object leaks). */
void refcount_dec_checked(refcount_t *r);
/* true if the count was exactly 1 and is now 0. */
__must_check bool refcount_dec_if_one(refcount_t *r);
/* false if the count is 1 (unchanged), true after any other decrement. */
__must_check bool refcount_dec_not_one(refcount_t *r);
/* true with the lock held when the count dropped to 0; false without it. */
__must_check bool refcount_dec_and_mutex_lock(refcount_t *r, struct mutex *lock);
__must_check bool refcount_dec_and_lock(refcount_t *r, spinlock_t *lock) __try_acquire_cap(true, lock);
__must_check bool refcount_dec_and_lock_irqsave(refcount_t *r, spinlock_t *lock,
						unsigned long *flags) __try_acquire_cap(true, lock);
__END_DECLS

#define refcount_add_not_zero refcount_add_not_zero_checked
#define refcount_add refcount_add_checked
#define refcount_inc_not_zero refcount_inc_not_zero_checked
#define refcount_inc refcount_inc_checked
#define refcount_sub_and_test refcount_sub_and_test_checked
#define refcount_dec_and_test refcount_dec_and_test_checked
#define refcount_dec refcount_dec_checked

#endif
