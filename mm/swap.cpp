// SPDX-License-Identifier: GPL-2.0
/*
 * Releasing pages whose last reference is dropped, and the least of the
 * LRU lists the page cache needs: cached pages join the node's file LRU
 * (or the unevictable list for unevictable mappings), move to the active
 * list on their second access, and leave the lists when they are freed.
 * Memory cgroups do not exist yet, so a page is charged to none.
 */
#include <norva/export.h>
#include <norva/guard.h>
#include <norva/mm.h>
#include <norva/mm_inline.h>
#include <norva/mmdebug.h>
#include <norva/mmzone.h>
#include <norva/pagemap.h>
#include <norva/workingset.h>

/* Takes a page off its LRU list as its last reference goes. */
static void __page_cache_release(struct page *page)
{
	if (PageLRU(page)) {
		struct pglist_data *pgdat = page_pgdat(page);
		nv::guard<spinlock_t, nv::irqsave> g(&pgdat->lru_lock);

		__ClearPageLRU(page);
		del_page_from_lru_list(page, &pgdat->lruvec, page_lru(page));
		__ClearPageActive(page);
		__ClearPageUnevictable(page);
	}
}

extern "C" {

void __put_page(struct page *page)
{
	if (unlikely(PageCompound(page))) {
		/* A compound page goes through its destructor (set by its owner). */
		compound_page_dtor *dtor = get_compound_page_dtor(page);

		dtor(page);
		return;
	}
	__page_cache_release(page);
	free_unref_page(page);
}
EXPORT_SYMBOL(__put_page);

void lru_cache_add(struct page *page)
{
	struct pglist_data *pgdat = page_pgdat(page);
	struct address_space *mapping = page_mapping(page);

	VM_BUG_ON_PAGE(PageLRU(page), page);
	if (mapping_unevictable(mapping)) {
		ClearPageActive(page);
		SetPageUnevictable(page);
	}
	nv::guard<spinlock_t, nv::irqsave> g(&pgdat->lru_lock);
	SetPageLRU(page);
	add_page_to_lru_list(page, &pgdat->lruvec, page_lru(page));
}
EXPORT_SYMBOL(lru_cache_add);

bool page_evictable(struct page *page)
{
	return !mapping_unevictable(page_mapping(page)) && !PageMlocked(page);
}

int isolate_lru_page(struct page *page)
{
	struct pglist_data *pgdat = page_pgdat(page);

	if (!PageLRU(page))
		return -EBUSY;
	nv::guard<spinlock_t, nv::irqsave> g(&pgdat->lru_lock);
	if (!PageLRU(page))
		return -EBUSY;
	get_page(page);
	ClearPageLRU(page);
	del_page_from_lru_list(page, &pgdat->lruvec, page_lru(page));
	return 0;
}

void putback_lru_page(struct page *page)
{
	struct pglist_data *pgdat = page_pgdat(page);

	VM_BUG_ON_PAGE(PageLRU(page), page);
	if (page_evictable(page)) {
		ClearPageUnevictable(page);
	} else {
		ClearPageActive(page);
		SetPageUnevictable(page);
	}
	{
		nv::guard<spinlock_t, nv::irqsave> g(&pgdat->lru_lock);
		SetPageLRU(page);
		add_page_to_lru_list(page, &pgdat->lruvec, page_lru(page));
	}
	put_page(page);
}

void mark_page_lazyfree(struct page *page)
{
	if (PageLRU(page) || !PageAnon(page) || !PageSwapBacked(page) || PageSwapCache(page) ||
	    PageUnevictable(page))
		return;
	ClearPageActive(page);
	ClearPageReferenced(page);
	ClearPageSwapBacked(page);
}

/*
 * The two-touch rule: a first access marks the page referenced, a second
 * moves an inactive page on the LRU to the active list.
 */
void mark_page_accessed(struct page *page)
{
	page = compound_head(page);
	if (!PageActive(page) && !PageUnevictable(page) && PageReferenced(page)) {
		if (PageLRU(page)) {
			struct pglist_data *pgdat = page_pgdat(page);
			nv::guard<spinlock_t, nv::irqsave> g(&pgdat->lru_lock);

			if (PageLRU(page) && !PageActive(page) && !PageUnevictable(page)) {
				del_page_from_lru_list(page, &pgdat->lruvec, page_lru(page));
				SetPageActive(page);
				add_page_to_lru_list(page, &pgdat->lruvec, page_lru(page));
				__count_vm_event(PGACTIVATE);
			}
		} else {
			SetPageActive(page);
		}
		if (!PageSwapBacked(page))
			workingset_activation(page);
		ClearPageReferenced(page);
	} else if (!PageReferenced(page)) {
		SetPageReferenced(page);
	}
}
EXPORT_SYMBOL(mark_page_accessed);

} /* extern "C" */
