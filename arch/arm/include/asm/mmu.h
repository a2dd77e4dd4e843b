/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The architecture's part of an address space: its ASID-tagged context ID
 * and the pages the architecture maps into every process.
 */
#ifndef _ASM_ARM_MMU_H
#define _ASM_ARM_MMU_H

#include <norva/types.h>

typedef struct {
	/* Generation in bits 8-63, ASID in bits 0-7; 0 before the first switch. */
	atomic64_t id;
	/* The kernel's vmalloc sequence number this directory last copied. */
	unsigned int vmalloc_seq;
	/* User address of the signal-return page, 0 until mapped. */
	unsigned long sigpage;
	/* User address of the vDSO, 0 until mapped. */
	unsigned long vdso;
} mm_context_t;

/* The ASID of a context ID. */
#define ASID_BITS 8
#define ASID_MASK ((~0ULL) << ASID_BITS)
#define ASID(mm) ((unsigned int)(atomic64_read(&(mm)->context.id) & ~ASID_MASK))

#endif
