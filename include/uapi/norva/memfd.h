/* SPDX-License-Identifier: GPL-2.0 WITH user-space exception */
/* The flags of memfd_create. */
#ifndef _UAPI_NORVA_MEMFD_H
#define _UAPI_NORVA_MEMFD_H

#define MFD_CLOEXEC 0x0001U
#define MFD_ALLOW_SEALING 0x0002U
#define MFD_HUGETLB 0x0004U

/* With MFD_HUGETLB, bits 26-31 may hold the base-2 logarithm of the page size. */
#define MFD_HUGE_SHIFT 26
#define MFD_HUGE_MASK 0x3fU

#endif
