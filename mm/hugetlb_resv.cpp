// SPDX-License-Identifier: GPL-2.0
/*
 * Huge-page reservations: a mapping or file promises its pages when it is
 * made, so that later faults find them. Shared mappings record in the
 * file's map the indices that hold a reservation or a page; private ones
 * record in their own map the indices whose reservation was consumed.
 */
#include <norva/compiler.h>
#include <norva/guard.h>
#include <norva/hugetlb.h>
#include <norva/memblock.h>
#include <norva/printk.h>

static pgoff_t vma_hugecache_offset(struct hstate *h, struct vm_area_struct *vma,
				    unsigned long address)
{
	return ((address - vma->vm_start) >> huge_page_shift(h)) +
	       (vma->vm_pgoff >> huge_page_order(h));
}

static struct resv_map *inode_resv_map(struct inode *inode)
{
	return (struct resv_map *)inode->i_mapping->private_data;
}

static unsigned long get_vma_private_data(struct vm_area_struct *vma)
{
	return (unsigned long)vma->vm_private_data;
}

static void set_vma_private_data(struct vm_area_struct *vma, unsigned long value)
{
	vma->vm_private_data = (void *)value;
}

static void set_vma_resv_map(struct vm_area_struct *vma, struct resv_map *map)
{
	set_vma_private_data(vma, (get_vma_private_data(vma) & HPAGE_RESV_MASK) |
					  (unsigned long)map);
}

enum vma_resv_mode {
	VMA_NEEDS_RESV,
	VMA_COMMIT_RESV,
	VMA_END_RESV,
	VMA_ADD_RESV,
};

extern "C" {

pgoff_t linear_hugepage_index(struct vm_area_struct *vma, unsigned long address)
{
	return vma_hugecache_offset(hstate_vma(vma), vma, address);
}

struct resv_map *vma_resv_map(struct vm_area_struct *vma)
{
	if (vma->vm_flags & VM_MAYSHARE)
		return inode_resv_map(file_inode(vma->vm_file));
	return (struct resv_map *)(get_vma_private_data(vma) & ~HPAGE_RESV_MASK);
}

void set_vma_resv_flags(struct vm_area_struct *vma, unsigned long flags)
{
	set_vma_private_data(vma, get_vma_private_data(vma) | flags);
}

bool is_vma_resv_set(struct vm_area_struct *vma, unsigned long flag)
{
	return (get_vma_private_data(vma) & flag) != 0;
}

void reset_vma_resv_huge_pages(struct vm_area_struct *vma)
{
	if (!(vma->vm_flags & VM_MAYSHARE))
		vma->vm_private_data = NULL;
}

} /* extern "C" */

static long __vma_reservation_common(struct hstate *h, struct vm_area_struct *vma,
				     unsigned long addr, enum vma_resv_mode mode)
{
	struct resv_map *resv = vma_resv_map(vma);
	pgoff_t idx;
	long ret;

	if (!resv)
		return 1;
	idx = vma_hugecache_offset(h, vma, addr);
	switch (mode) {
	case VMA_NEEDS_RESV:
		ret = region_chg(resv, (long)idx, (long)idx + 1);
		break;
	case VMA_COMMIT_RESV:
		ret = region_add(resv, (long)idx, (long)idx + 1);
		break;
	case VMA_END_RESV:
		region_abort(resv, (long)idx, (long)idx + 1);
		ret = 0;
		break;
	case VMA_ADD_RESV:
	default:
		if (vma->vm_flags & VM_MAYSHARE) {
			ret = region_add(resv, (long)idx, (long)idx + 1);
		} else {
			region_abort(resv, (long)idx, (long)idx + 1);
			ret = region_del(resv, (long)idx, (long)idx + 1);
		}
		break;
	}

	if (vma->vm_flags & VM_MAYSHARE)
		return ret;
	/* A private owner's map records consumed reservations: the sense is inverted. */
	if (is_vma_resv_set(vma, HPAGE_RESV_OWNER) && ret >= 0)
		return ret ? 0 : 1;
	return ret < 0 ? ret : 0;
}

extern "C" {

long vma_needs_reservation(struct hstate *h, struct vm_area_struct *vma, unsigned long addr)
{
	return __vma_reservation_common(h, vma, addr, VMA_NEEDS_RESV);
}

long vma_commit_reservation(struct hstate *h, struct vm_area_struct *vma, unsigned long addr)
{
	return __vma_reservation_common(h, vma, addr, VMA_COMMIT_RESV);
}

void vma_end_reservation(struct hstate *h, struct vm_area_struct *vma, unsigned long addr)
{
	(void)__vma_reservation_common(h, vma, addr, VMA_END_RESV);
}

long vma_add_reservation(struct hstate *h, struct vm_area_struct *vma, unsigned long addr)
{
	return __vma_reservation_common(h, vma, addr, VMA_ADD_RESV);
}

bool vma_has_reserves(struct vm_area_struct *vma, long chg)
{
	if (vma->vm_flags & VM_NORESERVE)
		return (vma->vm_flags & VM_MAYSHARE) && chg == 0;
	if (vma->vm_flags & VM_MAYSHARE)
		return chg == 0;
	/* Children and other processes never consume the owner's reservations. */
	return is_vma_resv_set(vma, HPAGE_RESV_OWNER) && chg == 0;
}

int hugetlb_reserve_pages(struct inode *inode, long from, long to, struct vm_area_struct *vma,
			  unsigned long vm_flags)
{
	long ret, chg, add;
	struct hstate *h = hstate_inode(inode);
	struct hugepage_subpool *spool = subpool_inode(inode);
	struct resv_map *resv_map;
	long gbl_reserve;

	if (from > to)
		return -EINVAL;
	if (vm_flags & VM_NORESERVE)
		return 0;

	if (!vma || (vma->vm_flags & VM_MAYSHARE)) {
		resv_map = inode_resv_map(inode);
		chg = region_chg(resv_map, from, to);
	} else {
		resv_map = resv_map_alloc();
		if (!resv_map)
			return -ENOMEM;
		/* A private mapping reserves its whole size, even read-only. */
		chg = to - from;
		set_vma_resv_map(vma, resv_map);
		set_vma_resv_flags(vma, HPAGE_RESV_OWNER);
	}
	if (chg < 0) {
		ret = chg;
		goto out_err;
	}

	gbl_reserve = hugepage_subpool_get_pages(spool, chg);
	if (gbl_reserve < 0) {
		ret = -ENOSPC;
		goto out_err;
	}
	ret = hugetlb_acct_memory(h, gbl_reserve);
	if (ret < 0) {
		(void)hugepage_subpool_put_pages(spool, chg);
		goto out_err;
	}

	if (!vma || (vma->vm_flags & VM_MAYSHARE)) {
		add = region_add(resv_map, from, to);
		if (chg > add) {
			/* Pages were instantiated meanwhile: give their share back. */
			long rsv_adjust = hugepage_subpool_put_pages(spool, chg - add);

			hugetlb_acct_memory(h, -rsv_adjust);
		}
	}
	return 0;
out_err:
	if (!vma || (vma->vm_flags & VM_MAYSHARE)) {
		if (chg >= 0)
			region_abort(resv_map, from, to);
	}
	if (vma && is_vma_resv_set(vma, HPAGE_RESV_OWNER)) {
		kref_put(&resv_map->refs, resv_map_release);
		vma->vm_private_data = NULL;
	}
	return (int)ret;
}

long hugetlb_unreserve_pages(struct inode *inode, long start, long end, long freed)
{
	struct hstate *h = hstate_inode(inode);
	struct resv_map *resv_map = inode_resv_map(inode);
	long chg = 0;
	struct hugepage_subpool *spool = subpool_inode(inode);
	long gbl_reserve;

	if (resv_map) {
		chg = region_del(resv_map, start, end);
		if (chg < 0)
			return chg;
	}
	{
		nv::guard<spinlock_t> g(&inode->i_lock);
		inode->i_blocks -= (blkcnt_t)(blocks_per_huge_page(h) * freed);
	}
	/* Only reservations that were never consumed go back. */
	gbl_reserve = hugepage_subpool_put_pages(spool, chg - freed);
	hugetlb_acct_memory(h, -gbl_reserve);
	return 0;
}

void hugetlb_fix_reserve_counts(struct inode *inode)
{
	struct hugepage_subpool *spool = subpool_inode(inode);
	long rsv_adjust = hugepage_subpool_get_pages(spool, 1);

	if (rsv_adjust) {
		struct hstate *h = hstate_inode(inode);

		if (hugetlb_acct_memory(h, 1))
			pr_warn("hugetlb: Huge Page Reserved count may go negative.\n");
	}
}

} /* extern "C" */

static struct page *dequeue_huge_page_vma(struct hstate *h, struct vm_area_struct *vma,
					  unsigned long address, int avoid_reserve, long chg)
	__requires(hugetlb_lock)
{
	struct page *page;

	/* Without a reserve to use, only an unreserved free page will do. */
	if (!vma_has_reserves(vma, chg) && h->free_huge_pages - h->resv_huge_pages == 0)
		return NULL;
	if (avoid_reserve && h->free_huge_pages - h->resv_huge_pages == 0)
		return NULL;
	page = dequeue_huge_page_nodemask(h, htlb_alloc_mask(h), 0, NULL);
	if (page && !avoid_reserve && vma_has_reserves(vma, chg)) {
		SetPagePrivate(page);
		h->resv_huge_pages--;
	}
	return page;
}

extern "C" {

struct page *alloc_huge_page(struct vm_area_struct *vma, unsigned long addr, int avoid_reserve)
{
	struct hugepage_subpool *spool = subpool_vma(vma);
	struct hstate *h = hstate_vma(vma);
	struct page *page;
	long map_chg, map_commit;
	long gbl_chg;

	map_chg = gbl_chg = vma_needs_reservation(h, vma, addr);
	if (map_chg < 0)
		return (struct page *)ERR_PTR(-ENOMEM);

	if (map_chg || avoid_reserve) {
		gbl_chg = hugepage_subpool_get_pages(spool, 1);
		if (gbl_chg < 0) {
			vma_end_reservation(h, vma, addr);
			return (struct page *)ERR_PTR(-ENOSPC);
		}
		/* Not even a subpool reservation is used. */
		if (avoid_reserve)
			gbl_chg = 1;
	}

	spin_lock(&hugetlb_lock);
	page = dequeue_huge_page_vma(h, vma, addr, avoid_reserve, gbl_chg);
	if (!page) {
		spin_unlock(&hugetlb_lock);
		page = alloc_surplus_huge_page(h, htlb_alloc_mask(h), NUMA_NO_NODE, NULL);
		if (!page) {
			if (map_chg || avoid_reserve)
				hugepage_subpool_put_pages(spool, 1);
			vma_end_reservation(h, vma, addr);
			return (struct page *)ERR_PTR(-ENOSPC);
		}
		if (!avoid_reserve && vma_has_reserves(vma, gbl_chg)) {
			SetPagePrivate(page);
			spin_lock(&hugetlb_lock);
			h->resv_huge_pages--;
		} else {
			spin_lock(&hugetlb_lock);
		}
		list_move(&page->lru, &h->hugepage_activelist);
	}
	spin_unlock(&hugetlb_lock);

	set_page_private(page, (unsigned long)spool);

	map_commit = vma_commit_reservation(h, vma, addr);
	if (unlikely(map_chg > map_commit)) {
		/* A concurrent reservation covered this index meanwhile. */
		long rsv_adjust = hugepage_subpool_put_pages(spool, 1);

		hugetlb_acct_memory(h, -rsv_adjust);
	}
	return page;
}

void restore_reserve_on_error(struct hstate *h, struct vm_area_struct *vma, unsigned long address,
			      struct page *page)
{
	if (!PagePrivate(page))
		return;
	long rc = vma_needs_reservation(h, vma, address);

	if (rc < 0) {
		/* The map could not take the entry: the reservation counts as consumed. */
		ClearPagePrivate(page);
	} else if (rc) {
		rc = vma_add_reservation(h, vma, address);
		if (rc < 0)
			ClearPagePrivate(page);
	} else {
		vma_end_reservation(h, vma, address);
	}
}

void hugetlb_vm_op_open(struct vm_area_struct *vma)
{
	struct resv_map *resv = vma_resv_map(vma);

	/* A split or copy of the owner's VMA shares its private map. */
	if (resv && is_vma_resv_set(vma, HPAGE_RESV_OWNER))
		kref_get(&resv->refs);
}

void hugetlb_vm_op_close(struct vm_area_struct *vma)
{
	struct hstate *h = hstate_vma(vma);
	struct resv_map *resv = vma_resv_map(vma);
	struct hugepage_subpool *spool = subpool_vma(vma);
	unsigned long reserve, start, end;
	long gbl_reserve;

	if (!resv || !is_vma_resv_set(vma, HPAGE_RESV_OWNER))
		return;
	start = vma_hugecache_offset(h, vma, vma->vm_start);
	end = vma_hugecache_offset(h, vma, vma->vm_end);
	/* The reservations never consumed go back. */
	reserve = (end - start) - (unsigned long)region_count(resv, (long)start, (long)end);
	kref_put(&resv->refs, resv_map_release);
	if (reserve) {
		gbl_reserve = hugepage_subpool_put_pages(spool, (long)reserve);
		hugetlb_acct_memory(h, -gbl_reserve);
	}
}

} /* extern "C" */
