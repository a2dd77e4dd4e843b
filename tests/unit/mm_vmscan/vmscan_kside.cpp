// SPDX-License-Identifier: GPL-2.0
/*
 * A node behind the reclaim policy: settable node and zone counters (list
 * sizes, free pages, refault activations), two managed zones with their
 * high watermarks, and the swap totals; get_scan_count runs on it.
 */
#include <norva/mm_inline.h>
#include <norva/mmzone.h>
#include <norva/oom.h>
#include <norva/string.h>
#include <norva/swap.h>
#include <norva/vmstat.h>

#include "../../../mm/vmscan_internal.h"

struct pglist_data contig_page_data;
atomic_long_t vm_zone_stat[NR_VM_ZONE_STAT_ITEMS];
atomic_long_t vm_node_stat[NR_VM_NODE_STAT_ITEMS];
int vm_swappiness = 60;

static unsigned long node_counts[NR_VM_NODE_STAT_ITEMS];
static unsigned long zone_counts[MAX_NR_ZONES][NR_VM_ZONE_STAT_ITEMS];

extern "C" {

unsigned long node_page_state(struct pglist_data *pgdat, enum node_stat_item item)
{
	return node_counts[item];
}

unsigned long zone_page_state(struct zone *zone, enum zone_stat_item item)
{
	return zone_counts[zone - contig_page_data.node_zones][item];
}

bool current_is_kswapd(void) { return false; }

/*
 * A node of two managed zones (DMA, Normal), each high watermark high_wmark.
 * sizes[lru] of zone DMA and zone Normal for the four evictable lists.
 */
void vmscan_test_node(const unsigned long dma[4], const unsigned long normal[4],
		      unsigned long free_pages, unsigned long high_wmark, long swap_pages)
{
	memset(node_counts, 0, sizeof(node_counts));
	memset(zone_counts, 0, sizeof(zone_counts));
	memset(&contig_page_data.lruvec, 0, sizeof(contig_page_data.lruvec));
	contig_page_data.lruvec.pgdat = &contig_page_data;
	for (int z = 0; z < MAX_NR_ZONES; z++) {
		contig_page_data.node_zones[z].zone_pgdat = &contig_page_data;
		contig_page_data.node_zones[z].managed_pages = z < 2 ? 1000 : 0;
		contig_page_data.node_zones[z].watermark[WMARK_HIGH] = z < 2 ? high_wmark : 0;
	}
	for (int l = 0; l < 4; l++) {
		zone_counts[0][NR_ZONE_LRU_BASE + l] = dma[l];
		zone_counts[1][NR_ZONE_LRU_BASE + l] = normal[l];
		node_counts[NR_LRU_BASE + l] = dma[l] + normal[l];
	}
	atomic_long_set(&vm_zone_stat[NR_FREE_PAGES], (long)free_pages);
	total_swap_pages = swap_pages;
	atomic_long_set(&nr_swap_pages, swap_pages);
	vm_swappiness = 60;
}

void vmscan_test_recent(unsigned long scanned_anon, unsigned long rotated_anon,
			unsigned long scanned_file, unsigned long rotated_file)
{
	struct zone_reclaim_stat *rs = &contig_page_data.lruvec.reclaim_stat;

	rs->recent_scanned[0] = scanned_anon;
	rs->recent_rotated[0] = rotated_anon;
	rs->recent_scanned[1] = scanned_file;
	rs->recent_rotated[1] = rotated_file;
}

void vmscan_test_recent_get(unsigned long out[4])
{
	struct zone_reclaim_stat *rs = &contig_page_data.lruvec.reclaim_stat;

	out[0] = rs->recent_scanned[0];
	out[1] = rs->recent_rotated[0];
	out[2] = rs->recent_scanned[1];
	out[3] = rs->recent_rotated[1];
}

/* A refault activation since the last snapshot (or none after one). */
void vmscan_test_refaults(unsigned long activations, bool snapshot)
{
	node_counts[WORKINGSET_ACTIVATE] = activations;
	if (snapshot)
		snapshot_refaults(nullptr, &contig_page_data);
}

void vmscan_test_swappiness(int swappiness) { vm_swappiness = swappiness; }

/* get_scan_count for a global request at priority; nr[4] and the list total. */
void vmscan_test_scan_count(int priority, int reclaim_idx, bool may_swap, unsigned long nr[4],
			    unsigned long *lru_pages)
{
	struct scan_control sc = {};
	unsigned long all[NR_LRU_LISTS] = {};

	sc.priority = (s8)priority;
	sc.reclaim_idx = (s8)reclaim_idx;
	sc.may_swap = may_swap;
	get_scan_count(&contig_page_data.lruvec, nullptr, &sc, all, lru_pages);
	for (int l = 0; l < 4; l++)
		nr[l] = all[l];
}

bool vmscan_test_inactive_is_low(bool file, int reclaim_idx)
{
	struct scan_control sc = {};

	sc.reclaim_idx = (s8)reclaim_idx;
	return inactive_list_is_low(&contig_page_data.lruvec, file, &sc, false);
}

unsigned long vmscan_test_lru_size(int lru, int zone_idx)
{
	return lruvec_lru_size(&contig_page_data.lruvec, (enum lru_list)lru, zone_idx);
}

unsigned long oom_badness_points_test(unsigned long pages, long adj, unsigned long totalpages)
{
	return oom_badness_points(pages, adj, totalpages);
}

unsigned long oom_badness_per_mille_test(unsigned long points, unsigned long totalpages)
{
	return oom_badness_per_mille(points, totalpages);
}

} /* extern "C" */
