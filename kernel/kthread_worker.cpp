// SPDX-License-Identifier: GPL-2.0
/*
 * Kthread workers: one kernel thread runs the items queued on its worker,
 * one at a time, in queuing order. A delayed item waits on its timer in
 * the worker's delayed list and is moved to the tail of the queue when the
 * timer fires. Flushes queue a marker item on the flusher's stack and wait
 * for it to run; cancels raise the item's `canceling` count, so that
 * nobody queues it again while the lock is dropped to wait for a timer or
 * for the item itself.
 */
#include <norva/bug.h>
#include <norva/completion.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/freezer.h>
#include <norva/guard.h>
#include <norva/jiffies.h>
#include <norva/kernel.h>
#include <norva/kthread.h>
#include <norva/list.h>
#include <norva/sched.h>
#include <norva/slab.h>
#include <norva/spinlock.h>
#include <norva/sprintf.h>
#include <norva/stdarg.h>
#include <norva/string.h>
#include <norva/timer.h>
#include <norva/topology.h>

/* A flush marker: completes done when the worker reaches it. */
struct kthread_flush_work {
	struct kthread_work work;
	struct completion done;
};

namespace {

void kthread_flush_work_fn(struct kthread_work *work)
{
	complete(&container_of(work, struct kthread_flush_work, work)->done);
}

#define KTHREAD_FLUSH_WORK_INIT(fwork)                                      \
	{ .work = KTHREAD_WORK_INIT((fwork).work, kthread_flush_work_fn), \
	  .done = COMPLETION_INITIALIZER((fwork).done) }

/* Whether the item may not be queued now: it is queued, or being cancelled. */
bool queuing_blocked(struct kthread_worker *worker, struct kthread_work *work) __requires(&worker->lock)
{
	return !list_empty(&work->node) || work->canceling;
}

void kthread_insert_work_sanity_check(struct kthread_worker *worker, struct kthread_work *work)
	__requires(&worker->lock)
{
	WARN_ON_ONCE(!list_empty(&work->node));
	/* An item never moves between workers. */
	WARN_ON_ONCE(work->worker && work->worker != worker);
}

/* Puts the item before pos and wakes the thread if it runs nothing. */
void kthread_insert_work(struct kthread_worker *worker, struct kthread_work *work, struct list_head *pos)
	__requires(&worker->lock)
{
	kthread_insert_work_sanity_check(worker, work);
	list_add_tail(&work->node, pos);
	work->worker = worker;
	if (!worker->current_work && likely(worker->task))
		wake_up_process(worker->task);
}

void __kthread_queue_delayed_work(struct kthread_worker *worker, struct kthread_delayed_work *dwork,
				  unsigned long delay) __requires(&worker->lock)
{
	struct timer_list *timer = &dwork->timer;
	struct kthread_work *work = &dwork->work;

	WARN_ON_ONCE(timer->function != kthread_delayed_work_timer_fn);
	if (!delay) {
		kthread_insert_work(worker, work, &worker->work_list);
		return;
	}
	kthread_insert_work_sanity_check(worker, work);
	list_add(&work->node, &worker->delayed_work_list);
	work->worker = worker;
	timer->expires = jiffies + delay;
	add_timer(timer);
}

/*
 * Stops the item's timer, waiting for a running timer function; the lock
 * is dropped meanwhile, and the raised count keeps the timer function
 * from queuing the item.
 */
void kthread_cancel_delayed_work_timer(struct kthread_worker *worker, struct kthread_work *work,
				       unsigned long *flags) __requires(&worker->lock)
{
	struct kthread_delayed_work *dwork = container_of(work, struct kthread_delayed_work, work);

	work->canceling++;
	spin_unlock_irqrestore(&worker->lock, *flags);
	del_timer_sync(&dwork->timer);
	spin_lock_irqsave(&worker->lock, *flags);
	work->canceling--;
}

/* Unlinks the item from whichever list holds it; whether it was pending. */
bool __kthread_cancel_work(struct kthread_worker *worker, struct kthread_work *work) __requires(&worker->lock)
{
	if (list_empty(&work->node))
		return false;
	list_del_init(&work->node);
	return true;
}

/* Whether the item waits on its timer rather than in the queue. */
bool on_delayed_list(struct kthread_worker *worker, struct kthread_work *work) __requires(&worker->lock)
{
	struct kthread_work *pos;

	list_for_each_entry(pos, &worker->delayed_work_list, node)
		if (pos == work)
			return true;
	return false;
}

bool __kthread_cancel_work_sync(struct kthread_work *work, bool is_dwork)
{
	struct kthread_worker *worker = work->worker;
	unsigned long flags;
	bool ret;

	if (!worker)
		return false;
	spin_lock_irqsave(&worker->lock, flags);
	WARN_ON_ONCE(work->worker != worker);
	if (is_dwork)
		kthread_cancel_delayed_work_timer(worker, work, &flags);
	ret = __kthread_cancel_work(worker, work);
	if (worker->current_work == work) {
		/* Running: wait for it, refusing to queue it meanwhile. */
		work->canceling++;
		spin_unlock_irqrestore(&worker->lock, flags);
		kthread_flush_work(work);
		spin_lock_irqsave(&worker->lock, flags);
		work->canceling--;
	}
	spin_unlock_irqrestore(&worker->lock, flags);
	return ret;
}

__printf(3, 0) struct kthread_worker *__kthread_create_worker(int cpu, unsigned int flags, const char namefmt[],
							       va_list args)
{
	struct kthread_worker *worker;
	struct task_struct *task;
	char name[TASK_COMM_LEN];

	worker = (struct kthread_worker *)kzalloc(sizeof(*worker), GFP_KERNEL);
	if (!worker)
		return (struct kthread_worker *)ERR_PTR(-ENOMEM);
	kthread_init_worker(worker);
	vsnprintf(name, sizeof(name), namefmt, args);
	task = kthread_create_on_node(kthread_worker_fn, worker, cpu >= 0 ? cpu_to_node(cpu) : NUMA_NO_NODE,
				      "%s", name);
	if (IS_ERR(task)) {
		kfree(worker);
		return (struct kthread_worker *)task;
	}
	if (cpu >= 0)
		kthread_bind(task, (unsigned int)cpu);
	worker->flags = flags;
	worker->task = task;
	wake_up_process(task);
	return worker;
}

} /* namespace */

extern "C" {

void __kthread_init_worker(struct kthread_worker *worker)
{
	memset(worker, 0, sizeof(*worker));
	spin_lock_init(&worker->lock);
	nv::guard<spinlock_t, nv::irqsave> g(&worker->lock);
	INIT_LIST_HEAD(&worker->work_list);
	INIT_LIST_HEAD(&worker->delayed_work_list);
}
EXPORT_SYMBOL_GPL(__kthread_init_worker);

int kthread_worker_fn(void *worker_ptr)
{
	struct kthread_worker *worker = (struct kthread_worker *)worker_ptr;
	struct kthread_work *work;

	/* A worker is served by one thread. */
	WARN_ON(worker->task && worker->task != current);
	worker->task = current;
	if (worker->flags & KTW_FREEZABLE)
		set_freezable();

	for (;;) {
		set_current_state(TASK_INTERRUPTIBLE);
		if (kthread_should_stop()) {
			__set_current_state(TASK_RUNNING);
			nv::guard<spinlock_t, nv::irq> g(&worker->lock);
			worker->task = NULL;
			return 0;
		}
		work = NULL;
		{
			nv::guard<spinlock_t, nv::irq> g(&worker->lock);
			if (!list_empty(&worker->work_list)) {
				work = list_first_entry(&worker->work_list, struct kthread_work, node);
				list_del_init(&work->node);
			}
			worker->current_work = work;
		}
		if (work) {
			__set_current_state(TASK_RUNNING);
			work->func(work);
		} else if (!freezing(current)) {
			schedule();
		}
		try_to_freeze();
		cond_resched();
	}
}
EXPORT_SYMBOL_GPL(kthread_worker_fn);

struct kthread_worker *kthread_create_worker(unsigned int flags, const char namefmt[], ...)
{
	struct kthread_worker *worker;
	va_list args;

	va_start(args, namefmt);
	worker = __kthread_create_worker(-1, flags, namefmt, args);
	va_end(args);
	return worker;
}
EXPORT_SYMBOL(kthread_create_worker);

struct kthread_worker *kthread_create_worker_on_cpu(int cpu, unsigned int flags, const char namefmt[], ...)
{
	struct kthread_worker *worker;
	va_list args;

	va_start(args, namefmt);
	worker = __kthread_create_worker(cpu, flags, namefmt, args);
	va_end(args);
	return worker;
}
EXPORT_SYMBOL(kthread_create_worker_on_cpu);

bool kthread_queue_work(struct kthread_worker *worker, struct kthread_work *work)
{
	nv::guard<spinlock_t, nv::irqsave> g(&worker->lock);

	if (queuing_blocked(worker, work))
		return false;
	kthread_insert_work(worker, work, &worker->work_list);
	return true;
}
EXPORT_SYMBOL_GPL(kthread_queue_work);

void kthread_delayed_work_timer_fn(struct timer_list *t)
{
	struct kthread_delayed_work *dwork = from_timer(dwork, t, timer);
	struct kthread_work *work = &dwork->work;
	struct kthread_worker *worker = work->worker;

	if (WARN_ON_ONCE(!worker))
		return;
	nv::guard<spinlock_t, nv::irqsave> g(&worker->lock);
	WARN_ON_ONCE(work->worker != worker);
	WARN_ON_ONCE(list_empty(&work->node));
	list_del_init(&work->node);
	if (!work->canceling)
		kthread_insert_work(worker, work, &worker->work_list);
}
EXPORT_SYMBOL(kthread_delayed_work_timer_fn);

bool kthread_queue_delayed_work(struct kthread_worker *worker, struct kthread_delayed_work *dwork,
				unsigned long delay)
{
	nv::guard<spinlock_t, nv::irqsave> g(&worker->lock);

	if (queuing_blocked(worker, &dwork->work))
		return false;
	__kthread_queue_delayed_work(worker, dwork, delay);
	return true;
}
EXPORT_SYMBOL_GPL(kthread_queue_delayed_work);

/*
 * Waits for a queued or running item. An item still waiting on its timer
 * is neither: a marker beside it in the delayed list would never run, so
 * nothing is waited for.
 */
void kthread_flush_work(struct kthread_work *work)
{
	struct kthread_flush_work fwork = KTHREAD_FLUSH_WORK_INIT(fwork);
	struct kthread_worker *worker = work->worker;
	bool noop = false;

	if (!worker)
		return;
	{
		nv::guard<spinlock_t, nv::irq> g(&worker->lock);

		WARN_ON_ONCE(work->worker != worker);
		if (!list_empty(&work->node) && !on_delayed_list(worker, work))
			kthread_insert_work(worker, &fwork.work, work->node.next);
		else if (worker->current_work == work)
			kthread_insert_work(worker, &fwork.work, worker->work_list.next);
		else
			noop = true;
	}
	if (!noop)
		wait_for_completion(&fwork.done);
}
EXPORT_SYMBOL_GPL(kthread_flush_work);

void kthread_flush_worker(struct kthread_worker *worker)
{
	struct kthread_flush_work fwork = KTHREAD_FLUSH_WORK_INIT(fwork);

	kthread_queue_work(worker, &fwork.work);
	wait_for_completion(&fwork.done);
}
EXPORT_SYMBOL_GPL(kthread_flush_worker);

bool kthread_mod_delayed_work(struct kthread_worker *worker, struct kthread_delayed_work *dwork,
			      unsigned long delay)
{
	struct kthread_work *work = &dwork->work;
	unsigned long flags;
	bool ret = false;

	spin_lock_irqsave(&worker->lock, flags);
	if (work->worker) {
		WARN_ON_ONCE(work->worker != worker);
		kthread_cancel_delayed_work_timer(worker, work, &flags);
		/* Another canceller is at work: its item is not to be queued. */
		if (work->canceling) {
			spin_unlock_irqrestore(&worker->lock, flags);
			return false;
		}
		ret = __kthread_cancel_work(worker, work);
	}
	__kthread_queue_delayed_work(worker, dwork, delay);
	spin_unlock_irqrestore(&worker->lock, flags);
	return ret;
}
EXPORT_SYMBOL_GPL(kthread_mod_delayed_work);

bool kthread_cancel_work_sync(struct kthread_work *work)
{
	return __kthread_cancel_work_sync(work, false);
}
EXPORT_SYMBOL_GPL(kthread_cancel_work_sync);

bool kthread_cancel_delayed_work_sync(struct kthread_delayed_work *dwork)
{
	return __kthread_cancel_work_sync(&dwork->work, true);
}
EXPORT_SYMBOL_GPL(kthread_cancel_delayed_work_sync);

void kthread_destroy_worker(struct kthread_worker *worker)
{
	struct task_struct *task = worker->task;

	if (WARN_ON(!task))
		return;
	kthread_flush_worker(worker);
	kthread_stop(task);
	{
		nv::guard<spinlock_t, nv::irqsave> g(&worker->lock);

		/* A timer still armed would fire on freed memory. */
		WARN_ON(!list_empty(&worker->work_list) || !list_empty(&worker->delayed_work_list));
	}
	kfree(worker);
}
EXPORT_SYMBOL(kthread_destroy_worker);

} /* extern "C" */
