/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Sleeping mutual-exclusion locks, for task context only.
 *
 * The owner word holds the owning task with three flag bits below it (task
 * descriptors are 8-byte aligned); 0 is free with no flags. Taking a free
 * mutex is one compare-and-exchange; contenders spin while the owner runs
 * on a CPU, then sleep in first-in-first-out order. A woken first waiter
 * that finds the lock taken sets MOF_HANDOFF, and the next unlock hands the
 * lock to it directly (MOF_PICKUP) so nobody can take it first.
 *
 *   static DEFINE_MUTEX(foo_mutex);
 *   mutex_lock(&foo_mutex); ... mutex_unlock(&foo_mutex);
 */
#ifndef _NORVA_MUTEX_H
#define _NORVA_MUTEX_H

#include <norva/compiler.h>
#include <norva/types.h>
#include <norva/osq_lock.h>
#include <norva/spinlock_types.h>

#define MOF_WAITERS 0x01UL /* the wait list is not empty: unlock wakes the first */
#define MOF_HANDOFF 0x02UL /* the first waiter asks to be handed the lock */
#define MOF_PICKUP 0x04UL  /* handed to the task in the word, not yet taken */
#define MOF_FLAGS 0x07UL

struct task_struct;
struct ww_acquire_ctx;

struct __capability("mutex") mutex {
	atomic_long_t owner;
	spinlock_t wait_lock; /* guards wait_list and the hand-off */
	struct optimistic_spin_queue osq;
	struct list_head wait_list;
};

/* A sleeping contender, on its own stack while it waits. */
struct mutex_waiter {
	struct list_head list;
	struct task_struct *task;
	struct ww_acquire_ctx *ww_ctx; /* none for plain waiters */
};

#define __MUTEX_INITIALIZER(name)                                               \
	{ .owner = { 0 }, .wait_lock = __SPIN_LOCK_UNLOCKED((name).wait_lock),      \
	  .osq = OSQ_LOCK_UNLOCKED, .wait_list = { &(name).wait_list, &(name).wait_list } }
#define DEFINE_MUTEX(name) struct mutex name = __MUTEX_INITIALIZER(name)

struct lock_class_key;

__BEGIN_DECLS
/* A free mutex with no waiters; name and key are not used. */
void __mutex_init(struct mutex *lock, const char *name, struct lock_class_key *key);
void mutex_init(struct mutex *lock);

/* Takes the mutex, sleeping uninterruptibly as long as needed. May sleep. */
void mutex_lock(struct mutex *lock) __acquire_cap(lock);
/* 0 when taken, -EINTR when a signal arrived while waiting. May sleep. */
int mutex_lock_interruptible(struct mutex *lock) __try_acquire_cap(0, lock);
/* 0 when taken, -EINTR when the kill signal arrived while waiting. May sleep. */
int mutex_lock_killable(struct mutex *lock) __try_acquire_cap(0, lock);
/* mutex_lock whose sleep counts as waiting for I/O. */
void mutex_lock_io(struct mutex *lock) __acquire_cap(lock);
/* 1 when taken (also a lock handed to the caller), 0 when not. Never sleeps. */
int mutex_trylock(struct mutex *lock) __try_acquire_cap(1, lock);
/* Releases the mutex; only its owner may (others are warned about and ignored). */
void mutex_unlock(struct mutex *lock) __release_cap(lock);
/* Whether a task owns (or is being handed) the mutex. */
bool mutex_is_locked(struct mutex *lock);
/*
 * Decrements cnt; when that would reach 0, does it under lock and returns 1
 * with the mutex held. Otherwise returns 0 without the mutex.
 */
int atomic_dec_and_mutex_lock(atomic_t *cnt, struct mutex *lock) __try_acquire_cap(1, lock);
__END_DECLS

#endif
