// SPDX-License-Identifier: GPL-2.0
/*
 * Reading file pages into the page cache ahead of use, for the will-need
 * advice of madvise and fadvise and the readahead call: each missing page
 * up to the end of the file is added and its read started; the reads
 * complete on their own.
 */
#include <norva/errno.h>
#include <norva/file.h>
#include <norva/fs.h>
#include <norva/gfp.h>
#include <norva/mm.h>
#include <norva/pagemap.h>
#include <uapi/norva/fadvise.h>

extern "C" int force_page_cache_readahead(struct address_space *mapping, struct file *filp,
					  pgoff_t index, unsigned long nr_to_read)
{
	struct inode *inode = mapping->host;
	loff_t isize = i_size_read(inode);
	pgoff_t end_index;

	if (!mapping->a_ops || !mapping->a_ops->readpage)
		return -EINVAL;
	if (isize == 0)
		return 0;
	end_index = (pgoff_t)((isize - 1) >> PAGE_SHIFT);
	for (; nr_to_read && index <= end_index; index++, nr_to_read--) {
		struct page *page = find_get_page(mapping, index);
		int err;

		if (page) {
			put_page(page);
			continue;
		}
		page = alloc_pages(mapping_gfp_mask(mapping), 0);
		if (!page)
			return -ENOMEM;
		err = add_to_page_cache_lru(page, mapping, index, mapping_gfp_mask(mapping));
		/* The read unlocks the page when it is done, or fails. */
		if (!err)
			mapping->a_ops->readpage(filp, page);
		put_page(page);
		if (err && err != -EEXIST)
			return err;
	}
	return 0;
}

extern "C" long ksys_readahead(int fd, loff_t offset, size_t count)
{
	struct fd f = fdget((unsigned int)fd);
	long ret = -EBADF;

	if (!f.file)
		return ret;
	if (f.file->f_mode & FM_READ) {
		ret = -EINVAL;
		if (f.file->f_mapping && f.file->f_mapping->a_ops &&
		    S_ISREG(file_inode(f.file)->i_mode))
			ret = vfs_fadvise(f.file, offset, (loff_t)count, POSIX_FADV_WILLNEED);
	}
	fdput(f);
	return ret;
}

extern "C" long sys_readahead(int fd, loff_t offset, size_t count)
{
	return ksys_readahead(fd, offset, count);
}
