// SPDX-License-Identifier: GPL-2.0
// Sleeping locks for the single-threaded time tests: a lock is held or
// free, and taking a held one (which would sleep forever here) is a bug.
#include <norva/atomic.h>
#include <norva/bug.h>
#include <norva/mutex.h>

extern "C" {

void mutex_lock(struct mutex *lock)
{
	BUG_ON(atomic_long_read(&lock->owner));
	atomic_long_set(&lock->owner, 1);
}

void mutex_unlock(struct mutex *lock)
{
	BUG_ON(!atomic_long_read(&lock->owner));
	atomic_long_set(&lock->owner, 0);
}

}
