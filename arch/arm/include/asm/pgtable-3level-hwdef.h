/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Hardware bits of long-descriptor (LPAE) translation table entries: three
 * levels of 64-bit entries, 4 x 1 GiB, 512 x 2 MiB, 512 x 4 KiB.
 */
#ifndef _ASM_ARM_PGTABLE_3LEVEL_HWDEF_H
#define _ASM_ARM_PGTABLE_3LEVEL_HWDEF_H

#include <norva/const.h>

/* Second-level entries: a table pointer or a 2 MiB block ("section"). */
#define PMD_TYPE_MASK (_AT(pmdval_t, 3) << 0)
#define PMD_TYPE_FAULT (_AT(pmdval_t, 0) << 0)
#define PMD_TYPE_TABLE (_AT(pmdval_t, 3) << 0)
#define PMD_TYPE_SECT (_AT(pmdval_t, 1) << 0)
#define PMD_TABLE_BIT (_AT(pmdval_t, 1) << 1)
#define PMD_BIT4 (_AT(pmdval_t, 0))
#define PMD_DOMAIN(x) (_AT(pmdval_t, 0))
#define PMD_APTABLE_SHIFT (61)
#define PMD_APTABLE (_AT(pgdval_t, 3) << 61)
#define PMD_PXNTABLE (_AT(pgdval_t, 1) << 59)

#define PMD_SECT_BUFFERABLE (_AT(pmdval_t, 1) << 2)
#define PMD_SECT_CACHEABLE (_AT(pmdval_t, 1) << 3)
#define PMD_SECT_USER (_AT(pmdval_t, 1) << 6)
#define PMD_SECT_AP2 (_AT(pmdval_t, 1) << 7) /* read only */
#define PMD_SECT_S (_AT(pmdval_t, 3) << 8)
#define PMD_SECT_AF (_AT(pmdval_t, 1) << 10)
#define PMD_SECT_nG (_AT(pmdval_t, 1) << 11)
#define PMD_SECT_PXN (_AT(pmdval_t, 1) << 53)
#define PMD_SECT_XN (_AT(pmdval_t, 1) << 54)
#define PMD_SECT_AP_WRITE (_AT(pmdval_t, 0))
#define PMD_SECT_AP_READ (_AT(pmdval_t, 0))
#define PMD_SECT_AP1 (_AT(pmdval_t, 1) << 6)
#define PMD_SECT_TEX(x) (_AT(pmdval_t, 0))

/* Attribute indexes of block entries (see the MAIR values). */
#define PMD_SECT_UNCACHED (_AT(pmdval_t, 0) << 2)
#define PMD_SECT_BUFFERED (_AT(pmdval_t, 1) << 2)
#define PMD_SECT_WT (_AT(pmdval_t, 2) << 2)
#define PMD_SECT_WB (_AT(pmdval_t, 3) << 2)
#define PMD_SECT_WBWA (_AT(pmdval_t, 7) << 2)
#define PMD_SECT_CACHE_MASK (_AT(pmdval_t, 7) << 2)

/* Last-level entries. */
#define PTE_TYPE_MASK (_AT(pteval_t, 3) << 0)
#define PTE_TYPE_FAULT (_AT(pteval_t, 0) << 0)
#define PTE_TYPE_PAGE (_AT(pteval_t, 3) << 0)
#define PTE_TABLE_BIT (_AT(pteval_t, 1) << 1)
#define PTE_BUFFERABLE (_AT(pteval_t, 1) << 2)
#define PTE_CACHEABLE (_AT(pteval_t, 1) << 3)
#define PTE_AP2 (_AT(pteval_t, 1) << 7) /* read only */
#define PTE_EXT_SHARED (_AT(pteval_t, 3) << 8)
#define PTE_EXT_AF (_AT(pteval_t, 1) << 10)
#define PTE_EXT_NG (_AT(pteval_t, 1) << 11)
#define PTE_EXT_PXN (_AT(pteval_t, 1) << 53)
#define PTE_EXT_XN (_AT(pteval_t, 1) << 54)

/* Geometry. */
#define PTRS_PER_PTE 512
#define PTRS_PER_PMD 512
#define PTRS_PER_PGD 4
#define PGDIR_SHIFT 30
#define PMD_SHIFT 21
#define PMD_SIZE (_AC(1, UL) << PMD_SHIFT)
#define PMD_MASK (~((1 << PMD_SHIFT) - 1))
#define PGDIR_SIZE (_AC(1, ULL) << PGDIR_SHIFT)
#define PGDIR_MASK (~((1ULL << PGDIR_SHIFT) - 1))
#define SECTION_SHIFT 21
#define SECTION_SIZE (_AC(1, UL) << SECTION_SHIFT)
#define SECTION_MASK (~((1 << SECTION_SHIFT) - 1))
#define PMD_ORDER 3
#define PHYS_MASK_SHIFT (40)
#define PHYS_MASK ((1ULL << PHYS_MASK_SHIFT) - 1)

/* Translation table control register. */
#define TTBCR_EAE (1 << 31)
#define TTBCR_IMP (1 << 30)
#define TTBCR_SH1_MASK (3 << 28)
#define TTBCR_ORGN1_MASK (3 << 26)
#define TTBCR_IRGN1_MASK (3 << 24)
#define TTBCR_EPD1 (1 << 23)
#define TTBCR_A1 (1 << 22)
#define TTBCR_T1SZ_MASK (7 << 16)
#define TTBCR_SH0_MASK (3 << 12)
#define TTBCR_ORGN0_MASK (3 << 10)
#define TTBCR_IRGN0_MASK (3 << 8)
#define TTBCR_EPD0 (1 << 7)
#define TTBCR_T0SZ_MASK (7 << 0)

/*
 * Table base 1 translates the top 1 GiB (T1SZ = 2) and points at the fourth
 * second-level table of swapper_pg_dir.
 */
#define TTBR1_OFFSET (4096 * (1 + 3))
#define TTBR1_SIZE (2 << 16)

#endif
