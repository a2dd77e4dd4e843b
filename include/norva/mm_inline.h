/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Putting pages on and taking them off the node's LRU lists with the list
 * sizes kept: each list's size is the node counter NR_LRU_BASE + lru and,
 * per zone, NR_ZONE_LRU_BASE + lru. Callers hold the node's lru_lock.
 */
#ifndef _NORVA_MM_INLINE_H
#define _NORVA_MM_INLINE_H

#include <norva/list.h>
#include <norva/mm.h>
#include <norva/mmzone.h>
#include <norva/page-flags.h>
#include <norva/vmstat.h>

/* Base pages a list entry stands for: 512 for a huge page's head. */
static inline int hpage_nr_pages(struct page *page)
{
	return PageHead(page) ? 512 : 1;
}

/* 0 for the anonymous (swap-backed) lists, 1 for the file lists. */
static inline int page_is_file_cache(struct page *page)
{
	return !PageSwapBacked(page);
}

static inline bool is_file_lru(enum lru_list lru)
{
	return lru == LRU_INACTIVE_FILE || lru == LRU_ACTIVE_FILE;
}

static inline bool is_active_lru(enum lru_list lru)
{
	return lru == LRU_ACTIVE_ANON || lru == LRU_ACTIVE_FILE;
}

/* The inactive list of the page's kind. */
static inline enum lru_list page_lru_base_type(struct page *page)
{
	return page_is_file_cache(page) ? LRU_INACTIVE_FILE : LRU_INACTIVE_ANON;
}

/* The list a page belongs on, from its flags. */
static inline enum lru_list page_lru(struct page *page)
{
	if (PageUnevictable(page))
		return LRU_UNEVICTABLE;
	return (enum lru_list)(page_lru_base_type(page) + (PageActive(page) ? 1 : 0));
}

/* Adds nr_pages of a zone to the size of list lru. */
static inline void update_lru_size(struct lruvec *lruvec, enum lru_list lru, enum zone_type zid,
				   int nr_pages)
{
	__mod_node_page_state(lruvec->pgdat, (enum node_stat_item)((int)NR_LRU_BASE + (int)lru), nr_pages);
	__mod_zone_page_state(&lruvec->pgdat->node_zones[zid],
			      (enum zone_stat_item)((int)NR_ZONE_LRU_BASE + (int)lru), nr_pages);
}

static inline void add_page_to_lru_list(struct page *page, struct lruvec *lruvec,
					enum lru_list lru)
{
	update_lru_size(lruvec, lru, page_zonenum(page), hpage_nr_pages(page));
	list_add(&page->lru, &lruvec->lists[lru]);
}

static inline void add_page_to_lru_list_tail(struct page *page, struct lruvec *lruvec,
					     enum lru_list lru)
{
	update_lru_size(lruvec, lru, page_zonenum(page), hpage_nr_pages(page));
	list_add_tail(&page->lru, &lruvec->lists[lru]);
}

static inline void del_page_from_lru_list(struct page *page, struct lruvec *lruvec,
					  enum lru_list lru)
{
	list_del(&page->lru);
	update_lru_size(lruvec, lru, page_zonenum(page), -hpage_nr_pages(page));
}

/* The lruvec of a node; one per node while memory cgroups do not exist. */
static inline struct lruvec *mem_cgroup_page_lruvec(struct page *page, struct pglist_data *pgdat)
{
	return &pgdat->lruvec;
}

#endif /* _NORVA_MM_INLINE_H */
