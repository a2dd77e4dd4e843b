// SPDX-License-Identifier: GPL-2.0
/*
 * mincore: one byte per page of a range, 1 where the page is resident
 * (mapped, or up to date in the page cache), 0 elsewhere. Each chunk of
 * up to one page of results is gathered under mmap_sem held for reading
 * and copied to the caller after it is released.
 */
#include <norva/errno.h>
#include <norva/fs.h>
#include <norva/gfp.h>
#include <norva/mm.h>
#include <norva/namei.h>
#include <norva/pagemap.h>
#include <norva/pagewalk.h>
#include <norva/sched.h>
#include <norva/uaccess.h>

/* Whether the page at index of a file is in the page cache and up to date. */
static unsigned char mincore_page(struct address_space *mapping, pgoff_t index)
{
	unsigned char present = 0;
	/* Without a swap device, shared-memory slots hold pages only. */
	struct page *page = find_get_page(mapping, index);

	if (page) {
		present = PageUptodate(page);
		put_page(page);
	}
	return present;
}

/* The state of nr unmapped pages from addr: their page-cache state for a file, else 0. */
static void __mincore_unmapped_range(unsigned long addr, unsigned long end,
				     struct vm_area_struct *vma, unsigned char *vec)
{
	unsigned long nr = (end - addr) >> PAGE_SHIFT;

	if (vma->vm_file) {
		pgoff_t pgoff = ((addr - vma->vm_start) >> PAGE_SHIFT) + vma->vm_pgoff;

		for (unsigned long i = 0; i < nr; i++, pgoff++)
			vec[i] = mincore_page(vma->vm_file->f_mapping, pgoff);
	} else {
		for (unsigned long i = 0; i < nr; i++)
			vec[i] = 0;
	}
}

static int mincore_unmapped_range(unsigned long addr, unsigned long end, struct mm_walk *walk)
{
	unsigned char *vec = (unsigned char *)walk->private_;

	__mincore_unmapped_range(addr, end, walk->vma, vec);
	walk->private_ = vec + ((end - addr) >> PAGE_SHIFT);
	return 0;
}

static int mincore_pte_range(pmd_t *pmd, unsigned long addr, unsigned long end,
			     struct mm_walk *walk)
{
	struct vm_area_struct *vma = walk->vma;
	unsigned char *vec = (unsigned char *)walk->private_;
	int nr = (int)((end - addr) >> PAGE_SHIFT);
	spinlock_t *ptl;
	pte_t *ptep, *first;

	if (!pmd_table(*pmd)) {
		__mincore_unmapped_range(addr, end, vma, vec);
		goto out;
	}
	first = ptep = pte_offset_map_lock(walk->mm, pmd, addr, &ptl);
	for (; addr != end; ptep++, addr += PAGE_SIZE) {
		pte_t pte = *ptep;

		if (pte_none(pte))
			__mincore_unmapped_range(addr, addr + PAGE_SIZE, vma, vec);
		else
			/* Present; no swap or migration entries exist without swap. */
			*vec = 1;
		vec++;
	}
	pte_unmap_unlock(first, ptl);
	cond_resched();
out:
	walk->private_ = (unsigned char *)walk->private_ + nr;
	return 0;
}

static int mincore_hugetlb(pte_t *pte, unsigned long hmask, unsigned long addr,
			   unsigned long end, struct mm_walk *walk)
{
	unsigned char present = pte && !pte_none(*pte);
	unsigned char *vec = (unsigned char *)walk->private_;

	for (; addr != end; vec++, addr += PAGE_SIZE)
		*vec = present;
	walk->private_ = vec;
	return 0;
}

/*
 * The pages of another user's file are reported resident without a look:
 * the page cache of files the caller may not write is not given out.
 */
static bool can_do_mincore(struct vm_area_struct *vma)
{
	struct inode *inode;

	if (vma_is_anonymous(vma))
		return true;
	if (!vma->vm_file)
		return false;
	inode = file_inode(vma->vm_file);
	return inode_owner_or_capable(inode) || inode_permission(inode, MASK_WRITE) == 0;
}

/* Fills vec for up to pages pages from addr: the number filled, or an error. */
static long do_mincore(unsigned long addr, unsigned long pages, unsigned char *vec)
{
	struct vm_area_struct *vma = find_vma(current->mm, addr);
	struct mm_walk walk = {};
	unsigned long end;
	int err;

	if (!vma || addr < vma->vm_start)
		return -ENOMEM;
	end = vma->vm_end < addr + (pages << PAGE_SHIFT) ? vma->vm_end : addr + (pages << PAGE_SHIFT);
	if (!can_do_mincore(vma)) {
		unsigned long n = (end - addr) >> PAGE_SHIFT;

		for (unsigned long i = 0; i < n; i++)
			vec[i] = 1;
		return (long)n;
	}
	walk.pmd_entry = mincore_pte_range;
	walk.pte_hole = mincore_unmapped_range;
	walk.hugetlb_entry = mincore_hugetlb;
	walk.mm = vma->vm_mm;
	walk.private_ = vec;
	err = walk_page_range(addr, end, &walk);
	if (err < 0)
		return err;
	return (long)((end - addr) >> PAGE_SHIFT);
}

extern "C" long sys_mincore(unsigned long start, size_t len, unsigned char __user *vec)
{
	unsigned long pages;
	unsigned char *tmp;
	long retval;

	if (offset_in_page(start))
		return -EINVAL;
	if (!access_ok((const void __user *)start, len))
		return -ENOMEM;
	pages = len >> PAGE_SHIFT;
	pages += (offset_in_page(len)) != 0;
	if (!access_ok(vec, pages))
		return -EFAULT;
	tmp = (unsigned char *)__get_free_page(GFP_USER);
	if (!tmp)
		return -EAGAIN;

	retval = 0;
	while (pages) {
		down_read(&current->mm->mmap_sem);
		retval = do_mincore(start, pages < PAGE_SIZE ? pages : PAGE_SIZE, tmp);
		up_read(&current->mm->mmap_sem);
		if (retval <= 0)
			break;
		if (copy_to_user(vec, tmp, (unsigned long)retval)) {
			retval = -EFAULT;
			break;
		}
		pages -= (unsigned long)retval;
		vec += retval;
		start += (unsigned long)retval << PAGE_SHIFT;
		retval = 0;
	}
	free_page((unsigned long)tmp);
	return retval;
}
