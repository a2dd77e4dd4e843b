/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Reader-writer semaphores for read sides that are taken very often and
 * written rarely (freeze levels). On this system they are plain
 * reader-writer semaphores: the read side costs one lock round trip.
 */
#ifndef _NORVA_PERCPU_RWSEM_H
#define _NORVA_PERCPU_RWSEM_H

#include <norva/rwsem.h>

struct __capability("percpu_rw_semaphore") percpu_rw_semaphore {
	struct rw_semaphore rw_sem;
};

static inline int percpu_init_rwsem(struct percpu_rw_semaphore *sem)
{
	init_rwsem(&sem->rw_sem);
	return 0;
}

static inline void percpu_free_rwsem(struct percpu_rw_semaphore *sem) {}

static inline void percpu_down_read(struct percpu_rw_semaphore *sem) __acquire_shared_cap(sem)
	__no_thread_safety_analysis
{
	down_read(&sem->rw_sem);
}

static inline int percpu_down_read_trylock(struct percpu_rw_semaphore *sem)
	__try_acquire_shared_cap(1, sem) __no_thread_safety_analysis
{
	return down_read_trylock(&sem->rw_sem);
}

static inline void percpu_up_read(struct percpu_rw_semaphore *sem) __release_shared_cap(sem)
	__no_thread_safety_analysis
{
	up_read(&sem->rw_sem);
}

static inline void percpu_down_write(struct percpu_rw_semaphore *sem) __acquire_cap(sem)
	__no_thread_safety_analysis
{
	down_write(&sem->rw_sem);
}

static inline void percpu_up_write(struct percpu_rw_semaphore *sem) __release_cap(sem)
	__no_thread_safety_analysis
{
	up_write(&sem->rw_sem);
}

#endif /* _NORVA_PERCPU_RWSEM_H */
