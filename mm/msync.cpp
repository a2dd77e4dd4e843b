// SPDX-License-Identifier: GPL-2.0
/*
 * msync: the synchronous flush of shared file mappings over a range. The
 * flush of each file runs without mmap_sem, which is taken again and the
 * VMA looked up anew after it, since the VMA set may have changed.
 */
#include <norva/errno.h>
#include <norva/file.h>
#include <norva/fs.h>
#include <norva/mm.h>
#include <norva/sched.h>
#include "vma.h"

extern "C" long sys_msync(unsigned long start, size_t len, int flags)
	__no_thread_safety_analysis /* mmap_sem is dropped around each flush */
{
	struct mm_struct *mm = current->mm;
	struct vm_area_struct *vma;
	unsigned long end;
	int unmapped_error = 0;
	int error = -EINVAL;

	if (flags & ~(MS_ASYNC | MS_INVALIDATE | MS_SYNC))
		return error;
	if (offset_in_page(start))
		return error;
	if ((flags & MS_ASYNC) && (flags & MS_SYNC))
		return error;
	error = -ENOMEM;
	len = (len + ~PAGE_MASK) & PAGE_MASK;
	end = start + len;
	if (end < start)
		return error;
	error = 0;
	if (end == start)
		return error;

	down_read(&mm->mmap_sem);
	vma = find_vma(mm, start);
	for (;;) {
		struct file *file;
		loff_t fstart, fend;

		error = -ENOMEM;
		if (!vma)
			goto out_unlock;
		/* A hole: the mapped parts are still flushed, the call reports it at the end. */
		if (start < vma->vm_start) {
			start = vma->vm_start;
			if (start >= end)
				goto out_unlock;
			unmapped_error = -ENOMEM;
		}
		if ((flags & MS_INVALIDATE) && (vma->vm_flags & VM_LOCKED)) {
			error = -EBUSY;
			goto out_unlock;
		}
		file = vma->vm_file;
		fstart = (loff_t)(start - vma->vm_start) + ((loff_t)vma->vm_pgoff << PAGE_SHIFT);
		fend = fstart + (loff_t)((end < vma->vm_end ? end : vma->vm_end) - start) - 1;
		start = vma->vm_end;
		if ((flags & MS_SYNC) && file && (vma->vm_flags & VM_SHARED)) {
			get_file(file);
			up_read(&mm->mmap_sem);
			error = vfs_fsync_range(file, fstart, fend, 1);
			fput(file);
			if (error || start >= end)
				goto out;
			down_read(&mm->mmap_sem);
			vma = find_vma(mm, start);
		} else {
			if (start >= end) {
				error = 0;
				goto out_unlock;
			}
			vma = vma->vm_next;
		}
	}
out_unlock:
	up_read(&mm->mmap_sem);
out:
	return error ? error : unmapped_error;
}
