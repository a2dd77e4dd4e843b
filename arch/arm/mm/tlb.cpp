// SPDX-License-Identifier: GPL-2.0
/*
 * TLB maintenance of user address spaces. Entries are tagged with the
 * address space's ASID (the low 8 bits of its context ID), so only that
 * ASID's entries are dropped; the inner-shareable forms reach every CPU.
 */
#include <norva/mm_types.h>
#include <asm/tlbflush.h>

static unsigned long mm_asid(struct mm_struct *mm)
{
	return (unsigned long)atomic64_read(&mm->context.id) & 0xff;
}

extern "C" {

void flush_tlb_mm(struct mm_struct *mm)
{
	const unsigned long asid = mm_asid(mm);

	if (tlb_flag(TLB_WB))
		dsb(ishst);
	__tlb_op(TLB_V7_UIS_ASID, "p15, 0, %0, c8, c3, 2", asid);
	__tlb_op(TLB_V6_I_ASID, "p15, 0, %0, c8, c7, 2", asid);
	if (tlb_flag(TLB_BARRIER))
		dsb(ish);
}

void flush_tlb_page(struct vm_area_struct *vma, unsigned long uaddr)
{
	const unsigned long arg = (uaddr & PAGE_MASK) | mm_asid(vma->vm_mm);

	if (tlb_flag(TLB_WB))
		dsb(ishst);
	__tlb_op(TLB_V7_UIS_PAGE, "p15, 0, %0, c8, c3, 1", arg);
	__tlb_op(TLB_V6_U_PAGE, "p15, 0, %0, c8, c7, 1", arg);
	if (tlb_flag(TLB_BARRIER))
		dsb(ish);
}

void flush_tlb_range(struct vm_area_struct *vma, unsigned long start, unsigned long end)
{
	__cpu_flush_user_tlb_range(start & PAGE_MASK, end, vma);
}

} /* extern "C" */
