// SPDX-License-Identifier: GPL-2.0
/*
 * shmem pages: the page at a file index is found or made here, with the
 * system's commit accounting and the mount's block limit, and the fault,
 * read and write hooks of shmem files are built on that lookup.
 *
 * No swap device exists, so a slot only ever holds a page or nothing and
 * the pages are kept unevictable (dropping one would lose its data).
 */
#include <norva/export.h>
#include <norva/fs.h>
#include <norva/guard.h>
#include <norva/highmem.h>
#include <norva/mm.h>
#include <norva/mman.h>
#include <norva/pagemap.h>
#include <norva/sched.h>
#include <norva/security.h>
#include <norva/string.h>
#include <norva/uio.h>
#include <norva/userfaultfd_k.h>
#include <norva/wait.h>
#include <asm/cacheflush.h>
#include <asm/pgtable.h>
#include <uapi/norva/fcntl.h>
#include "shmem_internal.h"

/* Zeroes bytes [start, end) of a page and writes its kernel mapping back. */
static void shmem_zero_segment(struct page *page, unsigned start, unsigned end)
{
	void *kaddr = kmap_atomic(page);

	memset((char *)kaddr + start, 0, end - start);
	kunmap_atomic(kaddr);
	__flush_dcache_page(page_mapping(page), page);
}

extern "C" {

/* Objects without VM_NORESERVE commit their whole size at creation. */
int shmem_acct_size(unsigned long flags, loff_t size)
{
	if (flags & VM_NORESERVE)
		return 0;
	return security_vm_enough_memory_mm(current->mm, (long)(PAGE_ALIGN(size) >> PAGE_SHIFT));
}

void shmem_unacct_size(unsigned long flags, loff_t size)
{
	if (!(flags & VM_NORESERVE))
		vm_unacct_memory((long)(PAGE_ALIGN(size) >> PAGE_SHIFT));
}

int shmem_reacct_size(unsigned long flags, loff_t oldsize, loff_t newsize)
{
	long oldpages = (long)(PAGE_ALIGN(oldsize) >> PAGE_SHIFT);
	long newpages = (long)(PAGE_ALIGN(newsize) >> PAGE_SHIFT);

	if (flags & VM_NORESERVE)
		return 0;
	if (newpages > oldpages)
		return security_vm_enough_memory_mm(current->mm, newpages - oldpages);
	if (newpages < oldpages)
		vm_unacct_memory(oldpages - newpages);
	return 0;
}

/* Objects with VM_NORESERVE (every tmpfs file) commit one allocation at a time. */
static int shmem_acct_block(unsigned long flags, long pages)
{
	if (!(flags & VM_NORESERVE))
		return 0;
	return security_vm_enough_memory_mm(current->mm, pages);
}

static void shmem_unacct_blocks(unsigned long flags, long pages)
{
	if (flags & VM_NORESERVE)
		vm_unacct_memory(pages);
}

bool shmem_inode_acct_block(struct inode *inode, long pages)
{
	struct shmem_inode_info *info = SHMEM_I(inode);
	struct shmem_sb_info *sbinfo = SHMEM_SB(inode->i_sb);

	if (shmem_acct_block(info->flags, pages))
		return false;
	if (sbinfo->max_blocks) {
		if (percpu_counter_compare(&sbinfo->used_blocks,
					   (s64)(sbinfo->max_blocks - pages)) > 0) {
			shmem_unacct_blocks(info->flags, pages);
			return false;
		}
		percpu_counter_add(&sbinfo->used_blocks, pages);
	}
	return true;
}

void shmem_inode_unacct_blocks(struct inode *inode, long pages)
{
	struct shmem_inode_info *info = SHMEM_I(inode);
	struct shmem_sb_info *sbinfo = SHMEM_SB(inode->i_sb);

	if (sbinfo->max_blocks)
		percpu_counter_sub(&sbinfo->used_blocks, pages);
	shmem_unacct_blocks(info->flags, pages);
}

/* Gives back the blocks of pages that left the page cache without going to swap. */
void shmem_recalc_inode(struct shmem_inode_info *info)
{
	struct inode *inode = &info->vfs_inode;
	long freed = (long)(info->alloced - info->swapped - inode->i_mapping->nrpages);

	if (freed > 0) {
		info->alloced -= freed;
		inode->i_blocks -= freed * BLOCKS_PER_PAGE;
		shmem_inode_unacct_blocks(inode, freed);
	}
}

bool shmem_charge(struct inode *inode, long pages)
{
	struct shmem_inode_info *info = SHMEM_I(inode);

	if (!shmem_inode_acct_block(inode, pages))
		return false;
	inode->i_mapping->nrpages += pages;
	nv::guard<spinlock_t, nv::irqsave> g(&info->lock);
	info->alloced += pages;
	inode->i_blocks += pages * BLOCKS_PER_PAGE;
	shmem_recalc_inode(info);
	return true;
}

void shmem_uncharge(struct inode *inode, long pages)
{
	struct shmem_inode_info *info = SHMEM_I(inode);

	{
		nv::guard<spinlock_t, nv::irqsave> g(&info->lock);
		info->alloced -= pages;
		inode->i_blocks -= pages * BLOCKS_PER_PAGE;
		shmem_recalc_inode(info);
	}
	shmem_inode_unacct_blocks(inode, pages);
}

bool shmem_mapping(struct address_space *mapping)
{
	return mapping->a_ops == &shmem_aops;
}

bool vma_is_shmem(struct vm_area_struct *vma)
{
	return vma->vm_ops == &shmem_vm_ops;
}

} /* extern "C" */

/* A charged new page, or an error pointer: -ENOSPC past the limits, -ENOMEM. */
static struct page *shmem_alloc_and_acct_page(gfp_t gfp, struct inode *inode)
{
	struct page *page;

	if (!shmem_inode_acct_block(inode, 1))
		return (struct page *)ERR_PTR(-ENOSPC);
	page = alloc_page(gfp);
	if (!page) {
		shmem_inode_unacct_blocks(inode, 1);
		return (struct page *)ERR_PTR(-ENOMEM);
	}
	return page;
}

/* Removes a page this lookup added and gives its block back. */
static void shmem_drop_new_page(struct inode *inode, struct page *page)
{
	struct shmem_inode_info *info = SHMEM_I(inode);

	ClearPageDirty(page);
	delete_from_page_cache(page);
	nv::guard<spinlock_t, nv::irq> g(&info->lock);
	shmem_recalc_inode(info);
}

extern "C" {

int shmem_getpage_gfp(struct inode *inode, pgoff_t index, struct page **pagep, enum sgp_type sgp,
		      gfp_t gfp, struct vm_area_struct *vma, struct vm_fault *vmf,
		      vm_fault_t *fault_type)
{
	struct address_space *mapping = inode->i_mapping;
	struct shmem_inode_info *info = SHMEM_I(inode);
	struct page *page;
	bool once = false;
	bool alloced;
	int error;

	if (sgp == SGP_NOHUGE || sgp == SGP_HUGE)
		sgp = SGP_CACHE;
repeat:
	alloced = false;
	page = find_lock_entry(mapping, index);
	if (radix_tree_exceptional_entry(page)) {
		/* Swap entries are never stored: no swap device exists. */
		WARN_ON_ONCE(1);
		return -EIO;
	}
	if ((sgp == SGP_READ || sgp == SGP_CACHE) &&
	    index >= (pgoff_t)((i_size_read(inode) + PAGE_SIZE - 1) >> PAGE_SHIFT)) {
		error = -EINVAL;
		goto unlock;
	}
	if (page && sgp == SGP_WRITE)
		mark_page_accessed(page);
	if (page && !PageUptodate(page)) {
		/* Allocated by fallocate and not written yet. */
		if (sgp != SGP_READ)
			goto clear;
		unlock_page(page);
		put_page(page);
		page = nullptr;
	}
	if (page || sgp == SGP_READ) {
		*pagep = page;
		return 0;
	}

	/* A missing page of a registered area goes to the userfault descriptor. */
	if (vma && userfaultfd_missing(vma)) {
		*fault_type = handle_userfault(vmf, VM_UFFD_MISSING);
		return 0;
	}

	page = shmem_alloc_and_acct_page(gfp, inode);
	if (IS_ERR(page)) {
		error = (int)PTR_ERR(page);
		page = nullptr;
		goto unlock;
	}
	if (sgp == SGP_WRITE)
		SetPageReferenced(page);
	error = add_to_page_cache_lru(page, mapping, index, gfp);
	if (error) {
		put_page(page);
		page = nullptr;
		shmem_inode_unacct_blocks(inode, 1);
		goto unlock;
	}
	{
		nv::guard<spinlock_t, nv::irq> g(&info->lock);
		info->alloced++;
		inode->i_blocks += BLOCKS_PER_PAGE;
		shmem_recalc_inode(info);
	}
	alloced = true;
	if (sgp == SGP_FALLOC) {
		*pagep = page;
		return 0;
	}
clear:
	if (sgp != SGP_WRITE && !PageUptodate(page)) {
		shmem_zero_segment(page, 0, PAGE_SIZE);
		SetPageUptodate(page);
	}
	/* Truncated meanwhile? */
	if ((sgp == SGP_READ || sgp == SGP_CACHE) &&
	    index >= (pgoff_t)((i_size_read(inode) + PAGE_SIZE - 1) >> PAGE_SHIFT)) {
		if (alloced)
			shmem_drop_new_page(inode, page);
		error = -EINVAL;
		goto unlock;
	}
	*pagep = page;
	return 0;

unlock:
	if (page) {
		unlock_page(page);
		put_page(page);
	}
	if (error == -ENOSPC && !once) {
		once = true;
		{
			nv::guard<spinlock_t, nv::irq> g(&info->lock);
			shmem_recalc_inode(info);
		}
		goto repeat;
	}
	if (error == -EEXIST)
		goto repeat;
	return error;
}

int shmem_getpage(struct inode *inode, pgoff_t index, struct page **pagep, enum sgp_type sgp)
{
	return shmem_getpage_gfp(inode, index, pagep, sgp, mapping_gfp_mask(inode->i_mapping),
				 nullptr, nullptr, nullptr);
}

struct page *shmem_read_mapping_page_gfp(struct address_space *mapping, pgoff_t index, gfp_t gfp)
{
	struct inode *inode = mapping->host;
	struct page *page;
	int error;

	BUG_ON(!shmem_mapping(mapping));
	error = shmem_getpage_gfp(inode, index, &page, SGP_CACHE, gfp, nullptr, nullptr, nullptr);
	if (error)
		return (struct page *)ERR_PTR(error);
	unlock_page(page);
	return page;
}
EXPORT_SYMBOL_GPL(shmem_read_mapping_page_gfp);

} /* extern "C" */

/* Wakes the faulting task and forgets the queue at once: it lives on the puncher's stack. */
static int synchronous_wake_function(wait_queue_entry_t *wait, unsigned mode, int sync, void *key)
{
	int ret = default_wake_function(wait, mode, sync, key);

	list_del_init(&wait->entry);
	return ret;
}

/*
 * VM_FAULT_NOPAGE or VM_FAULT_RETRY while the index is being hole-punched,
 * else 0. A retry gives up the caller's mmap_sem, which the analysis cannot
 * see held.
 */
static vm_fault_t shmem_fault_wait_punch(struct vm_fault *vmf, struct inode *inode)
	__no_thread_safety_analysis
{
	struct shmem_falloc *falloc;
	vm_fault_t ret = 0;

	spin_lock(&inode->i_lock);
	falloc = (struct shmem_falloc *)inode->i_private;
	if (falloc && falloc->waitq && vmf->pgoff >= falloc->start && vmf->pgoff < falloc->next) {
		wait_queue_head_t *waitq = falloc->waitq;
		DEFINE_WAIT_FUNC(wait, synchronous_wake_function);

		ret = VM_FAULT_NOPAGE;
		if ((vmf->flags & FAULT_FLAG_ALLOW_RETRY) && !(vmf->flags & FAULT_FLAG_RETRY_NOWAIT)) {
			up_read(&vmf->vma->vm_mm->mmap_sem);
			ret = VM_FAULT_RETRY;
		}
		prepare_to_wait(waitq, &wait, TASK_UNINTERRUPTIBLE);
		spin_unlock(&inode->i_lock);
		schedule();
		spin_lock(&inode->i_lock);
		finish_wait(waitq, &wait);
	}
	spin_unlock(&inode->i_lock);
	return ret;
}

static vm_fault_t shmem_fault(struct vm_fault *vmf)
{
	struct inode *inode = file_inode(vmf->vma->vm_file);
	gfp_t gfp = mapping_gfp_mask(inode->i_mapping);
	vm_fault_t ret = VM_FAULT_LOCKED;
	int error;

	if (unlikely(inode->i_private)) {
		vm_fault_t punched = shmem_fault_wait_punch(vmf, inode);

		if (punched)
			return punched;
	}
	error = shmem_getpage_gfp(inode, vmf->pgoff, &vmf->page, SGP_CACHE, gfp, vmf->vma, vmf, &ret);
	if (error)
		return error == -ENOMEM ? VM_FAULT_OOM : VM_FAULT_SIGBUS;
	return ret;
}

const struct vm_operations_struct shmem_vm_ops = {
	.fault = shmem_fault,
	.map_pages = filemap_map_pages,
};

extern "C" ssize_t shmem_file_read_iter(struct kiocb *iocb, struct iov_iter *to)
{
	struct file *file = iocb->ki_filp;
	struct inode *inode = file_inode(file);
	struct address_space *mapping = inode->i_mapping;
	pgoff_t index = (pgoff_t)(iocb->ki_pos >> PAGE_SHIFT);
	unsigned long offset = (unsigned long)(iocb->ki_pos & ~PAGE_MASK);
	/* Kernel readers see holes as allocated pages. */
	enum sgp_type sgp = iter_is_iovec(to) ? SGP_READ : SGP_CACHE;
	ssize_t retval = 0;
	int error = 0;

	for (;;) {
		struct page *page = nullptr;
		loff_t isize = i_size_read(inode);
		pgoff_t end_index = (pgoff_t)(isize >> PAGE_SHIFT);
		unsigned long nr, ret;

		if (index > end_index)
			break;
		if (index == end_index && (unsigned long)(isize & ~PAGE_MASK) <= offset)
			break;
		error = shmem_getpage(inode, index, &page, sgp);
		if (error) {
			if (error == -EINVAL)
				error = 0;
			break;
		}
		if (page) {
			if (sgp == SGP_CACHE)
				set_page_dirty(page);
			unlock_page(page);
		}
		/* Reads run without the inode lock: the size may have changed. */
		isize = i_size_read(inode);
		end_index = (pgoff_t)(isize >> PAGE_SHIFT);
		nr = PAGE_SIZE;
		if (index == end_index) {
			nr = (unsigned long)(isize & ~PAGE_MASK);
			if (nr <= offset) {
				if (page)
					put_page(page);
				break;
			}
		}
		nr -= offset;
		if (page) {
			if (atomic_read(&mapping->i_mmap_writable) > 0)
				__flush_dcache_page(mapping, page);
			if (!offset)
				mark_page_accessed(page);
		} else {
			page = empty_zero_page;
			get_page(page);
		}
		ret = copy_page_to_iter(page, offset, nr, to);
		retval += ret;
		offset += ret;
		index += offset >> PAGE_SHIFT;
		offset &= ~PAGE_MASK;
		put_page(page);
		if (!iov_iter_count(to))
			break;
		if (ret < nr) {
			error = -EFAULT;
			break;
		}
		cond_resched();
	}
	iocb->ki_pos = ((loff_t)index << PAGE_SHIFT) + offset;
	if (!(file->f_flags & O_NOATIME))
		touch_atime(&file->f_path);
	return retval ? retval : error;
}

static int shmem_write_begin(struct file *file, struct address_space *mapping, loff_t pos,
			     unsigned len, unsigned flags, struct page **pagep, void **fsdata)
{
	struct inode *inode = mapping->host;
	struct shmem_inode_info *info = SHMEM_I(inode);
	pgoff_t index = (pgoff_t)(pos >> PAGE_SHIFT);

	if (unlikely(info->seals & (F_SEAL_WRITE | F_SEAL_GROW))) {
		if (info->seals & F_SEAL_WRITE)
			return -EPERM;
		if ((info->seals & F_SEAL_GROW) && pos + len > inode->i_size)
			return -EPERM;
	}
	return shmem_getpage(inode, index, pagep, SGP_WRITE);
}

static int shmem_write_end(struct file *file, struct address_space *mapping, loff_t pos,
			   unsigned len, unsigned copied, struct page *page, void *fsdata)
{
	struct inode *inode = mapping->host;

	if (pos + copied > inode->i_size)
		i_size_write(inode, pos + copied);
	if (!PageUptodate(page)) {
		/* Only the bytes written are valid: zero the rest once. */
		if (copied < PAGE_SIZE) {
			unsigned from = (unsigned)(pos & (PAGE_SIZE - 1));

			shmem_zero_segment(page, 0, from);
			shmem_zero_segment(page, from + copied, PAGE_SIZE);
		}
		SetPageUptodate(page);
	}
	set_page_dirty(page);
	unlock_page(page);
	put_page(page);
	return (int)copied;
}

const struct address_space_operations shmem_aops = {
	.set_page_dirty = __set_page_dirty_no_writeback,
	.write_begin = shmem_write_begin,
	.write_end = shmem_write_end,
};
