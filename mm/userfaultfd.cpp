// SPDX-License-Identifier: GPL-2.0
/*
 * Filling missing pages for userfault descriptors: a copy of a page of the
 * caller's memory (mcopy_atomic) or zeroes (mfill_zeropage) is installed
 * into a registered range, never over a page that is already present, and
 * the source is never faulted in while the destination's locks are held.
 * Huge-page areas are filled a whole huge page at a time.
 */
#include <norva/bug.h>
#include <norva/errno.h>
#include <norva/highmem.h>
#include <norva/hugetlb.h>
#include <norva/kernel.h>
#include <norva/mm.h>
#include <norva/rmap.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/shmem_fs.h>
#include <norva/string.h>
#include <norva/uaccess.h>
#include <norva/userfaultfd_k.h>
#include <asm/pgtable.h>
#include "fault_internal.h"
#include "internal.h"

extern "C" unsigned long mfill_copy_nofault(struct page *page, unsigned long src)
{
	void *page_kaddr = kmap_atomic(page);

	pagefault_disable();
	unsigned long left = copy_from_user(page_kaddr, (const void __user *)src, PAGE_SIZE);
	pagefault_enable();
	kunmap_atomic(page_kaddr);
	return left;
}

/* The destination entry is free and, for a private file mapping, inside the file. */
static int mfill_check_dst(struct vm_area_struct *dst_vma, pte_t *dst_pte, unsigned long dst_addr)
{
	if (dst_vma->vm_file) {
		struct inode *inode = file_inode(dst_vma->vm_file);
		pgoff_t offset = ((dst_addr - dst_vma->vm_start) >> PAGE_SHIFT) + dst_vma->vm_pgoff;
		pgoff_t max_off = (pgoff_t)((i_size_read(inode) + PAGE_SIZE - 1) >> PAGE_SHIFT);

		if (offset >= max_off)
			return -EFAULT;
	}
	if (!pte_none(*dst_pte))
		return -EEXIST;
	return 0;
}

static int mcopy_atomic_pte(struct mm_struct *dst_mm, pmd_t *dst_pmd, struct vm_area_struct *dst_vma,
			    unsigned long dst_addr, unsigned long src_addr, struct page **pagep)
{
	struct page *page;
	spinlock_t *ptl;
	pte_t _dst_pte, *dst_pte;
	int ret;

	if (!*pagep) {
		page = alloc_page(GFP_HIGHUSER_MOVABLE);
		if (!page)
			return -ENOMEM;

		/* No fault on the source here: the caller copies with faults on. */
		if (unlikely(mfill_copy_nofault(page, src_addr))) {
			*pagep = page;
			return -ENOENT;
		}
	} else {
		page = *pagep;
		*pagep = nullptr;
	}

	/* The contents are visible before the entry that maps them. */
	smp_wmb();
	SetPageUptodate(page);

	_dst_pte = mk_pte(page, dst_vma->vm_page_prot);
	if (dst_vma->vm_flags & VM_WRITE)
		_dst_pte = pte_mkwrite(pte_mkdirty(_dst_pte));

	dst_pte = pte_offset_map_lock(dst_mm, dst_pmd, dst_addr, &ptl);
	ret = mfill_check_dst(dst_vma, dst_pte, dst_addr);
	if (ret) {
		pte_unmap_unlock(dst_pte, ptl);
		put_page(page);
		return ret;
	}

	add_mm_counter(dst_mm, MM_ANONPAGES, 1);
	page_add_new_anon_rmap(page, dst_vma, dst_addr, false);
	if ((dst_vma->vm_flags & (VM_LOCKED | VM_SPECIAL)) == VM_LOCKED)
		mlock_new_page(page);
	set_pte_at(dst_mm, dst_addr, dst_pte, _dst_pte);
	pte_unmap_unlock(dst_pte, ptl);
	return 0;
}

static int mfill_zeropage_pte(struct mm_struct *dst_mm, pmd_t *dst_pmd, struct vm_area_struct *dst_vma,
			      unsigned long dst_addr)
{
	pte_t _dst_pte = pte_mkspecial(pfn_pte(zero_pfn, dst_vma->vm_page_prot));
	spinlock_t *ptl;
	pte_t *dst_pte = pte_offset_map_lock(dst_mm, dst_pmd, dst_addr, &ptl);
	int ret = mfill_check_dst(dst_vma, dst_pte, dst_addr);

	if (!ret)
		set_pte_at(dst_mm, dst_addr, dst_pte, _dst_pte);
	pte_unmap_unlock(dst_pte, ptl);
	return ret;
}

/* The PMD entry of address, the middle table allocated if needed; NULL without memory. */
static pmd_t *mm_alloc_pmd(struct mm_struct *mm, unsigned long address)
{
	pgd_t *pgd = pgd_offset(mm, address);
	pud_t *pud = pud_offset(pgd, address);

	return pmd_alloc(mm, pud, address);
}

/* Moves past a step that was filled; a fatal signal ends the copy there. */
static int mcopy_advance(unsigned long step, unsigned long *dst_addr, unsigned long *src_addr, long *copied)
{
	*dst_addr += step;
	*src_addr += step;
	*copied += (long)step;
	return fatal_signal_pending(current) ? -EINTR : 0;
}

/*
 * Copies into a huge-page area, one huge page at a time, each under the
 * fault mutex of its (file, index) so no fault instantiates it meanwhile.
 * Entered with mmap_sem held for reading; returns with it released.
 */
static ssize_t __mcopy_atomic_hugetlb(struct mm_struct *dst_mm, struct vm_area_struct *dst_vma,
				      unsigned long dst_start, unsigned long src_start,
				      unsigned long len, bool zeropage)
	__no_thread_safety_analysis /* mmap_sem dropped around the faulting copy; fault mutex by hash */
{
	bool vm_alloc_shared = dst_vma->vm_flags & VM_SHARED;
	bool vm_shared = dst_vma->vm_flags & VM_SHARED;
	unsigned long src_addr = src_start, dst_addr = dst_start;
	unsigned long vma_hpagesize;
	struct page *page = nullptr;
	struct hstate *h;
	long copied = 0;
	ssize_t err;

	/* No zero huge page exists. */
	if (zeropage) {
		up_read(&dst_mm->mmap_sem);
		return -EINVAL;
	}

	vma_hpagesize = vma_kernel_pagesize(dst_vma);
	err = -EINVAL;
	if ((dst_start & (vma_hpagesize - 1)) || (len & (vma_hpagesize - 1)))
		goto out_unlock;

retry:
	/* After a retry the area may have changed: look it up again. */
	if (!dst_vma) {
		err = -ENOENT;
		dst_vma = find_vma(dst_mm, dst_start);
		if (!dst_vma || !is_vm_hugetlb_page(dst_vma))
			goto out_unlock;
		if (!dst_vma->vm_userfaultfd_ctx.ctx)
			goto out_unlock;
		if (dst_start < dst_vma->vm_start || dst_start + len > dst_vma->vm_end)
			goto out_unlock;
		err = -EINVAL;
		if (vma_hpagesize != vma_kernel_pagesize(dst_vma))
			goto out_unlock;
		vm_shared = dst_vma->vm_flags & VM_SHARED;
	}
	if (WARN_ON(dst_addr & (vma_hpagesize - 1) || (len - copied) & (vma_hpagesize - 1)))
		goto out_unlock;

	err = -ENOMEM;
	if (!vm_shared && unlikely(anon_vma_prepare(dst_vma)))
		goto out_unlock;

	h = hstate_vma(dst_vma);
	while (src_addr < src_start + len) {
		struct address_space *mapping = dst_vma->vm_file->f_mapping;
		pgoff_t idx = linear_hugepage_index(dst_vma, dst_addr);
		u32 hash = hugetlb_fault_mutex_hash(h, mapping, idx);
		pte_t *dst_pte;

		BUG_ON(dst_addr >= dst_start + len);
		mutex_lock(&hugetlb_fault_mutex_table[hash]);
		err = -ENOMEM;
		dst_pte = huge_pte_alloc(dst_mm, dst_addr, huge_page_size(h));
		if (!dst_pte) {
			mutex_unlock(&hugetlb_fault_mutex_table[hash]);
			goto out_unlock;
		}
		err = -EEXIST;
		if (!huge_pte_none(huge_ptep_get(dst_pte))) {
			mutex_unlock(&hugetlb_fault_mutex_table[hash]);
			goto out_unlock;
		}
		err = hugetlb_mcopy_atomic_pte(dst_mm, dst_pte, dst_vma, dst_addr, src_addr, &page);
		mutex_unlock(&hugetlb_fault_mutex_table[hash]);
		vm_alloc_shared = vm_shared;

		cond_resched();

		if (unlikely(err == -ENOENT)) {
			/* The source is not resident: copy it with faults allowed, then retry. */
			up_read(&dst_mm->mmap_sem);
			BUG_ON(!page);
			if (copy_huge_page_from_user(page, (const void __user *)src_addr,
						     pages_per_huge_page(h), true)) {
				err = -EFAULT;
				goto out;
			}
			down_read(&dst_mm->mmap_sem);
			dst_vma = nullptr;
			goto retry;
		}
		BUG_ON(page);

		if (!err)
			err = mcopy_advance(vma_hpagesize, &dst_addr, &src_addr, &copied);
		if (err)
			break;
	}

out_unlock:
	up_read(&dst_mm->mmap_sem);
out:
	if (page) {
		/*
		 * The page never reached the area: its reservation flag says
		 * whether freeing it gives the pool's reservation back.
		 */
		if (vm_alloc_shared)
			SetPagePrivate(page);
		else
			ClearPagePrivate(page);
		put_page(page);
	}
	BUG_ON(copied < 0);
	BUG_ON(err > 0);
	BUG_ON(!copied && !err);
	return copied ? copied : err;
}

static ssize_t __mcopy_atomic(struct mm_struct *dst_mm, unsigned long dst_start,
			      unsigned long src_start, unsigned long len, bool zeropage,
			      bool *mmap_changing) __no_thread_safety_analysis /* mmap_sem dropped around the faulting copy */
{
	struct vm_area_struct *dst_vma;
	ssize_t err;
	unsigned long src_addr, dst_addr;
	long copied = 0;
	struct page *page = nullptr;

	BUG_ON(dst_start & ~PAGE_MASK);
	BUG_ON(len & ~PAGE_MASK);
	BUG_ON(src_start + len <= src_start);
	BUG_ON(dst_start + len <= dst_start);

	src_addr = src_start;
	dst_addr = dst_start;

retry:
	down_read(&dst_mm->mmap_sem);

	/* A non-cooperative event is changing the layout: user space retries. */
	err = -EAGAIN;
	if (mmap_changing && READ_ONCE(*mmap_changing))
		goto out_unlock;

	/* The whole range must lie in one registered area. */
	err = -ENOENT;
	dst_vma = find_vma(dst_mm, dst_start);
	if (!dst_vma || !dst_vma->vm_userfaultfd_ctx.ctx)
		goto out_unlock;
	if (dst_start < dst_vma->vm_start || dst_start + len > dst_vma->vm_end)
		goto out_unlock;

	err = -EINVAL;
	if (WARN_ON_ONCE(vma_is_anonymous(dst_vma) && (dst_vma->vm_flags & VM_SHARED)))
		goto out_unlock;
	if (is_vm_hugetlb_page(dst_vma))
		return __mcopy_atomic_hugetlb(dst_mm, dst_vma, dst_start, src_start, len, zeropage);
	if (!vma_is_anonymous(dst_vma) && !vma_is_shmem(dst_vma))
		goto out_unlock;

	/* Private areas (private shmem mappings too) get anonymous memory. */
	err = -ENOMEM;
	if (!(dst_vma->vm_flags & VM_SHARED) && !dst_vma->anon_vma &&
	    unlikely(__anon_vma_prepare(dst_vma)))
		goto out_unlock;

	while (src_addr < src_start + len) {
		pmd_t dst_pmdval;

		BUG_ON(dst_addr >= dst_start + len);

		pmd_t *dst_pmd = mm_alloc_pmd(dst_mm, dst_addr);
		if (unlikely(!dst_pmd)) {
			err = -ENOMEM;
			break;
		}
		dst_pmdval = READ_ONCE(*dst_pmd);
		if (unlikely(!pmd_none(dst_pmdval) && !pmd_table(dst_pmdval))) {
			/* A huge entry covers the page. */
			err = -EEXIST;
			break;
		}
		if (unlikely(pmd_none(dst_pmdval)) && unlikely(__pte_alloc(dst_mm, dst_pmd, dst_addr))) {
			err = -ENOMEM;
			break;
		}
		if (unlikely(!pmd_table(READ_ONCE(*dst_pmd)))) {
			err = -EFAULT;
			break;
		}

		if (!(dst_vma->vm_flags & VM_SHARED)) {
			if (!zeropage)
				err = mcopy_atomic_pte(dst_mm, dst_pmd, dst_vma, dst_addr, src_addr, &page);
			else
				err = mfill_zeropage_pte(dst_mm, dst_pmd, dst_vma, dst_addr);
		} else {
			/* Shared memory: the page enters the file. */
			if (!zeropage)
				err = shmem_mcopy_atomic_pte(dst_mm, dst_pmd, dst_vma, dst_addr, src_addr, &page);
			else
				err = shmem_mfill_zeropage_pte(dst_mm, dst_pmd, dst_vma, dst_addr);
		}

		cond_resched();

		if (unlikely(err == -ENOENT)) {
			/* The source is not resident: copy it with faults allowed, then retry. */
			up_read(&dst_mm->mmap_sem);
			BUG_ON(!page);

			void *page_kaddr = kmap(page);
			unsigned long left = copy_from_user(page_kaddr, (const void __user *)src_addr, PAGE_SIZE);
			kunmap(page);
			if (unlikely(left)) {
				err = -EFAULT;
				goto out;
			}
			goto retry;
		}
		BUG_ON(page);

		if (!err)
			err = mcopy_advance(PAGE_SIZE, &dst_addr, &src_addr, &copied);
		if (err)
			break;
	}

out_unlock:
	up_read(&dst_mm->mmap_sem);
out:
	if (page)
		put_page(page);
	BUG_ON(copied < 0);
	BUG_ON(err > 0);
	BUG_ON(!copied && !err);
	return copied ? copied : err;
}

extern "C" ssize_t mcopy_atomic(struct mm_struct *dst_mm, unsigned long dst_start,
				unsigned long src_start, unsigned long len, bool *mmap_changing)
{
	return __mcopy_atomic(dst_mm, dst_start, src_start, len, false, mmap_changing);
}

extern "C" ssize_t mfill_zeropage(struct mm_struct *dst_mm, unsigned long start, unsigned long len,
				  bool *mmap_changing)
{
	return __mcopy_atomic(dst_mm, start, 0, len, true, mmap_changing);
}
