// SPDX-License-Identifier: GPL-2.0
/*
 * The generic page-table walker: the callbacks of an mm_walk for each
 * entry of a range, and for the holes without a table or a mapping. It
 * takes no page-table locks: callers hold mmap_sem, and callbacks that
 * change entries lock for themselves.
 */
#include <norva/errno.h>
#include <norva/hugetlb.h>
#include <norva/mm.h>
#include <norva/pagewalk.h>
#include <asm/pgtable_kernel.h>

static int walk_pte_range(pmd_t *pmd, unsigned long addr, unsigned long end,
			  struct mm_walk *walk)
{
	pte_t *pte, *start;
	int err = 0;

	start = pte = pte_offset_map(pmd, addr);
	for (;;) {
		err = walk->pte_entry(pte, addr, addr + PAGE_SIZE, walk);
		if (err)
			break;
		addr += PAGE_SIZE;
		if (addr == end)
			break;
		pte++;
	}
	pte_unmap(start);
	return err;
}

static int walk_pmd_range(pud_t *pud, unsigned long addr, unsigned long end,
			  struct mm_walk *walk)
{
	pmd_t *pmd = pmd_offset(pud, addr);
	unsigned long next;
	int err = 0;

	do {
again:
		next = pmd_addr_end(addr, end);
		if (pmd_none(*pmd) || !walk->vma) {
			if (walk->pte_hole)
				err = walk->pte_hole(addr, next, walk);
			if (err)
				break;
			continue;
		}
		if (walk->pmd_entry)
			err = walk->pmd_entry(pmd, addr, next, walk);
		if (err)
			break;
		if (!walk->pte_entry)
			continue;
		/* Not a table (huge entries do not occur here): a malformed one is cleared. */
		if (!pmd_table(*pmd)) {
			pmd_clear_bad(pmd);
			goto again;
		}
		err = walk_pte_range(pmd, addr, next, walk);
		if (err)
			break;
	} while (pmd++, addr = next, addr != end);
	return err;
}

static int walk_pgd_range(unsigned long addr, unsigned long end, struct mm_walk *walk)
{
	pgd_t *pgd = pgd_offset(walk->mm, addr);
	unsigned long next;
	int err = 0;

	do {
		next = pgd_addr_end(addr, end);
		if (pgd_none(*pgd) || !walk->vma) {
			if (walk->pte_hole)
				err = walk->pte_hole(addr, next, walk);
			if (err)
				break;
			continue;
		}
		if (pud_bad(*pgd)) {
			pud_clear_bad(pgd);
			continue;
		}
		if (walk->pmd_entry || walk->pte_entry)
			err = walk_pmd_range(pgd, addr, next, walk);
		if (err)
			break;
	} while (pgd++, addr = next, addr != end);
	return err;
}

/* 0 walks the piece, positive skips it, negative ends the walk. */
static int walk_page_test(unsigned long start, unsigned long end, struct mm_walk *walk)
{
	struct vm_area_struct *vma = walk->vma;

	if (walk->test_walk)
		return walk->test_walk(start, end, walk);
	/* Raw frames have no page descriptors to show a callback. */
	if (vma->vm_flags & VM_PFNMAP) {
		int err = 1;

		if (walk->pte_hole)
			err = walk->pte_hole(start, end, walk);
		return err ? err : 1;
	}
	return 0;
}

static unsigned long hugetlb_entry_end(struct hstate *h, unsigned long addr, unsigned long end)
{
	unsigned long boundary = (addr & huge_page_mask(h)) + huge_page_size(h);

	return boundary < end ? boundary : end;
}

/* One callback per huge page; an absent entry is a hole. */
static int walk_hugetlb_range(unsigned long start, unsigned long end, struct mm_walk *walk)
{
	struct hstate *h = hstate_vma(walk->vma);
	unsigned long hmask = huge_page_mask(h), next;
	int err = 0;

	for (unsigned long addr = start; addr < end; addr = next) {
		pte_t *pte;

		next = hugetlb_entry_end(h, addr, end);
		pte = huge_pte_offset(walk->mm, addr & hmask, huge_page_size(h));
		if (pte)
			err = walk->hugetlb_entry(pte, hmask, addr, next, walk);
		else if (walk->pte_hole)
			err = walk->pte_hole(addr, next, walk);
		if (err)
			break;
	}
	return err;
}

static int __walk_page_range(unsigned long start, unsigned long end, struct mm_walk *walk)
{
	struct vm_area_struct *vma = walk->vma;

	/* Huge-page mappings are walked by their own callback only. */
	if (vma && is_vm_hugetlb_page(vma))
		return walk->hugetlb_entry ? walk_hugetlb_range(start, end, walk) : 0;
	if (walk->pmd_entry || walk->pte_entry)
		return walk_pgd_range(start, end, walk);
	return 0;
}

extern "C" {

int walk_page_range(unsigned long start, unsigned long end, struct mm_walk *walk)
{
	struct vm_area_struct *vma;
	unsigned long next;
	int err = 0;

	if (start >= end || !walk->mm)
		return -EINVAL;
	vma = find_vma(walk->mm, start);
	do {
		if (!vma) {
			/* After the last mapping. */
			walk->vma = NULL;
			next = end;
		} else if (start < vma->vm_start) {
			/* A gap before the next mapping. */
			walk->vma = NULL;
			next = end < vma->vm_start ? end : vma->vm_start;
		} else {
			walk->vma = vma;
			next = end < vma->vm_end ? end : vma->vm_end;
			vma = vma->vm_next;
			err = walk_page_test(start, next, walk);
			if (err > 0) {
				err = 0;
				continue;
			}
			if (err < 0)
				break;
		}
		if (walk->vma || walk->pte_hole)
			err = __walk_page_range(start, next, walk);
		if (err)
			break;
	} while (start = next, start < end);
	return err;
}

int walk_page_vma(struct vm_area_struct *vma, struct mm_walk *walk)
{
	int err;

	if (!walk->mm)
		return -EINVAL;
	walk->vma = vma;
	err = walk_page_test(vma->vm_start, vma->vm_end, walk);
	if (err > 0)
		return 0;
	if (err < 0)
		return err;
	return __walk_page_range(vma->vm_start, vma->vm_end, walk);
}

} /* extern "C" */
