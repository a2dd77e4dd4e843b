/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The page allocator's internals shared inside mm/: the allocation context
 * and flags, the buddy bookkeeping of free pages, and the operations that
 * isolation, compaction and the boot set-up use.
 */
#ifndef _MM_INTERNAL_H
#define _MM_INTERNAL_H

#include <norva/mm.h>
#include <norva/mmzone.h>
#include <asm/thread_info.h>

/* What one request may use, built once per allocation. */
struct alloc_context {
	struct zonelist *zonelist;
	nodemask_t *nodemask;		    /* may be NULL */
	struct zoneref *preferred_zoneref; /* first usable zone */
	int migratetype;
	enum zone_type high_zoneidx;
	bool spread_dirty_pages;
};

/* Allocation flags: the watermark index in bits 0-1, then modifiers. */
#define PGA_WMARK_MIN WMARK_MIN
#define PGA_WMARK_LOW WMARK_LOW
#define PGA_WMARK_HIGH WMARK_HIGH
#define PGA_WMARK_MASK 0x03u
#define PGA_NO_WATERMARKS 0x04u /* skip the watermark tests */
#define PGA_OOM 0x08u		/* OOM victim: watermark halved */
#define PGA_HARDER 0x10u	/* watermark - 1/4; HighAtomic usable */
#define PGA_HIGH 0x20u		/* the value of __GFP_HIGH: watermark halved */
#define PGA_CPUSET 0x40u	/* obey the task's cpuset */
#define PGA_CMA 0x80u		/* CMA pages usable (Movable requests) */

static_assert(PGA_HIGH == __GFP_HIGH);

/* The flags used before the memory subsystem opens the full mask. */
#define GFP_BOOT_MASK (__GFP_BITS_MASK & ~(__GFP_RECLAIM | __GFP_IO | __GFP_FS))
static_assert(GFP_BOOT_MASK == 0x1fff3fu);

/* The order of a free block head (kept in private_ while it is free). */
static inline unsigned int page_order(const struct page *page)
{
	return (unsigned int)page->private_;
}

/* The buddy of the block of 2^order pages at pfn. */
static inline unsigned long __find_buddy_pfn(unsigned long pfn, unsigned int order)
{
	return pfn ^ (1UL << order);
}

/* The migrate type of the pageblock of page (pfn is page's frame). */
#define MIGRATETYPE_MASK ((1UL << (PB_migrate_end + 1)) - 1)
#define get_pfnblock_migratetype(page, pfn)                                                    \
	((int)get_pfnblock_flags_mask((page), (pfn), PB_migrate_end, MIGRATETYPE_MASK))
#define get_pageblock_migratetype(page) get_pfnblock_migratetype((page), page_to_pfn(page))

/* Whether the zone has Isolate pageblocks (merging and freeing re-read types then). */
static inline bool has_isolate_pageblock(const struct zone *zone)
{
	return zone->nr_isolate_pageblock != 0;
}

/* The CPU the per-CPU page lists belong to (the running one). */
static inline unsigned int page_alloc_cpu(void)
{
	return current_thread_info()->cpu;
}

__BEGIN_DECLS
void set_pageblock_migratetype(struct page *page, int migratetype);
/* Count 1, private_ 0, unpoisoned: a block as it leaves the allocator. */
void post_alloc_hook(struct page *page, unsigned int order, gfp_t gfp_flags);
/* Frees a block whose count is already 0 straight to the zone lists. */
void __free_pages_ok(struct page *page, unsigned int order);
/* Zone lock held: merges and files a free block. */
void __free_one_page(struct page *page, unsigned long pfn, struct zone *zone,
		     unsigned int order, int migratetype) __requires(zone->lock);
/* Zone lock held: the smallest free block of the type, split down to order. */
struct page *__rmqueue_smallest(struct zone *zone, unsigned int order, int migratetype);
/* Zone lock held: moves the free blocks of page's pageblock to the type's lists. */
int move_freepages_block(struct zone *zone, struct page *page, int migratetype,
			 int *num_movable);
/* The fallback type to take from at order, or -1; *can_steal: whole pageblock. */
int find_suitable_fallback(struct free_area *area, unsigned int order, int migratetype,
			   bool only_stealable, bool *can_steal);
bool unreserve_highatomic_pageblock(const struct alloc_context *ac, bool force);
/* Watermark test with a given free count (Algorithms of the buddy allocator). */
bool __zone_watermark_ok(struct zone *z, unsigned int order, unsigned long mark,
			 int classzone_idx, unsigned int alloc_flags, long free_pages);
bool zone_watermark_ok(struct zone *z, unsigned int order, unsigned long mark,
		       int classzone_idx, unsigned int alloc_flags);
bool zone_watermark_ok_safe(struct zone *z, unsigned int order, unsigned long mark,
			    int classzone_idx);
/* The zone walk of the fast path: a prepared page, or NULL. */
struct page *get_page_from_freelist(gfp_t gfp_mask, unsigned int order, int alloc_flags,
				    const struct alloc_context *ac);

/* After the fast path failed: reclaim, reserves and the OOM killer; a page or NULL. */
struct page *__alloc_pages_slowpath(gfp_t gfp_mask, unsigned int order, struct alloc_context *ac);

/* Per-CPU list sizing. */
int zone_batchsize(struct zone *zone);
void pageset_init(struct per_cpu_pageset *p);
void pageset_set_high_and_batch(struct zone *zone, struct per_cpu_pageset *pcp);
void setup_zone_pageset(struct zone *zone);
extern struct mutex pcp_batch_high_lock;

/* Frees one CPU's per-CPU pages of one zone, or of every zone. */
void drain_pages_zone(unsigned int cpu, struct zone *zone);
void drain_pages(unsigned int cpu);
int page_alloc_cpu_dead(unsigned int cpu);

void setup_per_zone_wmarks(void);
void setup_per_zone_lowmem_reserve(void);
void calculate_totalreserve_pages(void);
int init_per_zone_wmark_min(void);
extern unsigned long dma_reserve;
extern unsigned long vm_total_pages;
extern int user_min_free_kbytes;
extern int mminit_loglevel;
extern int vm_committed_as_batch;

/*
 * Copies a page of user memory at src into page without taking a fault
 * (the userfault fills hold page-table locks): the bytes left uncopied.
 */
unsigned long mfill_copy_nofault(struct page *page, unsigned long src);
/* The backing-device core's side for its registration (mm/backing-dev.cpp). */
struct bdi_writeback;
struct backing_dev_info;
void wb_shutdown(struct bdi_writeback *wb);
void bdi_release_wb(struct backing_dev_info *bdi);
__END_DECLS

#endif /* _MM_INTERNAL_H */
