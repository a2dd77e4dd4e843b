// SPDX-License-Identifier: GPL-2.0
/*
 * One reclaim pass over a node: the lists of its lruvec scanned in batches
 * at the targets get_scan_count sets, with a proportional stop once the
 * request is met, then the shrinkers of the caches; cycles repeat while a
 * high-order request has not yet made room.
 */
#include <norva/backing-dev.h>
#include <norva/mm_inline.h>
#include <norva/sched.h>
#include <norva/shrinker.h>
#include <norva/string.h>
#include <norva/vmstat.h>

#include "vmscan_internal.h"

extern "C" {

void shrink_node_memcg(struct pglist_data *pgdat, struct mem_cgroup *memcg,
		       struct scan_control *sc, unsigned long *lru_pages)
{
	struct lruvec *lruvec = &pgdat->lruvec;
	unsigned long nr[NR_LRU_LISTS] = {};
	unsigned long targets[NR_LRU_LISTS];
	unsigned long nr_to_scan;
	unsigned long nr_reclaimed = 0;
	unsigned long nr_to_reclaim = sc->nr_to_reclaim;
	bool scan_adjusted;

	get_scan_count(lruvec, memcg, sc, nr, lru_pages);
	for (int i = 0; i < NR_LRU_LISTS; i++)
		targets[i] = nr[i];

	/* Direct reclaim at the first priority scans its full targets. */
	scan_adjusted = global_reclaim(sc) && !current_is_kswapd() &&
			sc->priority == RECLAIM_START_PRIORITY;

	while (nr[LRU_INACTIVE_ANON] || nr[LRU_ACTIVE_FILE] || nr[LRU_INACTIVE_FILE]) {
		unsigned long nr_anon, nr_file, percentage, nr_scanned;

		for (int l = LRU_INACTIVE_ANON; l <= LRU_ACTIVE_FILE; l++) {
			enum lru_list lru = (enum lru_list)l;

			if (!nr[lru])
				continue;
			nr_to_scan = min(nr[lru], RECLAIM_BATCH_PAGES);
			nr[lru] -= nr_to_scan;
			if (is_active_lru(lru)) {
				if (inactive_list_is_low(lruvec, is_file_lru(lru), sc, true))
					shrink_active_list(nr_to_scan, lruvec, sc, lru);
			} else {
				nr_reclaimed += shrink_inactive_list(nr_to_scan, lruvec, sc, lru);
			}
		}
		cond_resched();

		if (nr_reclaimed < nr_to_reclaim || scan_adjusted)
			continue;

		/*
		 * The target is met: stop the smaller kind and scale the other
		 * down to the share of its target that the stopped kind reached.
		 */
		nr_file = nr[LRU_INACTIVE_FILE] + nr[LRU_ACTIVE_FILE];
		nr_anon = nr[LRU_INACTIVE_ANON] + nr[LRU_ACTIVE_ANON];
		if (!nr_file || !nr_anon)
			break;

		int lru;
		if (nr_file > nr_anon) {
			unsigned long scan_target = targets[LRU_INACTIVE_ANON] + targets[LRU_ACTIVE_ANON] + 1;

			lru = LRU_INACTIVE_FILE;
			percentage = nr_anon * 100 / scan_target;
			nr[LRU_INACTIVE_ANON] = nr[LRU_ACTIVE_ANON] = 0;
		} else {
			unsigned long scan_target = targets[LRU_INACTIVE_FILE] + targets[LRU_ACTIVE_FILE] + 1;

			lru = LRU_INACTIVE_ANON;
			percentage = nr_file * 100 / scan_target;
			nr[LRU_INACTIVE_FILE] = nr[LRU_ACTIVE_FILE] = 0;
		}
		for (int k = lru; k <= lru + 1; k++) {
			nr_scanned = targets[k] - nr[k];
			nr[k] = targets[k] * (100 - percentage) / 100;
			nr[k] -= min(nr[k], nr_scanned);
		}
		scan_adjusted = true;
	}
	sc->nr_reclaimed += nr_reclaimed;

	/* Keep the anonymous lists balanced even when none of them was scanned. */
	if (inactive_list_is_low(lruvec, false, sc, true))
		shrink_active_list(RECLAIM_BATCH_PAGES, lruvec, sc, LRU_ACTIVE_ANON);
}

/* Reclaim for compaction goes on while it frees and has not made room. */
static bool should_continue_reclaim(struct pglist_data *pgdat, unsigned long nr_reclaimed,
				    unsigned long nr_scanned, struct scan_control *sc)
{
	unsigned long pages_for_compaction, inactive_lru_pages;

	if (!sc->order)
		return false;
	if (sc->order <= PAGE_ALLOC_COSTLY_ORDER && sc->priority >= RECLAIM_START_PRIORITY - 2)
		return false;
	if (sc->gfp_mask & __GFP_RETRY_MAYFAIL) {
		if (!nr_reclaimed && !nr_scanned)
			return false;
	} else if (!nr_reclaimed) {
		return false;
	}
	pages_for_compaction = 2UL << sc->order;
	inactive_lru_pages = node_page_state(pgdat, NR_INACTIVE_FILE);
	if (get_nr_swap_pages() > 0)
		inactive_lru_pages += node_page_state(pgdat, NR_INACTIVE_ANON);
	if (sc->nr_reclaimed < pages_for_compaction && inactive_lru_pages > pages_for_compaction)
		return true;
	/* No compaction exists to say a zone is ready: reclaim has done its share. */
	return false;
}

bool shrink_node(struct pglist_data *pgdat, struct scan_control *sc)
{
	struct reclaim_state *reclaim_state = current->reclaim_state;
	unsigned long nr_reclaimed, nr_scanned;
	bool reclaimable = false;

	do {
		unsigned long lru_pages;
		unsigned long reclaimed, scanned;

		memset(&sc->nr, 0, sizeof(sc->nr));
		nr_reclaimed = sc->nr_reclaimed;
		nr_scanned = sc->nr_scanned;

		/* No memory cgroups: the walk visits the node's own lists once. */
		cond_resched();
		reclaimed = sc->nr_reclaimed;
		scanned = sc->nr_scanned;
		shrink_node_memcg(pgdat, nullptr, sc, &lru_pages);
		shrink_slab(sc->gfp_mask, pgdat->node_id, nullptr, sc->priority);
		(void)reclaimed;
		(void)scanned;

		if (reclaim_state) {
			sc->nr_reclaimed += reclaim_state->reclaimed_slab;
			reclaim_state->reclaimed_slab = 0;
		}
		if (sc->nr_reclaimed - nr_reclaimed)
			reclaimable = true;

		if (current_is_kswapd()) {
			if (sc->nr.writeback && sc->nr.writeback == sc->nr.taken)
				set_bit(PGDAT_WRITEBACK, &pgdat->flags);
			if (sc->nr.dirty && sc->nr.dirty == sc->nr.congested)
				set_bit(PGDAT_CONGESTED, &pgdat->flags);
			if (sc->nr.unqueued_dirty == sc->nr.file_taken)
				set_bit(PGDAT_DIRTY, &pgdat->flags);
			if (sc->nr.immediate)
				congestion_wait(RECLAIM_WAIT_ASYNC, HZ / 10);
		}

		if (!sc->hibernation_mode && !current_is_kswapd() &&
		    !(current->flags & PF_LESS_THROTTLE) &&
		    test_bit(PGDAT_CONGESTED, &pgdat->flags))
			wait_iff_congested(RECLAIM_WAIT_ASYNC, HZ / 10);
	} while (should_continue_reclaim(pgdat, sc->nr_reclaimed - nr_reclaimed,
					 sc->nr_scanned - nr_scanned, sc));

	if (reclaimable)
		pgdat->kswapd_failures = 0;
	return reclaimable;
}

} /* extern "C" */
