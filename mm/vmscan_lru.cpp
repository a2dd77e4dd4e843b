// SPDX-License-Identifier: GPL-2.0
/*
 * Scanning one LRU list: isolating a batch from its tail under the node's
 * lru_lock, having the inactive batch freed by shrink_page_list or the
 * active batch aged to the inactive list, and putting the survivors back.
 * Pages whose last other reference went while they were isolated are freed
 * by the putback.
 */
#include <norva/delay.h>
#include <norva/guard.h>
#include <norva/mm.h>
#include <norva/mm_inline.h>
#include <norva/pagemap.h>
#include <norva/rmap.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/vmstat.h>
#include <norva/writeback.h>

#include "vmscan_internal.h"

extern "C" {

int __isolate_lru_page(struct page *page, isolate_mode_t mode)
{
	if (!PageLRU(page))
		return -EINVAL;
	if (PageUnevictable(page) && !(mode & ISOLATE_MODE_UNEVICTABLE))
		return -EINVAL;

	if (mode & ISOLATE_MODE_ASYNC) {
		struct address_space *mapping;
		bool migrate_dirty;

		if (PageWriteback(page))
			return -EBUSY;
		if (PageDirty(page)) {
			if (!trylock_page(page))
				return -EBUSY;
			mapping = page_mapping(page);
			migrate_dirty = !mapping || mapping->a_ops->migratepage;
			unlock_page(page);
			if (!migrate_dirty)
				return -EBUSY;
		}
	}
	if ((mode & ISOLATE_MODE_UNMAPPED) && page_mapped(page))
		return -EBUSY;

	/* The reference first: the release path takes a page off its list when PG_lru is set. */
	if (likely(get_page_unless_zero(page))) {
		ClearPageLRU(page);
		return 0;
	}
	return -EBUSY;
}

unsigned long isolate_lru_pages(unsigned long nr_to_scan, struct lruvec *lruvec,
				struct list_head *dst, unsigned long *nr_scanned,
				struct scan_control *sc, isolate_mode_t mode, enum lru_list lru)
	__no_thread_safety_analysis /* the caller holds lruvec->pgdat->lru_lock */
{
	struct list_head *src = &lruvec->lists[lru];
	unsigned long nr_taken = 0, scan = 0, total_scan = 0, skipped = 0;
	unsigned long nr_zone_taken[MAX_NR_ZONES] = {};
	unsigned long nr_skipped[MAX_NR_ZONES] = {};
	LIST_HEAD(pages_skipped);

	while (scan < nr_to_scan && nr_taken < nr_to_scan && !list_empty(src)) {
		struct page *page = list_last_entry(src, struct page, lru);
		int nr_pages = hpage_nr_pages(page);
		int zid = page_zonenum(page);

		total_scan++;
		if (zid > sc->reclaim_idx) {
			list_move(&page->lru, &pages_skipped);
			nr_skipped[zid] += (unsigned long)nr_pages;
			continue;
		}
		scan++;
		switch (__isolate_lru_page(page, mode)) {
		case 0:
			nr_taken += (unsigned long)nr_pages;
			nr_zone_taken[zid] += (unsigned long)nr_pages;
			list_move(&page->lru, dst);
			break;
		case -EBUSY:
			/* Being freed elsewhere, or excluded by the mode: look again later. */
			list_move(&page->lru, src);
			break;
		default:
			BUG();
		}
	}

	if (!list_empty(&pages_skipped)) {
		list_splice(&pages_skipped, src);
		for (int zid = 0; zid < MAX_NR_ZONES; zid++) {
			if (!nr_skipped[zid])
				continue;
			__count_zid_vm_events(PGSCAN_SKIP, zid, (long)nr_skipped[zid]);
			skipped += nr_skipped[zid];
		}
	}
	*nr_scanned = total_scan;
	(void)skipped;
	for (int zid = 0; zid < MAX_NR_ZONES; zid++)
		if (nr_zone_taken[zid])
			update_lru_size(lruvec, lru, (enum zone_type)zid, -(int)nr_zone_taken[zid]);
	return nr_taken;
}

/* Frees a compound page whose last reference the putback dropped, lock released. */
static void putback_free_compound(struct pglist_data *pgdat, struct page *page)
	__no_thread_safety_analysis /* drops and retakes the caller's lru_lock */
{
	spin_unlock_irq(&pgdat->lru_lock);
	(*get_compound_page_dtor(page))(page);
	spin_lock_irq(&pgdat->lru_lock);
}

/* Returns an inactive batch to the lists; the list is left holding the pages to free. */
static void putback_inactive_pages(struct lruvec *lruvec, struct list_head *page_list)
	__no_thread_safety_analysis /* the caller holds lru_lock; dropped around putback_lru_page */
{
	struct zone_reclaim_stat *reclaim_stat = &lruvec->reclaim_stat;
	struct pglist_data *pgdat = lruvec->pgdat;
	LIST_HEAD(pages_to_free);

	while (!list_empty(page_list)) {
		struct page *page = list_last_entry(page_list, struct page, lru);
		enum lru_list lru;

		list_del(&page->lru);
		if (unlikely(!page_evictable(page))) {
			spin_unlock_irq(&pgdat->lru_lock);
			putback_lru_page(page);
			spin_lock_irq(&pgdat->lru_lock);
			continue;
		}
		lruvec = mem_cgroup_page_lruvec(page, pgdat);
		SetPageLRU(page);
		lru = page_lru(page);
		add_page_to_lru_list(page, lruvec, lru);
		if (is_active_lru(lru))
			reclaim_stat->recent_rotated[is_file_lru(lru)] += (unsigned long)hpage_nr_pages(page);

		if (put_page_testzero(page)) {
			__ClearPageLRU(page);
			__ClearPageActive(page);
			del_page_from_lru_list(page, lruvec, lru);
			if (unlikely(PageCompound(page)))
				putback_free_compound(pgdat, page);
			else
				list_add(&page->lru, &pages_to_free);
		}
	}
	list_splice(&pages_to_free, page_list);
}

/*
 * Direct reclaimers wait while more pages are isolated than an eighth of
 * the inactive list (the whole list for callers that may not do I/O or
 * enter file systems): many at once would only fight over the same pages.
 */
static bool too_many_isolated(struct pglist_data *pgdat, int file, struct scan_control *sc)
{
	unsigned long inactive, isolated;

	if (current_is_kswapd() || !sane_reclaim(sc))
		return false;
	inactive = node_page_state(pgdat, file ? NR_INACTIVE_FILE : NR_INACTIVE_ANON);
	isolated = node_page_state(pgdat, file ? NR_ISOLATED_FILE : NR_ISOLATED_ANON);
	if ((sc->gfp_mask & (__GFP_IO | __GFP_FS)) == (__GFP_IO | __GFP_FS))
		inactive >>= 3;
	return isolated > inactive;
}

unsigned long shrink_inactive_list(unsigned long nr_to_scan, struct lruvec *lruvec,
				   struct scan_control *sc, enum lru_list lru)
{
	struct pglist_data *pgdat = lruvec->pgdat;
	struct zone_reclaim_stat *reclaim_stat = &lruvec->reclaim_stat;
	int file = is_file_lru(lru);
	bool stalled = false;
	unsigned long nr_scanned, nr_reclaimed, nr_taken;
	struct reclaim_stat stat = {};
	isolate_mode_t mode = sc->may_unmap ? 0 : ISOLATE_MODE_UNMAPPED;
	LIST_HEAD(page_list);

	while (unlikely(too_many_isolated(pgdat, file, sc))) {
		if (stalled)
			return 0;
		msleep(100);
		stalled = true;
		/* Killed while waiting: tell the caller to give up. */
		if (fatal_signal_pending(current))
			return RECLAIM_BATCH_PAGES;
	}

	{
		nv::guard<spinlock_t, nv::irq> g(&pgdat->lru_lock);

		nr_taken = isolate_lru_pages(nr_to_scan, lruvec, &page_list, &nr_scanned, sc, mode,
					     lru);
		__mod_node_page_state(pgdat, (enum node_stat_item)(NR_ISOLATED_ANON + file),
				      (long)nr_taken);
		reclaim_stat->recent_scanned[file] += nr_taken;
		if (global_reclaim(sc))
			__count_vm_events(current_is_kswapd() ? PGSCAN_KSWAPD : PGSCAN_DIRECT,
					  (long)nr_scanned);
	}
	if (nr_taken == 0)
		return 0;

	nr_reclaimed = shrink_page_list(&page_list, pgdat, sc, &stat, false);

	{
		nv::guard<spinlock_t, nv::irq> g(&pgdat->lru_lock);

		if (global_reclaim(sc))
			__count_vm_events(current_is_kswapd() ? PGSTEAL_KSWAPD : PGSTEAL_DIRECT,
					  (long)nr_reclaimed);
		putback_inactive_pages(lruvec, &page_list);
		__mod_node_page_state(pgdat, (enum node_stat_item)(NR_ISOLATED_ANON + file),
				      -(long)nr_taken);
	}
	free_unref_page_list(&page_list);

	/* A batch of nothing but unqueued dirty pages: the flushers are behind. */
	if (stat.nr_unqueued_dirty == nr_taken)
		wakeup_flusher_threads(WB_REASON_VMSCAN);

	sc->nr.dirty += stat.nr_dirty;
	sc->nr.congested += stat.nr_congested;
	sc->nr.unqueued_dirty += stat.nr_unqueued_dirty;
	sc->nr.writeback += stat.nr_writeback;
	sc->nr.immediate += stat.nr_immediate;
	sc->nr.taken += (unsigned int)nr_taken;
	if (file)
		sc->nr.file_taken += (unsigned int)nr_taken;
	return nr_reclaimed;
}

/* Moves an aged batch onto list lru; base pages moved. The list is left holding pages to free. */
static unsigned move_active_pages_to_lru(struct lruvec *lruvec, struct list_head *list,
					 struct list_head *pages_to_free, enum lru_list lru)
	__no_thread_safety_analysis /* the caller holds lru_lock */
{
	struct pglist_data *pgdat = lruvec->pgdat;
	unsigned nr_moved = 0;

	while (!list_empty(list)) {
		struct page *page = list_last_entry(list, struct page, lru);
		int nr_pages;

		lruvec = mem_cgroup_page_lruvec(page, pgdat);
		SetPageLRU(page);
		nr_pages = hpage_nr_pages(page);
		update_lru_size(lruvec, lru, page_zonenum(page), nr_pages);
		list_move(&page->lru, &lruvec->lists[lru]);

		if (put_page_testzero(page)) {
			__ClearPageLRU(page);
			__ClearPageActive(page);
			del_page_from_lru_list(page, lruvec, lru);
			if (unlikely(PageCompound(page)))
				putback_free_compound(pgdat, page);
			else
				list_add(&page->lru, pages_to_free);
		} else {
			nr_moved += (unsigned)nr_pages;
		}
	}
	if (!is_active_lru(lru))
		__count_vm_events(PGDEACTIVATE, nr_moved);
	return nr_moved;
}

void shrink_active_list(unsigned long nr_to_scan, struct lruvec *lruvec, struct scan_control *sc,
			enum lru_list lru)
{
	struct pglist_data *pgdat = lruvec->pgdat;
	struct zone_reclaim_stat *reclaim_stat = &lruvec->reclaim_stat;
	int file = is_file_lru(lru);
	unsigned long nr_taken, nr_scanned, vm_flags;
	unsigned long nr_rotated = 0;
	unsigned nr_activate, nr_deactivate;
	isolate_mode_t mode = sc->may_unmap ? 0 : ISOLATE_MODE_UNMAPPED;
	LIST_HEAD(l_hold);
	LIST_HEAD(l_active);
	LIST_HEAD(l_inactive);

	{
		nv::guard<spinlock_t, nv::irq> g(&pgdat->lru_lock);

		nr_taken = isolate_lru_pages(nr_to_scan, lruvec, &l_hold, &nr_scanned, sc, mode, lru);
		__mod_node_page_state(pgdat, (enum node_stat_item)(NR_ISOLATED_ANON + file),
				      (long)nr_taken);
		reclaim_stat->recent_scanned[file] += nr_taken;
		__count_vm_events(PGREFILL, (long)nr_scanned);
	}

	while (!list_empty(&l_hold)) {
		struct page *page;

		cond_resched();
		page = list_last_entry(&l_hold, struct page, lru);
		list_del(&page->lru);
		if (unlikely(!page_evictable(page))) {
			putback_lru_page(page);
			continue;
		}
		if (page_referenced(page, 0, sc->target_mem_cgroup, &vm_flags)) {
			nr_rotated += (unsigned long)hpage_nr_pages(page);
			/* Executable file pages get one more trip: they are costly to lose. */
			if ((vm_flags & VM_EXEC) && page_is_file_cache(page)) {
				list_add(&page->lru, &l_active);
				continue;
			}
		}
		ClearPageActive(page);
		list_add(&page->lru, &l_inactive);
	}

	{
		nv::guard<spinlock_t, nv::irq> g(&pgdat->lru_lock);

		reclaim_stat->recent_rotated[file] += nr_rotated;
		nr_activate = move_active_pages_to_lru(lruvec, &l_active, &l_hold, lru);
		nr_deactivate = move_active_pages_to_lru(lruvec, &l_inactive, &l_hold,
							 (enum lru_list)(lru - LRU_ACTIVE_ANON));
		__mod_node_page_state(pgdat, (enum node_stat_item)(NR_ISOLATED_ANON + file),
				      -(long)nr_taken);
	}
	free_unref_page_list(&l_hold);
	(void)nr_activate;
	(void)nr_deactivate;
}

} /* extern "C" */
