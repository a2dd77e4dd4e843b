// SPDX-License-Identifier: GPL-2.0
/*
 * Library operations for files that live only in the page cache: pages
 * read as zeros until written, and writes extend the size.
 */
#include <norva/export.h>
#include <norva/fs.h>
#include <norva/highmem.h>
#include <norva/libfs.h>
#include <norva/mm.h>
#include <norva/pagemap.h>
#include <norva/string.h>
#include <asm/cacheflush.h>

static void zero_segments(struct page *page, unsigned s1, unsigned e1, unsigned s2, unsigned e2)
{
	char *kaddr = (char *)kmap_atomic(page);

	BUG_ON(e1 > PAGE_SIZE || e2 > PAGE_SIZE);
	if (e1 > s1)
		memset(kaddr + s1, 0, e1 - s1);
	if (e2 > s2)
		memset(kaddr + s2, 0, e2 - s2);
	kunmap_atomic(kaddr);
	__flush_dcache_page(page_mapping(page), page);
}

extern "C" {

int simple_readpage(struct file *file, struct page *page)
{
	zero_segments(page, 0, PAGE_SIZE, 0, 0);
	SetPageUptodate(page);
	unlock_page(page);
	return 0;
}
EXPORT_SYMBOL(simple_readpage);

int simple_write_begin(struct file *file, struct address_space *mapping, loff_t pos, unsigned len,
		       unsigned flags, struct page **pagep, void **fsdata)
{
	pgoff_t index = pos >> PAGE_SHIFT;
	struct page *page = grab_cache_page_write_begin(mapping, index, flags);

	if (!page)
		return -ENOMEM;
	*pagep = page;
	if (!PageUptodate(page) && len != PAGE_SIZE) {
		unsigned from = pos & (PAGE_SIZE - 1);

		zero_segments(page, 0, from, from + len, PAGE_SIZE);
	}
	return 0;
}
EXPORT_SYMBOL(simple_write_begin);

int simple_write_end(struct file *file, struct address_space *mapping, loff_t pos, unsigned len,
		     unsigned copied, struct page *page, void *fsdata)
{
	struct inode *inode = page->mapping->host;
	loff_t last_pos = pos + copied;

	if (!PageUptodate(page)) {
		if (copied < len) {
			unsigned from = pos & (PAGE_SIZE - 1);

			zero_segments(page, from + copied, from + len, 0, 0);
		}
		SetPageUptodate(page);
	}
	/* The caller holds the inode lock, so the size cannot change under us. */
	if (last_pos > inode->i_size)
		i_size_write(inode, last_pos);
	set_page_dirty(page);
	unlock_page(page);
	put_page(page);
	return copied;
}
EXPORT_SYMBOL(simple_write_end);

} /* extern "C" */
