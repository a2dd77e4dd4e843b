// The page arena of page_arena.cpp, for test code, and the page
// allocator's entry points it stands in for (checked by view_check.cpp).
#ifndef LIB_ITER_PAGE_ARENA_H
#define LIB_ITER_PAGE_ARENA_H

#include "view/host_types.h"

struct page;
extern "C" {
page *__alloc_pages_nodemask(gfp_t gfp_mask, unsigned int order, int preferred_nid,
			     nodemask_t *nodemask);
void __free_pages(page *pg, unsigned int order);

void host_arena_init(void);
long host_arena_live_pages(void);
long host_arena_live_maps(void);
void host_arena_fail(int skip, int n);
void host_arena_fail_next(int n);
char *host_arena_base(void);
page *host_arena_page(unsigned int k);
int host_arena_index(const page *page);
int host_arena_count(const page *page);
extern struct page *mem_map;
long host_kmalloc_live();
void host_kmalloc_fail(int skip, int n);
void host_kmalloc_fail_next(int n);
}

#endif
