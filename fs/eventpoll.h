/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The records of the epoll sets, shared by its files: the instance, its
 * items (one per watched file and descriptor number) and the wait-queue
 * hooks of each item.
 *
 * Lock order: epmutex, an instance's mtx, (nested) a watched instance's
 * mtx, then the instance's wq lock (interrupts off). The wq lock guards
 * the ready list, ovflist and the ready linkage of the items; mtx guards
 * the tree and the item set.
 */
#ifndef _FS_EVENTPOLL_H
#define _FS_EVENTPOLL_H

#include <norva/eventpoll.h>
#include <norva/mutex.h>
#include <norva/poll.h>
#include <norva/rbtree.h>
#include <norva/rcupdate.h>
#include <norva/wait.h>

/* ovflist and an item's next while no scan runs. */
#define EP_UNACTIVE_PTR ((struct epitem *)-1L)

/* The private item flags. */
#define EP_PRIVATE_BITS (EPOLLWAKEUP | EPOLLONESHOT | EPOLLET | EPOLLEXCLUSIVE)
#define EPOLLINOUT_BITS (EPOLLIN | EPOLLOUT)
#define EPOLLEXCLUSIVE_OK_BITS \
	(EPOLLINOUT_BITS | EPOLLERR | EPOLLHUP | EPOLLWAKEUP | EPOLLET | EPOLLEXCLUSIVE)
/* Passed to wake functions by a wait queue about to be freed. */
#define POLLFREE 0x4000

/* Nesting limit of the loop check and the wake-up path walk. */
#define EP_MAX_NESTS 4

struct eventpoll;

struct epoll_filefd {
	struct file *file; /* not referenced by the item */
	int fd;
};

/* One hook of an item on a wait queue of its file. */
struct eppoll_entry {
	struct list_head llink;
	struct epitem *base;
	wait_queue_entry_t wait;
	/* The queue; null (release) once the queue is being freed. */
	wait_queue_head_t *whead;
};

struct epitem {
	union {
		struct rb_node rbn;
		struct rcu_head rcu;
	};
	struct list_head rdllink; /* self-linked when not ready */
	struct epitem *next;      /* on ovflist; EP_UNACTIVE_PTR when not */
	struct epoll_filefd ffd;
	int nwait; /* hooked queues; -1 when hooking failed */
	struct list_head pwqlist;
	struct eventpoll *ep;
	struct list_head fllink; /* in the watched file's f_ep_links */
	struct epoll_event event;
};

struct eventpoll {
	struct mutex mtx;
	wait_queue_head_t wq;        /* tasks in epoll_wait */
	wait_queue_head_t poll_wait; /* pollers of the epoll file itself */
	struct list_head rdllist __guarded_by(wq.lock);
	struct rb_root_cached rbr;
	struct epitem *ovflist __guarded_by(wq.lock);
	struct user_struct *user;
	struct file *file;
	u64 gen; /* loop_check_gen when the loop check last visited */
};

/* The poll table of an insertion: hooks the item on each queue the file offers. */
struct ep_pqueue {
	poll_table pt;
	struct epitem *epi;
};

/* The callback of a ready-list scan: runs without the wq lock, with mtx held. */
typedef __poll_t (*ep_scan_proc)(struct eventpoll *ep, struct list_head *head, void *priv);

extern struct mutex epmutex;
extern long max_user_watches;

static inline struct epitem *ep_item_from_wait(wait_queue_entry_t *p)
{
	return container_of(p, struct eppoll_entry, wait)->base;
}

static inline bool ep_is_linked(struct epitem *epi)
{
	return !list_empty(&epi->rdllink);
}

/* Whether events are available or being delivered. */
static inline bool ep_events_available(struct eventpoll *ep) __requires(&ep->wq.lock)
{
	return !list_empty(&ep->rdllist) || ep->ovflist != EP_UNACTIVE_PTR;
}

/* eventpoll_ready.cpp: readiness. */
__poll_t ep_scan_ready_list(struct eventpoll *ep, ep_scan_proc sproc, void *priv, int depth,
			    bool ep_locked);
__poll_t ep_item_poll(struct epitem *epi, poll_table *pt, int depth);
__poll_t ep_read_events_proc(struct eventpoll *ep, struct list_head *head, void *priv);
/* The wake function of the hooks: queues the item, wakes one waiter. */
int ep_poll_callback(wait_queue_entry_t *wait, unsigned mode, int sync, void *key);
/* The item became ready by other means than a wake-up: queue it and wake one waiter. */
void ep_queue_ready(struct eventpoll *ep, struct epitem *epi);

/* eventpoll_items.cpp: the item set and its hooks. */
void ep_caches_init(void);
void ep_ptable_queue_proc(struct file *file, wait_queue_head_t *whead, poll_table *pt);
struct epitem *ep_find(struct eventpoll *ep, struct file *file, int fd) __requires(&ep->mtx);
int ep_insert(struct eventpoll *ep, const struct epoll_event *event, struct file *tfile, int fd,
	      bool full_check) __requires(&ep->mtx);
int ep_modify(struct eventpoll *ep, struct epitem *epi, const struct epoll_event *event)
	__requires(&ep->mtx);
int ep_remove(struct eventpoll *ep, struct epitem *epi) __requires(&ep->mtx);
void ep_unregister_pollwait(struct eventpoll *ep, struct epitem *epi);

/* eventpoll_loop.cpp: the loop and wake-up path checks. */
extern u64 loop_check_gen;
int ep_loop_check(struct eventpoll *ep, struct file *file) __requires(&epmutex);
/* The wake-up paths of the files on tfile_check_list; with epmutex held (full checks only). */
int reverse_path_check(void);
void ep_tfile_check_add(struct file *file) __requires(&epmutex);
void clear_tfile_check_list(void) __requires(&epmutex);

#endif /* _FS_EVENTPOLL_H */
