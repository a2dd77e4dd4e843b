// SPDX-License-Identifier: GPL-2.0
/*
 * Userfault descriptors: the context behind a "[userfaultfd]" file, the
 * delivery of missing-page faults of registered areas to it (the faulting
 * thread sleeps until the manager fills the page and wakes it), reading
 * fault messages, polling, closing and the descriptor's fdinfo lines.
 */
#include <norva/anon_inodes.h>
#include <norva/bug.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/fcntl.h>
#include <norva/file.h>
#include <norva/fs.h>
#include <norva/init.h>
#include <norva/hugetlb.h>
#include <norva/kernel.h>
#include <norva/mm.h>
#include <norva/pid.h>
#include <norva/poll.h>
#include <norva/sched.h>
#include <norva/sched/mm.h>
#include <norva/sched/signal.h>
#include <norva/seq_file.h>
#include <norva/slab.h>
#include <norva/string.h>
#include <norva/uaccess.h>
#include <asm/pgtable.h>
#include "userfaultfd_internal.h"

static_assert(sizeof(struct uffd_msg) == 32);
static_assert(offsetof(struct uffd_msg, arg.pagefault.address) == 16);
static_assert(offsetof(struct uffd_msg, arg.pagefault.feat.ptid) == 24);
static_assert(offsetof(struct uffd_msg, arg.remap.len) == 24);

struct kmem_cache *userfaultfd_ctx_cachep;

extern "C" void userfaultfd_ctx_get(struct userfaultfd_ctx *ctx)
{
	if (!refcount_inc_not_zero(&ctx->refcount))
		BUG();
}

extern "C" void userfaultfd_ctx_put(struct userfaultfd_ctx *ctx)
{
	if (refcount_dec_and_test(&ctx->refcount)) {
		mmdrop(ctx->mm);
		kmem_cache_free(userfaultfd_ctx_cachep, ctx);
	}
}

static void init_once_userfaultfd_ctx(void *mem)
{
	struct userfaultfd_ctx *ctx = (struct userfaultfd_ctx *)mem;

	init_waitqueue_head(&ctx->fault_pending_wqh);
	init_waitqueue_head(&ctx->fault_wqh);
	init_waitqueue_head(&ctx->event_wqh);
	init_waitqueue_head(&ctx->fd_wqh);
	seqcount_init(&ctx->refile_seq);
}

/* ------------------------------------------------------------------ */
/* Fault delivery. */

/* Wakes one parked fault if its address lies in the range (the key). */
static int userfaultfd_wake_function(wait_queue_entry_t *wq, unsigned mode, int wake_flags, void *key)
{
	struct userfaultfd_wake_range *range = (struct userfaultfd_wake_range *)key;
	struct userfaultfd_wait_queue *uwq = container_of(wq, struct userfaultfd_wait_queue, wq);
	unsigned long start = range->start, len = range->len;
	unsigned long address = (unsigned long)uwq->msg.arg.pagefault.address;

	if (len && (start > address || start + len <= address))
		return 0;
	WRITE_ONCE(uwq->waken, true);
	int ret = wake_up_state((struct task_struct *)wq->private_, mode);
	if (ret) {
		/* Each fault is woken once: it leaves the queue here. */
		list_del_init(&wq->entry);
	}
	return ret;
}

/*
 * Whether the page is still missing. Page tables may change under this
 * lockless walk; a wrong answer only costs a spurious wake-up or retry.
 */
static bool userfaultfd_must_wait(struct userfaultfd_ctx *ctx, unsigned long address)
{
	struct mm_struct *mm = ctx->mm;
	pgd_t *pgd = pgd_offset(mm, address);

	if (pgd_none(*pgd))
		return true;
	pud_t *pud = pud_offset(pgd, address);
	pmd_t *pmd = pmd_offset(pud, address);
	pmd_t pmdval = READ_ONCE(*pmd);

	if (pmd_none(pmdval))
		return true;
	/* Not a table (a huge or migrating entry): nothing to wait for. */
	if (!(pmdval & L_PMD_SECT_VALID) || !pmd_table(pmdval))
		return false;

	pte_t *pte = pte_offset_map(pmd, address);
	bool ret = pte_none(*pte);
	pte_unmap(pte);
	return ret;
}

/* The same for a huge-page area: its entry for the area's page size. */
static bool userfaultfd_huge_must_wait(struct userfaultfd_ctx *ctx, struct vm_area_struct *vma,
				       unsigned long address, unsigned long reason)
{
	pte_t *ptep = huge_pte_offset(ctx->mm, address, vma_mmu_pagesize(vma));

	if (!ptep)
		return true;
	pte_t pte = huge_ptep_get(ptep);
	if (huge_pte_none(pte))
		return true;
	return (reason & VM_UFFD_WP) && !huge_pte_write(pte);
}

extern "C" vm_fault_t handle_userfault(struct vm_fault *vmf, unsigned long reason)
	__no_thread_safety_analysis /* releases mmap_sem, taken by the fault handler */
{
	struct mm_struct *mm = vmf->vma->vm_mm;
	struct userfaultfd_ctx *ctx;
	struct userfaultfd_wait_queue uwq;
	vm_fault_t ret = VM_FAULT_SIGBUS;
	bool must_wait, return_to_userland;
	long blocking_state;

	/* An exiting task, or one whose address space is being dumped. */
	if ((current->flags & PF_EXITING) || mm->core_state)
		goto out;

	ctx = vmf->vma->vm_userfaultfd_ctx.ctx;
	if (!ctx)
		goto out;
	BUG_ON(ctx->mm != mm);

	if (ctx->features & UFFD_FEATURE_SIGBUS)
		goto out;

	/* Closed right after the last fill: retry rather than a spurious SIGBUS. */
	if (unlikely(READ_ONCE(ctx->released))) {
		ret = VM_FAULT_NOPAGE;
		goto out;
	}

	if (unlikely(!(vmf->flags & FAULT_FLAG_ALLOW_RETRY))) {
		BUG_ON(vmf->flags & FAULT_FLAG_RETRY_NOWAIT);
		goto out;
	}

	/* The caller may not wait: it retries with mmap_sem still held. */
	ret = VM_FAULT_RETRY;
	if (vmf->flags & FAULT_FLAG_RETRY_NOWAIT)
		goto out;

	userfaultfd_ctx_get(ctx);

	init_waitqueue_func_entry(&uwq.wq, userfaultfd_wake_function);
	uwq.wq.private_ = current;
	memset(&uwq.msg, 0, sizeof(uwq.msg));
	uwq.msg.event = UFFD_EVENT_PAGEFAULT;
	uwq.msg.arg.pagefault.address = vmf->real_address;
	if (vmf->flags & FAULT_FLAG_WRITE)
		uwq.msg.arg.pagefault.flags |= UFFD_PAGEFAULT_FLAG_WRITE;
	if (reason & VM_UFFD_WP)
		uwq.msg.arg.pagefault.flags |= UFFD_PAGEFAULT_FLAG_WP;
	if (ctx->features & UFFD_FEATURE_THREAD_ID)
		uwq.msg.arg.pagefault.feat.ptid = (u32)task_pid_vnr(current);
	uwq.ctx = ctx;
	uwq.waken = false;

	return_to_userland = (vmf->flags & (FAULT_FLAG_USER | FAULT_FLAG_KILLABLE)) ==
			     (FAULT_FLAG_USER | FAULT_FLAG_KILLABLE);
	blocking_state = return_to_userland ? ST_SLEEP : ST_KILLABLE_SLEEP;

	spin_lock_irq(&ctx->fault_pending_wqh.lock);
	/* Readers take the oldest fault, from the tail. */
	__add_wait_queue(&ctx->fault_pending_wqh, &uwq.wq);
	set_current_state(blocking_state);
	spin_unlock_irq(&ctx->fault_pending_wqh.lock);

	if (!is_vm_hugetlb_page(vmf->vma))
		must_wait = userfaultfd_must_wait(ctx, vmf->address);
	else
		must_wait = userfaultfd_huge_must_wait(ctx, vmf->vma, vmf->address, reason);
	up_read(&mm->mmap_sem);

	if (likely(must_wait && !READ_ONCE(ctx->released) &&
		   !signal_pending_state(blocking_state, current))) {
		wake_up_poll(&ctx->fd_wqh, EPOLLIN);
		schedule();
		ret |= VM_FAULT_MAJOR;

		/* Only the targeted wake, the release or a signal ends the wait. */
		while (true) {
			set_current_state(blocking_state);
			if (READ_ONCE(uwq.waken) || READ_ONCE(ctx->released) ||
			    signal_pending_state(blocking_state, current))
				break;
			schedule();
		}
	}
	__set_current_state(ST_RUN);

	if (return_to_userland && signal_pending(current) && !fatal_signal_pending(current)) {
		/* Let user space take the signal; the access is retried after it. */
		down_read(&mm->mmap_sem);
		ret = VM_FAULT_NOPAGE;
	}

	if (!list_empty_careful(&uwq.wq.entry)) {
		spin_lock_irq(&ctx->fault_pending_wqh.lock);
		list_del(&uwq.wq.entry);
		spin_unlock_irq(&ctx->fault_pending_wqh.lock);
	}
	userfaultfd_ctx_put(ctx);
out:
	return ret;
}

extern "C" void __wake_userfault(struct userfaultfd_ctx *ctx, struct userfaultfd_wake_range *range)
{
	spin_lock_irq(&ctx->fault_pending_wqh.lock);
	if (waitqueue_active(&ctx->fault_pending_wqh))
		__wake_up_locked_key(&ctx->fault_pending_wqh, ST_NORMAL, range);
	if (waitqueue_active(&ctx->fault_wqh))
		__wake_up_locked_key(&ctx->fault_wqh, ST_NORMAL, range);
	spin_unlock_irq(&ctx->fault_pending_wqh.lock);
}

/* ------------------------------------------------------------------ */
/* The descriptor. */

static int userfaultfd_release(struct inode *inode, struct file *file)
{
	struct userfaultfd_ctx *ctx = (struct userfaultfd_ctx *)file->private_data;
	struct mm_struct *mm = ctx->mm;
	struct userfaultfd_wake_range range = {0, 0};

	/* Before mmap_sem: faults that already dropped it retry instead of failing. */
	WRITE_ONCE(ctx->released, true);

	if (mmget_not_zero(mm)) {
		struct vm_area_struct *vma, *prev = nullptr;

		down_write(&mm->mmap_sem);
		for (vma = mm->mmap; vma; vma = vma->vm_next) {
			unsigned long new_flags;

			BUG_ON(!!vma->vm_userfaultfd_ctx.ctx ^ !!(vma->vm_flags & (VM_UFFD_MISSING | VM_UFFD_WP)));
			if (vma->vm_userfaultfd_ctx.ctx != ctx) {
				prev = vma;
				continue;
			}
			new_flags = vma->vm_flags & ~(VM_UFFD_MISSING | VM_UFFD_WP);
			if (!mm->core_state) {
				struct vm_area_struct *merged =
					vma_merge(mm, prev, vma->vm_start, vma->vm_end, new_flags, vma->anon_vma,
						  vma->vm_file, vma->vm_pgoff, nullptr, vm_userfaultfd_ctx{});
				if (merged)
					vma = merged;
			}
			vma->vm_flags = new_flags;
			vma->vm_userfaultfd_ctx.ctx = nullptr;
			prev = vma;
		}
		up_write(&mm->mmap_sem);
		mmput(mm);
	}

	/* Every parked fault retries; every event waiter and poller wakes. */
	spin_lock_irq(&ctx->fault_pending_wqh.lock);
	__wake_up_locked_key(&ctx->fault_pending_wqh, ST_NORMAL, &range);
	__wake_up_locked_key(&ctx->fault_wqh, ST_NORMAL, &range);
	spin_unlock_irq(&ctx->fault_pending_wqh.lock);

	wake_up_all(&ctx->event_wqh);
	wake_up_poll(&ctx->fd_wqh, EPOLLHUP);
	userfaultfd_ctx_put(ctx);
	return 0;
}

static __poll_t userfaultfd_poll(struct file *file, poll_table *wait)
{
	struct userfaultfd_ctx *ctx = (struct userfaultfd_ctx *)file->private_data;

	poll_wait(file, &ctx->fd_wqh, wait);
	if (!userfaultfd_is_initialized(ctx))
		return EPOLLERR;
	/* A readable blocking descriptor could still block in read: only non-blocking ones poll. */
	if (!(file->f_flags & O_NONBLOCK))
		return EPOLLERR;
	smp_mb();
	if (waitqueue_active(&ctx->fault_pending_wqh) || waitqueue_active(&ctx->event_wqh))
		return EPOLLIN;
	return 0;
}

/* The manager read the event: its reporter may go on. */
static void userfaultfd_event_complete(struct userfaultfd_ctx *ctx, struct userfaultfd_wait_queue *ewq)
	__requires(ctx->event_wqh.lock)
{
	WRITE_ONCE(ewq->msg.event, 0);
	__wake_up_locked_key(&ctx->event_wqh, ST_NORMAL, nullptr);
	__remove_wait_queue(&ctx->event_wqh, &ewq->wq);
}

/* A descriptor for the child's context of a fork message, its number in the message. */
static int resolve_userfault_fork(struct userfaultfd_ctx *new_ctx, struct uffd_msg *msg)
{
	int fd = anon_inode_getfd("[userfaultfd]", &userfaultfd_fops, new_ctx,
				  O_RDWR | (new_ctx->flags & UFFD_SHARED_FCNTL_FLAGS));
	if (fd < 0)
		return fd;
	msg->arg.reserved.reserved1 = 0;
	msg->arg.fork.ufd = (u32)fd;
	return 0;
}

/* The oldest entry of a queue (faults are added at the head). */
static wait_queue_entry_t *find_userfault_in(wait_queue_head_t *wqh)
{
	if (!waitqueue_active(wqh))
		return nullptr;
	return list_last_entry(&wqh->head, wait_queue_entry_t, entry);
}

static ssize_t userfaultfd_ctx_read(struct userfaultfd_ctx *ctx, int no_wait, struct uffd_msg *msg)
	__no_thread_safety_analysis /* fd_wqh's lock is dropped around the sleep */
{
	ssize_t ret;
	wait_queue_entry_t wait;
	struct userfaultfd_wait_queue *uwq;
	struct userfaultfd_ctx *fork_nctx = nullptr;
	LIST_HEAD(fork_event);

	init_waitqueue_entry(&wait, current);
	spin_lock_irq(&ctx->fd_wqh.lock);
	__add_wait_queue(&ctx->fd_wqh, &wait);
	while (true) {
		set_current_state(ST_SLEEP);
		spin_lock(&ctx->fault_pending_wqh.lock);
		wait_queue_entry_t *wq = find_userfault_in(&ctx->fault_pending_wqh);
		if (wq) {
			uwq = container_of(wq, struct userfaultfd_wait_queue, wq);
			/* Read once, but still wakeable: move it to fault_wqh. */
			write_seqcount_begin(&ctx->refile_seq);
			list_del(&uwq->wq.entry);
			__add_wait_queue(&ctx->fault_wqh, &uwq->wq);
			write_seqcount_end(&ctx->refile_seq);
			*msg = uwq->msg;
			spin_unlock(&ctx->fault_pending_wqh.lock);
			ret = 0;
			break;
		}
		spin_unlock(&ctx->fault_pending_wqh.lock);

		spin_lock(&ctx->event_wqh.lock);
		wq = find_userfault_in(&ctx->event_wqh);
		if (wq) {
			uwq = container_of(wq, struct userfaultfd_wait_queue, wq);
			*msg = uwq->msg;
			if (uwq->msg.event == UFFD_EVENT_FORK) {
				/* Parked until the child's descriptor exists. */
				fork_nctx = (struct userfaultfd_ctx *)(unsigned long)uwq->msg.arg.reserved.reserved1;
				list_move(&uwq->wq.entry, &fork_event);
				userfaultfd_ctx_get(fork_nctx);
			} else {
				userfaultfd_event_complete(ctx, uwq);
			}
			spin_unlock(&ctx->event_wqh.lock);
			ret = 0;
			break;
		}
		spin_unlock(&ctx->event_wqh.lock);

		if (signal_pending(current)) {
			ret = -ERESTARTSYS;
			break;
		}
		if (no_wait) {
			ret = -EAGAIN;
			break;
		}
		spin_unlock_irq(&ctx->fd_wqh.lock);
		schedule();
		spin_lock_irq(&ctx->fd_wqh.lock);
	}
	__remove_wait_queue(&ctx->fd_wqh, &wait);
	__set_current_state(ST_RUN);
	spin_unlock_irq(&ctx->fd_wqh.lock);

	if (!ret && msg->event == UFFD_EVENT_FORK) {
		ret = resolve_userfault_fork(fork_nctx, msg);
		spin_lock_irq(&ctx->event_wqh.lock);
		if (!list_empty(&fork_event)) {
			/* The forking thread still waits: requeue, and complete once the descriptor exists. */
			userfaultfd_ctx_put(fork_nctx);
			uwq = list_first_entry(&fork_event, struct userfaultfd_wait_queue, wq.entry);
			list_del(&uwq->wq.entry);
			__add_wait_queue(&ctx->event_wqh, &uwq->wq);
			if (likely(!ret))
				userfaultfd_event_complete(ctx, uwq);
		} else if (ret) {
			/* It gave up; the new descriptor, had it been made, would keep the reference. */
			userfaultfd_ctx_put(fork_nctx);
		}
		spin_unlock_irq(&ctx->event_wqh.lock);
	}
	return ret;
}

static ssize_t userfaultfd_read(struct file *file, char __user *buf, size_t count, loff_t *ppos)
{
	struct userfaultfd_ctx *ctx = (struct userfaultfd_ctx *)file->private_data;
	ssize_t _ret, ret = 0;
	struct uffd_msg msg;
	int no_wait = file->f_flags & O_NONBLOCK;

	if (!userfaultfd_is_initialized(ctx))
		return -EINVAL;

	while (true) {
		if (count < sizeof(msg))
			return ret ? ret : -EINVAL;
		_ret = userfaultfd_ctx_read(ctx, no_wait, &msg);
		if (_ret < 0)
			return ret ? ret : _ret;
		if (copy_to_user(buf, &msg, sizeof(msg)))
			return ret ? ret : -EFAULT;
		ret += sizeof(msg);
		buf += sizeof(msg);
		count -= sizeof(msg);
		/* Only the first message may block. */
		no_wait = O_NONBLOCK;
	}
}

static void userfaultfd_show_fdinfo(struct seq_file *m, struct file *f)
{
	struct userfaultfd_ctx *ctx = (struct userfaultfd_ctx *)f->private_data;
	wait_queue_entry_t *wq;
	unsigned long pending = 0, total = 0;

	spin_lock_irq(&ctx->fault_pending_wqh.lock);
	list_for_each_entry (wq, &ctx->fault_pending_wqh.head, entry) {
		pending++;
		total++;
	}
	list_for_each_entry (wq, &ctx->fault_wqh.head, entry)
		total++;
	spin_unlock_irq(&ctx->fault_pending_wqh.lock);

	seq_printf(m, "pending:\t%lu\ntotal:\t%lu\nAPI:\t%Lx:%x:%Lx\n", pending, total,
		   (unsigned long long)UFFD_API, ctx->features,
		   (unsigned long long)(UFFD_API_IOCTLS | UFFD_API_RANGE_IOCTLS));
}

extern "C" const struct file_operations userfaultfd_fops = {
	.llseek = noop_llseek,
	.read = userfaultfd_read,
	.poll = userfaultfd_poll,
	.unlocked_ioctl = userfaultfd_ioctl,
	.compat_ioctl = userfaultfd_ioctl,
	.release = userfaultfd_release,
	.show_fdinfo = userfaultfd_show_fdinfo,
};

extern "C" long sys_userfaultfd(int flags)
{
	struct userfaultfd_ctx *ctx;
	int fd;

	BUG_ON(!current->mm);

	if (flags & ~UFFD_SHARED_FCNTL_FLAGS)
		return -EINVAL;

	ctx = (struct userfaultfd_ctx *)kmem_cache_alloc(userfaultfd_ctx_cachep, GFP_KERNEL);
	if (!ctx)
		return -ENOMEM;

	refcount_set(&ctx->refcount, 1);
	ctx->flags = (unsigned)flags;
	ctx->features = 0;
	ctx->released = false;
	ctx->mmap_changing = false;
	ctx->mm = current->mm;
	mmgrab(ctx->mm);

	fd = anon_inode_getfd("[userfaultfd]", &userfaultfd_fops, ctx,
			      O_RDWR | (flags & UFFD_SHARED_FCNTL_FLAGS));
	if (fd < 0) {
		mmdrop(ctx->mm);
		kmem_cache_free(userfaultfd_ctx_cachep, ctx);
	}
	return fd;
}

static int __init userfaultfd_init(void)
{
	userfaultfd_ctx_cachep = kmem_cache_create("userfaultfd_ctx_cache", sizeof(struct userfaultfd_ctx), 0,
						   SLAB_HWCACHE_ALIGN | SLAB_PANIC, init_once_userfaultfd_ctx);
	return 0;
}
device_initcall(userfaultfd_init);
