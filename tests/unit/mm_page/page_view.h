// The page allocator's entry points as the host tests call them.
// view_check.cpp compiles this file after the kernel's own headers, so a
// prototype here that differs from the kernel's does not build.
#ifndef MM_PAGE_PAGE_VIEW_H
#define MM_PAGE_PAGE_VIEW_H

#ifndef NORVA_VIEW_CHECK
#include <sys/sysinfo.h>

#include <cstddef>
#include <cstdint>

#include "kconsts.h"
#endif

#include "view/host_types.h"

struct page;
struct zone;
struct page_frag_cache;

extern "C" {
struct page *__alloc_pages_nodemask(gfp_t gfp_mask, unsigned int order, int preferred_nid,
				    nodemask_t *nodemask);
void __free_pages(struct page *page, unsigned int order);
void free_pages(unsigned long addr, unsigned int order);
unsigned long __get_free_pages(gfp_t gfp_mask, unsigned int order);
unsigned long get_zeroed_page(gfp_t gfp_mask);
void *alloc_pages_exact(size_t size, gfp_t gfp_mask);
void free_pages_exact(void *virt, size_t size);
void split_page(struct page *page, unsigned int order);
void drain_local_pages(struct zone *zone);
void *page_frag_alloc(struct page_frag_cache *nc, unsigned int fragsz, gfp_t gfp_mask);
void page_frag_free(void *addr);
unsigned long free_reserved_area(void *start, void *end, int poison, const char *s);
unsigned long nr_free_buffer_pages(void);
unsigned long nr_free_pagecache_pages(void);
long si_mem_available(void);
void si_meminfo(struct sysinfo *val);
bool is_free_buddy_page(struct page *page);
int init_per_zone_wmark_min(void);
void setup_per_zone_wmarks(void);
void setup_per_zone_lowmem_reserve(void);
int zone_batchsize(struct zone *zone);
void *alloc_large_system_hash(const char *tablename, unsigned long bucketsize,
			      unsigned long numentries, int scale, int flags,
			      unsigned int *_hash_shift, unsigned int *_hash_mask,
			      unsigned long low_limit, unsigned long high_limit);
int memblock_reserve(uint64_t base, uint64_t size);
int memblock_mark_nomap(uint64_t base, uint64_t size);
}

#endif
