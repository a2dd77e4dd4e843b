// SPDX-License-Identifier: GPL-2.0
/*
 * Truncation of the page cache: mapped pages are unmapped from every
 * mapping of the range, cached pages are removed, and a partial page at
 * the new end has its tail zeroed.
 */
#include <norva/export.h>
#include <norva/fs.h>
#include <norva/highmem.h>
#include <norva/mm.h>
#include <norva/pagemap.h>
#include <norva/writeback.h>
#include <norva/sched.h>
#include <norva/string.h>
#include <asm/cacheflush.h>

/* Pages gathered per pass. */
#define TRUNCATE_BATCH 16

static void zero_page_range(struct page *page, unsigned start, unsigned end)
{
	void *kaddr = kmap_atomic(page);

	memset((char *)kaddr + start, 0, end - start);
	kunmap_atomic(kaddr);
	__flush_dcache_page(page_mapping(page), page);
}

/* Removes a locked page from its mapping, unmapping it first. */
static void truncate_complete_page(struct address_space *mapping, struct page *page)
{
	if (page->mapping != mapping)
		return;
	if (page_mapped(page)) {
		loff_t holebegin = page_offset(page);

		unmap_mapping_range(mapping, holebegin, PAGE_SIZE, 0);
	}
	if (mapping->a_ops->invalidatepage && PagePrivate(page))
		mapping->a_ops->invalidatepage(page, 0, PAGE_SIZE);
	cancel_dirty_page(page);
	ClearPageMappedToDisk(page);
	delete_from_page_cache(page);
}

extern "C" {

void truncate_inode_pages_range(struct address_space *mapping, loff_t lstart, loff_t lend)
{
	pgoff_t start = (lstart + PAGE_SIZE - 1) >> PAGE_SHIFT; /* first whole page */
	unsigned partial_start = lstart & (PAGE_SIZE - 1);
	unsigned partial_end = (lend + 1) & (PAGE_SIZE - 1);
	pgoff_t end; /* one past the last whole page */
	struct page *pages[TRUNCATE_BATCH];
	pgoff_t index;

	if (mapping->nrpages == 0 && mapping->nrexceptional == 0)
		return;
	end = lend == -1 ? (pgoff_t)-1 : (lend + 1) >> PAGE_SHIFT;

	/* Whole pages: remove them, waiting for locked and written-back ones. */
	index = start;
	while (index < end) {
		pgoff_t next = index;
		unsigned n = find_get_pages_range(mapping, &next, end - 1, TRUNCATE_BATCH, pages);

		if (!n)
			break;
		for (unsigned i = 0; i < n; i++) {
			struct page *page = pages[i];

			lock_page(page);
			wait_on_page_writeback(page);
			truncate_complete_page(mapping, page);
			unlock_page(page);
			put_page(page);
		}
		cond_resched();
		if (next == 0 || next <= index)
			break;
		index = next;
	}

	/* The partial pages at both ends keep their outside bytes; the rest is zeroed. */
	if (partial_start) {
		struct page *page = find_lock_page(mapping, start - 1);

		if (page) {
			unsigned top = PAGE_SIZE;

			if (start > end) {
				top = partial_end; /* the range lies within one page */
				partial_end = 0;
			}
			wait_on_page_writeback(page);
			zero_page_range(page, partial_start, top);
			unlock_page(page);
			put_page(page);
		}
	}
	if (partial_end) {
		struct page *page = find_lock_page(mapping, end);

		if (page) {
			wait_on_page_writeback(page);
			zero_page_range(page, 0, partial_end);
			unlock_page(page);
			put_page(page);
		}
	}
}
EXPORT_SYMBOL(truncate_inode_pages_range);

/*
 * Drops the clean, unlocked, unmapped pages of the index range [start,
 * end] without waiting; the number removed. Swap-backed pages (tmpfs) are
 * their data's only copy here and are kept.
 */
unsigned long invalidate_mapping_pages(struct address_space *mapping, pgoff_t start, pgoff_t end)
{
	struct page *pages[TRUNCATE_BATCH];
	unsigned long count = 0;
	pgoff_t index = start;

	while (index <= end) {
		pgoff_t next = index;
		unsigned n = find_get_pages_range(mapping, &next, end, TRUNCATE_BATCH, pages);

		if (!n)
			break;
		for (unsigned i = 0; i < n; i++) {
			struct page *page = pages[i];

			if (trylock_page(page)) {
				if (page->mapping == mapping && !PageDirty(page) && !PageWriteback(page) &&
				    !PagePrivate(page) && !PageSwapBacked(page) && !page_mapped(page)) {
					delete_from_page_cache(page);
					count++;
				}
				unlock_page(page);
			}
			put_page(page);
		}
		cond_resched();
		if (next == 0 || next <= index)
			break;
		index = next;
	}
	return count;
}
EXPORT_SYMBOL(invalidate_mapping_pages);

void truncate_inode_pages(struct address_space *mapping, loff_t lstart)
{
	truncate_inode_pages_range(mapping, lstart, (loff_t)-1);
}
EXPORT_SYMBOL(truncate_inode_pages);

void truncate_inode_pages_final(struct address_space *mapping)
{
	mapping_set_exiting(mapping);
	if (mapping->nrpages || mapping->nrexceptional)
		truncate_inode_pages(mapping, 0);
}
EXPORT_SYMBOL(truncate_inode_pages_final);

void truncate_pagecache(struct inode *inode, loff_t newsize)
{
	struct address_space *mapping = inode->i_mapping;
	loff_t holebegin = round_up(newsize, PAGE_SIZE);

	unmap_mapping_range(mapping, holebegin, 0, 1);
	truncate_inode_pages(mapping, newsize);
	unmap_mapping_range(mapping, holebegin, 0, 1);
}
EXPORT_SYMBOL(truncate_pagecache);

void truncate_setsize(struct inode *inode, loff_t newsize)
{
	i_size_write(inode, newsize);
	truncate_pagecache(inode, newsize);
}
EXPORT_SYMBOL(truncate_setsize);

} /* extern "C" */
