// SPDX-License-Identifier: GPL-2.0
// kernel: arch/arm/mm/flush.cpp
/*
 * The lazy instruction-cache coherence of user pages, over counting
 * doubles of the cache routines: a page the kernel wrote is written back
 * by its first executable user mapping only, every executable mapping
 * empties the instruction cache, and the rest costs nothing.
 */
#include "harness.h"
#include <norva/mm.h>
#include <asm/cacheflush.h>
#include <asm/pgtable.h>
#include <asm/proc-fns.h>

#define FIRST_PFN 0x40000UL
#define PAGES 4

static int dcache_flushes, icache_flushes;
static struct page pages[PAGES];
static pte_t written;

extern "C" {
struct page *mem_map = pages;
struct page *empty_zero_page = &pages[PAGES - 1];
unsigned long __pv_phys_pfn_offset = FIRST_PFN;
struct processor processor;

int pfn_valid(unsigned long pfn) { return pfn >= FIRST_PFN && pfn < FIRST_PFN + PAGES; }
/* The doubles never touch the pages' memory: any address will do. */
void *page_address(const struct page *page) { return (void *)page; }
void *kmap_atomic(struct page *page) { return (void *)page; }
void __kunmap_atomic(void *addr) {}
void v7_flush_kern_dcache_area(void *addr, size_t size) { dcache_flushes++; }
void v7_flush_icache_all(void) { icache_flushes++; }
}

static void record_pte(pte_t *ptep, pte_t pte, unsigned int ext)
{
	*ptep = pte;
}

/* A present, young user entry for page i: executable unless nx. */
static pte_t user_pte(int i, bool nx)
{
	pteval_t v = ((FIRST_PFN + i) << PAGE_SHIFT) | L_PTE_VALID | L_PTE_USER | L_PTE_YOUNG;

	return __pte(nx ? v | L_PTE_XN : v);
}

ARCH_TEST(first_executable_mapping_writes_back_once)
{
	pte_t slot;

	processor.set_pte_ext = record_pte;
	dcache_flushes = icache_flushes = 0;
	for (int i = 0; i < PAGES; i++)
		pages[i].flags = 0;

	/* Two processes map the page executable: one write-back, two emptyings. */
	set_pte_at(nullptr, 0x10000, &slot, user_pte(0, false));
	set_pte_at(nullptr, 0x20000, &slot, user_pte(0, false));
	CHECK_EQ(dcache_flushes, 1);
	CHECK_EQ(icache_flushes, 2);
	CHECK(pte_val(slot) & PTE_EXT_NG);

	/* A kernel write marks it again: the next executable mapping writes back. */
	flush_dcache_page(&pages[0]);
	set_pte_at(nullptr, 0x10000, &slot, user_pte(0, false));
	CHECK_EQ(dcache_flushes, 2);
	CHECK_EQ(icache_flushes, 3);

	/* Not executable, or a kernel address: nothing is flushed. */
	set_pte_at(nullptr, 0x10000, &slot, user_pte(1, true));
	set_pte_at(nullptr, 0xc0000000, &slot, user_pte(1, false));
	CHECK_EQ(dcache_flushes, 2);
	CHECK_EQ(icache_flushes, 3);
	CHECK(!(pte_val(slot) & PTE_EXT_NG));

	/* The zero page keeps its flags through flush_dcache_page. */
	set_pte_at(nullptr, 0x30000, &slot, user_pte(PAGES - 1, false));
	unsigned long zero_flags = empty_zero_page->flags;
	flush_dcache_page(empty_zero_page);
	CHECK_EQ(empty_zero_page->flags, zero_flags);
	set_pte_at(nullptr, 0x30000, &slot, user_pte(PAGES - 1, false));
	CHECK_EQ(dcache_flushes, 3);
}
