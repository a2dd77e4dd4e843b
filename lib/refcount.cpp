// SPDX-License-Identifier: GPL-2.0
/*
 * Checked reference counts: compare-and-exchange loops that decide from the
 * value read, never wrap and never revive a dead count. Additions are
 * relaxed; subtractions have release ordering, so everything done through
 * the reference is visible before the count drops. Also the
 * decrement-and-lock helpers of plain atomic counters.
 */
#include <norva/mutex.h>
#include <norva/refcount.h>
#include <norva/spinlock.h>
#include <norva/bug.h>
#include <norva/export.h>
#include <norva/limits.h>

extern "C" bool refcount_add_not_zero_checked(unsigned int i, refcount_t *r)
{
	unsigned int nw, val = refcount_read(r);

	do {
		if (!val)
			return false;
		if (unlikely(val == REFCOUNT_SATURATED))
			return true;
		nw = val + i;
		if (nw < val)
			nw = REFCOUNT_SATURATED;
	} while (!atomic_try_cmpxchg_relaxed(&r->refs, (int *)&val, (int)nw));

	WARN_ONCE(nw == REFCOUNT_SATURATED, "refcount_t: saturated; leaking memory.\n");
	return true;
}
EXPORT_SYMBOL(refcount_add_not_zero_checked);

extern "C" void refcount_add_checked(unsigned int i, refcount_t *r)
{
	WARN_ONCE(!refcount_add_not_zero_checked(i, r), "refcount_t: addition on 0; use-after-free.\n");
}
EXPORT_SYMBOL(refcount_add_checked);

extern "C" bool refcount_inc_not_zero_checked(refcount_t *r)
{
	unsigned int nw, val = refcount_read(r);

	do {
		nw = val + 1;
		if (!val)
			return false;
		if (unlikely(!nw)) /* saturated: leave it */
			return true;
	} while (!atomic_try_cmpxchg_relaxed(&r->refs, (int *)&val, (int)nw));

	WARN_ONCE(nw == REFCOUNT_SATURATED, "refcount_t: saturated; leaking memory.\n");
	return true;
}
EXPORT_SYMBOL(refcount_inc_not_zero_checked);

extern "C" void refcount_inc_checked(refcount_t *r)
{
	WARN_ONCE(!refcount_inc_not_zero_checked(r), "refcount_t: increment on 0; use-after-free.\n");
}
EXPORT_SYMBOL(refcount_inc_checked);

extern "C" bool refcount_sub_and_test_checked(unsigned int i, refcount_t *r)
{
	unsigned int nw, val = refcount_read(r);

	do {
		if (unlikely(val == REFCOUNT_SATURATED))
			return false;
		nw = val - i;
		if (nw > val) {
			WARN_ONCE(true, "refcount_t: underflow; use-after-free.\n");
			return false;
		}
	} while (!atomic_try_cmpxchg_release(&r->refs, (int *)&val, (int)nw));

	return !nw;
}
EXPORT_SYMBOL(refcount_sub_and_test_checked);

extern "C" bool refcount_dec_and_test_checked(refcount_t *r)
{
	return refcount_sub_and_test_checked(1, r);
}
EXPORT_SYMBOL(refcount_dec_and_test_checked);

extern "C" void refcount_dec_checked(refcount_t *r)
{
	WARN_ONCE(refcount_dec_and_test_checked(r), "refcount_t: decrement hit 0; leaking memory.\n");
}
EXPORT_SYMBOL(refcount_dec_checked);

extern "C" bool refcount_dec_if_one(refcount_t *r)
{
	int val = 1;
	return atomic_try_cmpxchg_release(&r->refs, &val, 0);
}
EXPORT_SYMBOL(refcount_dec_if_one);

extern "C" bool refcount_dec_not_one(refcount_t *r)
{
	unsigned int nw, val = refcount_read(r);

	do {
		if (unlikely(val == REFCOUNT_SATURATED))
			return true;
		if (val == 1)
			return false;
		nw = val - 1;
		if (nw > val) {
			WARN_ONCE(true, "refcount_t: underflow; use-after-free.\n");
			return true;
		}
	} while (!atomic_try_cmpxchg_release(&r->refs, (int *)&val, (int)nw));

	return true;
}
EXPORT_SYMBOL(refcount_dec_not_one);

extern "C" bool refcount_dec_and_mutex_lock(refcount_t *r, struct mutex *lock) __no_thread_safety_analysis /* the mutex is held on return only when the count reached 0 */
{
	if (refcount_dec_not_one(r))
		return false;
	mutex_lock(lock);
	if (!refcount_dec_and_test(r)) {
		mutex_unlock(lock);
		return false;
	}
	return true;
}
EXPORT_SYMBOL(refcount_dec_and_mutex_lock);

extern "C" bool refcount_dec_and_lock(refcount_t *r, spinlock_t *lock) __no_thread_safety_analysis /* the lock is taken only when the count may reach 0 */
{
	if (refcount_dec_not_one(r))
		return false;
	spin_lock(lock);
	if (!refcount_dec_and_test(r)) {
		spin_unlock(lock);
		return false;
	}
	return true;
}
EXPORT_SYMBOL(refcount_dec_and_lock);

extern "C" bool refcount_dec_and_lock_irqsave(refcount_t *r, spinlock_t *lock, unsigned long *flags)
	__no_thread_safety_analysis /* the lock is taken only when the count may reach 0 */
{
	if (refcount_dec_not_one(r))
		return false;
	spin_lock_irqsave(lock, *flags);
	if (!refcount_dec_and_test(r)) {
		spin_unlock_irqrestore(lock, *flags);
		return false;
	}
	return true;
}
EXPORT_SYMBOL(refcount_dec_and_lock_irqsave);

extern "C" int _atomic_dec_and_lock(atomic_t *atomic, spinlock_t *lock) __no_thread_safety_analysis /* the lock is taken only when the count may reach 0 */
{
	/* Not the last reference: drop it without the lock. */
	if (atomic_add_unless(atomic, -1, 1))
		return 0;
	spin_lock(lock);
	if (atomic_dec_and_test(atomic))
		return 1;
	spin_unlock(lock);
	return 0;
}
EXPORT_SYMBOL(_atomic_dec_and_lock);

extern "C" int _atomic_dec_and_lock_irqsave(atomic_t *atomic, spinlock_t *lock,
					    unsigned long *flags) __no_thread_safety_analysis /* the lock is taken only when the count may reach 0 */
{
	if (atomic_add_unless(atomic, -1, 1))
		return 0;
	spin_lock_irqsave(lock, *flags);
	if (atomic_dec_and_test(atomic))
		return 1;
	spin_unlock_irqrestore(lock, *flags);
	return 0;
}
EXPORT_SYMBOL(_atomic_dec_and_lock_irqsave);
