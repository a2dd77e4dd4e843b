// SPDX-License-Identifier: GPL-2.0
/*
 * Pages for the iterator and scatterlist tests: a small arena of frames
 * at the start of the linear map, with their descriptors (mem_map) and the
 * physical translation onto it,
 * all low memory, so kmap and kmap_atomic are the page's address. Blocks
 * are handed out first fit with one reference; the last put frees them.
 * Live pages and live mappings are counted so tests can check balance.
 */
#include <norva/gfp.h>
#include <norva/highmem.h>
#include <norva/mm.h>
#include <norva/string.h>

#define ARENA_PAGES 256u
#define ARENA_PHYS 0x60000000ULL

/* Mapped at PAGE_OFFSET by the first init (arena_memory.cpp). */
static char *arena;
static struct page arena_map[ARENA_PAGES];
static unsigned char order_at[ARENA_PAGES]; /* order + 1 of a block head, 0 free */
static unsigned char in_use[ARENA_PAGES];
static long live_pages, live_maps;
static int fail_skip, fail_next;

extern "C" {

u64 __pv_offset;
unsigned long __pv_phys_pfn_offset;
struct page *mem_map;
void *high_memory;

void *host_map_linear(unsigned long addr, unsigned long len);

void host_arena_init(void)
{
	if (!arena)
		arena = (char *)host_map_linear(PAGE_OFFSET, ARENA_PAGES * PAGE_SIZE);
	__pv_offset = (u64)(s64)((s64)ARENA_PHYS - (s64)(unsigned long)arena);
	__pv_phys_pfn_offset = (unsigned long)(ARENA_PHYS >> PAGE_SHIFT);
	mem_map = arena_map;
	high_memory = arena + ARENA_PAGES * PAGE_SIZE;
	memset(arena_map, 0, sizeof(arena_map));
	memset(order_at, 0, sizeof(order_at));
	memset(in_use, 0, sizeof(in_use));
	live_pages = live_maps = 0;
	fail_skip = fail_next = 0;
}

long host_arena_live_pages(void) { return live_pages; }
long host_arena_live_maps(void) { return live_maps; }
/* After skip more page allocations succeed, the next n fail. */
void host_arena_fail(int skip, int n)
{
	fail_skip = skip;
	fail_next = n;
}
void host_arena_fail_next(int n) { host_arena_fail(0, n); }
/* The base of the arena's memory (frame k at base + k pages). */
char *host_arena_base(void) { return arena; }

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

	if (fail_next > 0) {
		if (fail_skip > 0)
			fail_skip--;
		else {
			fail_next--;
			return NULL;
		}
	}
	for (unsigned int i = 0; i + n <= ARENA_PAGES; i += n) {
		unsigned int j = 0;
		while (j < n && !in_use[i + j])
			j++;
		if (j < n)
			continue;
		for (j = 0; j < n; j++) {
			in_use[i + j] = 1;
			memset(&arena_map[i + j], 0, sizeof(struct page));
		}
		order_at[i] = (unsigned char)(order + 1);
		set_page_count(&arena_map[i], 1);
		if (gfp_mask & __GFP_ZERO)
			memset(arena + i * PAGE_SIZE, 0, n * PAGE_SIZE);
		live_pages += n;
		return &arena_map[i];
	}
	return NULL;
}

static void arena_free(struct page *page)
{
	unsigned int i = (unsigned int)(page - arena_map);
	BUG_ON(!order_at[i]);
	unsigned int n = 1u << (order_at[i] - 1);
	for (unsigned int j = 0; j < n; j++)
		in_use[i + j] = 0;
	order_at[i] = 0;
	live_pages -= n;
}

void __free_pages(struct page *page, unsigned int order)
{
	BUG_ON(order_at[page - arena_map] != order + 1);
	if (put_page_testzero(page))
		arena_free(page);
}

void __put_page(struct page *page) { arena_free(page); }

unsigned long __get_free_pages(gfp_t gfp_mask, unsigned int order)
{
	struct page *page = alloc_pages(gfp_mask, order);
	return page ? (unsigned long)page_address(page) : 0;
}

void free_pages(unsigned long addr, unsigned int order)
{
	if (addr)
		__free_pages(virt_to_page((void *)addr), order);
}

void *kmap(struct page *page)
{
	live_maps++;
	return page_address(page);
}

void kunmap(struct page *page) { live_maps--; }

void *kmap_atomic(struct page *page)
{
	live_maps++;
	return page_address(page);
}

void __kunmap_atomic(void *kvaddr) { live_maps--; }

} /* extern "C" */

extern "C" struct page *host_arena_page(unsigned int k) { return &arena_map[k]; }
extern "C" int host_arena_index(const struct page *page) { return (int)(page - arena_map); }
extern "C" int host_arena_count(const struct page *page) { return page_ref_count(page); }
