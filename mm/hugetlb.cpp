// SPDX-License-Identifier: GPL-2.0
/*
 * The huge-page pool: 2 MiB compound pages taken from the page allocator
 * and kept on the size state's free lists, handed out to mappings and
 * files, surplus pages allocated on demand up to the overcommit limit, and
 * the growing and shrinking of the pool. One memory node exists, so every
 * node cursor gives node 0.
 */
#include <norva/compiler.h>
#include <norva/gfp.h>
#include <norva/guard.h>
#include <norva/highmem.h>
#include <norva/hugetlb.h>
#include <norva/memblock.h>
#include <norva/mm.h>
#include <norva/page-flags.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/vmstat.h>
#include <asm/cacheflush.h>

extern "C" {

struct hstate hstates[HUGE_MAX_HSTATE];
unsigned int default_hstate_idx;
int hugetlb_max_hstate;
unsigned int minimum_order = UINT_MAX;
DEFINE_SPINLOCK(hugetlb_lock);

} /* extern "C" */

/* Pool growth asks the one node only; every huge-page request is compound and may fail quietly. */
#define HUGETLB_ALLOC_FLAGS (__GFP_COMP | __GFP_RETRY_MAYFAIL | __GFP_NOWARN)

/* The active flag: the page is in use and owned by a mapping or a file. */
static inline void clear_page_huge_active(struct page *page)
{
	ClearPagePrivate(&page[1]);
}

/* Temporary pages were allocated outside the pool and never count in it. */
static inline bool PageHugeTemporary(struct page *page)
{
	return PageHuge(page) && page[2].mapping == (struct address_space *)~0UL;
}

static inline void SetPageHugeTemporary(struct page *page)
{
	page[2].mapping = (struct address_space *)~0UL;
}

static inline void ClearPageHugeTemporary(struct page *page)
{
	page[2].mapping = TAIL_MAPPING;
}

/* The freed mark: the page sits on a free list. */
static inline bool PageHugeFreed(struct page *head)
{
	return page_private(head + 4) == ~0UL;
}

static inline void SetPageHugeFreed(struct page *head)
{
	set_page_private(head + 4, ~0UL);
}

static inline void ClearPageHugeFreed(struct page *head)
{
	set_page_private(head + 4, 0);
}

/* The node cursors: one node, so both always give node 0. */
static int hstate_next_node_to_alloc(struct hstate *h, nodemask_t *nodes_allowed)
{
	h->next_nid_to_alloc = 0;
	return 0;
}

static int hstate_next_node_to_free(struct hstate *h, nodemask_t *nodes_allowed)
{
	h->next_nid_to_free = 0;
	return 0;
}

extern "C" {

struct hstate *size_to_hstate(unsigned long size)
{
	for (int i = 0; i < hugetlb_max_hstate; i++)
		if (huge_page_size(&hstates[i]) == size)
			return &hstates[i];
	return NULL;
}

int PageHeadHuge(struct page *page)
{
	if (!PageHead(page))
		return 0;
	return get_compound_page_dtor(page) == free_huge_page;
}

bool page_huge_active(struct page *page)
{
	return PageHeadHuge(page) && PagePrivate(&page[1]);
}

void set_page_huge_active(struct page *page)
{
	SetPagePrivate(&page[1]);
}

pgoff_t hugetlb_basepage_index(struct page *page)
{
	struct page *head = compound_head(page);

	return (head->index << compound_order(head)) + (pgoff_t)(page - head);
}

unsigned long hugetlb_total_pages(void)
{
	unsigned long nr = 0;

	for (int i = 0; i < hugetlb_max_hstate; i++)
		nr += hstates[i].nr_huge_pages * pages_per_huge_page(&hstates[i]);
	return nr;
}

void enqueue_huge_page(struct hstate *h, struct page *page)
{
	int nid = page_to_nid(page);

	list_move(&page->lru, &h->hugepage_freelists[nid]);
	h->free_huge_pages++;
	h->free_huge_pages_node[nid]++;
	SetPageHugeFreed(page);
}

} /* extern "C" */

static struct page *dequeue_huge_page_node_exact(struct hstate *h, int nid)
	__requires(hugetlb_lock)
{
	struct page *page;

	if (list_empty(&h->hugepage_freelists[nid]))
		return NULL;
	page = list_first_entry(&h->hugepage_freelists[nid], struct page, lru);
	list_move(&page->lru, &h->hugepage_activelist);
	init_page_count(page);
	ClearPageHugeFreed(page);
	h->free_huge_pages--;
	h->free_huge_pages_node[nid]--;
	return page;
}

extern "C" {

struct page *dequeue_huge_page_nodemask(struct hstate *h, gfp_t gfp_mask, int nid,
					nodemask_t *nmask)
{
	/* The zone list of the one node: its free list is the only one. */
	return dequeue_huge_page_node_exact(h, 0);
}

void update_and_free_page(struct hstate *h, struct page *page)
{
	int nid = page_to_nid(page);

	h->nr_huge_pages--;
	h->nr_huge_pages_node[nid]--;
	for (unsigned int i = 0; i < pages_per_huge_page(h); i++)
		page[i].flags &= ~(1UL << PG_locked | 1UL << PG_error | 1UL << PG_referenced |
				   1UL << PG_dirty | 1UL << PG_active | 1UL << PG_private |
				   1UL << PG_writeback);
	set_compound_page_dtor(page, NULL_COMPOUND_DTOR);
	ClearPageHugeFreed(page);
	init_page_count(page);
	__free_pages(page, huge_page_order(h));
}

void free_huge_page(struct page *page)
{
	struct hstate *h = page_hstate(page);
	int nid = page_to_nid(page);
	struct hugepage_subpool *spool = subpool_of_page(page);
	bool restore_reserve;

	set_page_private(page, 0);
	page->mapping = NULL;
	restore_reserve = PagePrivate(page);
	ClearPagePrivate(page);
	/* A page that used no reservation returns to its subpool, which may keep one. */
	if (!restore_reserve && hugepage_subpool_put_pages(spool, 1) == 0)
		restore_reserve = true;

	nv::guard<spinlock_t> g(&hugetlb_lock);
	clear_page_huge_active(page);
	if (restore_reserve)
		h->resv_huge_pages++;
	if (PageHugeTemporary(page)) {
		list_del(&page->lru);
		ClearPageHugeTemporary(page);
		update_and_free_page(h, page);
	} else if (h->surplus_huge_pages_node[nid]) {
		/* Surplus pages leave the pool as soon as they are freed. */
		list_del(&page->lru);
		update_and_free_page(h, page);
		h->surplus_huge_pages--;
		h->surplus_huge_pages_node[nid]--;
	} else {
		enqueue_huge_page(h, page);
	}
}

} /* extern "C" */

static void prep_new_huge_page(struct hstate *h, struct page *page, int nid)
{
	INIT_LIST_HEAD(&page->lru);
	set_compound_page_dtor(page, HUGETLB_PAGE_DTOR);
	nv::guard<spinlock_t> g(&hugetlb_lock);
	h->nr_huge_pages++;
	h->nr_huge_pages_node[nid]++;
	ClearPageHugeFreed(page);
}

static struct page *alloc_buddy_huge_page(struct hstate *h, gfp_t gfp_mask, int nid,
					  nodemask_t *nmask)
{
	struct page *page;

	gfp_mask |= HUGETLB_ALLOC_FLAGS;
	if (nid == NUMA_NO_NODE)
		nid = 0;
	page = __alloc_pages_nodemask(gfp_mask, huge_page_order(h), nid, nmask);
	count_vm_event(page ? HTLB_BUDDY_PGALLOC : HTLB_BUDDY_PGALLOC_FAIL);
	return page;
}

extern "C" {

struct page *alloc_fresh_huge_page(struct hstate *h, gfp_t gfp_mask, int nid, nodemask_t *nmask)
{
	struct page *page = alloc_buddy_huge_page(h, gfp_mask, nid, nmask);

	if (!page)
		return NULL;
	prep_new_huge_page(h, page, page_to_nid(page));
	return page;
}

int alloc_pool_huge_page(struct hstate *h, nodemask_t *nodes_allowed)
{
	gfp_t gfp_mask = GFP_HIGHUSER | __GFP_THISNODE;
	int node = hstate_next_node_to_alloc(h, nodes_allowed);
	struct page *page = alloc_fresh_huge_page(h, gfp_mask, node, nodes_allowed);

	if (!page)
		return 0;
	/* The first put runs free_huge_page, which enqueues the page. */
	put_page(page);
	return 1;
}

int free_pool_huge_page(struct hstate *h, nodemask_t *nodes_allowed, bool acct_surplus)
{
	int node = hstate_next_node_to_free(h, nodes_allowed);
	struct page *page;

	if (acct_surplus && !h->surplus_huge_pages_node[node])
		return 0;
	if (list_empty(&h->hugepage_freelists[node]))
		return 0;
	page = list_first_entry(&h->hugepage_freelists[node], struct page, lru);
	list_del(&page->lru);
	h->free_huge_pages--;
	h->free_huge_pages_node[node]--;
	if (acct_surplus) {
		h->surplus_huge_pages--;
		h->surplus_huge_pages_node[node]--;
	}
	update_and_free_page(h, page);
	return 1;
}

} /* extern "C" */

/* Moves one page between the persistent pool and the surplus (delta -1 or +1). */
static int adjust_pool_surplus(struct hstate *h, nodemask_t *nodes_allowed, int delta)
	__requires(hugetlb_lock)
{
	int node;

	if (delta < 0) {
		node = hstate_next_node_to_alloc(h, nodes_allowed);
		if (!h->surplus_huge_pages_node[node])
			return 0;
	} else {
		node = hstate_next_node_to_free(h, nodes_allowed);
		if (h->surplus_huge_pages_node[node] >= h->nr_huge_pages_node[node])
			return 0;
	}
	h->surplus_huge_pages += (unsigned long)(long)delta;
	h->surplus_huge_pages_node[node] += (unsigned int)delta;
	return 1;
}

#define persistent_huge_pages(h) ((h)->nr_huge_pages - (h)->surplus_huge_pages)

/* Frees the free pages of low memory while the floor is below the pool. */
static void try_to_free_low(struct hstate *h, unsigned long count, nodemask_t *nodes_allowed)
	__requires(hugetlb_lock)
{
	for (int i = 0; i < MAX_NUMNODES; i++) {
		struct page *page, *next;
		struct list_head *freel = &h->hugepage_freelists[i];

		list_for_each_entry_safe (page, next, freel, lru) {
			if (count >= h->nr_huge_pages)
				return;
			if (PageHighMem(page))
				continue;
			list_del(&page->lru);
			update_and_free_page(h, page);
			h->free_huge_pages--;
			h->free_huge_pages_node[page_to_nid(page)]--;
		}
	}
}

extern "C" {

unsigned long set_max_huge_pages(struct hstate *h, unsigned long count, nodemask_t *nodes_allowed)
{
	unsigned long min_count, ret;

	spin_lock(&hugetlb_lock);
	while (h->surplus_huge_pages && count > persistent_huge_pages(h)) {
		if (!adjust_pool_surplus(h, nodes_allowed, -1))
			break;
	}
	while (count > persistent_huge_pages(h)) {
		int ok;

		spin_unlock(&hugetlb_lock);
		cond_resched();
		ok = alloc_pool_huge_page(h, nodes_allowed);
		spin_lock(&hugetlb_lock);
		if (!ok || signal_pending(current))
			break;
	}

	/* Pages in use or promised stay; the rest may go. */
	min_count = h->resv_huge_pages + h->nr_huge_pages - h->free_huge_pages;
	if (min_count < count)
		min_count = count;
	try_to_free_low(h, min_count, nodes_allowed);
	while (min_count < persistent_huge_pages(h)) {
		if (!free_pool_huge_page(h, nodes_allowed, false))
			break;
		__cond_resched_lock(&hugetlb_lock);
	}
	while (count < persistent_huge_pages(h)) {
		if (!adjust_pool_surplus(h, nodes_allowed, 1))
			break;
	}
	ret = persistent_huge_pages(h);
	spin_unlock(&hugetlb_lock);
	return ret;
}

struct page *alloc_surplus_huge_page(struct hstate *h, gfp_t gfp_mask, int nid, nodemask_t *nmask)
{
	struct page *page;

	if (hstate_is_gigantic(h))
		return NULL;
	{
		nv::guard<spinlock_t> g(&hugetlb_lock);
		if (h->surplus_huge_pages >= h->nr_overcommit_huge_pages)
			return NULL;
	}
	page = alloc_fresh_huge_page(h, gfp_mask, nid, nmask);
	if (!page)
		return NULL;
	spin_lock(&hugetlb_lock);
	if (h->surplus_huge_pages >= h->nr_overcommit_huge_pages) {
		/* The limit was reached meanwhile: the page goes straight back. */
		SetPageHugeTemporary(page);
		spin_unlock(&hugetlb_lock);
		put_page(page);
		return NULL;
	}
	h->surplus_huge_pages++;
	h->surplus_huge_pages_node[page_to_nid(page)]++;
	spin_unlock(&hugetlb_lock);
	return page;
}

} /* extern "C" */

/* A page for a migration target, outside the pool. */
static struct page *alloc_migrate_huge_page(struct hstate *h, gfp_t gfp_mask, int nid,
					    nodemask_t *nmask)
{
	struct page *page;

	if (hstate_is_gigantic(h))
		return NULL;
	page = alloc_fresh_huge_page(h, gfp_mask, nid, nmask);
	if (!page)
		return NULL;
	SetPageHugeTemporary(page);
	return page;
}

extern "C" {

int gather_surplus_pages(struct hstate *h, int delta)
{
	struct list_head surplus_list;
	struct page *page, *tmp;
	int ret, needed, allocated;
	bool alloc_ok = true;

	needed = (int)(h->resv_huge_pages + delta - h->free_huge_pages);
	if (needed <= 0) {
		h->resv_huge_pages += delta;
		return 0;
	}
	allocated = 0;
	INIT_LIST_HEAD(&surplus_list);
	ret = -ENOMEM;
	for (;;) {
		spin_unlock(&hugetlb_lock);
		for (int i = 0; i < needed; i++) {
			page = alloc_surplus_huge_page(h, htlb_alloc_mask(h), NUMA_NO_NODE, NULL);
			if (!page) {
				alloc_ok = false;
				break;
			}
			list_add(&page->lru, &surplus_list);
			cond_resched();
		}
		allocated += needed;
		spin_lock(&hugetlb_lock);
		needed = (int)(h->resv_huge_pages + delta - (h->free_huge_pages + allocated));
		if (needed > 0) {
			if (alloc_ok)
				continue;
			goto free;
		}
		break;
	}

	/* Reserve first, so no other task takes the new pages. */
	needed += allocated;
	h->resv_huge_pages += delta;
	ret = 0;
	list_for_each_entry_safe (page, tmp, &surplus_list, lru) {
		if ((--needed) < 0)
			break;
		/* The allocation reference goes; the page joins the free list. */
		put_page_testzero(page);
		enqueue_huge_page(h, page);
	}
free:
	spin_unlock(&hugetlb_lock);
	/* Extra pages go back through free_huge_page, which drops them as surplus. */
	list_for_each_entry_safe (page, tmp, &surplus_list, lru)
		put_page(page);
	spin_lock(&hugetlb_lock);
	return ret;
}

void return_unused_surplus_pages(struct hstate *h, unsigned long unused_resv_pages)
{
	unsigned long nr_pages = unused_resv_pages < h->surplus_huge_pages ? unused_resv_pages
									  : h->surplus_huge_pages;

	while (nr_pages--) {
		h->resv_huge_pages--;
		unused_resv_pages--;
		if (!free_pool_huge_page(h, NULL, true))
			break;
		__cond_resched_lock(&hugetlb_lock);
	}
	h->resv_huge_pages -= unused_resv_pages;
}

int hugetlb_acct_memory(struct hstate *h, long delta)
{
	nv::guard<spinlock_t> g(&hugetlb_lock);

	if (delta > 0) {
		if (gather_surplus_pages(h, (int)delta) < 0)
			return -ENOMEM;
		/* The free pages of the nodes the task may use (here: all of them). */
		if ((unsigned long)delta > h->free_huge_pages_node[0]) {
			return_unused_surplus_pages(h, (unsigned long)delta);
			return -ENOMEM;
		}
	}
	if (delta < 0)
		return_unused_surplus_pages(h, (unsigned long)-delta);
	return 0;
}

/* ---- Migration and contiguous-range support ------------------------ */

struct page *alloc_huge_page_node(struct hstate *h, int nid)
{
	gfp_t gfp_mask = htlb_alloc_mask(h);
	struct page *page = NULL;

	if (nid != NUMA_NO_NODE)
		gfp_mask |= __GFP_THISNODE;
	{
		nv::guard<spinlock_t> g(&hugetlb_lock);
		if (h->free_huge_pages - h->resv_huge_pages > 0)
			page = dequeue_huge_page_nodemask(h, gfp_mask, nid, NULL);
	}
	if (!page)
		page = alloc_migrate_huge_page(h, gfp_mask, nid, NULL);
	return page;
}

struct page *alloc_huge_page_nodemask(struct hstate *h, int preferred_nid, nodemask_t *nmask)
{
	gfp_t gfp_mask = htlb_alloc_mask(h);

	{
		nv::guard<spinlock_t> g(&hugetlb_lock);
		if (h->free_huge_pages - h->resv_huge_pages > 0) {
			struct page *page =
				dequeue_huge_page_nodemask(h, gfp_mask, preferred_nid, nmask);

			if (page)
				return page;
		}
	}
	return alloc_migrate_huge_page(h, gfp_mask, preferred_nid, nmask);
}

struct page *alloc_huge_page_vma(struct hstate *h, struct vm_area_struct *vma,
				 unsigned long address)
{
	/* No memory policies: node 0 and no node mask. */
	return alloc_huge_page_nodemask(h, 0, NULL);
}

bool isolate_huge_page(struct page *page, struct list_head *list)
{
	nv::guard<spinlock_t> g(&hugetlb_lock);

	if (!PageHeadHuge(page) || !page_huge_active(page) || !get_page_unless_zero(page))
		return false;
	clear_page_huge_active(page);
	list_move_tail(&page->lru, list);
	return true;
}

void putback_active_hugepage(struct page *page)
{
	{
		nv::guard<spinlock_t> g(&hugetlb_lock);
		set_page_huge_active(page);
		list_move_tail(&page->lru, &page_hstate(page)->hugepage_activelist);
	}
	put_page(page);
}

void move_hugetlb_state(struct page *oldpage, struct page *newpage, int reason)
{
	struct hstate *h = page_hstate(oldpage);

	if (!PageHugeTemporary(newpage))
		return;
	/* The new page stays in the pool; the old one is freed outside it. */
	SetPageHugeTemporary(oldpage);
	ClearPageHugeTemporary(newpage);
	nv::guard<spinlock_t> g(&hugetlb_lock);
	int old_nid = page_to_nid(oldpage), new_nid = page_to_nid(newpage);

	if (h->surplus_huge_pages_node[old_nid]) {
		h->surplus_huge_pages_node[old_nid]--;
		h->surplus_huge_pages_node[new_nid]++;
	}
}

int dissolve_free_huge_page(struct page *page)
{
	for (;;) {
		if (!PageHuge(page))
			return 0;
		spin_lock(&hugetlb_lock);
		if (!PageHuge(page)) {
			spin_unlock(&hugetlb_lock);
			return 0;
		}
		struct page *head = compound_head(page);
		struct hstate *h = page_hstate(head);
		int nid = page_to_nid(head);

		if (page_count(head) || h->free_huge_pages == h->resv_huge_pages) {
			spin_unlock(&hugetlb_lock);
			return -EBUSY;
		}
		if (!PageHugeFreed(head)) {
			/* Freeing is still under way: let it finish. */
			spin_unlock(&hugetlb_lock);
			cond_resched();
			continue;
		}
		list_del(&head->lru);
		h->free_huge_pages--;
		h->free_huge_pages_node[nid]--;
		h->max_huge_pages--;
		update_and_free_page(h, head);
		spin_unlock(&hugetlb_lock);
		return 0;
	}
}

int dissolve_free_huge_pages(unsigned long start_pfn, unsigned long end_pfn)
{
	if (!hugetlb_max_hstate)
		return 0;
	for (unsigned long pfn = start_pfn; pfn < end_pfn; pfn += 1UL << minimum_order) {
		int rc = dissolve_free_huge_page(pfn_to_page(pfn));

		if (rc)
			return rc;
	}
	return 0;
}

} /* extern "C" */
