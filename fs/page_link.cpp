// SPDX-License-Identifier: GPL-2.0
/* Symbolic links whose body lives in page 0 of the link inode's page cache. */
#include <norva/delayed_call.h>
#include <norva/err.h>
#include <norva/export.h>
#include <norva/fs.h>
#include <norva/highmem.h>
#include <norva/mm.h>
#include <norva/namei.h>
#include <norva/pagemap.h>
#include <norva/string.h>

static void page_put_link(void *arg)
{
	put_page((struct page *)arg);
}

extern "C" {

const char *page_get_link(struct dentry *dentry, struct inode *inode, struct delayed_call *callback)
{
	struct address_space *mapping = inode->i_mapping;
	struct page *page;
	char *kaddr;

	if (!dentry) {
		/* A walk that may not sleep: only a cached, up-to-date page will do. */
		page = find_get_page(mapping, 0);
		if (!page)
			return (const char *)ERR_PTR(-ECHILD);
		if (!PageUptodate(page)) {
			put_page(page);
			return (const char *)ERR_PTR(-ECHILD);
		}
	} else {
		page = read_cache_page_gfp(mapping, 0, mapping_gfp_mask(mapping));
		if (IS_ERR(page))
			return (const char *)page;
	}
	set_delayed_call(callback, page_put_link, page);
	BUG_ON(mapping_gfp_mask(mapping) & __GFP_HIGHMEM);
	kaddr = (char *)page_address(page);
	kaddr[min_t(loff_t, i_size_read(inode), PAGE_SIZE - 1)] = '\0';
	return kaddr;
}
EXPORT_SYMBOL(page_get_link);

int __page_symlink(struct inode *inode, const char *symname, int len, int nofs)
{
	struct address_space *mapping = inode->i_mapping;
	unsigned int flags = nofs ? AOP_FLAG_NOFS : 0;
	struct page *page;
	void *fsdata;
	int err;

retry:
	err = mapping->a_ops->write_begin(nullptr, mapping, 0, len - 1, flags, &page, &fsdata);
	if (err)
		return err;
	memcpy(page_address(page), symname, len - 1);
	err = mapping->a_ops->write_end(nullptr, mapping, 0, len - 1, len - 1, page, fsdata);
	if (err < 0)
		return err;
	if (err < len - 1)
		goto retry;
	mark_inode_dirty(inode);
	return 0;
}
EXPORT_SYMBOL(__page_symlink);

int page_symlink(struct inode *inode, const char *symname, int len)
{
	return __page_symlink(inode, symname, len, !mapping_gfp_constraint(inode->i_mapping, __GFP_FS));
}
EXPORT_SYMBOL(page_symlink);

const struct inode_operations page_symlink_inode_operations = {
	.get_link = page_get_link,
};
EXPORT_SYMBOL(page_symlink_inode_operations);

} /* extern "C" */
