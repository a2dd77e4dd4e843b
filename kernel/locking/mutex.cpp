// SPDX-License-Identifier: GPL-2.0
/*
 * Mutexes and wound/wait mutexes.
 *
 * Every acquisition attempt goes through the owner-word try: it takes a
 * lock whose word names no task (keeping MOF_WAITERS, dropping a hand-off
 * request), or a lock handed to the caller (MOF_PICKUP with the caller's
 * task). Contenders first spin while the owner runs on a CPU (one spinner
 * at a time on the word, the rest in the spinner queue), then queue on
 * wait_list and sleep. A woken first waiter that still finds the lock
 * taken sets MOF_HANDOFF: the owner's unlock then keeps the lock and passes
 * it to that waiter instead of releasing it.
 *
 * Acquisition has acquire ordering (a full barrier after the exchange),
 * release has release ordering (a full barrier before). Wake-ups decided
 * under wait_lock are issued after it is dropped, through a wake queue.
 *
 * The entry points that take or drop the mutex itself work on the owner
 * word, which the analysis cannot follow: their bodies are not analysed,
 * their declarations carry the annotations.
 */
#include <norva/atomic.h>
#include <norva/bug.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/list.h>
#include <norva/mutex.h>
#include <norva/osq_lock.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/sched/wake_q.h>
#include <norva/spinlock.h>
#include <norva/ww_mutex.h>

#define __sched __attribute__((section(".sched.text"))) noinline

static inline unsigned long owner_word(struct mutex *lock)
{
	return (unsigned long)atomic_long_read(&lock->owner);
}

static inline struct task_struct *__owner_task(unsigned long owner)
{
	return (struct task_struct *)(owner & ~MOF_FLAGS);
}

static inline struct task_struct *__mutex_owner(struct mutex *lock)
{
	return __owner_task(owner_word(lock));
}

/* Compare-and-exchange of the owner word, unordered; returns the value found. */
static inline unsigned long owner_cmpxchg_relaxed(struct mutex *lock, unsigned long old,
						  unsigned long nw)
{
	return (unsigned long)atomic_cmpxchg_relaxed(&lock->owner, (int)old, (int)nw);
}

static inline void __mutex_set_flag(struct mutex *lock, unsigned long flag)
{
	atomic_or((int)flag, &lock->owner);
}

static inline void __mutex_clear_flag(struct mutex *lock, unsigned long flag)
{
	atomic_andnot((int)flag, &lock->owner);
}

/*
 * The owner-word try: none when the caller now owns the lock, else the
 * task that owns it (the caller itself when it holds it already).
 */
static inline struct task_struct *__mutex_trylock_or_owner(struct mutex *lock)
{
	unsigned long curr = (unsigned long)current;
	unsigned long owner = owner_word(lock);

	for (;;) {
		unsigned long old = owner, flags = old & MOF_FLAGS;
		struct task_struct *task = __owner_task(old);

		if (task) {
			if ((unsigned long)task != curr || !(flags & MOF_PICKUP))
				return task;
			flags &= ~MOF_PICKUP; /* the lock was handed to us */
		}
		/* A hand-off request never survives an acquisition. */
		flags &= ~MOF_HANDOFF;

		owner = owner_cmpxchg_relaxed(lock, old, curr | flags);
		if (owner == old) {
			smp_mb();
			return NULL;
		}
	}
}

static inline bool __mutex_trylock(struct mutex *lock)
{
	return !__mutex_trylock_or_owner(lock);
}

/* The fast paths: a free word with no flags, and the caller's bare task. */
static __always_inline bool __mutex_trylock_fast(struct mutex *lock)
{
	return atomic_cmpxchg_acquire(&lock->owner, 0, (int)(unsigned long)current) == 0;
}

static __always_inline bool __mutex_unlock_fast(struct mutex *lock)
{
	int curr = (int)(unsigned long)current;

	return atomic_cmpxchg_release(&lock->owner, curr, 0) == curr;
}

static inline bool __mutex_waiter_is_first(struct mutex *lock, struct mutex_waiter *waiter)
{
	return list_first_entry(&lock->wait_list, struct mutex_waiter, list) == waiter;
}

/* Links waiter before pos; the first waiter raises MOF_WAITERS. wait_lock held. */
static void __mutex_add_waiter(struct mutex *lock, struct mutex_waiter *waiter,
			       struct list_head *pos)
{
	list_add_tail(&waiter->list, pos);
	if (__mutex_waiter_is_first(lock, waiter))
		__mutex_set_flag(lock, MOF_WAITERS);
}

/* Unlinks waiter; the last one leaves clears all three flags. wait_lock held. */
static void __mutex_remove_waiter(struct mutex *lock, struct mutex_waiter *waiter)
{
	list_del(&waiter->list);
	if (list_empty(&lock->wait_list))
		__mutex_clear_flag(lock, MOF_FLAGS);
}

/*
 * Passes a kept lock to task, marked MOF_PICKUP for it to take (none:
 * releases it), clearing MOF_HANDOFF and keeping MOF_WAITERS as it stands.
 * wait_lock held.
 */
static void __mutex_handoff(struct mutex *lock, struct task_struct *task)
{
	unsigned long owner = owner_word(lock);

	for (;;) {
		unsigned long old = owner, nw = (old & MOF_WAITERS) | (unsigned long)task;

		if (task)
			nw |= MOF_PICKUP;
		smp_mb();
		owner = owner_cmpxchg_relaxed(lock, old, nw);
		if (owner == old)
			break;
	}
}

/* ---- Wound/wait rules ---- */

/* Whether context a is younger than context b. */
static inline bool __ww_ctx_stamp_after(struct ww_acquire_ctx *a, struct ww_acquire_ctx *b)
{
	return (long)(a->stamp - b->stamp) > 0;
}

static inline struct ww_mutex *ww_of(struct mutex *lock)
{
	return container_of(lock, struct ww_mutex, base);
}

static inline void ww_mutex_lock_acquired(struct ww_mutex *ww, struct ww_acquire_ctx *ww_ctx)
{
	ww_ctx->acquired++;
	WRITE_ONCE(ww->ctx, ww_ctx);
}

/*
 * Wound-wait: the holder's context hold_ctx, younger than a waiter's ww_ctx
 * that holds mutexes, is asked to back off, and its task woken so that it
 * notices while it waits for another mutex. wait_lock held.
 */
static bool __ww_mutex_wound(struct mutex *lock, struct ww_acquire_ctx *ww_ctx,
			     struct ww_acquire_ctx *hold_ctx)
{
	struct task_struct *owner = __mutex_owner(lock);

	if (!hold_ctx || !owner)
		return false;
	if (ww_ctx->acquired > 0 && __ww_ctx_stamp_after(hold_ctx, ww_ctx)) {
		WRITE_ONCE(hold_ctx->wounded, 1);
		if (owner != current)
			wake_up_process(owner);
		return true;
	}
	return false;
}

/*
 * The new holder (context ww_ctx) checks the waiters that wait with a
 * context: under wait-die it wakes the first if that one is younger and
 * holds mutexes (it will die); under wound-wait it wounds the holder for
 * the first older waiter. wait_lock held.
 */
static __sched void __ww_mutex_check_waiters(struct mutex *lock, struct ww_acquire_ctx *ww_ctx)
{
	struct mutex_waiter *cur;

	list_for_each_entry(cur, &lock->wait_list, list) {
		if (!cur->ww_ctx)
			continue;
		if (ww_ctx->is_wait_die) {
			if (cur->ww_ctx->acquired > 0 && __ww_ctx_stamp_after(cur->ww_ctx, ww_ctx))
				wake_up_process(cur->task);
			break;
		}
		if (__ww_mutex_wound(lock, cur->ww_ctx, ww_ctx))
			break;
	}
}

/* After a fast-path acquisition under a context. */
static void ww_mutex_set_context_fastpath(struct ww_mutex *lock, struct ww_acquire_ctx *ctx)
	__no_thread_safety_analysis /* the wait lock is named through the base mutex */
{
	ww_mutex_lock_acquired(lock, ctx);
	/* The context is visible before the waiters bit is read. */
	smp_mb();
	if (likely(!(owner_word(&lock->base) & MOF_WAITERS)))
		return;
	spin_lock(&lock->base.wait_lock);
	__ww_mutex_check_waiters(&lock->base, ctx);
	spin_unlock(&lock->base.wait_lock);
}

/*
 * Queues waiter in stamp order (plain waiters at the tail): behind every
 * waiter whose context is older or equal. Under wait-die a younger context
 * that holds mutexes does not queue behind an older one (-EDEADLK), and
 * younger waiters holding mutexes that end up behind the new one are woken
 * to die. Under wound-wait the new waiter wounds a younger holder.
 * wait_lock held.
 */
static int __ww_mutex_add_waiter(struct mutex_waiter *waiter, struct mutex *lock,
				 struct ww_acquire_ctx *ww_ctx)
{
	struct list_head *pos = &lock->wait_list;
	struct mutex_waiter *cur;
	bool is_wait_die;

	if (!ww_ctx) {
		__mutex_add_waiter(lock, waiter, &lock->wait_list);
		return 0;
	}
	is_wait_die = ww_ctx->is_wait_die;

	list_for_each_entry_reverse(cur, &lock->wait_list, list) {
		if (!cur->ww_ctx)
			continue;
		if (__ww_ctx_stamp_after(ww_ctx, cur->ww_ctx)) {
			if (is_wait_die && ww_ctx->acquired > 0)
				return -EDEADLK;
			break;
		}
		pos = &cur->list;
		if (is_wait_die && cur->ww_ctx->acquired > 0 && __ww_ctx_stamp_after(cur->ww_ctx, ww_ctx))
			wake_up_process(cur->task);
	}

	__mutex_add_waiter(lock, waiter, pos);

	if (!is_wait_die) {
		/* The queued waiter is visible before the holder's context is read. */
		smp_mb();
		__ww_mutex_wound(lock, ww_ctx, READ_ONCE(ww_of(lock)->ctx));
	}
	return 0;
}

/* Whether a waiter with context ctx must back off now. wait_lock held. */
static int __ww_mutex_check_kill(struct mutex *lock, struct mutex_waiter *waiter,
				 struct ww_acquire_ctx *ctx)
{
	struct ww_acquire_ctx *hold_ctx = READ_ONCE(ww_of(lock)->ctx);
	struct mutex_waiter *cur;

	if (ctx->acquired == 0)
		return 0;
	if (!ctx->is_wait_die)
		return READ_ONCE(ctx->wounded) ? -EDEADLK : 0;
	if (hold_ctx && __ww_ctx_stamp_after(ctx, hold_ctx))
		return -EDEADLK;
	cur = waiter;
	list_for_each_entry_continue_reverse(cur, &lock->wait_list, list) {
		if (cur->ww_ctx)
			return -EDEADLK;
	}
	return 0;
}

/* ---- Optimistic spinning ---- */

/*
 * Spins while owner still holds the lock and runs; true once the owner
 * changed, false when spinning should stop.
 */
static bool mutex_spin_on_owner(struct mutex *lock, struct task_struct *owner,
				struct ww_acquire_ctx *ww_ctx, struct mutex_waiter *waiter)
{
	while (__mutex_owner(lock) == owner) {
		if (!READ_ONCE(owner->on_cpu) || need_resched())
			return false;
		if (ww_ctx) {
			/* The stamp checks need wait_lock: stop and queue instead. */
			if (ww_ctx->acquired > 0 && READ_ONCE(ww_of(lock)->ctx))
				return false;
			/* Do not steal the lock from waiters. */
			if (!waiter && (owner_word(lock) & MOF_WAITERS))
				return false;
			if (waiter && !__mutex_waiter_is_first(lock, waiter))
				return false;
		}
		cpu_relax();
	}
	return true;
}

static inline bool mutex_can_spin_on_owner(struct mutex *lock)
{
	struct task_struct *owner;

	if (need_resched())
		return false;
	owner = __mutex_owner(lock);
	return !owner || READ_ONCE(owner->on_cpu);
}

/*
 * Spins for the lock while its owner runs; true when taken. A task not yet
 * waiting must first become the head of the spinner queue; the first
 * waiter spins without it.
 */
static bool mutex_optimistic_spin(struct mutex *lock, struct ww_acquire_ctx *ww_ctx,
				  struct mutex_waiter *waiter)
{
	struct task_struct *owner;

	if (!waiter) {
		if (!mutex_can_spin_on_owner(lock))
			goto fail;
		if (!osq_lock(&lock->osq))
			goto fail;
	}

	for (;;) {
		owner = __mutex_trylock_or_owner(lock);
		if (!owner)
			break;
		if (!mutex_spin_on_owner(lock, owner, ww_ctx, waiter))
			goto fail_unlock;
		cpu_relax();
	}
	if (!waiter)
		osq_unlock(&lock->osq);
	return true;

fail_unlock:
	if (!waiter)
		osq_unlock(&lock->osq);
fail:
	/* Spinning stopped for a reschedule: let it happen before sleeping. */
	if (need_resched()) {
		__set_current_state(ST_RUN);
		schedule_preempt_disabled();
	}
	return false;
}

/* ---- Slow paths ---- */

static __always_inline int __mutex_lock_common(struct mutex *lock, long state,
					       struct ww_acquire_ctx *ww_ctx)
	__no_thread_safety_analysis /* drops and retakes wait_lock around each sleep */
{
	struct ww_mutex *ww = ww_of(lock);
	struct mutex_waiter waiter;
	bool first = false;
	int ret;

	_cond_resched();

	if (ww_ctx) {
		if (unlikely(READ_ONCE(ww->ctx) == ww_ctx))
			return -EALREADY;
		/* A context starting over after backing off is no longer wounded. */
		if (ww_ctx->acquired == 0)
			ww_ctx->wounded = 0;
	}

	if (__mutex_trylock(lock) || mutex_optimistic_spin(lock, ww_ctx, NULL)) {
		if (ww_ctx)
			ww_mutex_set_context_fastpath(ww, ww_ctx);
		return 0;
	}

	spin_lock(&lock->wait_lock);
	if (__mutex_trylock(lock)) {
		if (ww_ctx) {
			__ww_mutex_check_waiters(lock, ww_ctx);
			ww_mutex_lock_acquired(ww, ww_ctx);
		}
		spin_unlock(&lock->wait_lock);
		return 0;
	}

	waiter.task = current;
	waiter.ww_ctx = ww_ctx;
	ret = __ww_mutex_add_waiter(&waiter, lock, ww_ctx);
	if (ret) {
		spin_unlock(&lock->wait_lock);
		return ret;
	}

	set_current_state(state);
	for (;;) {
		/* A lock handed to us is picked up here. */
		if (__mutex_trylock(lock))
			goto acquired;

		if (signal_pending_state(state, current)) {
			ret = -EINTR;
			goto err;
		}
		if (ww_ctx) {
			ret = __ww_mutex_check_kill(lock, &waiter, ww_ctx);
			if (ret)
				goto err;
		}

		spin_unlock(&lock->wait_lock);
		schedule_preempt_disabled();

		first = __mutex_waiter_is_first(lock, &waiter);
		if (first)
			__mutex_set_flag(lock, MOF_HANDOFF);

		set_current_state(state);
		if (__mutex_trylock(lock) || (first && mutex_optimistic_spin(lock, ww_ctx, &waiter)))
			break;

		spin_lock(&lock->wait_lock);
	}
	spin_lock(&lock->wait_lock);
acquired:
	__set_current_state(ST_RUN);
	/* Under wound-wait a lock taken ahead of earlier waiters checks them. */
	if (ww_ctx && !ww_ctx->is_wait_die && !__mutex_waiter_is_first(lock, &waiter))
		__ww_mutex_check_waiters(lock, ww_ctx);
	__mutex_remove_waiter(lock, &waiter);
	if (ww_ctx)
		ww_mutex_lock_acquired(ww, ww_ctx);
	spin_unlock(&lock->wait_lock);
	return 0;

err:
	__set_current_state(ST_RUN);
	__mutex_remove_waiter(lock, &waiter);
	spin_unlock(&lock->wait_lock);
	return ret;
}

static __sched void __mutex_lock_slowpath(struct mutex *lock)
{
	__mutex_lock_common(lock, ST_DEEP, NULL);
}

static __sched int __mutex_lock_interruptible_slowpath(struct mutex *lock)
{
	return __mutex_lock_common(lock, ST_SLEEP, NULL);
}

static __sched int __mutex_lock_killable_slowpath(struct mutex *lock)
{
	return __mutex_lock_common(lock, ST_KILLABLE | ST_DEEP, NULL);
}

static __sched int __ww_mutex_lock_slowpath(struct ww_mutex *lock, struct ww_acquire_ctx *ctx)
{
	return __mutex_lock_common(&lock->base, ST_DEEP, ctx);
}

static __sched int __ww_mutex_lock_interruptible_slowpath(struct ww_mutex *lock,
							  struct ww_acquire_ctx *ctx)
{
	return __mutex_lock_common(&lock->base, ST_SLEEP, ctx);
}

/*
 * Whether the word says the caller owns the lock: its own task, not merely
 * handed to it. Only the owner changes the task part of the word, so the
 * answer cannot change under the caller.
 */
static inline bool __mutex_owned_by_current(unsigned long owner)
{
	return __owner_task(owner) == current && !(owner & MOF_PICKUP);
}

static __sched void __mutex_unlock_slowpath(struct mutex *lock) __no_thread_safety_analysis /* hands the lock over under wait_lock */
{
	struct task_struct *next = NULL;
	DEFINE_WAKE_Q(wake_q);
	unsigned long owner = owner_word(lock);

	/*
	 * Releasing a mutex the caller does not own would pass another task's
	 * lock on or wake its waiters under it: refuse, and say so.
	 */
	if (WARN(!__mutex_owned_by_current(owner),
		 "mutex_unlock: %p not held by the caller (owner word %#lx)\n", lock, owner))
		return;

	for (;;) {
		unsigned long old = owner;

		if (old & MOF_HANDOFF)
			break; /* keep the lock to hand it over */
		smp_mb();
		owner = owner_cmpxchg_relaxed(lock, old, old & MOF_FLAGS);
		if (owner == old) {
			if (old & MOF_WAITERS)
				break;
			return;
		}
	}

	spin_lock(&lock->wait_lock);
	if (!list_empty(&lock->wait_list)) {
		struct mutex_waiter *waiter =
			list_first_entry(&lock->wait_list, struct mutex_waiter, list);

		next = waiter->task;
		wake_q_add(&wake_q, next);
	}
	if (owner & MOF_HANDOFF)
		__mutex_handoff(lock, next);
	spin_unlock(&lock->wait_lock);

	wake_up_q(&wake_q);
}

extern "C" {

void __mutex_init(struct mutex *lock, const char *name, struct lock_class_key *key)
{
	atomic_long_set(&lock->owner, 0);
	spin_lock_init(&lock->wait_lock);
	INIT_LIST_HEAD(&lock->wait_list);
	osq_lock_init(&lock->osq);
}
EXPORT_SYMBOL(__mutex_init);

void mutex_init(struct mutex *lock)
{
	__mutex_init(lock, "mutex", NULL);
}
EXPORT_SYMBOL(mutex_init);

__sched void mutex_lock(struct mutex *lock) __no_thread_safety_analysis
{
	_cond_resched();
	if (!__mutex_trylock_fast(lock))
		__mutex_lock_slowpath(lock);
}
EXPORT_SYMBOL(mutex_lock);

__sched int mutex_lock_interruptible(struct mutex *lock)
{
	_cond_resched();
	if (__mutex_trylock_fast(lock))
		return 0;
	return __mutex_lock_interruptible_slowpath(lock);
}
EXPORT_SYMBOL(mutex_lock_interruptible);

__sched int mutex_lock_killable(struct mutex *lock)
{
	_cond_resched();
	if (__mutex_trylock_fast(lock))
		return 0;
	return __mutex_lock_killable_slowpath(lock);
}
EXPORT_SYMBOL(mutex_lock_killable);

__sched void mutex_lock_io(struct mutex *lock)
{
	int token = io_schedule_prepare();

	mutex_lock(lock);
	io_schedule_finish(token);
}
EXPORT_SYMBOL(mutex_lock_io);

__sched int mutex_trylock(struct mutex *lock)
{
	return __mutex_trylock(lock);
}
EXPORT_SYMBOL(mutex_trylock);

__sched void mutex_unlock(struct mutex *lock) __no_thread_safety_analysis
{
	if (__mutex_unlock_fast(lock))
		return;
	__mutex_unlock_slowpath(lock);
}
EXPORT_SYMBOL(mutex_unlock);

bool mutex_is_locked(struct mutex *lock)
{
	return __mutex_owner(lock) != NULL;
}
EXPORT_SYMBOL(mutex_is_locked);

int atomic_dec_and_mutex_lock(atomic_t *cnt, struct mutex *lock)
{
	/* Not the last reference: decrement without the lock. */
	if (atomic_add_unless(cnt, -1, 1))
		return 0;
	mutex_lock(lock);
	if (!atomic_dec_and_test(cnt)) {
		mutex_unlock(lock);
		return 0;
	}
	return 1;
}
EXPORT_SYMBOL(atomic_dec_and_mutex_lock);

__sched int ww_mutex_lock(struct ww_mutex *lock, struct ww_acquire_ctx *ctx)
{
	_cond_resched();
	if (__mutex_trylock_fast(&lock->base)) {
		if (ctx)
			ww_mutex_set_context_fastpath(lock, ctx);
		return 0;
	}
	return __ww_mutex_lock_slowpath(lock, ctx);
}
EXPORT_SYMBOL(ww_mutex_lock);

__sched int ww_mutex_lock_interruptible(struct ww_mutex *lock, struct ww_acquire_ctx *ctx)
{
	_cond_resched();
	if (__mutex_trylock_fast(&lock->base)) {
		if (ctx)
			ww_mutex_set_context_fastpath(lock, ctx);
		return 0;
	}
	return __ww_mutex_lock_interruptible_slowpath(lock, ctx);
}
EXPORT_SYMBOL(ww_mutex_lock_interruptible);

__sched void ww_mutex_unlock(struct ww_mutex *lock) __no_thread_safety_analysis
{
	struct ww_acquire_ctx *ctx = lock->ctx;

	if (ctx) {
		if (ctx->acquired > 0)
			ctx->acquired--;
		WRITE_ONCE(lock->ctx, (struct ww_acquire_ctx *)NULL);
	}
	mutex_unlock(&lock->base);
}
EXPORT_SYMBOL(ww_mutex_unlock);

} /* extern "C" */
