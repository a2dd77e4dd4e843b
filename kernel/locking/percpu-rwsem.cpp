// SPDX-License-Identifier: GPL-2.0
/*
 * Per-CPU reader-writer semaphores: the slow paths (see <norva/percpu-rwsem.h>).
 *
 * Ordering: a reader's barrier before it reads readers_block pairs with the
 * writer's barrier after setting it, so either the writer's sum sees the
 * reader's count or the reader sees the block and backs off. A reader's
 * barrier before its decrement pairs with the writer's barrier after it saw
 * a zero sum, so the readers' sections come before the writer's.
 */
#include <norva/bug.h>
#include <norva/cpumask.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/percpu-rwsem.h>
#include <norva/percpu.h>
#include <norva/rcupdate.h>
#include <norva/sched.h>

extern "C" {

int __percpu_init_rwsem(struct percpu_rw_semaphore *sem, const char *name,
			struct lock_class_key *key)
{
	sem->read_count = alloc_percpu(unsigned int);
	if (unlikely(!sem->read_count))
		return -ENOMEM;
	rcu_sync_init(&sem->rss, RCU_SCHED_SYNC);
	__init_rwsem(&sem->rw_sem, name, key);
	sem->writer = NULL;
	sem->readers_block = 0;
	return 0;
}
EXPORT_SYMBOL_GPL(__percpu_init_rwsem);

void percpu_free_rwsem(struct percpu_rw_semaphore *sem)
{
	/* Never allocated (a failed set-up), or freed already. */
	if (!sem->read_count)
		return;
	rcu_sync_dtor(&sem->rss);
	free_percpu(sem->read_count);
	sem->read_count = NULL;
}
EXPORT_SYMBOL_GPL(percpu_free_rwsem);

void __percpu_up_read(struct percpu_rw_semaphore *sem)
{
	struct task_struct *writer;

	smp_mb(); /* the reader's section before the count drops */
	__this_cpu_dec(*sem->read_count);
	smp_mb(); /* the drop before the look at the writer */
	rcu_read_lock();
	writer = READ_ONCE(sem->writer);
	if (writer)
		wake_up_process(writer);
	rcu_read_unlock();
}
EXPORT_SYMBOL_GPL(__percpu_up_read);

int __percpu_down_read(struct percpu_rw_semaphore *sem, int try_)
{
	smp_mb(); /* the count before the look at readers_block */
	if (likely(!smp_load_acquire(&sem->readers_block)))
		return 1;
	/* A writer is in or coming: undo the count, prodding the writer. */
	__percpu_up_read(sem);
	if (try_)
		return 0;
	/* Queue behind the writer, and be counted before it can look again. */
	down_read(&sem->rw_sem);
	this_cpu_inc(*sem->read_count);
	up_read(&sem->rw_sem);
	return 1;
}
EXPORT_SYMBOL_GPL(__percpu_down_read);

/* The readers in the lock, wherever they entered: only the sum counts. */
static unsigned int percpu_readers(struct percpu_rw_semaphore *sem)
{
	unsigned int sum = 0;
	unsigned int cpu;

	for_each_possible_cpu(cpu)
		sum += *per_cpu_ptr(sem->read_count, cpu);
	return sum;
}

void percpu_down_write(struct percpu_rw_semaphore *sem) __no_thread_safety_analysis /* held when it returns */
{
	/* After this every new reader takes the slow path. */
	rcu_sync_enter(&sem->rss);
	down_write(&sem->rw_sem);
	WRITE_ONCE(sem->readers_block, 1);
	smp_mb(); /* the block before the sum of the counts */

	WARN_ON(current->exit_state);
	smp_store_release(&sem->writer, current);
	for (;;) {
		set_current_state(ST_DEEP);
		if (!percpu_readers(sem))
			break;
		schedule();
	}
	WRITE_ONCE(sem->writer, (struct task_struct *)NULL);
	__set_current_state(ST_RUN);
	smp_mb(); /* the readers' sections before the writer's */
}
EXPORT_SYMBOL_GPL(percpu_down_write);

void percpu_up_write(struct percpu_rw_semaphore *sem) __no_thread_safety_analysis /* released here */
{
	/* Slow readers that see the block gone also see the writer's section. */
	smp_store_release(&sem->readers_block, 0);
	up_write(&sem->rw_sem);
	/* The fast path comes back a grace period later, so no reader that
	 * enters it can miss the writer's section. */
	rcu_sync_exit(&sem->rss);
}
EXPORT_SYMBOL_GPL(percpu_up_write);

} /* extern "C" */
