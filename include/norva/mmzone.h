/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Memory zones and the memory node. One node (node 0, contig_page_data)
 * holds four zones: DMA, Normal, HighMem, Movable. Each zone keeps its free
 * pages in naturally aligned blocks of 2^order pages (orders 0-11), one list
 * per order and migrate type, with a per-CPU cache of single pages in front.
 *
 * Locking: zone->lock (interrupts disabled) guards free_area, nr_free,
 * nr_reserved_highatomic and pageblock migrate-type changes; the per-CPU
 * lists are touched only by their CPU with interrupts disabled.
 */
#ifndef _NORVA_MMZONE_H
#define _NORVA_MMZONE_H

#include <norva/atomic.h>
#include <norva/compiler.h>
#include <norva/list.h>
#include <norva/pageblock-flags.h>
#include <norva/percpu-defs.h>
#include <norva/spinlock.h>
#include <norva/types.h>
#include <norva/vm_event_item.h>

/* Orders 0 to 11: the largest block is 2048 pages (8 MiB). */
#define MAX_ORDER 12
#define MAX_ORDER_NR_PAGES (1UL << (MAX_ORDER - 1))

/* Orders above this are costly for the slow path and for __GFP_NOFAIL. */
#define PAGE_ALLOC_COSTLY_ORDER 3

#define MAX_NR_ZONES 4
#define MAX_ZONELISTS 1
#ifndef MAX_NUMNODES
#define MAX_NUMNODES 1
#endif

enum migratetype {
	MIGRATE_UNMOVABLE,
	MIGRATE_MOVABLE,
	MIGRATE_RECLAIMABLE,
	MIGRATE_PCPTYPES, /* the per-CPU lists hold the three types above */
	MIGRATE_HIGHATOMIC = MIGRATE_PCPTYPES,
	MIGRATE_CMA,
	MIGRATE_ISOLATE, /* no allocation from these pageblocks */
	MIGRATE_TYPES
};

static_assert(MIGRATE_HIGHATOMIC == 3 && MIGRATE_ISOLATE == 5 && MIGRATE_TYPES == 6);

#define is_migrate_cma(mt) ((mt) == MIGRATE_CMA)
#define is_migrate_isolate(mt) ((mt) == MIGRATE_ISOLATE)
#define is_migrate_highatomic(mt) ((mt) == MIGRATE_HIGHATOMIC)

enum zone_type {
	ZONE_DMA,
	ZONE_NORMAL,
	ZONE_HIGHMEM,
	ZONE_MOVABLE,
	__MAX_NR_ZONES
};

static_assert(__MAX_NR_ZONES == MAX_NR_ZONES);

/* The page flags word holds the zone index in its top two bits. */
#define ZONES_WIDTH 2
#define ZONES_PGSHIFT 30
#define ZONES_MASK 3UL

enum zone_watermarks {
	WMARK_MIN,
	WMARK_LOW,
	WMARK_HIGH,
	NR_WMARK
};

/* Free blocks of one order: one list per migrate type. */
struct free_area {
	struct list_head free_list[MIGRATE_TYPES];
	unsigned long nr_free; /* blocks in all six lists */
};

/* One CPU's cache of single pages of one zone. */
struct per_cpu_pages {
	int count; /* pages on the three lists */
	int high;  /* drain when count reaches it */
	int batch; /* pages moved to or from the zone at a time */
	struct list_head lists[MIGRATE_PCPTYPES];
};

struct per_cpu_pageset {
	struct per_cpu_pages pcp;
	s8 stat_threshold;
	s8 vm_stat_diff[NR_VM_ZONE_STAT_ITEMS];
};

/* One CPU's unfolded node counter deltas. */
struct per_cpu_nodestat {
	s8 stat_threshold;
	s8 vm_node_stat_diff[NR_VM_NODE_STAT_ITEMS];
};

struct pglist_data;

struct zone {
	unsigned long watermark[NR_WMARK]; /* pages; see setup_per_zone_wmarks */
	unsigned long nr_reserved_highatomic __guarded_by(lock); /* pages in HighAtomic pageblocks */
	/* Pages kept free here for a request whose highest zone is the index. */
	long lowmem_reserve[MAX_NR_ZONES];
	struct pglist_data *zone_pgdat;
	struct per_cpu_pageset __percpu *pageset;
	unsigned long *pageblock_flags; /* 4 bits per pageblock */
	unsigned long zone_start_pfn;
	unsigned long managed_pages; /* given to the buddy allocator */
	unsigned long spanned_pages; /* from the first to the last frame */
	unsigned long present_pages; /* spanned minus holes */
	const char *name;
	unsigned long nr_isolate_pageblock; /* pageblocks now Isolate */
	int initialized;

	struct free_area free_area[MAX_ORDER] __guarded_by(lock);
	unsigned long flags;
	spinlock_t lock;

	unsigned long percpu_drift_mark;
	unsigned long compact_cached_free_pfn;
	unsigned long compact_cached_migrate_pfn[2];
	unsigned int compact_considered;
	unsigned int compact_defer_shift;
	int compact_order_failed;
	bool compact_blockskip_flush;
	bool contiguous;

	atomic_long_t vm_stat[NR_VM_ZONE_STAT_ITEMS];
};

/*
 * The HighAtomic reserve read without the lock: for the watermark checks and
 * for a quick test that is repeated under the lock.
 */
static inline unsigned long zone_highatomic_peek(const struct zone *z) __no_thread_safety_analysis
{
	return READ_ONCE(z->nr_reserved_highatomic);
}

/* A zone of a zonelist with its index. */
struct zoneref {
	struct zone *zone;
	int zone_idx;
};

/* The zones a request may use, highest index first, ended by a NULL zone. */
struct zonelist {
	struct zoneref _zonerefs[MAX_NR_ZONES + 1];
};

enum lru_list {
	LRU_INACTIVE_ANON,
	LRU_ACTIVE_ANON,
	LRU_INACTIVE_FILE,
	LRU_ACTIVE_FILE,
	LRU_UNEVICTABLE,
	NR_LRU_LISTS
};

struct zone_reclaim_stat {
	unsigned long recent_rotated[2];
	unsigned long recent_scanned[2];
};

/* The node's LRU lists. */
struct lruvec {
	struct list_head lists[NR_LRU_LISTS];
	struct zone_reclaim_stat reclaim_stat;
	atomic_long_t inactive_age;
	unsigned long refaults;
	struct pglist_data *pgdat;
};

struct page;
struct page_ext;
struct task_struct;

typedef struct pglist_data {
	struct zone node_zones[MAX_NR_ZONES];
	struct zonelist node_zonelists[MAX_ZONELISTS];
	int nr_zones; /* highest zone index in use + 1 */
	struct page *node_mem_map;
	struct page_ext *node_page_ext;
	unsigned long node_start_pfn;
	unsigned long node_present_pages;
	unsigned long node_spanned_pages;
	int node_id;
	struct task_struct *kswapd;
	int kswapd_order;
	enum zone_type kswapd_classzone_idx;
	int kswapd_failures;
	int kcompactd_max_order;
	enum zone_type kcompactd_classzone_idx;
	struct task_struct *kcompactd;
	unsigned long totalreserve_pages;
	spinlock_t lru_lock;
	spinlock_t split_queue_lock;
	struct list_head split_queue;
	unsigned long split_queue_len;
	struct lruvec lruvec;
	unsigned long flags;
	struct per_cpu_nodestat __percpu *per_cpu_nodestats;
	atomic_long_t vm_stat[NR_VM_NODE_STAT_ITEMS];
} pg_data_t;

__BEGIN_DECLS
extern struct pglist_data contig_page_data;
extern const char *const zone_names[MAX_NR_ZONES];
extern const char *const migratetype_names[MIGRATE_TYPES];
/* Set when memory is too small to group pages by mobility. */
extern int page_group_by_mobility_disabled;

/* The node and zone walks (one node). */
struct pglist_data *first_online_pgdat(void);
struct pglist_data *next_online_pgdat(struct pglist_data *pgdat);
struct zone *next_zone(struct zone *zone);
/* First zoneref from z on whose zone index is at most highest_zoneidx. */
struct zoneref *__next_zones_zonelist(struct zoneref *z, enum zone_type highest_zoneidx,
				      void *nodes);
__END_DECLS

#define NODE_DATA(nid) (&contig_page_data)
#define numa_node_id() 0
#define page_to_nid(page) 0
#define zone_to_nid(zone) 0
#define pgdat_page_nr(pgdat, pagenr) ((pgdat)->node_mem_map + (pagenr))

#define for_each_online_pgdat(pgdat)                                                           \
	for (pgdat = first_online_pgdat(); pgdat; pgdat = next_online_pgdat(pgdat))
#define for_each_zone(zone)                                                                    \
	for (zone = (first_online_pgdat())->node_zones; zone; zone = next_zone(zone))
#define for_each_populated_zone(zone)                                                          \
	for (zone = (first_online_pgdat())->node_zones; zone; zone = next_zone(zone))          \
		if (!populated_zone(zone))                                                     \
			; /* do nothing */                                                     \
		else
#define for_each_migratetype_order(order, type)                                                \
	for (order = 0; order < MAX_ORDER; order++)                                            \
		for (type = 0; type < MIGRATE_TYPES; type++)

#define zone_idx(zone) ((int)((zone) - (zone)->zone_pgdat->node_zones))

static inline bool populated_zone(const struct zone *zone)
{
	return zone->present_pages != 0;
}

static inline bool managed_zone(const struct zone *zone)
{
	return zone->managed_pages != 0;
}

static inline unsigned long zone_end_pfn(const struct zone *zone)
{
	return zone->zone_start_pfn + zone->spanned_pages;
}

static inline bool zone_spans_pfn(const struct zone *zone, unsigned long pfn)
{
	return zone->zone_start_pfn <= pfn && pfn < zone_end_pfn(zone);
}

static inline bool zone_is_empty(const struct zone *zone)
{
	return zone->spanned_pages == 0;
}

static inline unsigned long pgdat_end_pfn(const pg_data_t *pgdat)
{
	return pgdat->node_start_pfn + pgdat->node_spanned_pages;
}

/* HighMem and Movable are high memory (not in the linear map). */
static inline int is_highmem_idx(int idx)
{
	return idx == ZONE_HIGHMEM || idx == ZONE_MOVABLE;
}

static inline int is_highmem(const struct zone *zone)
{
	return is_highmem_idx(zone_idx(zone));
}

static inline unsigned long zone_managed_pages(const struct zone *zone)
{
	return zone->managed_pages;
}

/* The watermarks of a zone. */
#define min_wmark_pages(z) ((z)->watermark[WMARK_MIN])
#define low_wmark_pages(z) ((z)->watermark[WMARK_LOW])
#define high_wmark_pages(z) ((z)->watermark[WMARK_HIGH])

/* The zonelist of the node for ordinary requests. */
static inline struct zonelist *node_zonelist(int nid, gfp_t flags)
{
	return NODE_DATA(nid)->node_zonelists;
}

static inline struct zone *zonelist_zone(struct zoneref *zoneref)
{
	return zoneref->zone;
}

static inline int zonelist_zone_idx(struct zoneref *zoneref)
{
	return zoneref->zone_idx;
}

static inline struct zoneref *next_zones_zonelist(struct zoneref *z,
						  enum zone_type highest_zoneidx, void *nodes)
{
	if (likely(z->zone_idx <= (int)highest_zoneidx))
		return z;
	return __next_zones_zonelist(z, highest_zoneidx, nodes);
}

static inline struct zoneref *first_zones_zonelist(struct zonelist *zonelist,
						   enum zone_type highest_zoneidx, void *nodes)
{
	return next_zones_zonelist(zonelist->_zonerefs, highest_zoneidx, nodes);
}

/* Every zone of the zonelist with index at most highidx, highest first. */
#define for_each_zone_zonelist_nodemask(zone, z, zlist, highidx, nodemask)                     \
	for (z = first_zones_zonelist(zlist, highidx, nodemask), zone = zonelist_zone(z); zone; \
	     z = next_zones_zonelist(++z, highidx, nodemask), zone = zonelist_zone(z))
#define for_each_zone_zonelist(zone, z, zlist, highidx)                                        \
	for_each_zone_zonelist_nodemask(zone, z, zlist, highidx, NULL)

#endif /* _NORVA_MMZONE_H */
