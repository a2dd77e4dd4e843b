// SPDX-License-Identifier: GPL-2.0
/*
 * Dirtying page-cache pages: the flag, the tree's dirty tag and the
 * owning inode's dirty state. Dirty-page statistics and writeback
 * contexts are not kept yet.
 */
#include <norva/export.h>
#include <norva/fs.h>
#include <norva/guard.h>
#include <norva/mm.h>
#include <norva/pagemap.h>
#include <norva/radix-tree.h>

extern "C" {

int __set_page_dirty_no_writeback(struct page *page)
{
	if (!PageDirty(page))
		return !TestSetPageDirty(page);
	return 0;
}
EXPORT_SYMBOL(__set_page_dirty_no_writeback);

int __set_page_dirty_nobuffers(struct page *page)
{
	struct address_space *mapping;

	if (TestSetPageDirty(page))
		return 0;
	mapping = page_mapping(page);
	if (!mapping)
		return 1;
	{
		nv::guard<spinlock_t, nv::irqsave> g(&mapping->i_pages.xa_lock);

		BUG_ON(page_mapping(page) != mapping);
		WARN_ON_ONCE(!PagePrivate(page) && !PageUptodate(page));
		radix_tree_tag_set(&mapping->i_pages, page->index, PCTAG_DIRTY);
	}
	if (mapping->host)
		__mark_inode_dirty(mapping->host, I_DIRTY_PAGES);
	return 1;
}
EXPORT_SYMBOL(__set_page_dirty_nobuffers);

int set_page_dirty(struct page *page)
{
	struct address_space *mapping = page_mapping(page);

	page = compound_head(page);
	if (likely(mapping)) {
		int (*spd)(struct page *) = mapping->a_ops->set_page_dirty;

		ClearPageReclaim(page);
		/* No buffer heads exist, so the default is the mapping-only form. */
		if (!spd)
			spd = __set_page_dirty_nobuffers;
		return spd(page);
	}
	if (!PageDirty(page)) {
		if (!TestSetPageDirty(page))
			return 1;
	}
	return 0;
}
EXPORT_SYMBOL(set_page_dirty);

int set_page_dirty_lock(struct page *page)
{
	int ret;

	lock_page(page);
	ret = set_page_dirty(page);
	unlock_page(page);
	return ret;
}
EXPORT_SYMBOL(set_page_dirty_lock);

} /* extern "C" */
