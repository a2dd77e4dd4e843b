// SPDX-License-Identifier: GPL-2.0
/*
 * The buffered write road: the checks of every write request, the copy
 * loop into page-cache pages through the file system's write_begin and
 * write_end, and starting and waiting for the writeback of a range with
 * their error reports.
 */
#include <norva/backing-dev.h>
#include <norva/export.h>
#include <norva/limits.h>
#include <norva/fs.h>
#include <norva/mm.h>
#include <norva/pagemap.h>
#include <norva/radix-tree.h>
#include <norva/rcupdate.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/signal.h>
#include <norva/uio.h>
#include <norva/writeback.h>
#include <uapi/norva/resource.h>
#include <asm/cacheflush.h>

extern "C" {

ssize_t generic_write_checks(struct kiocb *iocb, struct iov_iter *from)
{
	struct file *file = iocb->ki_filp;
	struct inode *inode = file->f_mapping->host;
	unsigned long limit = rlimit(RLIMIT_FSIZE);
	loff_t pos;

	if (!iov_iter_count(from))
		return 0;
	if (iocb->ki_flags & KI_APPEND)
		iocb->ki_pos = i_size_read(inode);
	pos = iocb->ki_pos;
	if ((iocb->ki_flags & KI_NOWAIT) && !(iocb->ki_flags & KI_DIRECT))
		return -EINVAL;
	if (limit != RLIM_INFINITY) {
		if (pos >= (loff_t)limit) {
			send_sig(SIGXFSZ, current, 0);
			return -EFBIG;
		}
		iov_iter_truncate(from, limit - (unsigned long)pos);
	}
	if (unlikely(pos + (loff_t)iov_iter_count(from) > (loff_t)MAX_NON_LFS &&
		     !(file->f_flags & O_LARGEFILE))) {
		if (pos >= (loff_t)MAX_NON_LFS)
			return -EFBIG;
		iov_iter_truncate(from, MAX_NON_LFS - (unsigned long)pos);
	}
	if (unlikely(pos >= inode->i_sb->s_maxbytes))
		return -EFBIG;
	iov_iter_truncate(from, inode->i_sb->s_maxbytes - pos);
	return iov_iter_count(from);
}
EXPORT_SYMBOL(generic_write_checks);

struct page *grab_cache_page_write_begin(struct address_space *mapping, pgoff_t index,
					 unsigned flags)
{
	int fgp_flags = PCGET_LOCK | PCGET_WRITE | PCGET_CREATE;

	if (flags & AOP_FLAG_NOFS)
		fgp_flags |= PCGET_NOFS;
	/* No backing device asks for stable pages, so the page may be modified at once. */
	return pagecache_get_page(mapping, index, fgp_flags, mapping_gfp_mask(mapping));
}
EXPORT_SYMBOL(grab_cache_page_write_begin);

ssize_t generic_perform_write(struct file *file, struct iov_iter *i, loff_t pos)
{
	struct address_space *mapping = file->f_mapping;
	const struct address_space_operations *a_ops = mapping->a_ops;
	long status = 0;
	ssize_t written = 0;

	do {
		struct page *page;
		unsigned long offset = pos & (PAGE_SIZE - 1);
		unsigned long bytes = min_t(unsigned long, PAGE_SIZE - offset, iov_iter_count(i));
		size_t copied;
		void *fsdata;

again:
		/* Fault the source in now: the copy under the page lock takes no faults. */
		if (unlikely(iov_iter_fault_in_readable(i, bytes))) {
			status = -EFAULT;
			break;
		}
		if (fatal_signal_pending(current)) {
			status = -EINTR;
			break;
		}
		status = a_ops->write_begin(file, mapping, pos, bytes, 0, &page, &fsdata);
		if (unlikely(status < 0))
			break;
		if (atomic_read(&mapping->i_mmap_writable) > 0)
			__flush_dcache_page(mapping, page);
		copied = iov_iter_copy_from_user_atomic(page, i, offset, bytes);
		__flush_dcache_page(mapping, page);

		status = a_ops->write_end(file, mapping, pos, bytes, copied, page, fsdata);
		if (unlikely(status < 0))
			break;
		copied = status;
		cond_resched();
		iov_iter_advance(i, copied);
		if (unlikely(copied == 0)) {
			/* Only part of a segment was readable: retry with what one segment holds. */
			bytes = min_t(unsigned long, PAGE_SIZE - offset, iov_iter_single_seg_count(i));
			goto again;
		}
		pos += copied;
		written += copied;
	} while (iov_iter_count(i));

	return written ? written : status;
}
EXPORT_SYMBOL(generic_perform_write);

ssize_t __generic_file_write_iter(struct kiocb *iocb, struct iov_iter *from)
{
	struct file *file = iocb->ki_filp;
	ssize_t written;
	int err;

	err = file_remove_privs(file);
	if (err)
		return err;
	err = file_update_time(file);
	if (err)
		return err;
	if (iocb->ki_flags & KI_DIRECT) {
		/* No file system here writes directly; the page cache takes the write. */
		if (!file->f_mapping->a_ops->direct_IO)
			return -EINVAL;
	}
	written = generic_perform_write(file, from, iocb->ki_pos);
	if (likely(written > 0))
		iocb->ki_pos += written;
	return written;
}
EXPORT_SYMBOL(__generic_file_write_iter);

ssize_t generic_file_write_iter(struct kiocb *iocb, struct iov_iter *from)
{
	struct file *file = iocb->ki_filp;
	struct inode *inode = file->f_mapping->host;
	ssize_t ret;

	inode_lock(inode);
	ret = generic_write_checks(iocb, from);
	if (ret > 0)
		ret = __generic_file_write_iter(iocb, from);
	inode_unlock(inode);

	if (ret > 0 && (iocb->ki_flags & KI_DSYNC)) {
		int err = vfs_fsync_range(file, iocb->ki_pos - ret, iocb->ki_pos - 1,
					  (iocb->ki_flags & KI_SYNC) ? 0 : 1);

		if (err < 0)
			ret = err;
	}
	return ret;
}
EXPORT_SYMBOL(generic_file_write_iter);

int filemap_check_errors(struct address_space *mapping)
{
	int ret = 0;

	if (test_bit(AS_ENOSPC, &mapping->flags) && test_and_clear_bit(AS_ENOSPC, &mapping->flags))
		ret = -ENOSPC;
	if (test_bit(AS_EIO, &mapping->flags) && test_and_clear_bit(AS_EIO, &mapping->flags))
		ret = -EIO;
	return ret;
}
EXPORT_SYMBOL(filemap_check_errors);

/* Starts writeback of the dirty pages of a range (WB_SYNC_ALL also writes pages being written). */
int __filemap_fdatawrite_range(struct address_space *mapping, loff_t start, loff_t end,
			       enum writeback_sync_modes sync_mode)
{
	struct writeback_control wbc = {};

	if (!mapping_cap_writeback_dirty(mapping) || !mapping_tagged(mapping, PCTAG_DIRTY))
		return 0;
	wbc.sync_mode = sync_mode;
	wbc.nr_to_write = LONG_MAX;
	wbc.range_start = start;
	wbc.range_end = end;
	return do_writepages(mapping, &wbc);
}

static void __filemap_fdatawait_range(struct address_space *mapping, loff_t start_byte,
				      loff_t end_byte)
{
	pgoff_t index = start_byte >> PAGE_SHIFT;
	pgoff_t end = end_byte >> PAGE_SHIFT;

	if (end_byte < start_byte)
		return;
	for (;;) {
		struct radix_tree_iter iter;
		void __rcu **slot;
		struct page *page = nullptr;

		rcu_read_lock();
		radix_tree_for_each_tagged(slot, &mapping->i_pages, &iter, index, PCTAG_WRITEBACK) {
			if (iter.index > end)
				break;
			page = (struct page *)radix_tree_deref_slot(slot);
			if (!page || radix_tree_exception(page) || !page_cache_get_speculative(page)) {
				page = nullptr;
				continue;
			}
			index = iter.index + 1;
			break;
		}
		rcu_read_unlock();
		if (!page)
			return;
		wait_on_page_writeback(page);
		ClearPageError(page);
		put_page(page);
		cond_resched();
	}
}

int filemap_fdatawrite_range(struct address_space *mapping, loff_t start, loff_t end)
{
	return __filemap_fdatawrite_range(mapping, start, end, WB_SYNC_ALL);
}
EXPORT_SYMBOL(filemap_fdatawrite_range);

int filemap_fdatawrite(struct address_space *mapping)
{
	return __filemap_fdatawrite_range(mapping, 0, LLONG_MAX, WB_SYNC_ALL);
}
EXPORT_SYMBOL(filemap_fdatawrite);

void filemap_fdatawait_keep_errors(struct address_space *mapping)
{
	__filemap_fdatawait_range(mapping, 0, LLONG_MAX);
}
EXPORT_SYMBOL(filemap_fdatawait_keep_errors);

int filemap_fdatawait_range(struct address_space *mapping, loff_t start_byte, loff_t end_byte)
{
	__filemap_fdatawait_range(mapping, start_byte, end_byte);
	return filemap_check_errors(mapping);
}
EXPORT_SYMBOL(filemap_fdatawait_range);

int filemap_write_and_wait_range(struct address_space *mapping, loff_t lstart, loff_t lend)
{
	int err = 0;

	if (mapping->nrpages) {
		err = __filemap_fdatawrite_range(mapping, lstart, lend, WB_SYNC_ALL);
		/* An I/O error of the start is reported; the pages under writeback are not waited for. */
		if (err != -EIO) {
			int err2 = filemap_fdatawait_range(mapping, lstart, lend);

			if (!err)
				err = err2;
		} else {
			filemap_check_errors(mapping);
		}
	} else {
		err = filemap_check_errors(mapping);
	}
	return err;
}
EXPORT_SYMBOL(filemap_write_and_wait_range);

int filemap_write_and_wait(struct address_space *mapping)
{
	return filemap_write_and_wait_range(mapping, 0, LLONG_MAX);
}
EXPORT_SYMBOL(filemap_write_and_wait);

} /* extern "C" */
