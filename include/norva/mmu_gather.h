/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The TLB-shootdown gather: pages unmapped from an address space are
 * collected and freed only after the TLB entries that may still reach them
 * are flushed; page-table pages additionally wait for a grace period, so
 * walkers running with interrupts off never read a freed table.
 *
 *   struct mmu_gather tlb;
 *   tlb_gather_mmu(&tlb, mm, start, end);
 *   unmap_vmas(&tlb, vma, start, end);
 *   tlb_finish_mmu(&tlb, start, end);
 */
#ifndef _NORVA_MMU_GATHER_H
#define _NORVA_MMU_GATHER_H

#include <norva/compiler.h>
#include <norva/mm_types.h>
#include <norva/rcupdate.h>

/* Page-table pages waiting for their grace period: one page. */
struct mmu_table_batch {
	struct rcu_head rcu;
	unsigned int nr;
	void *tables[];
};

#define MAX_TABLE_BATCH ((PAGE_SIZE - sizeof(struct mmu_table_batch)) / sizeof(void *))
#define MMU_GATHER_BUNDLE 8
#define MAX_GATHER_BATCH ((unsigned int)(PAGE_SIZE / sizeof(void *)))

struct mmu_gather {
	struct mm_struct *mm;
	struct mmu_table_batch *batch;
	unsigned int fullmm;	    /* the whole address space goes */
	struct vm_area_struct *vma; /* the mapping being zapped, NULL outside one */
	unsigned long start, end;
	unsigned long range_start, range_end; /* still to flush; empty when range_end is 0 */
	unsigned int nr;
	unsigned int max;
	struct page **pages;
	struct page *local[MMU_GATHER_BUNDLE];
};

/* What a zap leaves: only check_mapping's pages, in [first_index, last_index]. */
struct zap_details {
	struct address_space *check_mapping;
	pgoff_t first_index;
	pgoff_t last_index;
	struct page *single_page;
};

__BEGIN_DECLS
void tlb_gather_mmu(struct mmu_gather *tlb, struct mm_struct *mm, unsigned long start,
		    unsigned long end);
void tlb_finish_mmu(struct mmu_gather *tlb, unsigned long start, unsigned long end);
/* Starting and ending one mapping's zap: cache flush, and the TLB flush after. */
void tlb_start_vma(struct mmu_gather *tlb, struct vm_area_struct *vma);
void tlb_end_vma(struct mmu_gather *tlb, struct vm_area_struct *vma);
/* Flushes the TLB for what was gathered, then frees the gathered pages. */
void tlb_flush_mmu_tlbonly(struct mmu_gather *tlb);
void tlb_flush_mmu_free(struct mmu_gather *tlb);
/* Gathers a page; true when the gather is full and must be flushed. */
bool __tlb_remove_page(struct mmu_gather *tlb, struct page *page);
/* A page-table page, freed after the flush and a grace period. */
void tlb_remove_table(struct mmu_gather *tlb, void *table);
void tlb_table_flush(struct mmu_gather *tlb);
__END_DECLS

/* Widens the range still to flush by the page at address. */
static inline void tlb_remove_tlb_entry(struct mmu_gather *tlb, unsigned long address)
{
	if (tlb->fullmm)
		return;
	if (address < tlb->range_start)
		tlb->range_start = address;
	if (address + PAGE_SIZE > tlb->range_end)
		tlb->range_end = address + PAGE_SIZE;
}

#endif /* _NORVA_MMU_GATHER_H */
