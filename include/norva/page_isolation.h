/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Pageblock isolation: whole pageblocks taken out of circulation (migrate
 * type Isolate) so that a caller can confirm that a physical range is
 * free and take it; the zone-contiguity test; free-block removal for
 * compaction; boot activation of CMA pageblocks.
 *
 * Locking: migrate-type changes and nr_isolate_pageblock under zone->lock;
 * the range functions take it themselves and may sleep (per-CPU drains).
 */
#ifndef _NORVA_PAGE_ISOLATION_H
#define _NORVA_PAGE_ISOLATION_H

#include <norva/compiler.h>
#include <norva/mmzone.h>
#include <norva/types.h>

struct page;


__BEGIN_DECLS
/*
 * Isolates every pageblock of [start_pfn, end_pfn) (multiples of 512) that
 * has a valid page: 0, or -EBUSY with every pageblock of this call restored
 * to migratetype when one is already isolated or holds unmovable pages.
 */
[[nodiscard]] int start_isolate_page_range(unsigned long start_pfn, unsigned long end_pfn,
					   unsigned migratetype, bool skip_hwpoisoned_pages);
/* Gives the isolated pageblocks of the range back to migratetype; 0. */
int undo_isolate_page_range(unsigned long start_pfn, unsigned long end_pfn, unsigned migratetype);
/* 0 when the range is isolated and every page in it is free, else -EBUSY. */
int test_pages_isolated(unsigned long start_pfn, unsigned long end_pfn, bool skip_hwpoisoned_pages);
/* Whether the pageblock of page holds pages that cannot be migrated away. */
bool has_unmovable_pages(struct zone *zone, struct page *page, int count, int migratetype,
			 bool skip_hwpoisoned_pages);
/* Zone lock held: takes a free block out of the lists; 2^order, or 0 when the
 * zone would fall below its min watermark. Not analysed: the zone is the
 * page's own, which the analysis cannot match with the caller's lock. */
unsigned long __isolate_free_page(struct page *page, unsigned int order)
	__no_thread_safety_analysis;
/* Frees each page of the range; warns when some had other references. */
void free_contig_range(unsigned long pfn, unsigned int nr_pages);
/* Boot: a reserved pageblock becomes a free CMA pageblock of the allocator. */
void init_cma_reserved_pageblock(struct page *page);

/* The first page of [start_pfn, end_pfn) when both ends are valid and in zone. */
struct page *__pageblock_pfn_to_page(unsigned long start_pfn, unsigned long end_pfn,
				     struct zone *zone);
void set_zone_contiguous(struct zone *zone);
void clear_zone_contiguous(struct zone *zone);
__END_DECLS

#endif /* _NORVA_PAGE_ISOLATION_H */
