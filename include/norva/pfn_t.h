/* SPDX-License-Identifier: GPL-2.0 */
/*
 * A frame number with flags in its top bits, as the mixed-map inserts
 * take it: the frame in the low bits, the flags from bit 59 up.
 */
#ifndef _NORVA_PFN_T_H
#define _NORVA_PFN_T_H

#include <norva/types.h>

typedef struct {
	u64 val;
} pfn_t;

#define PFN_FLAGS_MASK (0xfULL << 60 | 1ULL << 59)
/* A frame without a page descriptor, always mapped by a special entry. */
#define PFN_SPECIAL (1ULL << 59)

static inline pfn_t __pfn_to_pfn_t(unsigned long pfn, u64 flags)
{
	pfn_t pfn_t = {(u64)pfn | (flags & PFN_FLAGS_MASK)};

	return pfn_t;
}

static inline unsigned long pfn_t_to_pfn(pfn_t pfn)
{
	return (unsigned long)(pfn.val & ~PFN_FLAGS_MASK);
}

#endif /* _NORVA_PFN_T_H */
