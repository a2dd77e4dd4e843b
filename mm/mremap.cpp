// SPDX-License-Identifier: GPL-2.0
/*
 * Resizing and moving mappings: a mapping grows in place when the space
 * behind it is free, and otherwise moves with its page tables to a new
 * address (the entries themselves move, so the pages and their contents
 * stay). mmap_sem is held for writing throughout; population of a grown
 * locked mapping runs after it is released.
 */
#include <norva/capability.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/mm.h>
#include <norva/mman.h>
#include <norva/printk.h>
#include <norva/rmap.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/security.h>
#include <asm/cacheflush.h>
#include <asm/pgtable_kernel.h>
#include <asm/tlbflush.h>
#include "vma.h"

/* The second-level entry of addr if its tables exist and it is not empty. */
static pmd_t *get_old_pmd(struct mm_struct *mm, unsigned long addr)
{
	pgd_t *pgd = pgd_offset(mm, addr);
	pmd_t *pmd;

	if (pgd_none(*pgd))
		return NULL;
	pmd = pmd_offset(pgd, addr);
	if (pmd_none(*pmd))
		return NULL;
	return pmd;
}

/*
 * Reverse-map walkers must see each entry at its old or its new place:
 * the file's tree lock, then the anon_vma root lock, both for writing.
 */
static void take_rmap_locks(struct vm_area_struct *vma) __no_thread_safety_analysis
{
	if (vma->vm_file)
		vma_file_lock(vma_file_mapping(vma));
	if (vma->anon_vma)
		anon_vma_lock_write(vma->anon_vma);
}

static void drop_rmap_locks(struct vm_area_struct *vma) __no_thread_safety_analysis
{
	if (vma->anon_vma)
		anon_vma_unlock_write(vma->anon_vma);
	if (vma->vm_file)
		vma_file_unlock(vma_file_mapping(vma));
}

/* Moves the entries of [old_addr, old_end), all under one old and one new table. */
static void move_ptes(struct vm_area_struct *vma, pmd_t *old_pmd, unsigned long old_addr,
		      unsigned long old_end, struct vm_area_struct *new_vma, pmd_t *new_pmd,
		      unsigned long new_addr, bool need_rmap_locks)
{
	struct mm_struct *mm = vma->vm_mm;
	unsigned long len = old_end - old_addr;
	pte_t *old_pte, *new_pte;
	spinlock_t *old_ptl, *new_ptl;
	bool force_flush = false;

	if (need_rmap_locks)
		take_rmap_locks(vma);
	old_pte = pte_offset_map_lock(mm, old_pmd, old_addr, &old_ptl);
	new_pte = pte_offset_map(new_pmd, new_addr);
	new_ptl = pte_lockptr(mm, new_pmd);
	if (new_ptl != old_ptl)
		pte_lock(new_ptl);
	for (; old_addr < old_end;
	     old_pte++, old_addr += PAGE_SIZE, new_pte++, new_addr += PAGE_SIZE) {
		pte_t pte = *old_pte;

		if (pte_none(pte))
			continue;
		pte_clear(mm, old_addr, old_pte);
		if (pte_present(pte))
			force_flush = true;
		set_pte_at(mm, new_addr, new_pte, pte);
	}
	/* No CPU may keep using the old translation once the tables are unlocked. */
	if (force_flush)
		flush_tlb_range(vma, old_end - len, old_end);
	if (new_ptl != old_ptl)
		pte_unlock(new_ptl);
	pte_unmap(new_pte - 1);
	pte_unmap_unlock(old_pte - 1, old_ptl);
	if (need_rmap_locks)
		drop_rmap_locks(vma);
}

extern "C" unsigned long move_page_tables(struct vm_area_struct *vma, unsigned long old_addr,
					  struct vm_area_struct *new_vma, unsigned long new_addr,
					  unsigned long len, bool need_rmap_locks)
{
	struct mm_struct *mm = vma->vm_mm;
	unsigned long extent, next, old_end;
	pmd_t *old_pmd, *new_pmd;

	old_end = old_addr + len;
	flush_cache_range(vma, old_addr, old_end);
	for (; old_addr < old_end; old_addr += extent, new_addr += extent) {
		cond_resched();
		next = (old_addr + PMD_SIZE) & PMD_MASK;
		extent = next - old_addr;
		if (extent > old_end - old_addr)
			extent = old_end - old_addr;
		old_pmd = get_old_pmd(mm, old_addr);
		if (!old_pmd)
			continue;
		new_pmd = pmd_alloc(mm, pgd_offset(mm, new_addr), new_addr);
		if (!new_pmd)
			break;
		if (pte_alloc(mm, new_pmd, new_addr))
			break;
		next = (new_addr + PMD_SIZE) & PMD_MASK;
		if (extent > next - new_addr)
			extent = next - new_addr;
		move_ptes(vma, old_pmd, old_addr, old_addr + extent, new_vma, new_pmd, new_addr,
			  need_rmap_locks);
	}
	return len + old_addr - old_end;
}

/* Moves [old_addr, old_addr + old_len) of vma to new_addr with new_len: new_addr or an error. */
static unsigned long move_vma(struct vm_area_struct *vma, unsigned long old_addr,
			      unsigned long old_len, unsigned long new_len, unsigned long new_addr,
			      bool *locked)
{
	struct mm_struct *mm = vma->vm_mm;
	struct vm_area_struct *new_vma;
	unsigned long vm_flags = vma->vm_flags;
	unsigned long new_pgoff, moved_len, excess = 0, hiwater_vm;
	bool need_rmap_locks;
	int split = 0, err = 0;

	/* The final unmap may cut one VMA into three. */
	if (mm->map_count >= sysctl_max_map_count - 3)
		return -ENOMEM;
	new_pgoff = vma->vm_pgoff + ((old_addr - vma->vm_start) >> PAGE_SHIFT);
	new_vma = copy_vma(&vma, new_addr, new_len, new_pgoff, &need_rmap_locks);
	if (!new_vma)
		return -ENOMEM;

	moved_len = move_page_tables(vma, old_addr, new_vma, new_addr, old_len, need_rmap_locks);
	if (moved_len < old_len)
		err = -ENOMEM;
	else if (vma->vm_ops && vma->vm_ops->mremap)
		err = vma->vm_ops->mremap(new_vma);
	if (unlikely(err)) {
		/* Back to the old place; the copy is what goes. */
		move_page_tables(new_vma, new_addr, vma, old_addr, moved_len, true);
		vma = new_vma;
		old_len = new_len;
		old_addr = new_addr;
		new_addr = (unsigned long)err;
	}

	/* The pages stay charged where they now live: the unmap must not return the charge. */
	if (vm_flags & VM_ACCOUNT) {
		vma->vm_flags &= ~VM_ACCOUNT;
		excess = vma->vm_end - vma->vm_start - old_len;
		if (old_addr > vma->vm_start && old_addr + old_len < vma->vm_end)
			split = 1;
	}
	hiwater_vm = mm->hiwater_vm;
	vm_stat_account(mm, vma->vm_flags, (long)(new_len >> PAGE_SHIFT));
	if (do_munmap(mm, old_addr, old_len, NULL) < 0) {
		vm_unacct_memory((long)(excess >> PAGE_SHIFT));
		excess = 0;
	}
	mm->hiwater_vm = hiwater_vm;
	if (excess) {
		vma->vm_flags |= VM_ACCOUNT;
		if (split)
			vma->vm_next->vm_flags |= VM_ACCOUNT;
	}
	if (vm_flags & VM_LOCKED) {
		mm->locked_vm += new_len >> PAGE_SHIFT;
		*locked = true;
	}
	return new_addr;
}

/* The VMA at addr if it may become new_len long (*p: the pages charged), or an error. */
static struct vm_area_struct *vma_to_resize(unsigned long addr, unsigned long old_len,
					    unsigned long new_len, unsigned long *p)
{
	struct mm_struct *mm = current->mm;
	struct vm_area_struct *vma = find_vma(mm, addr);
	unsigned long pgoff;

	if (!vma || vma->vm_start > addr)
		return (struct vm_area_struct *)ERR_PTR(-EFAULT);
	/* A length of 0 duplicates a shared mapping; private pages cannot be shared so. */
	if (!old_len && !(vma->vm_flags & (VM_SHARED | VM_MAYSHARE))) {
		pr_warn_once("%s (%d): attempted to duplicate a private mapping with mremap.  This is not supported.\n",
			     current->comm, current->pid);
		return (struct vm_area_struct *)ERR_PTR(-EINVAL);
	}
	if (vma->vm_flags & VM_HUGETLB)
		return (struct vm_area_struct *)ERR_PTR(-EINVAL);
	if (old_len > vma->vm_end - addr)
		return (struct vm_area_struct *)ERR_PTR(-EFAULT);
	if (new_len == old_len)
		return vma;

	pgoff = vma->vm_pgoff + ((addr - vma->vm_start) >> PAGE_SHIFT);
	if (pgoff + (new_len >> PAGE_SHIFT) < pgoff)
		return (struct vm_area_struct *)ERR_PTR(-EINVAL);
	if (vma->vm_flags & (VM_DONTEXPAND | VM_PFNMAP))
		return (struct vm_area_struct *)ERR_PTR(-EFAULT);
	if (vma->vm_flags & VM_LOCKED) {
		unsigned long locked = (mm->locked_vm << PAGE_SHIFT) + new_len - old_len;

		if (locked > rlimit(RLIMIT_MEMLOCK) && !capable(CAP_IPC_LOCK))
			return (struct vm_area_struct *)ERR_PTR(-EAGAIN);
	}
	if (!may_expand_vm(mm, vma->vm_flags, (new_len - old_len) >> PAGE_SHIFT))
		return (struct vm_area_struct *)ERR_PTR(-ENOMEM);
	if (vma->vm_flags & VM_ACCOUNT) {
		unsigned long charged = (new_len - old_len) >> PAGE_SHIFT;

		if (security_vm_enough_memory_mm(mm, (long)charged))
			return (struct vm_area_struct *)ERR_PTR(-ENOMEM);
		*p = charged;
	}
	return vma;
}

/* The get_unmapped_area request that keeps vma's file offset and sharing at a new place. */
static unsigned long place_moved_vma(struct vm_area_struct *vma, unsigned long addr,
				     unsigned long new_addr, unsigned long new_len,
				     unsigned long map_flags)
{
	if (vma->vm_flags & VM_MAYSHARE)
		map_flags |= MAP_SHARED;
	return get_unmapped_area(vma->vm_file, new_addr, new_len,
				 vma->vm_pgoff + ((addr - vma->vm_start) >> PAGE_SHIFT), map_flags);
}

static unsigned long mremap_to(unsigned long addr, unsigned long old_len,
			       unsigned long new_addr, unsigned long new_len, bool *locked)
{
	struct mm_struct *mm = current->mm;
	struct vm_area_struct *vma;
	unsigned long ret, charged = 0;

	if (offset_in_page(new_addr))
		return -EINVAL;
	if (new_len > TASK_SIZE || new_addr > TASK_SIZE - new_len)
		return -EINVAL;
	/* Overlapping old and new ranges. */
	if (addr + old_len > new_addr && new_addr + new_len > addr)
		return -EINVAL;
	/* Whatever was at the destination is gone, even if the move fails later. */
	ret = (unsigned long)do_munmap(mm, new_addr, new_len, NULL);
	if (ret)
		return ret;
	if (old_len >= new_len) {
		ret = (unsigned long)do_munmap(mm, addr + new_len, old_len - new_len, NULL);
		if (ret && old_len != new_len)
			return ret;
		old_len = new_len;
	}
	vma = vma_to_resize(addr, old_len, new_len, &charged);
	if (IS_ERR(vma))
		return (unsigned long)PTR_ERR(vma);
	ret = place_moved_vma(vma, addr, new_addr, new_len, MAP_FIXED);
	if (!offset_in_page(ret)) {
		ret = move_vma(vma, addr, old_len, new_len, new_addr, locked);
		if (!offset_in_page(ret))
			return ret;
	}
	vm_unacct_memory((long)charged);
	return ret;
}

/* Whether vma may grow by delta bytes where it is. */
static bool vma_expandable(struct vm_area_struct *vma, unsigned long delta)
{
	unsigned long end = vma->vm_end + delta;

	if (end < vma->vm_end)
		return false;
	if (vma->vm_next && vma->vm_next->vm_start < end)
		return false;
	return !offset_in_page(get_unmapped_area(NULL, vma->vm_start, end - vma->vm_start, 0,
						 MAP_FIXED));
}

extern "C" long sys_mremap(unsigned long addr, unsigned long old_len, unsigned long new_len,
			   unsigned long flags, unsigned long new_addr)
{
	struct mm_struct *mm = current->mm;
	struct vm_area_struct *vma;
	unsigned long ret = -EINVAL, charged = 0;
	bool locked = false;

	if (flags & ~(MREMAP_FIXED | MREMAP_MAYMOVE))
		return (long)ret;
	if ((flags & MREMAP_FIXED) && !(flags & MREMAP_MAYMOVE))
		return (long)ret;
	if (offset_in_page(addr))
		return (long)ret;
	old_len = PAGE_ALIGN(old_len);
	new_len = PAGE_ALIGN(new_len);
	if (!new_len)
		return (long)ret;

	if (down_write_killable(&mm->mmap_sem))
		return -EINTR;
	if (flags & MREMAP_FIXED) {
		ret = mremap_to(addr, old_len, new_addr, new_len, &locked);
		goto out;
	}
	/* Shrinking (or the same size) unmaps the tail and stays in place. */
	if (old_len >= new_len) {
		ret = (unsigned long)do_munmap(mm, addr + new_len, old_len - new_len, NULL);
		if (ret && old_len != new_len)
			goto out;
		ret = addr;
		goto out;
	}

	vma = vma_to_resize(addr, old_len, new_len, &charged);
	if (IS_ERR(vma)) {
		ret = (unsigned long)PTR_ERR(vma);
		goto out;
	}
	/* The whole tail of the VMA grows in place if the space behind it is free. */
	if (old_len == vma->vm_end - addr && vma_expandable(vma, new_len - old_len)) {
		long pages = (long)((new_len - old_len) >> PAGE_SHIFT);

		if (__vma_adjust(vma, vma->vm_start, addr + new_len, vma->vm_pgoff, NULL, NULL)) {
			ret = -ENOMEM;
			goto out;
		}
		vm_stat_account(mm, vma->vm_flags, pages);
		if (vma->vm_flags & VM_LOCKED) {
			mm->locked_vm += (unsigned long)pages;
			locked = true;
			new_addr = addr;
		}
		ret = addr;
		goto out;
	}
	ret = -ENOMEM;
	if (flags & MREMAP_MAYMOVE) {
		new_addr = place_moved_vma(vma, addr, 0, new_len, 0);
		if (offset_in_page(new_addr)) {
			ret = new_addr;
			goto out;
		}
		ret = move_vma(vma, addr, old_len, new_len, new_addr, &locked);
	}
out:
	if (offset_in_page(ret)) {
		vm_unacct_memory((long)charged);
		locked = false;
	}
	up_write(&mm->mmap_sem);
	if (locked && new_len > old_len)
		__mm_populate(new_addr + old_len, new_len - old_len, 1);
	return (long)ret;
}
