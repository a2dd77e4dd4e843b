// SPDX-License-Identifier: GPL-2.0
/*
 * Cache maintenance around user pages and the heavy memory barrier. The
 * data cache never aliases here, so the work is keeping the instruction
 * cache coherent with what the kernel wrote: lazily, through a per-page
 * flag that says the kernel mapping has been written back since the last
 * kernel write.
 */
#include <norva/compiler.h>
#include <norva/export.h>
#include <norva/highmem.h>
#include <norva/mm.h>
#include <asm/barrier.h>
#include <asm/cacheflush.h>
#include <asm/cachetype.h>
#include <asm/outercache.h>
#include <asm/pgtable.h>

/* The page's kernel mapping is written back since the kernel last wrote it. */
#define PG_dcache_clean PG_arch_1

/* No outer cache until the machine's cache driver installs one. */
struct outer_cache_fns outer_cache;
EXPORT_SYMBOL(outer_cache);

void (*soc_mb)(void);

/*
 * The rest of a mandatory barrier, after its barrier instruction: drain
 * the outer cache's buffers, then the SoC's own barrier.
 */
extern "C" void arm_heavy_mb(void)
{
	if (outer_cache.sync)
		outer_cache.sync();
	if (soc_mb)
		soc_mb();
}
EXPORT_SYMBOL(arm_heavy_mb);

/*
 * Writes the kernel mapping of a page (and of a compound page's tails)
 * back and invalidates it: through the linear map for low memory, one
 * temporary mapping per page for high memory.
 */
extern "C" void __flush_dcache_page(struct address_space *mapping, struct page *page)
{
	if (!PageHighMem(page)) {
		__cpuc_flush_dcache_area(page_address(page), PAGE_SIZE << compound_order(page));
		return;
	}
	for (unsigned long i = 0; i < (1UL << compound_order(page)); i++) {
		void *addr = kmap_atomic(page + i);

		__cpuc_flush_dcache_area(addr, PAGE_SIZE);
		kunmap_atomic(addr);
	}
}

/*
 * A user page about to become executable: its data written back to the
 * point of unification and the instruction caches emptied, so the first
 * fetch sees what the kernel wrote there.
 */
static void __sync_icache_dcache(pte_t pteval)
{
	unsigned long pfn = pte_pfn(pteval);

	struct page *page;

	if (!pfn_valid(pfn) || !pte_exec(pteval))
		return;
	page = pfn_to_page(pfn);
	/* The first executable mapping since the last kernel write cleans it. */
	if (!test_and_set_bit(PG_dcache_clean, &page->flags))
		__flush_dcache_page(NULL, page);
	__cpuc_flush_icache_all();
	dsb(ishst);
}

extern "C" void set_pte_at(struct mm_struct *mm, unsigned long addr, pte_t *ptep, pte_t pteval)
{
	pteval_t ext = 0;

	if (addr < TASK_SIZE && pte_valid_user(pteval)) {
		if (!pte_special(pteval))
			__sync_icache_dcache(pteval);
		ext |= PTE_EXT_NG;
	}
	set_pte_ext(ptep, pteval, ext);
}

extern "C" {

void flush_dcache_page(struct page *page)
{
	if (page == empty_zero_page)
		return;
	if (test_bit(PG_dcache_clean, &page->flags))
		clear_bit(PG_dcache_clean, &page->flags);
}

void flush_cache_range(struct vm_area_struct *vma, unsigned long start, unsigned long end)
{
	if (vma->vm_flags & VM_EXEC) {
		__cpuc_flush_icache_all();
		dsb(ishst);
	}
}

void flush_cache_page(struct vm_area_struct *vma, unsigned long user_addr, unsigned long pfn)
{
	if ((vma->vm_flags & VM_EXEC) && icache_is_vivt_asid_tagged()) {
		__cpuc_flush_icache_all();
		dsb(ishst);
	}
}

void __flush_anon_page(struct vm_area_struct *vma, struct page *page, unsigned long vmaddr) {}

} /* extern "C" */
