// SPDX-License-Identifier: GPL-2.0
/*
 * The static identity map, built once at the early initcalls: a user page
 * directory whose entries for the identity-mapped text are 2 MiB blocks at
 * its physical address (strongly ordered, kernel read-write, executable);
 * the kernel's own entries stay, so the switch to it keeps the kernel
 * running.
 */
#include <norva/errno.h>
#include <norva/init.h>
#include <norva/mm.h>
#include <norva/printk.h>
#include <norva/string.h>
#include <asm/cacheflush.h>
#include <asm/idmap.h>
#include <asm/memory.h>
#include <asm/pgalloc.h>
#include <asm/pgtable.h>
#include <asm/proc-fns.h>
#include <asm/tlbflush.h>

extern "C" {
pgd_t *idmap_pgd __ro_after_init;
}

/*
 * The block entries of [addr, end) in the second-level table behind pud.
 * An empty or broken first-level entry, or one shared with the kernel's
 * master table, gets a private table first: a copy of the shared one, so
 * the kernel image's own entries are kept.
 */
static void idmap_add_pmd(pud_t *pud, unsigned long addr, unsigned long end, pmdval_t prot)
{
	pmd_t *pmd;
	unsigned long next;

	if (pud_none(*pud) || pud_bad(*pud) || (pgd_val(*pud) & L_PGD_SWAPPER)) {
		if (!pud_none(*pud) && pud_bad(*pud))
			pud_clear_bad(pud);
		pmd = pmd_alloc_one(&init_mm, addr);
		if (!pmd) {
			pr_warn("Failed to allocate identity pmd.\n");
			return;
		}
		if (pud_present(*pud))
			memcpy(pmd, pmd_offset(pud, 0), PTRS_PER_PMD * sizeof(pmd_t));
		pud_populate(&init_mm, pud, __pa(pmd));
		pmd += pmd_index(addr);
	} else {
		pmd = pmd_offset(pud, addr);
	}

	do {
		next = pmd_addr_end(addr, end);
		*pmd = __pmd((addr & PMD_MASK) | prot);
		flush_pmd_entry(pmd);
	} while (pmd++, addr = next, addr != end);
}

/* The physical (identity) address of a kernel text address. */
static unsigned long virt_to_idmap(const void *addr)
{
	phys_addr_t phys = __pa_symbol(addr);

	if (&arch_phys_to_idmap_offset && arch_phys_to_idmap_offset) {
		unsigned long long idmap = phys + arch_phys_to_idmap_offset;

		return idmap > 0xffffffffULL ? 0xffffffffUL : (unsigned long)idmap;
	}
	return (unsigned long)phys;
}

static void identity_mapping_add(pgd_t *pgd, const char *text_start, const char *text_end, pmdval_t prot)
{
	unsigned long addr = virt_to_idmap(text_start), end = virt_to_idmap(text_end), next;

	pr_info("Setting up static identity map for 0x%lx - 0x%lx\n", addr, end);
	prot |= PMD_TYPE_SECT | PMD_SECT_AF;
	pgd += pgd_index(addr);
	do {
		next = pgd_addr_end(addr, end);
		idmap_add_pmd(pud_offset(pgd, addr), addr, next, prot);
	} while (pgd++, addr = next, addr != end);
}

static int __init init_static_idmap(void)
{
	idmap_pgd = pgd_alloc(&init_mm);
	if (!idmap_pgd)
		return -ENOMEM;
	identity_mapping_add(idmap_pgd, __idmap_text_start, __idmap_text_end, 0);
	/* The table walker reads the new tables from memory. */
	flush_cache_louis();
	return 0;
}
early_initcall(init_static_idmap);

extern "C" void setup_mm_for_reboot(void)
{
	cpu_do_switch_mm(virt_to_phys(idmap_pgd), &init_mm);
	local_flush_bp_all();
	local_flush_tlb_all();
}
