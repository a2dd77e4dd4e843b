/* SPDX-License-Identifier: GPL-2.0 */
/* Page size and the page-table entry types of the long-descriptor format. */
#ifndef _ASM_ARM_PAGE_H
#define _ASM_ARM_PAGE_H

#include <norva/const.h>

#define PAGE_SHIFT 12
#define PAGE_SIZE (_AC(1, UL) << PAGE_SHIFT)
#define PAGE_MASK (~((1 << PAGE_SHIFT) - 1))
#ifndef PAGE_ALIGN
#define PAGE_ALIGN(addr) (((addr) + PAGE_SIZE - 1) & PAGE_MASK)
#endif

#ifndef __ASSEMBLY__

#include <norva/types.h>

/* Every table level holds 64-bit entries. */
typedef u64 pteval_t;
typedef u64 pmdval_t;
typedef u64 pgdval_t;

typedef pteval_t pte_t;
typedef pmdval_t pmd_t;
typedef pgdval_t pgd_t;
typedef pteval_t pgprot_t;

#define pte_val(x) (x)
#define pmd_val(x) (x)
#define pgd_val(x) (x)
#define pgprot_val(x) (x)
#define __pte(x) ((pte_t)(x))
#define __pmd(x) ((pmd_t)(x))
#define __pgd(x) ((pgd_t)(x))
#define __pgprot(x) ((pgprot_t)(x))

typedef struct page *pgtable_t;

#include <asm/memory.h>

#endif /* !__ASSEMBLY__ */

#endif
