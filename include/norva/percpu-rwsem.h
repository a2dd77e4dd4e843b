/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Reader-writer semaphores for data read on every CPU all the time and
 * written very rarely (the CPU-hotplug lock, freeze levels). While no
 * writer is around a reader only adds to and subtracts from a counter of
 * its own CPU, with plain instructions. A writer first closes the reader
 * fast-path gate (one grace period), then takes rw_sem for writing, blocks
 * new readers and waits until the per-CPU counts sum to zero.
 *
 *   percpu_down_read(&sem); ... percpu_up_read(&sem);
 *   percpu_down_write(&sem); ... percpu_up_write(&sem);
 */
#ifndef _NORVA_PERCPU_RWSEM_H
#define _NORVA_PERCPU_RWSEM_H

#include <norva/compiler.h>
#include <norva/percpu.h>
#include <norva/rcu_sync.h>
#include <norva/rwsem.h>

struct lock_class_key;

struct __capability("percpu_rw_semaphore") percpu_rw_semaphore {
	struct rcu_sync rss;			/* readers go fast while it is idle */
	unsigned int __percpu *read_count;	/* readers in, by the CPU they entered on */
	struct rw_semaphore rw_sem;		/* the writer's; slow readers pass through it */
	struct task_struct *writer;		/* the writer waiting for readers to drain */
	int readers_block;			/* 1 while a writer holds or is taking the lock */
};

#define __PERCPU_RWSEM_INITIALIZER(name, counter)                                   \
	{ .rss = __RCU_SYNC_INITIALIZER(name.rss, RCU_SCHED_SYNC), .read_count = &counter, \
	  .rw_sem = __RWSEM_INITIALIZER(name.rw_sem), .writer = NULL, .readers_block = 0 }

/* A semaphore with a static per-CPU counter: usable before allocators run. */
#define DEFINE_PERCPU_RWSEM(name)                                          \
	static DEFINE_PER_CPU(unsigned int, __percpu_rwsem_rc_##name);         \
	struct percpu_rw_semaphore name = __PERCPU_RWSEM_INITIALIZER(name, __percpu_rwsem_rc_##name)
#define DEFINE_STATIC_PERCPU_RWSEM(name)                                   \
	static DEFINE_PER_CPU(unsigned int, __percpu_rwsem_rc_##name);         \
	static struct percpu_rw_semaphore name = __PERCPU_RWSEM_INITIALIZER(name, __percpu_rwsem_rc_##name)

__BEGIN_DECLS
/* 0, or -ENOMEM with nothing initialised when the counters cannot be had. */
int __percpu_init_rwsem(struct percpu_rw_semaphore *sem, const char *name,
			struct lock_class_key *key);
/* Frees the counters once; nothing when they were never allocated. May sleep. */
void percpu_free_rwsem(struct percpu_rw_semaphore *sem);
/*
 * The read side's slow path, this CPU's count already raised: 1 when the
 * reader is in; 0 (count undone) when try is set and a writer holds or
 * takes the lock. Without try it waits behind the writer.
 */
int __percpu_down_read(struct percpu_rw_semaphore *sem, int try_) __no_thread_safety_analysis;
/* The read side's release while the gate is closed: wakes a waiting writer. */
void __percpu_up_read(struct percpu_rw_semaphore *sem) __no_thread_safety_analysis;
/* Write side. May sleep. */
void percpu_down_write(struct percpu_rw_semaphore *sem) __acquire_cap(sem);
void percpu_up_write(struct percpu_rw_semaphore *sem) __release_cap(sem);
__END_DECLS

#define percpu_init_rwsem(sem) __percpu_init_rwsem((sem), #sem, NULL)

/* Read side. May sleep. The count moves only in task context, which stays
 * on its CPU between the increment and the test (no preemption). */
static inline void percpu_down_read(struct percpu_rw_semaphore *sem) __acquire_shared_cap(sem)
	__no_thread_safety_analysis
{
	_cond_resched();
	__this_cpu_inc(*sem->read_count);
	barrier();
	if (unlikely(!rcu_sync_is_idle(&sem->rss)))
		__percpu_down_read(sem, false);
	barrier();
}

/* 1 when entered without waiting, else 0. */
static inline int percpu_down_read_trylock(struct percpu_rw_semaphore *sem)
	__try_acquire_shared_cap(1, sem) __no_thread_safety_analysis
{
	int ret = 1;

	__this_cpu_inc(*sem->read_count);
	barrier();
	if (unlikely(!rcu_sync_is_idle(&sem->rss)))
		ret = __percpu_down_read(sem, true);
	barrier();
	return ret;
}

static inline void percpu_up_read(struct percpu_rw_semaphore *sem) __release_shared_cap(sem)
	__no_thread_safety_analysis
{
	barrier();
	if (likely(rcu_sync_is_idle(&sem->rss)))
		__this_cpu_dec(*sem->read_count);
	else
		__percpu_up_read(sem);
}

#endif /* _NORVA_PERCPU_RWSEM_H */
