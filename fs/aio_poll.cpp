// SPDX-License-Identifier: GPL-2.0
/*
 * One-shot poll requests of AIO: the request waits on the file's single
 * wait queue and completes with the ready mask once one of the requested
 * events is reported, or with 0 when cancelled.
 */
#include <norva/guard.h>
#include <norva/kernel.h>
#include <norva/workqueue.h>
#include "aio_internal.h"

/* Owners of a wait queue freed early announce it with this bit in the key. */
#define AIO_POLLFREE 0x4000
/* The user poll bits a poll request keeps. */
#define AIO_POLL_MASK 0x27ffU

struct aio_poll_table {
	struct poll_table_struct pt;
	struct aio_kiocb *iocb;
	bool queued;
	int error;
};

/*
 * Locks the queue the request waits on, unless the entry already left it
 * (or the queue is being freed): true with the queue's lock held.
 */
static bool poll_iocb_lock_wq(struct poll_iocb *req) __no_thread_safety_analysis /* conditional */
{
	rcu_read_lock();
	wait_queue_head_t *head = smp_load_acquire(&req->head);
	if (head) {
		spin_lock(&head->lock);
		if (!list_empty(&req->wait.entry))
			return true;
		spin_unlock(&head->lock);
	}
	rcu_read_unlock();
	return false;
}

static void poll_iocb_unlock_wq(struct poll_iocb *req) __no_thread_safety_analysis /* pairs with the lock above */
{
	spin_unlock(&req->head->lock);
	rcu_read_unlock();
}

static __poll_t aio_file_poll(struct file *file, poll_table *pt)
{
	if (!file->f_op->poll)
		return DEFAULT_POLLMASK;
	return file->f_op->poll(file, pt);
}

static void aio_poll_complete_work(struct work_struct *work)
{
	struct poll_iocb *req = container_of(work, struct poll_iocb, work);
	struct aio_kiocb *iocb = container_of(req, struct aio_kiocb, poll);
	struct kioctx *ctx = iocb->ki_ctx;
	__poll_t mask = 0;

	if (!READ_ONCE(req->cancelled)) {
		poll_table pt = {nullptr, req->events};
		mask = aio_file_poll(req->file, &pt) & req->events;
	}

	{
		nv::guard<spinlock_t, nv::irq> g(&ctx->ctx_lock);
		if (poll_iocb_lock_wq(req)) {
			if (!mask && !READ_ONCE(req->cancelled)) {
				/* Not ready after all: wait for the next wake-up. */
				if (req->work_need_resched) {
					schedule_work(&req->work);
					req->work_need_resched = false;
				} else {
					req->work_scheduled = false;
				}
				poll_iocb_unlock_wq(req);
				return;
			}
			list_del_init(&req->wait.entry);
			poll_iocb_unlock_wq(req);
		} /* else the queue was freed: complete anyway */
		list_del_init(&iocb->ki_list);
		iocb->ki_res.res = mask & AIO_POLL_MASK;
	}
	iocb_put(iocb);
}

/* Called with ctx_lock held. */
static int aio_poll_cancel(struct kiocb *iocb)
{
	struct aio_kiocb *aiocb = container_of(iocb, struct aio_kiocb, rw);
	struct poll_iocb *req = &aiocb->poll;

	if (poll_iocb_lock_wq(req)) {
		WRITE_ONCE(req->cancelled, true);
		if (!req->work_scheduled) {
			schedule_work(&aiocb->poll.work);
			req->work_scheduled = true;
		}
		poll_iocb_unlock_wq(req);
	} /* else the request is completing already */
	return 0;
}

static void aio_poll_put_work(struct work_struct *work)
{
	struct poll_iocb *req = container_of(work, struct poll_iocb, work);

	iocb_put(container_of(req, struct aio_kiocb, poll));
}

/* The wait-queue callback; runs with the queue's lock held. */
static int aio_poll_wake(struct wait_queue_entry *wait, unsigned mode, int sync, void *key)
	__no_thread_safety_analysis /* ctx_lock only tried, the queue lock held by the waker */
{
	struct poll_iocb *req = container_of(wait, struct poll_iocb, wait);
	struct aio_kiocb *iocb = container_of(req, struct aio_kiocb, poll);
	__poll_t mask = (__poll_t)(unsigned long)key;
	unsigned long flags;

	/* Events the request does not care about. */
	if (mask && !(mask & req->events))
		return 0;

	/*
	 * Complete here when that needs no waiting: the normal lock order is
	 * ctx_lock before the queue lock, so ctx_lock is only tried.
	 */
	if (mask && !req->work_scheduled) {
		local_irq_save(flags);
		if (spin_trylock(&iocb->ki_ctx->ctx_lock)) {
			list_del_init(&iocb->ki_list);
			iocb->ki_res.res = mask & AIO_POLL_MASK;
			list_del_init(&req->wait.entry);
			if (iocb->ki_eventfd) {
				/*
				 * Signalling the eventfd from inside a wake-up
				 * could recurse into this queue: post from a work
				 * item instead.
				 */
				INIT_WORK(&req->work, aio_poll_put_work);
				schedule_work(&req->work);
				spin_unlock(&iocb->ki_ctx->ctx_lock);
				local_irq_restore(flags);
			} else {
				spin_unlock(&iocb->ki_ctx->ctx_lock);
				local_irq_restore(flags);
				iocb_put(iocb);
			}
			return 1;
		}
		local_irq_restore(flags);
	}

	/* Leave the rest to the completion work. */
	if (req->work_scheduled) {
		req->work_need_resched = true;
	} else {
		schedule_work(&req->work);
		req->work_scheduled = true;
	}

	if (mask & AIO_POLLFREE) {
		/* The queue is going away: leave it, after which the request may complete at once. */
		WRITE_ONCE(req->cancelled, true);
		list_del_init(&req->wait.entry);
		smp_store_release(&req->head, nullptr);
	}
	return 1;
}

static void aio_poll_queue_proc(struct file *file, struct wait_queue_head *head,
				struct poll_table_struct *p)
{
	struct aio_poll_table *pt = container_of(p, struct aio_poll_table, pt);

	/* Only one wait queue per file is supported. */
	if (unlikely(pt->queued)) {
		pt->error = -EINVAL;
		return;
	}
	pt->queued = true;
	pt->error = 0;
	pt->iocb->poll.head = head;
	add_wait_queue(head, &pt->iocb->poll.wait);
}

extern "C" int aio_poll(struct aio_kiocb *aiocb, const struct iocb *iocb)
{
	struct kioctx *ctx = aiocb->ki_ctx;
	struct poll_iocb *req = &aiocb->poll;
	struct aio_poll_table apt;
	bool cancel = false;
	__poll_t mask;

	if ((u16)iocb->aio_buf != iocb->aio_buf)
		return -EINVAL;
	if (iocb->aio_offset || iocb->aio_nbytes || iocb->aio_rw_flags)
		return -EINVAL;

	req->events = ((__poll_t)iocb->aio_buf & AIO_POLL_MASK) | EPOLLERR | EPOLLHUP;
	req->head = nullptr;
	req->cancelled = false;
	req->work_scheduled = false;
	req->work_need_resched = false;

	apt.pt._qproc = aio_poll_queue_proc;
	apt.pt._key = req->events;
	apt.iocb = aiocb;
	apt.queued = false;
	apt.error = -EINVAL; /* no queue offered */

	INIT_LIST_HEAD(&req->wait.entry);
	init_waitqueue_func_entry(&req->wait, aio_poll_wake);
	INIT_WORK(&req->work, aio_poll_complete_work);

	mask = aio_file_poll(req->file, &apt.pt) & req->events;
	{
		nv::guard<spinlock_t, nv::irq> g(&ctx->ctx_lock);
		if (likely(apt.queued)) {
			bool on_queue = poll_iocb_lock_wq(req);

			if (!on_queue || req->work_scheduled) {
				/* The wake-up took care of the request already. */
				if (apt.error)
					cancel = true;
				apt.error = 0;
				mask = 0;
			}
			if (mask || apt.error)
				list_del_init(&req->wait.entry);
			else if (cancel)
				WRITE_ONCE(req->cancelled, true);
			else if (on_queue) {
				list_add_tail(&aiocb->ki_list, &ctx->active_reqs);
				aiocb->ki_cancel = aio_poll_cancel;
			}
			if (on_queue)
				poll_iocb_unlock_wq(req);
		}
		if (mask) {
			aiocb->ki_res.res = mask & AIO_POLL_MASK;
			apt.error = 0;
		}
	}
	if (mask)
		iocb_put(aiocb);
	return apt.error;
}
