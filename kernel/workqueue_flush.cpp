// SPDX-License-Identifier: GPL-2.0
/*
 * Waiting for work and taking it back: flushing a whole queue by flush
 * colours, draining it, flushing one item through a barrier item queued
 * right behind it, grabbing and cancelling items, and the queries about
 * items and the current worker.
 */
#include <norva/errno.h>
#include <norva/guard.h>
#include <norva/hardirq.h>
#include <norva/kernel.h>
#include <norva/kthread.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/sprintf.h>
#include <norva/string.h>

#include "workqueue_internal.h"

extern "C" {

bool flush_workqueue_prep_pwqs(struct workqueue_struct *wq, int flush_color, int work_color)
{
	struct pool_workqueue *pwq;
	bool wait = false;

	if (flush_color >= 0) {
		WARN_ON_ONCE(atomic_read(&wq->nr_pwqs_to_flush));
		atomic_set(&wq->nr_pwqs_to_flush, 1);
	}

	for_each_pwq(pwq, wq) {
		nv::guard<spinlock_t, nv::irq> g(&pwq->pool->lock);
		if (flush_color >= 0) {
			WARN_ON_ONCE(pwq->flush_color != -1);
			if (pwq->nr_in_flight[flush_color]) {
				pwq->flush_color = flush_color;
				atomic_inc(&wq->nr_pwqs_to_flush);
				wait = true;
			}
		}
		if (work_color >= 0) {
			WARN_ON_ONCE(work_color != work_next_color(pwq->work_color));
			pwq->work_color = work_color;
		}
	}

	if (flush_color >= 0 && atomic_dec_and_test(&wq->nr_pwqs_to_flush))
		complete(&wq->first_flusher->done);
	return wait;
}

void check_flush_dependency(struct workqueue_struct *target_wq, struct work_struct *target_work)
{
	work_func_t target_func = target_work ? target_work->func : NULL;
	struct worker *worker;

	if (target_wq->flags & WQ_MEM_RECLAIM)
		return;
	worker = current_wq_worker();
	WARN_ONCE(current->flags & PF_MEMALLOC, "workqueue: PF_MEMALLOC task %d(%s) is flushing !WQ_MEM_RECLAIM %s:%pf",
		  current->pid, current->comm, target_wq->name, (void *)target_func);
	WARN_ONCE(worker && ((worker->current_pwq->wq->flags & (WQ_MEM_RECLAIM | __WQ_LEGACY)) == WQ_MEM_RECLAIM),
		  "workqueue: WQ_MEM_RECLAIM %s:%pf is flushing !WQ_MEM_RECLAIM %s:%pf",
		  worker ? worker->current_pwq->wq->name : "", worker ? (void *)worker->current_func : NULL,
		  target_wq->name, (void *)target_func);
}

void flush_workqueue(struct workqueue_struct *wq)
{
	struct wq_flusher this_flusher = {
		.list = LIST_HEAD_INIT(this_flusher.list),
		.flush_color = -1,
		.done = COMPLETION_INITIALIZER(this_flusher.done),
	};
	int next_color;

	if (WARN_ON(!wq_online))
		return;

	mutex_lock(&wq->mutex);
	next_color = work_next_color(wq->work_color);
	if (next_color != wq->flush_color) {
		/* A colour is free: take the current one and advance. */
		WARN_ON_ONCE(!list_empty(&wq->flusher_overflow));
		this_flusher.flush_color = wq->work_color;
		wq->work_color = next_color;

		if (!wq->first_flusher) {
			WARN_ON_ONCE(wq->flush_color != this_flusher.flush_color);
			wq->first_flusher = &this_flusher;
			if (!flush_workqueue_prep_pwqs(wq, wq->flush_color, wq->work_color)) {
				wq->flush_color = next_color;
				wq->first_flusher = NULL;
				goto out_unlock;
			}
		} else {
			WARN_ON_ONCE(wq->flush_color == this_flusher.flush_color);
			list_add_tail(&this_flusher.list, &wq->flusher_queue);
			flush_workqueue_prep_pwqs(wq, -1, wq->work_color);
		}
	} else {
		/* Every colour is in use: wait for one to free. */
		list_add_tail(&this_flusher.list, &wq->flusher_overflow);
	}

	check_flush_dependency(wq, NULL);
	mutex_unlock(&wq->mutex);

	wait_for_completion(&this_flusher.done);

	/* Only the first flusher continues: it passes the role on. */
	if (READ_ONCE(wq->first_flusher) != &this_flusher)
		return;

	mutex_lock(&wq->mutex);
	if (wq->first_flusher != &this_flusher)
		goto out_unlock;
	wq->first_flusher = NULL;

	WARN_ON_ONCE(!list_empty(&this_flusher.list));
	WARN_ON_ONCE(wq->flush_color != this_flusher.flush_color);

	while (true) {
		struct wq_flusher *next, *tmp;

		list_for_each_entry_safe(next, tmp, &wq->flusher_queue, list) {
			if (next->flush_color != wq->flush_color)
				break;
			list_del_init(&next->list);
			complete(&next->done);
		}

		WARN_ON_ONCE(!list_empty(&wq->flusher_overflow) &&
			     wq->flush_color != work_next_color(wq->work_color));
		wq->flush_color = work_next_color(wq->flush_color);

		if (!list_empty(&wq->flusher_overflow)) {
			list_for_each_entry(tmp, &wq->flusher_overflow, list)
				tmp->flush_color = wq->work_color;
			wq->work_color = work_next_color(wq->work_color);
			list_splice_tail_init(&wq->flusher_overflow, &wq->flusher_queue);
			flush_workqueue_prep_pwqs(wq, -1, wq->work_color);
		}

		if (list_empty(&wq->flusher_queue)) {
			WARN_ON_ONCE(wq->flush_color != wq->work_color);
			break;
		}

		WARN_ON_ONCE(wq->flush_color == wq->work_color);
		WARN_ON_ONCE(wq->flush_color != next->flush_color);

		list_del_init(&next->list);
		wq->first_flusher = next;
		if (flush_workqueue_prep_pwqs(wq, wq->flush_color, -1))
			break;
		wq->first_flusher = NULL;
	}

out_unlock:
	mutex_unlock(&wq->mutex);
}
EXPORT_SYMBOL(flush_workqueue);

void drain_workqueue(struct workqueue_struct *wq)
{
	unsigned int flush_cnt = 0;
	struct pool_workqueue *pwq;

	mutex_lock(&wq->mutex);
	if (!wq->nr_drainers++)
		wq->flags |= __WQ_DRAINING;
	mutex_unlock(&wq->mutex);
reflush:
	flush_workqueue(wq);

	mutex_lock(&wq->mutex);
	for_each_pwq(pwq, wq) {
		bool drained;

		spin_lock_irq(&pwq->pool->lock);
		drained = !pwq->nr_active && list_empty(&pwq->delayed_works);
		spin_unlock_irq(&pwq->pool->lock);
		if (drained)
			continue;
		if (++flush_cnt == 10 || (flush_cnt % 100 == 0 && flush_cnt <= 1000))
			pr_warn("workqueue %s: drain_workqueue() isn't complete after %u tries\n", wq->name,
				flush_cnt);
		mutex_unlock(&wq->mutex);
		goto reflush;
	}
	if (!--wq->nr_drainers)
		wq->flags &= ~__WQ_DRAINING;
	mutex_unlock(&wq->mutex);
}
EXPORT_SYMBOL_GPL(drain_workqueue);

/* Barriers. */

void wq_barrier_func(struct work_struct *work)
{
	struct wq_barrier *barr = container_of(work, struct wq_barrier, work);

	complete(&barr->done);
}

/* Pool lock held; the barrier goes in front of target's successor, or at the head of scheduled. */
static void insert_wq_barrier(struct pool_workqueue *pwq, struct wq_barrier *barr,
			      struct work_struct *target, struct worker *worker) __requires(pwq->pool->lock)
{
	struct list_head *head;
	unsigned int linked = 0;

	INIT_WORK(&barr->work, wq_barrier_func);
	atomic_set(&barr->work.data, (int)(WORK_STRUCT_NO_POOL | WORK_STRUCT_PENDING));
	init_completion(&barr->done);
	barr->task = current;

	if (worker) {
		head = worker->scheduled.next;
	} else {
		unsigned int *bits = (unsigned int *)&target->data;

		head = target->entry.next;
		linked = *bits & WORK_STRUCT_LINKED;
		atomic_fetch_or(WORK_STRUCT_LINKED, &target->data);
	}
	insert_work(pwq, &barr->work, head, ((unsigned int)WORK_NO_COLOR << WORK_STRUCT_COLOR_SHIFT) | linked);
}

static bool start_flush_work(struct work_struct *work, struct wq_barrier *barr)
	__no_thread_safety_analysis /* the pwq is checked to belong to the locked pool */
{
	struct worker *worker = NULL;
	struct worker_pool *pool;
	struct pool_workqueue *pwq;

	local_irq_disable();
	pool = get_work_pool(work);
	if (!pool) {
		local_irq_enable();
		return false;
	}
	spin_lock(&pool->lock);
	pwq = get_work_pwq(work);
	if (pwq) {
		if (unlikely(pwq->pool != pool))
			goto already_gone;
	} else {
		worker = find_worker_executing_work(pool, work);
		if (!worker)
			goto already_gone;
		pwq = worker->current_pwq;
	}
	check_flush_dependency(pwq->wq, work);
	insert_wq_barrier(pwq, barr, work, worker);
	spin_unlock_irq(&pool->lock);
	return true;
already_gone:
	spin_unlock_irq(&pool->lock);
	return false;
}

static bool __flush_work(struct work_struct *work, bool from_cancel)
{
	struct wq_barrier barr;

	if (WARN_ON(!wq_online))
		return false;
	if (WARN_ON(!work->func))
		return false;
	_cond_resched();
	if (start_flush_work(work, &barr)) {
		wait_for_completion(&barr.done);
		return true;
	}
	return false;
}

bool flush_work(struct work_struct *work)
{
	return __flush_work(work, false);
}
EXPORT_SYMBOL_GPL(flush_work);

bool flush_delayed_work(struct delayed_work *dwork)
{
	local_irq_disable();
	if (del_timer_sync(&dwork->timer))
		__queue_work(dwork->cpu, dwork->wq, &dwork->work);
	local_irq_enable();
	return flush_work(&dwork->work);
}
EXPORT_SYMBOL(flush_delayed_work);

bool flush_rcu_work(struct rcu_work *rwork)
{
	/* No grace-period barrier exists yet: a callback still waiting cannot be flushed. */
	return flush_work(&rwork->work);
}
EXPORT_SYMBOL(flush_rcu_work);

/* Grabbing and cancelling. */

int try_to_grab_pending(struct work_struct *work, bool is_dwork, unsigned long *flags)
	__no_thread_safety_analysis /* locks the item's pool, found at run time, and returns with interrupts off */
{
	struct worker_pool *pool;
	struct pool_workqueue *pwq;

	local_irq_save(*flags);

	if (is_dwork) {
		struct delayed_work *dwork = to_delayed_work(work);

		if (likely(del_timer(&dwork->timer)))
			return 1;
	}

	if (!(atomic_fetch_or(WORK_STRUCT_PENDING, &work->data) & WORK_STRUCT_PENDING))
		return 0;

	pool = get_work_pool(work);
	if (!pool) {
		if (wq_boot_grab(work))
			return 1;
		goto fail;
	}
	spin_lock(&pool->lock);
	pwq = get_work_pwq(work);
	if (pwq && pwq->pool == pool) {
		/* Activate first so that items linked behind it keep nr_active right. */
		if (atomic_read(&work->data) & WORK_STRUCT_DELAYED)
			pwq_activate_delayed_work(work);
		list_del_init(&work->entry);
		pwq_dec_nr_in_flight(pwq, work_color_of((unsigned int)atomic_read(&work->data)));
		set_work_pool_and_keep_pending(work, pool->id);
		spin_unlock(&pool->lock);
		return 1;
	}
	spin_unlock(&pool->lock);
fail:
	local_irq_restore(*flags);
	if (work_is_canceling(work))
		return -ENOENT;
	cpu_relax();
	return -EAGAIN;
}

static DECLARE_WAIT_QUEUE_HEAD(cancel_waitq);

struct cwt_wait {
	wait_queue_entry_t wait;
	struct work_struct *work;
};

static int cwt_wakefn(wait_queue_entry_t *wait, unsigned mode, int sync, void *key)
{
	struct cwt_wait *cwait = container_of(wait, struct cwt_wait, wait);

	if (cwait->work != key)
		return 0;
	return autoremove_wake_function(wait, mode, sync, key);
}

static bool __cancel_work_timer(struct work_struct *work, bool is_dwork)
{
	unsigned long flags;
	int ret;

	do {
		ret = try_to_grab_pending(work, is_dwork, &flags);
		if (unlikely(ret == -ENOENT)) {
			struct cwt_wait cwait;

			init_wait(&cwait.wait);
			cwait.wait.func = cwt_wakefn;
			cwait.work = work;
			prepare_to_wait_exclusive(&cancel_waitq, &cwait.wait, ST_DEEP);
			if (work_is_canceling(work))
				schedule();
			finish_wait(&cancel_waitq, &cwait.wait);
		}
	} while (unlikely(ret < 0));

	mark_work_canceling(work);
	local_irq_restore(flags);

	if (wq_online)
		__flush_work(work, true);

	clear_work_data(work);
	smp_mb();
	if (waitqueue_active(&cancel_waitq))
		__wake_up(&cancel_waitq, ST_NORMAL, 1, work);
	return ret;
}

bool cancel_work_sync(struct work_struct *work)
{
	return __cancel_work_timer(work, false);
}
EXPORT_SYMBOL_GPL(cancel_work_sync);

bool cancel_delayed_work_sync(struct delayed_work *dwork)
{
	return __cancel_work_timer(&dwork->work, true);
}
EXPORT_SYMBOL(cancel_delayed_work_sync);

bool cancel_delayed_work(struct delayed_work *dwork)
{
	unsigned long flags;
	int ret;

	do {
		ret = try_to_grab_pending(&dwork->work, true, &flags);
	} while (unlikely(ret == -EAGAIN));
	if (unlikely(ret < 0))
		return false;
	set_work_pool_and_clear_pending(&dwork->work, get_work_pool_id(&dwork->work));
	local_irq_restore(flags);
	return ret;
}
EXPORT_SYMBOL(cancel_delayed_work);

/* Queries. */

unsigned int work_busy(struct work_struct *work)
{
	struct worker_pool *pool;
	unsigned long flags;
	unsigned int ret = 0;

	if (work_pending(work))
		ret |= WORK_BUSY_PENDING;
	local_irq_save(flags);
	pool = get_work_pool(work);
	if (pool) {
		spin_lock(&pool->lock);
		if (find_worker_executing_work(pool, work))
			ret |= WORK_BUSY_RUNNING;
		spin_unlock(&pool->lock);
	}
	local_irq_restore(flags);
	return ret;
}
EXPORT_SYMBOL_GPL(work_busy);

struct work_struct *current_work(void)
{
	struct worker *worker = current_wq_worker();

	return worker ? worker->current_work : NULL;
}
EXPORT_SYMBOL(current_work);

bool current_is_workqueue_rescuer(void)
{
	struct worker *worker = current_wq_worker();

	return worker && worker->rescue_wq;
}

void set_worker_desc(const char *fmt, ...)
{
	struct worker *worker = current_wq_worker();
	va_list args;

	if (worker) {
		va_start(args, fmt);
		vsnprintf(worker->desc, sizeof(worker->desc), fmt, args);
		va_end(args);
	}
}
EXPORT_SYMBOL_GPL(set_worker_desc);

void print_worker_info(const char *log_lvl, struct task_struct *task)
{
	work_func_t fn = NULL;
	char name[WQ_NAME_LEN] = {};
	char desc[WORKER_DESC_LEN] = {};
	struct pool_workqueue *pwq = NULL;
	struct workqueue_struct *wq = NULL;
	struct worker *worker;

	if (!(task->flags & PF_WQ_WORKER))
		return;
	/* No fault-tolerant kernel read exists yet: the dumper holds the task. */
	worker = (struct worker *)kthread_data(task);
	fn = READ_ONCE(worker->current_func);
	pwq = READ_ONCE(worker->current_pwq);
	if (pwq)
		wq = READ_ONCE(pwq->wq);
	if (wq)
		strscpy(name, wq->name, sizeof(name));
	strscpy(desc, worker->desc, sizeof(desc));
	if (fn || name[0] || desc[0]) {
		printk("%sWorkqueue: %s %pf", log_lvl, name, (void *)fn);
		if (strcmp(name, desc))
			pr_cont(" (%s)", desc);
		pr_cont("\n");
	}
}

void wq_worker_comm(char *buf, size_t size, struct task_struct *task)
{
	ssize_t off = strscpy(buf, task->comm, size);

	if (off < 0)
		return;
	nv::guard<struct mutex> g(&wq_pool_attach_mutex);
	if (task->flags & PF_WQ_WORKER) {
		struct worker *worker = (struct worker *)kthread_data(task);
		struct worker_pool *pool = worker->pool;

		if (pool) {
			nv::guard<spinlock_t, nv::irq> p(&pool->lock);
			if (worker->desc[0] != '\0')
				scnprintf(buf + off, size - (size_t)off, "%c%s", worker->current_work ? '+' : '-',
					  worker->desc);
		}
	}
}

} /* extern "C" */
