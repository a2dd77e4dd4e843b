// SPDX-License-Identifier: GPL-2.0
/*
 * Event counters behind descriptors. The count and every wake-up are
 * changed under the wait queue's lock with interrupts off, so kernel users
 * may signal from interrupt context. Readers and writers wait as
 * non-exclusive waiters and re-check under the lock.
 *
 * A read whose copy to the user faults gives the taken value back, so a
 * bad buffer never loses the count.
 */
#include <norva/anon_inodes.h>
#include <norva/bug.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/eventfd.h>
#include <norva/export.h>
#include <norva/fcntl.h>
#include <norva/file.h>
#include <norva/fs.h>
#include <norva/guard.h>
#include <norva/kref.h>
#include <norva/percpu.h>
#include <norva/poll.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/seq_file.h>
#include <norva/slab.h>
#include <norva/uaccess.h>
#include <norva/wait.h>

#define EVENTFD_MAX 0xFFFFFFFFFFFFFFFFULL

struct eventfd_ctx {
	struct kref kref;
	wait_queue_head_t wqh;
	u64 count __guarded_by(wqh.lock);
	unsigned int flags;
};

/* Non-zero while this CPU runs eventfd_signal's wake-up. */
static DEFINE_PER_CPU(int, eventfd_wake_count);

static void eventfd_free(struct kref *kref)
{
	kfree(container_of(kref, struct eventfd_ctx, kref));
}

static void wake_locked(struct eventfd_ctx *ctx, __poll_t key) __requires(&ctx->wqh.lock)
{
	if (waitqueue_active(&ctx->wqh))
		__wake_up_locked_key(&ctx->wqh, ST_NORMAL, (void *)(unsigned long)key);
}

/* Adds up to n without reaching past the ceiling; the amount added. */
static u64 eventfd_add_locked(struct eventfd_ctx *ctx, u64 n) __requires(&ctx->wqh.lock)
{
	if (EVENTFD_MAX - ctx->count < n)
		n = EVENTFD_MAX - ctx->count;
	ctx->count += n;
	wake_locked(ctx, EPOLLIN);
	return n;
}

static void eventfd_ctx_do_read(struct eventfd_ctx *ctx, u64 *cnt) __requires(&ctx->wqh.lock)
{
	*cnt = (ctx->flags & EFD_SEMAPHORE) ? 1 : ctx->count;
	ctx->count -= *cnt;
}

/* A read can take something, or a write of ucnt fits below the ceiling. */
static bool eventfd_ready(struct eventfd_ctx *ctx, bool write, u64 ucnt) __requires(&ctx->wqh.lock)
{
	return write ? EVENTFD_MAX - ctx->count > ucnt : ctx->count > 0;
}

/* 8 once eventfd_ready holds, -EAGAIN for a non-blocking file, -ERESTARTSYS on a signal. */
static ssize_t eventfd_wait_locked(struct eventfd_ctx *ctx, struct file *file, bool write, u64 ucnt)
	__requires(&ctx->wqh.lock)
{
	int err;

	if (eventfd_ready(ctx, write, ucnt))
		return 8;
	if (file->f_flags & O_NONBLOCK)
		return -EAGAIN;
	err = wait_event_interruptible_locked_irq(ctx->wqh, eventfd_ready(ctx, write, ucnt));
	return err ? err : 8;
}

extern "C" {

u64 eventfd_signal(struct eventfd_ctx *ctx, u64 n)
{
	/* A wake function that signals an eventfd in turn would recurse without bound. */
	if (WARN_ON_ONCE(this_cpu_read(eventfd_wake_count)))
		return 0;

	nv::guard<spinlock_t, nv::irqsave> g(&ctx->wqh.lock);
	this_cpu_inc(eventfd_wake_count);
	n = eventfd_add_locked(ctx, n);
	this_cpu_dec(eventfd_wake_count);
	return n;
}
EXPORT_SYMBOL_GPL(eventfd_signal);

void eventfd_ctx_put(struct eventfd_ctx *ctx)
{
	kref_put(&ctx->kref, eventfd_free);
}
EXPORT_SYMBOL_GPL(eventfd_ctx_put);

int eventfd_ctx_remove_wait_queue(struct eventfd_ctx *ctx, wait_queue_entry_t *wait, u64 *cnt)
{
	nv::guard<spinlock_t, nv::irqsave> g(&ctx->wqh.lock);
	eventfd_ctx_do_read(ctx, cnt);
	__remove_wait_queue(&ctx->wqh, wait);
	if (*cnt != 0)
		wake_locked(ctx, EPOLLOUT);
	return *cnt != 0 ? 0 : -EAGAIN;
}
EXPORT_SYMBOL_GPL(eventfd_ctx_remove_wait_queue);

} /* extern "C" */

static int eventfd_release(struct inode *inode, struct file *file)
{
	struct eventfd_ctx *ctx = static_cast<struct eventfd_ctx *>(file->private_data);

	/* Pollers (epoll items, kernel users) learn that the file is gone. */
	wake_up_poll(&ctx->wqh, EPOLLHUP);
	eventfd_ctx_put(ctx);
	return 0;
}

static __poll_t eventfd_poll(struct file *file, poll_table *wait)
{
	struct eventfd_ctx *ctx = static_cast<struct eventfd_ctx *>(file->private_data);
	__poll_t events = 0;
	u64 count;

	poll_wait(file, &ctx->wqh, wait);
	/* The registration took the lock, which orders this read against later changes. */
	count = READ_ONCE(*const_cast<const u64 *>(&ctx->count));
	if (count > 0)
		events |= EPOLLIN;
	if (count == EVENTFD_MAX)
		events |= EPOLLERR;
	if (EVENTFD_MAX - 1 > count)
		events |= EPOLLOUT;
	return events;
}

static ssize_t eventfd_read(struct file *file, char __user *buf, size_t count, loff_t *ppos)
{
	struct eventfd_ctx *ctx = static_cast<struct eventfd_ctx *>(file->private_data);
	ssize_t res;
	u64 ucnt = 0;

	if (count < sizeof(ucnt))
		return -EINVAL;
	{
		nv::guard<spinlock_t, nv::irq> g(&ctx->wqh.lock);
		res = eventfd_wait_locked(ctx, file, false, 0);
		if (res != sizeof(ucnt))
			return res;
		eventfd_ctx_do_read(ctx, &ucnt);
		wake_locked(ctx, EPOLLOUT);
	}
	if (copy_to_user(buf, &ucnt, sizeof(ucnt))) {
		/* Give the value back: a bad buffer must not consume the count. */
		nv::guard<spinlock_t, nv::irq> g(&ctx->wqh.lock);
		eventfd_add_locked(ctx, ucnt);
		return -EFAULT;
	}
	return res;
}

static ssize_t eventfd_write(struct file *file, const char __user *buf, size_t count, loff_t *ppos)
{
	struct eventfd_ctx *ctx = static_cast<struct eventfd_ctx *>(file->private_data);
	ssize_t res;
	u64 ucnt;

	if (count < sizeof(ucnt))
		return -EINVAL;
	if (copy_from_user(&ucnt, buf, sizeof(ucnt)))
		return -EFAULT;
	if (ucnt == EVENTFD_MAX)
		return -EINVAL;

	nv::guard<spinlock_t, nv::irq> g(&ctx->wqh.lock);
	res = eventfd_wait_locked(ctx, file, true, ucnt);
	if (res == sizeof(ucnt)) {
		ctx->count += ucnt;
		wake_locked(ctx, EPOLLIN);
	}
	return res;
}

static void eventfd_show_fdinfo(struct seq_file *m, struct file *f)
{
	struct eventfd_ctx *ctx = static_cast<struct eventfd_ctx *>(f->private_data);
	u64 count;

	{
		nv::guard<spinlock_t, nv::irq> g(&ctx->wqh.lock);
		count = ctx->count;
	}
	seq_printf(m, "eventfd-count: %16llx\n", (unsigned long long)count);
}

static const struct file_operations eventfd_fops = {
	.llseek = noop_llseek,
	.read = eventfd_read,
	.write = eventfd_write,
	.poll = eventfd_poll,
	.release = eventfd_release,
	.show_fdinfo = eventfd_show_fdinfo,
};

extern "C" {

struct eventfd_ctx *eventfd_ctx_fileget(struct file *file)
{
	struct eventfd_ctx *ctx;

	if (file->f_op != &eventfd_fops)
		return (struct eventfd_ctx *)ERR_PTR(-EINVAL);
	ctx = static_cast<struct eventfd_ctx *>(file->private_data);
	kref_get(&ctx->kref);
	return ctx;
}
EXPORT_SYMBOL_GPL(eventfd_ctx_fileget);

struct file *eventfd_fget(int fd)
{
	struct file *file = fget((unsigned int)fd);

	if (!file)
		return (struct file *)ERR_PTR(-EBADF);
	if (file->f_op != &eventfd_fops) {
		fput(file);
		return (struct file *)ERR_PTR(-EINVAL);
	}
	return file;
}
EXPORT_SYMBOL_GPL(eventfd_fget);

struct eventfd_ctx *eventfd_ctx_fdget(int fd)
{
	struct eventfd_ctx *ctx;
	struct fd f = fdget((unsigned int)fd);

	if (!f.file)
		return (struct eventfd_ctx *)ERR_PTR(-EBADF);
	ctx = eventfd_ctx_fileget(f.file);
	fdput(f);
	return ctx;
}
EXPORT_SYMBOL_GPL(eventfd_ctx_fdget);

} /* extern "C" */

static int do_eventfd(unsigned int count, int flags)
{
	struct eventfd_ctx *ctx;
	int fd;

	if (flags & ~EFD_FLAGS_SET)
		return -EINVAL;
	ctx = static_cast<struct eventfd_ctx *>(kmalloc(sizeof(*ctx), GFP_KERNEL));
	if (!ctx)
		return -ENOMEM;
	kref_init(&ctx->kref);
	init_waitqueue_head(&ctx->wqh);
	{
		nv::guard<spinlock_t, nv::irq> g(&ctx->wqh.lock);
		ctx->count = count;
	}
	ctx->flags = (unsigned int)flags;
	fd = anon_inode_getfd("[eventfd]", &eventfd_fops, ctx,
			      O_RDWR | (flags & EFD_SHARED_FCNTL_FLAGS));
	if (fd < 0)
		kfree(ctx);
	return fd;
}

extern "C" long sys_eventfd2(unsigned int count, int flags)
{
	return do_eventfd(count, flags);
}

extern "C" long sys_eventfd(unsigned int count)
{
	return do_eventfd(count, 0);
}
