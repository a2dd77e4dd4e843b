// SPDX-License-Identifier: GPL-2.0
/*
 * Pageblock isolation. An isolated pageblock keeps its free pages on the
 * Isolate lists, uncounted in NR_FREE_PAGES and never allocated; pages freed
 * into it stay there (the free paths re-read pageblock types while the
 * zone has isolated pageblocks), so that a caller can wait for a range to
 * become entirely free and take it.
 */
#include <norva/bug.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/gfp.h>
#include <norva/init.h>
#include <norva/mm.h>
#include <norva/page_isolation.h>
#include <norva/sched.h>
#include <norva/spinlock.h>
#include <norva/vmstat.h>

#include "internal.h"

extern "C" {

static inline bool is_migrate_isolate_page(struct page *page)
{
	return is_migrate_isolate(get_pageblock_migratetype(page));
}

/* Free pages entering or leaving the counted lists of type mt. */
static void mod_free_pages(struct zone *zone, long nr_pages, int migratetype)
{
	__mod_zone_page_state(zone, NR_FREE_PAGES, nr_pages);
	if (is_migrate_cma(migratetype))
		__mod_zone_page_state(zone, NR_FREE_CMA_PAGES, nr_pages);
}

/* The first page of [pfn, pfn + nr_pages) that has a descriptor, or NULL. */
static struct page *__first_valid_page(unsigned long pfn, unsigned long nr_pages)
{
	for (unsigned long i = 0; i < nr_pages; i++) {
		if (pfn_valid(pfn + i))
			return pfn_to_page(pfn + i);
	}
	return NULL;
}

bool has_unmovable_pages(struct zone *zone, struct page *page, int count, int migratetype,
			 bool skip_hwpoisoned_pages)
{
	unsigned long pfn = page_to_pfn(page);
	int found = 0;

	/* CMA pageblocks are taken as movable by a CMA request. */
	if (migratetype == MIGRATE_CMA && is_migrate_cma(get_pageblock_migratetype(page)))
		return false;

	for (unsigned long iter = 0; iter < pageblock_nr_pages; iter++) {
		unsigned long check = pfn + iter;

		if (!pfn_valid(check))
			continue;
		page = pfn_to_page(check);
		if (PageReserved(page))
			goto unmovable;
		/* Everything in the Movable zone can be moved by definition. */
		if (zone_idx(zone) == ZONE_MOVABLE)
			continue;
		/* Huge pages of the pools cannot be migrated on this architecture. */
		if (PageHuge(page))
			goto unmovable;
		if (!page_ref_count(page)) {
			if (PageBuddy(page))
				iter += (1UL << page_order(page)) - 1;
			continue;
		}
		if (__PageMovable(page))
			continue;
		if (!PageLRU(compound_head(page)))
			found++;
		if (found > count)
			goto unmovable;
	}
	return false;

unmovable:
	WARN_ON_ONCE(zone_idx(zone) == ZONE_MOVABLE);
	return true;
}

static int set_migratetype_isolate(struct page *page, int migratetype, bool skip_hwpoisoned_pages)
{
	struct zone *zone = page_zone(page);
	unsigned long flags;
	int ret = -EBUSY;

	spin_lock_irqsave(&zone->lock, flags);
	/* Already isolated: another caller got there first. */
	if (!is_migrate_isolate_page(page) &&
	    !has_unmovable_pages(zone, page, 0, migratetype, skip_hwpoisoned_pages)) {
		int mt = get_pageblock_migratetype(page);

		set_pageblock_migratetype(page, MIGRATE_ISOLATE);
		zone->nr_isolate_pageblock++;
		int nr_pages = move_freepages_block(zone, page, MIGRATE_ISOLATE, NULL);
		mod_free_pages(zone, -nr_pages, mt);
		ret = 0;
	}
	spin_unlock_irqrestore(&zone->lock, flags);
	/* Per-CPU pages go back to the zone and so onto the Isolate lists. */
	if (!ret)
		drain_all_pages(zone);
	return ret;
}

static void unset_migratetype_isolate(struct page *page, unsigned migratetype)
{
	struct zone *zone = page_zone(page);
	struct page *isolated_page = NULL;
	unsigned int order = 0;
	unsigned long flags;

	spin_lock_irqsave(&zone->lock, flags);
	if (!is_migrate_isolate_page(page))
		goto out;

	/*
	 * A free block of a pageblock or more could not merge with its buddy
	 * while isolated: take it out and free it again so that it merges.
	 */
	if (PageBuddy(page)) {
		order = page_order(page);
		if (order >= pageblock_order) {
			unsigned long pfn = page_to_pfn(page);
			unsigned long buddy_pfn = __find_buddy_pfn(pfn, order);
			struct page *buddy = page + (buddy_pfn - pfn);

			if (pfn_valid(buddy_pfn) && !is_migrate_isolate_page(buddy)) {
				__isolate_free_page(page, order);
				isolated_page = page;
			}
		}
	}
	if (!isolated_page) {
		int nr_pages = move_freepages_block(zone, page, (int)migratetype, NULL);
		mod_free_pages(zone, nr_pages, (int)migratetype);
	}
	set_pageblock_migratetype(page, (int)migratetype);
	zone->nr_isolate_pageblock--;
out:
	spin_unlock_irqrestore(&zone->lock, flags);
	if (isolated_page) {
		post_alloc_hook(isolated_page, order, __GFP_MOVABLE);
		__free_pages(isolated_page, order);
	}
}

int start_isolate_page_range(unsigned long start_pfn, unsigned long end_pfn,
			     unsigned migratetype, bool skip_hwpoisoned_pages)
{
	unsigned long pfn, undo_pfn;

	BUG_ON(start_pfn & (pageblock_nr_pages - 1));
	BUG_ON(end_pfn & (pageblock_nr_pages - 1));

	for (pfn = start_pfn; pfn < end_pfn; pfn += pageblock_nr_pages) {
		struct page *page = __first_valid_page(pfn, pageblock_nr_pages);

		if (page && set_migratetype_isolate(page, (int)migratetype, skip_hwpoisoned_pages)) {
			undo_pfn = pfn;
			goto undo;
		}
	}
	return 0;

undo:
	for (pfn = start_pfn; pfn < undo_pfn; pfn += pageblock_nr_pages) {
		struct page *page = __first_valid_page(pfn, pageblock_nr_pages);

		if (page)
			unset_migratetype_isolate(page, migratetype);
	}
	return -EBUSY;
}

int undo_isolate_page_range(unsigned long start_pfn, unsigned long end_pfn, unsigned migratetype)
{
	BUG_ON(start_pfn & (pageblock_nr_pages - 1));
	BUG_ON(end_pfn & (pageblock_nr_pages - 1));

	for (unsigned long pfn = start_pfn; pfn < end_pfn; pfn += pageblock_nr_pages) {
		struct page *page = __first_valid_page(pfn, pageblock_nr_pages);

		if (page && is_migrate_isolate_page(page))
			unset_migratetype_isolate(page, migratetype);
	}
	return 0;
}

/* Zone lock held: the first frame of the range that is not free, or end_pfn. */
static unsigned long __test_page_isolated_in_pageblock(unsigned long pfn, unsigned long end_pfn)
{
	while (pfn < end_pfn) {
		if (!pfn_valid(pfn)) {
			pfn++;
			continue;
		}
		struct page *page = pfn_to_page(pfn);
		if (!PageBuddy(page))
			break;
		pfn += 1UL << page_order(page);
	}
	return pfn;
}

int test_pages_isolated(unsigned long start_pfn, unsigned long end_pfn, bool skip_hwpoisoned_pages)
{
	unsigned long pfn, flags;
	struct page *page;

	for (pfn = start_pfn; pfn < end_pfn; pfn += pageblock_nr_pages) {
		page = __first_valid_page(pfn, pageblock_nr_pages);
		if (page && !is_migrate_isolate_page(page))
			break;
	}
	page = __first_valid_page(start_pfn, end_pfn - start_pfn);
	if (pfn < end_pfn || !page)
		return -EBUSY;

	struct zone *zone = page_zone(page);
	spin_lock_irqsave(&zone->lock, flags);
	pfn = __test_page_isolated_in_pageblock(start_pfn, end_pfn);
	spin_unlock_irqrestore(&zone->lock, flags);
	return pfn < end_pfn ? -EBUSY : 0;
}

unsigned long __isolate_free_page(struct page *page, unsigned int order)
{
	BUG_ON(!PageBuddy(page));

	struct zone *zone = page_zone(page);
	int mt = get_pageblock_migratetype(page);

	if (!is_migrate_isolate(mt)) {
		/* The block exists, so a raised order-0 test stands in for the order test. */
		unsigned long watermark = min_wmark_pages(zone) + (1UL << order);

		if (!__zone_watermark_ok(zone, 0, watermark, 0, PGA_CMA,
					 (long)zone_page_state(zone, NR_FREE_PAGES)))
			return 0;
		mod_free_pages(zone, -(1L << order), mt);
	}

	list_del(&page->lru);
	zone->free_area[order].nr_free--;
	__ClearPageBuddy(page);
	set_page_private(page, 0);

	/* Half a pageblock or more: the pageblocks it covers become Movable. */
	if (order >= pageblock_order - 1) {
		struct page *endpage = page + (1UL << order) - 1;

		for (struct page *p = page; p < endpage; p += pageblock_nr_pages) {
			int block_mt = get_pageblock_migratetype(p);

			if (!is_migrate_isolate(block_mt) && !is_migrate_cma(block_mt) &&
			    !is_migrate_highatomic(block_mt))
				set_pageblock_migratetype(p, MIGRATE_MOVABLE);
		}
	}
	return 1UL << order;
}

void free_contig_range(unsigned long pfn, unsigned int nr_pages)
{
	int count = 0;

	for (; nr_pages--; pfn++) {
		struct page *page = pfn_to_page(pfn);

		count += page_count(page) != 1;
		__free_pages(page, 0);
	}
	WARN(count != 0, "%d pages are still in use!\n", count);
}
EXPORT_SYMBOL(free_contig_range);

void __init init_cma_reserved_pageblock(struct page *page)
{
	struct page *p = page;

	for (unsigned long i = 0; i < pageblock_nr_pages; i++, p++) {
		__ClearPageReserved(p);
		set_page_count(p, 0);
	}
	set_pageblock_migratetype(page, MIGRATE_CMA);
	init_page_count(page);
	__free_pages(page, pageblock_order);
	adjust_managed_page_count(page, pageblock_nr_pages);
}

struct page *__pageblock_pfn_to_page(unsigned long start_pfn, unsigned long end_pfn,
				     struct zone *zone)
{
	end_pfn--;
	if (!pfn_valid(start_pfn) || !pfn_valid(end_pfn))
		return NULL;
	struct page *start_page = pfn_to_page(start_pfn);
	if (page_zone(start_page) != zone)
		return NULL;
	struct page *end_page = pfn_to_page(end_pfn);
	if (page_zonenum(start_page) != page_zonenum(end_page))
		return NULL;
	return start_page;
}

void set_zone_contiguous(struct zone *zone)
{
	unsigned long block_start_pfn = zone->zone_start_pfn;
	unsigned long block_end_pfn = ALIGN(block_start_pfn + 1, pageblock_nr_pages);

	for (; block_start_pfn < zone_end_pfn(zone);
	     block_start_pfn = block_end_pfn, block_end_pfn += pageblock_nr_pages) {
		block_end_pfn = min(block_end_pfn, zone_end_pfn(zone));
		if (!__pageblock_pfn_to_page(block_start_pfn, block_end_pfn, zone))
			return;
		cond_resched();
	}
	zone->contiguous = true;
}

void clear_zone_contiguous(struct zone *zone)
{
	zone->contiguous = false;
}

} /* extern "C" */
