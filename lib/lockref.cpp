// SPDX-License-Identifier: GPL-2.0
/*
 * lockref: while the lock half of the word is seen free, update the count
 * with one 64-bit compare-and-exchange that also proves the lock stayed
 * free; once the lock is seen held, fall back to taking it.
 */
#include <norva/lockref.h>
#include <norva/bug.h>
#include <norva/export.h>

/*
 * CODE computes new_.count from old.count (it may break out of the loop or
 * return); SUCCESS runs when the exchange went through. No retry limit: the
 * loop runs as long as the lock is free.
 */
#define CMPXCHG_LOOP(CODE, SUCCESS)                                                  \
	do {                                                                           \
		struct lockref old;                                                        \
		old.lock_count = READ_ONCE(lockref->lock_count);                           \
		while (likely(arch_spin_value_unlocked(old.lock.rlock.raw_lock))) {        \
			struct lockref new_ = old, prev = old;                                 \
			CODE                                                                   \
			old.lock_count = cmpxchg64_relaxed(&lockref->lock_count,               \
							   old.lock_count, new_.lock_count);   \
			if (likely(old.lock_count == prev.lock_count)) {                       \
				SUCCESS;                                                           \
			}                                                                      \
			cpu_relax();                                                           \
		}                                                                          \
	} while (0)

extern "C" void lockref_get(struct lockref *lockref)
{
	CMPXCHG_LOOP(new_.count++;, return;);

	spin_lock(&lockref->lock);
	lockref->count++;
	spin_unlock(&lockref->lock);
}
EXPORT_SYMBOL(lockref_get);

extern "C" int lockref_get_not_zero(struct lockref *lockref)
{
	int retval;

	CMPXCHG_LOOP(
		new_.count++;
		if (old.count <= 0)
			return 0;
	, return 1;);

	spin_lock(&lockref->lock);
	retval = 0;
	if (lockref->count > 0) {
		lockref->count++;
		retval = 1;
	}
	spin_unlock(&lockref->lock);
	return retval;
}
EXPORT_SYMBOL(lockref_get_not_zero);

extern "C" int lockref_put_not_zero(struct lockref *lockref)
{
	int retval;

	CMPXCHG_LOOP(
		new_.count--;
		if (old.count <= 1)
			return 0;
	, return 1;);

	spin_lock(&lockref->lock);
	retval = 0;
	if (lockref->count > 1) {
		lockref->count--;
		retval = 1;
	}
	spin_unlock(&lockref->lock);
	return retval;
}
EXPORT_SYMBOL(lockref_put_not_zero);

extern "C" int lockref_get_or_lock(struct lockref *lockref) __no_thread_safety_analysis /* returns with the lock held only on one result */
{
	CMPXCHG_LOOP(
		new_.count++;
		if (old.count <= 0)
			break;
	, return 1;);

	spin_lock(&lockref->lock);
	if (lockref->count <= 0)
		return 0;
	lockref->count++;
	spin_unlock(&lockref->lock);
	return 1;
}
EXPORT_SYMBOL(lockref_get_or_lock);

extern "C" int lockref_put_return(struct lockref *lockref)
{
	CMPXCHG_LOOP(
		new_.count--;
		if (old.count <= 0)
			return -1;
	, return new_.count;);
	return -1;
}
EXPORT_SYMBOL(lockref_put_return);

extern "C" int lockref_put_or_lock(struct lockref *lockref) __no_thread_safety_analysis /* returns with the lock held only on one result */
{
	CMPXCHG_LOOP(
		new_.count--;
		if (old.count <= 1)
			break;
	, return 1;);

	spin_lock(&lockref->lock);
	if (lockref->count <= 1)
		return 0;
	lockref->count--;
	spin_unlock(&lockref->lock);
	return 1;
}
EXPORT_SYMBOL(lockref_put_or_lock);

extern "C" void lockref_mark_dead(struct lockref *lockref)
{
	assert_spin_locked(&lockref->lock);
	lockref->count = -128;
}
EXPORT_SYMBOL(lockref_mark_dead);

extern "C" int lockref_get_not_dead(struct lockref *lockref)
{
	int retval;

	CMPXCHG_LOOP(
		new_.count++;
		if (old.count < 0)
			return 0;
	, return 1;);

	spin_lock(&lockref->lock);
	retval = 0;
	if (!__lockref_is_dead(lockref)) {
		lockref->count++;
		retval = 1;
	}
	spin_unlock(&lockref->lock);
	return retval;
}
EXPORT_SYMBOL(lockref_get_not_dead);
