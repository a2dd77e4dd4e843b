// SPDX-License-Identifier: GPL-2.0
/*
 * The buddy page allocator: free pages of each zone in naturally aligned
 * blocks of 2^order pages on one list per order and migrate type, with a
 * per-CPU cache of single pages in front; the fast allocation path, the
 * free path with buddy merging, the migrate-type fallback and the
 * high-order atomic reserve.
 */
#include <norva/bug.h>
#include <norva/export.h>
#include <norva/guard.h>
#include <norva/highmem.h>
#include <norva/hugetlb.h>
#include <norva/jiffies.h>
#include <norva/kernel.h>
#include <norva/list.h>
#include <norva/log2.h>
#include <norva/mm.h>
#include <norva/module.h>
#include <norva/mmdebug.h>
#include <norva/mutex.h>
#include <norva/percpu.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/sched/mm.h>
#include <norva/spinlock.h>
#include <norva/string.h>
#include <norva/vmstat.h>
#include <asm/cmpxchg.h>

#include "internal.h"

extern "C" {

struct pglist_data contig_page_data;
EXPORT_SYMBOL(contig_page_data);

struct page *mem_map;
EXPORT_SYMBOL(mem_map);

unsigned long totalram_pages;
EXPORT_SYMBOL(totalram_pages);
unsigned long totalhigh_pages;
EXPORT_SYMBOL(totalhigh_pages);
unsigned long totalreserve_pages;
unsigned long totalcma_pages;
DEFINE_SPINLOCK(managed_page_count_lock);

gfp_t gfp_allowed_mask = GFP_BOOT_MASK;
int page_group_by_mobility_disabled;

const char *const zone_names[MAX_NR_ZONES] = {"DMA", "Normal", "HighMem", "Movable"};
const char *const migratetype_names[MIGRATE_TYPES] = {
	"Unmovable", "Movable", "Reclaimable", "HighAtomic", "CMA", "Isolate",
};

/* Provided by transparent huge pages, bound weakly until they are built (no destructor: NULL). */
void free_transhuge_page(struct page *page) __weak;

compound_page_dtor *const compound_page_dtors[NR_COMPOUND_DTORS] = {
	NULL,
	free_compound_page,
	free_huge_page,
	free_transhuge_page,
};

/* Every zone points here until its own pagesets exist: high 0, batch 1. */
DEFINE_PER_CPU(struct per_cpu_pageset, boot_pageset);

/* ---- Pageblock bits ------------------------------------------------- */

/* Bit index of pfn's pageblock field, from the zone's first pageblock. */
static unsigned long pfn_to_bitidx(const struct zone *zone, unsigned long pfn)
{
	pfn = pfn - (zone->zone_start_pfn & ~(pageblock_nr_pages - 1));
	return (pfn >> pageblock_order) * NR_PAGEBLOCK_BITS;
}

unsigned long get_pfnblock_flags_mask(struct page *page, unsigned long pfn,
				      unsigned long end_bitidx, unsigned long mask)
{
	const struct zone *zone = page_zone(page);
	unsigned long bitidx = pfn_to_bitidx(zone, pfn);
	unsigned long word = READ_ONCE(zone->pageblock_flags[bitidx / BITS_PER_LONG]);

	bitidx &= BITS_PER_LONG - 1;
	return (word >> (BITS_PER_LONG - bitidx - 1 - end_bitidx)) & mask;
}

void set_pfnblock_flags_mask(struct page *page, unsigned long flags, unsigned long pfn,
			     unsigned long end_bitidx, unsigned long mask)
{
	struct zone *zone = page_zone(page);
	unsigned long bitidx = pfn_to_bitidx(zone, pfn);
	unsigned long *word_p = &zone->pageblock_flags[bitidx / BITS_PER_LONG];
	unsigned long shift, word, old;

	bitidx &= BITS_PER_LONG - 1;
	shift = BITS_PER_LONG - bitidx - 1 - end_bitidx;
	mask <<= shift;
	flags <<= shift;

	/* Neighbouring pageblocks share the word: never lose their bits. */
	word = READ_ONCE(*word_p);
	for (;;) {
		old = cmpxchg(word_p, word, (word & ~mask) | flags);
		if (old == word)
			break;
		word = old;
	}
}

void set_pageblock_migratetype(struct page *page, int migratetype)
{
	if (unlikely(page_group_by_mobility_disabled && migratetype < MIGRATE_PCPTYPES))
		migratetype = MIGRATE_UNMOVABLE;
	set_pfnblock_flags_mask(page, (unsigned long)migratetype, page_to_pfn(page),
				PB_migrate_end, MIGRATETYPE_MASK);
}

/* ---- Buddy bookkeeping ---------------------------------------------- */

static inline void set_page_order(struct page *page, unsigned int order)
{
	set_page_private(page, order);
	__SetPageBuddy(page);
}

static inline void rmv_page_order(struct page *page)
{
	__ClearPageBuddy(page);
	set_page_private(page, 0);
}

/* buddy heads a free block of exactly this order in page's zone. */
static inline bool page_is_buddy(const struct page *page, const struct page *buddy,
				 unsigned int order)
{
	if (!PageBuddy(buddy) || page_order(buddy) != order)
		return false;
	return (page->flags >> ZONES_PGSHIFT) == (buddy->flags >> ZONES_PGSHIFT);
}

/* The recorded migrate type of a page on a per-CPU list. */
static inline int get_pcppage_migratetype(const struct page *page)
{
	return (int)page->index;
}

static inline void set_pcppage_migratetype(struct page *page, int migratetype)
{
	page->index = (unsigned long)migratetype;
}

static inline void __mod_zone_freepage_state(struct zone *zone, long nr_pages,
					     int migratetype)
{
	__mod_zone_page_state(zone, NR_FREE_PAGES, nr_pages);
	if (is_migrate_cma(migratetype))
		__mod_zone_page_state(zone, NR_FREE_CMA_PAGES, nr_pages);
}

/* ---- Bad pages ------------------------------------------------------ */

static unsigned long bad_page_resume;
static unsigned long bad_page_nr_shown;
static unsigned long bad_page_nr_unshown;

/*
 * Reports a page in an impossible state. At most 60 reports in a burst;
 * then, for 60 seconds from the burst's first report, they are only
 * counted. The page is never returned to the free lists.
 */
static void bad_page(struct page *page, const char *reason, unsigned long bad_flags)
{
	if (bad_page_nr_shown == 60) {
		if (time_before(jiffies, bad_page_resume)) {
			bad_page_nr_unshown++;
			goto out;
		}
		if (bad_page_nr_unshown) {
			pr_alert("BUG: Bad page state: %lu messages suppressed\n",
				 bad_page_nr_unshown);
			bad_page_nr_unshown = 0;
		}
		bad_page_nr_shown = 0;
	}
	if (bad_page_nr_shown++ == 0)
		bad_page_resume = jiffies + 60 * HZ;

	pr_alert("BUG: Bad page state in process %s  pfn:%05lx\n", current->comm,
		 page_to_pfn(page));
	__dump_page(page, reason);
	bad_flags &= page->flags;
	if (bad_flags)
		pr_alert("bad because of flags: %#lx(%pGp)\n", bad_flags, &bad_flags);
	print_modules();
	dump_stack();
out:
	/* Leave bad fields for debug, except the mark of a free block. */
	page_mapcount_reset(page);
	add_taint(TAINT_BAD_PAGE, LOCKDEP_NOW_UNRELIABLE);
}

/*
 * Picks the reason of a failed page check and reports it; the last
 * matching reason wins, in the order the tests are made. The texts of the
 * count and flag reasons differ between allocation and free.
 */
static void report_bad_page(struct page *page, const char *count_reason,
			    const char *flags_reason, unsigned long flags_mask)
{
	const char *bad_reason = NULL;
	unsigned long bad_flags = 0;

	if (unlikely(atomic_read(&page->_mapcount) != -1))
		bad_reason = "nonzero mapcount";
	if (unlikely(page->mapping != NULL))
		bad_reason = "non-NULL mapping";
	if (unlikely(page_ref_count(page) != 0))
		bad_reason = count_reason;
	if (unlikely(page->flags & flags_mask)) {
		bad_reason = flags_reason;
		bad_flags = flags_mask;
	}
	if (unlikely(page->mem_cgroup))
		bad_reason = "page still charged to cgroup";
	bad_page(page, bad_reason, bad_flags);
}

/* Unmapped, unowned, uncounted, uncharged and none of the flags set. */
static inline bool page_is_clean(const struct page *page, unsigned long flags_mask)
{
	return likely(atomic_read(&page->_mapcount) == -1 && page->mapping == NULL &&
		      page_ref_count(page) == 0 && !(page->flags & flags_mask) &&
		      page->mem_cgroup == NULL);
}

/* True when the page is fit to be handed out. */
static inline bool check_new_page(struct page *page)
{
	if (page_is_clean(page, PAGE_FLAGS_CHECK_AT_PREP))
		return true;
	report_bad_page(page, "nonzero _count", "PAGE_FLAGS_CHECK_AT_PREP flag set",
			PAGE_FLAGS_CHECK_AT_PREP);
	return false;
}

/* True when some page of the block is bad (it has been reported). */
static bool check_new_pages(struct page *page, unsigned int order)
{
	for (unsigned long i = 0; i < (1UL << order); i++)
		if (unlikely(!check_new_page(page + i)))
			return true;
	return false;
}

/* 0 when the page may be freed, 1 (after a report) when it may not. */
static inline int free_pages_check(struct page *page)
{
	if (page_is_clean(page, PAGE_FLAGS_CHECK_AT_FREE))
		return 0;
	report_bad_page(page, "nonzero _refcount", "PAGE_FLAGS_CHECK_AT_FREE flag(s) set",
			PAGE_FLAGS_CHECK_AT_FREE);
	return 1;
}

/* ---- Compound pages ------------------------------------------------- */

void free_compound_page(struct page *page)
{
	__free_pages_ok(page, compound_order(page));
}

void prep_compound_page(struct page *page, unsigned int order)
{
	unsigned long nr_pages = 1UL << order;

	set_compound_page_dtor(page, COMPOUND_PAGE_DTOR);
	set_compound_order(page, order);
	__SetPageHead(page);
	for (unsigned long i = 1; i < nr_pages; i++) {
		struct page *p = page + i;

		set_page_count(p, 0);
		p->mapping = TAIL_MAPPING;
		set_compound_head(p, page);
	}
	atomic_set(compound_mapcount_ptr(page), -1);
}

/* ---- Preparing allocated pages -------------------------------------- */

/* Zeroes one page through a temporary mapping. */
static void clear_new_page(struct page *page)
{
	void *addr = kmap_atomic(page);

	memset(addr, 0, PAGE_SIZE);
	kunmap_atomic(addr);
}

void post_alloc_hook(struct page *page, unsigned int order, gfp_t gfp_flags)
{
	set_page_private(page, 0);
	set_page_count(page, 1);
	kernel_poison_pages(page, 1 << order, 1);
}

static void prep_new_page(struct page *page, unsigned int order, gfp_t gfp_flags,
			  unsigned int alloc_flags)
{
	post_alloc_hook(page, order, gfp_flags);

	if (gfp_flags & __GFP_ZERO)
		for (unsigned long i = 0; i < (1UL << order); i++)
			clear_new_page(page + i);

	if (order && (gfp_flags & __GFP_COMP))
		prep_compound_page(page, order);

	/* A page taken past the watermarks is marked for its user. */
	if (alloc_flags & PGA_NO_WATERMARKS)
		set_page_pfmemalloc(page);
	else
		clear_page_pfmemalloc(page);
}

/* ---- Taking blocks from the free lists ------------------------------ */

/* Splits a block of order high down to low, filing the upper halves. */
static inline void expand(struct zone *zone, struct page *page, unsigned int low,
			  unsigned int high, struct free_area *area, int migratetype)
{
	unsigned long size = 1UL << high;

	while (high > low) {
		area--;
		high--;
		size >>= 1;
		list_add(&page[size].lru, &area->free_list[migratetype]);
		area->nr_free++;
		set_page_order(&page[size], high);
	}
}

struct page *__rmqueue_smallest(struct zone *zone, unsigned int order, int migratetype)
{
	for (unsigned int current_order = order; current_order < MAX_ORDER; ++current_order) {
		struct free_area *area = &zone->free_area[current_order];
		struct page *page = list_first_entry_or_null(&area->free_list[migratetype],
							     struct page, lru);

		if (!page)
			continue;
		list_del(&page->lru);
		rmv_page_order(page);
		area->nr_free--;
		expand(zone, page, order, current_order, area, migratetype);
		set_pcppage_migratetype(page, migratetype);
		return page;
	}
	return NULL;
}

/* Fallback types of each requested type, ended by MIGRATE_TYPES. */
static const int fallbacks[MIGRATE_TYPES][4] = {
	[MIGRATE_UNMOVABLE] = {MIGRATE_RECLAIMABLE, MIGRATE_MOVABLE, MIGRATE_TYPES},
	[MIGRATE_MOVABLE] = {MIGRATE_RECLAIMABLE, MIGRATE_UNMOVABLE, MIGRATE_TYPES},
	[MIGRATE_RECLAIMABLE] = {MIGRATE_UNMOVABLE, MIGRATE_MOVABLE, MIGRATE_TYPES},
	[MIGRATE_HIGHATOMIC] = {MIGRATE_TYPES},
	[MIGRATE_CMA] = {MIGRATE_TYPES},
	[MIGRATE_ISOLATE] = {MIGRATE_TYPES},
};

/* Walks [start, end] of one zone, moving free blocks to the type's lists. */
static int move_freepages(struct zone *zone, struct page *start_page, struct page *end_page,
			  int migratetype, int *num_movable)
{
	int pages_moved = 0;

	if (num_movable)
		*num_movable = 0;

	for (struct page *page = start_page; page <= end_page;) {
		if (!PageBuddy(page)) {
			/* A page that compaction could move counts as movable. */
			if (num_movable &&
			    (PageLRU(compound_head(page)) || __PageMovable(page)))
				(*num_movable)++;
			page++;
			continue;
		}
		unsigned int order = page_order(page);

		list_move(&page->lru, &zone->free_area[order].free_list[migratetype]);
		page += 1UL << order;
		pages_moved += 1 << order;
	}
	return pages_moved;
}

int move_freepages_block(struct zone *zone, struct page *page, int migratetype,
			 int *num_movable)
{
	unsigned long start_pfn = page_to_pfn(page) & ~(pageblock_nr_pages - 1);
	unsigned long end_pfn = start_pfn + pageblock_nr_pages - 1;
	struct page *start_page = pfn_to_page(start_pfn);

	/* A pageblock the zone does not wholly own starts at the page. */
	if (!zone_spans_pfn(zone, start_pfn))
		start_page = page;
	if (!zone_spans_pfn(zone, end_pfn))
		return 0;
	return move_freepages(zone, start_page, pfn_to_page(end_pfn), migratetype,
			      num_movable);
}

static void change_pageblock_range(struct page *pageblock_page, unsigned int start_order,
				   int migratetype)
{
	int nr_pageblocks = 1 << (start_order - pageblock_order);

	while (nr_pageblocks--) {
		set_pageblock_migratetype(pageblock_page, migratetype);
		pageblock_page += pageblock_nr_pages;
	}
}

/*
 * Whether a fallback at this order should claim the whole pageblock: large
 * blocks always do, and so do requests that are not Movable, since those
 * would otherwise scatter over many pageblocks.
 */
static bool can_steal_fallback(unsigned int order, int start_mt)
{
	if (order >= pageblock_order)
		return true;
	return order >= pageblock_order / 2 || start_mt == MIGRATE_RECLAIMABLE ||
	       start_mt == MIGRATE_UNMOVABLE || page_group_by_mobility_disabled;
}

static void steal_suitable_fallback(struct zone *zone, struct page *page, int start_type,
				    bool whole_block)
{
	unsigned int current_order = page_order(page);
	int free_pages, movable_pages, alike_pages;
	int old_block_type = get_pageblock_migratetype(page);

	/* A reserved pageblock is never converted by a fallback. */
	if (is_migrate_highatomic(old_block_type))
		goto single_page;

	if (current_order >= pageblock_order) {
		change_pageblock_range(page, current_order, start_type);
		goto single_page;
	}

	if (!whole_block)
		goto single_page;

	free_pages = move_freepages_block(zone, page, start_type, &movable_pages);
	if (start_type == MIGRATE_MOVABLE)
		alike_pages = movable_pages;
	else if (old_block_type == MIGRATE_MOVABLE)
		alike_pages = (int)pageblock_nr_pages - (free_pages + movable_pages);
	else
		alike_pages = 0;

	if (!free_pages)
		goto single_page;

	/* At least half of the pageblock free or alike: it changes type. */
	if (free_pages + alike_pages >= (1 << (pageblock_order - 1)) ||
	    page_group_by_mobility_disabled)
		set_pageblock_migratetype(page, start_type);
	return;

single_page:
	list_move(&page->lru, &zone->free_area[current_order].free_list[start_type]);
}

int find_suitable_fallback(struct free_area *area, unsigned int order, int migratetype,
			   bool only_stealable, bool *can_steal)
{
	if (area->nr_free == 0)
		return -1;

	*can_steal = false;
	for (int i = 0;; i++) {
		int fallback_mt = fallbacks[migratetype][i];

		if (fallback_mt == MIGRATE_TYPES)
			break;
		if (list_empty(&area->free_list[fallback_mt]))
			continue;
		if (can_steal_fallback(order, migratetype))
			*can_steal = true;
		if (!only_stealable)
			return fallback_mt;
		if (*can_steal)
			return fallback_mt;
	}
	return -1;
}

/*
 * Moves a block of another type to start_type's lists. The largest block
 * is preferred, so that stealing claims whole pageblocks; only Movable
 * requests that would not steal take the smallest.
 */
static bool __rmqueue_fallback(struct zone *zone, int order, int start_migratetype)
{
	struct free_area *area;
	int current_order, fallback_mt = -1;
	bool can_steal;

	for (current_order = MAX_ORDER - 1; current_order >= order; --current_order) {
		area = &zone->free_area[current_order];
		fallback_mt = find_suitable_fallback(area, (unsigned int)current_order,
						     start_migratetype, false, &can_steal);
		if (fallback_mt == -1)
			continue;
		if (!can_steal && start_migratetype == MIGRATE_MOVABLE && current_order > order)
			goto find_smallest;
		goto do_steal;
	}
	return false;

find_smallest:
	for (current_order = order; current_order < MAX_ORDER; current_order++) {
		area = &zone->free_area[current_order];
		fallback_mt = find_suitable_fallback(area, (unsigned int)current_order,
						     start_migratetype, false, &can_steal);
		if (fallback_mt != -1)
			break;
	}
	/* The larger order above had a fallback, so a smaller one exists. */
	BUG_ON(current_order == MAX_ORDER);

do_steal: {
	struct page *page = list_first_entry(&area->free_list[fallback_mt], struct page, lru);

	steal_suitable_fallback(zone, page, start_migratetype, can_steal);
}
	return true;
}

/* Zone lock held: a block of the order for the type, falling back as needed. */
static struct page *__rmqueue(struct zone *zone, unsigned int order, int migratetype)
{
	struct page *page;

retry:
	page = __rmqueue_smallest(zone, order, migratetype);
	if (unlikely(!page)) {
		if (migratetype == MIGRATE_MOVABLE)
			page = __rmqueue_smallest(zone, order, MIGRATE_CMA);
		if (!page && __rmqueue_fallback(zone, (int)order, migratetype))
			goto retry;
	}
	return page;
}

/*
 * Takes up to count blocks under one hold of the zone lock onto list, in
 * the order they were split (so ascending for one split block).
 */
static int rmqueue_bulk(struct zone *zone, unsigned int order, unsigned long count,
			struct list_head *list, int migratetype)
{
	int i, alloced = 0;

	spin_lock(&zone->lock);
	for (i = 0; i < (int)count; ++i) {
		struct page *page = __rmqueue(zone, order, migratetype);

		if (unlikely(page == NULL))
			break;
		if (unlikely(check_new_pages(page, order)))
			continue;
		list_add_tail(&page->lru, list);
		alloced++;
		if (is_migrate_cma(get_pcppage_migratetype(page)))
			__mod_zone_page_state(zone, NR_FREE_CMA_PAGES, -(1L << order));
	}
	/* Pages dropped as bad left the free count too. */
	__mod_zone_page_state(zone, NR_FREE_PAGES, -((long)i << order));
	spin_unlock(&zone->lock);
	return alloced;
}

static struct page *rmqueue_pcplist(struct zone *zone, int migratetype)
{
	struct per_cpu_pages *pcp;
	struct list_head *list;
	struct page *page = NULL;
	unsigned long flags;

	local_irq_save(flags);
	pcp = &this_cpu_ptr(zone->pageset)->pcp;
	list = &pcp->lists[migratetype];
	if (list_empty(list)) {
		pcp->count += rmqueue_bulk(zone, 0, (unsigned long)pcp->batch, list, migratetype);
		if (list_empty(list))
			goto out;
	}
	page = list_first_entry(list, struct page, lru);
	list_del(&page->lru);
	pcp->count--;
	__count_zid_vm_events(PGALLOC, zone_idx(zone), 1);
out:
	local_irq_restore(flags);
	return page;
}

/* Removes a block of the order from the zone: per-CPU lists for order 0. */
static struct page *rmqueue(struct zone *zone, unsigned int order, gfp_t gfp_flags,
			    unsigned int alloc_flags, int migratetype)
{
	unsigned long flags;
	struct page *page;

	if (likely(order == 0))
		return rmqueue_pcplist(zone, migratetype);

	/* Only small orders can be promised never to fail. */
	WARN_ON_ONCE((gfp_flags & __GFP_NOFAIL) && order > 1);
	spin_lock_irqsave(&zone->lock, flags);
	for (;;) {
		page = NULL;
		if (alloc_flags & PGA_HARDER)
			page = __rmqueue_smallest(zone, order, MIGRATE_HIGHATOMIC);
		if (!page)
			page = __rmqueue(zone, order, migratetype);
		if (!page || !check_new_pages(page, order))
			break;
		/* A bad block is dropped: it has left the free count too. */
		__mod_zone_freepage_state(zone, -(1L << order), get_pcppage_migratetype(page));
	}
	spin_unlock(&zone->lock);
	if (!page)
		goto failed;
	__mod_zone_freepage_state(zone, -(1L << order), get_pcppage_migratetype(page));
	__count_zid_vm_events(PGALLOC, zone_idx(zone), 1L << order);
failed:
	local_irq_restore(flags);
	return page;
}

/* ---- The high-order atomic reserve ---------------------------------- */

/*
 * After an order > 0 allocation that could not reclaim: makes its pageblock
 * HighAtomic, up to 1% of the zone plus one pageblock.
 */
static void reserve_highatomic_pageblock(struct page *page, struct zone *zone,
					 unsigned int alloc_order)
{
	unsigned long max_managed;
	int mt;

	max_managed = (zone->managed_pages / 100) + pageblock_nr_pages;
	if (zone_highatomic_peek(zone) >= max_managed)
		return;

	nv::guard<spinlock_t, nv::irqsave> g(&zone->lock);
	if (zone->nr_reserved_highatomic >= max_managed)
		return;

	mt = get_pageblock_migratetype(page);
	if (!is_migrate_highatomic(mt) && !is_migrate_isolate(mt) && !is_migrate_cma(mt)) {
		zone->nr_reserved_highatomic += pageblock_nr_pages;
		set_pageblock_migratetype(page, MIGRATE_HIGHATOMIC);
		move_freepages_block(zone, page, MIGRATE_HIGHATOMIC, NULL);
	}
}

bool unreserve_highatomic_pageblock(const struct alloc_context *ac, bool force)
{
	struct zonelist *zonelist = ac->zonelist;
	struct zoneref *z;
	struct zone *zone;

	for_each_zone_zonelist_nodemask(zone, z, zonelist, ac->high_zoneidx, ac->nodemask) {
		/* The last reserved pageblock stays unless forced. */
		if (!force && zone_highatomic_peek(zone) <= pageblock_nr_pages)
			continue;

		nv::guard<spinlock_t, nv::irqsave> g(&zone->lock);
		for (unsigned int order = 0; order < MAX_ORDER; order++) {
			struct free_area *area = &zone->free_area[order];
			struct page *page = list_first_entry_or_null(
				&area->free_list[MIGRATE_HIGHATOMIC], struct page, lru);

			if (!page)
				continue;
			if (is_migrate_highatomic(get_pageblock_migratetype(page)))
				zone->nr_reserved_highatomic -=
					min(pageblock_nr_pages, zone->nr_reserved_highatomic);

			set_pageblock_migratetype(page, ac->migratetype);
			int ret = move_freepages_block(zone, page, ac->migratetype, NULL);
			if (ret)
				return true;
		}
	}
	return false;
}

/* ---- Watermarks ----------------------------------------------------- */

static inline long zone_free_count(struct zone *z, enum zone_stat_item item)
{
	return (long)zone_page_state(z, item);
}

bool __zone_watermark_ok(struct zone *z, unsigned int order, unsigned long mark,
			 int classzone_idx, unsigned int alloc_flags, long free_pages)
{
	long min = (long)mark;
	const bool alloc_harder = alloc_flags & (PGA_HARDER | PGA_OOM);

	free_pages -= (1L << order) - 1;
	if (alloc_flags & PGA_HIGH)
		min -= min / 2;

	/* The HighAtomic reserve counts only for those who may use it. */
	if (likely(!alloc_harder)) {
		free_pages -= (long)zone_highatomic_peek(z);
	} else {
		if (alloc_flags & PGA_OOM)
			min -= min / 2;
		else
			min -= min / 4;
	}

	if (!(alloc_flags & PGA_CMA))
		free_pages -= zone_free_count(z, NR_FREE_CMA_PAGES);

	if (free_pages <= min + z->lowmem_reserve[classzone_idx])
		return false;
	if (!order)
		return true;
	if (order >= MAX_ORDER)
		return false;

	/* Some block of at least this order must be usable by the caller. */
	for (unsigned int o = order; o < MAX_ORDER; o++) {
		struct free_area *area = &z->free_area[o];

		if (!area->nr_free)
			continue;
		for (int mt = 0; mt < MIGRATE_PCPTYPES; mt++)
			if (!list_empty(&area->free_list[mt]))
				return true;
		if ((alloc_flags & PGA_CMA) && !list_empty(&area->free_list[MIGRATE_CMA]))
			return true;
		if (alloc_harder && !list_empty(&area->free_list[MIGRATE_HIGHATOMIC]))
			return true;
	}
	return false;
}

bool zone_watermark_ok(struct zone *z, unsigned int order, unsigned long mark,
		       int classzone_idx, unsigned int alloc_flags)
{
	return __zone_watermark_ok(z, order, mark, classzone_idx, alloc_flags,
				   zone_free_count(z, NR_FREE_PAGES));
}

/* Order 0 passes on one comparison when there is room to spare. */
static inline bool zone_watermark_fast(struct zone *z, unsigned int order, unsigned long mark,
				       int classzone_idx, unsigned int alloc_flags)
{
	long free_pages = zone_free_count(z, NR_FREE_PAGES);
	long cma_pages = 0;

	if (!(alloc_flags & PGA_CMA))
		cma_pages = zone_free_count(z, NR_FREE_CMA_PAGES);
	if (!order && (free_pages - cma_pages) > (long)mark + z->lowmem_reserve[classzone_idx])
		return true;
	return __zone_watermark_ok(z, order, mark, classzone_idx, alloc_flags, free_pages);
}

bool zone_watermark_ok_safe(struct zone *z, unsigned int order, unsigned long mark,
			    int classzone_idx)
{
	long free_pages = zone_free_count(z, NR_FREE_PAGES);

	/* Near the drift mark the per-CPU deltas matter: count them. */
	if (z->percpu_drift_mark && free_pages < (long)z->percpu_drift_mark)
		free_pages = (long)zone_page_state_snapshot(z, NR_FREE_PAGES);
	return __zone_watermark_ok(z, order, mark, classzone_idx, 0, free_pages);
}

/* ---- The zone walk and the fast path -------------------------------- */

struct page *get_page_from_freelist(gfp_t gfp_mask, unsigned int order, int alloc_flags,
				    const struct alloc_context *ac)
{
	struct zoneref *z = ac->preferred_zoneref;
	struct zone *zone;

	for (zone = zonelist_zone(z); zone;
	     z = next_zones_zonelist(++z, ac->high_zoneidx, ac->nodemask),
	     zone = zonelist_zone(z)) {
		unsigned long mark = zone->watermark[alloc_flags & PGA_WMARK_MASK];
		struct page *page;

		if (!zone_watermark_fast(zone, order, mark, zonelist_zone_idx(ac->preferred_zoneref),
					 (unsigned int)alloc_flags) &&
		    !(alloc_flags & PGA_NO_WATERMARKS))
			continue;

		page = rmqueue(zone, order, gfp_mask, (unsigned int)alloc_flags, ac->migratetype);
		if (page) {
			prep_new_page(page, order, gfp_mask, (unsigned int)alloc_flags);
			if (unlikely(order && (alloc_flags & PGA_HARDER)))
				reserve_highatomic_pageblock(page, zone, order);
			return page;
		}
	}
	return NULL;
}

static inline void prepare_alloc_pages(gfp_t gfp_mask, unsigned int order, nodemask_t *nodemask,
				       struct alloc_context *ac, unsigned int *alloc_flags)
{
	ac->high_zoneidx = (enum zone_type)gfp_zone(gfp_mask);
	ac->zonelist = node_zonelist(0, gfp_mask);
	ac->nodemask = nodemask;
	ac->migratetype = gfpflags_to_migratetype(gfp_mask);
	if (ac->migratetype == MIGRATE_MOVABLE)
		*alloc_flags |= PGA_CMA;
}

static inline void finalise_ac(gfp_t gfp_mask, struct alloc_context *ac)
{
	ac->spread_dirty_pages = (gfp_mask & __GFP_WRITE);
	ac->preferred_zoneref = first_zones_zonelist(ac->zonelist, ac->high_zoneidx, ac->nodemask);
}

struct page *__alloc_pages_nodemask(gfp_t gfp_mask, unsigned int order, int preferred_nid,
				    nodemask_t *nodemask)
{
	unsigned int alloc_flags = PGA_WMARK_LOW;
	struct alloc_context ac = {};
	struct page *page;

	if (unlikely(order >= MAX_ORDER)) {
		WARN_ON_ONCE(!(gfp_mask & __GFP_NOWARN));
		return NULL;
	}

	gfp_mask &= gfp_allowed_mask;
	prepare_alloc_pages(gfp_mask, order, nodemask, &ac, &alloc_flags);
	finalise_ac(gfp_mask, &ac);

	/* The fast path, at the low watermark. */
	page = get_page_from_freelist(gfp_mask, order, (int)alloc_flags, &ac);
	if (likely(page))
		return page;

	/* The slow path: kswapd, reserves, direct reclaim, the OOM killer. */
	ac.spread_dirty_pages = false;
	ac.nodemask = nodemask;
	return __alloc_pages_slowpath(current_gfp_context(gfp_mask), order, &ac);
}
EXPORT_SYMBOL(__alloc_pages_nodemask);

/* ---- Freeing -------------------------------------------------------- */

void __free_one_page(struct page *page, unsigned long pfn, struct zone *zone,
		     unsigned int order, int migratetype)
{
	unsigned long combined_pfn, buddy_pfn;
	unsigned int max_order = min_t(unsigned int, MAX_ORDER, pageblock_order + 1);
	struct page *buddy;

	if (likely(!is_migrate_isolate(migratetype)))
		__mod_zone_freepage_state(zone, 1L << order, migratetype);

continue_merging:
	while (order < max_order - 1) {
		buddy_pfn = __find_buddy_pfn(pfn, order);
		buddy = page + (buddy_pfn - pfn);
		if (!page_is_buddy(page, buddy, order))
			goto done_merging;
		list_del(&buddy->lru);
		zone->free_area[order].nr_free--;
		rmv_page_order(buddy);
		combined_pfn = buddy_pfn & pfn;
		page = page + (combined_pfn - pfn);
		pfn = combined_pfn;
		order++;
	}
	if (max_order < MAX_ORDER) {
		/*
		 * Above a pageblock, blocks merge only when both halves are
		 * Isolate or neither is: an isolated range must stay apart.
		 */
		if (unlikely(has_isolate_pageblock(zone))) {
			int buddy_mt;

			buddy_pfn = __find_buddy_pfn(pfn, order);
			buddy = page + (buddy_pfn - pfn);
			buddy_mt = get_pageblock_migratetype(buddy);
			if (migratetype != buddy_mt &&
			    (is_migrate_isolate(migratetype) || is_migrate_isolate(buddy_mt)))
				goto done_merging;
		}
		max_order++;
		goto continue_merging;
	}

done_merging:
	set_page_order(page, order);

	/*
	 * When the buddy one order up is free too, this block is likely to
	 * merge soon: file it at the tail so that it is handed out last.
	 */
	if (order < MAX_ORDER - 2) {
		struct page *higher_page, *higher_buddy;

		combined_pfn = __find_buddy_pfn(pfn, order) & pfn;
		higher_page = page + (combined_pfn - pfn);
		buddy_pfn = __find_buddy_pfn(combined_pfn, order + 1);
		higher_buddy = higher_page + (buddy_pfn - combined_pfn);
		if (page_is_buddy(higher_page, higher_buddy, order + 1)) {
			list_add_tail(&page->lru, &zone->free_area[order].free_list[migratetype]);
			goto out;
		}
	}
	list_add(&page->lru, &zone->free_area[order].free_list[migratetype]);
out:
	zone->free_area[order].nr_free++;
}

/*
 * Checks and clears a block that is about to be freed. False when some
 * page is bad: the block then stays out of circulation.
 */
static bool free_pages_prepare(struct page *page, unsigned int order, bool check_free)
{
	int bad = 0;

	if (unlikely(order)) {
		bool compound = PageCompound(page);

		if (compound)
			ClearPageDoubleMap(&page[1]);
		for (unsigned long i = 1; i < (1UL << order); i++) {
			if (compound) {
				page[i].mapping = NULL;
				clear_compound_head(&page[i]);
			}
			if (unlikely(free_pages_check(page + i))) {
				bad++;
				continue;
			}
			page[i].flags &= ~PAGE_FLAGS_CHECK_AT_PREP;
		}
	}
	if (PageMappingFlags(page))
		page->mapping = NULL;
	if (check_free)
		bad += free_pages_check(page);
	if (bad)
		return false;

	page->flags &= ~PAGE_FLAGS_CHECK_AT_PREP;
	kernel_poison_pages(page, 1 << order, 0);
	return true;
}

static void free_one_page(struct zone *zone, struct page *page, unsigned long pfn,
			  unsigned int order, int migratetype)
{
	spin_lock(&zone->lock);
	if (unlikely(has_isolate_pageblock(zone) || is_migrate_isolate(migratetype)))
		migratetype = get_pfnblock_migratetype(page, pfn);
	__free_one_page(page, pfn, zone, order, migratetype);
	spin_unlock(&zone->lock);
}

void __free_pages_ok(struct page *page, unsigned int order)
{
	unsigned long flags;
	unsigned long pfn = page_to_pfn(page);
	int migratetype;

	if (!free_pages_prepare(page, order, true))
		return;

	migratetype = get_pfnblock_migratetype(page, pfn);
	local_irq_save(flags);
	__count_vm_events(PGFREE, 1L << order);
	free_one_page(page_zone(page), page, pfn, order, migratetype);
	local_irq_restore(flags);
}

/*
 * Frees count pages of a per-CPU set to the zone, taking them round-robin
 * from the three lists (oldest first). The checks run before the zone lock
 * is taken, so that the lock is held only for the merging.
 */
static void free_pcppages_bulk(struct zone *zone, int count, struct per_cpu_pages *pcp)
{
	int migratetype = 0;
	int batch_free = 0;
	bool isolated_pageblocks;
	struct page *page, *tmp;
	LIST_HEAD(head);

	count = min(pcp->count, count);
	while (count) {
		struct list_head *list;

		do {
			batch_free++;
			if (++migratetype == MIGRATE_PCPTYPES)
				migratetype = 0;
			list = &pcp->lists[migratetype];
		} while (list_empty(list));

		/* Only one list has pages left: take them all from it. */
		if (batch_free == MIGRATE_PCPTYPES)
			batch_free = count;

		do {
			page = list_last_entry(list, struct page, lru);
			list_del(&page->lru);
			pcp->count--;
			if (free_pages_check(page))
				continue;
			list_add_tail(&page->lru, &head);
		} while (--count && --batch_free && !list_empty(list));
	}

	spin_lock(&zone->lock);
	isolated_pageblocks = has_isolate_pageblock(zone);
	list_for_each_entry_safe(page, tmp, &head, lru) {
		int mt = get_pcppage_migratetype(page);

		if (unlikely(isolated_pageblocks))
			mt = get_pageblock_migratetype(page);
		__free_one_page(page, page_to_pfn(page), zone, 0, mt);
	}
	spin_unlock(&zone->lock);
}

/*
 * The page is checked now, before its flags are cleared: a check only when
 * it leaves the per-CPU list would find the flags gone, and a page still
 * on an LRU list (or a slab, or locked) would be reused silently.
 */
static bool free_unref_page_prepare(struct page *page, unsigned long pfn)
{
	if (!free_pages_prepare(page, 0, true))
		return false;
	set_pcppage_migratetype(page, get_pfnblock_migratetype(page, pfn));
	return true;
}

static void free_unref_page_commit(struct page *page, unsigned long pfn)
{
	struct zone *zone = page_zone(page);
	struct per_cpu_pages *pcp;
	int migratetype = get_pcppage_migratetype(page);

	__count_vm_event(PGFREE);

	/* Only the three list types are cached per CPU. */
	if (migratetype >= MIGRATE_PCPTYPES) {
		if (unlikely(is_migrate_isolate(migratetype))) {
			free_one_page(zone, page, pfn, 0, migratetype);
			return;
		}
		migratetype = MIGRATE_MOVABLE;
	}

	pcp = &this_cpu_ptr(zone->pageset)->pcp;
	list_add(&page->lru, &pcp->lists[migratetype]);
	pcp->count++;
	if (pcp->count >= pcp->high) {
		int batch = READ_ONCE(pcp->batch);

		free_pcppages_bulk(zone, batch, pcp);
	}
}

void free_unref_page(struct page *page)
{
	unsigned long flags;
	unsigned long pfn = page_to_pfn(page);

	if (!free_unref_page_prepare(page, pfn))
		return;
	local_irq_save(flags);
	free_unref_page_commit(page, pfn);
	local_irq_restore(flags);
}

void free_unref_page_list(struct list_head *list)
{
	struct page *page, *next;
	unsigned long flags, pfn;
	int batch_count = 0;

	list_for_each_entry_safe(page, next, list, lru) {
		pfn = page_to_pfn(page);
		if (!free_unref_page_prepare(page, pfn)) {
			list_del(&page->lru);
			continue;
		}
		set_page_private(page, pfn);
	}

	local_irq_save(flags);
	list_for_each_entry_safe(page, next, list, lru) {
		pfn = page_private(page);
		set_page_private(page, 0);
		free_unref_page_commit(page, pfn);

		/* Interrupts get a chance every 32 pages. */
		if (++batch_count == 32) {
			local_irq_restore(flags);
			batch_count = 0;
			local_irq_save(flags);
		}
	}
	local_irq_restore(flags);
}

static inline void free_the_page(struct page *page, unsigned int order)
{
	if (order == 0)
		free_unref_page(page);
	else
		__free_pages_ok(page, order);
}

void __free_pages(struct page *page, unsigned int order)
{
	if (put_page_testzero(page))
		free_the_page(page, order);
}
EXPORT_SYMBOL(__free_pages);

void free_pages(unsigned long addr, unsigned int order)
{
	if (addr != 0)
		__free_pages(virt_to_page((void *)addr), order);
}
EXPORT_SYMBOL(free_pages);

/* ---- Per-CPU lists -------------------------------------------------- */

void drain_pages_zone(unsigned int cpu, struct zone *zone)
{
	unsigned long flags;
	struct per_cpu_pages *pcp;

	local_irq_save(flags);
	pcp = &per_cpu_ptr(zone->pageset, cpu)->pcp;
	if (pcp->count)
		free_pcppages_bulk(zone, pcp->count, pcp);
	local_irq_restore(flags);
}

void drain_pages(unsigned int cpu)
{
	struct zone *zone;

	for_each_populated_zone(zone)
		drain_pages_zone(cpu, zone);
}

void drain_local_pages(struct zone *zone)
{
	unsigned int cpu = page_alloc_cpu();

	if (zone)
		drain_pages_zone(cpu, zone);
	else
		drain_pages(cpu);
}

/*
 * Empties the per-CPU lists of every online CPU through work items on the
 * mm per-CPU work queue. That queue does not exist yet in this kernel (the
 * counters' refresh start-up creates it), and before it exists the call
 * warns once and drains nothing.
 */
void drain_all_pages(struct zone *zone)
{
	WARN_ONCE(1, "drain_all_pages before the mm per-CPU work queue exists\n");
}

/*
 * Batch size of a zone's per-CPU lists: a quarter of 1/1024 of the zone,
 * at most 256 pages before the quarter, as a power of two less one (so
 * that batches do not keep hitting the same cache colours).
 */
int zone_batchsize(struct zone *zone)
{
	int batch = (int)(zone->managed_pages / 1024);

	if (batch * PAGE_SIZE > 1024 * 1024)
		batch = (1024 * 1024) / PAGE_SIZE;
	batch /= 4;
	if (batch < 1)
		batch = 1;
	batch = (int)rounddown_pow_of_two((unsigned long)(batch + batch / 2)) - 1;
	return batch;
}

/*
 * Readers take batch once and may meet any mix of old and new values: a
 * batch of 1 in between keeps batch never larger than a consistent high.
 */
static void pageset_update(struct per_cpu_pages *pcp, unsigned long high, unsigned long batch)
{
	pcp->batch = 1;
	smp_wmb();
	pcp->high = (int)high;
	smp_wmb();
	pcp->batch = (int)batch;
}

static void pageset_set_batch(struct per_cpu_pageset *p, unsigned long batch)
{
	pageset_update(&p->pcp, 6 * batch, max(1UL, batch));
}

static void pageset_set_high(struct per_cpu_pageset *p, unsigned long high)
{
	unsigned long batch = max(1UL, high / 4);

	if ((high / 4) > (PAGE_SHIFT * 8))
		batch = PAGE_SHIFT * 8;
	pageset_update(&p->pcp, high, batch);
}

void pageset_init(struct per_cpu_pageset *p)
{
	memset(p, 0, sizeof(*p));
	for (int mt = 0; mt < MIGRATE_PCPTYPES; mt++)
		INIT_LIST_HEAD(&p->pcp.lists[mt]);
}

void pageset_set_high_and_batch(struct zone *zone, struct per_cpu_pageset *pcp)
{
	if (percpu_pagelist_fraction)
		pageset_set_high(pcp, zone->managed_pages / (unsigned long)percpu_pagelist_fraction);
	else
		pageset_set_batch(pcp, (unsigned long)zone_batchsize(zone));
}

/* CPU hot-unplug: the dead CPU's pages and counters go back to the zones. */
int page_alloc_cpu_dead(unsigned int cpu)
{
	drain_pages(cpu);
	vm_events_fold_cpu((int)cpu);
	cpu_vm_stats_fold((int)cpu);
	return 0;
}

} /* extern "C" */
