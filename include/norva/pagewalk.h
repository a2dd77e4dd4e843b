/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The generic page-table walker: callbacks for the entries of a range of
 * an address space, and the search for where one page is mapped inside
 * one mapping.
 */
#ifndef _NORVA_PAGEWALK_H
#define _NORVA_PAGEWALK_H

#include <norva/mm.h>

/*
 * One walk. Each callback is optional; a non-zero result stops the walk
 * and is returned, except a positive test_walk result, which skips the
 * mapping.
 */
struct mm_walk {
	int (*pud_entry)(pud_t *pud, unsigned long addr, unsigned long next, struct mm_walk *walk);
	int (*pmd_entry)(pmd_t *pmd, unsigned long addr, unsigned long next, struct mm_walk *walk);
	int (*pte_entry)(pte_t *pte, unsigned long addr, unsigned long next, struct mm_walk *walk);
	int (*pte_hole)(unsigned long addr, unsigned long next, struct mm_walk *walk);
	int (*hugetlb_entry)(pte_t *pte, unsigned long hmask, unsigned long addr,
			     unsigned long next, struct mm_walk *walk);
	int (*test_walk)(unsigned long addr, unsigned long next, struct mm_walk *walk);
	struct mm_struct *mm;
	struct vm_area_struct *vma; /* NULL in gaps */
	void *private_;		    /* "private": a C++ keyword */
};

#define PVMW_SYNC (1 << 0)
#define PVMW_MIGRATION (1 << 1)

/* The search for one page in one mapping. */
struct page_vma_mapped_walk {
	struct page *page;
	struct vm_area_struct *vma;
	unsigned long address;
	pmd_t *pmd;
	pte_t *pte;
	spinlock_t *ptl;
	unsigned int flags;
};

__BEGIN_DECLS
int walk_page_range(unsigned long start, unsigned long end, struct mm_walk *walk);
int walk_page_vma(struct vm_area_struct *vma, struct mm_walk *walk);
bool page_vma_mapped_walk(struct page_vma_mapped_walk *pvmw);
/* Releases what a true result of page_vma_mapped_walk left held. */
void page_vma_mapped_walk_done(struct page_vma_mapped_walk *pvmw);
__END_DECLS

#endif /* _NORVA_PAGEWALK_H */
