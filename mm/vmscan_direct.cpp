// SPDX-License-Identifier: GPL-2.0
/*
 * Direct reclaim: an allocating task frees pages for itself through its
 * zone list, lowering the priority until 32 pages are freed, after being
 * held back while the node's emergency reserve is low and kswapd is at
 * work. Also the hibernation request and the reclaimable-page count the
 * allocator's retry logic reads.
 */
#include <norva/freezer.h>
#include <norva/mm.h>
#include <norva/mm_inline.h>
#include <norva/sched.h>
#include <norva/sched/mm.h>
#include <norva/sched/signal.h>
#include <norva/vmstat.h>
#include <norva/wait.h>
#include <norva/writeback.h>

#include "vmscan_internal.h"

extern "C" {

DECLARE_WAIT_QUEUE_HEAD(pfmemalloc_wait);

bool current_is_kswapd(void)
{
	return current->flags & PF_KSWAPD;
}

unsigned long zone_reclaimable_pages(struct zone *zone)
{
	unsigned long nr;

	nr = zone_page_state_snapshot(zone, NR_ZONE_INACTIVE_FILE) +
	     zone_page_state_snapshot(zone, NR_ZONE_ACTIVE_FILE);
	if (get_nr_swap_pages() > 0)
		nr += zone_page_state_snapshot(zone, NR_ZONE_INACTIVE_ANON) +
		      zone_page_state_snapshot(zone, NR_ZONE_ACTIVE_ANON);
	return nr;
}

bool allow_direct_reclaim(struct pglist_data *pgdat)
{
	unsigned long pfmemalloc_reserve = 0, free_pages = 0;
	bool wmark_ok;

	if (pgdat->kswapd_failures >= KSWAPD_FAILURE_LIMIT)
		return true;
	for (int i = 0; i <= ZONE_NORMAL; i++) {
		struct zone *zone = &pgdat->node_zones[i];

		if (!managed_zone(zone) || !zone_reclaimable_pages(zone))
			continue;
		pfmemalloc_reserve += zone->watermark[WMARK_MIN];
		free_pages += zone_page_state(zone, NR_FREE_PAGES);
	}
	if (!pfmemalloc_reserve)
		return true;
	wmark_ok = free_pages > pfmemalloc_reserve / 2;
	if (!wmark_ok && waitqueue_active(&kswapd_wait)) {
		pgdat->kswapd_classzone_idx = min(pgdat->kswapd_classzone_idx, ZONE_NORMAL);
		wake_up_interruptible(&kswapd_wait);
	}
	return wmark_ok;
}

static void throttle_wait_nofs(struct pglist_data *pgdat)
{
	wait_event_interruptible_timeout(pfmemalloc_wait, allow_direct_reclaim(pgdat), HZ);
}

static void throttle_wait_killable(struct pglist_data *pgdat)
{
	(void)wait_event_killable(pfmemalloc_wait, allow_direct_reclaim(pgdat));
}

/* True when the task was killed while throttled: it should not reclaim. */
static bool throttle_direct_reclaim(gfp_t gfp_mask, struct zonelist *zonelist,
				    nodemask_t *nodemask)
{
	struct zoneref *z;
	struct zone *zone;
	struct pglist_data *pgdat = nullptr;

	if (current->flags & PF_KTHREAD)
		return false;
	if (fatal_signal_pending(current))
		return false;
	for_each_zone_zonelist_nodemask(zone, z, zonelist, (enum zone_type)gfp_zone(gfp_mask),
					nodemask) {
		if (zone_idx(zone) > ZONE_NORMAL)
			continue;
		pgdat = zone->zone_pgdat;
		if (allow_direct_reclaim(pgdat))
			return false;
		break;
	}
	if (!pgdat)
		return false;

	count_vm_event(PGSCAN_DIRECT_THROTTLE);
	/* Without __GFP_FS the task may hold what kswapd needs: wait a second at most. */
	if (!(gfp_mask & __GFP_FS))
		throttle_wait_nofs(pgdat);
	else
		throttle_wait_killable(pgdat);
	return fatal_signal_pending(current);
}

static void shrink_zones(struct zonelist *zonelist, struct scan_control *sc)
{
	struct zoneref *z;
	struct zone *zone;
	struct pglist_data *last_pgdat = nullptr;

	for_each_zone_zonelist_nodemask(zone, z, zonelist, (enum zone_type)sc->reclaim_idx,
					sc->nodemask) {
		if (zone->zone_pgdat == last_pgdat)
			continue;
		last_pgdat = zone->zone_pgdat;
		shrink_node(zone->zone_pgdat, sc);
	}
}

static unsigned long do_try_to_free_pages(struct zonelist *zonelist, struct scan_control *sc)
{
	int initial_priority = sc->priority;
	struct zoneref *z;
	struct zone *zone;
	struct pglist_data *last_pgdat;

retry:
	if (global_reclaim(sc))
		__count_zid_vm_events(ALLOCSTALL, sc->reclaim_idx, 1);
	do {
		sc->nr_scanned = 0;
		shrink_zones(zonelist, sc);
		if (sc->nr_reclaimed >= sc->nr_to_reclaim)
			break;
		if (sc->compaction_ready)
			break;
		/* Lower priorities may write dirty pages themselves. */
		if (sc->priority < RECLAIM_START_PRIORITY - 2)
			sc->may_writepage = 1;
	} while (--sc->priority >= 0);

	last_pgdat = nullptr;
	for_each_zone_zonelist_nodemask(zone, z, zonelist, (enum zone_type)sc->reclaim_idx,
					sc->nodemask) {
		if (zone->zone_pgdat == last_pgdat)
			continue;
		last_pgdat = zone->zone_pgdat;
		snapshot_refaults(sc->target_mem_cgroup, zone->zone_pgdat);
	}

	if (sc->nr_reclaimed)
		return sc->nr_reclaimed;
	if (sc->compaction_ready)
		return 1;
	if (sc->memcg_low_skipped) {
		sc->priority = (s8)initial_priority;
		sc->memcg_low_reclaim = 1;
		sc->memcg_low_skipped = 0;
		goto retry;
	}
	return 0;
}

unsigned long try_to_free_pages(struct zonelist *zonelist, int order, gfp_t gfp_mask,
				nodemask_t *nodemask)
{
	struct scan_control sc = {};

	sc.nr_to_reclaim = RECLAIM_BATCH_PAGES;
	sc.gfp_mask = current_gfp_context(gfp_mask);
	sc.reclaim_idx = (s8)gfp_zone(gfp_mask);
	sc.order = (s8)order;
	sc.nodemask = nodemask;
	sc.priority = RECLAIM_START_PRIORITY;
	sc.may_writepage = 1; /* no laptop mode holds writes back */
	sc.may_unmap = 1;
	sc.may_swap = 1;

	if (throttle_direct_reclaim(sc.gfp_mask, zonelist, nodemask))
		return 1;
	return do_try_to_free_pages(zonelist, &sc);
}

unsigned long shrink_all_memory(unsigned long nr_to_reclaim)
{
	struct reclaim_state reclaim_state = {};
	struct scan_control sc = {};
	struct zonelist *zonelist = node_zonelist(numa_node_id(), GFP_HIGHUSER_MOVABLE);
	unsigned int noreclaim_flag = current->flags & PF_MEMALLOC;
	unsigned long nr_reclaimed;

	sc.nr_to_reclaim = nr_to_reclaim;
	sc.gfp_mask = GFP_HIGHUSER_MOVABLE;
	sc.reclaim_idx = MAX_NR_ZONES - 1;
	sc.priority = RECLAIM_START_PRIORITY;
	sc.may_writepage = 1;
	sc.may_unmap = 1;
	sc.may_swap = 1;
	sc.hibernation_mode = 1;

	current->flags |= PF_MEMALLOC;
	current->reclaim_state = &reclaim_state;
	nr_reclaimed = do_try_to_free_pages(zonelist, &sc);
	current->reclaim_state = nullptr;
	current->flags = (current->flags & ~PF_MEMALLOC) | noreclaim_flag;
	return nr_reclaimed;
}

} /* extern "C" */
