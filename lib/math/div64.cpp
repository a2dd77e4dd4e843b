// SPDX-License-Identifier: GPL-2.0
/*
 * 64-bit division helpers built on the 64-by-32 division __div64_32.
 */
#include <norva/export.h>
#include <norva/kernel.h>
#include <norva/math64.h>
#include <asm/div64.h>

/*
 * The 64-by-32 division: the processor's routine (__do_div64). A zero
 * divisor is reported ("Division by zero in kernel.") and gives zeros.
 */
extern "C" u32 __div64_32(u64 *n, u32 base)
{
	return __arch_div64_32(n, base);
}
EXPORT_SYMBOL(__div64_32);

extern "C" s64 div_s64_rem(s64 dividend, s32 divisor, s32 *remainder)
{
	u64 n = dividend < 0 ? 0 - (u64)dividend : (u64)dividend;
	u32 d = divisor < 0 ? 0 - (u32)divisor : (u32)divisor;
	u32 r;
	u64 q = div_u64_rem(n, d, &r);

	*remainder = dividend < 0 ? -(s32)r : (s32)r;
	return (dividend < 0) != (divisor < 0) ? (s64)(0 - q) : (s64)q;
}
EXPORT_SYMBOL(div_s64_rem);

/* Bit length of a non-zero 32-bit value. */
static inline unsigned int bit_length(u32 x)
{
	return 32 - __builtin_clz(x);
}

/*
 * With the divisor's high word non-zero, the quotient fits in 32 bits: an
 * estimate from both operands shifted right by the divisor's excess bit
 * length is at most one too large, so it is decremented once and then
 * corrected upwards by at most one.
 */
extern "C" u64 div64_u64_rem(u64 dividend, u64 divisor, u64 *remainder)
{
	u32 high = upper_32_bits(divisor);

	if (high == 0) {
		u32 r;
		u64 q = div_u64_rem(dividend, (u32)divisor, &r);
		*remainder = r;
		return q;
	}

	unsigned int n = bit_length(high);
	u64 quot = div_u64(dividend >> n, (u32)(divisor >> n));
	if (quot != 0)
		quot--;
	u64 rem = dividend - quot * divisor;
	if (rem >= divisor) {
		quot++;
		rem -= divisor;
	}
	*remainder = rem;
	return quot;
}
EXPORT_SYMBOL(div64_u64_rem);

extern "C" u64 div64_u64(u64 dividend, u64 divisor)
{
	u64 rem;
	return div64_u64_rem(dividend, divisor, &rem);
}
EXPORT_SYMBOL(div64_u64);

extern "C" s64 div64_s64(s64 dividend, s64 divisor)
{
	u64 n = dividend < 0 ? 0 - (u64)dividend : (u64)dividend;
	u64 d = divisor < 0 ? 0 - (u64)divisor : (u64)divisor;
	u64 q = div64_u64(n, d);

	return (dividend < 0) != (divisor < 0) ? (s64)(0 - q) : (s64)q;
}
EXPORT_SYMBOL(div64_s64);

/*
 * Division by repeated subtraction, for quotients known to be small (time
 * normalisation), where it is faster than a real division.
 */
extern "C" u32 iter_div_u64_rem(u64 dividend, u32 divisor, u64 *remainder)
{
	u32 ret = 0;

	/* A zero divisor would loop forever: report it and give zeros. */
	if (unlikely(divisor == 0)) {
		*remainder = 0;
		return (u32)div_u64(dividend, 0);
	}
	while (dividend >= divisor) {
		/* Keeps the compiler from turning the loop into a division. */
		__asm__("" : "+rm"(dividend));
		dividend -= divisor;
		ret++;
	}
	*remainder = dividend;
	return ret;
}
EXPORT_SYMBOL(iter_div_u64_rem);
