// SPDX-License-Identifier: GPL-2.0
/*
 * ld_semaphore: the reader/writer semaphore of a terminal's line discipline.
 *
 * The count word holds the active holders in its low 16 bits and one wait
 * bias (-0x10000) per waiting task and for a holding writer. Readers add 1
 * and writers -0xFFFF on the fast path; a result that shows someone else
 * (a writer, or any waiter) sends the caller to the slow path, where it
 * queues under wait_lock. Writers are woken first; a waiting writer holds
 * back new readers, and a writer that times out grants the lock to the
 * readers queued behind it. Readers are granted by clearing their waiter's
 * task field (release), which they watch for (acquire).
 */
#include <norva/atomic.h>
#include <norva/compiler.h>
#include <norva/list.h>
#include <norva/sched.h>
#include <norva/spinlock.h>
#include <norva/tty_ldisc.h>

struct ldsem_waiter {
	struct list_head list;
	struct task_struct *task;
};

void __init_ldsem(struct ld_semaphore *sem, const char *name, struct lock_class_key *key)
	__no_thread_safety_analysis /* initialisation, nobody else sees it yet */
{
	atomic_set(&sem->count, LDSEM_UNLOCKED);
	raw_spin_lock_init(&sem->wait_lock);
	sem->wait_readers = 0;
	INIT_LIST_HEAD(&sem->read_wait);
	INIT_LIST_HEAD(&sem->write_wait);
}

/* Replaces *old with nw when the count still is *old; *old becomes the value now held. */
static inline bool ldsem_cmpxchg(int *old, int nw, struct ld_semaphore *sem)
{
	int seen = atomic_cmpxchg(&sem->count, *old, nw);

	if (seen == *old) {
		*old = nw;
		return true;
	}
	*old = seen;
	return false;
}

/* Grants the lock to every queued reader, unless a writer holds or claims it. */
static void __ldsem_wake_readers(struct ld_semaphore *sem) __requires(sem->wait_lock)
{
	struct ldsem_waiter *waiter, *next;
	int adjust = (int)sem->wait_readers * (LDSEM_ACTIVE_BIAS - LDSEM_WAIT_BIAS);
	int count = atomic_add_return(adjust, &sem->count);

	for (;;) {
		if (count > 0)
			break;
		if (ldsem_cmpxchg(&count, count - adjust, sem))
			return;
	}

	list_for_each_entry_safe(waiter, next, &sem->read_wait, list) {
		struct task_struct *tsk = waiter->task;

		/* The waiter may return (and its frame vanish) once this is seen. */
		smp_store_release(&waiter->task, (struct task_struct *)nullptr);
		wake_up_process(tsk);
		put_task_struct(tsk);
	}
	INIT_LIST_HEAD(&sem->read_wait);
	sem->wait_readers = 0;
}

/* The first writer takes the lock itself (writer_trylock) when it runs. */
static void __ldsem_wake_writer(struct ld_semaphore *sem) __requires(sem->wait_lock)
{
	struct ldsem_waiter *waiter = list_first_entry(&sem->write_wait, struct ldsem_waiter, list);

	wake_up_process(waiter->task);
}

static void __ldsem_wake(struct ld_semaphore *sem) __requires(sem->wait_lock)
{
	if (!list_empty(&sem->write_wait))
		__ldsem_wake_writer(sem);
	else if (!list_empty(&sem->read_wait))
		__ldsem_wake_readers(sem);
}

static void ldsem_wake(struct ld_semaphore *sem)
{
	unsigned long flags;

	raw_spin_lock_irqsave(&sem->wait_lock, flags);
	__ldsem_wake(sem);
	raw_spin_unlock_irqrestore(&sem->wait_lock, flags);
}

/* Reader slow path: count already includes this reader's 1. */
static int down_read_failed(struct ld_semaphore *sem, int count, long timeout)
{
	struct ldsem_waiter waiter;
	int adjust = -LDSEM_ACTIVE_BIAS + LDSEM_WAIT_BIAS;

	raw_spin_lock_irq(&sem->wait_lock);
	/* Turn the active claim into a wait, unless the lock became free for readers. */
	for (;;) {
		if (ldsem_cmpxchg(&count, count + adjust, sem))
			break;
		if (count > 0) {
			raw_spin_unlock_irq(&sem->wait_lock);
			return 1;
		}
	}

	list_add_tail(&waiter.list, &sem->read_wait);
	sem->wait_readers++;
	waiter.task = current;
	get_task_struct(current);

	/* Nobody holds it: whoever would have woken us is gone already. */
	if ((count & LDSEM_ACTIVE_MASK) == 0)
		__ldsem_wake(sem);
	raw_spin_unlock_irq(&sem->wait_lock);

	for (;;) {
		set_current_state(TASK_UNINTERRUPTIBLE);
		if (!smp_load_acquire(&waiter.task))
			break;
		if (!timeout)
			break;
		timeout = schedule_timeout(timeout);
	}
	__set_current_state(TASK_RUNNING);

	if (!timeout) {
		raw_spin_lock_irq(&sem->wait_lock);
		if (waiter.task) {
			/* Not granted: only the wait goes; the active claim was dropped when queueing. */
			atomic_add(-LDSEM_WAIT_BIAS, &sem->count);
			sem->wait_readers--;
			list_del(&waiter.list);
			raw_spin_unlock_irq(&sem->wait_lock);
			put_task_struct(waiter.task);
			return 0;
		}
		raw_spin_unlock_irq(&sem->wait_lock);
	}
	return 1;
}

/* Adds one active claim; keeps it when that makes the caller the only holder. */
static int writer_trylock(struct ld_semaphore *sem)
{
	int count = atomic_add_return(LDSEM_ACTIVE_BIAS, &sem->count);

	for (;;) {
		if ((count & LDSEM_ACTIVE_MASK) == LDSEM_ACTIVE_BIAS)
			return 1;
		if (ldsem_cmpxchg(&count, count - LDSEM_ACTIVE_BIAS, sem))
			return 0;
	}
}

/* Writer slow path: count already includes this writer's write bias. */
static int down_write_failed(struct ld_semaphore *sem, int count, long timeout)
{
	struct ldsem_waiter waiter;
	int adjust = -LDSEM_ACTIVE_BIAS;
	int locked = 0;

	raw_spin_lock_irq(&sem->wait_lock);
	/* Keep the wait bias, drop the active claim, unless the lock was handed over. */
	for (;;) {
		if (ldsem_cmpxchg(&count, count + adjust, sem))
			break;
		if ((count & LDSEM_ACTIVE_MASK) == LDSEM_ACTIVE_BIAS) {
			raw_spin_unlock_irq(&sem->wait_lock);
			return 1;
		}
	}

	list_add_tail(&waiter.list, &sem->write_wait);
	waiter.task = current;

	set_current_state(TASK_UNINTERRUPTIBLE);
	for (;;) {
		if (!timeout)
			break;
		raw_spin_unlock_irq(&sem->wait_lock);
		timeout = schedule_timeout(timeout);
		raw_spin_lock_irq(&sem->wait_lock);
		set_current_state(TASK_UNINTERRUPTIBLE);
		locked = writer_trylock(sem);
		if (locked)
			break;
	}

	if (!locked)
		atomic_add(-LDSEM_WAIT_BIAS, &sem->count);
	list_del(&waiter.list);

	/* Readers held back by this writer must not stay asleep when it gives up. */
	if (!locked && list_empty(&sem->write_wait))
		__ldsem_wake_readers(sem);

	raw_spin_unlock_irq(&sem->wait_lock);
	__set_current_state(TASK_RUNNING);
	return locked;
}

int ldsem_down_read(struct ld_semaphore *sem, long timeout) __no_thread_safety_analysis
{
	int count;

	cond_resched();
	count = atomic_add_return(LDSEM_READ_BIAS, &sem->count);
	if (count <= 0)
		return down_read_failed(sem, count, timeout);
	return 1;
}

int ldsem_down_read_trylock(struct ld_semaphore *sem) __no_thread_safety_analysis
{
	int count = atomic_read(&sem->count);

	while (count >= 0) {
		if (ldsem_cmpxchg(&count, count + LDSEM_READ_BIAS, sem))
			return 1;
	}
	return 0;
}

int ldsem_down_write(struct ld_semaphore *sem, long timeout) __no_thread_safety_analysis
{
	int count;

	cond_resched();
	count = atomic_add_return(LDSEM_WRITE_BIAS, &sem->count);
	if ((count & LDSEM_ACTIVE_MASK) != LDSEM_ACTIVE_BIAS)
		return down_write_failed(sem, count, timeout);
	return 1;
}

int ldsem_down_write_trylock(struct ld_semaphore *sem) __no_thread_safety_analysis
{
	int count = atomic_read(&sem->count);

	while ((count & LDSEM_ACTIVE_MASK) == 0) {
		if (ldsem_cmpxchg(&count, count + LDSEM_WRITE_BIAS, sem))
			return 1;
	}
	return 0;
}

void ldsem_up_read(struct ld_semaphore *sem) __no_thread_safety_analysis
{
	int count = atomic_sub_return(LDSEM_READ_BIAS, &sem->count);

	if (count < 0 && (count & LDSEM_ACTIVE_MASK) == 0)
		ldsem_wake(sem);
}

void ldsem_up_write(struct ld_semaphore *sem) __no_thread_safety_analysis
{
	int count = atomic_sub_return(LDSEM_WRITE_BIAS, &sem->count);

	if (count < 0)
		ldsem_wake(sem);
}
