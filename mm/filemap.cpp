// SPDX-License-Identifier: GPL-2.0
/*
 * The page-cache tree: insertion and removal of locked pages, and the
 * lockless lookups every read, fault, write and truncation uses. The tree
 * holds one reference on each page it contains; exceptional entries
 * (shadows, swap entries) hold none and are never locked.
 */
#include <norva/export.h>
#include <norva/gfp.h>
#include <norva/guard.h>
#include <norva/kernel.h>
#include <norva/mm.h>
#include <norva/mmdebug.h>
#include <norva/pagemap.h>
#include <norva/workingset.h>
#include <norva/writeback.h>
#include <norva/backing-dev.h>
#include <norva/printk.h>
#include <norva/radix-tree.h>
#include <norva/rcupdate.h>
#include <norva/sched.h>
#include <norva/vmstat.h>

/* Slots a transparent huge page fills. */
#define HPAGE_PMD_NR (1 << (PMD_SHIFT - PAGE_SHIFT))

/* The reclaim-related bits a tree-node preload may use. */
#define GFP_RECLAIM_MASK                                                                        \
	(__GFP_RECLAIM | __GFP_HIGH | __GFP_IO | __GFP_FS | __GFP_NOWARN | __GFP_RETRY_MAYFAIL |  \
	 __GFP_NOFAIL | __GFP_NORETRY | __GFP_MEMALLOC | __GFP_NOMEMALLOC | __GFP_ATOMIC)

/* Puts page into slot index; an exceptional entry there is handed back through shadowp. */
static int page_cache_tree_insert(struct address_space *mapping, struct page *page, void **shadowp)
	__requires(mapping->i_pages.xa_lock)
{
	struct radix_tree_node *node;
	void __rcu **slot;
	int error;

	error = __radix_tree_create(&mapping->i_pages, page->index, 0, &node, &slot);
	if (error)
		return error;
	if (*slot) {
		void *p = radix_tree_deref_slot_protected(slot, &mapping->i_pages.xa_lock);

		if (!radix_tree_exceptional_entry(p))
			return -EEXIST;
		mapping->nrexceptional--;
		if (shadowp)
			*shadowp = p;
	}
	__radix_tree_replace(&mapping->i_pages, node, slot, page, nullptr);
	mapping->nrpages++;
	return 0;
}

static int __add_to_page_cache_locked(struct page *page, struct address_space *mapping,
				      pgoff_t offset, gfp_t gfp, void **shadowp)
{
	int error;

	VM_BUG_ON_PAGE(!PageLocked(page), page);
	VM_BUG_ON_PAGE(PageSwapBacked(page), page);

	error = radix_tree_maybe_preload(gfp & GFP_RECLAIM_MASK);
	if (error)
		return error;

	get_page(page);
	page->mapping = mapping;
	page->index = offset;

	spin_lock_irq(&mapping->i_pages.xa_lock);
	error = page_cache_tree_insert(mapping, page, shadowp);
	radix_tree_preload_end();
	if (unlikely(error)) {
		page->mapping = nullptr;
		spin_unlock_irq(&mapping->i_pages.xa_lock);
		put_page(page);
		return error;
	}
	if (!PageHuge(page))
		__inc_node_page_state(page, NR_FILE_PAGES);
	spin_unlock_irq(&mapping->i_pages.xa_lock);
	return 0;
}

extern "C" {

int add_to_page_cache_locked(struct page *page, struct address_space *mapping, pgoff_t offset,
			     gfp_t gfp)
{
	return __add_to_page_cache_locked(page, mapping, offset, gfp, nullptr);
}
EXPORT_SYMBOL(add_to_page_cache_locked);

int add_to_page_cache_lru(struct page *page, struct address_space *mapping, pgoff_t offset,
			  gfp_t gfp)
{
	void *shadow = nullptr;
	int ret;

	__SetPageLocked(page);
	ret = __add_to_page_cache_locked(page, mapping, offset, gfp, &shadow);
	if (unlikely(ret)) {
		__ClearPageLocked(page);
		return ret;
	}
	/* A refault near enough to its eviction comes back active. */
	if (!(gfp & __GFP_WRITE) && shadow && workingset_refault(shadow)) {
		SetPageActive(page);
		workingset_activation(page);
	} else {
		ClearPageActive(page);
	}
	lru_cache_add(page);
	return 0;
}
EXPORT_SYMBOL_GPL(add_to_page_cache_lru);

/* Lowers the statistics for a page leaving the tree. */
static void unaccount_page_cache_page(struct address_space *mapping, struct page *page)
{
	int nr = PageHead(page) ? HPAGE_PMD_NR : 1;

	if (unlikely(page_mapped(page))) {
		pr_alert("BUG: Bad page cache in process %s  pfn:%05lx\n", current->comm,
			 page_to_pfn(page));
		dump_page(page, "still mapped when deleted");
		dump_stack();
		add_taint(TAINT_BAD_PAGE, LOCKDEP_NOW_UNRELIABLE);
	}
	/* Huge-pool pages take no part in the page-cache statistics. */
	if (PageHuge(page))
		return;
	__mod_node_page_state(page_pgdat(page), NR_FILE_PAGES, -nr);
	if (PageSwapBacked(page))
		__mod_node_page_state(page_pgdat(page), NR_SHMEM, -nr);
	/* A dirty page dropped unwritten gives its dirty accounting back. */
	if (WARN_ON_ONCE(PageDirty(page) && mapping_cap_account_dirty(mapping)))
		account_page_cleaned(page, mapping);
}

void __delete_from_page_cache(struct page *page, void *shadow)
{
	struct address_space *mapping = page->mapping;
	/* A huge-pool page fills one slot at its huge-page index. */
	int nr = PageHead(page) && !PageHuge(page) ? HPAGE_PMD_NR : 1;

	unaccount_page_cache_page(mapping, page);
	for (int i = 0; i < nr; i++) {
		struct radix_tree_node *node;
		void __rcu **slot;

		__radix_tree_lookup(&mapping->i_pages, page->index + i, &node, &slot);
		VM_BUG_ON_PAGE(!node && nr != 1, page);
		radix_tree_clear_tags(&mapping->i_pages, node, slot);
		__radix_tree_replace(&mapping->i_pages, node, slot, shadow, nullptr);
	}
	page->mapping = nullptr;
	if (shadow) {
		mapping->nrexceptional += nr;
		/* A reader that sees nrpages drop must also see the shadow counted. */
		smp_wmb();
	}
	mapping->nrpages -= nr;
}

static void page_cache_free_page(struct address_space *mapping, struct page *page)
{
	void (*freepage)(struct page *) = mapping->a_ops->freepage;

	if (freepage)
		freepage(page);
	if (PageHead(page) && !PageHuge(page))
		page_ref_sub(page, HPAGE_PMD_NR);
	else
		put_page(page);
}

void delete_from_page_cache(struct page *page)
{
	struct address_space *mapping = page_mapping(page);

	BUG_ON(!PageLocked(page));
	{
		nv::guard<spinlock_t, nv::irqsave> g(&mapping->i_pages.xa_lock);
		__delete_from_page_cache(page, nullptr);
	}
	page_cache_free_page(mapping, page);
}
EXPORT_SYMBOL(delete_from_page_cache);

int replace_page_cache_page(struct page *old, struct page *new_page, gfp_t gfp)
{
	struct address_space *mapping = old->mapping;
	void (*freepage)(struct page *) = mapping->a_ops->freepage;
	int error;

	VM_BUG_ON_PAGE(!PageLocked(old), old);
	VM_BUG_ON_PAGE(!PageLocked(new_page), new_page);
	VM_BUG_ON_PAGE(new_page->mapping, new_page);

	error = radix_tree_preload(gfp & GFP_RECLAIM_MASK);
	if (error)
		return error;
	get_page(new_page);
	new_page->mapping = mapping;
	new_page->index = old->index;
	{
		nv::guard<spinlock_t, nv::irqsave> g(&mapping->i_pages.xa_lock);
		__delete_from_page_cache(old, nullptr);
		error = page_cache_tree_insert(mapping, new_page, nullptr);
		BUG_ON(error);
		__inc_node_page_state(new_page, NR_FILE_PAGES);
		if (PageSwapBacked(new_page))
			__inc_node_page_state(new_page, NR_SHMEM);
	}
	radix_tree_preload_end();
	if (freepage)
		freepage(old);
	put_page(old);
	return 0;
}
EXPORT_SYMBOL_GPL(replace_page_cache_page);

/*
 * Pins the page in a slot read without the tree lock: 0 when the slot must
 * be read again (the page is being freed, was split, or left the slot).
 */
static struct page *pin_slot_page(void __rcu **slot, struct page *page)
{
	struct page *head = compound_head(page);

	if (!page_cache_get_speculative(head))
		return nullptr;
	if (unlikely(head != compound_head(page)) ||
	    unlikely(page != radix_tree_deref_slot(slot))) {
		put_page(head);
		return nullptr;
	}
	return page;
}

struct page *find_get_entry(struct address_space *mapping, pgoff_t offset)
{
	void __rcu **pagep;
	struct page *page;

	rcu_read_lock();
repeat:
	page = nullptr;
	pagep = radix_tree_lookup_slot(&mapping->i_pages, offset);
	if (pagep) {
		page = (struct page *)radix_tree_deref_slot(pagep);
		if (unlikely(!page))
			goto out;
		if (radix_tree_exception(page)) {
			if (radix_tree_deref_retry(page))
				goto repeat;
			goto out; /* a shadow or swap entry, handed back as it is */
		}
		if (!pin_slot_page(pagep, page))
			goto repeat;
	}
out:
	rcu_read_unlock();
	return page;
}
EXPORT_SYMBOL(find_get_entry);

struct page *find_lock_entry(struct address_space *mapping, pgoff_t offset)
{
	struct page *page;

repeat:
	page = find_get_entry(mapping, offset);
	if (page && !radix_tree_exception(page)) {
		lock_page(page);
		if (unlikely(page_mapping(page) != mapping)) {
			unlock_page(page);
			put_page(page);
			goto repeat;
		}
	}
	return page;
}
EXPORT_SYMBOL(find_lock_entry);

struct page *pagecache_get_page(struct address_space *mapping, pgoff_t offset, int fgp_flags,
				gfp_t gfp)
{
	struct page *page;

repeat:
	page = find_get_entry(mapping, offset);
	if (radix_tree_exceptional_entry(page))
		page = nullptr;
	if (!page)
		goto no_page;

	if (fgp_flags & PCGET_LOCK) {
		if (fgp_flags & PCGET_NOWAIT) {
			if (!trylock_page(page)) {
				put_page(page);
				return nullptr;
			}
		} else {
			lock_page(page);
		}
		if (unlikely(page->mapping != mapping)) {
			unlock_page(page);
			put_page(page);
			goto repeat;
		}
	}
	if (fgp_flags & PCGET_ACCESSED)
		mark_page_accessed(page);

no_page:
	if (!page && (fgp_flags & PCGET_CREATE)) {
		int err;

		/* No backing device accounts dirty pages yet, so the write hint never applies. */
		if (fgp_flags & PCGET_NOFS)
			gfp &= ~__GFP_FS;
		page = alloc_pages(gfp, 0);
		if (!page)
			return nullptr;
		if (WARN_ON_ONCE(!(fgp_flags & PCGET_LOCK)))
			fgp_flags |= PCGET_LOCK;
		if (fgp_flags & PCGET_ACCESSED)
			__SetPageReferenced(page);
		err = add_to_page_cache_lru(page, mapping, offset, gfp);
		if (unlikely(err)) {
			put_page(page);
			page = nullptr;
			if (err == -EEXIST)
				goto repeat;
		}
	}
	return page;
}
EXPORT_SYMBOL(pagecache_get_page);

unsigned find_get_entries(struct address_space *mapping, pgoff_t start, unsigned int nr_entries,
			  struct page **entries, pgoff_t *indices)
{
	void __rcu **slot;
	unsigned int ret = 0;
	struct radix_tree_iter iter;

	if (!nr_entries)
		return 0;
	rcu_read_lock();
	radix_tree_for_each_slot(slot, &mapping->i_pages, &iter, start) {
		struct page *page;
repeat:
		page = (struct page *)radix_tree_deref_slot(slot);
		if (unlikely(!page))
			continue;
		if (radix_tree_exception(page)) {
			if (radix_tree_deref_retry(page)) {
				slot = radix_tree_iter_retry(&iter);
				continue;
			}
			goto export_entry;
		}
		if (!pin_slot_page(slot, page))
			goto repeat;
export_entry:
		indices[ret] = iter.index;
		entries[ret] = page;
		if (++ret == nr_entries)
			break;
	}
	rcu_read_unlock();
	return ret;
}

/* The pages of [*start, end], or only those carrying the walk's tag (flags). */
static unsigned find_get_pages_walk(struct address_space *mapping, pgoff_t *start, pgoff_t end,
				    unsigned int flags, unsigned int nr_pages, struct page **pages)
{
	struct radix_tree_iter iter;
	void __rcu **slot;
	unsigned ret = 0;

	if (unlikely(!nr_pages))
		return 0;
	rcu_read_lock();
	for (slot = radix_tree_iter_init(&iter, *start);
	     slot || (slot = radix_tree_next_chunk(&mapping->i_pages, &iter, flags));
	     slot = radix_tree_next_slot(slot, &iter, flags)) {
		struct page *page;

		if (iter.index > end)
			break;
repeat:
		page = (struct page *)radix_tree_deref_slot(slot);
		if (unlikely(!page))
			continue;
		if (radix_tree_exception(page)) {
			if (radix_tree_deref_retry(page)) {
				slot = radix_tree_iter_retry(&iter);
				continue;
			}
			continue; /* shadow and swap entries are skipped */
		}
		if (!pin_slot_page(slot, page))
			goto repeat;
		pages[ret] = page;
		if (++ret == nr_pages) {
			*start = pages[ret - 1]->index + 1;
			goto out;
		}
	}
	/* The walk ended: next time start past end (or stay at the largest index). */
	if (end == (pgoff_t)-1)
		*start = (pgoff_t)-1;
	else
		*start = end + 1;
out:
	rcu_read_unlock();
	return ret;
}

unsigned find_get_pages_range(struct address_space *mapping, pgoff_t *start, pgoff_t end,
			      unsigned int nr_pages, struct page **pages)
{
	return find_get_pages_walk(mapping, start, end, 0, nr_pages, pages);
}

unsigned find_get_pages_range_tag(struct address_space *mapping, pgoff_t *start, pgoff_t end,
				  int tag, unsigned int nr_pages, struct page **pages)
{
	return find_get_pages_walk(mapping, start, end, RADIX_TREE_ITER_TAGGED | (unsigned int)tag,
				   nr_pages, pages);
}

unsigned find_get_pages_contig(struct address_space *mapping, pgoff_t index, unsigned int nr_pages,
			       struct page **pages)
{
	struct radix_tree_iter iter;
	void __rcu **slot;
	unsigned int ret = 0;

	if (unlikely(!nr_pages))
		return 0;
	rcu_read_lock();
	radix_tree_for_each_contig(slot, &mapping->i_pages, &iter, index) {
		struct page *page;
repeat:
		page = (struct page *)radix_tree_deref_slot(slot);
		if (unlikely(!page))
			break;
		if (radix_tree_exception(page)) {
			if (radix_tree_deref_retry(page)) {
				slot = radix_tree_iter_retry(&iter);
				continue;
			}
			break;
		}
		if (!pin_slot_page(slot, page))
			goto repeat;
		if (page->mapping == nullptr || page->index != iter.index) {
			put_page(page);
			break;
		}
		pages[ret] = page;
		if (++ret == nr_pages)
			break;
	}
	rcu_read_unlock();
	return ret;
}

static bool slot_holds_page(struct address_space *mapping, pgoff_t index)
{
	struct page *page = (struct page *)radix_tree_lookup(&mapping->i_pages, index);

	return page && !radix_tree_exceptional_entry(page);
}

pgoff_t page_cache_next_hole(struct address_space *mapping, pgoff_t index, unsigned long max_scan)
{
	for (unsigned long i = 0; i < max_scan; i++) {
		if (!slot_holds_page(mapping, index))
			break;
		index++;
		if (index == 0)
			break;
	}
	return index;
}
EXPORT_SYMBOL(page_cache_next_hole);

pgoff_t page_cache_prev_hole(struct address_space *mapping, pgoff_t index, unsigned long max_scan)
{
	for (unsigned long i = 0; i < max_scan; i++) {
		if (!slot_holds_page(mapping, index))
			break;
		index--;
		if (index == (pgoff_t)-1)
			break;
	}
	return index;
}
EXPORT_SYMBOL(page_cache_prev_hole);

bool filemap_range_has_page(struct address_space *mapping, loff_t start_byte, loff_t end_byte)
{
	pgoff_t index = start_byte >> PAGE_SHIFT;
	pgoff_t end = end_byte >> PAGE_SHIFT;
	struct page *page;

	if (end_byte < start_byte)
		return false;
	if (mapping->nrpages == 0)
		return false;
	if (!find_get_pages_range(mapping, &index, end, 1, &page))
		return false;
	put_page(page);
	return true;
}
EXPORT_SYMBOL(filemap_range_has_page);

} /* extern "C" */
