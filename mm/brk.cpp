// SPDX-License-Identifier: GPL-2.0
/*
 * The program break: the heap between start_brk and brk grows and shrinks
 * as one anonymous data mapping, merged with its neighbour where possible.
 * One page stays free between the break and the next mapping.
 */
#include <norva/capability.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/mm.h>
#include <norva/mman.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/security.h>
#include <uapi/norva/mman.h>
#include "vma.h"

extern "C" {

int do_brk_flags(unsigned long addr, unsigned long len, unsigned long flags,
		 struct list_head *uf)
{
	struct mm_struct *mm = current->mm;
	struct vm_area_struct *vma, *prev;
	struct rb_node **rb_link, *rb_parent;
	pgoff_t pgoff = addr >> PAGE_SHIFT;
	unsigned long error;

	if ((flags & ~VM_EXEC) != 0)
		return -EINVAL;
	flags |= VM_DATA_DEFAULT_FLAGS | VM_ACCOUNT | mm->def_flags;

	error = get_unmapped_area(NULL, addr, len, 0, MAP_FIXED);
	if (offset_in_page(error))
		return (int)error;
	if ((mm->def_flags & VM_LOCKED) &&
	    mm->locked_vm + (len >> PAGE_SHIFT) > rlimit(RLIMIT_MEMLOCK) >> PAGE_SHIFT &&
	    !capable(CAP_IPC_LOCK))
		return -EAGAIN;

	while (find_vma_links(mm, addr, addr + len, &prev, &rb_link, &rb_parent)) {
		if (do_munmap(mm, addr, len, uf))
			return -ENOMEM;
	}
	if (!may_expand_vm(mm, flags, len >> PAGE_SHIFT))
		return -ENOMEM;
	if (mm->map_count > sysctl_max_map_count)
		return -ENOMEM;
	if (security_vm_enough_memory_mm(mm, (long)(len >> PAGE_SHIFT)))
		return -ENOMEM;

	vma = vma_merge(mm, prev, addr, addr + len, flags, NULL, NULL, pgoff, NULL,
			vm_userfaultfd_ctx{});
	if (!vma) {
		vma = vm_area_alloc(mm);
		if (!vma) {
			vm_unacct_memory((long)(len >> PAGE_SHIFT));
			return -ENOMEM;
		}
		vma_set_anonymous(vma);
		vma->vm_start = addr;
		vma->vm_end = addr + len;
		vma->vm_pgoff = pgoff;
		vma->vm_flags = flags;
		vma->vm_page_prot = vm_get_page_prot(flags);
		vma_link(mm, vma, prev, rb_link, rb_parent);
	}
	/* The break always counts as data. */
	mm->total_vm += len >> PAGE_SHIFT;
	mm->data_vm += len >> PAGE_SHIFT;
	if (flags & VM_LOCKED)
		mm->locked_vm += len >> PAGE_SHIFT;
	return 0;
}

int vm_brk_flags(unsigned long addr, unsigned long request, unsigned long flags)
{
	struct mm_struct *mm = current->mm;
	unsigned long len = PAGE_ALIGN(request);
	bool populate;
	int ret;

	if (len < request)
		return -ENOMEM;
	if (!len)
		return 0;
	if (down_write_killable(&mm->mmap_sem))
		return -EINTR;
	ret = do_brk_flags(addr, len, flags, NULL);
	populate = mm->def_flags & VM_LOCKED;
	up_write(&mm->mmap_sem);
	if (populate && !ret)
		__mm_populate(addr, len, 1);
	return ret;
}
EXPORT_SYMBOL(vm_brk_flags);

int vm_brk(unsigned long addr, unsigned long len)
{
	return vm_brk_flags(addr, len, 0);
}
EXPORT_SYMBOL(vm_brk);

long sys_brk(unsigned long brk)
{
	struct mm_struct *mm = current->mm;
	unsigned long newbrk, oldbrk, retval;
	struct vm_area_struct *next;
	bool populate = false;

	if (down_write_killable(&mm->mmap_sem))
		return -EINTR;
	if (brk < mm->start_brk)
		goto out;
	if (rlimit(RLIMIT_DATA) != RLIM_INFINITY &&
	    (brk - mm->start_brk) + (mm->end_data - mm->start_data) > rlimit(RLIMIT_DATA))
		goto out;

	newbrk = PAGE_ALIGN(brk);
	oldbrk = PAGE_ALIGN(mm->brk);
	if (oldbrk == newbrk)
		goto set_brk;
	if (brk <= mm->brk) {
		if (!do_munmap(mm, newbrk, oldbrk - newbrk, NULL))
			goto set_brk;
		goto out;
	}
	/* One page stays free below the next mapping. */
	next = find_vma(mm, oldbrk);
	if (next && newbrk + PAGE_SIZE > vm_start_gap(next))
		goto out;
	if (do_brk_flags(oldbrk, newbrk - oldbrk, 0, NULL) < 0)
		goto out;
	populate = newbrk > oldbrk && (mm->def_flags & VM_LOCKED);
set_brk:
	mm->brk = brk;
	up_write(&mm->mmap_sem);
	if (populate)
		__mm_populate(oldbrk, newbrk - oldbrk, 1);
	return (long)brk;
out:
	retval = mm->brk;
	up_write(&mm->mmap_sem);
	return (long)retval;
}

} /* extern "C" */
