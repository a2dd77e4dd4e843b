/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Priority-inheritance mutexes. The owner inherits the priority of the
 * most urgent waiter, along chains of owners that wait themselves; the
 * lock goes to the most urgent waiter. owner holds the owning task with
 * bit 0 set while there are waiters (or someone is in the slow path), so
 * that the one-instruction fast paths fail and everyone goes through
 * wait_lock. Task context only.
 *
 *   rt_mutex_lock(&m); ... rt_mutex_unlock(&m);
 */
#ifndef _NORVA_RTMUTEX_H
#define _NORVA_RTMUTEX_H

#include <norva/compiler.h>
#include <norva/rbtree.h>
#include <norva/spinlock_types.h>
#include <norva/types.h>

struct task_struct;
struct hrtimer_sleeper;
struct wake_q_head;
struct lock_class_key;

struct __capability("rt_mutex") rt_mutex {
	raw_spinlock_t wait_lock; /* always taken with interrupts masked */
	struct rb_root_cached waiters __guarded_by(wait_lock);
	struct task_struct *owner;
};

/* A blocked task, on its own stack while it waits. */
struct rt_mutex_waiter {
	struct rb_node tree_entry;    /* in the mutex's waiters */
	struct rb_node pi_tree_entry; /* in the owner's pi_waiters while top waiter */
	struct task_struct *task;
	struct rt_mutex *lock;
	int prio;     /* the task's prio when queued or requeued */
	u64 deadline; /* the task's deadline (no deadline class: always 0) */
};

/* How far a priority change is followed along the chain of owners. */
enum rtmutex_chainwalk {
	RT_MUTEX_MIN_CHAINWALK,  /* only as far as priorities change */
	RT_MUTEX_FULL_CHAINWALK, /* the whole chain, to detect deadlocks */
};

#define __RT_MUTEX_INITIALIZER(name)                                        \
	{ .wait_lock = __RAW_SPIN_LOCK_UNLOCKED((name).wait_lock),              \
	  .waiters = RB_ROOT_CACHED, .owner = NULL }
#define DEFINE_RT_MUTEX(name) struct rt_mutex name = __RT_MUTEX_INITIALIZER(name)

__BEGIN_DECLS
/* "max_lock_depth": the longest chain one walk follows (1024). */
extern int max_lock_depth;

void __rt_mutex_init(struct rt_mutex *lock, const char *name, struct lock_class_key *key);
#define rt_mutex_init(lock) __rt_mutex_init(lock, NULL, NULL)
void rt_mutex_lock(struct rt_mutex *lock);
/* 0, or -EINTR when a signal came while waiting. */
int rt_mutex_lock_interruptible(struct rt_mutex *lock);
/* 0, -EINTR or -ETIMEDOUT (the caller set the sleeper's absolute expiry; NULL: none). */
int rt_mutex_timed_lock(struct rt_mutex *lock, struct hrtimer_sleeper *timeout);
/* 1 when taken; 0 when owned, or from interrupt or softirq context. */
int rt_mutex_trylock(struct rt_mutex *lock);
void rt_mutex_unlock(struct rt_mutex *lock);
/* Warns when the mutex is still owned. */
void rt_mutex_destroy(struct rt_mutex *lock);
/* After task's priority changed: the chain it waits on follows. */
void rt_mutex_adjust_pi(struct task_struct *task);

/* The owning task, without the waiters bit. */
static inline struct task_struct *rt_mutex_owner(struct rt_mutex *lock)
{
	return (struct task_struct *)((unsigned long)__atomic_load_n(&lock->owner, __ATOMIC_RELAXED) &
				      ~1UL);
}

static inline bool rt_mutex_is_locked(struct rt_mutex *lock)
{
	return __atomic_load_n(&lock->owner, __ATOMIC_RELAXED) != NULL;
}

/*
 * The futex code's proxy operations: a task is queued or a mutex handed
 * over on somebody else's behalf. Where stated, wait_lock is held.
 */
void rt_mutex_init_waiter(struct rt_mutex_waiter *waiter);
void rt_mutex_init_proxy_locked(struct rt_mutex *lock, struct task_struct *proxy_owner);
void rt_mutex_proxy_unlock(struct rt_mutex *lock, struct task_struct *proxy_owner);
/* wait_lock held: 1 when task got the mutex, 0 when queued, -EDEADLK. */
int __rt_mutex_start_proxy_lock(struct rt_mutex *lock, struct rt_mutex_waiter *waiter,
				struct task_struct *task) __requires(lock->wait_lock);
int rt_mutex_start_proxy_lock(struct rt_mutex *lock, struct rt_mutex_waiter *waiter,
			      struct task_struct *task);
/* 0 when acquired, -EINTR or -ETIMEDOUT (the waiter stays queued then). */
int rt_mutex_wait_proxy_lock(struct rt_mutex *lock, struct hrtimer_sleeper *to,
			     struct rt_mutex_waiter *waiter);
/* true when the caller did not get the mutex and its waiter was removed. */
bool rt_mutex_cleanup_proxy_lock(struct rt_mutex *lock, struct rt_mutex_waiter *waiter);
int rt_mutex_futex_trylock(struct rt_mutex *lock);
int __rt_mutex_futex_trylock(struct rt_mutex *lock) __requires(lock->wait_lock);
/* wait_lock held: true when a wake-up was queued for the next owner. */
bool __rt_mutex_futex_unlock(struct rt_mutex *lock, struct wake_q_head *wake_q)
	__requires(lock->wait_lock);
void rt_mutex_futex_unlock(struct rt_mutex *lock);
/* wait_lock held: the top waiter's task, or NULL. */
struct task_struct *rt_mutex_next_owner(struct rt_mutex *lock) __requires(lock->wait_lock);
void rt_mutex_postunlock(struct wake_q_head *wake_q);
__END_DECLS

#endif
