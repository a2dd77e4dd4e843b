// SPDX-License-Identifier: GPL-2.0
/*
 * The argument area of an exec request: the new address space with its
 * one-page stack, the counting and copying of the argument and environment
 * strings onto it (downward from p, last string first), and the removal of
 * the first argument for the script loader.
 */
#include <norva/binfmts.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/highmem.h>
#include <norva/mm.h>
#include <norva/rwsem.h>
#include <norva/sched.h>
#include <norva/sched/mm.h>
#include <norva/sched/signal.h>
#include <norva/sched/task.h>
#include <norva/string.h>
#include <uapi/norva/personality.h>
#include <asm/cacheflush.h>
#include <asm/uaccess.h>
#include "exec_internal.h"

namespace {

/* Entry nr of an argv or envp array; an error pointer when it cannot be read. */
const char __user *get_user_arg_ptr(struct user_arg_ptr argv, int nr)
{
	const char __user *ptr;

	if (copy_from_user(&ptr, argv.native + nr, sizeof(ptr)))
		return (const char __user *)ERR_PTR(-EFAULT);
	return ptr;
}

/*
 * The page of the new stack at pos, pinned; for a write the argument area
 * is then accounted and checked against the limits. NULL: -E2BIG.
 */
struct page *get_arg_page(struct norva_binprm *bprm, unsigned long pos)
{
	struct mm_struct *mm = bprm->mm;
	struct page *page;
	unsigned long size, ptr_bytes;
	long ret;

	down_read(&mm->mmap_sem);
	ret = get_user_pages_remote(current, mm, pos, 1, FOLL_WRITE | FOLL_FORCE, &page, NULL,
				    NULL);
	if (ret <= 0) {
		up_read(&mm->mmap_sem);
		return NULL;
	}
	size = bprm->vma->vm_end - bprm->vma->vm_start;
	up_read(&mm->mmap_sem);

	ptr_bytes = 4UL * ((unsigned long)bprm->argc + (unsigned long)bprm->envc);
	if (size + ptr_bytes < size)
		goto fail;
	size += ptr_bytes;
	acct_arg_size(bprm, size / PAGE_SIZE);
	if (!bprm_arg_size_fits(size, bprm->rlim_stack.rlim_cur))
		goto fail;
	return page;
fail:
	put_page(page);
	return NULL;
}

void put_arg_page(struct page *page)
{
	__flush_dcache_page(NULL, page);
	kunmap(page);
	put_page(page);
}

/* Creates and inserts the one-page stack mapping at the top of user space. */
int __bprm_mm_init(struct norva_binprm *bprm)
{
	struct mm_struct *mm = bprm->mm;
	struct vm_area_struct *vma;
	int err;

	bprm->vma = vma = vm_area_alloc(mm);
	if (!vma)
		return -ENOMEM;
	vma_set_anonymous(vma);

	if (down_write_killable(&mm->mmap_sem)) {
		err = -EINTR;
		goto err_free;
	}
	vma->vm_end = BPRM_STACK_END;
	vma->vm_start = vma->vm_end - PAGE_SIZE;
	/* The read hints mark the stack set-up as incomplete. */
	vma->vm_flags = VM_STACK_FLAGS | VM_STACK_INCOMPLETE_SETUP;
	if (current->personality & READ_IMPLIES_EXEC)
		vma->vm_flags |= VM_EXEC;
	vma->vm_page_prot = vm_get_page_prot(vma->vm_flags);
	err = insert_vm_struct(mm, vma);
	if (err) {
		up_write(&mm->mmap_sem);
		goto err_free;
	}
	mm->stack_vm = mm->total_vm = 1;
	up_write(&mm->mmap_sem);
	bprm->p = vma->vm_end - sizeof(void *);
	return 0;
err_free:
	bprm->vma = NULL;
	vm_area_free(vma);
	return err;
}

} /* namespace */

extern "C" {

void acct_arg_size(struct norva_binprm *bprm, unsigned long pages)
{
	struct mm_struct *mm = current->mm;
	long diff = (long)(pages - bprm->vma_pages);

	if (!mm || !diff)
		return;
	bprm->vma_pages = pages;
	add_mm_counter(mm, MM_ANONPAGES, diff);
}

int bprm_mm_init(struct norva_binprm *bprm)
{
	struct mm_struct *mm;
	struct task_struct *leader = current->group_leader;
	int err;

	bprm->mm = mm = mm_alloc();
	if (!mm)
		return -ENOMEM;
	task_lock(leader);
	bprm->rlim_stack = current->signal->rlim[RLIMIT_STACK];
	task_unlock(leader);

	err = __bprm_mm_init(bprm);
	if (err) {
		bprm->mm = NULL;
		mmput(mm);
	}
	return err;
}

int count_strings(struct user_arg_ptr argv, int max)
{
	int i = 0;

	if (!argv.native)
		return 0;
	for (;;) {
		const char __user *p = get_user_arg_ptr(argv, i);

		if (!p)
			break;
		if (IS_ERR(p))
			return -EFAULT;
		if (i >= max)
			return -E2BIG;
		++i;
		if (fatal_signal_pending(current))
			return -ERESTARTNOHAND;
		cond_resched();
	}
	return i;
}

int copy_strings(int argc, struct user_arg_ptr argv, struct norva_binprm *bprm)
{
	struct page *kmapped_page = NULL;
	char *kaddr = NULL;
	unsigned long kpos = 0;
	int ret;

	while (argc-- > 0) {
		const char __user *str;
		long len;
		unsigned long pos;

		ret = -EFAULT;
		str = get_user_arg_ptr(argv, argc);
		if (IS_ERR(str))
			goto out;
		len = strnlen_user(str, MAX_ARG_STRLEN);
		if (!len)
			goto out;
		ret = -E2BIG;
		if (len > MAX_ARG_STRLEN)
			goto out;

		/* Copied from the end backwards, a page of the new stack at a time. */
		pos = bprm->p;
		str += len;
		bprm->p -= (unsigned long)len;
		while (len > 0) {
			unsigned long offset, bytes;

			if (fatal_signal_pending(current)) {
				ret = -ERESTARTNOHAND;
				goto out;
			}
			cond_resched();

			offset = pos % PAGE_SIZE;
			if (offset == 0)
				offset = PAGE_SIZE;
			bytes = offset;
			if (bytes > (unsigned long)len)
				bytes = (unsigned long)len;
			offset -= bytes;
			pos -= bytes;
			str -= bytes;
			len -= (long)bytes;

			if (!kmapped_page || kpos != (pos & PAGE_MASK)) {
				struct page *page = get_arg_page(bprm, pos);

				if (!page) {
					ret = -E2BIG;
					goto out;
				}
				if (kmapped_page)
					put_arg_page(kmapped_page);
				kmapped_page = page;
				kaddr = (char *)kmap(kmapped_page);
				kpos = pos & PAGE_MASK;
				flush_cache_page(bprm->vma, kpos, page_to_pfn(kmapped_page));
			}
			if (copy_from_user(kaddr + offset, str, bytes)) {
				ret = -EFAULT;
				goto out;
			}
		}
	}
	ret = 0;
out:
	if (kmapped_page)
		put_arg_page(kmapped_page);
	return ret;
}

int copy_strings_kernel(int argc, const char *const *__argv, struct norva_binprm *bprm)
{
	struct thread_info *ti = current_thread_info();
	unsigned long oldfs = ti->addr_limit;
	struct user_arg_ptr argv = { (const char __user *const __user *)__argv };
	int r;

	ti->addr_limit = KERNEL_DS;
	r = copy_strings(argc, argv, bprm);
	ti->addr_limit = oldfs;
	return r;
}

int remove_arg_zero(struct norva_binprm *bprm)
{
	int ret = 0;
	unsigned long offset;
	char *kaddr;
	struct page *page;

	if (!bprm->argc)
		return 0;
	do {
		offset = bprm->p & ~PAGE_MASK;
		page = get_arg_page(bprm, bprm->p);
		if (!page) {
			ret = -EFAULT;
			goto out;
		}
		kaddr = (char *)kmap(page);
		for (; offset < PAGE_SIZE && kaddr[offset]; offset++, bprm->p++)
			;
		put_arg_page(page);
	} while (offset == PAGE_SIZE);

	bprm->p++;
	bprm->argc--;
	ret = 0;
out:
	return ret;
}

} /* extern "C" */
