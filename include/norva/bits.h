/* SPDX-License-Identifier: GPL-2.0 */
#ifndef _NORVA_BITS_H
#define _NORVA_BITS_H

#include <norva/const.h>

#define BITS_PER_LONG 32
#define BIT(nr) (UL(1) << (nr))
#define BIT_ULL(nr) (ULL(1) << (nr))
#define BIT_MASK(nr) (UL(1) << ((nr) % BITS_PER_LONG))
#define BIT_WORD(nr) ((nr) / BITS_PER_LONG)
#define BIT_ULL_MASK(nr) (ULL(1) << ((nr) % 64))
#define BIT_ULL_WORD(nr) ((nr) / 64)
#define BITS_PER_BYTE 8

/* Bits h..l set, inclusive: GENMASK(3, 0) == 0xf. */
#define GENMASK(h, l) (((~UL(0)) - (UL(1) << (l)) + 1) & (~UL(0) >> (BITS_PER_LONG - 1 - (h))))
#define GENMASK_ULL(h, l) (((~ULL(0)) - (ULL(1) << (l)) + 1) & (~ULL(0) >> (64 - 1 - (h))))

#endif
