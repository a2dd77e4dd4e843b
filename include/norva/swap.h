/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Page reclaim: kswapd, direct reclaim from the allocator, and the pieces
 * of the LRU scan other subsystems call. There is no swap device: anonymous
 * pages stay where they are, and only clean page-cache pages and the
 * shrinkers' caches give memory back.
 */
#ifndef _NORVA_SWAP_H
#define _NORVA_SWAP_H

#include <norva/atomic.h>
#include <norva/compiler.h>
#include <norva/gfp.h>
#include <norva/mmzone.h>
#include <norva/cpumask.h>
#include <norva/types.h>

struct address_space;
struct page;
struct zonelist;

/* Pages freed by the slab allocator while the task shrinks caches. */
struct reclaim_state {
	unsigned long reclaimed_slab;
};

/* Node flags of reclaim (pglist_data.flags). */
enum pgdat_flags {
	PGDAT_CONGESTED, /* kswapd met only dirty pages on congested devices */
	PGDAT_DIRTY,	 /* every file page kswapd took was dirty and unqueued */
	PGDAT_WRITEBACK, /* every page kswapd took was under writeback */
};

/* kswapd runs that freed nothing before the node counts as hopeless. */
#define KSWAPD_FAILURE_LIMIT 16

__BEGIN_DECLS
/* Relative weight of anonymous against file reclaim, 0..100 (vm.swappiness). */
extern int vm_swappiness;
/* Swap pages configured and free; both stay 0 without a swap device. */
extern long total_swap_pages;
extern atomic_long_t nr_swap_pages;

/* Direct reclaim for an allocation; pages freed (1 when killed while throttled). */
unsigned long try_to_free_pages(struct zonelist *zonelist, int order, gfp_t gfp_mask,
				nodemask_t *nodemask);
/* Frees up to nr_to_reclaim pages for hibernation; pages freed. */
unsigned long shrink_all_memory(unsigned long nr_to_reclaim);
/* Asks kswapd to balance the zone's node for an allocation of order. */
void wakeup_kswapd(struct zone *zone, gfp_t gfp_flags, int order, enum zone_type classzone_idx);
/* Starts the node's kswapd; 0 or the thread-creation error. */
int kswapd_run(int nid);
void kswapd_stop(int nid);
/* Pages of the zone that reclaim could free (file pages; anonymous ones only with swap). */
unsigned long zone_reclaimable_pages(struct zone *zone);

/* Takes a locked, clean, otherwise unused page out of its mapping; 1 when done. */
int remove_mapping(struct address_space *mapping, struct page *page);
/* Frees the clean file pages of an isolated list (contiguous allocation); pages freed. */
unsigned long reclaim_clean_pages_from_list(struct zone *zone, struct list_head *page_list);
__END_DECLS

/* Free swap pages, never negative. */
static inline long get_nr_swap_pages(void)
{
	long n = atomic_long_read(&nr_swap_pages);

	return n > 0 ? n : 0;
}

#endif /* _NORVA_SWAP_H */
