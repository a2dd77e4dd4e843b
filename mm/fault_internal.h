/* SPDX-License-Identifier: GPL-2.0 */
/*
 * What the fault paths of this folder share: the entry re-check, the
 * counter cache, user-page clearing and copying, and the reuse of a page
 * for a write in place.
 */
#ifndef _MM_FAULT_INTERNAL_H
#define _MM_FAULT_INTERNAL_H

#include <norva/highmem.h>
#include <norva/mm.h>
#include <norva/sched.h>
#include <norva/string.h>
#include <asm/cacheflush.h>

__BEGIN_DECLS
/* The write-protect fault's helpers used by the file fault path. */
vm_fault_t do_page_mkwrite(struct vm_fault *vmf);
void fault_dirty_shared_page(struct vm_area_struct *vma, struct page *page);
__END_DECLS

/* Adds to the current task's counter cache for its own mm, else to mm. */
static inline void add_mm_counter_fast(struct mm_struct *mm, int member, int val)
{
	struct task_struct *task = current;

	if (likely(task->mm == mm))
		task->rss_stat.count[member] += val;
	else
		add_mm_counter(mm, member, val);
}
#define inc_mm_counter_fast(mm, member) add_mm_counter_fast(mm, member, 1)
#define dec_mm_counter_fast(mm, member) add_mm_counter_fast(mm, member, -1)

/* The counter of a file page. */
static inline int mm_counter_file(struct page *page)
{
	return PageSwapBacked(page) ? MM_SHMEMPAGES : MM_FILEPAGES;
}

/* A user page made all zeroes, and a copy of one user page into another. */
static inline void clear_user_highpage(struct page *page, unsigned long vaddr)
{
	void *addr = kmap_atomic(page);

	memset(addr, 0, PAGE_SIZE);
	kunmap_atomic(addr);
}

static inline void copy_user_highpage(struct page *to, struct page *from, unsigned long vaddr,
				      struct vm_area_struct *vma)
{
	void *vfrom = kmap_atomic(from);
	void *vto = kmap_atomic(to);

	memcpy(vto, vfrom, PAGE_SIZE);
	kunmap_atomic(vto);
	kunmap_atomic(vfrom);
}

/* A present entry's page made writable in place (the write takes it over). */
static inline void wp_page_reuse(struct vm_fault *vmf)
{
	struct vm_area_struct *vma = vmf->vma;
	pte_t entry;

	flush_cache_page(vma, vmf->address, pte_pfn(vmf->orig_pte));
	entry = pte_mkdirty(pte_mkyoung(vmf->orig_pte));
	if (vma->vm_flags & VM_WRITE)
		entry = pte_mkwrite(entry);
	ptep_set_access_flags(vma, vmf->address, vmf->pte, entry, 1);
	pte_unmap_unlock(vmf->pte, vmf->ptl);
}

#endif /* _MM_FAULT_INTERNAL_H */
