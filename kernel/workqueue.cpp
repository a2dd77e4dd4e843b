// SPDX-License-Identifier: GPL-2.0
/*
 * Work items and their queueing: the work data word, the per-CPU pools,
 * the system workqueues, and the paths that put an item on a pool's
 * worklist (at once, after a timer, after a grace period).
 */
#include <norva/errno.h>
#include <norva/guard.h>
#include <norva/hardirq.h>
#include <norva/init.h>
#include <norva/jiffies.h>
#include <norva/kernel.h>
#include <norva/kstrtox.h>
#include <norva/percpu.h>
#include <norva/printk.h>
#include <norva/rcupdate.h>
#include <norva/sched.h>
#include <norva/slab.h>
#include <norva/string.h>

#include "workqueue_internal.h"

extern "C" {

DEFINE_MUTEX(wq_pool_mutex);
DEFINE_MUTEX(wq_pool_attach_mutex);
DEFINE_SPINLOCK(wq_mayday_lock);
DECLARE_WAIT_QUEUE_HEAD(wq_manager_wait);
LIST_HEAD(workqueues);
DEFINE_IDR(worker_pool_idr);
bool wq_online;
bool workqueue_freezing;
struct cpumask wq_unbound_cpumask;
struct hlist_head unbound_pool_hash[1 << UNBOUND_POOL_HASH_ORDER];
struct workqueue_attrs *unbound_std_wq_attrs[NR_STD_WORKER_POOLS];
struct workqueue_attrs *ordered_wq_attrs[NR_STD_WORKER_POOLS];
struct kmem_cache *pwq_cache;
bool wq_power_efficient;
static bool wq_debug_force_rr_cpu;

DEFINE_PER_CPU(struct worker_pool[NR_STD_WORKER_POOLS], cpu_worker_pools);
static DEFINE_PER_CPU(int, wq_rr_cpu_last);

static int __init wq_bool_param(char *str, bool *val)
{
	if (*str == '=')
		str++;
	return kstrtobool(str, val) == 0;
}

static int __init wq_power_efficient_setup(char *str)
{
	return wq_bool_param(str, &wq_power_efficient);
}
__setup("workqueue.power_efficient", wq_power_efficient_setup);

static int __init wq_force_rr_setup(char *str)
{
	return wq_bool_param(str, &wq_debug_force_rr_cpu);
}
__setup("workqueue.debug_force_rr_cpu", wq_force_rr_setup);

/* The data word. */

int work_color_of(unsigned int data)
{
	return (int)((data >> WORK_STRUCT_COLOR_SHIFT) & ((1 << WORK_STRUCT_COLOR_BITS) - 1));
}

int work_next_color(int color)
{
	return (color + 1) % WORK_NR_COLORS;
}

static unsigned int work_data(struct work_struct *work)
{
	return (unsigned int)atomic_read(&work->data);
}

static void set_work_data(struct work_struct *work, unsigned int data, unsigned int flags)
{
	WARN_ON_ONCE(!work_pending(work));
	atomic_set(&work->data, (int)(data | flags));
}

static void set_work_pwq(struct work_struct *work, struct pool_workqueue *pwq, unsigned int extra_flags)
{
	set_work_data(work, (unsigned int)(unsigned long)pwq,
		      WORK_STRUCT_PENDING | WORK_STRUCT_PWQ | extra_flags);
}

void set_work_pool_and_keep_pending(struct work_struct *work, int pool_id)
{
	set_work_data(work, (unsigned int)pool_id << WORK_OFFQ_POOL_SHIFT, WORK_STRUCT_PENDING);
}

void set_work_pool_and_clear_pending(struct work_struct *work, int pool_id)
{
	/* The item may be queued and run elsewhere once PENDING is clear. */
	smp_wmb();
	set_work_data(work, (unsigned int)pool_id << WORK_OFFQ_POOL_SHIFT, 0);
	smp_mb();
}

void mark_work_canceling(struct work_struct *work)
{
	unsigned int pool_id = (unsigned int)get_work_pool_id(work) & WORK_OFFQ_POOL_NONE;

	set_work_data(work, pool_id << WORK_OFFQ_POOL_SHIFT, WORK_OFFQ_CANCELING | WORK_STRUCT_PENDING);
}

void clear_work_data(struct work_struct *work)
{
	smp_wmb();
	set_work_data(work, WORK_STRUCT_NO_POOL, 0);
}

bool work_is_canceling(struct work_struct *work)
{
	unsigned int data = work_data(work);

	return !(data & WORK_STRUCT_PWQ) && (data & WORK_OFFQ_CANCELING);
}

struct pool_workqueue *get_work_pwq(struct work_struct *work)
{
	unsigned int data = work_data(work);

	if (data & WORK_STRUCT_PWQ)
		return (struct pool_workqueue *)(unsigned long)(data & WORK_STRUCT_WQ_DATA_MASK);
	return NULL;
}

struct worker_pool *get_work_pool(struct work_struct *work)
{
	unsigned int data = work_data(work);
	unsigned int pool_id;

	if (data & WORK_STRUCT_PWQ)
		return ((struct pool_workqueue *)(unsigned long)(data & WORK_STRUCT_WQ_DATA_MASK))->pool;
	pool_id = data >> WORK_OFFQ_POOL_SHIFT;
	if (pool_id == WORK_OFFQ_POOL_NONE)
		return NULL;
	return (struct worker_pool *)idr_find(&worker_pool_idr, pool_id);
}

int get_work_pool_id(struct work_struct *work)
{
	unsigned int data = work_data(work);

	if (data & WORK_STRUCT_PWQ)
		return ((struct pool_workqueue *)(unsigned long)(data & WORK_STRUCT_WQ_DATA_MASK))->pool->id;
	return (int)(data >> WORK_OFFQ_POOL_SHIFT);
}

static bool test_and_set_pending(struct work_struct *work)
{
	return atomic_fetch_or(WORK_STRUCT_PENDING, &work->data) & WORK_STRUCT_PENDING;
}

/* pwq references. */

void get_pwq(struct pool_workqueue *pwq)
{
	WARN_ON_ONCE(pwq->refcnt <= 0);
	pwq->refcnt++;
}

void put_pwq(struct pool_workqueue *pwq)
{
	if (--pwq->refcnt)
		return;
	if (WARN_ON_ONCE(!(pwq->wq->flags & WQ_UNBOUND)))
		return;
	/* The release takes wq->mutex and wq_pool_mutex: not under the pool lock. */
	queue_work(system_wq, &pwq->unbound_release_work);
}

void put_pwq_unlocked(struct pool_workqueue *pwq)
{
	if (!pwq)
		return;
	nv::guard<spinlock_t, nv::irq> g(&pwq->pool->lock);
	put_pwq(pwq);
}

/* Moving items between lists. */

void move_linked_works(struct work_struct *work, struct list_head *head, struct work_struct **nextp)
{
	struct work_struct *n;

	/* A linked item always has a successor on its list. */
	for (;;) {
		n = list_next_entry(work, entry);
		list_move_tail(&work->entry, head);
		if (!(work_data(work) & WORK_STRUCT_LINKED))
			break;
		work = n;
	}
	if (nextp)
		*nextp = n;
}

void pwq_activate_delayed_work(struct work_struct *work)
	__no_thread_safety_analysis /* the caller holds the lock of the item's pool */
{
	struct pool_workqueue *pwq = get_work_pwq(work);

	if (list_empty(&pwq->pool->worklist))
		pwq->pool->watchdog_ts = jiffies;
	move_linked_works(work, &pwq->pool->worklist, NULL);
	atomic_set(&work->data, (int)(work_data(work) & ~(unsigned int)WORK_STRUCT_DELAYED));
	pwq->nr_active++;
}

void pwq_activate_first_delayed(struct pool_workqueue *pwq) __requires(pwq->pool->lock)
{
	struct work_struct *work = list_first_entry(&pwq->delayed_works, struct work_struct, entry);

	pwq_activate_delayed_work(work);
}

void pwq_dec_nr_in_flight(struct pool_workqueue *pwq, int color) __requires(pwq->pool->lock)
{
	if (color == WORK_NO_COLOR)
		goto out_put;

	pwq->nr_in_flight[color]--;
	pwq->nr_active--;
	if (!list_empty(&pwq->delayed_works) && pwq->nr_active < pwq->max_active)
		pwq_activate_first_delayed(pwq);

	/* The last item of the colour being flushed wakes the first flusher. */
	if (likely(pwq->flush_color != color))
		goto out_put;
	if (pwq->nr_in_flight[color])
		goto out_put;
	pwq->flush_color = -1;
	if (atomic_dec_and_test(&pwq->wq->nr_pwqs_to_flush))
		complete(&pwq->wq->first_flusher->done);
out_put:
	put_pwq(pwq);
}

void insert_work(struct pool_workqueue *pwq, struct work_struct *work, struct list_head *head,
		 unsigned int extra_flags)
{
	set_work_pwq(work, pwq, extra_flags);
	list_add_tail(&work->entry, head);
	get_pwq(pwq);
	/* Pairs with the decrement in wq_worker_sleeping. */
	smp_mb();
	if (__need_more_worker(pwq->pool))
		wake_up_worker(pwq->pool);
}

/* Whether the current task may queue on a draining queue: chained work of wq. */
static bool is_chained_work(struct workqueue_struct *wq)
{
	struct worker *worker = current_wq_worker();

	return worker && worker->current_pwq && worker->current_pwq->wq == wq;
}

static int wq_select_unbound_cpu(int cpu)
{
	static bool printed_dbg_warning;
	int new_cpu;

	if (likely(!wq_debug_force_rr_cpu)) {
		if (cpumask_test_cpu((unsigned int)cpu, &wq_unbound_cpumask))
			return cpu;
	} else if (!printed_dbg_warning) {
		pr_warn("workqueue: round-robin CPU selection forced, expect performance impact\n");
		printed_dbg_warning = true;
	}
	if (cpumask_empty(&wq_unbound_cpumask))
		return cpu;
	new_cpu = __this_cpu_read(wq_rr_cpu_last);
	new_cpu = (int)cpumask_next_and(new_cpu, &wq_unbound_cpumask, cpu_online_mask);
	if (unlikely((unsigned int)new_cpu >= nr_cpu_ids)) {
		new_cpu = (int)cpumask_next_and(-1, &wq_unbound_cpumask, cpu_online_mask);
		if (unlikely((unsigned int)new_cpu >= nr_cpu_ids))
			return cpu;
	}
	__this_cpu_write(wq_rr_cpu_last, new_cpu);
	return new_cpu;
}

void __queue_work(int cpu, struct workqueue_struct *wq, struct work_struct *work)
	__no_thread_safety_analysis /* the pool to lock is chosen at run time */
{
	struct pool_workqueue *pwq;
	struct worker_pool *last_pool;
	struct list_head *worklist;
	unsigned int work_flags;
	int req_cpu = cpu;

	if (unlikely(wq->flags & __WQ_DRAINING) && WARN_ON_ONCE(!is_chained_work(wq)))
		return;
retry:
	if (req_cpu == WORK_CPU_UNBOUND)
		cpu = (wq->flags & WQ_UNBOUND) ? wq_select_unbound_cpu(raw_smp_processor_id())
					       : raw_smp_processor_id();
	if (!(wq->flags & WQ_UNBOUND))
		pwq = per_cpu_ptr(wq->cpu_pwqs, cpu);
	else
		pwq = rcu_dereference_raw(wq->numa_pwq_tbl[0]);

	/* An item never runs concurrently with itself within one queue. */
	last_pool = get_work_pool(work);
	if (last_pool && last_pool != pwq->pool) {
		struct worker *worker;

		spin_lock(&last_pool->lock);
		worker = find_worker_executing_work(last_pool, work);
		if (worker && worker->current_pwq->wq == wq) {
			pwq = worker->current_pwq;
		} else {
			spin_unlock(&last_pool->lock);
			spin_lock(&pwq->pool->lock);
		}
	} else {
		spin_lock(&pwq->pool->lock);
	}

	if (unlikely(!pwq->refcnt)) {
		if (wq->flags & WQ_UNBOUND) {
			spin_unlock(&pwq->pool->lock);
			cpu_relax();
			goto retry;
		}
		WARN_ONCE(true, "workqueue: per-cpu pwq for %s on cpu%d has 0 refcnt", wq->name, cpu);
	}

	if (WARN_ON(!list_empty(&work->entry))) {
		spin_unlock(&pwq->pool->lock);
		return;
	}

	pwq->nr_in_flight[pwq->work_color]++;
	work_flags = (unsigned int)pwq->work_color << WORK_STRUCT_COLOR_SHIFT;
	if (likely(pwq->nr_active < pwq->max_active)) {
		pwq->nr_active++;
		worklist = &pwq->pool->worklist;
		if (list_empty(worklist))
			pwq->pool->watchdog_ts = jiffies;
	} else {
		work_flags |= WORK_STRUCT_DELAYED;
		worklist = &pwq->delayed_works;
	}
	insert_work(pwq, work, worklist, work_flags);
	spin_unlock(&pwq->pool->lock);
}

bool queue_work_on(int cpu, struct workqueue_struct *wq, struct work_struct *work)
{
	unsigned long flags;
	bool ret = false;

	local_irq_save(flags);
	if (!test_and_set_pending(work)) {
		if (!wq_boot_queue_work(wq, work))
			__queue_work(cpu, wq, work);
		ret = true;
	}
	local_irq_restore(flags);
	return ret;
}
EXPORT_SYMBOL(queue_work_on);

bool queue_work(struct workqueue_struct *wq, struct work_struct *work)
{
	return queue_work_on(WORK_CPU_UNBOUND, wq, work);
}
EXPORT_SYMBOL(queue_work);

/* Delayed items. */

void delayed_work_timer_fn(struct timer_list *t)
{
	struct delayed_work *dwork = container_of(t, struct delayed_work, timer);

	/* An interrupt-safe timer: interrupts are already off. */
	__queue_work(dwork->cpu, dwork->wq, &dwork->work);
}
EXPORT_SYMBOL(delayed_work_timer_fn);

void __queue_delayed_work(int cpu, struct workqueue_struct *wq, struct delayed_work *dwork,
			  unsigned long delay)
{
	struct timer_list *timer = &dwork->timer;
	struct work_struct *work = &dwork->work;

	WARN_ON_ONCE(!wq);
	WARN_ON_ONCE(timer->function != delayed_work_timer_fn);
	WARN_ON_ONCE(timer_pending(timer));
	WARN_ON_ONCE(!list_empty(&work->entry));

	/* Never through a timer for no delay: it would wait for the next tick. */
	if (!delay) {
		__queue_work(cpu, wq, &dwork->work);
		return;
	}
	dwork->wq = wq;
	dwork->cpu = cpu;
	timer->expires = jiffies + delay;
	if (unlikely(cpu != WORK_CPU_UNBOUND))
		add_timer_on(timer, cpu);
	else
		add_timer(timer);
}

bool queue_delayed_work_on(int cpu, struct workqueue_struct *wq, struct delayed_work *dwork,
			   unsigned long delay)
{
	unsigned long flags;
	bool ret = false;

	local_irq_save(flags);
	if (!test_and_set_pending(&dwork->work)) {
		/* Before the queues exist the item waits, unarmed, for the workers. */
		if (!wq_boot_queue_delayed(cpu, wq, dwork, delay))
			__queue_delayed_work(cpu, wq, dwork, delay);
		ret = true;
	}
	local_irq_restore(flags);
	return ret;
}
EXPORT_SYMBOL(queue_delayed_work_on);

bool mod_delayed_work_on(int cpu, struct workqueue_struct *wq, struct delayed_work *dwork,
			 unsigned long delay)
{
	unsigned long flags;
	int ret;

	do {
		ret = try_to_grab_pending(&dwork->work, true, &flags);
	} while (unlikely(ret == -EAGAIN));

	if (likely(ret >= 0)) {
		__queue_delayed_work(cpu, wq, dwork, delay);
		local_irq_restore(flags);
	}
	/* -ENOENT: someone else is cancelling it; treat it as pending. */
	return ret != 0;
}
EXPORT_SYMBOL_GPL(mod_delayed_work_on);

/* RCU items. */

static void rcu_work_rcufn(struct rcu_head *rcu)
{
	struct rcu_work *rwork = container_of(rcu, struct rcu_work, rcu);
	unsigned long flags;

	local_irq_save(flags);
	__queue_work(WORK_CPU_UNBOUND, rwork->wq, &rwork->work);
	local_irq_restore(flags);
}

bool queue_rcu_work(struct workqueue_struct *wq, struct rcu_work *rwork)
{
	struct work_struct *work = &rwork->work;

	if (!test_and_set_pending(work)) {
		rwork->wq = wq;
		call_rcu_sched(&rwork->rcu, rcu_work_rcufn);
		return true;
	}
	return false;
}
EXPORT_SYMBOL(queue_rcu_work);

/* Small services over the system queue. */

int execute_in_process_context(work_func_t fn, struct execute_work *ew)
{
	if (!in_interrupt()) {
		fn(&ew->work);
		return 0;
	}
	INIT_WORK(&ew->work, fn);
	schedule_work(&ew->work);
	return 1;
}
EXPORT_SYMBOL_GPL(execute_in_process_context);

struct work_for_cpu {
	struct work_struct work;
	long (*fn)(void *);
	void *arg;
	long ret;
};

static void work_for_cpu_fn(struct work_struct *work)
{
	struct work_for_cpu *wfc = container_of(work, struct work_for_cpu, work);

	wfc->ret = wfc->fn(wfc->arg);
}

long work_on_cpu(int cpu, long (*fn)(void *), void *arg)
{
	struct work_for_cpu wfc = { .fn = fn, .arg = arg, .ret = 0 };

	INIT_WORK(&wfc.work, work_for_cpu_fn);
	schedule_work_on(cpu, &wfc.work);
	flush_work(&wfc.work);
	return wfc.ret;
}
EXPORT_SYMBOL_GPL(work_on_cpu);

long work_on_cpu_safe(int cpu, long (*fn)(void *), void *arg)
{
	long ret = -ENODEV;

	cpus_read_lock();
	if (cpu_online((unsigned int)cpu))
		ret = work_on_cpu(cpu, fn, arg);
	cpus_read_unlock();
	return ret;
}
EXPORT_SYMBOL_GPL(work_on_cpu_safe);

int schedule_on_each_cpu(work_func_t func)
{
	struct work_struct __percpu *works = alloc_percpu(struct work_struct);
	unsigned int cpu;

	if (!works)
		return -ENOMEM;
	cpus_read_lock();
	for_each_online_cpu(cpu) {
		struct work_struct *work = per_cpu_ptr(works, cpu);

		INIT_WORK(work, func);
		schedule_work_on((int)cpu, work);
	}
	for_each_online_cpu(cpu)
		flush_work(per_cpu_ptr(works, cpu));
	cpus_read_unlock();
	free_percpu(works);
	return 0;
}

bool workqueue_congested(int cpu, struct workqueue_struct *wq)
{
	struct pool_workqueue *pwq;
	bool ret;

	rcu_read_lock_sched();
	if (cpu == WORK_CPU_UNBOUND)
		cpu = raw_smp_processor_id();
	if (!(wq->flags & WQ_UNBOUND))
		pwq = per_cpu_ptr(wq->cpu_pwqs, cpu);
	else
		pwq = rcu_dereference_raw(wq->numa_pwq_tbl[0]);
	ret = !list_empty(&pwq->delayed_works);
	rcu_read_unlock_sched();
	return ret;
}
EXPORT_SYMBOL_GPL(workqueue_congested);

} /* extern "C" */
