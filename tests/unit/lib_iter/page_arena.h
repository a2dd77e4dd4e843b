// The page arena of page_arena.cpp, for test code.
#ifndef LIB_ITER_PAGE_ARENA_H
#define LIB_ITER_PAGE_ARENA_H

struct page;
extern "C" {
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
