/* SPDX-License-Identifier: GPL-2.0 */
/* Integer base-2 logarithms and powers of two. */
#ifndef _NORVA_LOG2_H
#define _NORVA_LOG2_H

#include <norva/compiler.h>
#include <norva/types.h>

/* floor(log2(n)) of a non-zero value. */
#define ilog2(n) ((int)(sizeof(n) <= 4 ? 31 - __builtin_clz((u32)(n)) : 63 - __builtin_clzll((u64)(n))))

static inline __attribute_const__ bool is_power_of_2(unsigned long n)
{
	return n != 0 && (n & (n - 1)) == 0;
}

/* The smallest power of two >= n, for 1 <= n <= 2^31. */
static inline __attribute_const__ unsigned long roundup_pow_of_two(unsigned long n)
{
	return n <= 1 ? 1UL : 1UL << (32 - __builtin_clzl(n - 1));
}

/* The largest power of two <= n, for n >= 1. */
static inline __attribute_const__ unsigned long rounddown_pow_of_two(unsigned long n)
{
	return 1UL << (31 - __builtin_clzl(n));
}

/* ceil(log2(n)) for n >= 1. */
#define order_base_2(n) ((n) > 1 ? ilog2((n)-1) + 1 : 0)

#endif
