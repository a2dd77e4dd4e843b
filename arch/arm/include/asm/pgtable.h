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
#include <asm/tlbflush.h>

#ifndef __ASSEMBLY__

#include <norva/compiler.h>
#include <norva/types.h>
#include <asm/proc-fns.h>

struct file;
struct mm_struct;
struct page;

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

/* A protection with its memory type replaced: strongly ordered, or normal non-cacheable. */
#define __pgprot_modify(prot, mask, bits) __pgprot((pgprot_val(prot) & ~(mask)) | (bits))
#define pgprot_noncached(prot) __pgprot_modify(prot, L_PTE_MT_MASK, L_PTE_MT_UNCACHED)
#define pgprot_writecombine(prot) __pgprot_modify(prot, L_PTE_MT_MASK, L_PTE_MT_BUFFERABLE)

/* User mappings start here; user page tables end at the top of user space. */
#define FIRST_USER_ADDRESS (PAGE_SIZE * 2)
#define USER_PGTABLES_CEILING TASK_SIZE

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

/* User entries: the software bits of a present last-level entry. */
#define pte_write(pte) (!(pte_val(pte) & L_PTE_RDONLY))
#define pte_dirty(pte) (pte_val(pte) & L_PTE_DIRTY)
#define pte_young(pte) (pte_val(pte) & L_PTE_YOUNG)
#define pte_exec(pte) (!(pte_val(pte) & L_PTE_XN))
#define pte_special(pte) (pte_val(pte) & L_PTE_SPECIAL)
#define pte_user(pte) (pte_val(pte) & L_PTE_USER)
#define pte_valid_user(pte) (pte_valid(pte) && pte_user(pte) && pte_young(pte))

static inline pte_t pte_set_bits(pte_t pte, pteval_t bits) { return __pte(pte_val(pte) | bits); }
static inline pte_t pte_clear_bits(pte_t pte, pteval_t bits) { return __pte(pte_val(pte) & ~bits); }
static inline pte_t pte_wrprotect(pte_t pte) { return pte_set_bits(pte, L_PTE_RDONLY); }
static inline pte_t pte_mkwrite(pte_t pte) { return pte_clear_bits(pte, L_PTE_RDONLY); }
static inline pte_t pte_mkclean(pte_t pte) { return pte_clear_bits(pte, L_PTE_DIRTY); }
static inline pte_t pte_mkdirty(pte_t pte) { return pte_set_bits(pte, L_PTE_DIRTY); }
static inline pte_t pte_mkold(pte_t pte) { return pte_clear_bits(pte, L_PTE_YOUNG); }
static inline pte_t pte_mkyoung(pte_t pte) { return pte_set_bits(pte, L_PTE_YOUNG); }
static inline pte_t pte_mkspecial(pte_t pte) { return pte_set_bits(pte, L_PTE_SPECIAL); }

/* The protection part of an entry replaced by newprot's, the frame and state kept. */
static inline pte_t pte_modify(pte_t pte, pgprot_t newprot)
{
	const pteval_t mask = L_PTE_XN | L_PTE_RDONLY | L_PTE_USER | L_PTE_NONE | L_PTE_VALID;

	return __pte((pte_val(pte) & ~mask) | (pgprot_val(newprot) & mask));
}

/*
 * Two snapshots of one entry agree: for present entries the not-global
 * bit, which the set operation adds to user entries, does not count.
 */
static inline bool pte_same(pte_t a, pte_t b)
{
	pteval_t diff = pte_val(a) ^ pte_val(b);

	if (pte_present(a))
		diff &= ~PTE_EXT_NG;
	return !diff;
}

/* Frames of second-level entries. */
#define pmd_pfn(pmd) ((unsigned long)(pmd_page_paddr(pmd) >> PAGE_SHIFT))
#define pud_pfn(pud) ((unsigned long)(pud_table_phys(pud) >> PAGE_SHIFT))
#define pmd_clear(pmdp)                     \
	do {                                    \
		*(pmdp) = __pmd(0);                 \
		clean_pmd_entry(pmdp);              \
	} while (0)

/* Points a second-level entry at a last-level table, or a first-level one at a PMD table. */
static inline void __pmd_populate(pmd_t *pmdp, phys_addr_t pte, pmdval_t prot)
{
	*pmdp = __pmd(pte | prot);
	flush_pmd_entry(pmdp);
}
#define pud_populate(mm, pudp, pmd_phys) __pmd_populate((pmd_t *)(pudp), (pmd_phys), PMD_TYPE_TABLE)
#define pmd_populate(mm, pmdp, pte_phys) __pmd_populate((pmdp), (pte_phys), PMD_TYPE_TABLE)
#define pud_clear(pudp) pmd_clear((pmd_t *)(pudp))
#define pud_bad(pud) (!((pud) & PMD_TABLE_BIT))
#define pud_present(pud) (pud)

__BEGIN_DECLS
/*
 * Writes a user or kernel entry: a valid, user-accessible, young entry
 * below the top of user space gets the not-global bit, and its page is
 * made coherent for instruction fetch unless the entry is special.
 */
void set_pte_at(struct mm_struct *mm, unsigned long addr, pte_t *ptep, pte_t pteval);
/* The top level of a new address space and its release. */
pgd_t *pgd_alloc(struct mm_struct *mm);
void pgd_free(struct mm_struct *mm, pgd_t *pgd);
/*
 * The protection of a /dev/mem mapping of size bytes at frame pfn:
 * uncached where the frames are not RAM, write-combining when the file
 * was opened with O_SYNC, else vma_prot.
 */
pgprot_t phys_mem_access_prot(struct file *file, unsigned long pfn, unsigned long size, pgprot_t vma_prot);
__END_DECLS

#endif /* !__ASSEMBLY__ */

#endif
