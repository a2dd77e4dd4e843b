// SPDX-License-Identifier: GPL-2.0
/*
 * madvise: advice about the use of a range. Flag advice changes the VMAs'
 * flags (splitting and merging them) under mmap_sem held for writing; the
 * advice that reads pages in or drops them (will-need, don't-need, free,
 * remove) runs with mmap_sem held for reading, beside page faults.
 */
#include <norva/errno.h>
#include <norva/file.h>
#include <norva/fs.h>
#include <norva/mm.h>
#include <norva/mmu_gather.h>
#include <norva/open.h>
#include <norva/pagemap.h>
#include <norva/pagewalk.h>
#include <norva/sched.h>
#include <norva/shmem_fs.h>
#include <norva/userfaultfd_k.h>
#include <uapi/norva/falloc.h>
#include "vma.h"

namespace {

bool madvise_behavior_valid(int behavior)
{
	switch (behavior) {
	case MADV_NORMAL:
	case MADV_RANDOM:
	case MADV_SEQUENTIAL:
	case MADV_WILLNEED:
	case MADV_DONTNEED:
	case MADV_FREE:
	case MADV_REMOVE:
	case MADV_DONTFORK:
	case MADV_DOFORK:
	case MADV_MERGEABLE:
	case MADV_UNMERGEABLE:
	case MADV_HUGEPAGE:
	case MADV_NOHUGEPAGE:
	case MADV_DONTDUMP:
	case MADV_DODUMP:
	case MADV_WIPEONFORK:
	case MADV_KEEPONFORK:
		return true;
	default:
		return false;
	}
}

/* Advice that only reads or drops pages, under mmap_sem held for reading. */
bool madvise_need_mmap_write(int behavior)
{
	switch (behavior) {
	case MADV_REMOVE:
	case MADV_WILLNEED:
	case MADV_DONTNEED:
	case MADV_FREE:
		return false;
	default:
		return true;
	}
}

/*
 * The same-page-merging and huge-page advice: the flags that ask for the
 * service or keep it away. Mappings the services cannot take keep their flags.
 */
unsigned long merge_advice_flags(struct vm_area_struct *vma, int advice, unsigned long flags)
{
	if (advice == MADV_MERGEABLE) {
		if (flags & (VM_SHARED | VM_MAYSHARE | VM_PFNMAP | VM_IO | VM_DONTEXPAND |
			     VM_HUGETLB | VM_MIXEDMAP))
			return flags;
		return flags | VM_MERGEABLE;
	}
	return flags & ~VM_MERGEABLE;
}

unsigned long hugepage_advice_flags(int advice, unsigned long flags)
{
	if (advice == MADV_HUGEPAGE)
		return (flags & ~VM_NOHUGEPAGE) | VM_HUGEPAGE;
	return (flags & ~VM_HUGEPAGE) | VM_NOHUGEPAGE;
}

/* Flag advice over [start, end) of one VMA. */
long madvise_behavior(struct vm_area_struct *vma, struct vm_area_struct **prev,
		      unsigned long start, unsigned long end, int behavior)
{
	struct mm_struct *mm = vma->vm_mm;
	unsigned long new_flags = vma->vm_flags;
	pgoff_t pgoff;
	int error;

	switch (behavior) {
	case MADV_NORMAL:
		new_flags &= ~(VM_RANDREAD | VM_SEQREAD);
		break;
	case MADV_SEQUENTIAL:
		new_flags = (new_flags & ~VM_RANDREAD) | VM_SEQREAD;
		break;
	case MADV_RANDOM:
		new_flags = (new_flags & ~VM_SEQREAD) | VM_RANDREAD;
		break;
	case MADV_DONTFORK:
		new_flags |= VM_DONTCOPY;
		break;
	case MADV_DOFORK:
		if (vma->vm_flags & VM_IO)
			return -EINVAL;
		new_flags &= ~VM_DONTCOPY;
		break;
	case MADV_WIPEONFORK:
		/* Only private anonymous memory can start from zeroes in the child. */
		if (vma->vm_file || (vma->vm_flags & VM_SHARED))
			return -EINVAL;
		new_flags |= VM_WIPEONFORK;
		break;
	case MADV_KEEPONFORK:
		new_flags &= ~VM_WIPEONFORK;
		break;
	case MADV_DONTDUMP:
		new_flags |= VM_DONTDUMP;
		break;
	case MADV_DODUMP:
		if (!(vma->vm_flags & VM_HUGETLB) && (new_flags & VM_SPECIAL))
			return -EINVAL;
		new_flags &= ~VM_DONTDUMP;
		break;
	case MADV_MERGEABLE:
	case MADV_UNMERGEABLE:
		new_flags = merge_advice_flags(vma, behavior, new_flags);
		break;
	case MADV_HUGEPAGE:
	case MADV_NOHUGEPAGE:
		new_flags = hugepage_advice_flags(behavior, new_flags);
		break;
	}

	if (new_flags == vma->vm_flags) {
		*prev = vma;
		return 0;
	}
	pgoff = vma->vm_pgoff + ((start - vma->vm_start) >> PAGE_SHIFT);
	*prev = vma_merge(mm, *prev, start, end, new_flags, vma->anon_vma, vma->vm_file, pgoff,
			  NULL, vma->vm_userfaultfd_ctx);
	if (*prev) {
		vma = *prev;
		goto success;
	}
	*prev = vma;
	if (start != vma->vm_start) {
		if (mm->map_count >= sysctl_max_map_count)
			return -ENOMEM;
		error = __split_vma(mm, vma, start, 1);
		if (error)
			return error == -ENOMEM ? -EAGAIN : error;
	}
	if (end != vma->vm_end) {
		if (mm->map_count >= sysctl_max_map_count)
			return -ENOMEM;
		error = __split_vma(mm, vma, end, 0);
		if (error)
			return error == -ENOMEM ? -EAGAIN : error;
	}
success:
	vma->vm_flags = new_flags;
	return 0;
}

/*
 * Reads the range in. Anonymous and shared-memory pages are resident or,
 * with a swap device, in a swap slot: with no swap device there is nothing
 * to read for them. File pages are read ahead into the page cache.
 */
long madvise_willneed(struct vm_area_struct *vma, struct vm_area_struct **prev,
		      unsigned long start, unsigned long end)
{
	struct file *file = vma->vm_file;
	pgoff_t first, last;

	*prev = vma;
	if (!file || shmem_mapping(file->f_mapping))
		return 0;
	first = ((start - vma->vm_start) >> PAGE_SHIFT) + vma->vm_pgoff;
	if (end > vma->vm_end)
		end = vma->vm_end;
	last = ((end - vma->vm_start) >> PAGE_SHIFT) + vma->vm_pgoff;
	force_page_cache_readahead(file->f_mapping, file, first, last - first);
	return 0;
}

/* Cleans and ages the entries of one table and makes their pages lazily freeable. */
int madvise_free_pte_range(pmd_t *pmd, unsigned long addr, unsigned long end,
			   struct mm_walk *walk)
{
	struct mmu_gather *tlb = (struct mmu_gather *)walk->private_;
	struct mm_struct *mm = tlb->mm;
	struct vm_area_struct *vma = walk->vma;
	spinlock_t *ptl;
	pte_t *orig_pte, *pte;

	if (!pmd_table(*pmd))
		return 0;
	orig_pte = pte = pte_offset_map_lock(mm, pmd, addr, &ptl);
	for (; addr != end; pte++, addr += PAGE_SIZE) {
		pte_t ptent = *pte;
		struct page *page;

		/* Without swap, every non-empty entry is present. */
		if (!pte_present(ptent))
			continue;
		page = _vm_normal_page(vma, addr, ptent, false);
		if (!page)
			continue;
		/* Pages shared with another mapping, or compound, keep their state. */
		if (PageCompound(page) || page_mapcount(page) != 1)
			continue;
		if (PageDirty(page)) {
			if (!trylock_page(page))
				continue;
			if (page_mapcount(page) != 1) {
				unlock_page(page);
				continue;
			}
			ClearPageDirty(page);
			unlock_page(page);
		}
		if (pte_young(ptent) || pte_dirty(ptent)) {
			pte_clear(mm, addr, pte);
			ptent = pte_mkclean(pte_mkold(ptent));
			set_pte_at(mm, addr, pte, ptent);
			tlb_remove_tlb_entry(tlb, addr);
		}
		mark_page_lazyfree(page);
	}
	pte_unmap_unlock(orig_pte, ptl);
	cond_resched();
	return 0;
}

long madvise_free_single_vma(struct vm_area_struct *vma, unsigned long start_addr,
			     unsigned long end_addr)
{
	struct mm_struct *mm = vma->vm_mm;
	struct mmu_gather tlb;
	struct mm_walk walk = {};
	unsigned long start, end;

	if (!vma_is_anonymous(vma))
		return -EINVAL;
	start = start_addr > vma->vm_start ? start_addr : vma->vm_start;
	if (start >= vma->vm_end)
		return -EINVAL;
	end = end_addr < vma->vm_end ? end_addr : vma->vm_end;
	if (end <= vma->vm_start)
		return -EINVAL;

	tlb_gather_mmu(&tlb, mm, start, end);
	if (mm->hiwater_rss < get_mm_rss(mm))
		mm->hiwater_rss = get_mm_rss(mm);
	walk.pmd_entry = madvise_free_pte_range;
	walk.mm = mm;
	walk.private_ = &tlb;
	tlb_start_vma(&tlb, vma);
	walk_page_range(start, end, &walk);
	tlb_end_vma(&tlb, vma);
	tlb_finish_mmu(&tlb, start, end);
	return 0;
}

long madvise_dontneed_free(struct vm_area_struct *vma, struct vm_area_struct **prev,
			   unsigned long start, unsigned long end, int behavior)
	__no_thread_safety_analysis /* a reported removal drops and retakes mmap_sem */
{
	*prev = vma;
	if (vma->vm_flags & (VM_LOCKED | VM_HUGETLB | VM_PFNMAP))
		return -EINVAL;
	if (!userfaultfd_remove(vma, start, end)) {
		/* mmap_sem was released while the manager read the event: look again. */
		struct mm_struct *mm = current->mm;

		*prev = NULL;
		down_read(&mm->mmap_sem);
		vma = find_vma(mm, start);
		if (!vma || start < vma->vm_start)
			return -ENOMEM;
		if (vma->vm_flags & (VM_LOCKED | VM_HUGETLB | VM_PFNMAP))
			return -EINVAL;
		if (end > vma->vm_end)
			end = vma->vm_end;
	}
	if (behavior == MADV_DONTNEED) {
		zap_page_range(vma, start, end - start);
		return 0;
	}
	return madvise_free_single_vma(vma, start, end);
}

/* Punches a hole in the file behind a shared writable mapping; mmap_sem is dropped meanwhile. */
long madvise_remove(struct vm_area_struct *vma, struct vm_area_struct **prev,
		    unsigned long start, unsigned long end) __no_thread_safety_analysis
{
	struct mm_struct *mm = vma->vm_mm;
	struct file *f;
	loff_t offset;
	int error;

	*prev = NULL;
	if (vma->vm_flags & VM_LOCKED)
		return -EINVAL;
	f = vma->vm_file;
	if (!f || !f->f_mapping || !f->f_mapping->host)
		return -EINVAL;
	if ((vma->vm_flags & (VM_SHARED | VM_WRITE)) != (VM_SHARED | VM_WRITE))
		return -EACCES;
	offset = (loff_t)(start - vma->vm_start) + ((loff_t)vma->vm_pgoff << PAGE_SHIFT);
	/* The reference keeps the file while the VMA may go. */
	get_file(f);
	up_read(&mm->mmap_sem);
	error = vfs_fallocate(f, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, offset,
			      (loff_t)(end - start));
	fput(f);
	down_read(&mm->mmap_sem);
	return error;
}

long madvise_vma(struct vm_area_struct *vma, struct vm_area_struct **prev, unsigned long start,
		 unsigned long end, int behavior)
{
	switch (behavior) {
	case MADV_REMOVE:
		return madvise_remove(vma, prev, start, end);
	case MADV_WILLNEED:
		return madvise_willneed(vma, prev, start, end);
	case MADV_FREE:
	case MADV_DONTNEED:
		return madvise_dontneed_free(vma, prev, start, end, behavior);
	default:
		return madvise_behavior(vma, prev, start, end, behavior);
	}
}

} /* namespace */

extern "C" long sys_madvise(unsigned long start, size_t len_in, int behavior)
	__no_thread_safety_analysis /* mmap_sem for reading or writing, by the advice */
{
	struct mm_struct *mm = current->mm;
	struct vm_area_struct *vma, *prev;
	unsigned long end, tmp;
	bool write = madvise_need_mmap_write(behavior);
	long error = -EINVAL, unmapped_error = 0;
	size_t len;

	if (!madvise_behavior_valid(behavior))
		return error;
	if (offset_in_page(start))
		return error;
	len = PAGE_ALIGN(len_in);
	/* A length that rounds to 0 wrapped. */
	if (len_in && !len)
		return error;
	end = start + len;
	if (end < start)
		return error;
	if (end == start)
		return 0;

	if (write) {
		if (down_write_killable(&mm->mmap_sem))
			return -EINTR;
	} else {
		down_read(&mm->mmap_sem);
	}

	vma = find_vma_prev(mm, start, &prev);
	if (vma && start > vma->vm_start)
		prev = vma;
	for (;;) {
		error = -ENOMEM;
		if (!vma)
			goto out;
		/* A hole: advised where mapped, the call reports it at the end. */
		if (start < vma->vm_start) {
			unmapped_error = -ENOMEM;
			start = vma->vm_start;
			if (start >= end)
				goto out;
		}
		tmp = vma->vm_end < end ? vma->vm_end : end;
		error = madvise_vma(vma, &prev, start, tmp, behavior);
		if (error)
			goto out;
		start = tmp;
		if (prev && start < prev->vm_end)
			start = prev->vm_end;
		error = unmapped_error;
		if (start >= end)
			goto out;
		if (prev)
			vma = prev->vm_next;
		else /* mmap_sem was dropped: the VMAs may have changed. */
			vma = find_vma(mm, start);
	}
out:
	if (write)
		up_write(&mm->mmap_sem);
	else
		up_read(&mm->mmap_sem);
	return error;
}
