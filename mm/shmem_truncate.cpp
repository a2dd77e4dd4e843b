// SPDX-License-Identifier: GPL-2.0
/*
 * Removing and pre-allocating ranges of shmem files: truncation, hole
 * punching, fallocate and its undo, eviction and the data/hole search.
 */
#include <norva/export.h>
#include <norva/fs.h>
#include <norva/guard.h>
#include <norva/mm.h>
#include <norva/pagemap.h>
#include <norva/sched.h>
#include <norva/signal.h>
#include <norva/wait.h>
#include <norva/posix_acl.h>
#include "shmem_internal.h"

#define SHMEM_BATCH 15

/* Removes the pages of [start, end) that fallocate added and nobody wrote. */
static void shmem_undo_fallocated(struct address_space *mapping, pgoff_t start, pgoff_t end)
{
	struct page *pages[SHMEM_BATCH];
	pgoff_t indices[SHMEM_BATCH];
	pgoff_t index = start;

	while (index < end) {
		unsigned n = find_get_entries(mapping, index, (unsigned)min_t(pgoff_t, end - index, SHMEM_BATCH),
					      pages, indices);

		if (!n)
			break;
		for (unsigned i = 0; i < n && indices[i] < end; i++) {
			struct page *page = pages[i];

			index = indices[i];
			lock_page(page);
			if (!PageUptodate(page) && page->mapping == mapping) {
				ClearPageDirty(page);
				delete_from_page_cache(page);
			}
			unlock_page(page);
		}
		for (unsigned i = 0; i < n; i++)
			put_page(pages[i]);
		index = indices[n - 1] + 1;
		cond_resched();
	}
}

extern "C" {

void shmem_undo_range(struct inode *inode, loff_t lstart, loff_t lend, bool unfalloc)
{
	struct address_space *mapping = inode->i_mapping;
	struct shmem_inode_info *info = SHMEM_I(inode);

	if (unfalloc)
		shmem_undo_fallocated(mapping, (pgoff_t)((lstart + PAGE_SIZE - 1) >> PAGE_SHIFT),
				      (pgoff_t)((lend + 1) >> PAGE_SHIFT));
	else
		/* Slots hold only pages: the page cache's own range removal does the rest. */
		truncate_inode_pages_range(mapping, lstart, lend);
	nv::guard<spinlock_t, nv::irq> g(&info->lock);
	shmem_recalc_inode(info);
}

void shmem_truncate_range(struct inode *inode, loff_t lstart, loff_t lend)
{
	shmem_undo_range(inode, lstart, lend, false);
	inode->i_ctime = inode->i_mtime = current_time(inode);
}
EXPORT_SYMBOL_GPL(shmem_truncate_range);

int shmem_setattr(struct dentry *dentry, struct iattr *attr)
{
	struct inode *inode = d_inode(dentry);
	struct shmem_inode_info *info = SHMEM_I(inode);
	int error;

	error = setattr_prepare(dentry, attr);
	if (error)
		return error;

	if (S_ISREG(inode->i_mode) && (attr->ia_valid & IAV_SIZE)) {
		loff_t oldsize = inode->i_size;
		loff_t newsize = attr->ia_size;

		if ((newsize < oldsize && (info->seals & F_SEAL_SHRINK)) ||
		    (newsize > oldsize && (info->seals & F_SEAL_GROW)))
			return -EPERM;
		if (newsize != oldsize) {
			error = shmem_reacct_size(info->flags, oldsize, newsize);
			if (error)
				return error;
			i_size_write(inode, newsize);
			inode->i_ctime = inode->i_mtime = current_time(inode);
		}
		if (newsize <= oldsize) {
			loff_t holebegin = round_up(newsize, PAGE_SIZE);
			bool alloced;

			if (oldsize > holebegin)
				unmap_mapping_range(inode->i_mapping, holebegin, 0, 1);
			{
				nv::guard<spinlock_t, nv::irq> g(&info->lock);
				alloced = info->alloced != 0;
			}
			if (alloced)
				shmem_truncate_range(inode, newsize, (loff_t)-1);
			/* Private copies made by a racing fault. */
			if (oldsize > holebegin)
				unmap_mapping_range(inode->i_mapping, holebegin, 0, 1);
		}
	}
	setattr_copy(inode, attr);
	/* The access ACL follows a new mode. */
	if (attr->ia_valid & IAV_MODE)
		error = posix_acl_chmod(inode, inode->i_mode);
	return error;
}

void shmem_evict_inode(struct inode *inode)
{
	struct shmem_inode_info *info = SHMEM_I(inode);

	if (shmem_mapping(inode->i_mapping)) {
		shmem_unacct_size(info->flags, inode->i_size);
		inode->i_size = 0;
		shmem_truncate_range(inode, 0, (loff_t)-1);
	}
	simple_xattrs_free(&info->xattrs);
	WARN_ON(inode->i_blocks);
	shmem_free_inode(inode->i_sb);
	clear_inode(inode);
}

} /* extern "C" */

/* Publishes or withdraws the fallocate record read by faults. */
static void shmem_set_falloc(struct inode *inode, struct shmem_falloc *falloc)
{
	spin_lock(&inode->i_lock);
	inode->i_private = falloc;
	spin_unlock(&inode->i_lock);
}

static long shmem_punch_hole(struct inode *inode, loff_t offset, loff_t len)
{
	struct shmem_inode_info *info = SHMEM_I(inode);
	struct address_space *mapping = inode->i_mapping;
	loff_t unmap_start = round_up(offset, PAGE_SIZE);
	loff_t unmap_end = round_down(offset + len, PAGE_SIZE) - 1;
	DECLARE_WAIT_QUEUE_HEAD(shmem_falloc_waitq);
	struct shmem_falloc falloc = {};

	if (info->seals & F_SEAL_WRITE)
		return -EPERM;
	falloc.waitq = &shmem_falloc_waitq;
	falloc.start = (pgoff_t)(unmap_start >> PAGE_SHIFT);
	falloc.next = (pgoff_t)((unmap_end + 1) >> PAGE_SHIFT);
	shmem_set_falloc(inode, &falloc);

	if ((u64)unmap_end > (u64)unmap_start)
		unmap_mapping_range(mapping, unmap_start, 1 + unmap_end - unmap_start, 0);
	shmem_truncate_range(inode, offset, offset + len - 1);

	spin_lock(&inode->i_lock);
	inode->i_private = nullptr;
	wake_up_all(&shmem_falloc_waitq);
	WARN_ON_ONCE(!list_empty(&shmem_falloc_waitq.head));
	spin_unlock(&inode->i_lock);
	return 0;
}

static long shmem_falloc_range(struct inode *inode, int mode, loff_t offset, loff_t len)
{
	struct shmem_inode_info *info = SHMEM_I(inode);
	struct shmem_sb_info *sbinfo = SHMEM_SB(inode->i_sb);
	struct shmem_falloc falloc = {};
	pgoff_t start, end, index;
	int error;

	error = inode_newsize_ok(inode, offset + len);
	if (error)
		return error;
	if ((info->seals & F_SEAL_GROW) && offset + len > inode->i_size)
		return -EPERM;
	start = (pgoff_t)(offset >> PAGE_SHIFT);
	end = (pgoff_t)((offset + len + PAGE_SIZE - 1) >> PAGE_SHIFT);
	/* An impossible request fails before anything is allocated. */
	if (sbinfo->max_blocks && end - start > sbinfo->max_blocks)
		return -ENOSPC;

	falloc.start = falloc.next = start;
	shmem_set_falloc(inode, &falloc);
	for (index = start; index < end; index++) {
		struct page *page;

		if (signal_pending(current))
			error = -EINTR;
		else if (falloc.nr_unswapped > falloc.nr_falloced)
			error = -ENOMEM;
		else
			error = shmem_getpage(inode, index, &page, SGP_FALLOC);
		if (error) {
			/* Pages that existed before stay: only unwritten new ones go. */
			if (index > start)
				shmem_undo_range(inode, (loff_t)start << PAGE_SHIFT,
						 ((loff_t)index << PAGE_SHIFT) - 1, true);
			goto undone;
		}
		spin_lock(&inode->i_lock);
		falloc.next++;
		if (!PageUptodate(page))
			falloc.nr_falloced++;
		spin_unlock(&inode->i_lock);
		set_page_dirty(page);
		unlock_page(page);
		put_page(page);
		cond_resched();
	}
	if (!(mode & FALLOC_FL_KEEP_SIZE) && offset + len > inode->i_size)
		i_size_write(inode, offset + len);
	inode->i_ctime = current_time(inode);
undone:
	shmem_set_falloc(inode, nullptr);
	return error;
}

extern "C" {

long shmem_fallocate(struct file *file, int mode, loff_t offset, loff_t len)
{
	struct inode *inode = file_inode(file);
	long error;

	if (mode & ~(FALLOC_FL_KEEP_SIZE | FALLOC_FL_PUNCH_HOLE))
		return -EOPNOTSUPP;
	inode_lock(inode);
	if (mode & FALLOC_FL_PUNCH_HOLE)
		error = shmem_punch_hole(inode, offset, len);
	else
		error = shmem_falloc_range(inode, mode, offset, len);
	inode_unlock(inode);
	return error;
}

} /* extern "C" */

/* The first index at or after index that is data (SEEK_DATA) or a hole (SEEK_HOLE). */
static pgoff_t shmem_seek_hole_data(struct address_space *mapping, pgoff_t index, pgoff_t end,
				    int whence)
{
	struct page *pages[SHMEM_BATCH];
	pgoff_t indices[SHMEM_BATCH];
	unsigned batch = 1; /* the answer is often the current page */
	bool done = false;

	while (!done) {
		unsigned n = find_get_entries(mapping, index, batch, pages, indices);
		unsigned i;

		if (!n)
			return whence == SEEK_DATA ? end : index;
		for (i = 0; i < n; i++, index++) {
			struct page *page = pages[i];
			bool data;

			if (index < indices[i]) {
				if (whence == SEEK_HOLE) {
					done = true;
					break;
				}
				index = indices[i];
			}
			/* Allocated by fallocate and never written: a hole. */
			data = radix_tree_exceptional_entry(page) || PageUptodate(page);
			if (index >= end || (data && whence == SEEK_DATA) ||
			    (!data && whence == SEEK_HOLE)) {
				done = true;
				break;
			}
		}
		for (unsigned j = 0; j < n; j++)
			if (!radix_tree_exceptional_entry(pages[j]))
				put_page(pages[j]);
		batch = SHMEM_BATCH;
		cond_resched();
	}
	return index;
}

extern "C" loff_t shmem_file_llseek(struct file *file, loff_t offset, int whence)
{
	struct address_space *mapping = file->f_mapping;
	struct inode *inode = mapping->host;
	pgoff_t start, end;
	loff_t next;

	if (whence != SEEK_DATA && whence != SEEK_HOLE)
		return generic_file_llseek_size(file, offset, whence, SHMEM_MAX_BYTES,
						i_size_read(inode));
	inode_lock(inode);
	if (offset < 0 || offset >= inode->i_size) {
		offset = -ENXIO;
	} else {
		start = (pgoff_t)(offset >> PAGE_SHIFT);
		end = (pgoff_t)((inode->i_size + PAGE_SIZE - 1) >> PAGE_SHIFT);
		next = (loff_t)shmem_seek_hole_data(mapping, start, end, whence) << PAGE_SHIFT;
		if (next > offset) {
			if (next < inode->i_size)
				offset = next;
			else if (whence == SEEK_DATA)
				offset = -ENXIO;
			else
				offset = inode->i_size;
		}
	}
	if (offset >= 0)
		offset = vfs_setpos(file, offset, SHMEM_MAX_BYTES);
	inode_unlock(inode);
	return offset;
}
