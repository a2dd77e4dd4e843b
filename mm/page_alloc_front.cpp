// SPDX-License-Identifier: GPL-2.0
/*
 * Front ends of the page allocator: allocation by kernel address and by
 * exact size, splitting blocks, the page-fragment allocator, the release of
 * reserved and boot memory with the managed-page accounting, the memory
 * totals, and the boot-time hash tables.
 */
#include <norva/bug.h>
#include <norva/export.h>
#include <norva/highmem.h>
#include <norva/init.h>
#include <norva/kernel.h>
#include <norva/log2.h>
#include <norva/memblock.h>
#include <norva/mm.h>
#include <norva/mmdebug.h>
#include <norva/printk.h>
#include <norva/string.h>
#include <norva/vmstat.h>
#include <uapi/norva/sysinfo.h>

#include "internal.h"

extern "C" {

unsigned long __get_free_pages(gfp_t gfp_mask, unsigned int order)
{
	struct page *page = alloc_pages(gfp_mask & ~__GFP_HIGHMEM, order);

	if (!page)
		return 0;
	return (unsigned long)lowmem_page_address(page);
}
EXPORT_SYMBOL(__get_free_pages);

unsigned long get_zeroed_page(gfp_t gfp_mask)
{
	return __get_free_pages(gfp_mask | __GFP_ZERO, 0);
}
EXPORT_SYMBOL(get_zeroed_page);

void split_page(struct page *page, unsigned int order)
{
	VM_BUG_ON_PAGE(PageCompound(page), page);
	for (unsigned long i = 1; i < (1UL << order); i++)
		set_page_count(page + i, 1);
}
EXPORT_SYMBOL(split_page);

/* Gives each page its own count and frees the pages past size. */
static void *make_alloc_exact(unsigned long addr, unsigned int order, size_t size)
{
	if (addr) {
		unsigned long alloc_end = addr + (PAGE_SIZE << order);
		unsigned long used = addr + PAGE_ALIGN(size);

		split_page(virt_to_page((void *)addr), order);
		while (used < alloc_end) {
			free_page(used);
			used += PAGE_SIZE;
		}
	}
	return (void *)addr;
}

void *alloc_pages_exact(size_t size, gfp_t gfp_mask)
{
	unsigned int order = (unsigned int)get_order(size);

	return make_alloc_exact(__get_free_pages(gfp_mask, order), order, size);
}
EXPORT_SYMBOL(alloc_pages_exact);

void *alloc_pages_exact_nid(int nid, size_t size, gfp_t gfp_mask)
{
	unsigned int order = (unsigned int)get_order(size);
	struct page *p = __alloc_pages_nodemask(gfp_mask, order, nid, NULL);

	if (!p)
		return NULL;
	return make_alloc_exact((unsigned long)lowmem_page_address(p), order, size);
}

void free_pages_exact(void *virt, size_t size)
{
	unsigned long addr = (unsigned long)virt;
	unsigned long end = addr + PAGE_ALIGN(size);

	while (addr < end) {
		free_page(addr);
		addr += PAGE_SIZE;
	}
}
EXPORT_SYMBOL(free_pages_exact);

/* ---- Page fragments ------------------------------------------------- */

#define PAGE_FRAG_CACHE_MAX_ORDER 3
#define PAGE_FRAG_CACHE_MAX_SIZE (PAGE_SIZE << PAGE_FRAG_CACHE_MAX_ORDER)

static struct page *__page_frag_cache_refill(struct page_frag_cache *nc, gfp_t gfp_mask)
{
	struct page *page;
	gfp_t gfp = gfp_mask;

	gfp_mask |= __GFP_COMP | __GFP_NOWARN | __GFP_NORETRY | __GFP_NOMEMALLOC;
	page = alloc_pages(gfp_mask, PAGE_FRAG_CACHE_MAX_ORDER);
	nc->size = page ? PAGE_FRAG_CACHE_MAX_SIZE : PAGE_SIZE;
	if (unlikely(!page))
		page = alloc_pages(gfp, 0);
	nc->va = page ? lowmem_page_address(page) : NULL;
	return page;
}

void __page_frag_cache_drain(struct page *page, unsigned int count)
{
	VM_BUG_ON_PAGE(page_ref_count(page) == 0, page);
	if (page_ref_sub_and_test(page, (int)count)) {
		unsigned int order = compound_order(page);

		if (order == 0)
			free_unref_page(page);
		else
			__free_pages_ok(page, order);
	}
}
EXPORT_SYMBOL(__page_frag_cache_drain);

void *page_frag_alloc(struct page_frag_cache *nc, unsigned int fragsz, gfp_t gfp_mask)
{
	unsigned int size = PAGE_SIZE;
	struct page *page;
	int offset;

	/*
	 * A fragment larger than a page could not fit a one-page block that
	 * a refill may bring: refused rather than handed out past its end.
	 */
	if (WARN_ON_ONCE(fragsz > PAGE_SIZE))
		return NULL;

	if (unlikely(!nc->va)) {
refill:
		page = __page_frag_cache_refill(nc, gfp_mask);
		if (!page)
			return NULL;
		size = nc->size;
		/* The cache owns as many references as a block can have fragments. */
		page_ref_add(page, PAGE_FRAG_CACHE_MAX_SIZE);
		nc->pfmemalloc = page_is_pfmemalloc(page);
		nc->pagecnt_bias = PAGE_FRAG_CACHE_MAX_SIZE + 1;
		nc->offset = (u16)size;
	}

	offset = (int)nc->offset - (int)fragsz;
	if (unlikely(offset < 0)) {
		page = virt_to_page(nc->va);
		if (!page_ref_sub_and_test(page, (int)nc->pagecnt_bias))
			goto refill;
		if (unlikely(nc->pfmemalloc)) {
			/* A reserve block is not kept for reuse. */
			unsigned int order = compound_order(page);

			if (order == 0)
				free_unref_page(page);
			else
				__free_pages_ok(page, order);
			goto refill;
		}
		/* Every fragment came back: reuse the block from its end. */
		size = nc->size;
		set_page_count(page, PAGE_FRAG_CACHE_MAX_SIZE + 1);
		nc->pagecnt_bias = PAGE_FRAG_CACHE_MAX_SIZE + 1;
		offset = (int)size - (int)fragsz;
	}

	nc->pagecnt_bias--;
	nc->offset = (u16)offset;
	return (char *)nc->va + offset;
}
EXPORT_SYMBOL(page_frag_alloc);

void page_frag_free(void *addr)
{
	struct page *page = compound_head(virt_to_page(addr));

	if (unlikely(put_page_testzero(page))) {
		unsigned int order = compound_order(page);

		if (order == 0)
			free_unref_page(page);
		else
			__free_pages_ok(page, order);
	}
}
EXPORT_SYMBOL(page_frag_free);

/* ---- Managed pages and reserved memory ------------------------------ */

void adjust_managed_page_count(struct page *page, long count)
{
	spin_lock(&managed_page_count_lock);
	page_zone(page)->managed_pages += (unsigned long)count;
	totalram_pages += (unsigned long)count;
	if (PageHighMem(page))
		totalhigh_pages += (unsigned long)count;
	spin_unlock(&managed_page_count_lock);
}
EXPORT_SYMBOL(adjust_managed_page_count);

static inline void free_reserved_page(struct page *page)
{
	ClearPageReserved(page);
	init_page_count(page);
	__free_pages(page, 0);
	adjust_managed_page_count(page, 1);
}

unsigned long free_reserved_area(void *start, void *end, int poison, const char *s)
{
	unsigned long pages = 0;
	unsigned long pos = PAGE_ALIGN((unsigned long)start);
	unsigned long stop = (unsigned long)end & PAGE_MASK;

	for (; pos < stop; pos += PAGE_SIZE, pages++) {
		void *direct_map_addr = (void *)pos;
		struct page *page = virt_to_page(direct_map_addr);

		if ((unsigned int)poison <= 0xFF)
			memset(direct_map_addr, poison, PAGE_SIZE);
		free_reserved_page(page);
	}

	if (pages && s)
		pr_info("Freeing %s memory: %ldK\n", s, (long)(pages << (PAGE_SHIFT - 10)));
	return pages;
}
EXPORT_SYMBOL(free_reserved_area);

void free_highmem_page(struct page *page)
{
	ClearPageReserved(page);
	init_page_count(page);
	__free_pages(page, 0);
	totalram_pages++;
	page_zone(page)->managed_pages++;
	totalhigh_pages++;
}

void __init __free_pages_bootmem(struct page *page, unsigned long pfn, unsigned int order)
{
	unsigned int nr_pages = 1u << order;
	struct page *p = page;

	for (unsigned int loop = 0; loop < nr_pages; loop++, p++) {
		__ClearPageReserved(p);
		set_page_count(p, 0);
	}
	page_zone(page)->managed_pages += nr_pages;
	set_page_count(page, 1);
	__free_pages(page, order);
}

/* ---- Totals --------------------------------------------------------- */

unsigned long nr_free_zone_pages(int offset)
{
	struct zoneref *z;
	struct zone *zone;
	unsigned long sum = 0;
	struct zonelist *zonelist = node_zonelist(0, GFP_KERNEL);

	for_each_zone_zonelist(zone, z, zonelist, (enum zone_type)offset) {
		unsigned long size = zone->managed_pages;
		unsigned long high = high_wmark_pages(zone);

		if (size > high)
			sum += size - high;
	}
	return sum;
}

unsigned long nr_free_buffer_pages(void)
{
	return nr_free_zone_pages(ZONE_NORMAL);
}
EXPORT_SYMBOL(nr_free_buffer_pages);

unsigned long nr_free_pagecache_pages(void)
{
	return nr_free_zone_pages(ZONE_MOVABLE);
}

void si_meminfo(struct sysinfo *val)
{
	/* The global counters read a negative sum as 0. */
	val->totalram = totalram_pages;
	val->sharedram = global_node_page_state(NR_SHMEM);
	val->freeram = global_zone_page_state(NR_FREE_PAGES);
	val->bufferram = nr_blockdev_pages();
	val->totalhigh = totalhigh_pages;
	val->freehigh = nr_free_highpages();
	val->mem_unit = PAGE_SIZE;
}
EXPORT_SYMBOL(si_meminfo);

long si_mem_available(void)
{
	long available;
	unsigned long pagecache, wmark_low = 0;
	long reclaimable;
	struct zone *zone;

	for_each_zone(zone)
		wmark_low += low_wmark_pages(zone);

	available = (long)global_zone_page_state(NR_FREE_PAGES) - (long)totalreserve_pages;

	/* Half of the page cache, at least what the low watermarks keep, stays. */
	pagecache = global_node_page_state(NR_ACTIVE_FILE) + global_node_page_state(NR_INACTIVE_FILE);
	pagecache -= min(pagecache / 2, wmark_low);
	available += (long)pagecache;

	reclaimable = (long)global_node_page_state(NR_SLAB_RECLAIMABLE);
	available += reclaimable - (long)min((unsigned long)reclaimable / 2, wmark_low);
	available += (long)(global_node_page_state(NR_INDIRECTLY_RECLAIMABLE_BYTES) >> PAGE_SHIFT);

	if (available < 0)
		available = 0;
	return available;
}
EXPORT_SYMBOL(si_mem_available);

bool is_free_buddy_page(struct page *page)
{
	struct zone *zone = page_zone(page);
	unsigned long pfn = page_to_pfn(page);
	unsigned long flags;
	unsigned int order;

	spin_lock_irqsave(&zone->lock, flags);
	for (order = 0; order < MAX_ORDER; order++) {
		struct page *page_head = page - (pfn & ((1UL << order) - 1));

		if (PageBuddy(page_head) && page_order(page_head) >= order)
			break;
	}
	spin_unlock_irqrestore(&zone->lock, flags);
	return order < MAX_ORDER;
}

/* ---- Boot-time hash tables ------------------------------------------ */

void *__init alloc_large_system_hash(const char *tablename, unsigned long bucketsize,
				     unsigned long numentries, int scale, int flags,
				     unsigned int *_hash_shift, unsigned int *_hash_mask,
				     unsigned long low_limit, unsigned long high_limit)
{
	unsigned long long max = high_limit;
	unsigned long log2qty, size;
	void *table = NULL;

	/* One bucket per 2^scale bytes of low memory by default. */
	if (!numentries) {
		numentries = nr_kernel_pages;
		numentries = round_up(numentries, (1UL << 20) / PAGE_SIZE);
		if (scale > PAGE_SHIFT)
			numentries >>= (scale - PAGE_SHIFT);
		else
			numentries <<= (PAGE_SHIFT - scale);

		if (unlikely(flags & HASH_SMALL)) {
			WARN_ON(!(flags & HASH_EARLY));
			if (!(numentries >> *_hash_shift)) {
				numentries = 1UL << *_hash_shift;
				BUG_ON(!numentries);
			}
		} else if (unlikely((numentries * bucketsize) < PAGE_SIZE)) {
			numentries = PAGE_SIZE / bucketsize;
		}
	}
	numentries = roundup_pow_of_two(numentries);

	/* At most a sixteenth of memory. */
	if (max == 0) {
		max = ((unsigned long long)nr_all_pages << PAGE_SHIFT) >> 4;
		max = div64_u64(max, bucketsize);
	}
	if (max > 0x80000000ULL)
		max = 0x80000000ULL;

	if (numentries < low_limit)
		numentries = low_limit;
	if (numentries > max)
		numentries = (unsigned long)max;

	log2qty = (unsigned long)ilog2(numentries);

	do {
		size = bucketsize << log2qty;
		if (flags & HASH_EARLY) {
			if (flags & HASH_ZERO)
				table = memblock_virt_alloc_try_nid_nopanic(
					size, 64, 0, MEMBLOCK_ALLOC_ACCESSIBLE, NUMA_NO_NODE);
			else
				table = memblock_virt_alloc_try_nid_raw(
					size, 64, 0, MEMBLOCK_ALLOC_ACCESSIBLE, NUMA_NO_NODE);
		} else if (get_order(size) < MAX_ORDER) {
			gfp_t gfp_flags = GFP_ATOMIC | ((flags & HASH_ZERO) ? __GFP_ZERO : 0);

			table = alloc_pages_exact(size, gfp_flags);
		}
	} while (!table && size > PAGE_SIZE && --log2qty);

	if (!table)
		panic("Failed to allocate %s hash table\n", tablename);

	pr_info("%s hash table entries: %ld (order: %d, %lu bytes)\n", tablename,
		1L << log2qty, ilog2(size) - PAGE_SHIFT, size);

	if (_hash_shift)
		*_hash_shift = (unsigned int)log2qty;
	if (_hash_mask)
		*_hash_mask = (unsigned int)((1UL << log2qty) - 1);
	return table;
}

} /* extern "C" */
