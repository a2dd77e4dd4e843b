/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Counting semaphores. up() hands its unit straight to the first sleeper
 * instead of raising the count, so waiters are served in arrival order.
 * down_trylock() returns 0 when it took a unit and 1 when none was there:
 * the opposite sense of the mutex and spin-lock trylocks.
 */
#ifndef _NORVA_SEMAPHORE_H
#define _NORVA_SEMAPHORE_H

#include <norva/list.h>
#include <norva/spinlock.h>

struct semaphore {
	raw_spinlock_t lock;
	unsigned int count;
	struct list_head wait_list;
};

#define __SEMAPHORE_INITIALIZER(name, n) \
	{ .lock = __RAW_SPIN_LOCK_UNLOCKED((name).lock), .count = n, .wait_list = { &(name).wait_list, &(name).wait_list } }
#define DEFINE_SEMAPHORE(name) struct semaphore name = __SEMAPHORE_INITIALIZER(name, 1)

static inline void sema_init(struct semaphore *sem, int val)
{
	raw_spin_lock_init(&sem->lock);
	sem->count = (unsigned int)val;
	INIT_LIST_HEAD(&sem->wait_list);
}

__BEGIN_DECLS
void down(struct semaphore *sem);
int down_interruptible(struct semaphore *sem);
int down_killable(struct semaphore *sem);
int down_trylock(struct semaphore *sem);
int down_timeout(struct semaphore *sem, long timeout);
void up(struct semaphore *sem);
__END_DECLS

#endif
