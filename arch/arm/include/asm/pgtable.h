/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Kernel page-table access: the walk from swapper_pg_dir to the last-level
 * entries, and the kernel virtual layout derived from the linear map.
 */
#ifndef _ASM_ARM_PGTABLE_H
#define _ASM_ARM_PGTABLE_H

#include <asm/memory.h>
#include <asm/page.h>
#include <asm/pgtable-3level.h>

#ifndef __ASSEMBLY__

#include <norva/compiler.h>
#include <norva/types.h>
#include <asm/proc-fns.h>

__BEGIN_DECLS
/* The kernel's master directory: 4 first-level entries, then 4 second-level tables. */
extern pgd_t swapper_pg_dir[PTRS_PER_PGD];
/* End of the linear map of low memory (set by adjust_lowmem_bounds). */
extern void *high_memory;
/* The second-level entry covering the vector page. */
extern pmd_t *top_pmd;
/* The last-level table of the pkmap area. */
extern pte_t *pkmap_page_table;
/* The page descriptor of the shared zero page. */
extern struct page *empty_zero_page;
/* Default protections computed from the memory types. */
extern pgprot_t pgprot_user;
extern pgprot_t pgprot_kernel;
extern pgprot_t pgprot_s2;
extern pgprot_t pgprot_s2_device;
extern pgprot_t pgprot_hyp_device;
__END_DECLS

#define VMALLOC_START (((unsigned long)high_memory + VMALLOC_OFFSET) & ~(VMALLOC_OFFSET - 1))

#define _MOD_PROT(p, b) __pgprot(pgprot_val(p) | (b))
#define PAGE_KERNEL _MOD_PROT(pgprot_kernel, L_PTE_XN)
#define PAGE_KERNEL_EXEC pgprot_kernel

#define pgd_index(addr) ((addr) >> PGDIR_SHIFT)
#define pmd_index(addr) (((addr) >> PMD_SHIFT) & (PTRS_PER_PMD - 1))
#define pte_index(addr) (((addr) >> PAGE_SHIFT) & (PTRS_PER_PTE - 1))

#define pgd_offset_k(addr) (swapper_pg_dir + pgd_index(addr))

/* The 1 GiB level is folded into the first level. */
typedef pgd_t pud_t;
static inline pud_t *pud_offset(pgd_t *pgd, unsigned long addr)
{
	return pgd;
}

#define pgd_none(pgd) (!pgd_val(pgd))
#define pud_none(pud) (!(pud))
#define pmd_none(pmd) (!pmd_val(pmd))
#define pmd_present(pmd) (pmd_val(pmd))
#define pmd_bad(pmd) (!(pmd_val(pmd) & PMD_TABLE_BIT))
#define pmd_table(pmd) ((pmd_val(pmd) & PMD_TYPE_MASK) == PMD_TYPE_TABLE)
#define pmd_sect(pmd) ((pmd_val(pmd) & PMD_TYPE_MASK) == PMD_TYPE_SECT)

static inline phys_addr_t pud_table_phys(pud_t pud)
{
	return pud & PHYS_MASK & (s32)PAGE_MASK;
}

static inline pmd_t *pud_page_vaddr(pud_t pud)
{
	return (pmd_t *)__va(pud_table_phys(pud));
}

static inline pmd_t *pmd_offset(pud_t *pud, unsigned long addr)
{
	return pud_page_vaddr(*pud) + pmd_index(addr);
}

/* The second-level entry of a kernel address. */
static inline pmd_t *pmd_off_k(unsigned long addr)
{
	return pmd_offset(pud_offset(pgd_offset_k(addr), addr), addr);
}

static inline phys_addr_t pmd_page_paddr(pmd_t pmd)
{
	return pmd & PHYS_MASK & (s32)PAGE_MASK;
}

static inline pte_t *pmd_page_vaddr(pmd_t pmd)
{
	return (pte_t *)__va(pmd_page_paddr(pmd));
}

static inline pte_t *pte_offset_kernel(pmd_t *pmd, unsigned long addr)
{
	return pmd_page_vaddr(*pmd) + pte_index(addr);
}

#define pfn_pte(pfn, prot) __pte(__pfn_to_phys(pfn) | pgprot_val(prot))
#define pte_pfn(pte) ((unsigned long)((pte_val(pte) & PHYS_MASK) >> PAGE_SHIFT))
#define pte_none(pte) (!pte_val(pte))
#define pte_present(pte) (pte_val(pte) & (L_PTE_PRESENT | L_PTE_NONE))
#define pte_valid(pte) (pte_val(pte) & L_PTE_VALID)

/*
 * Writes one last-level entry through the processor's routine. The
 * long-descriptor entry holds the extension bits (not-global) itself, and
 * the routine ignores its ext argument, so they are merged in here.
 */
#define set_pte_ext(ptep, pte, ext) \
	cpu_set_pte_ext(ptep, __pte(pte_val(pte) | (pteval_t)(ext)), ext)
#define pte_clear(mm, addr, ptep) set_pte_ext(ptep, __pte(0), 0)

__BEGIN_DECLS
/* The top level of a new address space and its release. */
pgd_t *pgd_alloc(struct mm_struct *mm);
void pgd_free(struct mm_struct *mm, pgd_t *pgd);
__END_DECLS

#endif /* !__ASSEMBLY__ */

#endif
