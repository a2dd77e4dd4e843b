// SPDX-License-Identifier: GPL-2.0
/*
 * AIO requests: io_submit turns user iocbs into requests (reads, writes,
 * their vectored forms, fsync, fdatasync and one-shot poll), each of which
 * posts exactly one io_event into the ring when its last reference goes;
 * io_cancel cancels a request that registered a cancel operation.
 */
#include <norva/aio.h>
#include <norva/capability.h>
#include <norva/cred.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/file.h>
#include <norva/fs.h>
#include <norva/guard.h>
#include <norva/highmem.h>
#include <norva/kernel.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/slab.h>
#include <norva/uaccess.h>
#include <norva/uio.h>
#include "aio_internal.h"
#if __has_include(<norva/eventfd.h>)
#include <norva/eventfd.h>
#define AIO_HAVE_EVENTFD 1
#endif

/* iovecs of a vectored request kept on the stack. */
#define AIO_FASTIOV 8

/* ------------------------------------------------------------------ */
/* Completion. */

/* Posts the request's event into the ring and wakes the collectors. */
static void aio_complete(struct aio_kiocb *iocb)
{
	struct kioctx *ctx = iocb->ki_ctx;
	unsigned tail, pos, head;

	{
		nv::guard<spinlock_t, nv::irqsave> g(&ctx->completion_lock);

		tail = ctx->tail;
		pos = tail + AIO_EVENTS_OFFSET;
		if (++tail >= ctx->nr_events)
			tail = 0;

		struct io_event *ev_page =
			(struct io_event *)kmap_atomic(ctx->ring_pages[pos / AIO_EVENTS_PER_PAGE]);
		ev_page[pos % AIO_EVENTS_PER_PAGE] = iocb->ki_res;
		kunmap_atomic(ev_page);

		/* The event is visible before the tail that covers it. */
		smp_wmb();
		ctx->tail = tail;

		struct aio_ring *ring = (struct aio_ring *)kmap_atomic(ctx->ring_pages[0]);
		head = ring->head;
		ring->tail = tail;
		kunmap_atomic(ring);

		ctx->completed_events++;
		if (ctx->completed_events > 1)
			refill_reqs_available(ctx, head, tail);
	}

#ifdef AIO_HAVE_EVENTFD
	if (iocb->ki_eventfd)
		eventfd_signal(iocb->ki_eventfd, 1);
#endif
	/* Pairs with the waiter's state change before it checks the ring. */
	smp_mb();
	if (waitqueue_active(&ctx->wait))
		wake_up(&ctx->wait);
}

static void iocb_destroy(struct aio_kiocb *iocb)
{
#ifdef AIO_HAVE_EVENTFD
	if (iocb->ki_eventfd)
		eventfd_ctx_put(iocb->ki_eventfd);
#endif
	if (iocb->ki_filp)
		fput(iocb->ki_filp);
	put_ioctx_reqs(iocb->ki_ctx);
	kmem_cache_free(kiocb_cachep, iocb);
}

extern "C" void iocb_put(struct aio_kiocb *iocb)
{
	if (refcount_dec_and_test(&iocb->ki_refcnt)) {
		aio_complete(iocb);
		iocb_destroy(iocb);
	}
}

extern "C" void kiocb_set_cancel_fn(struct kiocb *iocb, kiocb_cancel_fn *cancel)
{
	struct aio_kiocb *req = container_of(iocb, struct aio_kiocb, rw);
	struct kioctx *ctx = req->ki_ctx;

	if (WARN_ON_ONCE(!list_empty(&req->ki_list)))
		return;
	nv::guard<spinlock_t, nv::irqsave> g(&ctx->ctx_lock);
	list_add_tail(&req->ki_list, &ctx->active_reqs);
	req->ki_cancel = cancel;
}

/* ------------------------------------------------------------------ */
/* Reads and writes. */

static void aio_remove_iocb(struct aio_kiocb *iocb)
{
	struct kioctx *ctx = iocb->ki_ctx;

	nv::guard<spinlock_t, nv::irqsave> g(&ctx->ctx_lock);
	list_del(&iocb->ki_list);
}

static void aio_complete_rw(struct kiocb *kiocb, long res, long res2)
{
	struct aio_kiocb *iocb = container_of(kiocb, struct aio_kiocb, rw);

	if (!list_empty_careful(&iocb->ki_list))
		aio_remove_iocb(iocb);

	if (kiocb->ki_flags & KI_WRITE) {
		struct inode *inode = file_inode(kiocb->ki_filp);

		if (S_ISREG(inode->i_mode))
			sb_end_write(inode->i_sb);
	}
	iocb->ki_res.res = res;
	iocb->ki_res.res2 = res2;
	iocb_put(iocb);
}

/* The block layer's rule for a requested I/O priority (class in bits 13-15). */
static int aio_ioprio_check(u16 ioprio)
{
	unsigned cls = ioprio >> 13, data = ioprio & 0x1fff;

	switch (cls) {
	case 1: /* real time */
		if (!capable(CAP_SYS_ADMIN) && !capable(CAP_SYS_NICE))
			return -EPERM;
		fallthrough;
	case 2: /* best effort */
		return data >= 8 ? -EINVAL : 0;
	case 3: /* idle */
		return 0;
	case 0:
		return data ? -EINVAL : 0;
	default:
		return -EINVAL;
	}
}

static int aio_prep_rw(struct kiocb *req, const struct iocb *iocb)
{
	int ret;

	req->ki_complete = aio_complete_rw;
	req->private_ = nullptr;
	req->ki_pos = iocb->aio_offset;
	req->ki_flags = iocb_flags(req->ki_filp);
	if (iocb->aio_flags & IOCB_FLAG_RESFD)
		req->ki_flags |= KI_EVENTFD;
	enum rw_hint hint = req->ki_filp->f_write_hint;
	if (hint == WRITE_LIFE_NOT_SET)
		hint = (enum rw_hint)file_inode(req->ki_filp)->i_write_hint;
	req->ki_hint = (unsigned)hint > 0xFFFF ? 0 : (u16)hint;
	if (iocb->aio_flags & IOCB_FLAG_IOPRIO) {
		ret = aio_ioprio_check((u16)iocb->aio_reqprio);
		if (ret) {
			pr_debug("aio ioprio check cap error: %d\n", ret);
			return ret;
		}
		req->ki_ioprio = (u16)iocb->aio_reqprio;
	} else {
		req->ki_ioprio = 0;
	}

	ret = kiocb_set_rw_flags(req, (rwf_t)iocb->aio_rw_flags);
	if (unlikely(ret))
		return ret;
	/* Polled completion is not offered: the request completes normally. */
	req->ki_flags &= ~KI_HIPRI;
	return 0;
}

static ssize_t aio_setup_rw(int rw, const struct iocb *iocb, struct iovec **iovec, bool vectored,
			    struct iov_iter *iter)
{
	void __user *buf = (void __user *)(uintptr_t)iocb->aio_buf;
	size_t len = (size_t)iocb->aio_nbytes;

	if (!vectored) {
		ssize_t ret = import_single_range(rw, buf, len, *iovec, iter);
		*iovec = nullptr;
		return ret;
	}
	return import_iovec(rw, (const struct iovec __user *)buf, (unsigned)len, AIO_FASTIOV, iovec,
			    iter);
}

static void aio_rw_done(struct kiocb *req, ssize_t ret)
{
	switch (ret) {
	case -EIOCBQUEUED:
		break;
	case -ERESTARTSYS:
	case -ERESTARTNOINTR:
	case -ERESTARTNOHAND:
	case -ERESTART_RESTARTBLOCK:
		/* There is no way to restart an asynchronous request. */
		ret = -EINTR;
		fallthrough;
	default:
		req->ki_complete(req, (long)ret, 0);
	}
}

static int aio_rw(struct kiocb *req, const struct iocb *iocb, bool vectored, int rw)
{
	struct iovec inline_vecs[AIO_FASTIOV], *iovec = inline_vecs;
	struct iov_iter iter;
	struct file *file = req->ki_filp;
	int ret;

	ret = aio_prep_rw(req, iocb);
	if (ret)
		return ret;
	if (rw == READ) {
		if (unlikely(!(file->f_mode & FM_READ)))
			return -EBADF;
		if (unlikely(!file->f_op->read_iter))
			return -EINVAL;
	} else {
		if (unlikely(!(file->f_mode & FM_WRITE)))
			return -EBADF;
		if (unlikely(!file->f_op->write_iter))
			return -EINVAL;
	}

	ssize_t sret = aio_setup_rw(rw, iocb, &iovec, vectored, &iter);
	if (sret < 0)
		return (int)sret;
	ret = rw_verify_area(rw, file, &req->ki_pos, iov_iter_count(&iter));
	if (!ret) {
		if (rw == READ) {
			aio_rw_done(req, file->f_op->read_iter(req, &iter));
		} else {
			/* aio_complete_rw releases the freeze protection. */
			if (S_ISREG(file_inode(file)->i_mode))
				sb_start_write(file_inode(file)->i_sb);
			req->ki_flags |= KI_WRITE;
			aio_rw_done(req, file->f_op->write_iter(req, &iter));
		}
	}
	kfree(iovec);
	return ret;
}

/* ------------------------------------------------------------------ */
/* fsync and fdatasync, run on the system workqueue under the submitter's credentials. */

static void aio_fsync_work(struct work_struct *work)
{
	struct aio_kiocb *iocb = container_of(work, struct aio_kiocb, fsync.work);
	const struct cred *old_cred = override_creds(iocb->fsync.creds);

	iocb->ki_res.res = vfs_fsync_range(iocb->fsync.file, 0, LLONG_MAX, iocb->fsync.datasync);
	revert_creds(old_cred);
	put_cred(iocb->fsync.creds);
	iocb_put(iocb);
}

static int aio_fsync(struct fsync_iocb *req, const struct iocb *iocb, bool datasync)
{
	if (unlikely(iocb->aio_buf || iocb->aio_offset || iocb->aio_nbytes || iocb->aio_rw_flags))
		return -EINVAL;
	if (unlikely(!req->file->f_op->fsync))
		return -EINVAL;

	req->creds = prepare_creds();
	if (!req->creds)
		return -ENOMEM;
	req->datasync = datasync;
	INIT_WORK(&req->work, aio_fsync_work);
	schedule_work(&req->work);
	return 0;
}

/* ------------------------------------------------------------------ */
/* Submission. */

static struct aio_kiocb *aio_get_req(struct kioctx *ctx)
{
	struct aio_kiocb *req = (struct aio_kiocb *)kmem_cache_alloc(kiocb_cachep, GFP_KERNEL);

	if (unlikely(!req))
		return nullptr;
	get_ioctx_reqs(ctx);
	req->ki_ctx = ctx;
	INIT_LIST_HEAD(&req->ki_list);
	refcount_set(&req->ki_refcnt, 2);
	req->ki_eventfd = nullptr;
	req->ki_cancel = nullptr;
	return req;
}

static int aio_get_eventfd(struct aio_kiocb *req, int fd)
{
#ifdef AIO_HAVE_EVENTFD
	struct eventfd_ctx *eventfd = eventfd_ctx_fdget(fd);

	if (IS_ERR(eventfd))
		return (int)PTR_ERR(eventfd);
	req->ki_eventfd = eventfd;
	return 0;
#else
	/* No event counters in this system: no descriptor can be one. */
	struct file *file = fget((unsigned)fd);

	if (!file)
		return -EBADF;
	fput(file);
	return -EINVAL;
#endif
}

static int __io_submit_one(struct kioctx *ctx, const struct iocb *iocb, struct iocb __user *user_iocb,
			   struct aio_kiocb *req)
{
	req->ki_filp = fget(iocb->aio_fildes);
	if (unlikely(!req->ki_filp))
		return -EBADF;

	if (iocb->aio_flags & IOCB_FLAG_RESFD) {
		int ret = aio_get_eventfd(req, (int)iocb->aio_resfd);
		if (ret)
			return ret;
	}

	u32 zero = 0;
	if (unlikely(copy_to_user(&user_iocb->aio_key, &zero, sizeof(zero)))) {
		pr_debug("EFAULT: aio_key\n");
		return -EFAULT;
	}

	req->ki_res.obj = (u64)(uintptr_t)user_iocb;
	req->ki_res.data = iocb->aio_data;
	req->ki_res.res = 0;
	req->ki_res.res2 = 0;

	switch (iocb->aio_lio_opcode) {
	case IOCB_CMD_PREAD:
		return aio_rw(&req->rw, iocb, false, READ);
	case IOCB_CMD_PWRITE:
		return aio_rw(&req->rw, iocb, false, WRITE);
	case IOCB_CMD_PREADV:
		return aio_rw(&req->rw, iocb, true, READ);
	case IOCB_CMD_PWRITEV:
		return aio_rw(&req->rw, iocb, true, WRITE);
	case IOCB_CMD_FSYNC:
		return aio_fsync(&req->fsync, iocb, false);
	case IOCB_CMD_FDSYNC:
		return aio_fsync(&req->fsync, iocb, true);
	case IOCB_CMD_POLL:
		return aio_poll(req, iocb);
	default:
		pr_debug("invalid aio operation %d\n", iocb->aio_lio_opcode);
		return -EINVAL;
	}
}

static int io_submit_one(struct kioctx *ctx, struct iocb __user *user_iocb)
{
	struct iocb iocb;

	if (unlikely(copy_from_user(&iocb, user_iocb, sizeof(iocb))))
		return -EFAULT;

	if (unlikely(iocb.aio_reserved2)) {
		pr_debug("EINVAL: reserve field set\n");
		return -EINVAL;
	}
	/* Buffers and sizes that do not fit this machine's words. */
	if (unlikely((iocb.aio_buf != (u64)(unsigned long)iocb.aio_buf) ||
		     (iocb.aio_nbytes != (u64)(size_t)iocb.aio_nbytes) ||
		     ((ssize_t)iocb.aio_nbytes < 0))) {
		pr_debug("EINVAL: overflow check\n");
		return -EINVAL;
	}

	if (!get_reqs_available(ctx))
		return -EAGAIN;

	struct aio_kiocb *req = aio_get_req(ctx);
	if (unlikely(!req)) {
		put_reqs_available(ctx, 1);
		return -EAGAIN;
	}
	req->ki_filp = nullptr;

	int err = __io_submit_one(ctx, &iocb, user_iocb, req);

	/* The submitter's reference: the last one posts the event. */
	iocb_put(req);

	/* A refused request posts no event: it only gives its slot back. */
	if (unlikely(err)) {
		iocb_destroy(req);
		put_reqs_available(ctx, 1);
	}
	return err;
}

extern "C" {

long sys_io_submit(aio_context_t ctx_id, long nr, struct iocb __user *__user *iocbpp)
{
	long ret = 0;
	int i = 0;

	if (unlikely(nr < 0))
		return -EINVAL;

	struct kioctx *ctx = lookup_ioctx(ctx_id);
	if (unlikely(!ctx)) {
		pr_debug("EINVAL: invalid context id\n");
		return -EINVAL;
	}

	if (nr > (long)ctx->nr_events)
		nr = (long)ctx->nr_events;

	for (i = 0; i < nr; i++) {
		struct iocb __user *user_iocb;

		if (unlikely(copy_from_user(&user_iocb, iocbpp + i, sizeof(user_iocb)))) {
			ret = -EFAULT;
			break;
		}
		ret = io_submit_one(ctx, user_iocb);
		if (ret)
			break;
	}

	put_ioctx(ctx);
	return i ? i : ret;
}

long sys_io_cancel(aio_context_t ctx_id, struct iocb __user *iocb, struct io_event __user *result)
{
	u64 obj = (u64)(uintptr_t)iocb;
	u32 key;
	int ret = -EINVAL;

	if (unlikely(copy_from_user(&key, &iocb->aio_key, sizeof(key))))
		return -EFAULT;
	if (unlikely(key != 0))
		return -EINVAL;

	struct kioctx *ctx = lookup_ioctx(ctx_id);
	if (unlikely(!ctx))
		return -EINVAL;

	{
		nv::guard<spinlock_t, nv::irq> g(&ctx->ctx_lock);
		struct aio_kiocb *kiocb;

		list_for_each_entry (kiocb, &ctx->active_reqs, ki_list) {
			if (kiocb->ki_res.obj == obj) {
				ret = kiocb->ki_cancel(&kiocb->rw);
				list_del_init(&kiocb->ki_list);
				break;
			}
		}
	}

	/* The outcome always arrives as an event in the ring. */
	if (!ret)
		ret = -EINPROGRESS;
	put_ioctx(ctx);
	return ret;
}

} /* extern "C" */
