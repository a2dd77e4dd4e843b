// SPDX-License-Identifier: GPL-2.0
/*
 * Cache maintenance around user pages and the heavy memory barrier.
 */
#include <norva/compiler.h>
#include <norva/export.h>
#include <norva/highmem.h>
#include <norva/mm.h>
#include <asm/barrier.h>
#include <asm/cacheflush.h>
#include <asm/outercache.h>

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

	if (!pfn_valid(pfn) || !pte_exec(pteval))
		return;
	__flush_dcache_page(NULL, pfn_to_page(pfn));
	__cpuc_flush_icache_all();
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
