/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Allocation flags: what an allocation may do to find memory (sleep, start
 * I/O, enter file systems, use reserves), which zones it may use, its
 * mobility, and how the result is prepared; and the page allocator's entry
 * points. Allocation functions return NULL (or 0) on failure and sleep only
 * with __GFP_DIRECT_RECLAIM; freeing never sleeps.
 */
#ifndef _NORVA_GFP_H
#define _NORVA_GFP_H

#include <norva/compiler.h>
#include <norva/cpumask.h>
#include <norva/stddef.h>
#include <norva/types.h>

/* Zone modifiers (the four low bits select the highest usable zone). */
#define __GFP_DMA 0x01u
#define __GFP_HIGHMEM 0x02u
#define __GFP_DMA32 0x04u
#define __GFP_MOVABLE 0x08u	   /* mobility: movable (also a zone modifier) */
#define GFP_ZONEMASK (__GFP_DMA | __GFP_HIGHMEM | __GFP_DMA32 | __GFP_MOVABLE)
#define __GFP_RECLAIMABLE 0x10u	   /* mobility: reclaimable */
#define __GFP_HIGH 0x20u	   /* high priority: watermark halved */
#define __GFP_IO 0x40u		   /* reclaim may start physical I/O */
#define __GFP_FS 0x80u		   /* reclaim may call into file systems */
#define __GFP_WRITE 0x100u	   /* page will be dirtied */
#define __GFP_NOWARN 0x200u	   /* no failure report */
#define __GFP_RETRY_MAYFAIL 0x400u /* retry costly orders, never OOM-kill */
#define __GFP_NOFAIL 0x800u	   /* never fail: retry forever */
#define __GFP_NORETRY 0x1000u	   /* one reclaim and compaction round */
#define __GFP_MEMALLOC 0x2000u	   /* may use all reserves */
#define __GFP_COMP 0x4000u	   /* order > 0 block becomes a compound page */
#define __GFP_ZERO 0x8000u	   /* return zeroed memory */
#define __GFP_NOMEMALLOC 0x10000u  /* never use the emergency reserves */
#define __GFP_HARDWALL 0x20000u	   /* enforce the cpuset memory policy */
#define __GFP_THISNODE 0x40000u	   /* no fallback to another node */
#define __GFP_ATOMIC 0x80000u	   /* caller cannot reclaim */
#define __GFP_ACCOUNT 0x100000u	   /* charge to the memory cgroup */
#define __GFP_DIRECT_RECLAIM 0x200000u /* caller may sleep and reclaim */
#define __GFP_KSWAPD_RECLAIM 0x400000u /* wake kswapd when low */
#define __GFP_RECLAIM (__GFP_DIRECT_RECLAIM | __GFP_KSWAPD_RECLAIM)
#define __GFP_BITS_SHIFT 23
#define __GFP_BITS_MASK ((gfp_t)((1u << __GFP_BITS_SHIFT) - 1))

#define GFP_ATOMIC (__GFP_HIGH | __GFP_ATOMIC | __GFP_KSWAPD_RECLAIM)
#define GFP_KERNEL (__GFP_RECLAIM | __GFP_IO | __GFP_FS)
#define GFP_KERNEL_ACCOUNT (GFP_KERNEL | __GFP_ACCOUNT)
#define GFP_NOWAIT (__GFP_KSWAPD_RECLAIM)
#define GFP_NOIO (__GFP_RECLAIM)
#define GFP_NOFS (__GFP_RECLAIM | __GFP_IO)
#define GFP_USER (__GFP_RECLAIM | __GFP_IO | __GFP_FS | __GFP_HARDWALL)
#define GFP_DMA __GFP_DMA
#define GFP_DMA32 __GFP_DMA32
#define GFP_HIGHUSER (GFP_USER | __GFP_HIGHMEM)
#define GFP_HIGHUSER_MOVABLE (GFP_HIGHUSER | __GFP_MOVABLE)
#define GFP_TRANSHUGE_LIGHT                                                                    \
	((GFP_HIGHUSER_MOVABLE | __GFP_COMP | __GFP_NOMEMALLOC | __GFP_NOWARN) & ~__GFP_RECLAIM)
#define GFP_TRANSHUGE (GFP_TRANSHUGE_LIGHT | __GFP_DIRECT_RECLAIM)

/* The mobility bits and their shift to a migrate type. */
#define GFP_MOVABLE_MASK (__GFP_RECLAIMABLE | __GFP_MOVABLE)
#define GFP_MOVABLE_SHIFT 3

static_assert(GFP_KERNEL == 0x6000c0u && GFP_ATOMIC == 0x480020u && GFP_NOFS == 0x600040u);
static_assert(GFP_KERNEL_ACCOUNT == 0x7000c0u && GFP_NOWAIT == 0x400000u);
static_assert(GFP_HIGHUSER_MOVABLE == 0x6200cau && GFP_USER == 0x6200c0u);
static_assert(GFP_TRANSHUGE_LIGHT == 0x342cau && GFP_TRANSHUGE == 0x2342cau);

/*
 * The highest usable zone of each combination of the four zone bits, two
 * bits per entry: none/DMA32/MOVABLE -> Normal, DMA -> DMA, HIGHMEM ->
 * HighMem, MOVABLE|HIGHMEM -> Movable; other combinations give 0.
 */
#define GFP_ZONE_TABLE 0x01310121u

static inline int gfp_zone(gfp_t flags)
{
	unsigned int bit = flags & GFP_ZONEMASK;

	return (int)((GFP_ZONE_TABLE >> (2 * bit)) & 3);
}

struct page;
struct zonelist;

__BEGIN_DECLS
/* ANDed into every request: early boot forbids sleeping, I/O and reclaim. */
extern gfp_t gfp_allowed_mask;
/* Set when memory is too small to group pages by mobility. */
extern int page_group_by_mobility_disabled;

/* Unmovable, Movable or Reclaimable (always Unmovable without grouping). */
static inline int gfpflags_to_migratetype(const gfp_t gfp_flags)
{
	if (unlikely(page_group_by_mobility_disabled))
		return 0;
	return (int)((gfp_flags & GFP_MOVABLE_MASK) >> GFP_MOVABLE_SHIFT);
}

static inline bool gfpflags_allow_blocking(const gfp_t gfp_flags)
{
	return !!(gfp_flags & __GFP_DIRECT_RECLAIM);
}

/*
 * The head page of 2^order free pages with one reference, or NULL.
 * preferred_nid is ignored (one node); nodemask may be NULL.
 */
struct page *__alloc_pages_nodemask(gfp_t gfp_mask, unsigned int order, int preferred_nid,
				    nodemask_t *nodemask);
/* Linear-map address of 2^order pages (never high memory), or 0. */
unsigned long __get_free_pages(gfp_t gfp_mask, unsigned int order);
/* One zeroed page's address, or 0. */
unsigned long get_zeroed_page(gfp_t gfp_mask);
/* At least size bytes of whole pages, the unused tail freed; NULL on failure. */
void *alloc_pages_exact(size_t size, gfp_t gfp_mask);
void *alloc_pages_exact_nid(int nid, size_t size, gfp_t gfp_mask);
void free_pages_exact(void *virt, size_t size);

/* Drops a reference; the last one frees the block of 2^order pages. */
void __free_pages(struct page *page, unsigned int order);
/* The same by linear-map address; 0 is ignored. */
void free_pages(unsigned long addr, unsigned int order);
/* Frees order-0 pages whose count is already 0 (through the per-CPU lists). */
void free_unref_page(struct page *page);
void free_unref_page_list(struct list_head *list);

/* Empties per-CPU lists: this CPU's, or every online CPU's (zone NULL: all zones). */
struct zone;
void drain_local_pages(struct zone *zone);
void drain_all_pages(struct zone *zone);

/* Page allocator start-up. */
void page_alloc_init(void);
void page_alloc_init_late(void);
__END_DECLS

static inline struct page *__alloc_pages(gfp_t gfp_mask, unsigned int order, int preferred_nid)
{
	return __alloc_pages_nodemask(gfp_mask, order, preferred_nid, NULL);
}

static inline struct page *alloc_pages(gfp_t gfp_mask, unsigned int order)
{
	return __alloc_pages_nodemask(gfp_mask, order, 0, NULL);
}

static inline struct page *alloc_pages_node(int nid, gfp_t gfp_mask, unsigned int order)
{
	return __alloc_pages_nodemask(gfp_mask, order, 0, NULL);
}

#define __alloc_pages_node(nid, gfp_mask, order) alloc_pages_node(nid, gfp_mask, order)
#define alloc_page(gfp_mask) alloc_pages(gfp_mask, 0)
#define __get_free_page(gfp_mask) __get_free_pages((gfp_mask), 0)
#define __get_dma_pages(gfp_mask, order) __get_free_pages((gfp_mask) | GFP_DMA, (order))
#define __free_page(page) __free_pages((page), 0)
#define free_page(addr) free_pages((addr), 0)

#endif /* _NORVA_GFP_H */
