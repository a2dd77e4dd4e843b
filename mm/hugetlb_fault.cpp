// SPDX-License-Identifier: GPL-2.0
/*
 * Faults in huge-page mappings: a missing 2 MiB page is taken from the
 * pool (or the file's page cache) and mapped with one block entry; a
 * write to a read-only private entry copies the page, or takes it over
 * when this mapping is its only one. A mutex per (file, index), chosen by
 * hash, serialises every fault that could instantiate the same page.
 */
#include <norva/compiler.h>
#include <norva/guard.h>
#include <norva/hugetlb.h>
#include <norva/jhash.h>
#include <norva/jiffies.h>
#include <norva/mm.h>
#include <norva/pagemap.h>
#include <norva/printk.h>
#include <norva/ratelimit.h>
#include <norva/rmap.h>
#include <norva/rwsem.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/userfaultfd_k.h>
#include <asm/tlbflush.h>

extern "C" {

struct mutex *hugetlb_fault_mutex_table;
int num_fault_mutexes;

u32 hugetlb_fault_mutex_hash(struct hstate *h, struct address_space *mapping, pgoff_t idx)
{
	u32 key[2] = {(u32)(unsigned long)mapping, (u32)idx};

	return jhash2(key, 2, 0) & (num_fault_mutexes - 1);
}

int huge_add_to_page_cache(struct page *page, struct address_space *mapping, pgoff_t idx)
{
	struct inode *inode = mapping->host;
	struct hstate *h = hstate_inode(inode);
	int err;

	__SetPageLocked(page);
	err = add_to_page_cache_locked(page, mapping, idx, GFP_KERNEL);
	if (err) {
		__ClearPageLocked(page);
		return err;
	}
	/* The file's map tracks its reservation now. */
	ClearPagePrivate(page);
	/* Dirty, so that nothing but the file system removes it. */
	set_page_dirty(page);
	nv::guard<spinlock_t> g(&inode->i_lock);
	inode->i_blocks += blocks_per_huge_page(h);
	return 0;
}

bool hugetlbfs_pagecache_present(struct hstate *h, struct vm_area_struct *vma,
				 unsigned long address)
{
	struct address_space *mapping = vma->vm_file->f_mapping;
	pgoff_t idx = linear_hugepage_index(vma, address);
	struct page *page = find_get_page(mapping, idx);

	if (page)
		put_page(page);
	return page != NULL;
}

} /* extern "C" */

/*
 * Takes the page at address away from every other private mapping of the
 * file that owns no reservation, so the owner may keep it; those mappings
 * get SIGBUS on their next fault there.
 */
static void unmap_ref_private(struct mm_struct *mm, struct vm_area_struct *vma, struct page *page,
			      unsigned long address)
{
	struct hstate *h = hstate_vma(vma);
	struct vm_area_struct *iter_vma;
	struct address_space *mapping;
	pgoff_t pgoff;

	address = address & huge_page_mask(h);
	pgoff = ((address - vma->vm_start) >> PAGE_SHIFT) + vma->vm_pgoff;
	mapping = vma->vm_file->f_mapping;

	down_write(&mapping->i_mmap_rwsem);
	for (iter_vma = vma_interval_tree_iter_first(&mapping->i_mmap, pgoff, pgoff); iter_vma;
	     iter_vma = vma_interval_tree_iter_next(iter_vma, pgoff, pgoff)) {
		if (iter_vma == vma)
			continue;
		if (iter_vma->vm_flags & VM_MAYSHARE)
			continue;
		if (!is_vma_resv_set(iter_vma, HPAGE_RESV_OWNER))
			unmap_hugepage_range(iter_vma, address, address + huge_page_size(h), page);
	}
	up_write(&mapping->i_mmap_rwsem);
}

/* Breaks copy-on-write of a private entry; entered and left with ptl held. */
static vm_fault_t hugetlb_cow(struct mm_struct *mm, struct vm_area_struct *vma,
			      unsigned long address, pte_t *ptep, struct page *pagecache_page,
			      spinlock_t *ptl) __requires(ptl)
{
	pte_t pte;
	struct hstate *h = hstate_vma(vma);
	struct page *old_page, *new_page;
	int outside_reserve = 0;
	vm_fault_t ret = 0;
	unsigned long haddr = address & huge_page_mask(h);

	pte = huge_ptep_get(ptep);
	old_page = pte_page(pte);

retry_avoidcopy:
	/* The only mapping of an anonymous page takes it over. */
	if (page_mapcount(old_page) == 1 && PageAnon(old_page)) {
		page_move_anon_rmap(old_page, vma);
		pte = pte_mkyoung(pte_mkdirty(pte_mkwrite(huge_ptep_get(ptep))));
		ptep_set_access_flags(vma, haddr, ptep, pte, 1);
		return 0;
	}

	/* The owner must not fail for lack of pages its reservation promised. */
	if (is_vma_resv_set(vma, HPAGE_RESV_OWNER) && old_page != pagecache_page)
		outside_reserve = 1;

	get_page(old_page);
	spin_unlock(ptl);
	new_page = alloc_huge_page(vma, haddr, outside_reserve);

	if (IS_ERR(new_page)) {
		if (outside_reserve) {
			put_page(old_page);
			unmap_ref_private(mm, vma, old_page, haddr);
			spin_lock(ptl);
			ptep = huge_pte_offset(mm, haddr, huge_page_size(h));
			if (likely(ptep && pte_same(huge_ptep_get(ptep), pte)))
				goto retry_avoidcopy;
			return 0;
		}
		ret = PTR_ERR(new_page) == -ENOMEM ? VM_FAULT_OOM : VM_FAULT_SIGBUS;
		goto out_release_old;
	}

	if (unlikely(anon_vma_prepare(vma))) {
		ret = VM_FAULT_OOM;
		goto out_release_all;
	}

	copy_user_huge_page(new_page, old_page, address, vma, pages_per_huge_page(h));
	__SetPageUptodate(new_page);

	spin_lock(ptl);
	ptep = huge_pte_offset(mm, haddr, huge_page_size(h));
	if (likely(ptep && pte_same(huge_ptep_get(ptep), pte))) {
		ClearPagePrivate(new_page);
		huge_pte_clear(mm, haddr, ptep, huge_page_size(h));
		/* One block entry: any address inside it drops it from the TLB. */
		flush_tlb_page(vma, haddr);
		set_huge_pte_at(mm, haddr, ptep, make_huge_pte(vma, new_page, 1));
		page_remove_rmap(old_page, true);
		hugepage_add_new_anon_rmap(new_page, vma, haddr);
		set_page_huge_active(new_page);
		/* The old page is the one released below. */
		new_page = old_page;
	}
	spin_unlock(ptl);
out_release_all:
	restore_reserve_on_error(h, vma, haddr, new_page);
	put_page(new_page);
out_release_old:
	put_page(old_page);
	spin_lock(ptl);
	return ret;
}

/* The error a get_user_pages walk reports for a failed fault. */
static long hugetlb_fault_errno(vm_fault_t ret, unsigned int flags)
{
	if (ret & VM_FAULT_OOM)
		return -ENOMEM;
	if (ret & (VM_FAULT_HWPOISON | VM_FAULT_HWPOISON_LARGE))
		return (flags & FOLL_HWPOISON) ? -EHWPOISON : -EFAULT;
	if (ret & (VM_FAULT_SIGBUS | VM_FAULT_SIGSEGV))
		return -EFAULT;
	return 0;
}

static DEFINE_RATELIMIT_STATE(hugetlb_pool_rs, 5 * HZ, 10);

/* A registered area's missing page goes to its userfault handler, without the fault mutex. */
static vm_fault_t hugetlb_handle_userfault(struct vm_area_struct *vma, pgoff_t idx,
					   unsigned long address, unsigned long haddr,
					   unsigned int flags, u32 hash)
	__no_thread_safety_analysis /* the caller's fault mutex, chosen by hash, is dropped around the wait */
{
	struct vm_fault vmf = {};
	vm_fault_t ret;

	vmf.vma = vma;
	vmf.address = haddr;
	vmf.real_address = address;
	vmf.flags = flags;
	vmf.pgoff = idx;
	mutex_unlock(&hugetlb_fault_mutex_table[hash]);
	ret = handle_userfault(&vmf, VM_UFFD_MISSING);
	mutex_lock(&hugetlb_fault_mutex_table[hash]);
	return ret;
}

static vm_fault_t hugetlb_no_page(struct mm_struct *mm, struct vm_area_struct *vma,
				  struct address_space *mapping, pgoff_t idx, unsigned long address,
				  pte_t *ptep, unsigned int flags, u32 hash)
{
	struct hstate *h = hstate_vma(vma);
	vm_fault_t ret = VM_FAULT_SIGBUS;
	int anon_rmap = 0;
	unsigned long size;
	struct page *page;
	pte_t new_pte;
	spinlock_t *ptl = huge_pte_lockptr(h, mm, ptep);
	unsigned long haddr = address & huge_page_mask(h);
	bool new_page = false;

	/* The owner took this page away when the pool ran dry: nothing can map it again. */
	if (is_vma_resv_set(vma, HPAGE_RESV_UNMAPPED)) {
		if (__ratelimit(&hugetlb_pool_rs))
			pr_warn("PID %d killed due to inadequate hugepage pool\n",
				current->pid);
		return ret;
	}

retry:
	page = find_lock_page(mapping, idx);
	if (!page) {
		size = (unsigned long)(i_size_read(mapping->host) >> huge_page_shift(h));
		if (idx >= size)
			goto out;
		if (userfaultfd_missing(vma))
			return hugetlb_handle_userfault(vma, idx, address, haddr, flags, hash);
		page = alloc_huge_page(vma, haddr, 0);
		if (IS_ERR(page)) {
			ret = PTR_ERR(page) == -ENOMEM ? VM_FAULT_OOM : VM_FAULT_SIGBUS;
			goto out;
		}
		clear_huge_page(page, address, pages_per_huge_page(h));
		__SetPageUptodate(page);
		new_page = true;

		if (vma->vm_flags & VM_MAYSHARE) {
			int err = huge_add_to_page_cache(page, mapping, idx);

			if (err) {
				put_page(page);
				if (err == -EEXIST)
					goto retry;
				goto out;
			}
		} else {
			lock_page(page);
			if (unlikely(anon_vma_prepare(vma))) {
				ret = VM_FAULT_OOM;
				goto backout_unlocked;
			}
			anon_rmap = 1;
		}
	}

	/* Make sure the reservation map has descriptors for the copy-on-write below. */
	if ((flags & FAULT_FLAG_WRITE) && !(vma->vm_flags & VM_SHARED)) {
		if (vma_needs_reservation(h, vma, haddr) < 0) {
			ret = VM_FAULT_OOM;
			goto backout_unlocked;
		}
		vma_end_reservation(h, vma, haddr);
	}

	spin_lock(ptl);
	size = (unsigned long)(i_size_read(mapping->host) >> huge_page_shift(h));
	if (idx >= size)
		goto backout;
	ret = 0;
	if (!huge_pte_none(huge_ptep_get(ptep)))
		goto backout;

	if (anon_rmap) {
		ClearPagePrivate(page);
		hugepage_add_new_anon_rmap(page, vma, haddr);
	} else {
		atomic_inc(compound_mapcount_ptr(page));
	}
	new_pte = make_huge_pte(vma, page,
				(vma->vm_flags & VM_WRITE) && (vma->vm_flags & VM_SHARED));
	set_huge_pte_at(mm, haddr, ptep, new_pte);
	hugetlb_count_add(pages_per_huge_page(h), mm);
	if ((flags & FAULT_FLAG_WRITE) && !(vma->vm_flags & VM_SHARED))
		ret = hugetlb_cow(mm, vma, address, ptep, page, ptl);
	spin_unlock(ptl);

	if (new_page)
		set_page_huge_active(page);
	unlock_page(page);
out:
	return ret;

backout:
	spin_unlock(ptl);
backout_unlocked:
	unlock_page(page);
	restore_reserve_on_error(h, vma, haddr, page);
	put_page(page);
	goto out;
}

extern "C" {

vm_fault_t hugetlb_fault(struct mm_struct *mm, struct vm_area_struct *vma, unsigned long address,
			 unsigned int flags)
{
	pte_t *ptep, entry;
	spinlock_t *ptl;
	vm_fault_t ret;
	u32 hash;
	pgoff_t idx;
	struct page *page = NULL;
	struct page *pagecache_page = NULL;
	struct hstate *h = hstate_vma(vma);
	struct address_space *mapping;
	int need_wait_lock = 0;
	unsigned long haddr = address & huge_page_mask(h);

	ptep = huge_pte_offset(mm, haddr, huge_page_size(h));
	if (!ptep) {
		ptep = huge_pte_alloc(mm, haddr, huge_page_size(h));
		if (!ptep)
			return VM_FAULT_OOM;
	}

	mapping = vma->vm_file->f_mapping;
	idx = linear_hugepage_index(vma, haddr);
	hash = hugetlb_fault_mutex_hash(h, mapping, idx);
	mutex_lock(&hugetlb_fault_mutex_table[hash]);

	entry = huge_ptep_get(ptep);
	if (huge_pte_none(entry)) {
		ret = hugetlb_no_page(mm, vma, mapping, idx, address, ptep, flags, hash);
		goto out_mutex;
	}

	ret = 0;
	if ((flags & FAULT_FLAG_WRITE) && !huge_pte_write(entry)) {
		/* Copy-on-write ahead: make sure the map can record its consumption. */
		if (vma_needs_reservation(h, vma, haddr) < 0) {
			ret = VM_FAULT_OOM;
			goto out_mutex;
		}
		vma_end_reservation(h, vma, haddr);
		if (!(vma->vm_flags & VM_MAYSHARE))
			pagecache_page = find_lock_page(mapping, idx);
	}

	ptl = huge_pte_lockptr(h, mm, ptep);
	spin_lock(ptl);
	if (unlikely(!pte_same(entry, huge_ptep_get(ptep))))
		goto out_ptl;

	page = pte_page(entry);
	if (page != pagecache_page && !trylock_page(page)) {
		need_wait_lock = 1;
		goto out_ptl;
	}
	get_page(page);

	if (flags & FAULT_FLAG_WRITE) {
		if (!huge_pte_write(entry)) {
			ret = hugetlb_cow(mm, vma, address, ptep, pagecache_page, ptl);
			goto out_put_page;
		}
		entry = pte_mkdirty(entry);
	}
	entry = pte_mkyoung(entry);
	ptep_set_access_flags(vma, haddr, ptep, entry, flags & FAULT_FLAG_WRITE);
out_put_page:
	if (page != pagecache_page)
		unlock_page(page);
	put_page(page);
out_ptl:
	spin_unlock(ptl);
	if (pagecache_page) {
		unlock_page(pagecache_page);
		put_page(pagecache_page);
	}
out_mutex:
	mutex_unlock(&hugetlb_fault_mutex_table[hash]);
	/* The page was locked by someone else: wait, then let the fault be retried. */
	if (need_wait_lock)
		wait_on_page_locked(page);
	return ret;
}

/*
 * A userfault copy into a missing huge page (the caller holds the fault
 * mutex and mmap_sem). A source that faults hands the page back through
 * pagep with -ENOENT: the caller copies it with faults allowed and calls
 * again with it.
 */
int hugetlb_mcopy_atomic_pte(struct mm_struct *dst_mm, pte_t *dst_pte,
			     struct vm_area_struct *dst_vma, unsigned long dst_addr,
			     unsigned long src_addr, struct page **pagep)
{
	struct address_space *mapping = dst_vma->vm_file->f_mapping;
	bool vm_shared = dst_vma->vm_flags & VM_SHARED;
	struct hstate *h = hstate_vma(dst_vma);
	pgoff_t idx = linear_hugepage_index(dst_vma, dst_addr);
	unsigned long size;
	spinlock_t *ptl;
	struct page *page;
	pte_t _dst_pte;
	int ret;

	if (!*pagep) {
		if (vm_shared && hugetlbfs_pagecache_present(h, dst_vma, dst_addr))
			return -EEXIST;
		page = alloc_huge_page(dst_vma, dst_addr, 0);
		if (IS_ERR(page))
			return -ENOMEM;
		if (unlikely(copy_huge_page_from_user(page, (const void __user *)src_addr,
						      pages_per_huge_page(h), false))) {
			*pagep = page;
			return -ENOENT;
		}
	} else {
		page = *pagep;
		*pagep = nullptr;
	}

	/* The contents are visible before the entry that maps them. */
	__SetPageUptodate(page);

	if (vm_shared) {
		ret = -EFAULT;
		size = (unsigned long)(i_size_read(mapping->host) >> huge_page_shift(h));
		if (idx >= size)
			goto out_release_nounlock;
		ret = huge_add_to_page_cache(page, mapping, idx);
		if (ret)
			goto out_release_nounlock;
	}

	ptl = huge_pte_lockptr(h, dst_mm, dst_pte);
	spin_lock(ptl);
	ret = -EFAULT;
	size = (unsigned long)(i_size_read(mapping->host) >> huge_page_shift(h));
	if (idx >= size)
		goto out_release_unlock;
	ret = -EEXIST;
	if (!huge_pte_none(huge_ptep_get(dst_pte)))
		goto out_release_unlock;

	if (vm_shared) {
		atomic_inc(compound_mapcount_ptr(page));
	} else {
		ClearPagePrivate(page);
		hugepage_add_new_anon_rmap(page, dst_vma, dst_addr);
	}
	_dst_pte = make_huge_pte(dst_vma, page, !!(dst_vma->vm_flags & VM_WRITE));
	if (dst_vma->vm_flags & VM_WRITE)
		_dst_pte = pte_mkdirty(_dst_pte);
	_dst_pte = pte_mkyoung(_dst_pte);
	set_huge_pte_at(dst_mm, dst_addr, dst_pte, _dst_pte);
	ptep_set_access_flags(dst_vma, dst_addr, dst_pte, _dst_pte, !!(dst_vma->vm_flags & VM_WRITE));
	hugetlb_count_add(pages_per_huge_page(h), dst_mm);
	spin_unlock(ptl);
	set_page_huge_active(page);
	if (vm_shared)
		unlock_page(page);
	return 0;

out_release_unlock:
	spin_unlock(ptl);
	if (vm_shared)
		unlock_page(page);
out_release_nounlock:
	restore_reserve_on_error(h, dst_vma, dst_addr, page);
	put_page(page);
	return ret;
}

long follow_hugetlb_page(struct mm_struct *mm, struct vm_area_struct *vma, struct page **pages,
			 struct vm_area_struct **vmas, unsigned long *position,
			 unsigned long *nr_pages, long i, unsigned int flags, int *nonblocking)
	__no_thread_safety_analysis /* the table lock is taken only where an entry exists */
{
	unsigned long pfn_offset;
	unsigned long vaddr = *position;
	unsigned long remainder = *nr_pages;
	struct hstate *h = hstate_vma(vma);
	long err = -EFAULT;

	while (vaddr < vma->vm_end && remainder) {
		pte_t *pte;
		spinlock_t *ptl = NULL;
		int absent;
		struct page *page;

		if (fatal_signal_pending(current)) {
			remainder = 0;
			break;
		}

		pte = huge_pte_offset(mm, vaddr & huge_page_mask(h), huge_page_size(h));
		if (pte) {
			ptl = huge_pte_lockptr(h, mm, pte);
			spin_lock(ptl);
		}
		absent = !pte || huge_pte_none(huge_ptep_get(pte));

		/* A core dump writes a hole rather than allocate a page here. */
		if (absent && (flags & FOLL_DUMP) && !hugetlbfs_pagecache_present(h, vma, vaddr)) {
			if (pte)
				spin_unlock(ptl);
			remainder = 0;
			break;
		}

		if (absent || ((flags & FOLL_WRITE) && !huge_pte_write(huge_ptep_get(pte)))) {
			vm_fault_t ret;
			unsigned int fault_flags = 0;

			if (pte)
				spin_unlock(ptl);
			if (flags & FOLL_WRITE)
				fault_flags |= FAULT_FLAG_WRITE;
			if (nonblocking)
				fault_flags |= FAULT_FLAG_ALLOW_RETRY;
			if (flags & FOLL_NOWAIT)
				fault_flags |= FAULT_FLAG_ALLOW_RETRY | FAULT_FLAG_RETRY_NOWAIT;
			if (flags & FOLL_TRIED)
				fault_flags |= FAULT_FLAG_TRIED;
			ret = hugetlb_fault(mm, vma, vaddr, fault_flags);
			if (ret & VM_FAULT_ERROR) {
				err = hugetlb_fault_errno(ret, flags);
				remainder = 0;
				break;
			}
			if (ret & VM_FAULT_RETRY) {
				if (nonblocking && !(fault_flags & FAULT_FLAG_RETRY_NOWAIT))
					*nonblocking = 0;
				*nr_pages = 0;
				return i;
			}
			continue;
		}

		pfn_offset = (vaddr & ~huge_page_mask(h)) >> PAGE_SHIFT;
		page = pte_page(huge_ptep_get(pte));

		if (pages && WARN_ON_ONCE(page_ref_count(page) <= 0)) {
			spin_unlock(ptl);
			remainder = 0;
			err = -ENOMEM;
			break;
		}
		do {
			if (pages) {
				pages[i] = page + pfn_offset;
				get_page(pages[i]);
			}
			if (vmas)
				vmas[i] = vma;
			vaddr += PAGE_SIZE;
			++pfn_offset;
			--remainder;
			++i;
		} while (vaddr < vma->vm_end && remainder &&
			 pfn_offset < pages_per_huge_page(h));
		spin_unlock(ptl);
	}
	*nr_pages = remainder;
	*position = vaddr;
	return i ? i : err;
}

} /* extern "C" */

/* ---- The operations of huge-page mappings ----------------------------- */

static int hugetlb_vm_op_split(struct vm_area_struct *vma, unsigned long addr)
{
	if (addr & ~huge_page_mask(hstate_vma(vma)))
		return -EINVAL;
	return 0;
}

/* Faults in these mappings go to hugetlb_fault; this slot is never reached. */
static vm_fault_t hugetlb_vm_op_fault(struct vm_fault *vmf)
{
	BUG();
	return 0;
}

static unsigned long hugetlb_vm_op_pagesize(struct vm_area_struct *vma)
{
	return huge_page_size(hstate_vma(vma));
}

extern "C" const struct vm_operations_struct hugetlb_vm_ops = {
	.open = hugetlb_vm_op_open,
	.close = hugetlb_vm_op_close,
	.split = hugetlb_vm_op_split,
	.fault = hugetlb_vm_op_fault,
	.pagesize = hugetlb_vm_op_pagesize,
};
