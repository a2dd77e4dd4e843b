// SPDX-License-Identifier: GPL-2.0
/*
 * Changes of live user entries that every walker shares: each flushes the
 * TLB entry it may leave stale before returning.
 */
#include <norva/mm.h>
#include <asm/tlbflush.h>
#include "fault_internal.h"

extern "C" {

int ptep_set_access_flags(struct vm_area_struct *vma, unsigned long address, pte_t *ptep,
			  pte_t entry, int dirty)
{
	if (pte_same(*ptep, entry))
		return 0;
	set_pte_at(vma->vm_mm, address, ptep, entry);
	flush_tlb_page(vma, address);
	return 1;
}

int ptep_clear_flush_young(struct vm_area_struct *vma, unsigned long address, pte_t *ptep)
{
	pte_t pte = *ptep;

	if (!pte_young(pte))
		return 0;
	set_pte_at(vma->vm_mm, address, ptep, pte_mkold(pte));
	flush_tlb_page(vma, address);
	return 1;
}

pte_t ptep_clear_flush(struct vm_area_struct *vma, unsigned long address, pte_t *ptep)
{
	struct mm_struct *mm = vma->vm_mm;
	pte_t pte = *ptep;

	pte_clear(mm, address, ptep);
	/* An entry the hardware never saw valid is in no TLB, unless a flush batch is pending. */
	if (pte_valid(pte) || (atomic_read(&mm->tlb_flush_pending) && pte_present(pte)))
		flush_tlb_page(vma, address);
	return pte;
}

} /* extern "C" */
