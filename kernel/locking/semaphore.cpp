// SPDX-License-Identifier: GPL-2.0
/*
 * Counting semaphores. count and the waiter list change only under the
 * raw lock, always taken with interrupts masked, so up() works from any
 * context. A woken waiter whose unit was handed over succeeds even when
 * its time ran out or a signal came meanwhile.
 */
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/semaphore.h>

#define __sched __attribute__((section(".sched.text"))) noinline

struct semaphore_waiter {
	struct list_head list;
	struct task_struct *task;
	bool up;
};

static __sched int __down_common(struct semaphore *sem, long state, long timeout)
	__no_thread_safety_analysis /* drops and retakes the semaphore's lock while sleeping */
{
	struct semaphore_waiter waiter;

	list_add_tail(&waiter.list, &sem->wait_list);
	waiter.task = current;
	waiter.up = false;
	for (;;) {
		if (signal_pending_state(state, current))
			goto interrupted;
		if (timeout <= 0)
			goto timed_out;
		__set_current_state(state);
		raw_spin_unlock_irq(&sem->lock);
		timeout = schedule_timeout(timeout);
		raw_spin_lock_irq(&sem->lock);
		if (waiter.up)
			return 0;
	}
timed_out:
	list_del(&waiter.list);
	return -ETIME;
interrupted:
	list_del(&waiter.list);
	return -EINTR;
}

static __sched void __up(struct semaphore *sem)
{
	struct semaphore_waiter *waiter =
		list_first_entry(&sem->wait_list, struct semaphore_waiter, list);

	list_del(&waiter->list);
	waiter->up = true;
	wake_up_process(waiter->task);
}

/* The common shape of the down forms: a unit at once, else the slow path. */
static int down_state(struct semaphore *sem, long state, long timeout) __no_thread_safety_analysis /* the slow path drops and retakes the lock */
{
	unsigned long flags;
	int result = 0;

	raw_spin_lock_irqsave(&sem->lock, flags);
	if (sem->count > 0)
		sem->count--;
	else
		result = __down_common(sem, state, timeout);
	raw_spin_unlock_irqrestore(&sem->lock, flags);
	return result;
}

extern "C" {

void down(struct semaphore *sem)
{
	down_state(sem, ST_DEEP, MAX_SCHEDULE_TIMEOUT);
}
EXPORT_SYMBOL(down);

int down_interruptible(struct semaphore *sem)
{
	return down_state(sem, ST_SLEEP, MAX_SCHEDULE_TIMEOUT);
}
EXPORT_SYMBOL(down_interruptible);

int down_killable(struct semaphore *sem)
{
	return down_state(sem, ST_KILLABLE_SLEEP, MAX_SCHEDULE_TIMEOUT);
}
EXPORT_SYMBOL(down_killable);

int down_timeout(struct semaphore *sem, long timeout)
{
	return down_state(sem, ST_DEEP, timeout);
}
EXPORT_SYMBOL(down_timeout);

int down_trylock(struct semaphore *sem) __no_thread_safety_analysis /* the lock is held only across the count test */
{
	unsigned long flags;
	int count;

	raw_spin_lock_irqsave(&sem->lock, flags);
	count = (int)sem->count - 1;
	if (count >= 0)
		sem->count = (unsigned int)count;
	raw_spin_unlock_irqrestore(&sem->lock, flags);
	return count < 0;
}
EXPORT_SYMBOL(down_trylock);

void up(struct semaphore *sem) __no_thread_safety_analysis /* wakes the waiter under the lock it hands the unit to */
{
	unsigned long flags;

	raw_spin_lock_irqsave(&sem->lock, flags);
	if (list_empty(&sem->wait_list))
		sem->count++;
	else
		__up(sem);
	raw_spin_unlock_irqrestore(&sem->lock, flags);
}
EXPORT_SYMBOL(up);

} /* extern "C" */
