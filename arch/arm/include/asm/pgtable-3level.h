/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Software view of long-descriptor entries: the bits the kernel keeps in
 * last-level entries besides the hardware ones, and the memory-attribute
 * indexes used for each memory type.
 */
#ifndef _ASM_ARM_PGTABLE_3LEVEL_H
#define _ASM_ARM_PGTABLE_3LEVEL_H

#include <asm/pgtable-3level-hwdef.h>

#define L_PTE_VALID (_AT(pteval_t, 1) << 0)
#define L_PTE_PRESENT (_AT(pteval_t, 3) << 0)
#define L_PTE_FILE (_AT(pteval_t, 1) << 2)
#define L_PTE_USER (_AT(pteval_t, 1) << 6)
#define L_PTE_AP2 (_AT(pteval_t, 1) << 7) /* hardware read-only */
#define L_PTE_SHARED (_AT(pteval_t, 3) << 8)
#define L_PTE_YOUNG (_AT(pteval_t, 1) << 10) /* the access flag */
#define L_PTE_XN (_AT(pteval_t, 1) << 54)
#define L_PTE_DIRTY (_AT(pteval_t, 1) << 55)
#define L_PTE_SPECIAL (_AT(pteval_t, 1) << 56)
#define L_PTE_NONE (_AT(pteval_t, 1) << 57) /* no-access marker */
#define L_PTE_RDONLY (_AT(pteval_t, 1) << 58) /* software read-only */

#define L_PMD_SECT_VALID (_AT(pmdval_t, 1) << 0)
#define L_PMD_SECT_DIRTY (_AT(pmdval_t, 1) << 55)
#define L_PMD_SECT_NONE (_AT(pmdval_t, 1) << 57)
#define L_PMD_SECT_RDONLY (_AT(pteval_t, 1) << 58)

/* Memory attribute indexes (bits 2-4), as programmed into MAIR0/MAIR1. */
#define L_PTE_MT_UNCACHED (_AT(pteval_t, 0) << 2) /* strongly ordered */
#define L_PTE_MT_BUFFERABLE (_AT(pteval_t, 1) << 2) /* normal non-cacheable */
#define L_PTE_MT_WRITETHROUGH (_AT(pteval_t, 2) << 2)
#define L_PTE_MT_WRITEBACK (_AT(pteval_t, 3) << 2)
#define L_PTE_MT_WRITEALLOC (_AT(pteval_t, 7) << 2)
#define L_PTE_MT_DEV_SHARED (_AT(pteval_t, 4) << 2)
#define L_PTE_MT_DEV_NONSHARED (_AT(pteval_t, 4) << 2)
#define L_PTE_MT_DEV_WC (_AT(pteval_t, 1) << 2)
#define L_PTE_MT_DEV_CACHED (_AT(pteval_t, 3) << 2)
#define L_PTE_MT_MASK (_AT(pteval_t, 7) << 2)

/* The software mark of a kernel directory entry (bit 55 of a first-level entry). */
#define L_PGD_SWAPPER (_AT(pgdval_t, 1) << 55)

/* Stage-2 (hypervisor) attribute bits. */
#define L_PTE_S2_MT_UNCACHED (_AT(pteval_t, 0x0) << 2)
#define L_PTE_S2_MT_WRITETHROUGH (_AT(pteval_t, 0xa) << 2)
#define L_PTE_S2_MT_WRITEBACK (_AT(pteval_t, 0xf) << 2)
#define L_PTE_S2_MT_DEV_SHARED (_AT(pteval_t, 0x1) << 2)
#define L_PTE_S2_MT_MASK (_AT(pteval_t, 0xf) << 2)
#define L_PTE_S2_RDONLY (_AT(pteval_t, 1) << 6)
#define L_PTE_S2_RDWR (_AT(pteval_t, 3) << 6)

#endif
