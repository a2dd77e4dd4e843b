// SPDX-License-Identifier: GPL-2.0
/*
 * Readiness of epoll items: the wake function hooked on the watched files'
 * queues moves an item onto its set's ready list in constant time, from
 * any context. A scan takes the ready list off under the wq lock and works
 * on it without the lock; wake-ups arriving meanwhile go to ovflist and
 * are merged back afterwards, so none is lost.
 */
#include <norva/fs.h>
#include <norva/guard.h>
#include <norva/list.h>
#include <norva/poll.h>
#include <norva/wait.h>
#include "eventpoll.h"

/* Wakes the pollers of an epoll file (called without the wq lock). */
static void ep_poll_safewake(struct eventpoll *ep)
{
	wake_up_poll(&ep->poll_wait, EPOLLIN);
}

/* Whether an exclusive item consumed a wake-up with this key. */
static bool ep_exclusive_wake(struct epitem *epi, __poll_t pollflags)
{
	switch (pollflags & EPOLLINOUT_BITS) {
	case EPOLLIN:
		return epi->event.events & EPOLLIN;
	case EPOLLOUT:
		return epi->event.events & EPOLLOUT;
	case 0:
		return true;
	default:
		return false;
	}
}

int ep_poll_callback(wait_queue_entry_t *wait, unsigned mode, int sync, void *key)
{
	struct epitem *epi = ep_item_from_wait(wait);
	struct eventpoll *ep = epi->ep;
	__poll_t pollflags = (__poll_t)(unsigned long)key;
	bool pwake = false, ewake = false;

	{
		nv::guard<spinlock_t, nv::irqsave> g(&ep->wq.lock);

		/* A disarmed one-shot item, or a wake-up for events nobody asked for. */
		if (!(epi->event.events & ~EP_PRIVATE_BITS))
			goto out;
		if (pollflags && !(pollflags & epi->event.events))
			goto out;

		/* A scan runs without the lock: park the item on ovflist. */
		if (ep->ovflist != EP_UNACTIVE_PTR) {
			if (epi->next == EP_UNACTIVE_PTR) {
				epi->next = ep->ovflist;
				ep->ovflist = epi;
			}
			goto out;
		}
		if (!ep_is_linked(epi))
			list_add_tail(&epi->rdllink, &ep->rdllist);

		if (waitqueue_active(&ep->wq)) {
			if ((epi->event.events & EPOLLEXCLUSIVE) && !(pollflags & POLLFREE))
				ewake = ep_exclusive_wake(epi, pollflags);
			wake_up_locked(&ep->wq);
		}
		if (waitqueue_active(&ep->poll_wait))
			pwake = true;
	}
	if (pwake)
		ep_poll_safewake(ep);
	if (!(epi->event.events & EPOLLEXCLUSIVE))
		ewake = true;

out:
	if (pollflags & POLLFREE) {
		/* The queue is going away: unhook, and say so to ep_remove. */
		list_del_init(&wait->entry);
		smp_store_release(&container_of(wait, struct eppoll_entry, wait)->whead, nullptr);
	}
	return ewake;
}

void ep_queue_ready(struct eventpoll *ep, struct epitem *epi)
{
	bool pwake = false;

	{
		nv::guard<spinlock_t, nv::irq> g(&ep->wq.lock);
		if (ep_is_linked(epi))
			return;
		list_add_tail(&epi->rdllink, &ep->rdllist);
		if (waitqueue_active(&ep->wq))
			wake_up_locked(&ep->wq);
		pwake = waitqueue_active(&ep->poll_wait);
	}
	if (pwake)
		ep_poll_safewake(ep);
}

/* Takes the target's mtx only outside insertion, where the caller already holds it. */
static __poll_t ep_scan_nested(struct eventpoll *ep, int depth, bool locked)
{
	return ep_scan_ready_list(ep, ep_read_events_proc, &depth, depth, locked);
}

__poll_t ep_item_poll(struct epitem *epi, poll_table *pt, int depth)
{
	struct file *file = epi->ffd.file;
	__poll_t res;

	pt->_key = epi->event.events;
	if (!is_file_epoll(file)) {
		res = file->f_op->poll ? file->f_op->poll(file, pt) : DEFAULT_POLLMASK;
		return res & epi->event.events;
	}
	struct eventpoll *ep = static_cast<struct eventpoll *>(file->private_data);
	poll_wait(file, &ep->poll_wait, pt);
	res = ep_scan_nested(ep, depth, pt && pt->_qproc == ep_ptable_queue_proc);
	return res & epi->event.events;
}

/* The first ready item of a nested set makes it readable; items no longer ready are dropped. */
__poll_t ep_read_events_proc(struct eventpoll *ep, struct list_head *head, void *priv)
{
	struct epitem *epi, *tmp;
	poll_table pt = { nullptr, 0 };
	int depth = *static_cast<int *>(priv) + 1;

	list_for_each_entry_safe(epi, tmp, head, rdllink) {
		if (ep_item_poll(epi, &pt, depth))
			return EPOLLIN | EPOLLRDNORM;
		/* Readiness with no event: the item leaves the list until its next wake-up. */
		list_del_init(&epi->rdllink);
	}
	return 0;
}

/* The mtx is taken here or held by the caller, as ep_locked says. */
__poll_t ep_scan_ready_list(struct eventpoll *ep, ep_scan_proc sproc, void *priv, int depth,
			    bool ep_locked) __no_thread_safety_analysis
{
	__poll_t res;
	bool pwake = false;
	struct epitem *epi, *nepi;
	LIST_HEAD(txlist);

	if (!ep_locked)
		mutex_lock(&ep->mtx);

	spin_lock_irq(&ep->wq.lock);
	list_splice_init(&ep->rdllist, &txlist);
	WRITE_ONCE(ep->ovflist, nullptr);
	spin_unlock_irq(&ep->wq.lock);

	res = sproc(ep, &txlist, priv);

	spin_lock_irq(&ep->wq.lock);
	/* Items that became ready during the scan, newest first. */
	for (nepi = READ_ONCE(ep->ovflist); (epi = nepi) != nullptr; nepi = epi->next, epi->next = EP_UNACTIVE_PTR) {
		if (!ep_is_linked(epi))
			list_add_tail(&epi->rdllink, &ep->rdllist);
	}
	WRITE_ONCE(ep->ovflist, EP_UNACTIVE_PTR);
	list_splice(&txlist, &ep->rdllist);
	if (!list_empty(&ep->rdllist)) {
		if (waitqueue_active(&ep->wq))
			wake_up_locked(&ep->wq);
		pwake = waitqueue_active(&ep->poll_wait);
	}
	spin_unlock_irq(&ep->wq.lock);

	if (!ep_locked)
		mutex_unlock(&ep->mtx);
	if (pwake)
		ep_poll_safewake(ep);
	return res;
}
