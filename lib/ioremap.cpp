// SPDX-License-Identifier: GPL-2.0
/*
 * Filling kernel page tables for a new device mapping: page by page, last-
 * level tables allocated on demand, never larger blocks. The caller owns
 * the virtual range; every entry in it must still be empty.
 */
#include <norva/bug.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/io.h>
#include <norva/mm.h>
#include <norva/sched.h>

#include <asm/pgtable.h>
#include <asm/pgtable_kernel.h>

/* The end of the step of size step from addr, or end when that comes first. */
static unsigned long step_end(unsigned long addr, unsigned long end, u64 step)
{
	unsigned long boundary = (unsigned long)(((u64)addr + step) & ~(step - 1));

	return boundary - 1 < end - 1 ? boundary : end;
}

static int ioremap_pte_range(pmd_t *pmd, unsigned long addr, unsigned long end, u64 phys,
			     pgprot_t prot)
{
	pte_t *pte = pte_alloc_kernel(pmd, addr);

	if (!pte)
		return -ENOMEM;
	do {
		BUG_ON(!pte_none(*pte));
		set_pte_kernel(pte, pfn_pte((unsigned long)(phys >> PAGE_SHIFT), prot));
		phys += PAGE_SIZE;
	} while (pte++, addr += PAGE_SIZE, addr != end);
	return 0;
}

static int ioremap_pmd_range(pud_t *pud, unsigned long addr, unsigned long end, u64 phys,
			     pgprot_t prot)
{
	/*
	 * The kernel directory's four middle-level tables exist from start-up
	 * and are shared by every address space: none is ever added here.
	 */
	if ((*pud & PMD_TYPE_MASK) != PMD_TYPE_TABLE)
		return -ENOMEM;

	pmd_t *pmd = pmd_offset(pud, addr);
	do {
		unsigned long next = step_end(addr, end, PMD_SIZE);

		if (ioremap_pte_range(pmd, addr, next, phys, prot))
			return -ENOMEM;
		phys += next - addr;
		addr = next;
	} while (pmd++, addr != end);
	return 0;
}

extern "C" int ioremap_page_range(unsigned long addr, unsigned long end, phys_addr_t phys_addr,
				  pgprot_t prot)
{
	unsigned long start = addr;
	u64 phys = phys_addr;
	int err = 0;

	cond_resched();
	BUG_ON(addr >= end);

	pgd_t *pgd = pgd_offset_k(addr);
	do {
		unsigned long next = step_end(addr, end, PGDIR_SIZE);

		err = ioremap_pmd_range(pud_offset(pgd, addr), addr, next, phys, prot);
		if (err)
			break;
		phys += next - addr;
		addr = next;
	} while (pgd++, addr != end);

	/* On the error path too: what was written must be coherent. */
	flush_cache_vmap(start, end);
	return err;
}
EXPORT_SYMBOL_GPL(ioremap_page_range);
