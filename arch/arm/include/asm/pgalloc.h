/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Page-table pages of user address spaces: a last-level table is one page
 * (possibly in high memory) carrying its own lock in its descriptor; a
 * second-level table is one zeroed low-memory page guarded by the address
 * space's page_table_lock.
 */
#ifndef _ASM_ARM_PGALLOC_H
#define _ASM_ARM_PGALLOC_H

#include <norva/gfp.h>
#include <norva/highmem.h>
#include <norva/mm.h>
#include <norva/spinlock.h>
#include <norva/vmstat.h>
#include <asm/cacheflush.h>
#include <asm/pgtable.h>

/* A constructed last-level table: zeroed, cleaned, its lock set up, counted. */
static inline pgtable_t pte_alloc_one(struct mm_struct *mm, unsigned long addr)
{
	struct page *pte = alloc_pages(GFP_KERNEL | __GFP_ZERO | __GFP_HIGHMEM, 0);

	if (!pte)
		return NULL;
	if (!PageHighMem(pte))
		clean_dcache_area(page_address(pte), PAGE_SIZE);
	spin_lock_init(&pte->ptl);
	__SetPageTable(pte);
	inc_zone_page_state(pte, NR_PAGETABLE);
	return pte;
}

static inline void pte_free(struct mm_struct *mm, pgtable_t pte)
{
	dec_zone_page_state(pte, NR_PAGETABLE);
	__ClearPageTable(pte);
	__free_page(pte);
}

static inline pmd_t *pmd_alloc_one(struct mm_struct *mm, unsigned long addr)
{
	return (pmd_t *)get_zeroed_page(GFP_KERNEL);
}

static inline void pmd_free(struct mm_struct *mm, pmd_t *pmd)
{
	free_page((unsigned long)pmd);
}

/* Points a second-level entry at a last-level table page. */
static inline void pmd_populate_table(struct mm_struct *mm, pmd_t *pmdp, pgtable_t pte)
{
	pmd_populate(mm, pmdp, page_to_phys(pte));
}

#endif /* _ASM_ARM_PGALLOC_H */
