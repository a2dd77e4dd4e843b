// SPDX-License-Identifier: GPL-2.0
/*
 * Reclaiming an isolated batch of inactive pages, page by page: the
 * reference test, write-out of dirty pages, and removal from the page
 * cache with a shadow entry left for working-set detection. There is no
 * swap: a swap-backed page that is not yet in the swap cache cannot get a
 * slot and is activated, and mapped pages are not unmapped by reclaim (the
 * reverse map has no unmap walk), so they count as unmap failures.
 */
#include <norva/fs.h>
#include <norva/guard.h>
#include <norva/mm.h>
#include <norva/mm_inline.h>
#include <norva/page_ref.h>
#include <norva/pagemap.h>
#include <norva/printk.h>
#include <norva/rmap.h>
#include <norva/sched.h>
#include <norva/vmstat.h>
#include <norva/workingset.h>
#include <norva/writeback.h>

#include "vmscan_internal.h"

enum page_references {
	PAGEREF_RECLAIM,
	PAGEREF_RECLAIM_CLEAN,
	PAGEREF_KEEP,
	PAGEREF_ACTIVATE,
};

typedef enum {
	PAGE_KEEP,     /* keep, locked */
	PAGE_ACTIVATE, /* activate */
	PAGE_SUCCESS,  /* write started or done */
	PAGE_CLEAN,    /* turned out clean: go on freeing it */
} pageout_t;

static inline bool page_has_private(struct page *page)
{
	return PagePrivate(page) || PagePrivate2(page);
}

/* Lazily freed: anonymous without swap backing (MADV_FREE). */
static inline bool page_is_lazyfree(struct page *page)
{
	return PageAnon(page) && !PageSwapBacked(page);
}

/* Asks the file system to drop the page's private data; true when it is gone. */
static bool release_page_private(struct page *page, gfp_t gfp_mask)
{
	struct address_space *mapping = page->mapping;

	if (PageWriteback(page))
		return false;
	if (mapping && mapping->a_ops->releasepage)
		return mapping->a_ops->releasepage(page, gfp_mask) != 0;
	return false;
}

static enum page_references page_check_references(struct page *page, struct scan_control *sc)
{
	unsigned long vm_flags = 0;
	int referenced_ptes, referenced_page;

	referenced_ptes = page_referenced(page, 1, sc->target_mem_cgroup, &vm_flags);
	referenced_page = TestClearPageReferenced(page);

	if (vm_flags & VM_LOCKED)
		return PAGEREF_RECLAIM;
	if (referenced_ptes) {
		if (PageSwapBacked(page))
			return PAGEREF_ACTIVATE;
		SetPageReferenced(page);
		if (referenced_page || referenced_ptes > 1)
			return PAGEREF_ACTIVATE;
		if (vm_flags & VM_EXEC)
			return PAGEREF_ACTIVATE;
		return PAGEREF_KEEP;
	}
	if (referenced_page && !PageSwapBacked(page))
		return PAGEREF_RECLAIM_CLEAN;
	return PAGEREF_RECLAIM;
}

/* The isolation reference and the cache's: nobody else may hold the page. */
static bool is_page_cache_freeable(struct page *page)
{
	return page_count(page) - (page_has_private(page) ? 1 : 0) == 2;
}

static bool may_write_to_inode(struct inode *inode)
{
	/* Nothing here reports write congestion: every inode may be written. */
	return true;
}

static void handle_write_error(struct address_space *mapping, struct page *page, int error)
{
	lock_page(page);
	if (page_mapping(page) == mapping)
		mapping_set_error(mapping, error);
	unlock_page(page);
}

static pageout_t pageout(struct page *page, struct address_space *mapping, struct scan_control *sc)
{
	struct writeback_control wbc = {};
	int res;

	if (!is_page_cache_freeable(page))
		return PAGE_KEEP;
	if (!mapping)
		return PAGE_KEEP;
	if (!mapping->a_ops->writepage)
		return PAGE_ACTIVATE;
	if (!may_write_to_inode(mapping->host))
		return PAGE_KEEP;
	if (!clear_page_dirty_for_io(page))
		return PAGE_CLEAN;

	wbc.sync_mode = WB_SYNC_NONE;
	wbc.nr_to_write = (long)RECLAIM_BATCH_PAGES;
	wbc.range_start = 0;
	wbc.range_end = LLONG_MAX;
	wbc.for_reclaim = 1;
	SetPageReclaim(page);
	res = mapping->a_ops->writepage(page, &wbc);
	/* A write error stays in the mapping for fsync; the page goes on as written. */
	if (res < 0)
		handle_write_error(mapping, page, res);
	if (res == AOP_WRITEPAGE_ACTIVATE) {
		ClearPageReclaim(page);
		return PAGE_ACTIVATE;
	}
	if (!PageWriteback(page))
		ClearPageReclaim(page);
	inc_node_page_state(page, NR_VMSCAN_WRITE);
	return PAGE_SUCCESS;
}

/* Takes a locked page out of its mapping when only the caller holds it; 1 when done. */
static int __remove_mapping(struct address_space *mapping, struct page *page, bool reclaimed)
{
	void (*freepage)(struct page *);
	void *shadow = nullptr;
	int expected = 2;

	BUG_ON(!PageLocked(page));
	BUG_ON(mapping != page_mapping(page));

	{
		nv::guard<spinlock_t, nv::irqsave> g(&mapping->i_pages.xa_lock);

		/* A lockless lookup that raced sees a count of 0 and retries. */
		if (!page_ref_freeze(page, expected))
			return 0;
		if (unlikely(PageDirty(page))) {
			page_ref_unfreeze(page, expected);
			return 0;
		}
		if (PageSwapCache(page)) {
			/* No swap cache exists without a swap device. */
			page_ref_unfreeze(page, expected);
			return 0;
		}
		freepage = mapping->a_ops->freepage;
		if (reclaimed && page_is_file_cache(page) && !test_bit(AS_EXITING, &mapping->flags))
			shadow = workingset_eviction(mapping, page);
		__delete_from_page_cache(page, shadow);
	}
	if (freepage)
		freepage(page);
	return 1;
}

extern "C" {

int remove_mapping(struct address_space *mapping, struct page *page)
{
	if (__remove_mapping(mapping, page, false)) {
		/* The caller's reference, which the freeze took away, comes back. */
		page_ref_unfreeze(page, 1);
		return 1;
	}
	return 0;
}

unsigned long shrink_page_list(struct list_head *page_list, struct pglist_data *pgdat,
			       struct scan_control *sc, struct reclaim_stat *stat,
			       bool force_reclaim)
{
	LIST_HEAD(ret_pages);
	LIST_HEAD(free_pages);
	unsigned nr_unqueued_dirty = 0, nr_dirty = 0, nr_congested = 0, nr_reclaimed = 0;
	unsigned nr_writeback = 0, nr_immediate = 0, nr_ref_keep = 0, nr_unmap_fail = 0;
	unsigned pgactivate = 0;

	cond_resched();
	while (!list_empty(page_list)) {
		struct address_space *mapping;
		struct page *page;
		enum page_references references = PAGEREF_RECLAIM;
		bool dirty, writeback;

		cond_resched();
		page = list_last_entry(page_list, struct page, lru);
		list_del(&page->lru);

		if (!trylock_page(page))
			goto keep;
		sc->nr_scanned++;
		if (unlikely(!page_evictable(page)))
			goto activate_locked;
		if (!sc->may_unmap && page_mapped(page))
			goto keep_locked;
		/* Mapped and swap-cache pages cost more to reclaim: they count twice. */
		if ((page_mapped(page) || PageSwapCache(page)) && !page_is_lazyfree(page))
			sc->nr_scanned++;

		if (PageSwapBacked(page) || page_is_lazyfree(page)) {
			dirty = writeback = false;
		} else {
			dirty = PageDirty(page);
			writeback = PageWriteback(page);
			mapping = page_mapping(page);
			if (page_has_private(page) && mapping && mapping->a_ops->is_dirty_writeback)
				mapping->a_ops->is_dirty_writeback(page, &dirty, &writeback);
		}
		if (dirty || writeback)
			nr_dirty++;
		if (dirty && !writeback)
			nr_unqueued_dirty++;
		mapping = page_mapping(page);
		if (writeback && PageReclaim(page))
			nr_congested++;

		if (PageWriteback(page)) {
			if (current_is_kswapd() && PageReclaim(page) &&
			    test_bit(PGDAT_WRITEBACK, &pgdat->flags)) {
				nr_immediate++;
				goto activate_locked;
			}
			/* Rotated to the inactive tail when its writeback ends. */
			SetPageReclaim(page);
			nr_writeback++;
			goto activate_locked;
		}

		if (!force_reclaim)
			references = page_check_references(page, sc);
		switch (references) {
		case PAGEREF_ACTIVATE:
			goto activate_locked;
		case PAGEREF_KEEP:
			nr_ref_keep++;
			goto keep_locked;
		case PAGEREF_RECLAIM:
		case PAGEREF_RECLAIM_CLEAN:
			break;
		}

		if (PageAnon(page) && PageSwapBacked(page) && !PageSwapCache(page)) {
			if (!(sc->gfp_mask & __GFP_IO))
				goto keep_locked;
			/* No swap device: the page has nowhere to go. */
			goto activate_locked;
		}
		if (PageHead(page) && !(PageAnon(page) && PageSwapBacked(page))) {
			/* Huge file pages are not split by reclaim here. */
			goto keep_locked;
		}

		if (page_mapped(page)) {
			nr_unmap_fail++;
			goto activate_locked;
		}

		if (PageDirty(page)) {
			bool may_enter_fs = (sc->gfp_mask & __GFP_FS) ||
					    (PageSwapCache(page) && (sc->gfp_mask & __GFP_IO));

			if (page_is_file_cache(page) &&
			    (!current_is_kswapd() || !PageReclaim(page) ||
			     !test_bit(PGDAT_DIRTY, &pgdat->flags))) {
				/* Left to the flushers; freed once written and rotated back. */
				inc_node_page_state(page, NR_VMSCAN_IMMEDIATE);
				SetPageReclaim(page);
				goto activate_locked;
			}
			if (references == PAGEREF_RECLAIM_CLEAN || !may_enter_fs || !sc->may_writepage)
				goto keep_locked;

			switch (pageout(page, mapping, sc)) {
			case PAGE_KEEP:
				goto keep_locked;
			case PAGE_ACTIVATE:
				goto activate_locked;
			case PAGE_SUCCESS:
				if (PageWriteback(page) || PageDirty(page))
					goto keep;
				if (!trylock_page(page))
					goto keep;
				if (PageDirty(page) || PageWriteback(page))
					goto keep_locked;
				mapping = page_mapping(page);
				break;
			case PAGE_CLEAN:
				break;
			}
		}

		if (page_has_private(page)) {
			if (!release_page_private(page, sc->gfp_mask))
				goto activate_locked;
			if (!mapping && page_count(page) == 1) {
				unlock_page(page);
				if (put_page_testzero(page))
					goto free_it;
				/* Its last holder frees it. */
				nr_reclaimed++;
				continue;
			}
		}

		if (page_is_lazyfree(page)) {
			if (!page_ref_freeze(page, 1))
				goto keep_locked;
			if (PageDirty(page)) {
				page_ref_unfreeze(page, 1);
				goto keep_locked;
			}
			count_vm_event(PGLAZYFREED);
		} else if (!mapping || !__remove_mapping(mapping, page, true)) {
			goto keep_locked;
		}
		/* Nobody else can see the page now. */
		__ClearPageLocked(page);
free_it:
		nr_reclaimed++;
		list_add(&page->lru, &free_pages);
		continue;

activate_locked:
		if (!PageMlocked(page)) {
			SetPageActive(page);
			pgactivate++;
		}
keep_locked:
		unlock_page(page);
keep:
		list_add(&page->lru, &ret_pages);
	}

	free_unref_page_list(&free_pages);
	list_splice(&ret_pages, page_list);
	count_vm_events(PGACTIVATE, pgactivate);
	if (stat) {
		stat->nr_dirty = nr_dirty;
		stat->nr_congested = nr_congested;
		stat->nr_unqueued_dirty = nr_unqueued_dirty;
		stat->nr_writeback = nr_writeback;
		stat->nr_immediate = nr_immediate;
		stat->nr_activate = pgactivate;
		stat->nr_ref_keep = nr_ref_keep;
		stat->nr_unmap_fail = nr_unmap_fail;
	}
	return nr_reclaimed;
}

unsigned long reclaim_clean_pages_from_list(struct zone *zone, struct list_head *page_list)
{
	struct scan_control sc = {};
	unsigned long ret;
	struct page *page, *next;
	LIST_HEAD(clean_pages);

	sc.gfp_mask = GFP_KERNEL;
	sc.priority = RECLAIM_START_PRIORITY;
	sc.may_unmap = 1;
	list_for_each_entry_safe(page, next, page_list, lru) {
		if (page_is_file_cache(page) && !PageDirty(page) &&
		    ((unsigned long)page->mapping & 3) != 2 && !PageUnevictable(page)) {
			ClearPageActive(page);
			list_move(&page->lru, &clean_pages);
		}
	}
	ret = shrink_page_list(&clean_pages, zone->zone_pgdat, &sc, nullptr, true);
	list_splice(&clean_pages, page_list);
	mod_node_page_state(zone->zone_pgdat, NR_ISOLATED_FILE, -(long)ret);
	return ret;
}

} /* extern "C" */
