// SPDX-License-Identifier: GPL-2.0
/*
 * Page tables of user address spaces: allocation on demand, the zap of a
 * range (entries removed, pages and their map counts dropped, counters
 * updated, all behind one TLB flush), the release of the tables of removed
 * mappings, and the copy of a mapping's tables at fork with copy-on-write
 * protection.
 *
 * PTE changes happen under the table's split lock; PMD and top-level
 * entries change under page_table_lock.
 */
#include <norva/bug.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/fs.h>
#include <norva/hugetlb.h>
#include <norva/mm.h>
#include <norva/mmu_gather.h>
#include <norva/printk.h>
#include <norva/rmap.h>
#include <norva/rwsem.h>
#include <norva/sched.h>
#include <norva/spinlock.h>
#include <asm/pgalloc.h>
#include <asm/pgtable_kernel.h>
#include <asm/tlbflush.h>
#include "vma.h"

/* The counter a page is charged to. */
static int mm_counter(struct page *page)
{
	if (PageAnon(page))
		return MM_ANONPAGES;
	return PageSwapBacked(page) ? MM_SHMEMPAGES : MM_FILEPAGES;
}

/* Adds a table walk's counter deltas to mm, folding the task's cache first. */
static void add_mm_rss_vec(struct mm_struct *mm, int *rss)
{
	if (current->mm == mm)
		sync_mm_rss(mm);
	for (int i = 0; i < NR_MM_COUNTERS; i++)
		if (rss[i])
			add_mm_counter(mm, i, rss[i]);
}

extern "C" {

void pud_clear_bad(pud_t *pud)
{
	pr_err("%s:%d: bad pgd %08llx.\n", __FILE__, __LINE__, (unsigned long long)pgd_val(*pud));
	pud_clear(pud);
}

int __pte_alloc(struct mm_struct *mm, pmd_t *pmd, unsigned long address)
{
	pgtable_t table = pte_alloc_one(mm, address);

	if (!table)
		return -ENOMEM;
	/* The zeroed table and its lock are seen before the entry pointing at it. */
	smp_wmb();
	spin_lock(&mm->page_table_lock);
	if (likely(pmd_none(*pmd))) {
		atomic_long_add(PAGE_SIZE, &mm->pgtables_bytes);
		pmd_populate_table(mm, pmd, table);
		table = NULL;
	}
	spin_unlock(&mm->page_table_lock);
	if (table)
		pte_free(mm, table);
	return 0;
}

int __pmd_alloc(struct mm_struct *mm, pud_t *pud, unsigned long address)
{
	pmd_t *table = pmd_alloc_one(mm, address);

	if (!table)
		return -ENOMEM;
	smp_wmb();
	spin_lock(&mm->page_table_lock);
	if (likely(pud_none(*pud))) {
		atomic_long_add(PAGE_SIZE, &mm->pgtables_bytes);
		pud_populate(mm, pud, __pa(table));
		table = NULL;
	}
	spin_unlock(&mm->page_table_lock);
	if (table)
		pmd_free(mm, table);
	return 0;
}

} /* extern "C" */

/* Zaps the entries under one PMD entry; returns where it stopped (end when done). */
static unsigned long zap_pte_range(struct mmu_gather *tlb, struct vm_area_struct *vma,
				   pmd_t *pmd, unsigned long addr, unsigned long end,
				   struct zap_details *details)
{
	struct mm_struct *mm = tlb->mm;
	bool force_flush = false;
	int rss[NR_MM_COUNTERS];
	spinlock_t *ptl;
	pte_t *start_pte, *pte;

again:
	for (int i = 0; i < NR_MM_COUNTERS; i++)
		rss[i] = 0;
	start_pte = pte_offset_map_lock(mm, pmd, addr, &ptl);
	pte = start_pte;
	do {
		pte_t ptent = *pte;
		struct page *page;

		if (pte_none(ptent))
			continue;
		if (!pte_present(ptent)) {
			/* Swap and migration entries: there is no swap device yet to own them. */
			print_bad_pte(vma, addr, ptent, NULL);
			pte_clear(mm, addr, pte);
			continue;
		}
		page = _vm_normal_page(vma, addr, ptent, true);
		if (unlikely(details) && page && details->check_mapping &&
		    details->check_mapping != page_rmapping(page))
			continue;
		pte_clear(mm, addr, pte);
		tlb_remove_tlb_entry(tlb, addr);
		if (!page)
			continue;
		if (!PageAnon(page)) {
			if (pte_dirty(ptent)) {
				force_flush = true;
				SetPageDirty(page);
			}
			if (pte_young(ptent) && !(vma->vm_flags & VM_SEQREAD))
				SetPageReferenced(page);
		}
		rss[mm_counter(page)]--;
		page_remove_rmap(page, false);
		if (unlikely(page_mapcount(page) < 0))
			print_bad_pte(vma, addr, ptent, page);
		if (unlikely(__tlb_remove_page(tlb, page))) {
			force_flush = true;
			addr += PAGE_SIZE;
			break;
		}
	} while (pte++, addr += PAGE_SIZE, addr != end);

	add_mm_rss_vec(mm, rss);
	/* No CPU may write through a stale entry to a page marked dirty here. */
	if (force_flush)
		tlb_flush_mmu_tlbonly(tlb);
	pte_unmap_unlock(start_pte, ptl);
	if (force_flush) {
		force_flush = false;
		tlb_flush_mmu_free(tlb);
		if (addr != end)
			goto again;
	}
	return addr;
}

static void zap_pmd_range(struct mmu_gather *tlb, struct vm_area_struct *vma, pud_t *pud,
			  unsigned long addr, unsigned long end, struct zap_details *details)
{
	pmd_t *pmd = pmd_offset(pud, addr);
	unsigned long next;

	do {
		next = pmd_addr_end(addr, end);
		if (pmd_none(*pmd))
			continue;
		if (pmd_bad(*pmd)) {
			pmd_clear_bad(pmd);
			continue;
		}
		zap_pte_range(tlb, vma, pmd, addr, next, details);
		cond_resched();
	} while (pmd++, addr = next, addr != end);
}

extern "C" {

void unmap_page_range(struct mmu_gather *tlb, struct vm_area_struct *vma, unsigned long addr,
		      unsigned long end, struct zap_details *details)
{
	pgd_t *pgd;
	unsigned long next;

	BUG_ON(addr >= end);
	tlb_start_vma(tlb, vma);
	pgd = pgd_offset(vma->vm_mm, addr);
	do {
		next = pgd_addr_end(addr, end);
		if (pgd_none(*pgd))
			continue;
		if (pud_bad(*pgd)) {
			pud_clear_bad(pgd);
			continue;
		}
		zap_pmd_range(tlb, vma, pgd, addr, next, details);
	} while (pgd++, addr = next, addr != end);
	tlb_end_vma(tlb, vma);
}

} /* extern "C" */

static void unmap_single_vma(struct mmu_gather *tlb, struct vm_area_struct *vma,
			     unsigned long start_addr, unsigned long end_addr,
			     struct zap_details *details)
{
	unsigned long start = start_addr > vma->vm_start ? start_addr : vma->vm_start;
	unsigned long end = end_addr < vma->vm_end ? end_addr : vma->vm_end;

	if (start >= end)
		return;
	if (is_vm_hugetlb_page(vma)) {
		/* A VMA without a file failed in its mmap operation and mapped nothing. */
		if (vma->vm_file) {
			struct address_space *mapping = vma->vm_file->f_mapping;

			down_write(&mapping->i_mmap_rwsem);
			__unmap_hugepage_range_final(tlb, vma, start, end, NULL);
			up_write(&mapping->i_mmap_rwsem);
		}
		return;
	}
	unmap_page_range(tlb, vma, start, end, details);
}

/* Raises the high-water mark of resident pages to the current count. */
static void update_hiwater_rss(struct mm_struct *mm)
{
	unsigned long rss = get_mm_rss(mm);

	if (mm->hiwater_rss < rss)
		mm->hiwater_rss = rss;
}

extern "C" {

void unmap_vmas(struct mmu_gather *tlb, struct vm_area_struct *vma, unsigned long start_addr,
		unsigned long end_addr)
{
	for (; vma && vma->vm_start < end_addr; vma = vma->vm_next)
		unmap_single_vma(tlb, vma, start_addr, end_addr, NULL);
}

void zap_page_range(struct vm_area_struct *vma, unsigned long start, unsigned long size)
{
	struct mmu_gather tlb;
	unsigned long end = start + size;

	tlb_gather_mmu(&tlb, vma->vm_mm, start, end);
	update_hiwater_rss(vma->vm_mm);
	for (; vma && vma->vm_start < end; vma = vma->vm_next)
		unmap_single_vma(&tlb, vma, start, end, NULL);
	tlb_finish_mmu(&tlb, start, end);
}

void zap_page_range_single(struct vm_area_struct *vma, unsigned long address, unsigned long size,
			   struct zap_details *details)
{
	struct mmu_gather tlb;
	unsigned long end = address + size;

	tlb_gather_mmu(&tlb, vma->vm_mm, address, end);
	update_hiwater_rss(vma->vm_mm);
	unmap_single_vma(&tlb, vma, address, end, details);
	tlb_finish_mmu(&tlb, address, end);
}

void zap_vma_ptes(struct vm_area_struct *vma, unsigned long address, unsigned long size)
{
	/* Only raw frames of one mapping: anything else is left alone. */
	if (address < vma->vm_start || address + size > vma->vm_end ||
	    !(vma->vm_flags & VM_PFNMAP))
		return;
	zap_page_range_single(vma, address, size, NULL);
}
EXPORT_SYMBOL_GPL(zap_vma_ptes);

} /* extern "C" */

/* Frees the PTE table behind a PMD entry that no mapping uses any more. */
static void free_pte_range(struct mmu_gather *tlb, pmd_t *pmd, unsigned long addr)
{
	pgtable_t token = pmd_page(*pmd);

	pmd_clear(pmd);
	tlb_remove_tlb_entry(tlb, addr);
	tlb_remove_table(tlb, token);
	atomic_long_sub(PAGE_SIZE, &tlb->mm->pgtables_bytes);
}

static void free_pmd_range(struct mmu_gather *tlb, pud_t *pud, unsigned long addr,
			   unsigned long end, unsigned long floor, unsigned long ceiling)
{
	pmd_t *pmd = pmd_offset(pud, addr);
	unsigned long start = addr, next;

	do {
		next = pmd_addr_end(addr, end);
		if (pmd_none(*pmd))
			continue;
		if (pmd_bad(*pmd)) {
			pmd_clear_bad(pmd);
			continue;
		}
		free_pte_range(tlb, pmd, addr);
	} while (pmd++, addr = next, addr != end);

	/* The PMD table goes too when nothing outside [floor, ceiling) shares its GiB. */
	start &= (unsigned long)PGDIR_MASK;
	if (start < floor)
		return;
	if (ceiling) {
		ceiling &= (unsigned long)PGDIR_MASK;
		if (!ceiling)
			return;
	}
	if (end - 1 > ceiling - 1)
		return;
	pmd = pmd_offset(pud, start);
	pud_clear(pud);
	tlb_remove_tlb_entry(tlb, start);
	tlb_remove_table(tlb, virt_to_page(pmd));
	atomic_long_sub(PAGE_SIZE, &tlb->mm->pgtables_bytes);
}

extern "C" {

void free_pgd_range(struct mmu_gather *tlb, unsigned long addr, unsigned long end,
		    unsigned long floor, unsigned long ceiling)
{
	pgd_t *pgd;
	unsigned long next;

	/* Only whole 2 MiB tables inside [floor, ceiling) may go. */
	addr &= PMD_MASK;
	if (addr < floor) {
		addr += PMD_SIZE;
		if (!addr)
			return;
	}
	if (ceiling) {
		ceiling &= PMD_MASK;
		if (!ceiling)
			return;
	}
	if (end - 1 > ceiling - 1)
		end -= PMD_SIZE;
	if (addr > end - 1)
		return;

	pgd = pgd_offset(tlb->mm, addr);
	do {
		next = pgd_addr_end(addr, end);
		if (pgd_none(*pgd))
			continue;
		if (pud_bad(*pgd)) {
			pud_clear_bad(pgd);
			continue;
		}
		free_pmd_range(tlb, pgd, addr, next, floor, ceiling);
	} while (pgd++, addr = next, addr != end);
}

void free_pgtables(struct mmu_gather *tlb, struct vm_area_struct *vma, unsigned long floor,
		   unsigned long ceiling)
{
	while (vma) {
		struct vm_area_struct *next = vma->vm_next;
		unsigned long addr = vma->vm_start;

		/* No reverse-map walk or truncation may find it from here on. */
		unlink_anon_vmas(vma);
		unlink_file_vma(vma);
		if (!(vma->vm_flags & VM_HUGETLB)) {
			/* Neighbours within 2 MiB share tables: free them in one run. */
			while (next && next->vm_start <= vma->vm_end + PMD_SIZE &&
			       !(next->vm_flags & VM_HUGETLB)) {
				vma = next;
				next = vma->vm_next;
				unlink_anon_vmas(vma);
				unlink_file_vma(vma);
			}
		}
		free_pgd_range(tlb, addr, vma->vm_end, floor, next ? next->vm_start : ceiling);
		vma = next;
	}
}

void unmap_mapping_range(struct address_space *mapping, loff_t const holebegin,
			 loff_t const holelen, int even_cows)
{
	pgoff_t first = holebegin >> PAGE_SHIFT;
	pgoff_t last;
	struct vm_area_struct *vma;

	if (holelen) {
		loff_t holeend = (holebegin + holelen + PAGE_SIZE - 1) >> PAGE_SHIFT;

		last = holeend - 1;
		if (holeend < (loff_t)first)
			last = ULONG_MAX;
	} else {
		last = ULONG_MAX;
	}

	down_read(&mapping->i_mmap_rwsem);
	for (vma = vma_interval_tree_iter_first(&mapping->i_mmap, first, last); vma;
	     vma = vma_interval_tree_iter_next(vma, first, last)) {
		pgoff_t vba = vma->vm_pgoff;
		pgoff_t vea = vba + vma_pages(vma) - 1;
		pgoff_t zba = first > vba ? first : vba;
		pgoff_t zea = last < vea ? last : vea;

		/* A private mapping keeps its own copies unless truncation asks for them too. */
		if (!even_cows && !(vma->vm_flags & VM_SHARED))
			continue;
		zap_page_range(vma, ((zba - vba) << PAGE_SHIFT) + vma->vm_start,
			       (zea - zba + 1) << PAGE_SHIFT);
	}
	up_read(&mapping->i_mmap_rwsem);
}
EXPORT_SYMBOL(unmap_mapping_range);

} /* extern "C" */

/* Copies one entry at fork, counting the copy in rss. */
static void copy_one_pte(struct mm_struct *dst_mm, struct mm_struct *src_mm, pte_t *dst_pte,
			 pte_t *src_pte, struct vm_area_struct *vma, unsigned long addr, int *rss)
{
	unsigned long vm_flags = vma->vm_flags;
	pte_t pte = *src_pte;
	struct page *page;

	if (unlikely(!pte_present(pte))) {
		/* No swap or migration entries exist without a swap device. */
		print_bad_pte(vma, addr, pte, NULL);
		return;
	}
	/* Copy-on-write: both sides lose write access. */
	if ((vm_flags & (VM_SHARED | VM_MAYWRITE)) == VM_MAYWRITE && pte_write(pte)) {
		set_pte_at(src_mm, addr, src_pte, pte_wrprotect(pte));
		pte = pte_wrprotect(pte);
	}
	if (vm_flags & VM_SHARED)
		pte = pte_mkclean(pte);
	pte = pte_mkold(pte);

	page = _vm_normal_page(vma, addr, pte, true);
	if (page) {
		get_page(page);
		page_dup_rmap(page, false);
		rss[mm_counter(page)]++;
	}
	set_pte_at(dst_mm, addr, dst_pte, pte);
}

static int copy_pte_range(struct mm_struct *dst_mm, struct mm_struct *src_mm, pmd_t *dst_pmd,
			  pmd_t *src_pmd, struct vm_area_struct *vma, unsigned long addr,
			  unsigned long end)
{
	pte_t *orig_src_pte, *orig_dst_pte, *src_pte, *dst_pte;
	spinlock_t *src_ptl, *dst_ptl;
	int progress, rss[NR_MM_COUNTERS];

again:
	progress = 0;
	for (int i = 0; i < NR_MM_COUNTERS; i++)
		rss[i] = 0;
	if (pte_alloc(dst_mm, dst_pmd, addr))
		return -ENOMEM;
	dst_pte = pte_offset_map_lock(dst_mm, dst_pmd, addr, &dst_ptl);
	src_pte = pte_offset_map(src_pmd, addr);
	src_ptl = pte_lockptr(src_mm, src_pmd);
	pte_lock(src_ptl);
	orig_src_pte = src_pte;
	orig_dst_pte = dst_pte;
	do {
		if (progress >= 32) {
			progress = 0;
			if (need_resched())
				break;
		}
		if (pte_none(*src_pte)) {
			progress++;
			continue;
		}
		copy_one_pte(dst_mm, src_mm, dst_pte, src_pte, vma, addr, rss);
		progress += 8;
	} while (dst_pte++, src_pte++, addr += PAGE_SIZE, addr != end);

	pte_unmap_unlock(orig_src_pte, src_ptl);
	add_mm_rss_vec(dst_mm, rss);
	pte_unmap_unlock(orig_dst_pte, dst_ptl);
	cond_resched();
	if (addr != end)
		goto again;
	return 0;
}

extern "C" int copy_page_range(struct mm_struct *dst_mm, struct mm_struct *src_mm,
			       struct vm_area_struct *vma)
{
	unsigned long addr = vma->vm_start, end = vma->vm_end, next;
	pgd_t *src_pgd, *dst_pgd;

	/* The child faults these in from the file or the zero page. */
	if (!(vma->vm_flags & (VM_HUGETLB | VM_PFNMAP | VM_MIXEDMAP)) && !vma->anon_vma)
		return 0;
	if (is_vm_hugetlb_page(vma))
		return copy_hugetlb_page_range(dst_mm, src_mm, vma);

	dst_pgd = pgd_offset(dst_mm, addr);
	src_pgd = pgd_offset(src_mm, addr);
	do {
		pmd_t *src_pmd, *dst_pmd;
		unsigned long pmd_end, pmd_next;

		next = pgd_addr_end(addr, end);
		if (pgd_none(*src_pgd))
			continue;
		if (pud_bad(*src_pgd)) {
			pud_clear_bad(src_pgd);
			continue;
		}
		dst_pmd = pmd_alloc(dst_mm, dst_pgd, addr);
		if (!dst_pmd)
			return -ENOMEM;
		src_pmd = pmd_offset(src_pgd, addr);
		pmd_end = next;
		do {
			pmd_next = pmd_addr_end(addr, pmd_end);

			if (pmd_none(*src_pmd))
				continue;
			if (pmd_bad(*src_pmd)) {
				pmd_clear_bad(src_pmd);
				continue;
			}
			if (copy_pte_range(dst_mm, src_mm, dst_pmd, src_pmd, vma, addr, pmd_next))
				return -ENOMEM;
		} while (dst_pmd++, src_pmd++, addr = pmd_next, addr != pmd_end);
	} while (dst_pgd++, src_pgd++, addr = next, addr != end);
	return 0;
}
