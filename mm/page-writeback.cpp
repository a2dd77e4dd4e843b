// SPDX-License-Identifier: GPL-2.0
/*
 * Dirtying page-cache pages (the flag, the tree's dirty tag, the owning
 * inode's dirty state and the dirty counters) and writing a mapping out:
 * the to-write tagging, the walk over dirty pages that hands each to the
 * page writer, and the writeback flag with its tree tag and counters.
 * Dirty limits and throttling are not computed yet.
 */
#include <norva/backing-dev.h>
#include <norva/export.h>
#include <norva/fs.h>
#include <norva/guard.h>
#include <norva/mm.h>
#include <norva/pagemap.h>
#include <norva/radix-tree.h>
#include <norva/rcupdate.h>
#include <norva/rmap.h>
#include <norva/sched.h>
#include <norva/vmstat.h>
#include <norva/writeback.h>

/* Pages tagged to-write per hold of the tree lock. */
#define WRITEBACK_TAG_BATCH 4096
/* Pages looked up per round of the walk. */
#define PAGEVEC_SIZE 15

extern "C" {

/* Periodic writeback every 5 s; inodes dirty for 30 s are old enough to write. */
unsigned int dirty_writeback_interval = 5 * 100;
unsigned int dirty_expire_interval = 30 * 100;

void account_page_dirtied(struct page *page, struct address_space *mapping)
{
	struct inode *inode = mapping->host;

	if (mapping_cap_account_dirty(mapping)) {
		struct bdi_writeback *wb = &inode_to_bdi(inode)->wb;

		__inc_node_page_state(page, NR_FILE_DIRTY);
		__inc_zone_page_state(page, NR_ZONE_WRITE_PENDING);
		__inc_node_page_state(page, NR_DIRTIED);
		wb_stat_mod(wb, WB_RECLAIMABLE, 1);
		wb_stat_mod(wb, WB_DIRTIED, 1);
	}
}

void account_page_cleaned(struct page *page, struct address_space *mapping)
{
	if (mapping_cap_account_dirty(mapping)) {
		dec_node_page_state(page, NR_FILE_DIRTY);
		dec_zone_page_state(page, NR_ZONE_WRITE_PENDING);
		wb_stat_mod(&inode_to_bdi(mapping->host)->wb, WB_RECLAIMABLE, -1);
	}
}

void account_page_redirty(struct page *page)
{
	struct address_space *mapping = page->mapping;

	if (mapping && mapping_cap_account_dirty(mapping)) {
		dec_node_page_state(page, NR_DIRTIED);
		wb_stat_mod(&inode_to_bdi(mapping->host)->wb, WB_DIRTIED, -1);
	}
}
EXPORT_SYMBOL(account_page_redirty);

int redirty_page_for_writepage(struct writeback_control *wbc, struct page *page)
{
	int ret;

	wbc->pages_skipped++;
	ret = __set_page_dirty_nobuffers(page);
	account_page_redirty(page);
	return ret;
}
EXPORT_SYMBOL(redirty_page_for_writepage);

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
		account_page_dirtied(page, mapping);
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

void cancel_dirty_page(struct page *page)
{
	struct address_space *mapping = page_mapping(page);

	if (!PageDirty(page))
		return;
	if (mapping && mapping_cap_account_dirty(mapping)) {
		if (TestClearPageDirty(page))
			account_page_cleaned(page, mapping);
	} else {
		ClearPageDirty(page);
	}
}
EXPORT_SYMBOL(cancel_dirty_page);

int clear_page_dirty_for_io(struct page *page)
{
	struct address_space *mapping = page_mapping(page);

	BUG_ON(!PageLocked(page));
	if (mapping && mapping_cap_account_dirty(mapping)) {
		/* Write-protect the mappings first, so a later store dirties the page again. */
		if (page_mkclean(page))
			set_page_dirty(page);
		if (TestClearPageDirty(page)) {
			dec_node_page_state(page, NR_FILE_DIRTY);
			dec_zone_page_state(page, NR_ZONE_WRITE_PENDING);
			wb_stat_mod(&inode_to_bdi(mapping->host)->wb, WB_RECLAIMABLE, -1);
			return 1;
		}
		return 0;
	}
	return TestClearPageDirty(page);
}
EXPORT_SYMBOL(clear_page_dirty_for_io);

int test_clear_page_writeback(struct page *page)
{
	struct address_space *mapping = page_mapping(page);
	int ret;

	if (mapping && mapping_use_writeback_tags(mapping)) {
		struct inode *inode = mapping->host;
		struct backing_dev_info *bdi = inode_to_bdi(inode);
		nv::guard<spinlock_t, nv::irqsave> g(&mapping->i_pages.xa_lock);

		ret = TestClearPageWriteback(page);
		if (ret) {
			radix_tree_tag_clear(&mapping->i_pages, page->index, PCTAG_WRITEBACK);
			if (bdi_cap_account_writeback(bdi)) {
				wb_stat_mod(&bdi->wb, WB_WRITEBACK, -1);
				wb_stat_mod(&bdi->wb, WB_WRITTEN, 1);
			}
			if (!mapping_tagged(mapping, PCTAG_WRITEBACK))
				sb_clear_inode_writeback(inode);
		}
	} else {
		ret = TestClearPageWriteback(page);
	}
	if (ret) {
		dec_node_page_state(page, NR_WRITEBACK);
		dec_zone_page_state(page, NR_ZONE_WRITE_PENDING);
		inc_node_page_state(page, NR_WRITTEN);
	}
	return ret;
}

int __test_set_page_writeback(struct page *page, bool keep_write)
{
	struct address_space *mapping = page_mapping(page);
	int ret;

	if (mapping && mapping_use_writeback_tags(mapping)) {
		struct inode *inode = mapping->host;
		struct backing_dev_info *bdi = inode_to_bdi(inode);
		nv::guard<spinlock_t, nv::irqsave> g(&mapping->i_pages.xa_lock);

		ret = TestSetPageWriteback(page);
		if (!ret) {
			bool on_wblist = mapping_tagged(mapping, PCTAG_WRITEBACK);

			radix_tree_tag_set(&mapping->i_pages, page->index, PCTAG_WRITEBACK);
			if (bdi_cap_account_writeback(bdi))
				wb_stat_mod(&bdi->wb, WB_WRITEBACK, 1);
			if (!on_wblist)
				sb_mark_inode_writeback(inode);
		}
		if (!PageDirty(page))
			radix_tree_tag_clear(&mapping->i_pages, page->index, PCTAG_DIRTY);
		if (!keep_write)
			radix_tree_tag_clear(&mapping->i_pages, page->index, PCTAG_TOWRITE);
	} else {
		ret = TestSetPageWriteback(page);
	}
	if (!ret) {
		inc_node_page_state(page, NR_WRITEBACK);
		inc_zone_page_state(page, NR_ZONE_WRITE_PENDING);
	}
	return ret;
}
EXPORT_SYMBOL(__test_set_page_writeback);

void tag_pages_for_writeback(struct address_space *mapping, pgoff_t start, pgoff_t end)
{
	struct radix_tree_iter iter;
	void __rcu **slot;
	unsigned int tagged = 0;

	spin_lock_irq(&mapping->i_pages.xa_lock);
	radix_tree_for_each_tagged(slot, &mapping->i_pages, &iter, start, PCTAG_DIRTY) {
		if (iter.index > end)
			break;
		radix_tree_iter_tag_set(&mapping->i_pages, &iter, PCTAG_TOWRITE);
		tagged++;
		if ((tagged % WRITEBACK_TAG_BATCH) != 0)
			continue;
		slot = radix_tree_iter_resume(slot, &iter);
		spin_unlock_irq(&mapping->i_pages.xa_lock);
		cond_resched();
		spin_lock_irq(&mapping->i_pages.xa_lock);
	}
	spin_unlock_irq(&mapping->i_pages.xa_lock);
}
EXPORT_SYMBOL(tag_pages_for_writeback);

/*
 * Hands every dirty page of the range to writepage, in index order. A
 * data-integrity or tagged pass first tags the dirty pages to-write and
 * writes only those, so pages dirtied meanwhile cannot keep it going. A
 * cyclic pass starts at the mapping's writeback_index and wraps once.
 */
int write_cache_pages(struct address_space *mapping, struct writeback_control *wbc,
		      writepage_t writepage, void *data)
{
	struct page *pvec[PAGEVEC_SIZE];
	pgoff_t index, end, done_index, writeback_index = 0;
	int ret = 0, done = 0, range_whole = 0, cycled, tag;

	if (wbc->range_cyclic) {
		writeback_index = mapping->writeback_index;
		index = writeback_index;
		cycled = index == 0;
		end = (pgoff_t)-1;
	} else {
		index = (pgoff_t)(wbc->range_start >> PAGE_SHIFT);
		end = (pgoff_t)(wbc->range_end >> PAGE_SHIFT);
		if (wbc->range_start == 0 && wbc->range_end == LLONG_MAX)
			range_whole = 1;
		cycled = 1; /* ignore the wrap */
	}
	tag = (wbc->sync_mode == WB_SYNC_ALL || wbc->tagged_writepages) ? PCTAG_TOWRITE : PCTAG_DIRTY;
retry:
	if (wbc->sync_mode == WB_SYNC_ALL || wbc->tagged_writepages)
		tag_pages_for_writeback(mapping, index, end);
	done_index = index;
	while (!done && index <= end) {
		unsigned int i, nr_pages;

		nr_pages = find_get_pages_range_tag(mapping, &index, end, tag, PAGEVEC_SIZE, pvec);
		if (nr_pages == 0)
			break;
		for (i = 0; i < nr_pages; i++) {
			struct page *page = pvec[i];

			done_index = page->index;
			if (done) {
				put_page(page);
				continue;
			}
			lock_page(page);
			/* Truncated or invalidated meanwhile. */
			if (unlikely(page->mapping != mapping)) {
continue_unlock:
				unlock_page(page);
				put_page(page);
				continue;
			}
			if (!PageDirty(page))
				goto continue_unlock; /* someone wrote it for us */
			if (PageWriteback(page)) {
				if (wbc->sync_mode != WB_SYNC_NONE)
					wait_on_page_writeback(page);
				else
					goto continue_unlock;
			}
			BUG_ON(PageWriteback(page));
			if (!clear_page_dirty_for_io(page))
				goto continue_unlock;

			ret = (*writepage)(page, wbc, data);
			put_page(page);
			if (unlikely(ret)) {
				if (ret == AOP_WRITEPAGE_ACTIVATE) {
					unlock_page(page);
					ret = 0;
				} else {
					/* Stop a cyclic pass here; a data-integrity pass goes on. */
					done_index = page->index + 1;
					if (wbc->sync_mode == WB_SYNC_NONE) {
						done = 1;
						continue;
					}
				}
			}
			/* A data-integrity pass ignores the budget: it must write every tagged page. */
			if (--wbc->nr_to_write <= 0 && wbc->sync_mode == WB_SYNC_NONE)
				done = 1;
		}
		cond_resched();
	}
	if (!cycled && !done) {
		/* Wrap to the start once and go on up to where this pass began. */
		cycled = 1;
		index = 0;
		end = writeback_index - 1;
		goto retry;
	}
	if (wbc->range_cyclic || (range_whole && wbc->nr_to_write > 0))
		mapping->writeback_index = done_index;
	return ret;
}
EXPORT_SYMBOL(write_cache_pages);

static int __writepage(struct page *page, struct writeback_control *wbc, void *data)
{
	struct address_space *mapping = (struct address_space *)data;
	int ret = mapping->a_ops->writepage(page, wbc);

	mapping_set_error(mapping, ret);
	return ret;
}

int generic_writepages(struct address_space *mapping, struct writeback_control *wbc)
{
	/* Without a writepage the mapping has no way to write its pages: nothing to do. */
	if (!mapping->a_ops->writepage)
		return 0;
	return write_cache_pages(mapping, wbc, __writepage, mapping);
}
EXPORT_SYMBOL(generic_writepages);

int do_writepages(struct address_space *mapping, struct writeback_control *wbc)
{
	int ret;

	if (wbc->nr_to_write <= 0)
		return 0;
	for (;;) {
		if (mapping->a_ops->writepages)
			ret = mapping->a_ops->writepages(mapping, wbc);
		else
			ret = generic_writepages(mapping, wbc);
		if (ret != -ENOMEM || wbc->sync_mode != WB_SYNC_ALL)
			break;
		cond_resched();
		congestion_wait(1, HZ / 50);
	}
	return ret;
}

} /* extern "C" */
