// SPDX-License-Identifier: GPL-2.0
/*
 * The page provider of the object allocator's host tests: an 8 MiB arena of
 * page frames with their descriptors (mem_map), linear-map translation onto
 * it, and a first-fit allocator of naturally aligned blocks that builds
 * compound pages as the page allocator does. The node's slab counters are
 * kept per item. Tests can make allocations of an order fail.
 */
#include <norva/gfp.h>
#include <norva/mm.h>
#include <norva/page-flags.h>
#include <norva/string.h>
#include <norva/vmstat.h>

#define ARENA_ORDER 11
#define ARENA_PAGES (1u << ARENA_ORDER)
#define ARENA_PHYS 0x40000000ULL

/* The frames, mapped by the test at the start of the linear map (PAGE_OFFSET). */
static char *arena;
static struct page arena_map[ARENA_PAGES];
static unsigned char used[ARENA_PAGES];
static unsigned long pages_used;
static int fail_min_order = 100, fail_count;
static long node_stat[NR_VM_NODE_STAT_ITEMS];

extern "C" {

void *host_linear_map(unsigned long size);

u64 __pv_offset;
unsigned long __pv_phys_pfn_offset;
struct page *mem_map;
struct pglist_data contig_page_data;
gfp_t gfp_allowed_mask = 0x7fffff;
void *high_memory;

/* Resets the arena: every frame free, the translation set up. */
void host_pages_init(void)
{
	if (!arena)
		arena = (char *)host_linear_map(ARENA_PAGES * PAGE_SIZE);
	__pv_offset = (u64)((s64)ARENA_PHYS - (s64)PAGE_OFFSET);
	__pv_phys_pfn_offset = (unsigned long)(ARENA_PHYS >> PAGE_SHIFT);
	mem_map = arena_map;
	high_memory = arena + ARENA_PAGES * PAGE_SIZE;
	memset(arena_map, 0, sizeof(arena_map));
	memset(used, 0, sizeof(used));
	memset(node_stat, 0, sizeof(node_stat));
	pages_used = 0;
	fail_min_order = 100;
	fail_count = 0;
}

/* Frames handed out and not yet freed. */
unsigned long host_pages_used(void) { return pages_used; }

/* The next count allocations of order min_order or above fail (count < 0: all). */
void host_pages_fail(int min_order, int count)
{
	fail_min_order = min_order;
	fail_count = count;
}

long host_node_stat(int item) { return node_stat[item]; }

void *page_address(const struct page *page)
{
	return arena + (unsigned long)(page - arena_map) * PAGE_SIZE;
}

int pfn_valid(unsigned long pfn)
{
	return pfn >= __pv_phys_pfn_offset && pfn < __pv_phys_pfn_offset + ARENA_PAGES;
}

struct page *__alloc_pages_nodemask(gfp_t gfp_mask, unsigned int order, int preferred_nid,
				    nodemask_t *nodemask)
{
	unsigned int n = 1u << order;

	if ((int)order >= fail_min_order && fail_count) {
		if (fail_count > 0)
			fail_count--;
		return NULL;
	}
	for (unsigned int i = 0; i + n <= ARENA_PAGES; i += n) {
		unsigned int j = 0;

		while (j < n && !used[i + j])
			j++;
		if (j < n)
			continue;
		for (j = 0; j < n; j++) {
			used[i + j] = 1;
			memset(&arena_map[i + j], 0, sizeof(struct page));
			page_mapcount_reset(&arena_map[i + j]);
		}
		struct page *page = &arena_map[i];
		atomic_set(&page->_refcount, 1);
		if (order && (gfp_mask & __GFP_COMP)) {
			__SetPageHead(page);
			for (j = 1; j < n; j++)
				set_compound_head(&page[j], page);
			set_compound_order(page, order);
		}
		if (gfp_mask & __GFP_ZERO)
			memset(page_address(page), 0, n * PAGE_SIZE);
		pages_used += n;
		return page;
	}
	return NULL;
}

void __free_pages(struct page *page, unsigned int order)
{
	unsigned int i = (unsigned int)(page - arena_map), n = 1u << order;

	for (unsigned int j = 0; j < n; j++) {
		BUG_ON(!used[i + j]);
		BUG_ON(j == 0 && (page->flags & (1UL << PG_slab)));
		used[i + j] = 0;
		memset(&arena_map[i + j], 0, sizeof(struct page));
	}
	pages_used -= n;
}

void mod_node_page_state(struct pglist_data *pgdat, enum node_stat_item item, long delta)
{
	node_stat[item] += delta;
}

} /* extern "C" */
