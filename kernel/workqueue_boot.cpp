// SPDX-License-Identifier: GPL-2.0
/*
 * The workqueue machinery around the core: the two start-up steps (first
 * queueing, then execution), work queued before the first step, rescuer
 * threads of memory-reclaim queues, freezing for suspend and the state dump.
 */
#include <norva/guard.h>
#include <norva/init.h>
#include <norva/jiffies.h>
#include <norva/kernel.h>
#include <norva/kthread.h>
#include <norva/nmi.h>
#include <norva/percpu.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/sched/isolation.h>
#include <norva/slab.h>

#include "workqueue_internal.h"

extern "C" {

/*
 * Before workqueue_init_early the system queue pointers name these
 * stand-ins; what is queued on one waits, in order, on its list and is
 * moved to the real queue of the same index once that exists.
 */
enum { NR_SYSTEM_WQS = 7 };
static struct workqueue_struct wq_boot_queues[NR_SYSTEM_WQS];
static DEFINE_SPINLOCK(wq_boot_lock);
static struct list_head wq_boot_lists[NR_SYSTEM_WQS] __guarded_by(wq_boot_lock) = {
	LIST_HEAD_INIT(wq_boot_lists[0]), LIST_HEAD_INIT(wq_boot_lists[1]), LIST_HEAD_INIT(wq_boot_lists[2]),
	LIST_HEAD_INIT(wq_boot_lists[3]), LIST_HEAD_INIT(wq_boot_lists[4]), LIST_HEAD_INIT(wq_boot_lists[5]),
	LIST_HEAD_INIT(wq_boot_lists[6]),
};
static bool wq_boot_done __guarded_by(wq_boot_lock);
/* Delayed items queued on a stand-in wait here, their timers unarmed, until the workers start. */
static struct list_head wq_boot_delayed __guarded_by(wq_boot_lock) = LIST_HEAD_INIT(wq_boot_delayed);

struct workqueue_struct *system_wq = &wq_boot_queues[0];
struct workqueue_struct *system_highpri_wq = &wq_boot_queues[1];
struct workqueue_struct *system_long_wq = &wq_boot_queues[2];
struct workqueue_struct *system_unbound_wq = &wq_boot_queues[3];
struct workqueue_struct *system_freezable_wq = &wq_boot_queues[4];
struct workqueue_struct *system_power_efficient_wq = &wq_boot_queues[5];
struct workqueue_struct *system_freezable_power_efficient_wq = &wq_boot_queues[6];
EXPORT_SYMBOL(system_wq);
EXPORT_SYMBOL_GPL(system_highpri_wq);
EXPORT_SYMBOL_GPL(system_long_wq);
EXPORT_SYMBOL_GPL(system_unbound_wq);
EXPORT_SYMBOL_GPL(system_freezable_wq);
EXPORT_SYMBOL_GPL(system_power_efficient_wq);
EXPORT_SYMBOL_GPL(system_freezable_power_efficient_wq);

static struct workqueue_struct **const system_wq_ptrs[NR_SYSTEM_WQS] = {
	&system_wq, &system_highpri_wq, &system_long_wq, &system_unbound_wq,
	&system_freezable_wq, &system_power_efficient_wq, &system_freezable_power_efficient_wq,
};

/* True if wq is a stand-in: the item is then held on the boot list (PENDING owned by the caller). */
bool wq_boot_queue_work(struct workqueue_struct *wq, struct work_struct *work)
{
	if (likely(wq < &wq_boot_queues[0] || wq >= &wq_boot_queues[NR_SYSTEM_WQS]))
		return false;
	nv::guard<spinlock_t, nv::irqsave> g(&wq_boot_lock);
	if (WARN_ON_ONCE(wq_boot_done))
		return true;
	atomic_set(&work->data, (int)(WORK_STRUCT_NO_POOL | WORK_STRUCT_PENDING));
	list_add_tail(&work->entry, &wq_boot_lists[wq - wq_boot_queues]);
	return true;
}

/* As wq_boot_queue_work for a delayed item: its expiry is kept for the drain. */
bool wq_boot_queue_delayed(int cpu, struct workqueue_struct *wq, struct delayed_work *dwork, unsigned long delay)
{
	if (likely(wq < &wq_boot_queues[0] || wq >= &wq_boot_queues[NR_SYSTEM_WQS]))
		return false;
	nv::guard<spinlock_t, nv::irqsave> g(&wq_boot_lock);
	dwork->wq = wq;
	dwork->cpu = cpu;
	dwork->timer.expires = jiffies + delay;
	atomic_set(&dwork->work.data, (int)(WORK_STRUCT_NO_POOL | WORK_STRUCT_PENDING));
	list_add_tail(&dwork->work.entry, &wq_boot_delayed);
	return true;
}

/* Takes a pending item back off the boot lists; true if it was there. */
bool wq_boot_grab(struct work_struct *work)
{
	nv::guard<spinlock_t, nv::irqsave> g(&wq_boot_lock);
	struct work_struct *w;

	list_for_each_entry(w, &wq_boot_delayed, entry) {
		if (w == work) {
			list_del_init(&work->entry);
			return true;
		}
	}
	if (wq_boot_done)
		return false;
	for (int i = 0; i < NR_SYSTEM_WQS; i++) {
		list_for_each_entry(w, &wq_boot_lists[i], entry) {
			if (w == work) {
				list_del_init(&work->entry);
				return true;
			}
		}
	}
	return false;
}

static void __init wq_boot_drain(void)
{
	struct list_head lists[NR_SYSTEM_WQS];
	struct work_struct *work, *n;
	unsigned long flags;

	spin_lock_irqsave(&wq_boot_lock, flags);
	for (int i = 0; i < NR_SYSTEM_WQS; i++) {
		INIT_LIST_HEAD(&lists[i]);
		list_splice_init(&wq_boot_lists[i], &lists[i]);
	}
	wq_boot_done = true;
	spin_unlock_irqrestore(&wq_boot_lock, flags);

	for (int i = 0; i < NR_SYSTEM_WQS; i++) {
		list_for_each_entry_safe(work, n, &lists[i], entry) {
			list_del_init(&work->entry);
			local_irq_save(flags);
			__queue_work(WORK_CPU_UNBOUND, *system_wq_ptrs[i], work);
			local_irq_restore(flags);
		}
	}
}

/* With timers and workers there, the delayed items get what is left of their delays. */
static void __init wq_boot_drain_delayed(void)
{
	struct work_struct *work, *n;
	unsigned long flags;
	LIST_HEAD(list);

	spin_lock_irqsave(&wq_boot_lock, flags);
	list_splice_init(&wq_boot_delayed, &list);
	spin_unlock_irqrestore(&wq_boot_lock, flags);

	list_for_each_entry_safe(work, n, &list, entry) {
		struct delayed_work *dwork = to_delayed_work(work);
		struct workqueue_struct *wq = *system_wq_ptrs[dwork->wq - wq_boot_queues];
		long left = (long)(dwork->timer.expires - jiffies);

		list_del_init(&work->entry);
		local_irq_save(flags);
		__queue_delayed_work(dwork->cpu, wq, dwork, left > 0 ? (unsigned long)left : 0);
		local_irq_restore(flags);
	}
}

/* Rescuers. */

static int rescuer_thread(void *__rescuer) __no_thread_safety_analysis /* locks are dropped and retaken per pwq */
{
	struct worker *rescuer = (struct worker *)__rescuer;
	struct workqueue_struct *wq = rescuer->rescue_wq;
	struct list_head *scheduled = &rescuer->scheduled;
	bool should_stop;

	set_user_nice(current, RESCUER_NICE_LEVEL);
	set_pf_worker(true);
repeat:
	set_current_state(ST_IDLE);
	should_stop = kthread_should_stop();

	spin_lock_irq(&wq_mayday_lock);
	while (!list_empty(&wq->maydays)) {
		struct pool_workqueue *pwq = list_first_entry(&wq->maydays, struct pool_workqueue, mayday_node);
		struct worker_pool *pool = pwq->pool;
		struct work_struct *work, *n;
		bool first = true;

		__set_current_state(ST_RUN);
		list_del_init(&pwq->mayday_node);
		spin_unlock_irq(&wq_mayday_lock);

		worker_attach_to_pool(rescuer, pool);

		spin_lock_irq(&pool->lock);
		WARN_ON_ONCE(!list_empty(scheduled));
		list_for_each_entry_safe(work, n, &pool->worklist, entry) {
			if (get_work_pwq(work) == pwq) {
				if (first)
					pool->watchdog_ts = jiffies;
				move_linked_works(work, scheduled, &n);
			}
			first = false;
		}

		if (!list_empty(scheduled)) {
			process_scheduled_works(rescuer);
			/* Chained reclaim work should not wait another mayday interval. */
			if (need_to_create_worker(pool)) {
				spin_lock(&wq_mayday_lock);
				if (wq->rescuer && list_empty(&pwq->mayday_node)) {
					get_pwq(pwq);
					list_add_tail(&pwq->mayday_node, &wq->maydays);
				}
				spin_unlock(&wq_mayday_lock);
			}
		}

		put_pwq(pwq);
		if (need_more_worker(pool))
			wake_up_worker(pool);
		spin_unlock_irq(&pool->lock);

		worker_detach_from_pool(rescuer);
		spin_lock_irq(&wq_mayday_lock);
	}
	spin_unlock_irq(&wq_mayday_lock);

	if (should_stop) {
		__set_current_state(ST_RUN);
		set_pf_worker(false);
		return 0;
	}
	WARN_ON_ONCE(!(rescuer->flags & WORKER_NOT_RUNNING));
	schedule();
	goto repeat;
}

int init_rescuer(struct workqueue_struct *wq)
{
	struct worker *rescuer;
	int ret;

	if (!(wq->flags & WQ_MEM_RECLAIM))
		return 0;
	rescuer = alloc_worker(NUMA_NO_NODE);
	if (!rescuer)
		return -ENOMEM;
	rescuer->rescue_wq = wq;
	rescuer->task = kthread_create(rescuer_thread, rescuer, "%s", wq->name);
	if (IS_ERR(rescuer->task)) {
		ret = (int)PTR_ERR(rescuer->task);
		kfree(rescuer);
		return ret;
	}
	wq->rescuer = rescuer;
	kthread_bind_mask(rescuer->task, cpu_possible_mask);
	wake_up_process(rescuer->task);
	return 0;
}

/* Freezing. */

void freeze_workqueues_begin(void)
{
	struct workqueue_struct *wq;
	struct pool_workqueue *pwq;

	nv::guard<struct mutex> g(&wq_pool_mutex);
	WARN_ON_ONCE(workqueue_freezing);
	workqueue_freezing = true;
	for_each_wq(wq) {
		nv::guard<struct mutex> m(&wq->mutex);
		for_each_pwq(pwq, wq)
			pwq_adjust_max_active(pwq);
	}
}

bool freeze_workqueues_busy(void)
	__no_thread_safety_analysis /* an advisory read: the freezer polls until it is false */
{
	struct workqueue_struct *wq;
	struct pool_workqueue *pwq;

	nv::guard<struct mutex> g(&wq_pool_mutex);
	WARN_ON_ONCE(!workqueue_freezing);
	for_each_wq(wq) {
		if (!(wq->flags & WQ_FREEZABLE))
			continue;
		for_each_pwq(pwq, wq) {
			WARN_ON_ONCE(pwq->nr_active < 0);
			if (pwq->nr_active)
				return true;
		}
	}
	return false;
}

void thaw_workqueues(void)
{
	struct workqueue_struct *wq;
	struct pool_workqueue *pwq;

	nv::guard<struct mutex> g(&wq_pool_mutex);
	if (!workqueue_freezing)
		return;
	workqueue_freezing = false;
	for_each_wq(wq) {
		nv::guard<struct mutex> m(&wq->mutex);
		for_each_pwq(pwq, wq)
			pwq_adjust_max_active(pwq);
	}
}

/* The state dump. */

static void pr_cont_pool_info(struct worker_pool *pool)
{
	pr_cont(" cpus=%*pbl", nr_cpumask_bits, cpumask_bits(&pool->attrs->cpumask));
	if (pool->node != NUMA_NO_NODE)
		pr_cont(" node=%d", pool->node);
	pr_cont(" flags=0x%x nice=%d", pool->flags, pool->attrs->nice);
}

static void pr_cont_work(bool comma, struct work_struct *work)
{
	if (work->func == wq_barrier_func) {
		struct wq_barrier *barr = container_of(work, struct wq_barrier, work);

		pr_cont("%s BAR(%d)", comma ? "," : "", barr->task->pid);
	} else {
		pr_cont("%s %pf", comma ? "," : "", (void *)work->func);
	}
}

static void show_pwq(struct pool_workqueue *pwq) __requires(pwq->pool->lock)
{
	struct worker_pool *pool = pwq->pool;
	struct work_struct *work;
	struct worker *worker;
	bool has_in_flight = false, has_pending = false;
	unsigned int bkt;

	pr_info("  pwq %d:", pool->id);
	pr_cont_pool_info(pool);
	pr_cont(" active=%d/%d refcnt=%d%s\n", pwq->nr_active, pwq->max_active, pwq->refcnt,
		!list_empty(&pwq->mayday_node) ? " MAYDAY" : "");

	for (bkt = 0; bkt < ARRAY_SIZE(pool->busy_hash); bkt++)
		hlist_for_each_entry(worker, &pool->busy_hash[bkt], hentry)
			if (worker->current_pwq == pwq)
				has_in_flight = true;
	if (has_in_flight) {
		bool comma = false;

		pr_info("    in-flight:");
		for (bkt = 0; bkt < ARRAY_SIZE(pool->busy_hash); bkt++) {
			hlist_for_each_entry(worker, &pool->busy_hash[bkt], hentry) {
				if (worker->current_pwq != pwq)
					continue;
				pr_cont("%s %d%s:%pf", comma ? "," : "", worker->task->pid,
					worker == pwq->wq->rescuer ? "(RESCUER)" : "", (void *)worker->current_func);
				list_for_each_entry(work, &worker->scheduled, entry)
					pr_cont_work(false, work);
				comma = true;
			}
		}
		pr_cont("\n");
	}

	list_for_each_entry(work, &pool->worklist, entry)
		if (get_work_pwq(work) == pwq)
			has_pending = true;
	if (has_pending) {
		bool comma = false;

		pr_info("    pending:");
		list_for_each_entry(work, &pool->worklist, entry) {
			if (get_work_pwq(work) != pwq)
				continue;
			pr_cont_work(comma, work);
			comma = !(atomic_read(&work->data) & WORK_STRUCT_LINKED);
		}
		pr_cont("\n");
	}

	if (!list_empty(&pwq->delayed_works)) {
		bool comma = false;

		pr_info("    delayed:");
		list_for_each_entry(work, &pwq->delayed_works, entry) {
			pr_cont_work(comma, work);
			comma = !(atomic_read(&work->data) & WORK_STRUCT_LINKED);
		}
		pr_cont("\n");
	}
}

void show_workqueue_state(void)
	__no_thread_safety_analysis /* an unlocked first look at each queue; pwqs are re-tested locked */
{
	struct workqueue_struct *wq;
	struct worker_pool *pool;
	unsigned long flags;
	int pi;

	rcu_read_lock_sched();
	pr_info("Showing busy workqueues and worker pools:\n");
	for_each_wq(wq) {
		struct pool_workqueue *pwq;
		bool idle = true;

		for_each_pwq(pwq, wq) {
			if (pwq->nr_active || !list_empty(&pwq->delayed_works)) {
				idle = false;
				break;
			}
		}
		if (idle)
			continue;
		pr_info("workqueue %s: flags=0x%x\n", wq->name, wq->flags);
		for_each_pwq(pwq, wq) {
			spin_lock_irqsave(&pwq->pool->lock, flags);
			if (pwq->nr_active || !list_empty(&pwq->delayed_works))
				show_pwq(pwq);
			spin_unlock_irqrestore(&pwq->pool->lock, flags);
			if (touch_softlockup_watchdog)
				touch_softlockup_watchdog();
		}
	}

	for (pi = 0; pi < WORK_OFFQ_POOL_NONE; pi++) {
		struct worker *worker;
		bool first = true;

		pool = (struct worker_pool *)idr_find(&worker_pool_idr, (unsigned long)pi);
		if (!pool)
			break;
		spin_lock_irqsave(&pool->lock, flags);
		if (pool->nr_workers != pool->nr_idle) {
			pr_info("pool %d:", pool->id);
			pr_cont_pool_info(pool);
			pr_cont(" hung=%us workers=%d", jiffies_to_msecs(jiffies - pool->watchdog_ts) / 1000,
				pool->nr_workers);
			if (pool->manager)
				pr_cont(" manager: %d", pool->manager->task->pid);
			list_for_each_entry(worker, &pool->idle_list, entry) {
				pr_cont(" %s%d", first ? "idle: " : "", worker->task->pid);
				first = false;
			}
			pr_cont("\n");
		}
		spin_unlock_irqrestore(&pool->lock, flags);
		if (touch_softlockup_watchdog)
			touch_softlockup_watchdog();
	}
	rcu_read_unlock_sched();
}

/* Start-up. */

static int __init init_cpu_pools(void)
{
	static const int std_nice[NR_STD_WORKER_POOLS] = { 0, HIGHPRI_NICE_LEVEL };
	unsigned int cpu;

	for_each_possible_cpu(cpu) {
		struct worker_pool *pool;
		int i = 0;

		for_each_cpu_worker_pool(pool, cpu) {
			BUG_ON(init_worker_pool(pool));
			pool->cpu = (int)cpu;
			cpumask_copy(&pool->attrs->cpumask, cpumask_of(cpu));
			pool->attrs->nice = std_nice[i++];
			pool->node = 0;
			nv::guard<struct mutex> g(&wq_pool_mutex);
			pool->id = idr_alloc(&worker_pool_idr, pool, 0, WORK_OFFQ_POOL_NONE, GFP_KERNEL);
			BUG_ON(pool->id < 0);
		}
	}
	return 0;
}

int __init workqueue_init_early(void)
{
	static const int std_nice[NR_STD_WORKER_POOLS] = { 0, HIGHPRI_NICE_LEVEL };

	cpumask_copy(&wq_unbound_cpumask, housekeeping_cpumask(HK_FLAG_DOMAIN));
	pwq_cache = kmem_cache_create("pool_workqueue", sizeof(struct pool_workqueue),
				      1 << WORK_STRUCT_FLAG_BITS, SLAB_PANIC, NULL);
	init_cpu_pools();

	for (int i = 0; i < NR_STD_WORKER_POOLS; i++) {
		struct workqueue_attrs *attrs;

		BUG_ON(!(attrs = alloc_workqueue_attrs(GFP_KERNEL)));
		attrs->nice = std_nice[i];
		unbound_std_wq_attrs[i] = attrs;

		BUG_ON(!(attrs = alloc_workqueue_attrs(GFP_KERNEL)));
		attrs->nice = std_nice[i];
		attrs->no_numa = true;
		ordered_wq_attrs[i] = attrs;
	}

	system_wq = alloc_workqueue("events", 0, 0);
	system_highpri_wq = alloc_workqueue("events_highpri", WQ_HIGHPRI, 0);
	system_long_wq = alloc_workqueue("events_long", 0, 0);
	system_unbound_wq = alloc_workqueue("events_unbound", WQ_UNBOUND, WQ_UNBOUND_MAX_ACTIVE);
	system_freezable_wq = alloc_workqueue("events_freezable", WQ_FREEZABLE, 0);
	system_power_efficient_wq = alloc_workqueue("events_power_efficient", WQ_POWER_EFFICIENT, 0);
	system_freezable_power_efficient_wq =
		alloc_workqueue("events_freezable_power_efficient", WQ_FREEZABLE | WQ_POWER_EFFICIENT, 0);
	BUG_ON(!system_wq || !system_highpri_wq || !system_long_wq || !system_unbound_wq ||
	       !system_freezable_wq || !system_power_efficient_wq || !system_freezable_power_efficient_wq);

	/* Work queued before now moves to the real queues; it runs once workers exist. */
	wq_boot_drain();
	return 0;
}

int __init workqueue_init(void)
{
	struct workqueue_struct *wq;
	struct worker_pool *pool;
	unsigned int cpu;
	int bkt;

	mutex_lock(&wq_pool_mutex);
	for_each_possible_cpu(cpu) {
		for_each_cpu_worker_pool(pool, cpu)
			pool->node = 0;
	}
	for_each_wq(wq) {
		WARN(init_rescuer(wq), "workqueue: failed to create early rescuer for %s", wq->name);
	}
	mutex_unlock(&wq_pool_mutex);

	for_each_online_cpu(cpu) {
		for_each_cpu_worker_pool(pool, cpu) {
			pool->flags &= ~POOL_DISASSOCIATED;
			BUG_ON(!create_worker(pool));
		}
	}
	for (bkt = 0; bkt < (1 << UNBOUND_POOL_HASH_ORDER); bkt++)
		hlist_for_each_entry(pool, &unbound_pool_hash[bkt], hash_node)
			BUG_ON(!create_worker(pool));

	wq_online = true;
	wq_boot_drain_delayed();
	return 0;
}

} /* extern "C" */
