// SPDX-License-Identifier: GPL-2.0
#include <norva/bug.h>
#include <norva/export.h>
#include <norva/kernel.h>
#include <norva/reciprocal_div.h>

/* ceil(log2(d)): the bit length of d - 1. */
static inline unsigned int ceil_log2(u32 d)
{
	return d <= 1 ? 0 : 32 - __builtin_clz(d - 1);
}

extern "C" struct reciprocal_value reciprocal_value(u32 d)
{
	struct reciprocal_value R;
	unsigned int l = ceil_log2(d);
	u64 m = div_u64((1ULL << 32) * ((1ULL << l) - d), d) + 1;

	R.m = (u32)m;
	R.sh1 = (u8)min(l, 1U);
	R.sh2 = (u8)(l ? l - 1 : 0);
	return R;
}
EXPORT_SYMBOL(reciprocal_value);

/*
 * The smallest multiplier (and matching post-shift) that is exact for
 * dividends of prec bits. Divisors above 2^31 would need a 2^64 term: they
 * are warned about and get an all-zero multiplier and shift.
 */
extern "C" struct reciprocal_value_adv reciprocal_value_adv(u32 d, u8 prec)
{
	struct reciprocal_value_adv R = {};
	unsigned int l = ceil_log2(d);
	unsigned int post_shift = l;

	R.exp = (u8)l;
	if (WARN(l == 32, "ceil(log2(0x%08x)) == 32, %s doesn't support such divisor", d,
		 "reciprocal_value_adv"))
		return R;

	u64 mlow = div64_u64(1ULL << (32 + l), d);
	u64 mhigh = div64_u64((1ULL << (32 + l)) + (1ULL << (32 + l - prec)), d);

	while (post_shift > 0) {
		u64 lo = mlow >> 1, hi = mhigh >> 1;
		if (lo >= hi)
			break;
		mlow = lo;
		mhigh = hi;
		post_shift--;
	}
	R.m = (u32)mhigh;
	R.sh = (u8)post_shift;
	R.is_wide_m = mhigh > U32_MAX;
	return R;
}
EXPORT_SYMBOL(reciprocal_value_adv);
