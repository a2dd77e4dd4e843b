/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Sleeping reader-writer locks: many readers or one writer, for task
 * context only. Waiters queue first in, first out; a release wakes the
 * writer at the head of the queue or the whole run of readers there.
 *
 * count: 0 free; n > 0 n readers; RWC_WRITE one writer. While the wait
 * list is not empty the waiting bias RWC_WAITING is added, so any negative
 * value sends new readers to the queue.
 *
 *   down_read(&mm->mmap_sem); ... up_read(&mm->mmap_sem);
 */
#ifndef _NORVA_RWSEM_H
#define _NORVA_RWSEM_H

#include <norva/atomic.h>
#include <norva/compiler.h>
#include <norva/list.h>
#include <norva/spinlock_types.h>
#include <norva/types.h>

#define RWC_ACTIVE 0x00000001L
#define RWC_ACTIVE_MASK 0x0000ffffL
#define RWC_WAITING (-0x00010000L)
#define RWC_WRITE (RWC_WAITING + RWC_ACTIVE)

/* The owner word while readers hold the lock. */
#define RWSEM_READER_OWNED ((struct task_struct *)1UL)

struct task_struct;
struct lock_class_key;

struct __capability("rw_semaphore") rw_semaphore {
	atomic_long_t count;		/* changed only under wait_lock */
	struct list_head wait_list;	/* rwsem_waiter, first in first out */
	raw_spinlock_t wait_lock;	/* guards count changes and wait_list */
	struct task_struct *owner;	/* the writer, RWSEM_READER_OWNED, or NULL: a hint */
};

enum rwsem_waiter_type {
	RWSEM_WAITING_FOR_WRITE,
	RWSEM_WAITING_FOR_READ,
};

/* A sleeper, on its own stack; task is cleared when the lock is granted. */
struct rwsem_waiter {
	struct list_head list;
	struct task_struct *task;
	enum rwsem_waiter_type type;
};

#define __RWSEM_INITIALIZER(name)                                                 \
	{ .count = { 0 }, .wait_list = { &(name).wait_list, &(name).wait_list },      \
	  .wait_lock = __RAW_SPIN_LOCK_UNLOCKED((name).wait_lock), .owner = NULL }
#define DECLARE_RWSEM(name) struct rw_semaphore name = __RWSEM_INITIALIZER(name)

__BEGIN_DECLS
/* A free semaphore with no waiters; name and key are not used. */
void __init_rwsem(struct rw_semaphore *sem, const char *name, struct lock_class_key *key);

/* Read side. May sleep. */
void down_read(struct rw_semaphore *sem) __acquire_shared_cap(sem);
/* 0 when taken, -EINTR when a fatal signal ended the wait. */
int down_read_killable(struct rw_semaphore *sem) __try_acquire_shared_cap(0, sem);
/* 1 when taken without waiting, else 0. */
int down_read_trylock(struct rw_semaphore *sem) __try_acquire_shared_cap(1, sem);
void up_read(struct rw_semaphore *sem) __release_shared_cap(sem);

/* Write side. May sleep. */
void down_write(struct rw_semaphore *sem) __acquire_cap(sem);
int down_write_killable(struct rw_semaphore *sem) __try_acquire_cap(0, sem);
int down_write_trylock(struct rw_semaphore *sem) __try_acquire_cap(1, sem);
void up_write(struct rw_semaphore *sem) __release_cap(sem);
/* Turns the held write lock into a read lock, admitting queued readers. */
void downgrade_write(struct rw_semaphore *sem) __release_cap(sem) __acquire_shared_cap(sem);
__END_DECLS

#define init_rwsem(sem) __init_rwsem((sem), #sem, NULL)

/* Whether anybody holds the lock (a hint: it may change at once). */
static inline int rwsem_is_locked(struct rw_semaphore *sem)
{
	return atomic_long_read(&sem->count) != 0;
}

/* Whether a task waits for the lock (a hint, read without the wait lock). */
static inline int rwsem_is_contended(struct rw_semaphore *sem)
{
	return !list_empty(&sem->wait_list);
}

#endif /* _NORVA_RWSEM_H */
