// SPDX-License-Identifier: GPL-2.0
#include <norva/export.h>
#include <norva/kernel.h>

/*
 * Digit-by-digit square root in base 4: m walks the even bit positions
 * from the highest one at or below x's top bit.
 */
template <typename T> static T isqrt(T x)
{
	constexpr int bits = sizeof(T) * 8;
	int top = bits - 1 - (sizeof(T) <= 4 ? __builtin_clz((u32)x) : __builtin_clzll((u64)x));
	T m = (T)1 << (top & ~1);
	T y = 0;

	while (m != 0) {
		T b = y + m;
		y >>= 1;
		if (x >= b) {
			x -= b;
			y += m;
		}
		m >>= 2;
	}
	return y;
}

/* floor(sqrt(x)). */
extern "C" unsigned long int_sqrt(unsigned long x)
{
	if (x <= 1)
		return x;
	return isqrt<unsigned long>(x);
}
EXPORT_SYMBOL(int_sqrt);

/* floor(sqrt(x)) of a 64-bit value; the root fits in 32 bits. */
extern "C" u32 int_sqrt64(u64 x)
{
	if (x <= ULONG_MAX)
		return (u32)int_sqrt((unsigned long)x);
	return (u32)isqrt<unsigned long long>(x);
}
EXPORT_SYMBOL(int_sqrt64);
