// SPDX-License-Identifier: GPL-2.0
/*
 * Address-space events of userfault descriptors: fork (with a new
 * descriptor for the child), mremap of registered memory, madvise removal
 * and unmapping are reported to a manager that asked for them, and the
 * thread that caused them waits until the manager read the message.
 * Without the feature, forked and moved areas simply stop being tracked.
 */
#include <norva/errno.h>
#include <norva/kernel.h>
#include <norva/list.h>
#include <norva/mm.h>
#include <norva/poll.h>
#include <norva/sched.h>
#include <norva/sched/mm.h>
#include <norva/sched/signal.h>
#include <norva/slab.h>
#include <norva/string.h>
#include "userfaultfd_internal.h"

struct userfaultfd_fork_ctx {
	struct userfaultfd_ctx *orig;
	struct userfaultfd_ctx *new_;
	struct list_head list;
};

struct userfaultfd_unmap_ctx {
	struct userfaultfd_ctx *ctx;
	unsigned long start;
	unsigned long end;
	struct list_head list;
};

static void vma_detach_userfaultfd(struct vm_area_struct *vma)
{
	vma->vm_userfaultfd_ctx.ctx = nullptr;
	vma->vm_flags &= ~(VM_UFFD_WP | VM_UFFD_MISSING);
}

/*
 * Reports msg and waits, killable, until the manager read it or the
 * descriptor is closed. The caller holds a reference on ctx and set
 * mmap_changing; both end here.
 */
static void userfaultfd_event_wait_completion(struct userfaultfd_ctx *ctx,
					      struct userfaultfd_wait_queue *ewq)
{
	struct userfaultfd_ctx *release_new_ctx = nullptr;

	if (WARN_ON_ONCE(current->flags & PF_EXITING))
		goto out;

	ewq->ctx = ctx;
	init_waitqueue_entry(&ewq->wq, current);

	spin_lock_irq(&ctx->event_wqh.lock);
	/* Readers take the oldest event, from the tail. */
	__add_wait_queue(&ctx->event_wqh, &ewq->wq);
	while (true) {
		set_current_state(ST_KILLABLE_SLEEP);
		if (READ_ONCE(ewq->msg.event) == 0)
			break;
		if (READ_ONCE(ctx->released) || fatal_signal_pending(current)) {
			/* Nobody will read it: a child context is never handed out. */
			__remove_wait_queue(&ctx->event_wqh, &ewq->wq);
			if (ewq->msg.event == UFFD_EVENT_FORK)
				release_new_ctx = (struct userfaultfd_ctx *)(unsigned long)ewq->msg.arg.reserved.reserved1;
			break;
		}
		spin_unlock_irq(&ctx->event_wqh.lock);
		wake_up_poll(&ctx->fd_wqh, EPOLLIN);
		schedule();
		spin_lock_irq(&ctx->event_wqh.lock);
	}
	__set_current_state(ST_RUN);
	spin_unlock_irq(&ctx->event_wqh.lock);

	if (release_new_ctx) {
		struct mm_struct *mm = release_new_ctx->mm;

		/* The child's areas stop pointing at the context nobody got. */
		down_write(&mm->mmap_sem);
		for (struct vm_area_struct *vma = mm->mmap; vma; vma = vma->vm_next)
			if (vma->vm_userfaultfd_ctx.ctx == release_new_ctx)
				vma_detach_userfaultfd(vma);
		up_write(&mm->mmap_sem);
		userfaultfd_ctx_put(release_new_ctx);
	}
out:
	WRITE_ONCE(ctx->mmap_changing, false);
	userfaultfd_ctx_put(ctx);
}

static void userfaultfd_report(struct userfaultfd_ctx *ctx, u8 event, u64 a, u64 b, u64 c)
{
	struct userfaultfd_wait_queue ewq;

	memset(&ewq.msg, 0, sizeof(ewq.msg));
	ewq.msg.event = event;
	ewq.msg.arg.reserved.reserved1 = a;
	ewq.msg.arg.reserved.reserved2 = b;
	ewq.msg.arg.reserved.reserved3 = c;
	userfaultfd_event_wait_completion(ctx, &ewq);
}

/* ------------------------------------------------------------------ */
/* fork */

extern "C" int dup_userfaultfd(struct vm_area_struct *vma, struct list_head *fcs)
{
	struct userfaultfd_ctx *ctx = vma->vm_userfaultfd_ctx.ctx, *octx;
	struct userfaultfd_fork_ctx *fctx;

	if (!ctx)
		return 0;
	if (!(ctx->features & UFFD_FEATURE_EVENT_FORK)) {
		vma_detach_userfaultfd(vma);
		return 0;
	}

	list_for_each_entry (fctx, fcs, list) {
		if (fctx->orig == ctx) {
			vma->vm_userfaultfd_ctx.ctx = fctx->new_;
			return 0;
		}
	}

	fctx = (struct userfaultfd_fork_ctx *)kmalloc(sizeof(*fctx), GFP_KERNEL);
	if (!fctx)
		return -ENOMEM;
	octx = (struct userfaultfd_ctx *)kmem_cache_alloc(userfaultfd_ctx_cachep, GFP_KERNEL);
	if (!octx) {
		kfree(fctx);
		return -ENOMEM;
	}
	refcount_set(&octx->refcount, 1);
	octx->flags = ctx->flags;
	octx->features = ctx->features;
	octx->released = false;
	octx->mmap_changing = false;
	octx->mm = vma->vm_mm;
	mmgrab(octx->mm);

	userfaultfd_ctx_get(ctx);
	WRITE_ONCE(ctx->mmap_changing, true);
	fctx->orig = ctx;
	fctx->new_ = octx;
	list_add_tail(&fctx->list, fcs);

	vma->vm_userfaultfd_ctx.ctx = octx;
	return 0;
}

extern "C" void dup_userfaultfd_complete(struct list_head *fcs)
{
	struct userfaultfd_fork_ctx *fctx, *n;

	list_for_each_entry_safe (fctx, n, fcs, list) {
		userfaultfd_report(fctx->orig, UFFD_EVENT_FORK, (u64)(unsigned long)fctx->new_, 0, 0);
		list_del(&fctx->list);
		kfree(fctx);
	}
}

/* ------------------------------------------------------------------ */
/* mremap */

extern "C" void mremap_userfaultfd_prep(struct vm_area_struct *vma, struct vm_userfaultfd_ctx *vm_ctx)
{
	struct userfaultfd_ctx *ctx = vma->vm_userfaultfd_ctx.ctx;

	if (!ctx)
		return;
	if (ctx->features & UFFD_FEATURE_EVENT_REMAP) {
		vm_ctx->ctx = ctx;
		userfaultfd_ctx_get(ctx);
		WRITE_ONCE(ctx->mmap_changing, true);
	} else {
		/* The moved memory is no longer tracked. */
		vma_detach_userfaultfd(vma);
	}
}

extern "C" void mremap_userfaultfd_complete(struct vm_userfaultfd_ctx *vm_ctx, unsigned long from,
					    unsigned long to, unsigned long len)
{
	struct userfaultfd_ctx *ctx = vm_ctx->ctx;

	if (!ctx)
		return;
	if (to & ~PAGE_MASK) {
		/* The move failed: nothing to report. */
		WRITE_ONCE(ctx->mmap_changing, false);
		userfaultfd_ctx_put(ctx);
		return;
	}
	userfaultfd_report(ctx, UFFD_EVENT_REMAP, from, to, len);
}

/* ------------------------------------------------------------------ */
/* madvise removal */

extern "C" bool userfaultfd_remove(struct vm_area_struct *vma, unsigned long start, unsigned long end)
	__no_thread_safety_analysis /* releases mmap_sem when it reports */
{
	struct mm_struct *mm = vma->vm_mm;
	struct userfaultfd_ctx *ctx = vma->vm_userfaultfd_ctx.ctx;

	if (!ctx || !(ctx->features & UFFD_FEATURE_EVENT_REMOVE))
		return true;

	userfaultfd_ctx_get(ctx);
	WRITE_ONCE(ctx->mmap_changing, true);
	up_read(&mm->mmap_sem);
	userfaultfd_report(ctx, UFFD_EVENT_REMOVE, start, end, 0);
	return false;
}

/* ------------------------------------------------------------------ */
/* unmapping */

static bool has_unmap_ctx(struct userfaultfd_ctx *ctx, struct list_head *unmaps, unsigned long start,
			  unsigned long end)
{
	struct userfaultfd_unmap_ctx *unmap_ctx;

	list_for_each_entry (unmap_ctx, unmaps, list)
		if (unmap_ctx->ctx == ctx && unmap_ctx->start == start && unmap_ctx->end == end)
			return true;
	return false;
}

extern "C" int userfaultfd_unmap_prep(struct vm_area_struct *vma, unsigned long start, unsigned long end,
				      struct list_head *unmaps)
{
	for (; vma && vma->vm_start < end; vma = vma->vm_next) {
		struct userfaultfd_ctx *ctx = vma->vm_userfaultfd_ctx.ctx;

		if (!ctx || !(ctx->features & UFFD_FEATURE_EVENT_UNMAP) ||
		    has_unmap_ctx(ctx, unmaps, start, end))
			continue;

		struct userfaultfd_unmap_ctx *unmap_ctx =
			(struct userfaultfd_unmap_ctx *)kzalloc(sizeof(*unmap_ctx), GFP_KERNEL);
		if (!unmap_ctx)
			return -ENOMEM;
		userfaultfd_ctx_get(ctx);
		WRITE_ONCE(ctx->mmap_changing, true);
		unmap_ctx->ctx = ctx;
		unmap_ctx->start = start;
		unmap_ctx->end = end;
		list_add_tail(&unmap_ctx->list, unmaps);
	}
	return 0;
}

extern "C" void userfaultfd_unmap_complete(struct mm_struct *mm, struct list_head *uf)
{
	struct userfaultfd_unmap_ctx *ctx, *n;

	list_for_each_entry_safe (ctx, n, uf, list) {
		userfaultfd_report(ctx->ctx, UFFD_EVENT_UNMAP, ctx->start, ctx->end, 0);
		list_del(&ctx->list);
		kfree(ctx);
	}
}
