// SPDX-License-Identifier: GPL-2.0
/*
 * The data of huge-page files: reading (there is no write), mmap with its
 * reservation and address choice, size changes, hole punching and
 * preallocation, and the removal of pages. Pages are whole huge pages at
 * huge-page indices of the page cache.
 */
#include <norva/compiler.h>
#include <norva/fs.h>
#include <norva/guard.h>
#include <norva/hugetlb.h>
#include <norva/limits.h>
#include <norva/libfs.h>
#include <norva/mm.h>
#include <norva/pagemap.h>
#include <norva/rmap.h>
#include <norva/rwsem.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/shmem_fs.h>
#include <norva/string.h>
#include <norva/uio.h>
#include <uapi/norva/falloc.h>
#include <uapi/norva/fcntl.h>
#include <uapi/norva/mman.h>

#include "internal.h"

/* The bottom of the bottom-up search for a huge-page range. */
#define HUGETLB_UNMAPPED_BASE 0x40000000UL

/* Unmaps file pages [start, end) (base-page indices, end 0: to the end) from every mapping. */
static void hugetlb_vmdelete_list(struct rb_root_cached *root, pgoff_t start, pgoff_t end)
{
	struct vm_area_struct *vma;

	for (vma = vma_interval_tree_iter_first(root, start, end ? end : ULONG_MAX); vma;
	     vma = vma_interval_tree_iter_next(vma, start, end ? end : ULONG_MAX)) {
		unsigned long v_offset, v_end;

		if (vma->vm_pgoff < start)
			v_offset = (start - vma->vm_pgoff) << PAGE_SHIFT;
		else
			v_offset = 0;
		if (!end) {
			v_end = vma->vm_end;
		} else {
			v_end = ((end - vma->vm_pgoff) << PAGE_SHIFT) + vma->vm_start;
			if (v_end > vma->vm_end)
				v_end = vma->vm_end;
		}
		unmap_hugepage_range(vma, vma->vm_start + v_offset, v_end, NULL);
	}
}

extern "C" {

void remove_inode_hugepages(struct inode *inode, loff_t lstart, loff_t lend)
{
	struct hstate *h = hstate_inode(inode);
	struct address_space *mapping = &inode->i_data;
	const pgoff_t start = (pgoff_t)(lstart >> huge_page_shift(h));
	const pgoff_t end = (pgoff_t)(lend >> huge_page_shift(h));
	bool truncate_op = (lend == LLONG_MAX);
	struct page *pages[15];
	pgoff_t next = start;
	long freed = 0;
	unsigned int nr;

	while (next < end &&
	       (nr = find_get_pages_range(mapping, &next, end - 1, 15, pages)) != 0) {
		for (unsigned int i = 0; i < nr; ++i) {
			struct page *page = pages[i];
			pgoff_t index = page->index;
			u32 hash = hugetlb_fault_mutex_hash(h, mapping, index);

			/* Keeps faults off this index while its page goes. */
			mutex_lock(&hugetlb_fault_mutex_table[hash]);
			if (unlikely(page_mapped(page))) {
				/* A fault mapped it again after the caller's unmap (a hole punch only). */
				BUG_ON(truncate_op);
				down_write(&mapping->i_mmap_rwsem);
				hugetlb_vmdelete_list(&mapping->i_mmap, index * pages_per_huge_page(h),
						      (index + 1) * pages_per_huge_page(h));
				up_write(&mapping->i_mmap_rwsem);
			}
			lock_page(page);
			ClearPageDirty(page);
			ClearPageUptodate(page);
			delete_from_page_cache(page);
			freed++;
			if (!truncate_op && unlikely(hugetlb_unreserve_pages(inode, (long)index,
									      (long)index + 1, 1)))
				hugetlb_fix_reserve_counts(inode);
			unlock_page(page);
			mutex_unlock(&hugetlb_fault_mutex_table[hash]);
		}
		for (unsigned int i = 0; i < nr; ++i)
			put_page(pages[i]);
		cond_resched();
	}
	if (truncate_op)
		(void)hugetlb_unreserve_pages(inode, (long)start, LONG_MAX, freed);
}

} /* extern "C" */

static ssize_t hugetlbfs_read_iter(struct kiocb *iocb, struct iov_iter *to)
{
	struct file *file = iocb->ki_filp;
	struct hstate *h = hstate_file(file);
	struct address_space *mapping = file->f_mapping;
	struct inode *inode = mapping->host;
	unsigned long index = (unsigned long)(iocb->ki_pos >> huge_page_shift(h));
	unsigned long offset = (unsigned long)(iocb->ki_pos & ~huge_page_mask(h));
	unsigned long end_index;
	loff_t isize;
	ssize_t retval = 0;

	while (iov_iter_count(to)) {
		struct page *page;
		size_t nr, copied;

		nr = huge_page_size(h);
		isize = i_size_read(inode);
		if (!isize)
			break;
		end_index = (unsigned long)((isize - 1) >> huge_page_shift(h));
		if (index > end_index)
			break;
		if (index == end_index) {
			nr = (size_t)(((isize - 1) & ~huge_page_mask(h)) + 1);
			if (nr <= offset)
				break;
		}
		nr = nr - offset;

		page = find_lock_page(mapping, index);
		if (unlikely(page == NULL)) {
			/* A hole reads as zeros. */
			copied = iov_iter_zero(nr, to);
		} else {
			unlock_page(page);
			copied = 0;
			/* One base page at a time: high-memory pages are mapped one by one. */
			while (copied < nr) {
				size_t in = (offset + copied) & ~PAGE_MASK;
				size_t n = PAGE_SIZE - in < nr - copied ? PAGE_SIZE - in : nr - copied;
				size_t done = copy_page_to_iter(page + ((offset + copied) >> PAGE_SHIFT),
							       in, n, to);

				copied += done;
				if (done < n)
					break;
			}
			put_page(page);
		}
		offset += copied;
		retval += (ssize_t)copied;
		if (copied != nr && iov_iter_count(to)) {
			if (!retval)
				retval = -EFAULT;
			break;
		}
		index += offset >> huge_page_shift(h);
		offset &= ~huge_page_mask(h);
	}
	iocb->ki_pos = ((loff_t)index << huge_page_shift(h)) + (loff_t)offset;
	return retval;
}

static int hugetlbfs_file_mmap(struct file *file, struct vm_area_struct *vma)
{
	struct inode *inode = file_inode(file);
	struct hstate *h = hstate_file(file);
	loff_t len, vma_len;
	int ret;

	/* Set first, so that a failing mapping is torn down as a huge-page one. */
	vma->vm_flags |= VM_HUGETLB | VM_DONTEXPAND;
	vma->vm_ops = &hugetlb_vm_ops;

	if (vma->vm_pgoff & (~huge_page_mask(h) >> PAGE_SHIFT))
		return -EINVAL;
	vma_len = (loff_t)(vma->vm_end - vma->vm_start);
	len = vma_len + ((loff_t)vma->vm_pgoff << PAGE_SHIFT);
	if (len < vma_len)
		return -EINVAL;

	inode_lock(inode);
	if (!(file->f_flags & O_NOATIME))
		touch_atime(&file->f_path);
	ret = -ENOMEM;
	if (hugetlb_reserve_pages(inode, (long)(vma->vm_pgoff >> huge_page_order(h)),
				  (long)(len >> huge_page_shift(h)), vma, vma->vm_flags))
		goto out;
	ret = 0;
	if ((vma->vm_flags & VM_WRITE) && inode->i_size < len)
		i_size_write(inode, len);
out:
	inode_unlock(inode);
	return ret;
}

static unsigned long hugetlb_get_unmapped_area(struct file *file, unsigned long addr,
					       unsigned long len, unsigned long pgoff,
					       unsigned long flags)
{
	struct mm_struct *mm = current->mm;
	struct vm_area_struct *vma;
	struct hstate *h = hstate_file(file);
	struct vm_unmapped_area_info info;

	if (len & ~huge_page_mask(h))
		return -EINVAL;
	if (len > TASK_SIZE)
		return -ENOMEM;
	if (flags & MAP_FIXED)
		return (addr & ~huge_page_mask(h)) ? -EINVAL : addr;
	if (addr) {
		addr = ALIGN(addr, huge_page_size(h));
		vma = find_vma(mm, addr);
		if (TASK_SIZE - len >= addr && (!vma || addr + len <= vm_start_gap(vma)))
			return addr;
	}
	info.flags = 0;
	info.length = len;
	info.low_limit = HUGETLB_UNMAPPED_BASE;
	info.high_limit = TASK_SIZE;
	info.align_mask = PAGE_MASK & ~huge_page_mask(h);
	info.align_offset = 0;
	return unmapped_area(&info);
}

static int hugetlbfs_set_page_dirty(struct page *page)
{
	SetPageDirty(compound_head(page));
	return 0;
}

static int hugetlbfs_write_begin(struct file *file, struct address_space *mapping, loff_t pos,
				 unsigned len, unsigned flags, struct page **pagep, void **fsdata)
{
	return -EINVAL;
}

/* Cuts the file to offset: pages beyond it are unmapped everywhere and removed. */
static int hugetlb_vmtruncate(struct inode *inode, loff_t offset)
{
	pgoff_t pgoff;
	struct address_space *mapping = inode->i_mapping;
	struct hstate *h = hstate_inode(inode);

	BUG_ON(offset & ~huge_page_mask(h));
	pgoff = (pgoff_t)(offset >> PAGE_SHIFT);
	i_size_write(inode, offset);
	down_write(&mapping->i_mmap_rwsem);
	if (!RB_EMPTY_ROOT(&mapping->i_mmap.rb_root))
		hugetlb_vmdelete_list(&mapping->i_mmap, pgoff, 0);
	up_write(&mapping->i_mmap_rwsem);
	remove_inode_hugepages(inode, offset, LLONG_MAX);
	return 0;
}

int hugetlbfs_setattr(struct dentry *dentry, struct iattr *attr)
{
	struct inode *inode = d_inode(dentry);
	struct hstate *h = hstate_inode(inode);
	unsigned int ia_valid = attr->ia_valid;
	struct hugetlbfs_inode_info *info = HUGETLBFS_I(inode);
	int error;

	error = setattr_prepare(dentry, attr);
	if (error)
		return error;
	if (ia_valid & IAV_SIZE) {
		loff_t oldsize = inode->i_size;
		loff_t newsize = attr->ia_size;

		if (newsize & ~huge_page_mask(h))
			return -EINVAL;
		if ((newsize < oldsize && (info->seals & F_SEAL_SHRINK)) ||
		    (newsize > oldsize && (info->seals & F_SEAL_GROW)))
			return -EPERM;
		error = hugetlb_vmtruncate(inode, newsize);
		if (error)
			return error;
	}
	setattr_copy(inode, attr);
	mark_inode_dirty(inode);
	return 0;
}

static long hugetlbfs_punch_hole(struct inode *inode, loff_t offset, loff_t len)
{
	struct hstate *h = hstate_inode(inode);
	loff_t hpage_size = (loff_t)huge_page_size(h);
	loff_t hole_start = round_up(offset, hpage_size);
	loff_t hole_end = round_down(offset + len, hpage_size);

	if (hole_end > hole_start) {
		struct address_space *mapping = inode->i_mapping;
		struct hugetlbfs_inode_info *info = HUGETLBFS_I(inode);

		inode_lock(inode);
		if (info->seals & F_SEAL_WRITE) {
			inode_unlock(inode);
			return -EPERM;
		}
		down_write(&mapping->i_mmap_rwsem);
		if (!RB_EMPTY_ROOT(&mapping->i_mmap.rb_root))
			hugetlb_vmdelete_list(&mapping->i_mmap, (pgoff_t)(hole_start >> PAGE_SHIFT),
					      (pgoff_t)(hole_end >> PAGE_SHIFT));
		up_write(&mapping->i_mmap_rwsem);
		remove_inode_hugepages(inode, hole_start, hole_end);
		inode_unlock(inode);
	}
	return 0;
}

static long hugetlbfs_fallocate(struct file *file, int mode, loff_t offset, loff_t len)
{
	struct inode *inode = file_inode(file);
	struct hugetlbfs_inode_info *info = HUGETLBFS_I(inode);
	struct address_space *mapping = inode->i_mapping;
	struct hstate *h = hstate_inode(inode);
	struct vm_area_struct pseudo_vma;
	struct mm_struct *mm = current->mm;
	loff_t hpage_size = (loff_t)huge_page_size(h);
	unsigned long hpage_shift = huge_page_shift(h);
	pgoff_t start, index, end;
	int error;

	if (mode & ~(FALLOC_FL_KEEP_SIZE | FALLOC_FL_PUNCH_HOLE))
		return -EOPNOTSUPP;
	if (mode & FALLOC_FL_PUNCH_HOLE)
		return hugetlbfs_punch_hole(inode, offset, len);

	start = (pgoff_t)(offset >> hpage_shift);
	end = (pgoff_t)((offset + len + hpage_size - 1) >> hpage_shift);

	inode_lock(inode);
	error = inode_newsize_ok(inode, offset + len);
	if (error)
		goto out;
	if ((info->seals & F_SEAL_GROW) && offset + len > inode->i_size) {
		error = -EPERM;
		goto out;
	}

	/* A stand-in shared mapping of the file, for the reservation code. */
	memset(&pseudo_vma, 0, sizeof(pseudo_vma));
	pseudo_vma.vm_mm = mm;
	pseudo_vma.vm_flags = VM_HUGETLB | VM_MAYSHARE | VM_SHARED;
	pseudo_vma.vm_file = file;

	for (index = start; index < end; index++) {
		struct page *page;
		unsigned long addr;
		u32 hash;

		cond_resched();
		/* Pages done so far stay, and the size is still updated. */
		if (signal_pending(current)) {
			error = -EINTR;
			break;
		}
		addr = index * (unsigned long)hpage_size;
		hash = hugetlb_fault_mutex_hash(h, mapping, index);
		mutex_lock(&hugetlb_fault_mutex_table[hash]);
		page = find_get_page(mapping, index);
		if (page) {
			put_page(page);
			mutex_unlock(&hugetlb_fault_mutex_table[hash]);
			continue;
		}
		page = alloc_huge_page(&pseudo_vma, addr, 0);
		if (IS_ERR(page)) {
			mutex_unlock(&hugetlb_fault_mutex_table[hash]);
			error = (int)PTR_ERR(page);
			goto out;
		}
		clear_huge_page(page, addr, pages_per_huge_page(h));
		__SetPageUptodate(page);
		error = huge_add_to_page_cache(page, mapping, index);
		if (unlikely(error)) {
			put_page(page);
			mutex_unlock(&hugetlb_fault_mutex_table[hash]);
			goto out;
		}
		mutex_unlock(&hugetlb_fault_mutex_table[hash]);
		set_page_huge_active(page);
		unlock_page(page);
		put_page(page);
	}

	if (!(mode & FALLOC_FL_KEEP_SIZE) && offset + len > inode->i_size)
		i_size_write(inode, offset + len);
	inode->i_ctime = current_time(inode);
out:
	inode_unlock(inode);
	return error;
}

static int hugetlbfs_write_end(struct file *file, struct address_space *mapping, loff_t pos,
			       unsigned len, unsigned copied, struct page *page, void *fsdata)
{
	/* write_begin refuses every buffered write. */
	BUG();
	return -EINVAL;
}

const struct address_space_operations hugetlbfs_aops = {
	.set_page_dirty = hugetlbfs_set_page_dirty,
	.write_begin = hugetlbfs_write_begin,
	.write_end = hugetlbfs_write_end,
};

extern "C" const struct file_operations hugetlbfs_file_operations = {
	.llseek = default_llseek,
	.read_iter = hugetlbfs_read_iter,
	.mmap = hugetlbfs_file_mmap,
	.fsync = noop_fsync,
	.get_unmapped_area = hugetlb_get_unmapped_area,
	.fallocate = hugetlbfs_fallocate,
};

const struct inode_operations hugetlbfs_inode_operations = {
	.setattr = hugetlbfs_setattr,
};
