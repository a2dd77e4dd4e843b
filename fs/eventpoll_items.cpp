// SPDX-License-Identifier: GPL-2.0
/*
 * The item set of an epoll instance: a red-black tree keyed by (file
 * address, descriptor number), insertion with the hooks on the watched
 * file's queues, modification and removal. Each item is charged to the
 * creating user's epoll_watches.
 */
#include <norva/cred.h>
#include <norva/errno.h>
#include <norva/fs.h>
#include <norva/guard.h>
#include <norva/init.h>
#include <norva/list.h>
#include <norva/rculist.h>
#include <norva/slab.h>
#include "eventpoll.h"

static struct kmem_cache *epi_cache;
static struct kmem_cache *pwq_cache;

void __init ep_caches_init(void)
{
	epi_cache = kmem_cache_create("eventpoll_epi", sizeof(struct epitem), 0,
				      SLAB_HWCACHE_ALIGN | SLAB_PANIC | SLAB_ACCOUNT, nullptr);
	pwq_cache = kmem_cache_create("eventpoll_pwq", sizeof(struct eppoll_entry), 0,
				      SLAB_PANIC | SLAB_ACCOUNT, nullptr);
}

static int ep_cmp_ffd(const struct epoll_filefd *p1, const struct file *file, int fd)
{
	if (p1->file != file)
		return p1->file > file ? 1 : -1;
	return p1->fd - fd;
}

struct epitem *ep_find(struct eventpoll *ep, struct file *file, int fd)
{
	struct rb_node *rbp = ep->rbr.rb_root.rb_node;

	while (rbp) {
		struct epitem *epi = rb_entry(rbp, struct epitem, rbn);
		int kcmp = ep_cmp_ffd(&epi->ffd, file, fd);

		if (kcmp > 0)
			rbp = rbp->rb_left;
		else if (kcmp < 0)
			rbp = rbp->rb_right;
		else
			return epi;
	}
	return nullptr;
}

static void ep_rbtree_insert(struct eventpoll *ep, struct epitem *epi) __requires(&ep->mtx)
{
	struct rb_node **p = &ep->rbr.rb_root.rb_node, *parent = nullptr;
	bool leftmost = true;

	while (*p) {
		parent = *p;
		struct epitem *epic = rb_entry(parent, struct epitem, rbn);
		if (ep_cmp_ffd(&epic->ffd, epi->ffd.file, epi->ffd.fd) > 0) {
			p = &parent->rb_left;
		} else {
			p = &parent->rb_right;
			leftmost = false;
		}
	}
	rb_link_node(&epi->rbn, parent, p);
	rb_insert_color_cached(&epi->rbn, &ep->rbr, leftmost);
}

/* Hooks the item being inserted on one queue of its file. */
void ep_ptable_queue_proc(struct file *file, wait_queue_head_t *whead, poll_table *pt)
{
	struct epitem *epi = container_of(pt, struct ep_pqueue, pt)->epi;
	struct eppoll_entry *pwq;

	if (epi->nwait < 0)
		return;
	pwq = static_cast<struct eppoll_entry *>(kmem_cache_alloc(pwq_cache, GFP_KERNEL));
	if (!pwq) {
		epi->nwait = -1;
		return;
	}
	init_waitqueue_func_entry(&pwq->wait, ep_poll_callback);
	pwq->whead = whead;
	pwq->base = epi;
	if (epi->event.events & EPOLLEXCLUSIVE)
		add_wait_queue_exclusive(whead, &pwq->wait);
	else
		add_wait_queue(whead, &pwq->wait);
	list_add_tail(&pwq->llink, &epi->pwqlist);
	epi->nwait++;
}

void ep_unregister_pollwait(struct eventpoll *ep, struct epitem *epi)
{
	while (!list_empty(&epi->pwqlist)) {
		struct eppoll_entry *pwq = list_first_entry(&epi->pwqlist, struct eppoll_entry, llink);

		list_del(&pwq->llink);
		/*
		 * A queue being freed has unhooked the entry and cleared whead;
		 * such a queue (a signal-handler table) is freed after an RCU
		 * grace period, so it stays lockable while we look.
		 */
		rcu_read_lock();
		wait_queue_head_t *whead = smp_load_acquire(&pwq->whead);
		if (whead)
			remove_wait_queue(whead, &pwq->wait);
		rcu_read_unlock();
		kmem_cache_free(pwq_cache, pwq);
	}
}

static void epi_rcu_free(struct rcu_head *head)
{
	kmem_cache_free(epi_cache, container_of(head, struct epitem, rcu));
}

/* Unlinks the item from its file, the tree and the ready list. */
static void ep_unlink(struct eventpoll *ep, struct epitem *epi) __requires(&ep->mtx)
{
	struct file *file = epi->ffd.file;

	{
		nv::guard<spinlock_t> g(&file->f_lock);
		list_del_rcu(&epi->fllink);
	}
	rb_erase_cached(&epi->rbn, &ep->rbr);
	nv::guard<spinlock_t, nv::irq> g(&ep->wq.lock);
	if (ep_is_linked(epi))
		list_del_init(&epi->rdllink);
}

int ep_remove(struct eventpoll *ep, struct epitem *epi)
{
	ep_unregister_pollwait(ep, epi);
	ep_unlink(ep, epi);
	/* The wake-up path walk may still see the item under RCU. */
	call_rcu(&epi->rcu, epi_rcu_free);
	atomic_long_dec(&ep->user->epoll_watches);
	return 0;
}

int ep_insert(struct eventpoll *ep, const struct epoll_event *event, struct file *tfile, int fd,
	      bool full_check)
{
	struct epitem *epi;
	struct ep_pqueue epq;
	__poll_t revents;

	if (atomic_long_read(&ep->user->epoll_watches) >= max_user_watches)
		return -ENOSPC;
	epi = static_cast<struct epitem *>(kmem_cache_alloc(epi_cache, GFP_KERNEL));
	if (!epi)
		return -ENOMEM;
	INIT_LIST_HEAD(&epi->rdllink);
	INIT_LIST_HEAD(&epi->fllink);
	INIT_LIST_HEAD(&epi->pwqlist);
	epi->ep = ep;
	epi->ffd.file = tfile;
	epi->ffd.fd = fd;
	epi->event = *event;
	epi->nwait = 0;
	epi->next = EP_UNACTIVE_PTR;

	{
		nv::guard<spinlock_t> g(&tfile->f_lock);
		list_add_tail_rcu(&epi->fllink, &tfile->f_ep_links);
	}
	ep_rbtree_insert(ep, epi);

	int error = 0;
	if (full_check && reverse_path_check()) {
		error = -EINVAL;
		goto fail;
	}

	/* Hooks the item on every queue of the file and reads its state once. */
	epq.pt._qproc = ep_ptable_queue_proc;
	epq.pt._key = event->events;
	epq.epi = epi;
	revents = ep_item_poll(epi, &epq.pt, 1);
	if (epi->nwait < 0) {
		error = -ENOMEM;
		goto fail;
	}
	atomic_long_inc(&ep->user->epoll_watches);
	if (revents)
		ep_queue_ready(ep, epi);
	return 0;

fail:
	ep_unregister_pollwait(ep, epi);
	ep_unlink(ep, epi);
	call_rcu(&epi->rcu, epi_rcu_free);
	return error;
}

int ep_modify(struct eventpoll *ep, struct epitem *epi, const struct epoll_event *event)
{
	poll_table pt = { nullptr, 0 };

	epi->event.data = event->data;
	/* Seen by ep_poll_callback before the poll below. */
	WRITE_ONCE(epi->event.events, event->events);
	smp_mb();
	if (ep_item_poll(epi, &pt, 1))
		ep_queue_ready(ep, epi);
	return 0;
}
