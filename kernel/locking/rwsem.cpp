// SPDX-License-Identifier: GPL-2.0
/*
 * Reader-writer semaphores. Every change of count and of the wait list
 * happens under wait_lock (taken with interrupts masked). A release that
 * leaves the lock free grants it to the head of the queue: the first
 * writer, or every reader up to the first writer. A granted waiter has its
 * task cleared under wait_lock before it is woken, so it finds the lock
 * already counted for it.
 *
 * count keeps the documented encoding: the holders (n readers, or
 * RWC_WRITE for a writer), plus RWC_WAITING while the queue is not empty.
 */
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/rwsem.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/spinlock.h>

#define __sched __attribute__((section(".sched.text"))) noinline

/* The holders' part of count: 0 free, n > 0 readers, RWC_WRITE a writer. */
static long rwsem_holders(struct rw_semaphore *sem) __requires(sem->wait_lock)
{
	long count = atomic_long_read(&sem->count);

	return list_empty(&sem->wait_list) ? count : count - RWC_WAITING;
}

static void rwsem_set(struct rw_semaphore *sem, long holders) __requires(sem->wait_lock)
{
	atomic_long_set(&sem->count, list_empty(&sem->wait_list) ? holders : holders + RWC_WAITING);
}

static void rwsem_grant(struct rwsem_waiter *waiter) __no_thread_safety_analysis /* under wait_lock */
{
	struct task_struct *task = waiter->task;

	list_del(&waiter->list);
	/* From here the sleeper may return and its stack entry vanish. */
	smp_store_release(&waiter->task, (struct task_struct *)NULL);
	wake_up_process(task);
}

/* Grants the lock to the readers at the head of the queue; returns how many. */
static long rwsem_grant_readers(struct rw_semaphore *sem) __requires(sem->wait_lock)
{
	struct rwsem_waiter *waiter, *tmp;
	long granted = 0;

	list_for_each_entry_safe(waiter, tmp, &sem->wait_list, list) {
		if (waiter->type == RWSEM_WAITING_FOR_WRITE)
			break;
		granted++;
		rwsem_grant(waiter);
	}
	return granted;
}

/* Grants the free lock to the head of the queue, if there is one. */
static void rwsem_wake_head(struct rw_semaphore *sem) __requires(sem->wait_lock)
{
	long holders = rwsem_holders(sem);
	struct rwsem_waiter *waiter;

	if (holders < 0 || list_empty(&sem->wait_list))
		return;
	waiter = list_first_entry(&sem->wait_list, struct rwsem_waiter, list);
	if (waiter->type == RWSEM_WAITING_FOR_WRITE) {
		if (holders)
			return;
		sem->owner = waiter->task;
		rwsem_grant(waiter);
		rwsem_set(sem, RWC_WRITE);
		return;
	}
	holders += rwsem_grant_readers(sem);
	sem->owner = RWSEM_READER_OWNED;
	rwsem_set(sem, holders);
}

/*
 * Queues the caller and sleeps until the lock is granted (0) or, for a
 * killable wait, a fatal signal arrives (-EINTR, nothing held).
 */
static __sched int rwsem_wait(struct rw_semaphore *sem, enum rwsem_waiter_type type, long state)
	__requires(sem->wait_lock)
{
	struct rwsem_waiter waiter;
	long holders = rwsem_holders(sem);

	waiter.task = current;
	waiter.type = type;
	list_add_tail(&waiter.list, &sem->wait_list);
	rwsem_set(sem, holders);
	for (;;) {
		if (!READ_ONCE(waiter.task))
			break;
		if (signal_pending_state(state, current)) {
			holders = rwsem_holders(sem);
			list_del(&waiter.list);
			rwsem_set(sem, holders);
			/* Those behind a departing writer may be admissible now. */
			rwsem_wake_head(sem);
			__set_current_state(ST_RUN);
			return -EINTR;
		}
		__set_current_state(state);
		raw_spin_unlock_irq(&sem->wait_lock);
		schedule();
		raw_spin_lock_irq(&sem->wait_lock);
	}
	__set_current_state(ST_RUN);
	return 0;
}

/*
 * The common body of the sleeping forms: takes the lock at once when it is
 * free for this kind of holder and nobody queues, else waits in line.
 * 0 when taken, -EINTR when interrupted.
 */
static int rwsem_down(struct rw_semaphore *sem, enum rwsem_waiter_type type, long state)
	__no_thread_safety_analysis /* taken for the caller */
{
	bool write = type == RWSEM_WAITING_FOR_WRITE;
	long holders;
	int ret = 0;

	raw_spin_lock_irq(&sem->wait_lock);
	holders = rwsem_holders(sem);
	if (list_empty(&sem->wait_list) && (write ? holders == 0 : holders >= 0)) {
		rwsem_set(sem, write ? RWC_WRITE : holders + RWC_ACTIVE);
		sem->owner = write ? current : RWSEM_READER_OWNED;
	} else {
		ret = rwsem_wait(sem, type, state);
	}
	raw_spin_unlock_irq(&sem->wait_lock);
	return ret;
}

/* Takes the lock without waiting: 1 when taken, else 0. */
static int rwsem_try(struct rw_semaphore *sem, bool write) __no_thread_safety_analysis /* taken for the caller */
{
	unsigned long flags;
	long count;
	int ret = 0;

	raw_spin_lock_irqsave(&sem->wait_lock, flags);
	count = atomic_long_read(&sem->count);
	if (write ? count == 0 : count >= 0) {
		atomic_long_set(&sem->count, write ? RWC_WRITE : count + RWC_ACTIVE);
		sem->owner = write ? current : RWSEM_READER_OWNED;
		ret = 1;
	}
	raw_spin_unlock_irqrestore(&sem->wait_lock, flags);
	return ret;
}

extern "C" {

void __init_rwsem(struct rw_semaphore *sem, const char *name, struct lock_class_key *key)
{
	atomic_long_set(&sem->count, 0);
	INIT_LIST_HEAD(&sem->wait_list);
	raw_spin_lock_init(&sem->wait_lock);
	sem->owner = NULL;
}
EXPORT_SYMBOL(__init_rwsem);

__sched void down_read(struct rw_semaphore *sem) __no_thread_safety_analysis /* taken in the common body */
{
	_cond_resched();
	rwsem_down(sem, RWSEM_WAITING_FOR_READ, ST_DEEP);
}
EXPORT_SYMBOL(down_read);

__sched int down_read_killable(struct rw_semaphore *sem) __no_thread_safety_analysis /* taken in the common body */
{
	_cond_resched();
	return rwsem_down(sem, RWSEM_WAITING_FOR_READ, ST_KILLABLE_SLEEP);
}
EXPORT_SYMBOL(down_read_killable);

int down_read_trylock(struct rw_semaphore *sem) __no_thread_safety_analysis /* taken for the caller on success */
{
	return rwsem_try(sem, false);
}
EXPORT_SYMBOL(down_read_trylock);

void up_read(struct rw_semaphore *sem) __no_thread_safety_analysis /* released for the caller */
{
	unsigned long flags;
	long holders;

	raw_spin_lock_irqsave(&sem->wait_lock, flags);
	holders = rwsem_holders(sem) - RWC_ACTIVE;
	rwsem_set(sem, holders);
	if (!holders) {
		sem->owner = NULL;
		rwsem_wake_head(sem);
	}
	raw_spin_unlock_irqrestore(&sem->wait_lock, flags);
}
EXPORT_SYMBOL(up_read);

__sched void down_write(struct rw_semaphore *sem) __no_thread_safety_analysis /* taken in the common body */
{
	_cond_resched();
	rwsem_down(sem, RWSEM_WAITING_FOR_WRITE, ST_DEEP);
}
EXPORT_SYMBOL(down_write);

__sched int down_write_killable(struct rw_semaphore *sem) __no_thread_safety_analysis /* taken in the common body */
{
	_cond_resched();
	return rwsem_down(sem, RWSEM_WAITING_FOR_WRITE, ST_KILLABLE_SLEEP);
}
EXPORT_SYMBOL(down_write_killable);

int down_write_trylock(struct rw_semaphore *sem) __no_thread_safety_analysis /* taken for the caller on success */
{
	return rwsem_try(sem, true);
}
EXPORT_SYMBOL(down_write_trylock);

void up_write(struct rw_semaphore *sem) __no_thread_safety_analysis /* released for the caller */
{
	unsigned long flags;

	raw_spin_lock_irqsave(&sem->wait_lock, flags);
	sem->owner = NULL;
	rwsem_set(sem, 0);
	rwsem_wake_head(sem);
	raw_spin_unlock_irqrestore(&sem->wait_lock, flags);
}
EXPORT_SYMBOL(up_write);

void downgrade_write(struct rw_semaphore *sem) __no_thread_safety_analysis /* the held lock changes kind */
{
	unsigned long flags;

	raw_spin_lock_irqsave(&sem->wait_lock, flags);
	sem->owner = RWSEM_READER_OWNED;
	/* Readers at the head join the caller; a writer there keeps waiting. */
	rwsem_set(sem, RWC_ACTIVE + rwsem_grant_readers(sem));
	raw_spin_unlock_irqrestore(&sem->wait_lock, flags);
}
EXPORT_SYMBOL(downgrade_write);

} /* extern "C" */
