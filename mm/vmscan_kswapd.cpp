// SPDX-License-Identifier: GPL-2.0
/*
 * kswapd0, the node's background reclaimer: woken when a zone falls below
 * its low watermark, it reclaims until the node's zones meet their high
 * watermarks for the requested order, naps a tenth of a second, and sleeps
 * until the next wake-up if the node is still balanced.
 */
#include <norva/err.h>
#include <norva/freezer.h>
#include <norva/init.h>
#include <norva/kthread.h>
#include <norva/mm.h>
#include <norva/mm_inline.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/vmstat.h>
#include <norva/wait.h>

#include "internal.h"
#include "vmscan_internal.h"

extern "C" {

DECLARE_WAIT_QUEUE_HEAD(kswapd_wait);

bool pgdat_balanced(struct pglist_data *pgdat, int order, int classzone_idx)
{
	bool managed = false;

	for (int i = 0; i <= classzone_idx && i < MAX_NR_ZONES; i++) {
		struct zone *zone = pgdat->node_zones + i;

		if (!managed_zone(zone))
			continue;
		managed = true;
		if (zone_watermark_ok_safe(zone, (unsigned int)order, zone->watermark[WMARK_HIGH],
					   classzone_idx))
			return true;
	}
	/* No managed zone up to the classzone: nothing to balance. */
	return !managed;
}

static void clear_pgdat_congested(struct pglist_data *pgdat)
{
	clear_bit(PGDAT_CONGESTED, &pgdat->flags);
	clear_bit(PGDAT_DIRTY, &pgdat->flags);
	clear_bit(PGDAT_WRITEBACK, &pgdat->flags);
}

static bool prepare_kswapd_sleep(struct pglist_data *pgdat, int order, int classzone_idx)
{
	if (waitqueue_active(&pfmemalloc_wait))
		wake_up_all(&pfmemalloc_wait);
	if (pgdat->kswapd_failures >= KSWAPD_FAILURE_LIMIT)
		return true;
	if (pgdat_balanced(pgdat, order, classzone_idx)) {
		clear_pgdat_congested(pgdat);
		return true;
	}
	return false;
}

/* One cycle: the eligible zones' high watermarks (at least a batch each) are the target. */
static void kswapd_shrink_node(struct pglist_data *pgdat, struct scan_control *sc)
{
	sc->nr_to_reclaim = 0;
	for (int z = 0; z <= sc->reclaim_idx; z++) {
		struct zone *zone = pgdat->node_zones + z;

		if (!managed_zone(zone))
			continue;
		sc->nr_to_reclaim += max(zone->watermark[WMARK_HIGH], RECLAIM_BATCH_PAGES);
	}
	shrink_node(pgdat, sc);
	/* Enough freed for the high order: balance is checked at order 0 from now on. */
	if (sc->order && sc->nr_reclaimed >= 2UL << sc->order)
		sc->order = 0;
}

static void age_active_anon(struct pglist_data *pgdat, struct scan_control *sc)
{
	if (!total_swap_pages)
		return;
	if (inactive_list_is_low(&pgdat->lruvec, false, sc, true))
		shrink_active_list(RECLAIM_BATCH_PAGES, &pgdat->lruvec, sc, LRU_ACTIVE_ANON);
}

/* Reclaims until the node is balanced; the order it ended with (0 if it gave up on a high one). */
static int balance_pgdat(struct pglist_data *pgdat, int order, int classzone_idx)
{
	struct scan_control sc = {};

	sc.gfp_mask = GFP_KERNEL;
	sc.order = (s8)order;
	sc.priority = RECLAIM_START_PRIORITY;
	sc.may_writepage = 1;
	sc.may_unmap = 1;
	sc.may_swap = 1;
	count_vm_event(PAGEOUTRUN);

	do {
		unsigned long nr_reclaimed = sc.nr_reclaimed;
		bool raise_priority = true;

		sc.reclaim_idx = (s8)classzone_idx;
		if (pgdat_balanced(pgdat, sc.order, classzone_idx))
			goto out;
		age_active_anon(pgdat, &sc);
		if (sc.priority < RECLAIM_START_PRIORITY - 2)
			sc.may_writepage = 1;
		sc.nr_scanned = 0;
		kswapd_shrink_node(pgdat, &sc);
		if (sc.nr_scanned >= sc.nr_to_reclaim)
			raise_priority = false;

		if (waitqueue_active(&pfmemalloc_wait) && allow_direct_reclaim(pgdat))
			wake_up_all(&pfmemalloc_wait);

		if (try_to_freeze() || kthread_should_stop())
			break;
		if (raise_priority || sc.nr_reclaimed == nr_reclaimed)
			sc.priority--;
	} while (sc.priority >= 1);

	if (!sc.nr_reclaimed)
		pgdat->kswapd_failures++;
out:
	snapshot_refaults(nullptr, pgdat);
	return sc.order;
}

static void kswapd_try_to_sleep(struct pglist_data *pgdat, int alloc_order, int reclaim_order,
				unsigned int classzone_idx)
{
	long remaining = 0;
	DEFINE_WAIT(wait);

	if (freezing(current) || kthread_should_stop())
		return;

	prepare_to_wait(&kswapd_wait, &wait, TASK_INTERRUPTIBLE);
	if (prepare_kswapd_sleep(pgdat, reclaim_order, (int)classzone_idx)) {
		remaining = schedule_timeout(HZ / 10);
		/* Woken early: keep this request's order and classzone for the next run. */
		if (remaining) {
			if (pgdat->kswapd_classzone_idx == MAX_NR_ZONES)
				pgdat->kswapd_classzone_idx = (enum zone_type)classzone_idx;
			pgdat->kswapd_order = max(pgdat->kswapd_order, reclaim_order);
		}
		finish_wait(&kswapd_wait, &wait);
		prepare_to_wait(&kswapd_wait, &wait, TASK_INTERRUPTIBLE);
	}

	if (!remaining && prepare_kswapd_sleep(pgdat, reclaim_order, (int)classzone_idx)) {
		if (!kthread_should_stop())
			schedule();
	} else {
		count_vm_event(remaining ? KSWAPD_LOW_WMARK_HIT_QUICKLY : KSWAPD_HIGH_WMARK_HIT_QUICKLY);
	}
	finish_wait(&kswapd_wait, &wait);
}

/* The request's classzone, or prev when none was made. */
static enum zone_type kswapd_classzone_idx(struct pglist_data *pgdat, enum zone_type prev)
{
	if (pgdat->kswapd_classzone_idx == MAX_NR_ZONES)
		return prev;
	return pgdat->kswapd_classzone_idx;
}

static int kswapd(void *p)
{
	struct pglist_data *pgdat = (struct pglist_data *)p;
	struct reclaim_state reclaim_state = {};
	enum zone_type classzone_idx = (enum zone_type)(MAX_NR_ZONES - 1);
	unsigned int alloc_order, reclaim_order;

	current->reclaim_state = &reclaim_state;
	current->flags |= PF_MEMALLOC | PF_SWAPWRITE | PF_KSWAPD;
	set_freezable();

	pgdat->kswapd_order = 0;
	pgdat->kswapd_classzone_idx = (enum zone_type)MAX_NR_ZONES;
	for (;;) {
		bool ret;

		alloc_order = reclaim_order = (unsigned int)pgdat->kswapd_order;
		classzone_idx = kswapd_classzone_idx(pgdat, classzone_idx);
kswapd_try_sleep:
		kswapd_try_to_sleep(pgdat, (int)alloc_order, (int)reclaim_order, classzone_idx);

		alloc_order = reclaim_order = (unsigned int)pgdat->kswapd_order;
		classzone_idx = kswapd_classzone_idx(pgdat, classzone_idx);
		pgdat->kswapd_order = 0;
		pgdat->kswapd_classzone_idx = (enum zone_type)MAX_NR_ZONES;

		ret = try_to_freeze();
		if (kthread_should_stop())
			break;
		/* Just thawed: do not reclaim at once. */
		if (ret)
			continue;

		reclaim_order = (unsigned int)balance_pgdat(pgdat, (int)alloc_order, classzone_idx);
		if (reclaim_order < alloc_order)
			goto kswapd_try_sleep;
	}

	current->flags &= ~(PF_MEMALLOC | PF_SWAPWRITE | PF_KSWAPD);
	current->reclaim_state = nullptr;
	return 0;
}

void wakeup_kswapd(struct zone *zone, gfp_t gfp_flags, int order, enum zone_type classzone_idx)
{
	struct pglist_data *pgdat;

	if (!managed_zone(zone))
		return;
	pgdat = zone->zone_pgdat;
	if (pgdat->kswapd_classzone_idx == MAX_NR_ZONES || pgdat->kswapd_classzone_idx < classzone_idx)
		pgdat->kswapd_classzone_idx = classzone_idx;
	pgdat->kswapd_order = max(pgdat->kswapd_order, order);

	/* Running already: it reads the request when it next looks. */
	if (!waitqueue_active(&kswapd_wait))
		return;
	if (pgdat->kswapd_failures >= KSWAPD_FAILURE_LIMIT ||
	    pgdat_balanced(pgdat, order, classzone_idx))
		return;
	wake_up_interruptible(&kswapd_wait);
}

int kswapd_run(int nid)
{
	struct pglist_data *pgdat = NODE_DATA(nid);
	int ret = 0;

	if (pgdat->kswapd)
		return 0;
	pgdat->kswapd = kthread_run(kswapd, pgdat, "kswapd%d", nid);
	if (IS_ERR(pgdat->kswapd)) {
		BUG_ON(system_state < SYSTEM_RUNNING);
		pr_err("vmscan: Failed to start kswapd on node %d\n", nid);
		ret = (int)PTR_ERR(pgdat->kswapd);
		pgdat->kswapd = nullptr;
	}
	return ret;
}

void kswapd_stop(int nid)
{
	struct task_struct *kswapd = NODE_DATA(nid)->kswapd;

	if (kswapd) {
		kthread_stop(kswapd);
		NODE_DATA(nid)->kswapd = nullptr;
	}
}

static int __init kswapd_init(void)
{
	/* One node; kswapd may run on every CPU, so CPU hot-plug changes nothing for it. */
	kswapd_run(0);
	return 0;
}
device_initcall(kswapd_init);

} /* extern "C" */
