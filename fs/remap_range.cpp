// SPDX-License-Identifier: GPL-2.0
/*
 * Sharing a range of one file with another (clone) and replacing identical
 * ranges by shared ones (dedupe). The checks are the VFS's; the sharing
 * itself is the file system's clone_file_range or dedupe_file_range.
 * clone_prep_inodes and dedupe_file_range_compare are the common steps of
 * file systems that implement them.
 */
#include <norva/capability.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/file.h>
#include <norva/filelock.h>
#include <norva/fs.h>
#include <norva/fsnotify.h>
#include <norva/highmem.h>
#include <norva/kernel.h>
#include <norva/mount.h>
#include <norva/pagemap.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/security.h>
#include <norva/string.h>
#include <uapi/norva/fs.h>
#include <asm/cacheflush.h>
#include "internal.h"

/* One de-duplication request covers at most this much. */
#define DEDUPE_MAX_BYTES (1LL << 30)

extern "C" {

int clone_verify_area(struct file *file, loff_t pos, u64 len, bool write)
{
	struct inode *inode = file_inode(file);

	if (unlikely(pos < 0 || (loff_t)(pos + len) < 0))
		return -EINVAL;
	if (unlikely(inode->i_flctx && mandatory_lock(inode))) {
		loff_t end = len ? pos + (loff_t)len - 1 : OFFSET_MAX;
		int ret = locks_mandatory_area(inode, file, pos, end, write ? F_WRLCK : F_RDLCK);

		if (ret)
			return ret;
	}
	return security_file_permission(file, write ? MASK_WRITE : MASK_READ);
}

int do_clone_file_range(struct file *file_in, loff_t pos_in, struct file *file_out,
			loff_t pos_out, u64 len)
{
	struct inode *inode_in = file_inode(file_in);
	struct inode *inode_out = file_inode(file_out);
	int ret;

	if (S_ISDIR(inode_in->i_mode) || S_ISDIR(inode_out->i_mode))
		return -EISDIR;
	if (!S_ISREG(inode_in->i_mode) || !S_ISREG(inode_out->i_mode))
		return -EINVAL;
	if (inode_in->i_sb != inode_out->i_sb)
		return -EXDEV;
	if (!(file_in->f_mode & FM_READ) || !(file_out->f_mode & FM_WRITE) ||
	    (file_out->f_flags & O_APPEND))
		return -EBADF;
	if (!file_in->f_op->clone_file_range)
		return -EOPNOTSUPP;

	ret = clone_verify_area(file_in, pos_in, len, false);
	if (ret)
		return ret;
	ret = clone_verify_area(file_out, pos_out, len, true);
	if (ret)
		return ret;
	if ((u64)pos_in + len > (u64)i_size_read(inode_in))
		return -EINVAL;

	ret = file_in->f_op->clone_file_range(file_in, pos_in, file_out, pos_out, len);
	if (!ret) {
		fsnotify_access(file_in);
		fsnotify_modify(file_out);
	}
	return ret;
}
EXPORT_SYMBOL(do_clone_file_range);

int vfs_clone_file_range(struct file *file_in, loff_t pos_in, struct file *file_out,
			 loff_t pos_out, u64 len)
{
	file_start_write(file_out);
	int ret = do_clone_file_range(file_in, pos_in, file_out, pos_out, len);
	file_end_write(file_out);
	return ret;
}
EXPORT_SYMBOL(vfs_clone_file_range);

/* A page of the file, read through its mapping; an error pointer if it could not be. */
static struct page *vfs_dedupe_get_page(struct inode *inode, loff_t offset)
{
	struct address_space *mapping = inode->i_mapping;
	auto filler = reinterpret_cast<int (*)(void *, struct page *)>(mapping->a_ops->readpage);
	struct page *page = read_cache_page(mapping, (pgoff_t)(offset >> PAGE_SHIFT), filler, nullptr);

	if (IS_ERR(page))
		return page;
	if (!PageUptodate(page)) {
		put_page(page);
		return (struct page *)ERR_PTR(-EIO);
	}
	return page;
}

/* Locks two pages, the lower index first; one page once. */
static void vfs_lock_two_pages(struct page *page1, struct page *page2)
{
	if (page1->index > page2->index)
		swap(page1, page2);
	cond_resched();
	lock_page(page1);
	if (page1 != page2) {
		cond_resched();
		lock_page(page2);
	}
}

static void vfs_unlock_two_pages(struct page *page1, struct page *page2)
{
	unlock_page(page1);
	if (page1 != page2)
		unlock_page(page2);
}

int vfs_dedupe_file_range_compare(struct inode *src, loff_t srcoff, struct inode *dest,
				  loff_t destoff, loff_t len, bool *is_same)
{
	bool same = true;

	while (len) {
		loff_t src_poff = srcoff & (PAGE_SIZE - 1);
		loff_t dest_poff = destoff & (PAGE_SIZE - 1);
		loff_t cmp_len = min_t(loff_t, PAGE_SIZE - src_poff, PAGE_SIZE - dest_poff);

		cmp_len = min_t(loff_t, cmp_len, len);
		if (cmp_len <= 0)
			return -EINVAL;

		struct page *src_page = vfs_dedupe_get_page(src, srcoff);
		if (IS_ERR(src_page))
			return (int)PTR_ERR(src_page);
		struct page *dest_page = vfs_dedupe_get_page(dest, destoff);
		if (IS_ERR(dest_page)) {
			put_page(src_page);
			return (int)PTR_ERR(dest_page);
		}

		vfs_lock_two_pages(src_page, dest_page);
		/* Truncated or invalidated meanwhile: the ranges no longer match. */
		if (!PageUptodate(src_page) || !PageUptodate(dest_page) ||
		    src_page->mapping != src->i_mapping || dest_page->mapping != dest->i_mapping) {
			same = false;
		} else {
			char *src_addr = (char *)kmap_atomic(src_page);
			char *dest_addr = (char *)kmap_atomic(dest_page);

			__flush_dcache_page(page_mapping(src_page), src_page);
			__flush_dcache_page(page_mapping(dest_page), dest_page);
			if (memcmp(src_addr + src_poff, dest_addr + dest_poff, (size_t)cmp_len))
				same = false;
			kunmap_atomic(dest_addr);
			kunmap_atomic(src_addr);
		}
		vfs_unlock_two_pages(src_page, dest_page);
		put_page(dest_page);
		put_page(src_page);
		if (!same)
			break;
		srcoff += cmp_len;
		destoff += cmp_len;
		len -= cmp_len;
	}
	*is_same = same;
	return 0;
}
EXPORT_SYMBOL(vfs_dedupe_file_range_compare);

int vfs_clone_file_prep_inodes(struct inode *inode_in, loff_t pos_in, struct inode *inode_out,
			       loff_t pos_out, u64 *len, bool is_dedupe)
{
	loff_t bs = inode_out->i_sb->s_blocksize;
	bool same_inode = inode_in == inode_out;
	loff_t isize, blen;
	int ret;

	if (IS_IMMUTABLE(inode_out))
		return -EPERM;
	if (IS_SWAPFILE(inode_in) || IS_SWAPFILE(inode_out))
		return -ETXTBSY;
	if (S_ISDIR(inode_in->i_mode) || S_ISDIR(inode_out->i_mode))
		return -EISDIR;
	if (!S_ISREG(inode_in->i_mode) || !S_ISREG(inode_out->i_mode))
		return -EINVAL;

	isize = i_size_read(inode_in);
	if (isize == 0)
		return 0;

	/* Length 0 means to the end of the input. */
	if (*len == 0) {
		if (is_dedupe || pos_in == isize)
			return 0;
		if (pos_in > isize)
			return -EINVAL;
		*len = (u64)(isize - pos_in);
	}

	if ((u64)pos_in + *len < (u64)pos_in || (u64)pos_out + *len < (u64)pos_out ||
	    (u64)pos_in + *len > (u64)isize)
		return -EINVAL;
	if (is_dedupe && (pos_out >= i_size_read(inode_out) ||
			  (u64)pos_out + *len > (u64)i_size_read(inode_out)))
		return -EINVAL;

	/* A range that ends at the input's end covers its last block whole. */
	if ((u64)pos_in + *len == (u64)isize)
		blen = ALIGN(isize, bs) - pos_in;
	else
		blen = (loff_t)*len;
	if (!IS_ALIGNED(pos_in, bs) || !IS_ALIGNED(pos_in + blen, bs) || !IS_ALIGNED(pos_out, bs) ||
	    !IS_ALIGNED(pos_out + blen, bs))
		return -EINVAL;

	if (same_inode && pos_out < pos_in + blen && pos_in < pos_out + blen)
		return -EINVAL;

	inode_dio_wait(inode_in);
	if (!same_inode)
		inode_dio_wait(inode_out);
	ret = filemap_write_and_wait_range(inode_in->i_mapping, pos_in, pos_in + (loff_t)*len - 1);
	if (ret)
		return ret;
	ret = filemap_write_and_wait_range(inode_out->i_mapping, pos_out, pos_out + (loff_t)*len - 1);
	if (ret)
		return ret;

	if (is_dedupe) {
		bool is_same = false;

		ret = vfs_dedupe_file_range_compare(inode_in, pos_in, inode_out, pos_out, (loff_t)*len,
						    &is_same);
		if (ret)
			return ret;
		if (!is_same)
			return -EBADE;
	}

	/* A partial last block may only land at the output's end. */
	u64 in_bs = (u64)1 << inode_in->i_blkbits;
	if (*len % in_bs) {
		if (is_dedupe)
			*len = round_down(*len, in_bs);
		else if ((u64)pos_out + *len < (u64)i_size_read(inode_out))
			return -EINVAL;
	}
	return 1;
}
EXPORT_SYMBOL(vfs_clone_file_prep_inodes);

int vfs_dedupe_file_range_one(struct file *src_file, loff_t src_pos, struct file *dst_file,
			      loff_t dst_pos, u64 len)
{
	int ret = mnt_want_write_file(dst_file);

	if (ret)
		return ret;
	ret = clone_verify_area(dst_file, dst_pos, len, true);
	if (ret < 0)
		goto out_drop_write;
	ret = -EINVAL;
	if (!(capable(CAP_SYS_ADMIN) || (dst_file->f_mode & FM_WRITE)))
		goto out_drop_write;
	ret = -EXDEV;
	if (src_file->f_path.mnt != dst_file->f_path.mnt)
		goto out_drop_write;
	ret = -EISDIR;
	if (S_ISDIR(file_inode(dst_file)->i_mode))
		goto out_drop_write;
	ret = -EINVAL;
	if (!dst_file->f_op->dedupe_file_range)
		goto out_drop_write;
	ret = dst_file->f_op->dedupe_file_range(src_file, src_pos, dst_file, dst_pos, len);
out_drop_write:
	mnt_drop_write_file(dst_file);
	return ret;
}
EXPORT_SYMBOL(vfs_dedupe_file_range_one);

int vfs_dedupe_file_range(struct file *file, struct file_dedupe_range *same)
{
	struct file_dedupe_range_info *info;
	struct inode *src = file_inode(file);
	u64 off = same->src_offset;
	u64 len = same->src_length;
	int ret;

	if (!(file->f_mode & FM_READ))
		return -EINVAL;
	if (same->reserved1 || same->reserved2)
		return -EINVAL;
	if (S_ISDIR(src->i_mode))
		return -EISDIR;
	if (!S_ISREG(src->i_mode))
		return -EINVAL;

	ret = clone_verify_area(file, (loff_t)off, len, false);
	if (ret < 0)
		return ret;
	if (off + len > (u64)i_size_read(src))
		return -EINVAL;

	len = min_t(u64, len, DEDUPE_MAX_BYTES);

	/* Every entry starts from nothing done, so a stop part-way reports the truth. */
	for (int i = 0; i < same->dest_count; i++) {
		same->info[i].bytes_deduped = 0;
		same->info[i].status = 0;
	}

	for (int i = 0; i < same->dest_count; i++) {
		info = &same->info[i];
		struct fd dst_fd = fdget((unsigned int)info->dest_fd);

		if (!dst_fd.file) {
			info->status = -EBADF;
			goto next_loop;
		}
		if (info->reserved) {
			info->status = -EINVAL;
			goto next_fdput;
		}
		ret = vfs_dedupe_file_range_one(file, (loff_t)off, dst_fd.file,
						(loff_t)info->dest_offset, len);
		if (ret == -EBADE)
			info->status = FILE_DEDUPE_RANGE_DIFFERS;
		else if (ret < 0)
			info->status = ret;
		else
			info->bytes_deduped = len;
next_fdput:
		fdput(dst_fd);
next_loop:
		if (fatal_signal_pending(current))
			break;
	}
	return 0;
}
EXPORT_SYMBOL(vfs_dedupe_file_range);

} /* extern "C" */
