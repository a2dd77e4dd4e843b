// SPDX-License-Identifier: GPL-2.0
/*
 * The TLB-shootdown gather. Pages are batched (8 on the stack, 1024 in a
 * borrowed page) behind one TLB flush; page-table pages are batched
 * (1,021 per page) behind a grace period, so that walkers relying on
 * disabled interrupts never read a freed table.
 */
#include <norva/gfp.h>
#include <norva/mm.h>
#include <norva/mmu_gather.h>
#include <asm/cacheflush.h>
#include <asm/pgalloc.h>
#include <asm/tlbflush.h>

static void tlb_range_reset(struct mmu_gather *tlb)
{
	tlb->range_start = TASK_SIZE;
	tlb->range_end = 0;
}

/* Borrows a page for a larger batch when one is at hand without waiting. */
static void tlb_grow_batch(struct mmu_gather *tlb)
{
	void *page = (void *)__get_free_pages(GFP_NOWAIT | __GFP_NOWARN, 0);

	if (page) {
		tlb->pages = (struct page **)page;
		tlb->max = MAX_GATHER_BATCH;
	}
}

static void tlb_flush(struct mmu_gather *tlb)
{
	if (tlb->fullmm || !tlb->vma) {
		flush_tlb_mm(tlb->mm);
	} else if (tlb->range_end) {
		flush_tlb_range(tlb->vma, tlb->range_start, tlb->range_end);
		tlb_range_reset(tlb);
	}
}

/* A page-table page back to the allocator (its construction undone). */
static void free_table_page(struct page *page)
{
	if (PageTable(page))
		pte_free(NULL, page);
	else
		__free_page(page);
}

static void tlb_remove_table_rcu(struct rcu_head *head)
{
	struct mmu_table_batch *batch = container_of(head, struct mmu_table_batch, rcu);

	for (unsigned int i = 0; i < batch->nr; i++)
		free_table_page((struct page *)batch->tables[i]);
	free_page((unsigned long)batch);
}

/* No batch page: the table waits for its grace period alone, in its own descriptor. */
static void tlb_remove_table_one_rcu(struct rcu_head *head)
{
	free_table_page(container_of(head, struct page, rcu_head));
}

extern "C" {

void tlb_gather_mmu(struct mmu_gather *tlb, struct mm_struct *mm, unsigned long start,
		    unsigned long end)
{
	tlb->mm = mm;
	tlb->start = start;
	tlb->end = end;
	tlb->fullmm = !(start | (end + 1));
	tlb->vma = NULL;
	tlb->pages = tlb->local;
	tlb->max = MMU_GATHER_BUNDLE;
	tlb->nr = 0;
	tlb->batch = NULL;
	tlb_range_reset(tlb);
	tlb_grow_batch(tlb);
	atomic_inc(&mm->tlb_flush_pending);
}

void tlb_start_vma(struct mmu_gather *tlb, struct vm_area_struct *vma)
{
	if (tlb->fullmm)
		return;
	flush_cache_range(vma, vma->vm_start, vma->vm_end);
	tlb->vma = vma;
	tlb_range_reset(tlb);
}

void tlb_end_vma(struct mmu_gather *tlb, struct vm_area_struct *vma)
{
	if (tlb->fullmm)
		return;
	tlb_flush(tlb);
}

void tlb_table_flush(struct mmu_gather *tlb)
{
	if (tlb->batch) {
		call_rcu_sched(&tlb->batch->rcu, tlb_remove_table_rcu);
		tlb->batch = NULL;
	}
}

void tlb_flush_mmu_tlbonly(struct mmu_gather *tlb)
{
	tlb_flush(tlb);
	tlb_table_flush(tlb);
}

void tlb_flush_mmu_free(struct mmu_gather *tlb)
{
	for (unsigned int i = 0; i < tlb->nr; i++)
		put_page(tlb->pages[i]);
	tlb->nr = 0;
	if (tlb->pages == tlb->local)
		tlb_grow_batch(tlb);
}

bool __tlb_remove_page(struct mmu_gather *tlb, struct page *page)
{
	tlb->pages[tlb->nr++] = page;
	return tlb->nr == tlb->max;
}

void tlb_remove_table(struct mmu_gather *tlb, void *table)
{
	struct mmu_table_batch *batch = tlb->batch;

	if (!batch) {
		batch = (struct mmu_table_batch *)__get_free_pages(GFP_NOWAIT | __GFP_NOWARN, 0);
		if (!batch) {
			struct page *page = (struct page *)table;

			call_rcu_sched(&page->rcu_head, tlb_remove_table_one_rcu);
			return;
		}
		batch->nr = 0;
		tlb->batch = batch;
	}
	batch->tables[batch->nr++] = table;
	if (batch->nr == MAX_TABLE_BATCH)
		tlb_table_flush(tlb);
}

void tlb_finish_mmu(struct mmu_gather *tlb, unsigned long start, unsigned long end)
{
	/* Another zap of the same range may have left entries it did not flush yet. */
	if (atomic_read(&tlb->mm->tlb_flush_pending) > 1) {
		tlb->range_start = start;
		tlb->range_end = end;
	}
	tlb_flush_mmu_tlbonly(tlb);
	tlb_flush_mmu_free(tlb);
	if (tlb->pages != tlb->local)
		free_page((unsigned long)tlb->pages);
	atomic_dec(&tlb->mm->tlb_flush_pending);
}

} /* extern "C" */
