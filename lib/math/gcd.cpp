// SPDX-License-Identifier: GPL-2.0
#include <norva/export.h>
#include <norva/gcd.h>
#include <norva/kernel.h>

/*
 * Binary greatest common divisor: the power of two common to both is the
 * lowest set bit of a | b; the odd parts are reduced by subtraction.
 */
extern "C" unsigned long gcd(unsigned long a, unsigned long b)
{
	unsigned long r = a | b;

	if (!a || !b)
		return r;

	b >>= __builtin_ctzl(b);
	if (b == 1)
		return r & -r;

	for (;;) {
		a >>= __builtin_ctzl(a);
		if (a == 1)
			return r & -r;
		if (a == b)
			return a << __builtin_ctzl(r);
		if (a < b)
			swap(a, b);
		a -= b;
	}
}
EXPORT_SYMBOL(gcd);
