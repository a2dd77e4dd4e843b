/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The AIO context (kioctx), its ring and the request record shared by the
 * files of fs/aio*: the context and ring (aio.cpp), the free-slot
 * accounting (aio_slots.cpp), submission and completion (aio_submit.cpp),
 * one-shot poll (aio_poll.cpp) and event collection (aio_events.cpp).
 */
#ifndef _FS_AIO_INTERNAL_H
#define _FS_AIO_INTERNAL_H

#include <norva/aio.h>
#include <norva/completion.h>
#include <norva/fs.h>
#include <norva/list.h>
#include <norva/mutex.h>
#include <norva/poll.h>
#include <norva/refcount.h>
#include <norva/spinlock.h>
#include <norva/wait.h>
#include <norva/workqueue.h>

#define AIO_RING_PAGES 8
#define AIO_EVENTS_PER_PAGE (PAGE_SIZE / sizeof(struct io_event))
#define AIO_EVENTS_FIRST_PAGE ((PAGE_SIZE - sizeof(struct aio_ring)) / sizeof(struct io_event))
#define AIO_EVENTS_OFFSET (AIO_EVENTS_PER_PAGE - AIO_EVENTS_FIRST_PAGE)

struct cred;
struct eventfd_ctx;

/* Who waits for the last request of one or more dying contexts. */
struct ctx_rq_wait {
	struct completion comp;
	atomic_t count;
};

struct kioctx_cpu {
	unsigned reqs_available;
};

struct kioctx {
	/*
	 * Plain counters: a context leaves the table under ioctx_lock, and
	 * lookups take their reference under that lock, so freeing needs no
	 * grace period.
	 */
	atomic_t users; /* system calls and the process table */
	atomic_t dead;	/* set once by kill_ioctx */
	atomic_t reqs;	/* one per in-flight request, plus one held by users */

	unsigned long user_id; /* the context ID: the ring's user address */
	struct kioctx_cpu __percpu *cpu;
	unsigned req_batch; /* slots moved between the pool and a CPU at a time */
	unsigned max_reqs;  /* what the caller asked for, charged to aio_nr */
	unsigned nr_events; /* ring slots, the trusted copy of nr */

	unsigned long mmap_base;
	unsigned long mmap_size;
	struct page **ring_pages;
	long nr_pages;

	struct work_struct free_work;
	struct ctx_rq_wait *rq_wait;

	atomic_t reqs_available; /* the shared pool of free slots */

	spinlock_t ctx_lock;
	struct list_head active_reqs __guarded_by(ctx_lock); /* cancellable requests */

	struct mutex ring_lock; /* readers of the ring */
	wait_queue_head_t wait; /* io_getevents */

	spinlock_t completion_lock;
	unsigned tail __guarded_by(completion_lock);
	unsigned completed_events __guarded_by(completion_lock);

	struct page *internal_pages[AIO_RING_PAGES];
	struct file *aio_ring_file;
	unsigned id; /* index in the table */
};

/* The contexts of one address space (mm->ioctx_table, under mm->ioctx_lock). */
struct kioctx_table {
	unsigned nr;
	struct kioctx *table[];
};

struct fsync_iocb {
	struct file *file;
	struct work_struct work;
	bool datasync;
	const struct cred *creds;
};

struct poll_iocb {
	struct file *file;
	struct wait_queue_head *head;
	__poll_t events;
	bool cancelled;
	bool work_scheduled;
	bool work_need_resched;
	struct wait_queue_entry wait;
	struct work_struct work;
};

struct aio_kiocb {
	union {
		struct file *ki_filp;
		struct kiocb rw;
		struct fsync_iocb fsync;
		struct poll_iocb poll;
	};
	struct kioctx *ki_ctx;
	kiocb_cancel_fn *ki_cancel;
	struct io_event ki_res;
	struct list_head ki_list; /* on active_reqs while cancellable */
	refcount_t ki_refcnt;	  /* the submitter and the completion path */
	struct eventfd_ctx *ki_eventfd;
};

__BEGIN_DECLS
/* The request records ("aio_kiocb"). */
extern struct kmem_cache *kiocb_cachep;

/* The live context with a users reference, or NULL; put_ioctx drops it. */
struct kioctx *lookup_ioctx(unsigned long ctx_id);
void put_ioctx(struct kioctx *ctx);
/* A reference for one request; the last one after a kill frees the context. */
void get_ioctx_reqs(struct kioctx *ctx);
void put_ioctx_reqs(struct kioctx *ctx);

/* Free-slot accounting. */
bool get_reqs_available(struct kioctx *ctx);
void put_reqs_available(struct kioctx *ctx, unsigned nr);
void refill_reqs_available(struct kioctx *ctx, unsigned head, unsigned tail)
	__requires(ctx->completion_lock);
void user_refill_reqs_available(struct kioctx *ctx);

/* Requests. */
void iocb_put(struct aio_kiocb *iocb);
int aio_poll(struct aio_kiocb *aiocb, const struct iocb *iocb);
long do_io_getevents(aio_context_t ctx_id, long min_nr, long nr, struct io_event __user *events,
		     struct timespec64 *ts);
__END_DECLS

#endif /* _FS_AIO_INTERNAL_H */
