// SPDX-License-Identifier: GPL-2.0
/* Mutexes as far as one task can use them: taken and released, never waited for. */
#include <norva/atomic.h>
#include <norva/bug.h>
#include <norva/mutex.h>
#include <norva/printk.h>
#include <norva/sched.h>

extern "C" {

void mutex_init(struct mutex *lock)
{
	atomic_long_set(&lock->owner, 0);
	lock->wait_list.next = lock->wait_list.prev = &lock->wait_list;
}

int mutex_trylock(struct mutex *lock)
{
	return atomic_long_cmpxchg(&lock->owner, 0, (long)current) == 0;
}

void mutex_lock(struct mutex *lock)
{
	if (mutex_trylock(lock))
		return;
	pr_emerg("mutex_lock: %p is held and no scheduler exists to wait on it\n", lock);
	BUG();
}

void mutex_unlock(struct mutex *lock)
{
	long owner = atomic_long_read(&lock->owner);

	/* Releasing a lock someone else holds (or nobody) is a caller's bug. */
	WARN(owner != (long)current, "mutex_unlock: %p not held by the caller\n", lock);
	atomic_long_set(&lock->owner, 0);
}

bool mutex_is_locked(struct mutex *lock)
{
	return atomic_long_read(&lock->owner) != 0;
}

} /* extern "C" */
