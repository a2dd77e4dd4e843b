// SPDX-License-Identifier: GPL-2.0
/*
 * Page attributes of kernel mappings in the module and vmalloc areas:
 * each page entry of the range gets (entry & ~clear) | set, written through
 * the processor's set-PTE routine, then the range leaves every TLB.
 */
#include <norva/bug.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/stddef.h>
#include <asm/memory.h>
#include <asm/pgtable.h>
#include <asm/pgtable_kernel.h>
#include <asm/set_memory.h>

/* Whether [start, start + size) lies inside [range_start, range_end). */
static bool in_range(unsigned long start, unsigned long size, unsigned long range_start,
		     unsigned long range_end)
{
	return start >= range_start && start < range_end && size <= range_end - start;
}

static int change_page_range(unsigned long start, unsigned long end, pteval_t set_mask,
			     pteval_t clear_mask)
{
	for (unsigned long addr = start; addr != end; addr += PAGE_SIZE) {
		pte_t *ptep = pte_alloc_kernel(pmd_off_k(addr), addr);

		if (!ptep)
			return -ENOMEM;
		set_pte_ext(ptep, __pte((pte_val(*ptep) & ~clear_mask) | set_mask), 0);
	}
	return 0;
}

static int change_memory_common(unsigned long addr, int numpages, pteval_t set_mask,
				pteval_t clear_mask)
{
	unsigned long start = addr & PAGE_MASK;
	unsigned long end = PAGE_ALIGN(addr) + (unsigned long)numpages * PAGE_SIZE;
	unsigned long size = end - start;

	WARN_ON_ONCE(start != addr);
	if (!size)
		return 0;
	if (!in_range(start, size, MODULES_VADDR, MODULES_END) &&
	    !in_range(start, size, VMALLOC_START, VMALLOC_END))
		return -EINVAL;

	int ret = change_page_range(start, end, set_mask, clear_mask);
	flush_tlb_kernel_range(start, end);
	return ret;
}

extern "C" {

int set_memory_ro(unsigned long addr, int numpages)
{
	return change_memory_common(addr, numpages, L_PTE_RDONLY, 0);
}
EXPORT_SYMBOL_GPL(set_memory_ro);

int set_memory_rw(unsigned long addr, int numpages)
{
	return change_memory_common(addr, numpages, 0, L_PTE_RDONLY);
}
EXPORT_SYMBOL_GPL(set_memory_rw);

int set_memory_nx(unsigned long addr, int numpages)
{
	return change_memory_common(addr, numpages, L_PTE_XN, 0);
}
EXPORT_SYMBOL_GPL(set_memory_nx);

int set_memory_x(unsigned long addr, int numpages)
{
	return change_memory_common(addr, numpages, 0, L_PTE_XN);
}
EXPORT_SYMBOL_GPL(set_memory_x);

} /* extern "C" */
