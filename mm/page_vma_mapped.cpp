// SPDX-License-Identifier: GPL-2.0
/*
 * Where a page is mapped inside one mapping: the walk returns each entry
 * that maps the page (a small page, or each sub-page of a compound page
 * mapped by PTEs) with its PTE lock held. There are no huge entries and no
 * migration entries in this system, so only present PTEs can match.
 */
#include <norva/mm.h>
#include <norva/pagewalk.h>
#include <norva/errno.h>
#include <norva/fs.h>
#include <norva/rmap.h>

/* The first address after the page's range in the mapping. */
static unsigned long page_range_end(struct page *page, struct vm_area_struct *vma,
				    unsigned long address)
{
	unsigned long end;

	if (!PageCompound(page))
		return address + PAGE_SIZE;
	end = vma->vm_start +
	      ((page->index + (1UL << compound_order(page)) - vma->vm_pgoff) << PAGE_SHIFT);
	return end > vma->vm_end || end < vma->vm_start ? vma->vm_end : end;
}

/* Whether the locked entry maps a frame of the page. */
static bool check_pte(struct page_vma_mapped_walk *pvmw)
{
	pte_t pte = *pvmw->pte;
	unsigned long pfn, first = page_to_pfn(pvmw->page);

	if (!pte_present(pte) || (pvmw->flags & PVMW_MIGRATION))
		return false;
	pfn = pte_pfn(pte);
	return pfn >= first && pfn - first < (PageCompound(pvmw->page) ? 1UL << compound_order(pvmw->page) : 1UL);
}

extern "C" {

void page_vma_mapped_walk_done(struct page_vma_mapped_walk *pvmw)
{
	if (pvmw->pte)
		pte_unmap(pvmw->pte);
	if (pvmw->ptl)
		pte_unlock(pvmw->ptl);
}

bool page_vma_mapped_walk(struct page_vma_mapped_walk *pvmw)
{
	struct mm_struct *mm = pvmw->vma->vm_mm;
	unsigned long end = page_range_end(pvmw->page, pvmw->vma, pvmw->address);
	pgd_t *pgd;

	if (pvmw->pte)
		goto next_pte;
restart:
	pgd = pgd_offset(mm, pvmw->address);
	if (pgd_none(*pgd) || pud_bad(*pgd)) {
		pvmw->address = (unsigned long)((pvmw->address + PGDIR_SIZE) & PGDIR_MASK);
		if (!pvmw->address)
			pvmw->address = ~0UL;
		goto check_end;
	}
	pvmw->pmd = pmd_offset(pgd, pvmw->address);
	if (!pmd_table(READ_ONCE(*pvmw->pmd))) {
		pvmw->address = (pvmw->address + PMD_SIZE) & PMD_MASK;
		if (!pvmw->address)
			pvmw->address = ~0UL;
		goto check_end;
	}
	pvmw->pte = pte_offset_map(pvmw->pmd, pvmw->address);
	if (!(pvmw->flags & PVMW_SYNC) && !pte_present(*pvmw->pte))
		goto next_pte;
	pvmw->ptl = pte_lockptr(mm, pvmw->pmd);
	pte_lock(pvmw->ptl);
	for (;;) {
		if (check_pte(pvmw))
			return true;
next_pte:
		do {
			pvmw->address += PAGE_SIZE;
			if (pvmw->address >= end) {
				page_vma_mapped_walk_done(pvmw);
				pvmw->pte = NULL;
				pvmw->ptl = NULL;
				return false;
			}
			/* The next table: start over from the top. */
			if ((pvmw->address & (PMD_SIZE - PAGE_SIZE)) == 0) {
				page_vma_mapped_walk_done(pvmw);
				pvmw->pte = NULL;
				pvmw->ptl = NULL;
				goto restart;
			}
			pvmw->pte++;
		} while (pte_none(*pvmw->pte));
		if (!pvmw->ptl) {
			pvmw->ptl = pte_lockptr(mm, pvmw->pmd);
			pte_lock(pvmw->ptl);
		}
	}
check_end:
	if (pvmw->address < end)
		goto restart;
	return false;
}

/* The page's address in the mapping, or -EFAULT when it lies outside. */
static unsigned long vma_address(struct page *page, struct vm_area_struct *vma)
{
	pgoff_t pgoff = page->index;

	if (pgoff >= vma->vm_pgoff) {
		unsigned long address = vma->vm_start + ((pgoff - vma->vm_pgoff) << PAGE_SHIFT);

		return address < vma->vm_end ? address : -EFAULT;
	}
	/* A compound head starting before the mapping but reaching into it. */
	if (PageHead(page) && pgoff + (1UL << compound_order(page)) - 1 >= vma->vm_pgoff)
		return vma->vm_start;
	return -EFAULT;
}

int page_mapped_in_vma(struct page *page, struct vm_area_struct *vma)
{
	struct page_vma_mapped_walk pvmw = {};

	pvmw.page = page;
	pvmw.vma = vma;
	pvmw.flags = PVMW_SYNC;
	pvmw.address = vma_address(page, vma);
	if (pvmw.address == (unsigned long)-EFAULT)
		return 0;
	if (!page_vma_mapped_walk(&pvmw))
		return 0;
	page_vma_mapped_walk_done(&pvmw);
	return 1;
}

unsigned long page_address_in_vma(struct page *page, struct vm_area_struct *vma)
{
	if (PageAnon(page)) {
		struct anon_vma *page_anon = page_anon_vma(page);

		if (!vma->anon_vma || !page_anon || vma->anon_vma->root != page_anon->root)
			return -EFAULT;
	} else if (!vma->vm_file || vma->vm_file->f_mapping != page_mapping(page)) {
		return -EFAULT;
	}
	return vma_address(page, vma);
}

pmd_t *mm_find_pmd(struct mm_struct *mm, unsigned long address)
{
	pgd_t *pgd = pgd_offset(mm, address);
	pmd_t *pmd, pmde;

	if (pgd_none(*pgd) || pud_bad(*pgd))
		return NULL;
	pmd = pmd_offset(pgd, address);
	pmde = READ_ONCE(*pmd);
	return pmd_table(pmde) ? pmd : NULL;
}

} /* extern "C" */
