// SPDX-License-Identifier: GPL-2.0
/*
 * The page tables of huge-page mappings: 2 MiB block entries in the second
 * level, never a last-level table. Entries are found and made, copied at
 * fork, removed, and given new rights here; all of it under the address
 * space's page_table_lock. No second-level table is shared between
 * processes, so the sharing operations do nothing.
 */
#include <norva/compiler.h>
#include <norva/guard.h>
#include <norva/hugetlb.h>
#include <norva/mm.h>
#include <norva/mmu_gather.h>
#include <norva/pagemap.h>
#include <norva/rmap.h>
#include <norva/rwsem.h>
#include <asm/cacheflush.h>
#include <asm/tlbflush.h>

extern "C" {

pte_t make_huge_pte(struct vm_area_struct *vma, struct page *page, int writable)
{
	pte_t entry = pfn_pte(page_to_pfn(page), vma->vm_page_prot);

	if (writable)
		entry = pte_mkwrite(pte_mkdirty(entry));
	else
		entry = pte_wrprotect(entry);
	entry = pte_mkyoung(entry);
	return pte_mkhuge(entry);
}

pte_t *huge_pte_alloc(struct mm_struct *mm, unsigned long addr, unsigned long sz)
{
	pgd_t *pgd = pgd_offset(mm, addr);
	pud_t *pud = pud_offset(pgd, addr);
	pmd_t *pmd;

	if (sz == HUGE_PUD_SIZE)
		return (pte_t *)pud;
	BUG_ON(sz != PMD_SIZE);
	pmd = pmd_alloc(mm, pud, addr);
	if (!pmd)
		return NULL;
	BUG_ON(pmd_table(*pmd));
	return (pte_t *)pmd;
}

pte_t *huge_pte_offset(struct mm_struct *mm, unsigned long addr, unsigned long sz)
{
	pgd_t *pgd = pgd_offset(mm, addr);
	pud_t *pud = pud_offset(pgd, addr);
	pmd_t *pmd;

	if (pud_none(*pud))
		return sz == HUGE_PUD_SIZE ? (pte_t *)pud : NULL;
	if (sz == HUGE_PUD_SIZE)
		return (pte_t *)pud;
	pmd = pmd_offset(pud, addr);
	if (pmd_none(*pmd) && sz != PMD_SIZE)
		return NULL;
	if (pmd_table(*pmd))
		return NULL;
	return (pte_t *)pmd;
}

pte_t *huge_pmd_share(struct mm_struct *mm, unsigned long addr, pud_t *pud)
{
	return NULL;
}

int huge_pmd_unshare(struct mm_struct *mm, unsigned long *addr, pte_t *ptep)
{
	return 0;
}

void adjust_range_if_pmd_sharing_possible(struct vm_area_struct *vma, unsigned long *start,
					  unsigned long *end)
{
}

unsigned long vma_kernel_pagesize(struct vm_area_struct *vma)
{
	if (vma->vm_ops && vma->vm_ops->pagesize)
		return vma->vm_ops->pagesize(vma);
	return PAGE_SIZE;
}

unsigned long vma_mmu_pagesize(struct vm_area_struct *vma)
{
	return vma_kernel_pagesize(vma);
}

int copy_hugetlb_page_range(struct mm_struct *dst, struct mm_struct *src,
			    struct vm_area_struct *vma)
{
	struct hstate *h = hstate_vma(vma);
	unsigned long sz = huge_page_size(h);
	bool cow = (vma->vm_flags & (VM_SHARED | VM_MAYWRITE)) == VM_MAYWRITE;

	for (unsigned long addr = vma->vm_start; addr < vma->vm_end; addr += sz) {
		pte_t *src_pte, *dst_pte, entry;

		src_pte = huge_pte_offset(src, addr, sz);
		if (!src_pte)
			continue;
		dst_pte = huge_pte_alloc(dst, addr, sz);
		if (!dst_pte)
			return -ENOMEM;
		/* The same entry, or one the child has already. */
		if (dst_pte == src_pte || !huge_pte_none(huge_ptep_get(dst_pte)))
			continue;

		spin_lock(&dst->page_table_lock);
		spin_lock(&src->page_table_lock);
		entry = huge_ptep_get(src_pte);
		if (!huge_pte_none(entry) && huge_pte_none(huge_ptep_get(dst_pte))) {
			struct page *ptepage;

			if (cow) {
				/* A downgrade: no TLB flush is needed before the child runs. */
				entry = huge_pte_wrprotect(entry);
				set_huge_pte_at(src, addr, src_pte, entry);
			}
			ptepage = pte_page(entry);
			get_page(ptepage);
			atomic_inc(compound_mapcount_ptr(ptepage));
			set_huge_pte_at(dst, addr, dst_pte, entry);
			hugetlb_count_add(pages_per_huge_page(h), dst);
		}
		spin_unlock(&src->page_table_lock);
		spin_unlock(&dst->page_table_lock);
	}
	/* dup_mmap flushes the parent's TLB once every mapping is copied. */
	return 0;
}

void __unmap_hugepage_range(struct mmu_gather *tlb, struct vm_area_struct *vma,
			    unsigned long start, unsigned long end, struct page *ref_page)
{
	struct mm_struct *mm = vma->vm_mm;
	struct hstate *h = hstate_vma(vma);
	unsigned long sz = huge_page_size(h);

	WARN_ON(!is_vm_hugetlb_page(vma));
	BUG_ON(start & ~huge_page_mask(h));
	BUG_ON(end & ~huge_page_mask(h));

	tlb_start_vma(tlb, vma);
	for (unsigned long address = start; address < end; address += sz) {
		pte_t *ptep = huge_pte_offset(mm, address, sz);
		struct page *page;
		pte_t pte;

		if (!ptep)
			continue;
		spin_lock(&mm->page_table_lock);
		pte = huge_ptep_get(ptep);
		if (huge_pte_none(pte)) {
			spin_unlock(&mm->page_table_lock);
			continue;
		}
		page = pte_page(pte);
		if (ref_page) {
			/* Only the page the owner keeps is taken from this mapping. */
			if (page != ref_page) {
				spin_unlock(&mm->page_table_lock);
				continue;
			}
			set_vma_resv_flags(vma, HPAGE_RESV_UNMAPPED);
		}
		huge_pte_clear(mm, address, ptep, sz);
		tlb_remove_tlb_entry(tlb, address);
		tlb_remove_tlb_entry(tlb, address + sz - PAGE_SIZE);
		if (huge_pte_dirty(pte))
			set_page_dirty(page);
		hugetlb_count_sub(pages_per_huge_page(h), mm);
		page_remove_rmap(page, true);
		spin_unlock(&mm->page_table_lock);
		if (__tlb_remove_page(tlb, page))
			tlb_flush_mmu_free(tlb);
		if (ref_page)
			break;
	}
	tlb_end_vma(tlb, vma);
}

void __unmap_hugepage_range_final(struct mmu_gather *tlb, struct vm_area_struct *vma,
				  unsigned long start, unsigned long end, struct page *ref_page)
{
	__unmap_hugepage_range(tlb, vma, start, end, ref_page);
	/* The caller holds i_mmap_rwsem: nothing may find this VMA as shared again. */
	vma->vm_flags &= ~VM_MAYSHARE;
}

void unmap_hugepage_range(struct vm_area_struct *vma, unsigned long start, unsigned long end,
			  struct page *ref_page)
{
	struct mmu_gather tlb;

	tlb_gather_mmu(&tlb, vma->vm_mm, start, end);
	__unmap_hugepage_range(&tlb, vma, start, end, ref_page);
	tlb_finish_mmu(&tlb, start, end);
}

unsigned long hugetlb_change_protection(struct vm_area_struct *vma, unsigned long address,
					unsigned long end, pgprot_t newprot)
{
	struct mm_struct *mm = vma->vm_mm;
	struct hstate *h = hstate_vma(vma);
	unsigned long start = address, pages = 0;
	/* The rights an entry takes from the new protection; frame and attributes stay. */
	const pteval_t rights = L_PTE_XN | L_PTE_RDONLY | L_PTE_USER | L_PTE_NONE | L_PTE_VALID;

	BUG_ON(address >= end);
	flush_cache_range(vma, address, end);
	down_write(&vma->vm_file->f_mapping->i_mmap_rwsem);
	for (; address < end; address += huge_page_size(h)) {
		pte_t *ptep = huge_pte_offset(mm, address, huge_page_size(h));
		pte_t pte;

		if (!ptep)
			continue;
		spin_lock(&mm->page_table_lock);
		pte = huge_ptep_get(ptep);
		if (!huge_pte_none(pte)) {
			pte = __pte((pte_val(pte) & ~rights) | (pgprot_val(newprot) & rights));
			huge_pte_clear(mm, address, ptep, huge_page_size(h));
			set_huge_pte_at(mm, address, ptep, pte_mkhuge(pte));
			pages++;
		}
		spin_unlock(&mm->page_table_lock);
	}
	flush_tlb_range(vma, start, end);
	up_write(&vma->vm_file->f_mapping->i_mmap_rwsem);
	return pages << h->order;
}

struct page *follow_huge_pmd(struct mm_struct *mm, unsigned long address, pmd_t *pmd, int flags)
{
	struct page *page = NULL;

	nv::guard<spinlock_t> g(&mm->page_table_lock);
	if (pmd_huge(*pmd)) {
		page = pte_page(*(pte_t *)pmd) + ((address & ~PMD_MASK) >> PAGE_SHIFT);
		if (flags & FOLL_GET)
			get_page(page);
	}
	return page;
}

struct page *follow_huge_pud(struct mm_struct *mm, unsigned long address, pud_t *pud, int flags)
{
	/* No first-level huge entries exist. */
	return NULL;
}

struct page *follow_huge_pgd(struct mm_struct *mm, unsigned long address, pgd_t *pgd, int flags)
{
	return NULL;
}

struct page *follow_huge_pd(struct vm_area_struct *vma, unsigned long address, pte_t *hpd,
			    int flags, int pdshift)
{
	pr_warn("hugepd follow called with no support for hugepage directory format\n");
	return NULL;
}

struct page *follow_huge_addr(struct mm_struct *mm, unsigned long address, int write)
{
	return (struct page *)ERR_PTR(-EINVAL);
}

} /* extern "C" */
