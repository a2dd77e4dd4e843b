// SPDX-License-Identifier: GPL-2.0
/*
 * Kernel page tables after start-up: the vmalloc space and the module
 * area are mapped page by page through last-level tables that are
 * allocated here on first use and never freed.
 */
#include <norva/errno.h>
#include <norva/gfp.h>
#include <norva/mm.h>
#include <norva/printk.h>
#include <norva/spinlock.h>

#include <asm/pgtable.h>
#include <asm/pgtable_kernel.h>
#include <asm/tlbflush.h>

/* Serialises the installation of new kernel page tables. */
static DEFINE_SPINLOCK(kernel_pgtable_lock);

extern "C" int __pte_alloc_kernel(pmd_t *pmd, unsigned long address)
{
	unsigned long table = get_zeroed_page(GFP_KERNEL);

	if (!table)
		return -ENOMEM;

	/* The table's zeroes must be visible to the walker before the entry. */
	smp_wmb();

	spin_lock(&kernel_pgtable_lock);
	if (pmd_none(*pmd)) {
		*pmd = __pa(table) | PMD_TYPE_TABLE;
		flush_pmd_entry(pmd);
		table = 0;
	}
	spin_unlock(&kernel_pgtable_lock);

	/* Another CPU installed one first. */
	if (table)
		free_page(table);
	return 0;
}

extern "C" void pmd_clear_bad(pmd_t *pmd)
{
	pr_err("%s:%d: bad pmd %08llx.\n", __FILE__, __LINE__, (unsigned long long)pmd_val(*pmd));
	*pmd = 0;
	flush_pmd_entry(pmd);
}

extern "C" void flush_tlb_kernel_range(unsigned long start, unsigned long end)
{
	/* The v7 operations use the inner-shareable forms: all CPUs drop the entries. */
	__cpu_flush_kern_tlb_range(start, end);
}
