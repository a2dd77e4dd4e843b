/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Division by a divisor fixed at run time through a precomputed reciprocal:
 * one multiply and two shifts instead of a division on hot paths.
 */
#ifndef _NORVA_RECIPROCAL_DIV_H
#define _NORVA_RECIPROCAL_DIV_H

#include <norva/compiler.h>
#include <norva/types.h>

struct reciprocal_value {
	u32 m;
	u8 sh1, sh2;
};

/* The multiplier for divisors of more than 32 - prec bits of precision. */
struct reciprocal_value_adv {
	u32 m;
	u8 sh, exp;
	bool is_wide_m;
};

__BEGIN_DECLS
/* d must be non-zero. */
struct reciprocal_value reciprocal_value(u32 d);
struct reciprocal_value_adv reciprocal_value_adv(u32 d, u8 prec);
__END_DECLS

/* a / d for every 32-bit a, with R = reciprocal_value(d). */
static inline u32 reciprocal_divide(u32 a, struct reciprocal_value R)
{
	u32 t = (u32)(((u64)a * R.m) >> 32);
	return (t + ((a - t) >> R.sh1)) >> R.sh2;
}

#endif
