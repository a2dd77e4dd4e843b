/* SPDX-License-Identifier: GPL-2.0 */
/*
 * 64-bit division on a 32-bit processor. Every 64-by-32 division goes
 * through __div64_32, so the processor-specific routine can replace it in
 * one place; the 64-by-64 forms reduce to it.
 */
#ifndef _NORVA_MATH64_H
#define _NORVA_MATH64_H

#include <norva/compiler.h>
#include <norva/types.h>

__BEGIN_DECLS

/*
 * Divides *dividend by divisor in place and returns the remainder. A zero
 * divisor is reported as a division by zero and gives quotient and
 * remainder 0.
 */
u32 __div64_32(u64 *dividend, u32 divisor);

s64 div_s64_rem(s64 dividend, s32 divisor, s32 *remainder);
u64 div64_u64_rem(u64 dividend, u64 divisor, u64 *remainder);
u64 div64_u64(u64 dividend, u64 divisor);
s64 div64_s64(s64 dividend, s64 divisor);
u32 iter_div_u64_rem(u64 dividend, u32 divisor, u64 *remainder);

__END_DECLS

/* Unsigned 64-by-32 division with remainder. */
static inline u64 div_u64_rem(u64 dividend, u32 divisor, u32 *remainder)
{
	*remainder = __div64_32(&dividend, divisor);
	return dividend;
}

static inline u64 div_u64(u64 dividend, u32 divisor)
{
	u32 remainder;
	return div_u64_rem(dividend, divisor, &remainder);
}

static inline s64 div_s64(s64 dividend, s32 divisor)
{
	s32 remainder;
	return div_s64_rem(dividend, divisor, &remainder);
}

/* The full 64-bit product of two 32-bit values. */
static inline u64 mul_u32_u32(u32 a, u32 b)
{
	return (u64)a * b;
}

/* (a * mul) >> shift with a 96-bit intermediate product. */
static inline u64 mul_u64_u32_shr(u64 a, u32 mul, unsigned int shift)
{
	u32 ah = (u32)(a >> 32), al = (u32)a;
	u64 ret = mul_u32_u32(al, mul) >> shift;
	if (ah)
		ret += mul_u32_u32(ah, mul) << (32 - shift);
	return ret;
}

#endif /* _NORVA_MATH64_H */
