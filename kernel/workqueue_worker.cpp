// SPDX-License-Identifier: GPL-2.0
/*
 * Workers: the thread loop that takes items off a pool's worklist, the
 * execution of one item, and concurrency management. A per-CPU pool counts
 * its running workers (nr_running, kept by two scheduler hooks) and wakes
 * another one only when the count drops to zero while work is pending; the
 * manager creates workers when none is idle, the idle timer reaps surplus
 * ones, and the mayday timer calls rescuers when creation keeps failing.
 */
#include <norva/binfmts.h>
#include <norva/guard.h>
#include <norva/hardirq.h>
#include <norva/jiffies.h>
#include <norva/kernel.h>
#include <norva/kthread.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/slab.h>
#include <norva/sprintf.h>
#include <norva/string.h>

#include "workqueue_internal.h"

extern "C" {

struct worker *current_wq_worker(void)
{
	if (in_task() && (current->flags & PF_WQ_WORKER))
		return (struct worker *)kthread_data(current);
	return NULL;
}

static unsigned int busy_hash_bucket(struct work_struct *work)
{
	return (u32)((unsigned long)work * 0x61C88647u) >> (32 - BUSY_WORKER_HASH_ORDER);
}

struct worker *find_worker_executing_work(struct worker_pool *pool, struct work_struct *work)
{
	struct worker *worker;

	hlist_for_each_entry(worker, &pool->busy_hash[busy_hash_bucket(work)], hentry)
		if (worker->current_work == work && worker->current_func == work->func)
			return worker;
	return NULL;
}

/* Concurrency-management predicates, pool lock held. */

bool __need_more_worker(struct worker_pool *pool)
{
	return !atomic_read(&pool->nr_running);
}

bool need_more_worker(struct worker_pool *pool) __requires(pool->lock)
{
	return !list_empty(&pool->worklist) && __need_more_worker(pool);
}

static bool may_start_working(struct worker_pool *pool) __requires(pool->lock)
{
	return pool->nr_idle;
}

static bool keep_working(struct worker_pool *pool) __requires(pool->lock)
{
	return !list_empty(&pool->worklist) && atomic_read(&pool->nr_running) <= 1;
}

bool need_to_create_worker(struct worker_pool *pool) __requires(pool->lock)
{
	return need_more_worker(pool) && !may_start_working(pool);
}

static bool too_many_workers(struct worker_pool *pool) __requires(pool->lock)
{
	bool managing = pool->flags & POOL_MANAGER_ACTIVE;
	int nr_idle = pool->nr_idle + managing;
	int nr_busy = pool->nr_workers - nr_idle;

	return nr_idle > 2 && (nr_idle - 2) * MAX_IDLE_WORKERS_RATIO >= nr_busy;
}

static struct worker *first_idle_worker(struct worker_pool *pool) __requires(pool->lock)
{
	if (unlikely(list_empty(&pool->idle_list)))
		return NULL;
	return list_first_entry(&pool->idle_list, struct worker, entry);
}

void wake_up_worker(struct worker_pool *pool) __requires(pool->lock)
{
	struct worker *worker = first_idle_worker(pool);

	if (likely(worker))
		wake_up_process(worker->task);
}

static void worker_set_flags(struct worker *worker, unsigned int flags)
{
	struct worker_pool *pool = worker->pool;

	WARN_ON_ONCE(worker->task != current);
	if ((flags & WORKER_NOT_RUNNING) && !(worker->flags & WORKER_NOT_RUNNING))
		atomic_dec(&pool->nr_running);
	worker->flags |= flags;
}

static void worker_clr_flags(struct worker *worker, unsigned int flags)
{
	struct worker_pool *pool = worker->pool;
	unsigned int oflags = worker->flags;

	WARN_ON_ONCE(worker->task != current);
	worker->flags &= ~flags;
	if ((flags & WORKER_NOT_RUNNING) && (oflags & WORKER_NOT_RUNNING))
		if (!(worker->flags & WORKER_NOT_RUNNING))
			atomic_inc(&pool->nr_running);
}

/* Scheduler hooks: run-queue lock held, the pool lock is not taken. */

void wq_worker_waking_up(struct task_struct *task, int cpu)
{
	struct worker *worker = (struct worker *)kthread_data(task);

	if (!(worker->flags & WORKER_NOT_RUNNING)) {
		WARN_ON_ONCE(worker->pool->cpu != cpu);
		atomic_inc(&worker->pool->nr_running);
	}
}

struct task_struct *wq_worker_sleeping(struct task_struct *task)
	__no_thread_safety_analysis /* under the run-queue lock: the pool lock cannot be taken */
{
	struct worker *worker = (struct worker *)kthread_data(task), *to_wakeup = NULL;
	struct worker_pool *pool;

	if (worker->flags & WORKER_NOT_RUNNING)
		return NULL;
	pool = worker->pool;
	if (WARN_ON_ONCE(pool->cpu != raw_smp_processor_id()))
		return NULL;
	/*
	 * The last running worker blocking with work pending hands over to an
	 * idle one. Pairs with the barrier in insert_work.
	 */
	if (atomic_dec_and_test(&pool->nr_running) && !list_empty(&pool->worklist))
		to_wakeup = first_idle_worker(pool);
	return to_wakeup ? to_wakeup->task : NULL;
}

void set_pf_worker(bool val)
{
	nv::guard<struct mutex> g(&wq_pool_attach_mutex);
	if (val)
		current->flags |= PF_WQ_WORKER;
	else
		current->flags &= ~PF_WQ_WORKER;
}

/* Idle state. */

static void worker_enter_idle(struct worker_pool *pool, struct worker *worker) __requires(pool->lock)
{
	if (WARN_ON_ONCE(worker->flags & WORKER_IDLE) ||
	    WARN_ON_ONCE(!list_empty(&worker->entry) && (worker->hentry.next || worker->hentry.pprev)))
		return;
	worker->flags |= WORKER_IDLE;
	pool->nr_idle++;
	worker->last_active = jiffies;
	list_add(&worker->entry, &pool->idle_list);

	if (too_many_workers(pool) && !timer_pending(&pool->idle_timer))
		mod_timer(&pool->idle_timer, jiffies + IDLE_WORKER_TIMEOUT);

	WARN_ON_ONCE(!(pool->flags & POOL_DISASSOCIATED) && pool->nr_workers == pool->nr_idle &&
		     atomic_read(&pool->nr_running));
}

static void worker_leave_idle(struct worker_pool *pool, struct worker *worker) __requires(pool->lock)
{
	if (WARN_ON_ONCE(!(worker->flags & WORKER_IDLE)))
		return;
	worker->flags &= ~WORKER_IDLE;
	pool->nr_idle--;
	list_del_init(&worker->entry);
}

/* Creation and destruction. */

struct worker *alloc_worker(int node)
{
	struct worker *worker = (struct worker *)kzalloc(sizeof(*worker), GFP_KERNEL);

	if (worker) {
		INIT_LIST_HEAD(&worker->entry);
		INIT_LIST_HEAD(&worker->scheduled);
		INIT_LIST_HEAD(&worker->node);
		worker->flags = WORKER_PREP;
	}
	return worker;
}

void worker_attach_to_pool(struct worker *worker, struct worker_pool *pool)
{
	nv::guard<struct mutex> g(&wq_pool_attach_mutex);
	/* Attach and detach both hold the mutex: the flag matches the pool. */
	if (pool->flags & POOL_DISASSOCIATED)
		worker->flags |= WORKER_UNBOUND;
	if (worker->rescue_wq)
		set_cpus_allowed_ptr(worker->task, &pool->attrs->cpumask);
	list_add_tail(&worker->node, &pool->workers);
	worker->pool = pool;
}

void worker_detach_from_pool(struct worker *worker)
{
	struct worker_pool *pool = worker->pool;
	struct completion *detach_completion = NULL;

	mutex_lock(&wq_pool_attach_mutex);
	list_del(&worker->node);
	worker->pool = NULL;
	if (list_empty(&pool->workers))
		detach_completion = pool->detach_completion;
	mutex_unlock(&wq_pool_attach_mutex);

	worker->flags &= ~(WORKER_UNBOUND | WORKER_REBOUND);
	if (detach_completion)
		complete(detach_completion);
}

static int worker_thread(void *__worker);

struct worker *create_worker(struct worker_pool *pool)
{
	struct worker *worker = NULL;
	char id_buf[16];
	int id;

	id = ida_alloc(&pool->worker_ida, GFP_KERNEL);
	if (id < 0)
		return NULL;
	worker = alloc_worker(pool->node);
	if (!worker)
		goto fail;
	worker->id = id;

	if (pool->cpu >= 0)
		snprintf(id_buf, sizeof(id_buf), "%d:%d%s", pool->cpu, id, pool->attrs->nice < 0 ? "H" : "");
	else
		snprintf(id_buf, sizeof(id_buf), "u%d:%d", pool->id, id);

	worker->task = kthread_create_on_node(worker_thread, worker, pool->node, "kworker/%s", id_buf);
	if (IS_ERR(worker->task))
		goto fail;

	set_user_nice(worker->task, pool->attrs->nice);
	kthread_bind_mask(worker->task, &pool->attrs->cpumask);
	worker_attach_to_pool(worker, pool);

	spin_lock_irq(&pool->lock);
	pool->nr_workers++;
	worker_enter_idle(pool, worker);
	wake_up_process(worker->task);
	spin_unlock_irq(&pool->lock);
	return worker;

fail:
	ida_free(&pool->worker_ida, (unsigned int)id);
	kfree(worker);
	return NULL;
}

void destroy_worker(struct worker_pool *pool, struct worker *worker) __requires(pool->lock)
{
	if (WARN_ON(worker->pool != pool) || WARN_ON(worker->current_work) || WARN_ON(!list_empty(&worker->scheduled)) ||
	    WARN_ON(!(worker->flags & WORKER_IDLE)))
		return;
	pool->nr_workers--;
	pool->nr_idle--;
	list_del_init(&worker->entry);
	worker->flags |= WORKER_DIE;
	wake_up_process(worker->task);
}

void idle_worker_timeout(struct timer_list *t)
{
	struct worker_pool *pool = container_of(t, struct worker_pool, idle_timer);

	nv::guard<spinlock_t, nv::irq> g(&pool->lock);
	while (too_many_workers(pool)) {
		struct worker *worker = list_last_entry(&pool->idle_list, struct worker, entry);
		unsigned long expires = worker->last_active + IDLE_WORKER_TIMEOUT;

		if (time_before(jiffies, expires)) {
			mod_timer(&pool->idle_timer, expires);
			break;
		}
		destroy_worker(pool, worker);
	}
}

static void send_mayday(struct work_struct *work)
{
	struct pool_workqueue *pwq = get_work_pwq(work);
	struct workqueue_struct *wq = pwq->wq;

	if (!wq->rescuer)
		return;
	if (list_empty(&pwq->mayday_node)) {
		/* The rescuer drops this reference when it has served the pwq. */
		get_pwq(pwq);
		list_add_tail(&pwq->mayday_node, &wq->maydays);
		wake_up_process(wq->rescuer->task);
	}
}

void pool_mayday_timeout(struct timer_list *t)
{
	struct worker_pool *pool = container_of(t, struct worker_pool, mayday_timer);
	struct work_struct *work;

	spin_lock_irq(&pool->lock);
	spin_lock(&wq_mayday_lock);
	if (need_to_create_worker(pool)) {
		list_for_each_entry(work, &pool->worklist, entry)
			send_mayday(work);
	}
	spin_unlock(&wq_mayday_lock);
	spin_unlock_irq(&pool->lock);
	mod_timer(&pool->mayday_timer, jiffies + MAYDAY_INTERVAL);
}

/* Pool lock held on entry and exit; dropped while creating. */
static void maybe_create_worker(struct worker_pool *pool) __no_thread_safety_analysis /* drops the caller's lock */
{
restart:
	spin_unlock_irq(&pool->lock);
	mod_timer(&pool->mayday_timer, jiffies + MAYDAY_INITIAL_TIMEOUT);
	while (true) {
		if (create_worker(pool) || !need_to_create_worker(pool))
			break;
		schedule_timeout_interruptible(CREATE_COOLDOWN);
		if (!need_to_create_worker(pool))
			break;
	}
	del_timer_sync(&pool->mayday_timer);
	spin_lock_irq(&pool->lock);
	if (need_to_create_worker(pool))
		goto restart;
}

static bool manage_workers(struct worker_pool *pool, struct worker *worker) __requires(pool->lock)
{
	if (pool->flags & POOL_MANAGER_ACTIVE)
		return false;
	pool->flags |= POOL_MANAGER_ACTIVE;
	pool->manager = worker;
	maybe_create_worker(pool);
	pool->manager = NULL;
	pool->flags &= ~POOL_MANAGER_ACTIVE;
	wake_up(&wq_manager_wait);
	return true;
}

/* Executing one item, pool lock held with interrupts off. */
static void process_one_work(struct worker *worker, struct work_struct *work)
	__no_thread_safety_analysis /* drops the pool lock around the call */
{
	struct pool_workqueue *pwq = get_work_pwq(work);
	struct worker_pool *pool = worker->pool;
	bool cpu_intensive = pwq->wq->flags & WQ_CPU_INTENSIVE;
	struct worker *collision;
	int work_color;

	WARN_ON_ONCE(!(pool->flags & POOL_DISASSOCIATED) && raw_smp_processor_id() != pool->cpu);

	/* Never concurrently with itself: hand it to the worker running it. */
	collision = find_worker_executing_work(pool, work);
	if (unlikely(collision)) {
		move_linked_works(work, &collision->scheduled, NULL);
		return;
	}

	hlist_add_head(&worker->hentry, &pool->busy_hash[busy_hash_bucket(work)]);
	worker->current_work = work;
	worker->current_func = work->func;
	worker->current_pwq = pwq;
	work_color = work_color_of((unsigned int)atomic_read(&work->data));
	strscpy(worker->desc, pwq->wq->name, WORKER_DESC_LEN);
	list_del_init(&work->entry);

	if (unlikely(cpu_intensive))
		worker_set_flags(worker, WORKER_CPU_INTENSIVE);
	/* Unbound and disassociated pools never count: wake for the next item. */
	if (need_more_worker(pool))
		wake_up_worker(pool);

	set_work_pool_and_clear_pending(work, pool->id);
	spin_unlock_irq(&pool->lock);

	worker->current_func(work);
	/* The item may be freed now; only its address is used below. */

	if (unlikely(preempt_count() != 0)) {
		pr_err("BUG: workqueue leaked lock or atomic: %s/0x%08x/%d\n     last function: %pf\n",
		       current->comm, preempt_count(), current->pid, (void *)worker->current_func);
		dump_stack();
	}

	_cond_resched();
	spin_lock_irq(&pool->lock);
	if (unlikely(cpu_intensive))
		worker_clr_flags(worker, WORKER_CPU_INTENSIVE);

	hlist_del_init(&worker->hentry);
	worker->current_work = NULL;
	worker->current_func = NULL;
	worker->current_pwq = NULL;
	pwq_dec_nr_in_flight(pwq, work_color);
}

void process_scheduled_works(struct worker *worker)
{
	while (!list_empty(&worker->scheduled)) {
		struct work_struct *work = list_first_entry(&worker->scheduled, struct work_struct, entry);

		process_one_work(worker, work);
	}
}

static int worker_thread(void *__worker) __no_thread_safety_analysis /* the pool lock spans the loop */
{
	struct worker *worker = (struct worker *)__worker;
	struct worker_pool *pool = worker->pool;

	set_pf_worker(true);
woke_up:
	spin_lock_irq(&pool->lock);

	if (unlikely(worker->flags & WORKER_DIE)) {
		spin_unlock_irq(&pool->lock);
		WARN_ON_ONCE(!list_empty(&worker->entry));
		set_pf_worker(false);
		__set_task_comm(worker->task, "kworker/dying", false);
		ida_free(&pool->worker_ida, (unsigned int)worker->id);
		worker_detach_from_pool(worker);
		kfree(worker);
		return 0;
	}

	worker_leave_idle(pool, worker);
recheck:
	if (!need_more_worker(pool))
		goto sleep;
	if (unlikely(!may_start_working(pool)) && manage_workers(pool, worker))
		goto recheck;

	WARN_ON_ONCE(!list_empty(&worker->scheduled));
	worker_clr_flags(worker, WORKER_PREP | WORKER_REBOUND);

	do {
		struct work_struct *work = list_first_entry(&pool->worklist, struct work_struct, entry);

		pool->watchdog_ts = jiffies;
		if (likely(!(atomic_read(&work->data) & WORK_STRUCT_LINKED))) {
			process_one_work(worker, work);
			if (unlikely(!list_empty(&worker->scheduled)))
				process_scheduled_works(worker);
		} else {
			move_linked_works(work, &worker->scheduled, NULL);
			process_scheduled_works(worker);
		}
	} while (keep_working(pool));

	worker_set_flags(worker, WORKER_PREP);
sleep:
	worker_enter_idle(pool, worker);
	__set_current_state(ST_IDLE);
	spin_unlock_irq(&pool->lock);
	schedule();
	goto woke_up;
}

int init_worker_pool(struct worker_pool *pool)
	__no_thread_safety_analysis /* nobody else sees the pool yet */
{
	spin_lock_init(&pool->lock);
	pool->id = -1;
	pool->cpu = -1;
	pool->node = -1;
	pool->flags |= POOL_DISASSOCIATED;
	pool->watchdog_ts = jiffies;
	INIT_LIST_HEAD(&pool->worklist);
	INIT_LIST_HEAD(&pool->idle_list);
	for (unsigned int i = 0; i < ARRAY_SIZE(pool->busy_hash); i++)
		INIT_HLIST_HEAD(&pool->busy_hash[i]);
	init_timer_key(&pool->idle_timer, idle_worker_timeout, TIMER_DEFERRABLE, NULL, NULL);
	init_timer_key(&pool->mayday_timer, pool_mayday_timeout, 0, NULL, NULL);
	INIT_LIST_HEAD(&pool->workers);
	ida_init(&pool->worker_ida);
	INIT_HLIST_NODE(&pool->hash_node);
	pool->refcnt = 1;
	pool->attrs = alloc_workqueue_attrs(GFP_KERNEL);
	if (!pool->attrs)
		return -ENOMEM;
	return 0;
}

} /* extern "C" */
