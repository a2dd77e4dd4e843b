// SPDX-License-Identifier: GPL-2.0
/*
 * Copying between the address spaces of two processes: the pages of the
 * other process are pinned a batch at a time under its mmap_sem and copied
 * to or from the caller's buffers after it is released. The caller must be
 * allowed to attach to the other process as a tracer would.
 */
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/mm.h>
#include <norva/pagemap.h>
#include <norva/pid.h>
#include <norva/ptrace.h>
#include <norva/sched.h>
#include <norva/sched/mm.h>
#include <norva/sched/task.h>
#include <norva/slab.h>
#include <norva/uio.h>
#include <uapi/norva/uio.h>

/* Pages pinned per round, and the page pointers kept on the stack. */
#define PVM_MAX_KMALLOC_PAGES (PAGE_SIZE * 2)
#define PVM_MAX_PP_ARRAY_COUNT 16

/* Copies between the pinned pages and the iterator; -EFAULT when the iterator has room left. */
static int process_vm_rw_pages(struct page **pages, unsigned long offset, size_t len,
			       struct iov_iter *iter, int vm_write)
{
	while (len && iov_iter_count(iter)) {
		struct page *page = *pages++;
		size_t copy = PAGE_SIZE - offset;
		size_t copied;

		if (copy > len)
			copy = len;
		if (vm_write) {
			copied = copy_page_from_iter(page, offset, copy, iter);
			set_page_dirty_lock(page);
		} else {
			copied = copy_page_to_iter(page, offset, copy, iter);
		}
		len -= copied;
		if (copied < copy && iov_iter_count(iter))
			return -EFAULT;
		offset = 0;
	}
	return 0;
}

/* One remote segment [addr, addr + len). */
static int process_vm_rw_single_vec(unsigned long addr, unsigned long len,
				    struct iov_iter *iter, struct page **process_pages,
				    struct mm_struct *mm, struct task_struct *task, int vm_write)
	__no_thread_safety_analysis /* the pinning may release the other mmap_sem (locked 0) */
{
	unsigned long pa = addr & PAGE_MASK;
	unsigned long start_offset = addr - pa;
	unsigned long nr_pages;
	unsigned long max_pages_per_loop = PVM_MAX_KMALLOC_PAGES / sizeof(struct page *);
	unsigned int flags = vm_write ? FOLL_WRITE : 0;
	int rc = 0;

	if (len == 0)
		return 0;
	nr_pages = (addr + len - 1) / PAGE_SIZE - addr / PAGE_SIZE + 1;
	while (!rc && nr_pages && iov_iter_count(iter)) {
		unsigned long pages = nr_pages < max_pages_per_loop ? nr_pages : max_pages_per_loop;
		int locked = 1;
		size_t bytes;
		long pinned;

		down_read(&mm->mmap_sem);
		pinned = get_user_pages_remote(task, mm, pa, pages, flags, process_pages, NULL,
					       &locked);
		if (locked)
			up_read(&mm->mmap_sem);
		if (pinned <= 0)
			return -EFAULT;

		bytes = (size_t)pinned * PAGE_SIZE - start_offset;
		if (bytes > len)
			bytes = len;
		rc = process_vm_rw_pages(process_pages, start_offset, bytes, iter, vm_write);
		len -= bytes;
		start_offset = 0;
		nr_pages -= (unsigned long)pinned;
		pa += (unsigned long)pinned * PAGE_SIZE;
		while (pinned)
			put_page(process_pages[--pinned]);
	}
	return rc;
}

static ssize_t process_vm_rw_core(pid_t pid, struct iov_iter *iter, const struct iovec *rvec,
				  unsigned long riovcnt, unsigned long flags, int vm_write)
{
	struct page *pp_stack[PVM_MAX_PP_ARRAY_COUNT];
	struct page **process_pages = pp_stack;
	struct task_struct *task;
	struct mm_struct *mm;
	unsigned long nr_pages = 0, i;
	size_t total_len = iov_iter_count(iter);
	ssize_t rc = 0;

	/* The largest segment's page count sizes the pointer array. */
	for (i = 0; i < riovcnt; i++) {
		unsigned long base = (unsigned long)rvec[i].iov_base;
		unsigned long n;

		if (rvec[i].iov_len == 0)
			continue;
		n = (base + rvec[i].iov_len) / PAGE_SIZE - base / PAGE_SIZE + 1;
		if (n > nr_pages)
			nr_pages = n;
	}
	if (nr_pages == 0)
		return 0;
	if (nr_pages > PVM_MAX_PP_ARRAY_COUNT) {
		size_t size = nr_pages * sizeof(struct page *) < PVM_MAX_KMALLOC_PAGES
				      ? nr_pages * sizeof(struct page *)
				      : PVM_MAX_KMALLOC_PAGES;

		process_pages = (struct page **)kmalloc(size, GFP_KERNEL);
		if (!process_pages)
			return -ENOMEM;
	}

	task = find_get_task_by_vpid(pid);
	if (!task) {
		rc = -ESRCH;
		goto free_proc_pages;
	}
	mm = mm_access(task, PTRACE_MODE_ATTACH_REALCREDS);
	if (!mm || IS_ERR(mm)) {
		rc = IS_ERR(mm) ? PTR_ERR(mm) : -ESRCH;
		/* A process the caller may not trace is refused as not permitted. */
		if (rc == -EACCES)
			rc = -EPERM;
		goto put_task_struct;
	}

	for (i = 0; i < riovcnt && iov_iter_count(iter) && !rc; i++)
		rc = process_vm_rw_single_vec((unsigned long)rvec[i].iov_base, rvec[i].iov_len, iter,
					      process_pages, mm, task, vm_write);

	/* What was copied counts; an error only when nothing was. */
	total_len -= iov_iter_count(iter);
	if (total_len)
		rc = (ssize_t)total_len;
	mmput(mm);
put_task_struct:
	put_task_struct(task);
free_proc_pages:
	if (process_pages != pp_stack)
		kfree(process_pages);
	return rc;
}

static ssize_t process_vm_rw(pid_t pid, const struct iovec __user *lvec, unsigned long liovcnt,
			     const struct iovec __user *rvec, unsigned long riovcnt,
			     unsigned long flags, int vm_write)
{
	struct iovec iovstack_l[UIO_FASTIOV];
	struct iovec iovstack_r[UIO_FASTIOV];
	struct iovec *iov_l = iovstack_l;
	struct iovec *iov_r = iovstack_r;
	struct iov_iter iter;
	ssize_t rc;
	int dir = vm_write ? WRITE : READ;

	if (flags != 0)
		return -EINVAL;
	/* The local buffers, as readv and writev check them. */
	rc = import_iovec(dir, lvec, (unsigned int)liovcnt, UIO_FASTIOV, &iov_l, &iter);
	if (rc < 0)
		return rc;
	if (!iov_iter_count(&iter))
		goto free_iovecs;
	/* The remote ones belong to the other process: their lengths only. */
	rc = rw_copy_check_uvector(CHECK_IOVEC_ONLY, rvec, riovcnt, UIO_FASTIOV, iovstack_r,
				   &iov_r);
	if (rc <= 0)
		goto free_iovecs;
	rc = process_vm_rw_core(pid, &iter, iov_r, riovcnt, flags, vm_write);
free_iovecs:
	if (iov_r != iovstack_r)
		kfree(iov_r);
	kfree(iov_l);
	return rc;
}

extern "C" {

long sys_process_vm_readv(pid_t pid, const struct iovec __user *lvec, unsigned long liovcnt,
			  const struct iovec __user *rvec, unsigned long riovcnt,
			  unsigned long flags)
{
	return process_vm_rw(pid, lvec, liovcnt, rvec, riovcnt, flags, 0);
}

long sys_process_vm_writev(pid_t pid, const struct iovec __user *lvec, unsigned long liovcnt,
			   const struct iovec __user *rvec, unsigned long riovcnt,
			   unsigned long flags)
{
	return process_vm_rw(pid, lvec, liovcnt, rvec, riovcnt, flags, 1);
}

} /* extern "C" */
