// SPDX-License-Identifier: GPL-2.0
/*
 * The requests of a userfault descriptor: the handshake, registering and
 * unregistering ranges for missing-page tracking, waking faults, and
 * resolving them by copying a page into place or mapping zeroes.
 */
#include <norva/bug.h>
#include <norva/capability.h>
#include <norva/errno.h>
#include <norva/fs.h>
#include <norva/hugetlb.h>
#include <norva/kernel.h>
#include <norva/limits.h>
#include <norva/mm.h>
#include <norva/sched.h>
#include <norva/sched/mm.h>
#include <norva/security.h>
#include <norva/shmem_fs.h>
#include <norva/string.h>
#include <norva/uaccess.h>
#include "userfaultfd_internal.h"

static_assert(sizeof(struct uffdio_api) == 24);
static_assert(sizeof(struct uffdio_range) == 16);
static_assert(sizeof(struct uffdio_register) == 32);
static_assert(sizeof(struct uffdio_copy) == 40);
static_assert(offsetof(struct uffdio_copy, copy) == 32);
static_assert(sizeof(struct uffdio_zeropage) == 32);
static_assert(offsetof(struct uffdio_zeropage, zeropage) == 24);

/* Areas whose missing pages can be delivered: private anonymous memory, huge pages and tmpfs. */
static bool vma_can_userfault(struct vm_area_struct *vma)
{
	return (vma_is_anonymous(vma) && !(vma->vm_flags & VM_SHARED)) || is_vm_hugetlb_page(vma) ||
	       vma_is_shmem(vma);
}

static int validate_range(struct mm_struct *mm, u64 start, u64 len)
{
	u64 task_size = mm->task_size;

	if (start & ~PAGE_MASK)
		return -EINVAL;
	if (len & ~PAGE_MASK)
		return -EINVAL;
	if (!len)
		return -EINVAL;
	if (start < mmap_min_addr)
		return -EINVAL;
	if (start >= task_size)
		return -EINVAL;
	if (len > task_size - start)
		return -EINVAL;
	return 0;
}

static void wake_userfault(struct userfaultfd_ctx *ctx, struct userfaultfd_wake_range *range)
{
	unsigned seq;
	bool need_wakeup;

	/* The page-table update is visible before the waiter check. */
	smp_mb();

	/* A read moving the only fault between the two queues is seen through refile_seq. */
	do {
		seq = read_seqcount_begin(&ctx->refile_seq);
		need_wakeup = waitqueue_active(&ctx->fault_pending_wqh) || waitqueue_active(&ctx->fault_wqh);
		cond_resched();
	} while (read_seqcount_retry(&ctx->refile_seq, seq));
	if (need_wakeup)
		__wake_userfault(ctx, range);
}

static int userfaultfd_api(struct userfaultfd_ctx *ctx, unsigned long arg)
{
	struct uffdio_api __user *buf = (struct uffdio_api __user *)arg;
	struct uffdio_api uffdio_api;
	u64 features;
	unsigned expected = 0;
	int ret;

	if (copy_from_user(&uffdio_api, buf, sizeof(uffdio_api)))
		return -EFAULT;
	features = uffdio_api.features;
	ret = -EINVAL;
	if (uffdio_api.api != UFFD_API || (features & ~(u64)UFFD_API_FEATURES))
		goto err_out;
	ret = -EPERM;
	if ((features & UFFD_FEATURE_EVENT_FORK) && !capable(CAP_SYS_PTRACE))
		goto err_out;
	uffdio_api.features = UFFD_API_FEATURES;
	uffdio_api.ioctls = UFFD_API_IOCTLS;
	if (copy_to_user(buf, &uffdio_api, sizeof(uffdio_api)))
		return -EFAULT;

	/* Exactly one of concurrent handshakes wins. */
	ret = -EINVAL;
	if (__atomic_compare_exchange_n(&ctx->features, &expected,
					(unsigned)features | UFFD_FEATURE_INITIALIZED, false,
					__ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST))
		return 0;
err_out:
	memset(&uffdio_api, 0, sizeof(uffdio_api));
	if (copy_to_user(buf, &uffdio_api, sizeof(uffdio_api)))
		ret = -EFAULT;
	return ret;
}

/* Consistency of an area's context pointer with its tracking bits. */
static void check_vma_ctx(struct vm_area_struct *vma)
{
	BUG_ON(!!vma->vm_userfaultfd_ctx.ctx ^ !!(vma->vm_flags & (VM_UFFD_MISSING | VM_UFFD_WP)));
}

/*
 * Gives [start, end) of the areas from vma on the flags and context,
 * merging with neighbours or splitting at the ends as needed.
 */
static int uffd_apply_range(struct mm_struct *mm, struct vm_area_struct *vma,
			    struct vm_area_struct *prev, unsigned long start, unsigned long end,
			    struct userfaultfd_ctx *ctx, bool registering)
{
	int ret = 0;

	if (vma->vm_start < start)
		prev = vma;
	do {
		cond_resched();
		check_vma_ctx(vma);

		unsigned long new_flags;
		if (registering) {
			if (vma->vm_userfaultfd_ctx.ctx == ctx && (vma->vm_flags & VM_UFFD_MISSING))
				goto skip;
			new_flags = vma->vm_flags | VM_UFFD_MISSING;
		} else {
			if (!vma->vm_userfaultfd_ctx.ctx)
				goto skip;
			WARN_ON(!(vma->vm_flags & VM_MAYWRITE));
			new_flags = vma->vm_flags & ~(VM_UFFD_MISSING | VM_UFFD_WP);
		}
		{
			unsigned long vstart = max(start, vma->vm_start);
			unsigned long vend = min(end, vma->vm_end);

			if (!registering && (vma->vm_flags & VM_UFFD_MISSING)) {
				/* No fault of the range may stay parked. */
				struct userfaultfd_wake_range range = {vstart, vend - vstart};
				wake_userfault(vma->vm_userfaultfd_ctx.ctx, &range);
			}

			struct vm_userfaultfd_ctx new_ctx = {registering ? ctx : nullptr};
			pgoff_t pgoff = vma->vm_pgoff + ((vstart - vma->vm_start) >> PAGE_SHIFT);
			struct vm_area_struct *merged = vma_merge(mm, prev, vstart, vend, new_flags,
								  vma->anon_vma, vma->vm_file, pgoff,
								  nullptr, new_ctx);
			if (merged) {
				vma = merged;
			} else {
				if (vma->vm_start < vstart) {
					ret = split_vma(mm, vma, vstart, 1);
					if (ret)
						break;
				}
				if (vma->vm_end > vend) {
					ret = split_vma(mm, vma, vend, 0);
					if (ret)
						break;
				}
			}
			/* Also after a merge, which may have absorbed the next area. */
			vma->vm_flags = new_flags;
			vma->vm_userfaultfd_ctx = new_ctx;
		}
skip:
		prev = vma;
		start = vma->vm_end;
		vma = vma->vm_next;
	} while (vma && vma->vm_start < end);
	return ret;
}

/* The address space locked for a range request, and its first area; or an error. */
static int uffd_lock_range(struct mm_struct *mm, unsigned long start, unsigned long end,
			   struct vm_area_struct **vmap, struct vm_area_struct **prevp)
	__no_thread_safety_analysis /* returns with mmap_sem held on success */
{
	if (!mmget_not_zero(mm))
		return -ENOMEM;
	down_write(&mm->mmap_sem);
	int ret = -ENOMEM;
	if (mm->core_state)
		goto fail;
	*vmap = find_vma_prev(mm, start, prevp);
	if (!*vmap)
		goto fail;
	ret = -EINVAL;
	if ((*vmap)->vm_start >= end)
		goto fail;
	if (is_vm_hugetlb_page(*vmap) && (start & (vma_kernel_pagesize(*vmap) - 1)))
		goto fail;
	return 0;
fail:
	up_write(&mm->mmap_sem);
	mmput(mm);
	return ret;
}

static int userfaultfd_register(struct userfaultfd_ctx *ctx, unsigned long arg)
	__no_thread_safety_analysis /* mmap_sem comes from uffd_lock_range when it succeeds */
{
	struct mm_struct *mm = ctx->mm;
	struct uffdio_register uffdio_register;
	struct uffdio_register __user *user_uffdio_register = (struct uffdio_register __user *)arg;
	struct vm_area_struct *vma, *prev, *cur;
	unsigned long start, end;
	bool basic_ioctls = false;
	int ret;

	if (copy_from_user(&uffdio_register, user_uffdio_register, sizeof(uffdio_register) - sizeof(u64)))
		return -EFAULT;
	if (!uffdio_register.mode ||
	    (uffdio_register.mode & ~(UFFDIO_REGISTER_MODE_MISSING | UFFDIO_REGISTER_MODE_WP)))
		return -EINVAL;
	/* Write-protect tracking is not offered. */
	if (uffdio_register.mode & UFFDIO_REGISTER_MODE_WP)
		return -EINVAL;

	ret = validate_range(mm, uffdio_register.range.start, uffdio_register.range.len);
	if (ret)
		return ret;
	start = (unsigned long)uffdio_register.range.start;
	end = start + (unsigned long)uffdio_register.range.len;

	ret = uffd_lock_range(mm, start, end, &vma, &prev);
	if (ret)
		return ret;

	/* Check every area first, so nothing changes on a refusal. */
	for (cur = vma; cur && cur->vm_start < end; cur = cur->vm_next) {
		cond_resched();
		check_vma_ctx(cur);
		ret = -EINVAL;
		if (!vma_can_userfault(cur))
			goto out_unlock;
		ret = -EPERM;
		if (unlikely(!(cur->vm_flags & VM_MAYWRITE)))
			goto out_unlock;
		/* A huge-page area holding the end needs it aligned; no zero-page fills there. */
		ret = -EINVAL;
		if (is_vm_hugetlb_page(cur) && end <= cur->vm_end &&
		    (end & (vma_kernel_pagesize(cur) - 1)))
			goto out_unlock;
		basic_ioctls |= is_vm_hugetlb_page(cur);
		ret = -EBUSY;
		if (cur->vm_userfaultfd_ctx.ctx && cur->vm_userfaultfd_ctx.ctx != ctx)
			goto out_unlock;
	}
	ret = uffd_apply_range(mm, vma, prev, start, end, ctx, true);

out_unlock:
	up_write(&mm->mmap_sem);
	mmput(mm);
	if (!ret) {
		u64 ioctls = basic_ioctls ? UFFD_API_RANGE_IOCTLS_BASIC : UFFD_API_RANGE_IOCTLS;
		if (copy_to_user(&user_uffdio_register->ioctls, &ioctls, sizeof(ioctls)))
			ret = -EFAULT;
	}
	return ret;
}

static int userfaultfd_unregister(struct userfaultfd_ctx *ctx, unsigned long arg)
	__no_thread_safety_analysis /* mmap_sem comes from uffd_lock_range when it succeeds */
{
	struct mm_struct *mm = ctx->mm;
	struct uffdio_range uffdio_unregister;
	struct vm_area_struct *vma, *prev, *cur;
	int ret;

	if (copy_from_user(&uffdio_unregister, (void __user *)arg, sizeof(uffdio_unregister)))
		return -EFAULT;
	ret = validate_range(mm, uffdio_unregister.start, uffdio_unregister.len);
	if (ret)
		return ret;
	unsigned long start = (unsigned long)uffdio_unregister.start;
	unsigned long end = start + (unsigned long)uffdio_unregister.len;

	ret = uffd_lock_range(mm, start, end, &vma, &prev);
	if (ret)
		return ret;

	ret = -EINVAL;
	for (cur = vma; cur && cur->vm_start < end; cur = cur->vm_next) {
		cond_resched();
		check_vma_ctx(cur);
		if (!vma_can_userfault(cur))
			goto out_unlock;
	}
	/* Areas of another descriptor of this address space are unregistered too. */
	ret = uffd_apply_range(mm, vma, prev, start, end, ctx, false);

out_unlock:
	up_write(&mm->mmap_sem);
	mmput(mm);
	return ret;
}

static int userfaultfd_wake(struct userfaultfd_ctx *ctx, unsigned long arg)
{
	struct uffdio_range uffdio_wake;
	struct userfaultfd_wake_range range;

	if (copy_from_user(&uffdio_wake, (void __user *)arg, sizeof(uffdio_wake)))
		return -EFAULT;
	/* Length 0 would mean everything: validate_range refuses it. */
	int ret = validate_range(ctx->mm, uffdio_wake.start, uffdio_wake.len);
	if (ret)
		return ret;
	range.start = (unsigned long)uffdio_wake.start;
	range.len = (unsigned long)uffdio_wake.len;
	wake_userfault(ctx, &range);
	return 0;
}

/* The end of a fill: the result stored, the faults woken, -EAGAIN for a partial fill. */
static int uffd_fill_done(struct userfaultfd_ctx *ctx, __s64 __user *out, ssize_t ret, u64 dst,
			  u64 len, u64 mode, u64 dontwake)
{
	__s64 res = ret;

	if (copy_to_user(out, &res, sizeof(res)))
		return -EFAULT;
	if (ret < 0)
		return (int)ret;
	BUG_ON(!ret);
	if (!(mode & dontwake)) {
		struct userfaultfd_wake_range range = {(unsigned long)dst, (unsigned long)ret};
		wake_userfault(ctx, &range);
	}
	return (u64)ret != len ? -EAGAIN : 0;
}

static int userfaultfd_copy(struct userfaultfd_ctx *ctx, unsigned long arg)
{
	struct uffdio_copy uffdio_copy;
	struct uffdio_copy __user *user_uffdio_copy = (struct uffdio_copy __user *)arg;
	ssize_t ret;

	if (READ_ONCE(ctx->mmap_changing))
		return -EAGAIN;
	if (copy_from_user(&uffdio_copy, user_uffdio_copy, sizeof(uffdio_copy) - sizeof(__s64)))
		return -EFAULT;
	ret = validate_range(ctx->mm, uffdio_copy.dst, uffdio_copy.len);
	if (ret)
		return (int)ret;
	/*
	 * The source must not wrap around, in 64 bits nor in this machine's
	 * addresses (a source range that does not fit them would wrap inside
	 * the fill).
	 */
	if (uffdio_copy.src + uffdio_copy.len <= uffdio_copy.src)
		return -EINVAL;
	if (uffdio_copy.src + uffdio_copy.len > (u64)ULONG_MAX)
		return -EINVAL;
	if (uffdio_copy.mode & ~UFFDIO_COPY_MODE_DONTWAKE)
		return -EINVAL;
	if (!mmget_not_zero(ctx->mm))
		return -ESRCH;
	ret = mcopy_atomic(ctx->mm, (unsigned long)uffdio_copy.dst, (unsigned long)uffdio_copy.src,
			   (unsigned long)uffdio_copy.len, &ctx->mmap_changing);
	mmput(ctx->mm);
	return uffd_fill_done(ctx, &user_uffdio_copy->copy, ret, uffdio_copy.dst, uffdio_copy.len,
			      uffdio_copy.mode, UFFDIO_COPY_MODE_DONTWAKE);
}

static int userfaultfd_zeropage(struct userfaultfd_ctx *ctx, unsigned long arg)
{
	struct uffdio_zeropage uffdio_zeropage;
	struct uffdio_zeropage __user *user_uffdio_zeropage = (struct uffdio_zeropage __user *)arg;
	ssize_t ret;

	if (READ_ONCE(ctx->mmap_changing))
		return -EAGAIN;
	if (copy_from_user(&uffdio_zeropage, user_uffdio_zeropage, sizeof(uffdio_zeropage) - sizeof(__s64)))
		return -EFAULT;
	ret = validate_range(ctx->mm, uffdio_zeropage.range.start, uffdio_zeropage.range.len);
	if (ret)
		return (int)ret;
	if (uffdio_zeropage.mode & ~UFFDIO_ZEROPAGE_MODE_DONTWAKE)
		return -EINVAL;
	if (!mmget_not_zero(ctx->mm))
		return -ESRCH;
	ret = mfill_zeropage(ctx->mm, (unsigned long)uffdio_zeropage.range.start,
			     (unsigned long)uffdio_zeropage.range.len, &ctx->mmap_changing);
	mmput(ctx->mm);
	return uffd_fill_done(ctx, &user_uffdio_zeropage->zeropage, ret, uffdio_zeropage.range.start,
			      uffdio_zeropage.range.len, uffdio_zeropage.mode, UFFDIO_ZEROPAGE_MODE_DONTWAKE);
}

extern "C" long userfaultfd_ioctl(struct file *file, unsigned cmd, unsigned long arg)
{
	struct userfaultfd_ctx *ctx = (struct userfaultfd_ctx *)file->private_data;

	if (cmd != UFFDIO_API && !userfaultfd_is_initialized(ctx))
		return -EINVAL;

	switch (cmd) {
	case UFFDIO_API:
		return userfaultfd_api(ctx, arg);
	case UFFDIO_REGISTER:
		return userfaultfd_register(ctx, arg);
	case UFFDIO_UNREGISTER:
		return userfaultfd_unregister(ctx, arg);
	case UFFDIO_WAKE:
		return userfaultfd_wake(ctx, arg);
	case UFFDIO_COPY:
		return userfaultfd_copy(ctx, arg);
	case UFFDIO_ZEROPAGE:
		return userfaultfd_zeropage(ctx, arg);
	}
	return -EINVAL;
}
