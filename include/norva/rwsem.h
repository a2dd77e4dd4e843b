/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Sleeping reader-writer locks: many readers or one writer, for task
 * context only. The uncontended operations are one atomic addition to
 * count and a test of the result. Waiters queue first in, first out; a
 * release wakes the writer at the head of the queue or the whole run of
 * readers there. A writer spins instead of sleeping while a writer owns
 * the lock and runs.
 *
 * count: its low 16 bits count active lockers (RWC_ACTIVE each, readers
 * and writers holding or taking the lock). A writer adds RWC_WRITE, the
 * waiting bias plus one active unit; the waiting bias RWC_WAITING is added
 * once while the wait list is not empty. Any negative value sends new
 * readers to the slow path. 0xffff0001: one writer; 0xfffe0001: a writer
 * with waiters queued.
 *
 *   down_read(&mm->mmap_sem); ... up_read(&mm->mmap_sem);
 */
#ifndef _NORVA_RWSEM_H
#define _NORVA_RWSEM_H

#include <norva/atomic.h>
#include <norva/compiler.h>
#include <norva/list.h>
#include <norva/osq_lock.h>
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
	atomic_long_t count;		/* atomic; the bias moves only under wait_lock */
	struct list_head wait_list;	/* rwsem_waiter, first in first out; under wait_lock */
	raw_spinlock_t wait_lock;	/* guards wait_list and the grants to waiters */
	struct optimistic_spin_queue osq; /* writers spinning on a running writer */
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
	  .wait_lock = __RAW_SPIN_LOCK_UNLOCKED((name).wait_lock), .osq = OSQ_LOCK_UNLOCKED, \
	  .owner = NULL }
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

/*
 * The slow paths behind the fast operations: each returns sem once the
 * lock is held, or ERR_PTR(-EINTR) when a fatal signal ended a killable
 * wait (nothing held). The wake functions grant the lock to the head of
 * the queue after a release or a downgrade and return sem.
 */
struct rw_semaphore *rwsem_down_read_failed(struct rw_semaphore *sem);
struct rw_semaphore *rwsem_down_read_failed_killable(struct rw_semaphore *sem);
struct rw_semaphore *rwsem_down_write_failed(struct rw_semaphore *sem);
struct rw_semaphore *rwsem_down_write_failed_killable(struct rw_semaphore *sem);
struct rw_semaphore *rwsem_wake(struct rw_semaphore *sem);
struct rw_semaphore *rwsem_downgrade_wake(struct rw_semaphore *sem);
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
