// SPDX-License-Identifier: GPL-2.0
/*
 * How hard reclaim scans each LRU list: list sizes limited to the zones a
 * request may reclaim from, the inactive/active balance, and the split of
 * one priority's scan between anonymous and file pages (swappiness and
 * the recently rotated share of each kind).
 */
#include <norva/guard.h>
#include <norva/kernel.h>
#include <norva/math64.h>
#include <norva/mm_inline.h>
#include <norva/vmstat.h>

#include "vmscan_internal.h"

extern "C" {

long total_swap_pages;
atomic_long_t nr_swap_pages;

unsigned long lruvec_lru_size(struct lruvec *lruvec, enum lru_list lru, int zone_idx)
{
	unsigned long size = node_page_state(lruvec->pgdat, (enum node_stat_item)((int)NR_LRU_BASE + (int)lru));

	for (int zid = zone_idx + 1; zid < MAX_NR_ZONES; zid++) {
		struct zone *zone = &lruvec->pgdat->node_zones[zid];
		unsigned long part;

		if (!managed_zone(zone))
			continue;
		part = zone_page_state(zone, (enum zone_stat_item)((int)NR_ZONE_LRU_BASE + (int)lru));
		size -= min(size, part);
	}
	return size;
}

bool inactive_list_is_low(struct lruvec *lruvec, bool file, struct scan_control *sc, bool trace)
{
	enum lru_list inactive_lru = file ? LRU_INACTIVE_FILE : LRU_INACTIVE_ANON;
	enum lru_list active_lru = file ? LRU_ACTIVE_FILE : LRU_ACTIVE_ANON;
	unsigned long inactive, active, refaults, gb, ratio;

	if (!file && !total_swap_pages)
		return false;

	inactive = lruvec_lru_size(lruvec, inactive_lru, sc->reclaim_idx);
	active = lruvec_lru_size(lruvec, active_lru, sc->reclaim_idx);

	/* A refault activation since the last request ends the active list's protection. */
	refaults = node_page_state(lruvec->pgdat, WORKINGSET_ACTIVATE);
	if (file && lruvec->refaults != refaults) {
		ratio = 0;
	} else {
		gb = (inactive + active) >> (30 - PAGE_SHIFT);
		ratio = gb ? int_sqrt(10 * gb) : 1;
	}
	return inactive * ratio < active;
}

void get_scan_count(struct lruvec *lruvec, struct mem_cgroup *memcg, struct scan_control *sc,
		    unsigned long *nr, unsigned long *lru_pages)
{
	int swappiness = vm_swappiness;
	struct zone_reclaim_stat *reclaim_stat = &lruvec->reclaim_stat;
	struct pglist_data *pgdat = lruvec->pgdat;
	unsigned long fraction[2] = {0, 0};
	u64 denominator = 0;
	enum scan_balance scan_balance;
	unsigned long ap, fp;
	/* Without memory cgroups every cgroup is online. */
	const bool online = true;

	if (!sc->may_swap || get_nr_swap_pages() <= 0) {
		scan_balance = SCAN_FILE;
		goto out;
	}
	if (!global_reclaim(sc) && !swappiness) {
		scan_balance = SCAN_FILE;
		goto out;
	}
	if (!sc->priority && swappiness) {
		scan_balance = SCAN_EQUAL;
		goto out;
	}
	if (global_reclaim(sc)) {
		unsigned long pgdatfile, pgdatfree, total_high_wmark = 0;

		pgdatfree = global_zone_page_state(NR_FREE_PAGES);
		pgdatfile = node_page_state(pgdat, NR_ACTIVE_FILE) +
			    node_page_state(pgdat, NR_INACTIVE_FILE);
		for (int z = 0; z < MAX_NR_ZONES; z++) {
			struct zone *zone = &pgdat->node_zones[z];

			if (managed_zone(zone))
				total_high_wmark += zone->watermark[WMARK_HIGH];
		}
		/* The file cache is about to be gone: anonymous pages must give way. */
		if (pgdatfile + pgdatfree <= total_high_wmark &&
		    !inactive_list_is_low(lruvec, false, sc, false) &&
		    lruvec_lru_size(lruvec, LRU_INACTIVE_ANON, sc->reclaim_idx) >> sc->priority) {
			scan_balance = SCAN_ANON;
			goto out;
		}
	}
	if (!inactive_list_is_low(lruvec, true, sc, false) &&
	    lruvec_lru_size(lruvec, LRU_INACTIVE_FILE, sc->reclaim_idx) >> sc->priority) {
		scan_balance = SCAN_FILE;
		goto out;
	}

	scan_balance = SCAN_FRACT;
	{
		unsigned long anon_prio = (unsigned long)swappiness;
		unsigned long file_prio = 200 - anon_prio;
		unsigned long anon = lruvec_lru_size(lruvec, LRU_ACTIVE_ANON, MAX_NR_ZONES - 1) +
				     lruvec_lru_size(lruvec, LRU_INACTIVE_ANON, MAX_NR_ZONES - 1);
		unsigned long file = lruvec_lru_size(lruvec, LRU_ACTIVE_FILE, MAX_NR_ZONES - 1) +
				     lruvec_lru_size(lruvec, LRU_INACTIVE_FILE, MAX_NR_ZONES - 1);
		nv::guard<spinlock_t, nv::irq> g(&pgdat->lru_lock);

		/* Old history counts half, so the ratio follows the present. */
		if (unlikely(reclaim_stat->recent_scanned[0] > anon / 4)) {
			reclaim_stat->recent_scanned[0] /= 2;
			reclaim_stat->recent_rotated[0] /= 2;
		}
		if (unlikely(reclaim_stat->recent_scanned[1] > file / 4)) {
			reclaim_stat->recent_scanned[1] /= 2;
			reclaim_stat->recent_rotated[1] /= 2;
		}
		ap = anon_prio * (reclaim_stat->recent_scanned[0] + 1);
		ap /= reclaim_stat->recent_rotated[0] + 1;
		fp = file_prio * (reclaim_stat->recent_scanned[1] + 1);
		fp /= reclaim_stat->recent_rotated[1] + 1;
	}
	fraction[0] = ap;
	fraction[1] = fp;
	denominator = (u64)ap + fp + 1;
out:
	*lru_pages = 0;
	for (int l = LRU_INACTIVE_ANON; l <= LRU_ACTIVE_FILE; l++) {
		enum lru_list lru = (enum lru_list)l;
		int file = is_file_lru(lru);
		unsigned long size = lruvec_lru_size(lruvec, lru, sc->reclaim_idx);
		unsigned long scan = size >> sc->priority;

		if (!scan && !online)
			scan = min(size, RECLAIM_BATCH_PAGES);

		switch (scan_balance) {
		case SCAN_EQUAL:
			break;
		case SCAN_FRACT: {
			u64 prod = (u64)scan * fraction[file];

			if (!online)
				prod += denominator - 1;
			scan = (unsigned long)div64_u64(prod, denominator);
			break;
		}
		case SCAN_FILE:
		case SCAN_ANON:
			if ((scan_balance == SCAN_FILE) != file) {
				size = 0;
				scan = 0;
			}
			break;
		}
		*lru_pages += size;
		nr[lru] = scan;
	}
}

void snapshot_refaults(struct mem_cgroup *root, struct pglist_data *pgdat)
{
	pgdat->lruvec.refaults = node_page_state(pgdat, WORKINGSET_ACTIVATE);
}

} /* extern "C" */
