// SPDX-License-Identifier: GPL-2.0
/*
 * Priority-inheritance mutexes. Waiters sit in the mutex's tree by
 * priority (arrival order among equals); the top waiter of each mutex a
 * task owns sits in that task's pi_waiters, whose first entry sets the
 * task's boost. A priority change is carried along the chain of owners by
 * a walk that holds at most two locks at once (a task's pi_lock and the
 * next mutex's wait_lock, taken against the usual order, hence only
 * tried), re-validates after every drop, detects cycles and stops after
 * max_lock_depth steps.
 */
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/guard.h>
#include <norva/hardirq.h>
#include <norva/hrtimer.h>
#include <norva/init.h>
#include <norva/printk.h>
#include <norva/rtmutex.h>
#include <norva/sched.h>
#include <norva/sched/rt.h>
#include <norva/sched/signal.h>
#include <norva/sched/wake_q.h>
#include <norva/spinlock.h>
#include <norva/sysctl.h>
#include <asm/processor.h>

#define __sched __attribute__((section(".sched.text"))) noinline

#define RT_MUTEX_HAS_WAITERS 1UL

extern "C" {

int max_lock_depth = 1024;

static inline unsigned long owner_word(struct rt_mutex *lock)
{
	return (unsigned long)__atomic_load_n(&lock->owner, __ATOMIC_RELAXED);
}

static inline void set_owner_word(struct rt_mutex *lock, unsigned long val)
{
	__atomic_store_n(&lock->owner, (struct task_struct *)val, __ATOMIC_RELAXED);
}

static inline bool rt_mutex_has_waiters(struct rt_mutex *lock) __requires(lock->wait_lock)
{
	return !RB_EMPTY_ROOT(&lock->waiters.rb_root);
}

static inline struct rt_mutex_waiter *rt_mutex_top_waiter(struct rt_mutex *lock)
	__requires(lock->wait_lock)
{
	struct rb_node *leftmost = rb_first_cached(&lock->waiters);

	return leftmost ? rb_entry(leftmost, struct rt_mutex_waiter, tree_entry) : NULL;
}

static inline bool task_has_pi_waiters(struct task_struct *p)
{
	return !RB_EMPTY_ROOT(&p->pi_waiters.rb_root);
}

static inline struct rt_mutex_waiter *task_top_pi_waiter(struct task_struct *p)
{
	return rb_entry(rb_first_cached(&p->pi_waiters), struct rt_mutex_waiter, pi_tree_entry);
}

static inline struct rt_mutex *task_blocked_on_lock(struct task_struct *p)
{
	return p->pi_blocked_on ? p->pi_blocked_on->lock : NULL;
}

/* The owner, with bit 0 exactly when there are waiters. */
static void rt_mutex_set_owner(struct rt_mutex *lock, struct task_struct *owner)
	__requires(lock->wait_lock)
{
	unsigned long val = (unsigned long)owner;

	if (rt_mutex_has_waiters(lock))
		val |= RT_MUTEX_HAS_WAITERS;
	set_owner_word(lock, val);
}

static inline void clear_rt_mutex_waiters(struct rt_mutex *lock)
{
	set_owner_word(lock, owner_word(lock) & ~RT_MUTEX_HAS_WAITERS);
}

static void fixup_rt_mutex_waiters(struct rt_mutex *lock) __requires(lock->wait_lock)
{
	if (!rt_mutex_has_waiters(lock))
		clear_rt_mutex_waiters(lock);
}

/* Sets bit 0 atomically: from now on every fast path fails. */
static void mark_rt_mutex_waiters(struct rt_mutex *lock)
{
	unsigned long old = owner_word(lock);

	while (!__atomic_compare_exchange_n((unsigned long *)&lock->owner, &old,
					    old | RT_MUTEX_HAS_WAITERS, false, __ATOMIC_RELAXED,
					    __ATOMIC_RELAXED))
		;
}

static inline bool rt_mutex_cmpxchg_acquire(struct rt_mutex *lock, struct task_struct *old,
					    struct task_struct *newval)
{
	return __atomic_compare_exchange_n(&lock->owner, &old, newval, false, __ATOMIC_ACQUIRE,
					   __ATOMIC_RELAXED);
}

static inline bool rt_mutex_cmpxchg_release(struct rt_mutex *lock, struct task_struct *old,
					    struct task_struct *newval)
{
	return __atomic_compare_exchange_n(&lock->owner, &old, newval, false, __ATOMIC_RELEASE,
					   __ATOMIC_RELAXED);
}

/* Waiter order: lower prio first; two deadline waiters by earlier deadline. */
static inline bool rt_mutex_waiter_less(const struct rt_mutex_waiter *a,
					const struct rt_mutex_waiter *b)
{
	if (a->prio < b->prio)
		return true;
	if (a->prio < 0)
		return (s64)(a->deadline - b->deadline) < 0;
	return false;
}

static inline bool rt_mutex_waiter_equal(const struct rt_mutex_waiter *a,
					 const struct rt_mutex_waiter *b)
{
	if (a->prio != b->prio)
		return false;
	if (a->prio < 0)
		return a->deadline == b->deadline;
	return true;
}

/* The order keys a task would have as a waiter now. */
static inline struct rt_mutex_waiter task_to_waiter(const struct task_struct *p)
{
	struct rt_mutex_waiter w = {};

	w.prio = p->prio;
	return w;
}

static inline struct rt_mutex_waiter *waiter_of(struct rb_node *node, bool pi)
{
	return pi ? rb_entry(node, struct rt_mutex_waiter, pi_tree_entry)
		  : rb_entry(node, struct rt_mutex_waiter, tree_entry);
}

/* Inserts into a mutex's waiters or (pi) a task's pi_waiters; equals go after. */
static void waiter_tree_add(struct rb_root_cached *root, struct rt_mutex_waiter *waiter, bool pi)
{
	struct rb_node **link = &root->rb_root.rb_node, *parent = NULL;
	struct rb_node *node = pi ? &waiter->pi_tree_entry : &waiter->tree_entry;
	bool leftmost = true;

	while (*link) {
		parent = *link;
		if (rt_mutex_waiter_less(waiter, waiter_of(parent, pi))) {
			link = &parent->rb_left;
		} else {
			link = &parent->rb_right;
			leftmost = false;
		}
	}
	rb_link_node(node, parent, link);
	rb_insert_color_cached(node, root, leftmost);
}

static void rt_mutex_enqueue(struct rt_mutex *lock, struct rt_mutex_waiter *waiter)
	__requires(lock->wait_lock)
{
	waiter_tree_add(&lock->waiters, waiter, false);
}

static void rt_mutex_dequeue(struct rt_mutex *lock, struct rt_mutex_waiter *waiter)
	__requires(lock->wait_lock)
{
	if (RB_EMPTY_NODE(&waiter->tree_entry))
		return;
	rb_erase_cached(&waiter->tree_entry, &lock->waiters);
	RB_CLEAR_NODE(&waiter->tree_entry);
}

static void rt_mutex_enqueue_pi(struct task_struct *task, struct rt_mutex_waiter *waiter)
{
	waiter_tree_add(&task->pi_waiters, waiter, true);
}

static void rt_mutex_dequeue_pi(struct task_struct *task, struct rt_mutex_waiter *waiter)
{
	if (RB_EMPTY_NODE(&waiter->pi_tree_entry))
		return;
	rb_erase_cached(&waiter->pi_tree_entry, &task->pi_waiters);
	RB_CLEAR_NODE(&waiter->pi_tree_entry);
}

/* Re-evaluates p's priority from its top pi waiter (p's pi_lock held). */
static void rt_mutex_adjust_prio(struct task_struct *p)
{
	struct task_struct *pi_task = task_has_pi_waiters(p) ? task_top_pi_waiter(p)->task : NULL;

	rt_mutex_setprio(p, pi_task);
}

/*
 * The chain walk. Called with a reference to task and no lock held; drops
 * the reference. See the file comment for the locking.
 */
static int rt_mutex_adjust_prio_chain(struct task_struct *task, enum rtmutex_chainwalk chwalk,
				      struct rt_mutex *orig_lock, struct rt_mutex *next_lock,
				      struct rt_mutex_waiter *orig_waiter,
				      struct task_struct *top_task)
	__no_thread_safety_analysis /* hand-over-hand over pi_lock and wait_lock */
{
	struct rt_mutex_waiter *waiter, *top_waiter = orig_waiter, *prerequeue_top_waiter;
	bool detect_deadlock = chwalk == RT_MUTEX_FULL_CHAINWALK;
	bool requeue = true;
	struct rt_mutex *lock;
	int ret = 0, depth = 0;

again:
	if (++depth > max_lock_depth) {
		static int prev_max;

		/* Once per limit value. */
		if (prev_max != max_lock_depth) {
			prev_max = max_lock_depth;
			pr_warn("Maximum lock depth %d reached task: %s (%d)\n", max_lock_depth,
				top_task->comm, top_task->pid);
		}
		put_task_struct(task);
		return -EDEADLK;
	}
retry:
	raw_spin_lock_irq(&task->pi_lock);
	waiter = task->pi_blocked_on;
	if (!waiter)
		goto out_unlock_pi;
	/* The lock the walk started from was released meanwhile. */
	if (orig_waiter && !rt_mutex_owner(orig_lock))
		goto out_unlock_pi;
	/* The task moved on to another lock. */
	if (next_lock != waiter->lock)
		goto out_unlock_pi;
	if (top_waiter) {
		if (!task_has_pi_waiters(task))
			goto out_unlock_pi;
		if (top_waiter != task_top_pi_waiter(task)) {
			if (!detect_deadlock)
				goto out_unlock_pi;
			requeue = false;
		}
	}
	{
		struct rt_mutex_waiter now = task_to_waiter(task);

		if (rt_mutex_waiter_equal(waiter, &now)) {
			if (!detect_deadlock)
				goto out_unlock_pi;
			requeue = false;
		}
	}

	lock = waiter->lock;
	if (!raw_spin_trylock(&lock->wait_lock)) {
		raw_spin_unlock_irq(&task->pi_lock);
		cpu_relax();
		goto retry;
	}
	/* Back at the start, or at a lock the starting task owns: a cycle. */
	if (lock == orig_lock || rt_mutex_owner(lock) == top_task) {
		raw_spin_unlock(&lock->wait_lock);
		ret = -EDEADLK;
		goto out_unlock_pi;
	}

	if (!requeue) {
		/* Deadlock detection only: follow the chain without changing it. */
		raw_spin_unlock(&task->pi_lock);
		put_task_struct(task);
		if (!rt_mutex_owner(lock)) {
			raw_spin_unlock_irq(&lock->wait_lock);
			return 0;
		}
		task = rt_mutex_owner(lock);
		get_task_struct(task);
		raw_spin_lock(&task->pi_lock);
		next_lock = task_blocked_on_lock(task);
		top_waiter = rt_mutex_top_waiter(lock);
		raw_spin_unlock(&task->pi_lock);
		raw_spin_unlock_irq(&lock->wait_lock);
		if (!next_lock)
			goto out_put_task;
		goto again;
	}

	prerequeue_top_waiter = rt_mutex_top_waiter(lock);
	rt_mutex_dequeue(lock, waiter);
	waiter->prio = task->prio;
	waiter->deadline = 0;
	rt_mutex_enqueue(lock, waiter);
	raw_spin_unlock(&task->pi_lock);
	put_task_struct(task);

	if (!rt_mutex_owner(lock)) {
		/* Released to its waiters: a new top waiter must try to take it. */
		if (prerequeue_top_waiter != rt_mutex_top_waiter(lock))
			wake_up_process(rt_mutex_top_waiter(lock)->task);
		raw_spin_unlock_irq(&lock->wait_lock);
		return 0;
	}

	task = rt_mutex_owner(lock);
	get_task_struct(task);
	raw_spin_lock(&task->pi_lock);
	if (waiter == rt_mutex_top_waiter(lock)) {
		/* Boost. */
		rt_mutex_dequeue_pi(task, prerequeue_top_waiter);
		rt_mutex_enqueue_pi(task, waiter);
		rt_mutex_adjust_prio(task);
	} else if (prerequeue_top_waiter == waiter) {
		/* Deboost: the new top waiter stands for the lock from here on. */
		rt_mutex_dequeue_pi(task, waiter);
		waiter = rt_mutex_top_waiter(lock);
		rt_mutex_enqueue_pi(task, waiter);
		rt_mutex_adjust_prio(task);
	}
	next_lock = task_blocked_on_lock(task);
	top_waiter = rt_mutex_top_waiter(lock);
	raw_spin_unlock(&task->pi_lock);
	raw_spin_unlock_irq(&lock->wait_lock);

	if (!next_lock)
		goto out_put_task;
	if (!detect_deadlock && waiter != top_waiter)
		goto out_put_task;
	goto again;

out_unlock_pi:
	raw_spin_unlock_irq(&task->pi_lock);
out_put_task:
	put_task_struct(task);
	return ret;
}

/*
 * Takes the mutex for task if it may (wait_lock held): it is free and task
 * is its top waiter, or (without a waiter) comes before the top waiter.
 */
static int try_to_take_rt_mutex(struct rt_mutex *lock, struct task_struct *task,
				struct rt_mutex_waiter *waiter) __requires(lock->wait_lock)
{
	mark_rt_mutex_waiters(lock);
	if (rt_mutex_owner(lock))
		return 0;
	if (waiter) {
		if (waiter != rt_mutex_top_waiter(lock))
			return 0;
		rt_mutex_dequeue(lock, waiter);
	} else if (rt_mutex_has_waiters(lock)) {
		struct rt_mutex_waiter now = task_to_waiter(task);

		if (!rt_mutex_waiter_less(&now, rt_mutex_top_waiter(lock)))
			return 0;
	} else {
		goto takeit;
	}
	{
		nv::guard<raw_spinlock_t> g(&task->pi_lock);

		task->pi_blocked_on = NULL;
		if (rt_mutex_has_waiters(lock))
			rt_mutex_enqueue_pi(task, rt_mutex_top_waiter(lock));
	}
takeit:
	rt_mutex_set_owner(lock, task);
	return 1;
}

/*
 * Queues waiter for task (wait_lock held, interrupts masked) and boosts the
 * owner; a walk of the chain, when needed, drops wait_lock meanwhile.
 */
static int task_blocks_on_rt_mutex(struct rt_mutex *lock, struct rt_mutex_waiter *waiter,
				   struct task_struct *task, enum rtmutex_chainwalk chwalk)
	__requires(lock->wait_lock) __no_thread_safety_analysis /* drops wait_lock for the walk */
{
	struct task_struct *owner = rt_mutex_owner(lock);
	struct rt_mutex_waiter *top_waiter = waiter;
	struct rt_mutex *next_lock;
	bool chain_walk = false;
	int res;

	if (owner == task)
		return -EDEADLK;
	{
		nv::guard<raw_spinlock_t> g(&task->pi_lock);

		waiter->task = task;
		waiter->lock = lock;
		waiter->prio = task->prio;
		waiter->deadline = 0;
		if (rt_mutex_has_waiters(lock))
			top_waiter = rt_mutex_top_waiter(lock);
		rt_mutex_enqueue(lock, waiter);
		task->pi_blocked_on = waiter;
	}
	if (!owner)
		return 0;
	{
		nv::guard<raw_spinlock_t> g(&owner->pi_lock);

		if (waiter == rt_mutex_top_waiter(lock)) {
			rt_mutex_dequeue_pi(owner, top_waiter);
			rt_mutex_enqueue_pi(owner, waiter);
			rt_mutex_adjust_prio(owner);
			if (owner->pi_blocked_on)
				chain_walk = true;
		} else if (chwalk == RT_MUTEX_FULL_CHAINWALK) {
			chain_walk = true;
		}
		next_lock = task_blocked_on_lock(owner);
	}
	if (!chain_walk || !next_lock)
		return 0;
	get_task_struct(owner);
	raw_spin_unlock_irq(&lock->wait_lock);
	res = rt_mutex_adjust_prio_chain(owner, chwalk, lock, next_lock, waiter, task);
	raw_spin_lock_irq(&lock->wait_lock);
	return res;
}

/*
 * Removes a waiter that did not get the mutex (wait_lock held) and deboosts
 * the owner. The waiter's own task is unblocked, which is the current task
 * except when a proxy lock for another task is undone.
 */
static void remove_waiter(struct rt_mutex *lock, struct rt_mutex_waiter *waiter)
	__requires(lock->wait_lock) __no_thread_safety_analysis /* drops wait_lock for the walk */
{
	bool is_top_waiter = waiter == rt_mutex_top_waiter(lock);
	struct task_struct *owner = rt_mutex_owner(lock);
	struct task_struct *task = waiter->task;
	struct rt_mutex *next_lock;

	if (!task || RB_EMPTY_NODE(&waiter->tree_entry))
		return;
	{
		nv::guard<raw_spinlock_t> g(&task->pi_lock);

		rt_mutex_dequeue(lock, waiter);
		task->pi_blocked_on = NULL;
	}
	if (!owner || !is_top_waiter)
		return;
	{
		nv::guard<raw_spinlock_t> g(&owner->pi_lock);

		rt_mutex_dequeue_pi(owner, waiter);
		if (rt_mutex_has_waiters(lock))
			rt_mutex_enqueue_pi(owner, rt_mutex_top_waiter(lock));
		rt_mutex_adjust_prio(owner);
		next_lock = task_blocked_on_lock(owner);
	}
	if (!next_lock)
		return;
	get_task_struct(owner);
	raw_spin_unlock_irq(&lock->wait_lock);
	rt_mutex_adjust_prio_chain(owner, RT_MUTEX_MIN_CHAINWALK, lock, next_lock, NULL, task);
	raw_spin_lock_irq(&lock->wait_lock);
}

/* The wait loop, wait_lock held; a fired timeout wins over a signal. */
static int __sched __rt_mutex_slowlock(struct rt_mutex *lock, long state,
				       struct hrtimer_sleeper *timeout,
				       struct rt_mutex_waiter *waiter)
	__requires(lock->wait_lock) __no_thread_safety_analysis /* drops wait_lock to sleep */
{
	int ret = 0;

	for (;;) {
		if (try_to_take_rt_mutex(lock, current, waiter))
			break;
		if (state == ST_SLEEP) {
			if (timeout && !READ_ONCE(timeout->task)) {
				ret = -ETIMEDOUT;
				break;
			}
			if (signal_pending(current)) {
				ret = -EINTR;
				break;
			}
		}
		raw_spin_unlock_irq(&lock->wait_lock);
		schedule();
		raw_spin_lock_irq(&lock->wait_lock);
		set_current_state(state);
	}
	__set_current_state(ST_RUN);
	return ret;
}

/* An ordinary lock call found a deadlock: a kernel locking error, fatal for the task. */
static void rt_mutex_handle_deadlock(int res)
{
	if (res != -EDEADLK)
		return;
	WARN(1, "rtmutex deadlock detected\n");
	for (;;) {
		set_current_state(ST_SLEEP);
		schedule();
	}
}

static int __sched rt_mutex_slowlock(struct rt_mutex *lock, long state,
				     struct hrtimer_sleeper *timeout)
{
	struct rt_mutex_waiter waiter;
	unsigned long flags;
	int ret;

	rt_mutex_init_waiter(&waiter);
	raw_spin_lock_irqsave(&lock->wait_lock, flags);
	if (try_to_take_rt_mutex(lock, current, NULL)) {
		raw_spin_unlock_irqrestore(&lock->wait_lock, flags);
		return 0;
	}
	set_current_state(state);
	if (timeout)
		hrtimer_start_expires(&timeout->timer, HRTIMER_MODE_ABS);
	ret = task_blocks_on_rt_mutex(lock, &waiter, current, RT_MUTEX_MIN_CHAINWALK);
	if (!ret)
		ret = __rt_mutex_slowlock(lock, state, timeout, &waiter);
	if (ret) {
		__set_current_state(ST_RUN);
		remove_waiter(lock, &waiter);
		rt_mutex_handle_deadlock(ret);
	}
	/* The take above set bit 0 unconditionally. */
	fixup_rt_mutex_waiters(lock);
	raw_spin_unlock_irqrestore(&lock->wait_lock, flags);
	if (timeout)
		hrtimer_cancel(&timeout->timer);
	return ret;
}

static int __rt_mutex_slowtrylock(struct rt_mutex *lock) __requires(lock->wait_lock)
{
	int ret = try_to_take_rt_mutex(lock, current, NULL);

	fixup_rt_mutex_waiters(lock);
	return ret;
}

static int __sched rt_mutex_slowtrylock(struct rt_mutex *lock)
{
	if (rt_mutex_owner(lock))
		return 0;
	nv::guard<raw_spinlock_t, nv::irqsave> g(&lock->wait_lock);
	return __rt_mutex_slowtrylock(lock);
}

/*
 * Hands the mutex to the top waiter (wait_lock held, current the owner):
 * current is deboosted before the wake-up, and the mutex is left with
 * bit 0 alone so that only that waiter, or a more urgent newcomer, takes it.
 */
static void mark_wakeup_next_waiter(struct wake_q_head *wake_q, struct rt_mutex *lock)
	__requires(lock->wait_lock)
{
	struct rt_mutex_waiter *waiter;

	{
		nv::guard<raw_spinlock_t> g(&current->pi_lock);

		waiter = rt_mutex_top_waiter(lock);
		rt_mutex_dequeue_pi(current, waiter);
		rt_mutex_adjust_prio(current);
		set_owner_word(lock, RT_MUTEX_HAS_WAITERS);
	}
	wake_q_add(wake_q, waiter->task);
}

static bool __sched rt_mutex_slowunlock(struct rt_mutex *lock, struct wake_q_head *wake_q)
	__no_thread_safety_analysis /* releases wait_lock before the final exchange */
{
	unsigned long flags;

	raw_spin_lock_irqsave(&lock->wait_lock, flags);
	while (!rt_mutex_has_waiters(lock)) {
		struct task_struct *owner = rt_mutex_owner(lock);

		clear_rt_mutex_waiters(lock);
		raw_spin_unlock_irqrestore(&lock->wait_lock, flags);
		/* A waiter that set bit 0 in between makes this fail. */
		if (rt_mutex_cmpxchg_release(lock, owner, NULL))
			return false;
		raw_spin_lock_irqsave(&lock->wait_lock, flags);
	}
	mark_wakeup_next_waiter(wake_q, lock);
	raw_spin_unlock_irqrestore(&lock->wait_lock, flags);
	return true;
}

void __rt_mutex_init(struct rt_mutex *lock, const char *name, struct lock_class_key *key)
	__no_thread_safety_analysis /* initialisation */
{
	set_owner_word(lock, 0);
	raw_spin_lock_init(&lock->wait_lock);
	lock->waiters = RB_ROOT_CACHED;
}
EXPORT_SYMBOL_GPL(__rt_mutex_init);

__sched void rt_mutex_lock(struct rt_mutex *lock)
{
	_cond_resched();
	if (rt_mutex_cmpxchg_acquire(lock, NULL, current))
		return;
	rt_mutex_slowlock(lock, ST_DEEP, NULL);
}
EXPORT_SYMBOL_GPL(rt_mutex_lock);

__sched int rt_mutex_lock_interruptible(struct rt_mutex *lock)
{
	_cond_resched();
	if (rt_mutex_cmpxchg_acquire(lock, NULL, current))
		return 0;
	return rt_mutex_slowlock(lock, ST_SLEEP, NULL);
}
EXPORT_SYMBOL_GPL(rt_mutex_lock_interruptible);

int rt_mutex_timed_lock(struct rt_mutex *lock, struct hrtimer_sleeper *timeout)
{
	_cond_resched();
	if (rt_mutex_cmpxchg_acquire(lock, NULL, current))
		return 0;
	return rt_mutex_slowlock(lock, ST_SLEEP, timeout);
}
EXPORT_SYMBOL_GPL(rt_mutex_timed_lock);

__sched int rt_mutex_trylock(struct rt_mutex *lock)
{
	/* Hard interrupt, NMI, or serving a softirq. */
	if (WARN_ON_ONCE(preempt_count() & (0xf0000 | 0x100000 | 0x100)))
		return 0;
	if (rt_mutex_cmpxchg_acquire(lock, NULL, current))
		return 1;
	return rt_mutex_slowtrylock(lock);
}
EXPORT_SYMBOL_GPL(rt_mutex_trylock);

__sched void rt_mutex_unlock(struct rt_mutex *lock)
{
	DEFINE_WAKE_Q(wake_q);

	if (rt_mutex_cmpxchg_release(lock, current, NULL))
		return;
	if (rt_mutex_slowunlock(lock, &wake_q))
		rt_mutex_postunlock(&wake_q);
}
EXPORT_SYMBOL_GPL(rt_mutex_unlock);

void rt_mutex_destroy(struct rt_mutex *lock)
{
	WARN_ON(rt_mutex_is_locked(lock));
}
EXPORT_SYMBOL_GPL(rt_mutex_destroy);

void rt_mutex_adjust_pi(struct task_struct *task) __no_thread_safety_analysis /* pi_lock dropped before the walk */
{
	struct rt_mutex_waiter *waiter;
	struct rt_mutex *next_lock;
	unsigned long flags;

	raw_spin_lock_irqsave(&task->pi_lock, flags);
	waiter = task->pi_blocked_on;
	{
		struct rt_mutex_waiter now = task_to_waiter(task);

		if (!waiter || rt_mutex_waiter_equal(waiter, &now)) {
			raw_spin_unlock_irqrestore(&task->pi_lock, flags);
			return;
		}
	}
	next_lock = waiter->lock;
	raw_spin_unlock_irqrestore(&task->pi_lock, flags);
	get_task_struct(task);
	rt_mutex_adjust_prio_chain(task, RT_MUTEX_MIN_CHAINWALK, NULL, next_lock, NULL, task);
}

/* The futex code's proxy operations. */

void rt_mutex_init_waiter(struct rt_mutex_waiter *waiter)
{
	RB_CLEAR_NODE(&waiter->tree_entry);
	RB_CLEAR_NODE(&waiter->pi_tree_entry);
	waiter->task = NULL;
	waiter->lock = NULL;
	waiter->prio = 0;
	waiter->deadline = 0;
}

void rt_mutex_init_proxy_locked(struct rt_mutex *lock, struct task_struct *proxy_owner)
	__no_thread_safety_analysis /* a new mutex nobody else sees yet */
{
	__rt_mutex_init(lock, NULL, NULL);
	rt_mutex_set_owner(lock, proxy_owner);
}

void rt_mutex_proxy_unlock(struct rt_mutex *lock, struct task_struct *proxy_owner)
	__no_thread_safety_analysis /* the caller holds wait_lock or the last reference */
{
	rt_mutex_set_owner(lock, NULL);
}

int __rt_mutex_start_proxy_lock(struct rt_mutex *lock, struct rt_mutex_waiter *waiter,
				struct task_struct *task)
{
	int ret;

	if (try_to_take_rt_mutex(lock, task, NULL))
		return 1;
	ret = task_blocks_on_rt_mutex(lock, waiter, task, RT_MUTEX_FULL_CHAINWALK);
	/* No owner any more: the waiter sorts it out when it runs. */
	if (ret && !rt_mutex_owner(lock))
		ret = 0;
	return ret;
}

int rt_mutex_start_proxy_lock(struct rt_mutex *lock, struct rt_mutex_waiter *waiter,
			      struct task_struct *task)
{
	int ret;

	raw_spin_lock_irq(&lock->wait_lock);
	ret = __rt_mutex_start_proxy_lock(lock, waiter, task);
	if (ret)
		remove_waiter(lock, waiter);
	raw_spin_unlock_irq(&lock->wait_lock);
	return ret;
}

__sched int rt_mutex_wait_proxy_lock(struct rt_mutex *lock, struct hrtimer_sleeper *to,
				     struct rt_mutex_waiter *waiter)
{
	int ret;

	raw_spin_lock_irq(&lock->wait_lock);
	set_current_state(ST_SLEEP);
	ret = __rt_mutex_slowlock(lock, ST_SLEEP, to, waiter);
	fixup_rt_mutex_waiters(lock);
	raw_spin_unlock_irq(&lock->wait_lock);
	return ret;
}

bool rt_mutex_cleanup_proxy_lock(struct rt_mutex *lock, struct rt_mutex_waiter *waiter)
{
	bool cleanup = false;

	raw_spin_lock_irq(&lock->wait_lock);
	try_to_take_rt_mutex(lock, current, waiter);
	if (rt_mutex_owner(lock) != current) {
		remove_waiter(lock, waiter);
		cleanup = true;
	}
	fixup_rt_mutex_waiters(lock);
	raw_spin_unlock_irq(&lock->wait_lock);
	return cleanup;
}

__sched int rt_mutex_futex_trylock(struct rt_mutex *lock)
{
	return rt_mutex_slowtrylock(lock);
}

__sched int __rt_mutex_futex_trylock(struct rt_mutex *lock)
{
	return __rt_mutex_slowtrylock(lock);
}

__sched bool __rt_mutex_futex_unlock(struct rt_mutex *lock, struct wake_q_head *wake_q)
{
	if (!rt_mutex_has_waiters(lock)) {
		set_owner_word(lock, 0);
		return false;
	}
	mark_wakeup_next_waiter(wake_q, lock);
	return true;
}

__sched void rt_mutex_futex_unlock(struct rt_mutex *lock)
{
	DEFINE_WAKE_Q(wake_q);
	bool postunlock;

	{
		nv::guard<raw_spinlock_t, nv::irqsave> g(&lock->wait_lock);
		postunlock = __rt_mutex_futex_unlock(lock, &wake_q);
	}
	if (postunlock)
		rt_mutex_postunlock(&wake_q);
}

struct task_struct *rt_mutex_next_owner(struct rt_mutex *lock)
{
	struct rt_mutex_waiter *w = rt_mutex_top_waiter(lock);

	return w ? w->task : NULL;
}

void rt_mutex_postunlock(struct wake_q_head *wake_q)
{
	wake_up_q(wake_q);
}

static struct ctl_table rtmutex_kern_table[] = {
	{
		.procname = "max_lock_depth",
		.data = &max_lock_depth,
		.maxlen = sizeof(int),
		.mode = 0644,
		.proc_handler = proc_dointvec,
	},
	{}
};

static int __init rtmutex_sysctl_init(void)
{
	return register_sysctl("kernel", rtmutex_kern_table) ? 0 : -ENOMEM;
}
core_initcall(rtmutex_sysctl_init);

} /* extern "C" */
