// SPDX-License-Identifier: GPL-2.0
/*
 * Reader-writer semaphores. count and the queue change only under
 * wait_lock. A releaser grants the semaphore to the waiters it wakes
 * (count is raised for them before they run), so a woken waiter owns it
 * on return and nobody can slip in between.
 */
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/rwsem.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/spinlock.h>

#define __sched __attribute__((section(".sched.text"))) noinline

struct rwsem_waiter {
	struct list_head list;
	struct task_struct *task;
	bool writer;
	bool granted;
};

static bool rwsem_can_read(struct rw_semaphore *sem)
{
	return sem->count >= 0 && list_empty(&sem->wait_list);
}

/* Grants the semaphore to the first waiter, and to the readers behind a reader. */
static void rwsem_wake(struct rw_semaphore *sem)
{
	struct rwsem_waiter *w, *n;

	list_for_each_entry_safe(w, n, &sem->wait_list, list) {
		if (w->writer) {
			if (sem->count != 0)
				return;
			sem->count = -1;
		} else {
			if (sem->count < 0)
				return;
			sem->count++;
		}
		list_del(&w->list);
		WRITE_ONCE(w->granted, true);
		wake_up_process(w->task);
		if (w->writer)
			return;
	}
}

/* Sleeps in the queue until granted; -EINTR when killable and killed first. */
static __sched int rwsem_wait(struct rw_semaphore *sem, bool writer, long state)
	__no_thread_safety_analysis /* drops and retakes wait_lock while sleeping */
{
	struct rwsem_waiter waiter;

	waiter.task = current;
	waiter.writer = writer;
	waiter.granted = false;
	list_add_tail(&waiter.list, &sem->wait_list);
	for (;;) {
		__set_current_state(state);
		raw_spin_unlock_irq(&sem->wait_lock);
		schedule();
		raw_spin_lock_irq(&sem->wait_lock);
		if (waiter.granted)
			break;
		if ((state & ST_KILLABLE) && fatal_signal_pending(current)) {
			list_del(&waiter.list);
			/* A reader queued behind this writer may go now. */
			rwsem_wake(sem);
			__set_current_state(ST_RUN);
			return -EINTR;
		}
	}
	__set_current_state(ST_RUN);
	return 0;
}

extern "C" {

void __init_rwsem(struct rw_semaphore *sem, const char *name, struct lock_class_key *key)
{
	raw_spin_lock_init(&sem->wait_lock);
	sem->count = 0;
	INIT_LIST_HEAD(&sem->wait_list);
}
EXPORT_SYMBOL(__init_rwsem);

__sched void down_read(struct rw_semaphore *sem) __no_thread_safety_analysis
{
	raw_spin_lock_irq(&sem->wait_lock);
	if (rwsem_can_read(sem))
		sem->count++;
	else
		rwsem_wait(sem, false, ST_DEEP);
	raw_spin_unlock_irq(&sem->wait_lock);
}
EXPORT_SYMBOL(down_read);

int down_read_trylock(struct rw_semaphore *sem) __no_thread_safety_analysis
{
	unsigned long flags;
	int ok;

	raw_spin_lock_irqsave(&sem->wait_lock, flags);
	ok = rwsem_can_read(sem);
	if (ok)
		sem->count++;
	raw_spin_unlock_irqrestore(&sem->wait_lock, flags);
	return ok;
}
EXPORT_SYMBOL(down_read_trylock);

void up_read(struct rw_semaphore *sem) __no_thread_safety_analysis
{
	unsigned long flags;

	raw_spin_lock_irqsave(&sem->wait_lock, flags);
	if (--sem->count == 0)
		rwsem_wake(sem);
	raw_spin_unlock_irqrestore(&sem->wait_lock, flags);
}
EXPORT_SYMBOL(up_read);

static __sched int down_write_state(struct rw_semaphore *sem, long state)
	__no_thread_safety_analysis
{
	int ret = 0;

	raw_spin_lock_irq(&sem->wait_lock);
	if (sem->count == 0 && list_empty(&sem->wait_list))
		sem->count = -1;
	else
		ret = rwsem_wait(sem, true, state);
	raw_spin_unlock_irq(&sem->wait_lock);
	return ret;
}

void down_write(struct rw_semaphore *sem) __no_thread_safety_analysis
{
	down_write_state(sem, ST_DEEP);
}
EXPORT_SYMBOL(down_write);

int down_write_killable(struct rw_semaphore *sem) __no_thread_safety_analysis
{
	return down_write_state(sem, ST_KILLABLE_SLEEP);
}
EXPORT_SYMBOL(down_write_killable);

int down_write_trylock(struct rw_semaphore *sem) __no_thread_safety_analysis
{
	unsigned long flags;
	int ok;

	raw_spin_lock_irqsave(&sem->wait_lock, flags);
	ok = sem->count == 0;
	if (ok)
		sem->count = -1;
	raw_spin_unlock_irqrestore(&sem->wait_lock, flags);
	return ok;
}
EXPORT_SYMBOL(down_write_trylock);

void up_write(struct rw_semaphore *sem) __no_thread_safety_analysis
{
	unsigned long flags;

	raw_spin_lock_irqsave(&sem->wait_lock, flags);
	sem->count = 0;
	rwsem_wake(sem);
	raw_spin_unlock_irqrestore(&sem->wait_lock, flags);
}
EXPORT_SYMBOL(up_write);

void downgrade_write(struct rw_semaphore *sem) __no_thread_safety_analysis
{
	unsigned long flags;
	struct rwsem_waiter *w, *n;

	raw_spin_lock_irqsave(&sem->wait_lock, flags);
	sem->count = 1;
	/* Readers at the head of the queue join; a writer there keeps waiting. */
	list_for_each_entry_safe(w, n, &sem->wait_list, list) {
		if (w->writer)
			break;
		sem->count++;
		list_del(&w->list);
		WRITE_ONCE(w->granted, true);
		wake_up_process(w->task);
	}
	raw_spin_unlock_irqrestore(&sem->wait_lock, flags);
}
EXPORT_SYMBOL(downgrade_write);

} /* extern "C" */
