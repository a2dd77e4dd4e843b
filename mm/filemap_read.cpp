// SPDX-License-Identifier: GPL-2.0
/*
 * The buffered read road and file-backed faults: reads copy from cached
 * pages, reading missing ones through the mapping's readpage; faults hand
 * the fault handler a locked, up-to-date page. Read-ahead is not built,
 * so every missing page is read on demand, one at a time.
 */
#include <norva/err.h>
#include <norva/export.h>
#include <norva/fs.h>
#include <norva/mm.h>
#include <norva/pagemap.h>
#include <norva/rcupdate.h>
#include <norva/rmap.h>
#include <norva/rwsem.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/uio.h>
#include <norva/vmstat.h>
#include <asm/cacheflush.h>

/* Reads a locked page that is not up to date: 0 with the page up to date, else an error. */
static int filemap_read_locked_page(struct file *filp, struct address_space *mapping,
				    struct page *page, struct file_ra_state *ra)
{
	int error;

	ClearPageError(page);
	error = mapping->a_ops->readpage(filp, page);
	if (unlikely(error))
		return error;
	if (!PageUptodate(page)) {
		error = lock_page_killable(page);
		if (unlikely(error))
			return error;
		if (!page->mapping) {
			/* Invalidated while being read: the caller looks again. */
			unlock_page(page);
			return AOP_TRUNCATED_PAGE;
		}
		if (!PageUptodate(page)) {
			unlock_page(page);
			ra->ra_pages /= 4;
			return -EIO;
		}
		unlock_page(page);
	}
	return 0;
}

static ssize_t generic_file_buffered_read(struct kiocb *iocb, struct iov_iter *iter,
					  ssize_t written)
{
	struct file *filp = iocb->ki_filp;
	struct address_space *mapping = filp->f_mapping;
	struct inode *inode = mapping->host;
	struct file_ra_state *ra = &filp->f_ra;
	loff_t *ppos = &iocb->ki_pos;
	pgoff_t index, prev_index;
	unsigned long offset, prev_offset;
	int error = 0;

	if (unlikely(*ppos >= inode->i_sb->s_maxbytes))
		return 0;
	iov_iter_truncate(iter, inode->i_sb->s_maxbytes);

	index = *ppos >> PAGE_SHIFT;
	prev_index = ra->prev_pos >> PAGE_SHIFT;
	prev_offset = ra->prev_pos & (PAGE_SIZE - 1);
	offset = *ppos & ~PAGE_MASK;

	for (;;) {
		struct page *page;
		pgoff_t end_index;
		loff_t isize;
		unsigned long nr, ret;

		cond_resched();
find_page:
		if (fatal_signal_pending(current)) {
			error = -EINTR;
			goto out;
		}
		page = find_get_page(mapping, index);
		if (!page) {
			if (iocb->ki_flags & KI_NOWAIT) {
				error = -EAGAIN;
				goto out;
			}
			goto no_cached_page;
		}
		if (!PageUptodate(page)) {
			if (iocb->ki_flags & KI_NOWAIT) {
				put_page(page);
				error = -EAGAIN;
				goto out;
			}
			/* A read in flight: wait for it without taking the lock. */
			error = wait_on_page_locked_killable(page);
			if (unlikely(error)) {
				put_page(page);
				goto out;
			}
			if (PageUptodate(page))
				goto page_ok;
			if (lock_page_killable(page)) {
				put_page(page);
				error = -EINTR;
				goto out;
			}
			goto page_not_up_to_date_locked;
		}
page_ok:
		isize = i_size_read(inode);
		end_index = (isize - 1) >> PAGE_SHIFT;
		if (unlikely(!isize || index > end_index)) {
			put_page(page);
			goto out;
		}
		nr = PAGE_SIZE;
		if (index == end_index) {
			nr = ((isize - 1) & ~PAGE_MASK) + 1;
			if (nr <= offset) {
				put_page(page);
				goto out;
			}
		}
		nr = nr - offset;

		if (atomic_read(&mapping->i_mmap_writable) > 0)
			__flush_dcache_page(mapping, page);
		if (prev_index != index || offset != prev_offset)
			mark_page_accessed(page);
		prev_index = index;

		ret = copy_page_to_iter(page, offset, nr, iter);
		offset += ret;
		index += offset >> PAGE_SHIFT;
		offset &= ~PAGE_MASK;
		prev_offset = offset;
		put_page(page);
		written += ret;
		if (!iov_iter_count(iter))
			goto out;
		if (ret < nr) {
			error = -EFAULT;
			goto out;
		}
		continue;

page_not_up_to_date_locked:
		if (!page->mapping) {
			/* Truncated meanwhile. */
			unlock_page(page);
			put_page(page);
			continue;
		}
		if (PageUptodate(page)) {
			unlock_page(page);
			goto page_ok;
		}
readpage:
		error = filemap_read_locked_page(filp, mapping, page, ra);
		if (error == AOP_TRUNCATED_PAGE) {
			put_page(page);
			error = 0;
			goto find_page;
		}
		if (unlikely(error)) {
			put_page(page);
			goto out;
		}
		goto page_ok;

no_cached_page:
		page = page_cache_alloc(mapping);
		if (!page) {
			error = -ENOMEM;
			goto out;
		}
		error = add_to_page_cache_lru(page, mapping, index,
					      mapping_gfp_constraint(mapping, GFP_KERNEL));
		if (error) {
			put_page(page);
			if (error == -EEXIST) {
				error = 0;
				goto find_page;
			}
			goto out;
		}
		goto readpage;
	}
out:
	ra->prev_pos = ((loff_t)prev_index << PAGE_SHIFT) | prev_offset;
	*ppos = ((loff_t)index << PAGE_SHIFT) + offset;
	if (!(filp->f_flags & O_NOATIME))
		touch_atime(&filp->f_path);
	return written ? written : error;
}

extern "C" {

ssize_t generic_file_read_iter(struct kiocb *iocb, struct iov_iter *iter)
{
	size_t count = iov_iter_count(iter);
	ssize_t retval = 0;

	if (!count)
		return 0;
	if (iocb->ki_flags & KI_DIRECT) {
		struct file *file = iocb->ki_filp;
		struct address_space *mapping = file->f_mapping;
		struct inode *inode = mapping->host;
		loff_t size = i_size_read(inode);

		if (iocb->ki_flags & KI_NOWAIT) {
			if (filemap_range_has_page(mapping, iocb->ki_pos, iocb->ki_pos + count - 1))
				return -EAGAIN;
		} else {
			retval = filemap_write_and_wait_range(mapping, iocb->ki_pos,
							      iocb->ki_pos + count - 1);
			if (retval < 0)
				return retval;
		}
		if (!(file->f_flags & O_NOATIME))
			touch_atime(&file->f_path);
		if (!mapping->a_ops->direct_IO)
			return -EINVAL;
		retval = mapping->a_ops->direct_IO(iocb, iter);
		if (retval >= 0) {
			iocb->ki_pos += retval;
			count -= retval;
		}
		iov_iter_revert(iter, count - iov_iter_count(iter));
		if (retval < 0 || !count || iocb->ki_pos >= size)
			return retval;
	}
	return generic_file_buffered_read(iocb, iter, retval);
}
EXPORT_SYMBOL(generic_file_read_iter);

/* Reads page into the cache for a fault: 0 to look it up again, else a fault result. */
static vm_fault_t page_cache_read_for_fault(struct file *file, pgoff_t offset, gfp_t gfp_mask)
{
	struct address_space *mapping = file->f_mapping;
	int ret;

	do {
		struct page *page = alloc_pages(gfp_mask, 0);

		if (!page)
			return VM_FAULT_OOM;
		ret = add_to_page_cache_lru(page, mapping, offset, gfp_mask);
		if (ret == 0)
			ret = mapping->a_ops->readpage(file, page);
		else if (ret == -EEXIST)
			ret = 0; /* somebody else inserted it */
		put_page(page);
	} while (ret == AOP_TRUNCATED_PAGE);

	if (ret >= 0)
		return 0;
	return ret == -ENOMEM ? VM_FAULT_OOM : VM_FAULT_SIGBUS;
}

vm_fault_t filemap_fault(struct vm_fault *vmf)
{
	struct file *file = vmf->vma->vm_file;
	struct address_space *mapping = file->f_mapping;
	struct file_ra_state *ra = &file->f_ra;
	struct inode *inode = mapping->host;
	pgoff_t offset = vmf->pgoff;
	pgoff_t max_off;
	struct page *page;
	vm_fault_t ret = 0;

	max_off = DIV_ROUND_UP(i_size_read(inode), PAGE_SIZE);
	if (unlikely(offset >= max_off))
		return VM_FAULT_SIGBUS;

	page = find_get_page(mapping, offset);
	if (likely(page) && !(vmf->flags & FAULT_FLAG_TRIED)) {
		if (ra->mmap_miss > 0)
			ra->mmap_miss--;
	} else if (!page) {
		count_vm_event(PGMAJFAULT);
		ret = VM_FAULT_MAJOR;
retry_find:
		page = find_get_page(mapping, offset);
		if (!page)
			goto no_cached_page;
	}

	if (!trylock_page(page) && !__lock_page_or_retry(page, vmf->vma->vm_mm, vmf->flags)) {
		put_page(page);
		return ret | VM_FAULT_RETRY;
	}
	if (unlikely(page->mapping != mapping)) {
		unlock_page(page);
		put_page(page);
		goto retry_find;
	}
	if (unlikely(!PageUptodate(page)))
		goto page_not_uptodate;

	max_off = DIV_ROUND_UP(i_size_read(inode), PAGE_SIZE);
	if (unlikely(offset >= max_off)) {
		unlock_page(page);
		put_page(page);
		return VM_FAULT_SIGBUS;
	}
	vmf->page = page;
	return ret | VM_FAULT_LOCKED;

no_cached_page: {
	vm_fault_t err = page_cache_read_for_fault(file, offset, vmf->gfp_mask);

	if (err == 0)
		goto retry_find;
	return err;
}

page_not_uptodate: {
	/* An earlier read failed: try once more before giving up. */
	int error;

	ClearPageError(page);
	error = mapping->a_ops->readpage(file, page);
	if (!error) {
		wait_on_page_locked(page);
		if (!PageUptodate(page))
			error = -EIO;
	}
	put_page(page);
	if (!error || error == AOP_TRUNCATED_PAGE)
		goto retry_find;
	ra->ra_pages /= 4;
	return VM_FAULT_SIGBUS;
}
}
EXPORT_SYMBOL(filemap_fault);

void filemap_map_pages(struct vm_fault *vmf, pgoff_t start_pgoff, pgoff_t end_pgoff)
{
	struct radix_tree_iter iter;
	void __rcu **slot;
	struct file *file = vmf->vma->vm_file;
	struct address_space *mapping = file->f_mapping;
	pgoff_t last_pgoff = start_pgoff;
	unsigned long max_idx;
	struct page *head, *page;

	rcu_read_lock();
	radix_tree_for_each_slot(slot, &mapping->i_pages, &iter, start_pgoff) {
		if (iter.index > end_pgoff)
			break;
repeat:
		page = (struct page *)radix_tree_deref_slot(slot);
		if (unlikely(!page))
			goto next;
		if (radix_tree_exception(page)) {
			if (radix_tree_deref_retry(page)) {
				slot = radix_tree_iter_retry(&iter);
				continue;
			}
			goto next;
		}
		head = compound_head(page);
		if (!page_cache_get_speculative(head))
			goto repeat;
		if (compound_head(page) != head || page != radix_tree_deref_slot(slot)) {
			put_page(head);
			goto repeat;
		}
		if (!PageUptodate(page) || PageReclaim(page))
			goto skip;
		if (!trylock_page(page))
			goto skip;
		if (page->mapping != mapping || !PageUptodate(page))
			goto unlock;
		max_idx = DIV_ROUND_UP(i_size_read(mapping->host), PAGE_SIZE);
		if (page->index >= max_idx)
			goto unlock;
		if (file->f_ra.mmap_miss > 0)
			file->f_ra.mmap_miss--;
		vmf->address += (iter.index - last_pgoff) << PAGE_SHIFT;
		if (vmf->pte)
			vmf->pte += iter.index - last_pgoff;
		last_pgoff = iter.index;
		if (alloc_set_pte(vmf, nullptr, page))
			goto unlock;
		unlock_page(page);
		goto next;
unlock:
		unlock_page(page);
skip:
		put_page(page);
next:
		if (iter.index == end_pgoff)
			break;
	}
	rcu_read_unlock();
}
EXPORT_SYMBOL(filemap_map_pages);

vm_fault_t filemap_page_mkwrite(struct vm_fault *vmf)
{
	struct page *page = vmf->page;
	struct inode *inode = file_inode(vmf->vma->vm_file);
	vm_fault_t ret = VM_FAULT_LOCKED;

	sb_start_pagefault(inode->i_sb);
	vma_do_file_update_time(vmf->vma, __func__, __LINE__);
	lock_page(page);
	if (page->mapping != inode->i_mapping) {
		unlock_page(page);
		ret = VM_FAULT_NOPAGE;
		goto out;
	}
	/* Dirty at once; no backing device asks for stable pages, so no wait follows. */
	set_page_dirty(page);
out:
	sb_end_pagefault(inode->i_sb);
	return ret;
}
EXPORT_SYMBOL(filemap_page_mkwrite);

const struct vm_operations_struct generic_file_vm_ops = {
	.fault = filemap_fault,
	.map_pages = filemap_map_pages,
	.page_mkwrite = filemap_page_mkwrite,
};

int generic_file_mmap(struct file *file, struct vm_area_struct *vma)
{
	struct address_space *mapping = file->f_mapping;

	if (!mapping->a_ops->readpage)
		return -ENOEXEC;
	if (!(file->f_flags & O_NOATIME))
		touch_atime(&file->f_path);
	vma->vm_ops = &generic_file_vm_ops;
	return 0;
}
EXPORT_SYMBOL(generic_file_mmap);

int generic_file_readonly_mmap(struct file *file, struct vm_area_struct *vma)
{
	if ((vma->vm_flags & VM_SHARED) && (vma->vm_flags & VM_MAYWRITE))
		return -EINVAL;
	return generic_file_mmap(file, vma);
}
EXPORT_SYMBOL(generic_file_readonly_mmap);

static struct page *do_read_cache_page(struct address_space *mapping, pgoff_t index,
				       int (*filler)(void *, struct page *), void *data, gfp_t gfp)
{
	struct page *page;
	int err;
repeat:
	page = find_get_page(mapping, index);
	if (!page) {
		page = alloc_pages(gfp, 0);
		if (!page)
			return (struct page *)ERR_PTR(-ENOMEM);
		err = add_to_page_cache_lru(page, mapping, index, gfp);
		if (unlikely(err)) {
			put_page(page);
			if (err == -EEXIST)
				goto repeat;
			return (struct page *)ERR_PTR(err);
		}
		goto filler;
	}
	if (PageUptodate(page))
		goto out;
	wait_on_page_locked(page);
	if (PageUptodate(page))
		goto out;
	lock_page(page);
	if (!page->mapping) {
		unlock_page(page);
		put_page(page);
		goto repeat;
	}
	if (PageUptodate(page)) {
		unlock_page(page);
		goto out;
	}
	ClearPageError(page);
filler:
	err = filler(data, page);
	if (err < 0) {
		put_page(page);
		return (struct page *)ERR_PTR(err);
	}
	wait_on_page_locked(page);
	if (!PageUptodate(page)) {
		put_page(page);
		return (struct page *)ERR_PTR(-EIO);
	}
out:
	mark_page_accessed(page);
	return page;
}

struct page *read_cache_page(struct address_space *mapping, pgoff_t index,
			     int (*filler)(void *, struct page *), void *data)
{
	return do_read_cache_page(mapping, index, filler, data, mapping_gfp_mask(mapping));
}
EXPORT_SYMBOL(read_cache_page);

/* The mapping's readpage as a filler: the data argument is the file (NULL here). */
static int readpage_filler(void *data, struct page *page)
{
	return page->mapping->a_ops->readpage((struct file *)data, page);
}

struct page *read_cache_page_gfp(struct address_space *mapping, pgoff_t index, gfp_t gfp)
{
	return do_read_cache_page(mapping, index, readpage_filler, nullptr, gfp);
}
EXPORT_SYMBOL(read_cache_page_gfp);

} /* extern "C" */
