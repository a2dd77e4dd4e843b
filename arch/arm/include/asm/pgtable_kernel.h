/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Changing the kernel's own mappings after start-up: last-level tables
 * allocated on demand under the kernel directory, entry writes, and the
 * cache and TLB maintenance that mapping and unmapping need.
 */
#ifndef _ASM_ARM_PGTABLE_KERNEL_H
#define _ASM_ARM_PGTABLE_KERNEL_H

#include <norva/compiler.h>
#include <asm/barrier.h>
#include <asm/pgtable.h>

__BEGIN_DECLS
/* Gives an empty second-level entry of the kernel a zeroed page table: 0 or -ENOMEM. */
int __pte_alloc_kernel(pmd_t *pmd, unsigned long address);
/* Drops the kernel translations of [start, end) on every CPU. */
void flush_tlb_kernel_range(unsigned long start, unsigned long end);
/* Hands the start-up's static mappings to the vmalloc space as early areas. */
void arch_register_static_vm_areas(void);
/* Reports and clears a second-level entry that is neither empty nor a table. */
void pmd_clear_bad(pmd_t *pmd);
__END_DECLS

/* The page-table entry of a kernel address, its table allocated when missing (NULL: no memory). */
static inline pte_t *pte_alloc_kernel(pmd_t *pmd, unsigned long address)
{
	if (unlikely(pmd_none(*pmd)) && __pte_alloc_kernel(pmd, address))
		return NULL;
	return pte_offset_kernel(pmd, address);
}

static inline void set_pte_kernel(pte_t *ptep, pte_t pte)
{
	set_pte_ext(ptep, pte, 0);
}

/* ARMv7 data caches are PIPT or non-aliasing VIPT: no virtual alias can be stale. */
static inline bool cache_is_vipt_aliasing(void)
{
	return false;
}

/* New kernel mappings: the entry writes must be visible before the first access. */
static inline void flush_cache_vmap(unsigned long start, unsigned long end)
{
	dsb(ishst);
}

static inline void flush_cache_vunmap(unsigned long start, unsigned long end)
{
}

#endif /* _ASM_ARM_PGTABLE_KERNEL_H */
