// SPDX-License-Identifier: GPL-2.0
/*
 * remap_file_pages: the old nonlinear remapping of a shared file mapping,
 * emulated by a new linear mapping of the file range at the same place.
 */
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/file.h>
#include <norva/fs.h>
#include <norva/mm.h>
#include <norva/printk.h>
#include <norva/rmap.h>
#include <norva/sched.h>
#include "vma.h"

extern "C" long sys_remap_file_pages(unsigned long start, unsigned long size,
				     unsigned long prot, unsigned long pgoff, unsigned long flags)
{
	struct mm_struct *mm = current->mm;
	struct vm_area_struct *vma;
	unsigned long populate = 0, ret = -EINVAL;
	struct file *file, *prfile;

	pr_warn_once("mmap: %s (%d) uses deprecated remap_file_pages() syscall. See Documentation/vm/remap_file_pages.rst.\n",
		     current->comm, current->pid);
	if (prot)
		return (long)ret;
	start &= PAGE_MASK;
	size &= PAGE_MASK;
	if (start + size <= start)
		return (long)ret;
	if (pgoff + (size >> PAGE_SHIFT) < pgoff)
		return (long)ret;

	if (down_write_killable(&mm->mmap_sem))
		return -EINTR;
	vma = find_vma(mm, start);
	if (!vma || !(vma->vm_flags & VM_SHARED))
		goto out;
	if (start < vma->vm_start)
		goto out;
	/* The range may span VMAs only of the same file and flags, without a hole. */
	if (start + size > vma->vm_end) {
		struct vm_area_struct *next;

		for (next = vma->vm_next; next; next = next->vm_next) {
			if (next->vm_start != next->vm_prev->vm_end)
				goto out;
			if (next->vm_file != vma->vm_file)
				goto out;
			if (next->vm_flags != vma->vm_flags)
				goto out;
			if (start + size <= next->vm_end)
				break;
		}
		if (!next)
			goto out;
	}

	prot |= vma->vm_flags & VM_READ ? PROT_READ : 0;
	prot |= vma->vm_flags & VM_WRITE ? PROT_WRITE : 0;
	prot |= vma->vm_flags & VM_EXEC ? PROT_EXEC : 0;
	flags &= MAP_NONBLOCK;
	flags |= MAP_SHARED | MAP_FIXED | MAP_POPULATE;
	/*
	 * A locked range stays locked in the new mapping. Its old pages lose
	 * their mark as the fixed mapping unmaps them, which also takes them
	 * out of locked_vm; clearing the lock flags before that would leave
	 * locked_vm counting the range twice.
	 */
	if (vma->vm_flags & VM_LOCKED)
		flags |= MAP_LOCKED;

	file = get_file(vma->vm_file);
	prfile = vma->vm_prfile;
	if (prfile)
		get_file(prfile);
	ret = do_mmap(file, start, size, prot, flags, 0, pgoff, &populate, NULL);
	if (!IS_ERR_VALUE(ret) && prfile) {
		struct vm_area_struct *new_vma = find_vma(mm, ret);

		if (new_vma && !new_vma->vm_prfile) {
			new_vma->vm_prfile = prfile;
			if (new_vma != vma)
				get_file(prfile);
		}
	}
	fput(file);
	if (prfile)
		fput(prfile);
out:
	up_write(&mm->mmap_sem);
	if (populate)
		__mm_populate(ret, populate, 1);
	if (!IS_ERR_VALUE(ret))
		ret = 0;
	return (long)ret;
}
