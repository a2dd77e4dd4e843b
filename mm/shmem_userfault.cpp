// SPDX-License-Identifier: GPL-2.0
/*
 * Filling a missing page of a shared shmem mapping for a userfault
 * descriptor: a new page, a copy of the caller's page or zeroes, enters
 * the file's page cache and is mapped at the faulting address.
 */
#include <norva/errno.h>
#include <norva/guard.h>
#include <norva/highmem.h>
#include <norva/mm.h>
#include <norva/pagemap.h>
#include <norva/rmap.h>
#include <norva/string.h>
#include <norva/uaccess.h>
#include <asm/pgtable.h>
#include "fault_internal.h"
#include "internal.h"
#include "shmem_internal.h"
#include <norva/shmem_fs.h>

static int shmem_mfill_atomic_pte(struct mm_struct *dst_mm, pmd_t *dst_pmd,
				  struct vm_area_struct *dst_vma, unsigned long dst_addr,
				  unsigned long src_addr, bool zeropage, struct page **pagep)
{
	struct inode *inode = file_inode(dst_vma->vm_file);
	struct shmem_inode_info *info = SHMEM_I(inode);
	struct address_space *mapping = inode->i_mapping;
	gfp_t gfp = mapping_gfp_mask(mapping);
	pgoff_t pgoff = ((dst_addr - dst_vma->vm_start) >> PAGE_SHIFT) + dst_vma->vm_pgoff;
	struct page *page;
	spinlock_t *ptl;
	pte_t _dst_pte, *dst_pte;
	int ret;

	if (!shmem_inode_acct_block(inode, 1))
		return -ENOMEM;

	if (!*pagep) {
		page = alloc_page(gfp);
		if (!page) {
			shmem_inode_unacct_blocks(inode, 1);
			return -ENOMEM;
		}
		if (!zeropage) {
			/* No fault on the source here: the caller copies with faults on. */
			if (unlikely(mfill_copy_nofault(page, src_addr))) {
				*pagep = page;
				shmem_inode_unacct_blocks(inode, 1);
				return -ENOENT;
			}
		} else {
			void *page_kaddr = kmap_atomic(page);
			memset(page_kaddr, 0, PAGE_SIZE);
			kunmap_atomic(page_kaddr);
		}
	} else {
		page = *pagep;
		*pagep = nullptr;
	}

	/* The contents are visible before the entry that maps them. */
	smp_wmb();
	SetPageUptodate(page);

	pgoff_t max_off = (pgoff_t)((i_size_read(inode) + PAGE_SIZE - 1) >> PAGE_SHIFT);
	ret = -EFAULT;
	if (unlikely(pgoff >= max_off))
		goto out_release;

	/* Locked and on the LRU once in the cache; -EEXIST when the file has the page. */
	ret = add_to_page_cache_lru(page, mapping, pgoff, gfp);
	if (ret)
		goto out_release;

	_dst_pte = mk_pte(page, dst_vma->vm_page_prot);
	if (dst_vma->vm_flags & VM_WRITE)
		_dst_pte = pte_mkwrite(pte_mkdirty(_dst_pte));
	else
		set_page_dirty(page);

	dst_pte = pte_offset_map_lock(dst_mm, dst_pmd, dst_addr, &ptl);
	ret = -EEXIST;
	if (!pte_none(*dst_pte))
		goto out_release_uncharge_unlock;

	{
		nv::guard<spinlock_t, nv::irq> g(&info->lock);
		info->alloced++;
		inode->i_blocks += BLOCKS_PER_PAGE;
		shmem_recalc_inode(info);
	}

	add_mm_counter(dst_mm, mm_counter_file(page), 1);
	page_add_file_rmap(page, false);
	set_pte_at(dst_mm, dst_addr, dst_pte, _dst_pte);
	pte_unmap_unlock(dst_pte, ptl);
	/* The allocation's reference is the mapping's now. */
	unlock_page(page);
	return 0;

out_release_uncharge_unlock:
	pte_unmap_unlock(dst_pte, ptl);
	ClearPageDirty(page);
	delete_from_page_cache(page);
	unlock_page(page);
out_release:
	put_page(page);
	shmem_inode_unacct_blocks(inode, 1);
	return ret;
}

extern "C" int shmem_mcopy_atomic_pte(struct mm_struct *dst_mm, pmd_t *dst_pmd,
				      struct vm_area_struct *dst_vma, unsigned long dst_addr,
				      unsigned long src_addr, struct page **pagep)
{
	return shmem_mfill_atomic_pte(dst_mm, dst_pmd, dst_vma, dst_addr, src_addr, false, pagep);
}

extern "C" int shmem_mfill_zeropage_pte(struct mm_struct *dst_mm, pmd_t *dst_pmd,
					struct vm_area_struct *dst_vma, unsigned long dst_addr)
{
	struct page *page = nullptr;

	return shmem_mfill_atomic_pte(dst_mm, dst_pmd, dst_vma, dst_addr, 0, true, &page);
}
