/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Fixed virtual mappings between FIXADDR_START and FIXADDR_END: slot n lies
 * at FIXADDR_TOP - n pages. The early console, text patching, early
 * ioremap and the atomic kmaps each own their slots.
 */
#ifndef _ASM_ARM_FIXMAP_H
#define _ASM_ARM_FIXMAP_H

#include <norva/compiler.h>
#include <norva/types.h>
#include <asm/memory.h>
#include <asm/page.h>
#include <asm/pgtable-3level.h>

#define FIXADDR_SIZE (FIXADDR_END - FIXADDR_START)
#define FIXADDR_TOP (FIXADDR_END - PAGE_SIZE)

/* Atomic kmap slots per CPU, and the CPUs that have them. */
#define KM_TYPE_NR 16
#define FIX_KMAP_CPUS 8

/* Early ioremap: 32 mappings of up to 7 pages each. */
#define NR_FIX_BTMAPS 32
#define FIX_BTMAPS_SLOTS 7
#define TOTAL_FIX_BTMAPS (NR_FIX_BTMAPS * FIX_BTMAPS_SLOTS)

enum fixed_addresses {
	FIX_EARLYCON_MEM_BASE,
	__end_of_permanent_fixed_addresses,

	FIX_KMAP_BEGIN = __end_of_permanent_fixed_addresses,
	FIX_KMAP_END = FIX_KMAP_BEGIN + (KM_TYPE_NR * FIX_KMAP_CPUS) - 1,

	/* Two slots for writing kernel text. */
	FIX_TEXT_POKE0,
	FIX_TEXT_POKE1,

	__end_of_fixmap_region,

	/* Early ioremap shares the kmap slots: it is done before kmap works. */
	FIX_BTMAP_END = __end_of_permanent_fixed_addresses,
	FIX_BTMAP_BEGIN = FIX_BTMAP_END + TOTAL_FIX_BTMAPS - 1,
	__end_of_early_ioremap_region
};

#define __end_of_fixed_addresses                                                \
	(__end_of_fixmap_region > __end_of_early_ioremap_region ? __end_of_fixmap_region \
								 : __end_of_early_ioremap_region)

static_assert(__end_of_fixed_addresses == 225, "the fixmap holds slots 0 to 224");

/* Device memory, shared: the protection of the first memory type's pages. */
#define FIXMAP_PAGE_IO                                                         \
	(L_PTE_YOUNG | L_PTE_PRESENT | L_PTE_XN | L_PTE_DIRTY | L_PTE_MT_DEV_SHARED | \
	 L_PTE_SHARED)
#define FIXMAP_PAGE_NOCACHE FIXMAP_PAGE_IO
#define FIXMAP_PAGE_CLEAR 0

#define __fix_to_virt(x) (FIXADDR_TOP - ((unsigned long)(x) << PAGE_SHIFT))
#define __virt_to_fix(x) ((FIXADDR_TOP - ((x) & PAGE_MASK)) >> PAGE_SHIFT)

static inline unsigned long fix_to_virt(const unsigned int idx)
{
	return __fix_to_virt(idx);
}

static inline unsigned long virt_to_fix(const unsigned long vaddr)
{
	return __virt_to_fix(vaddr);
}

__BEGIN_DECLS
/* Points the fixmap's top second-level entry at the static early table. */
void early_fixmap_init(void);
/* Maps slot idx at phys with prot, or clears it when prot is 0; BUG past slot 224. */
void __set_fixmap(enum fixed_addresses idx, phys_addr_t phys, pgprot_t prot);
__END_DECLS

#define set_fixmap_io(idx, phys) __set_fixmap(idx, phys, FIXMAP_PAGE_IO)
#define set_fixmap_nocache(idx, phys) __set_fixmap(idx, phys, FIXMAP_PAGE_NOCACHE)
#define clear_fixmap(idx) __set_fixmap(idx, 0, FIXMAP_PAGE_CLEAR)

#endif
