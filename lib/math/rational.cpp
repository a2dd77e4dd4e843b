// SPDX-License-Identifier: GPL-2.0
#include <norva/export.h>
#include <norva/rational.h>

/*
 * Walks the convergents n1/d1 of the continued fraction of the given
 * fraction; the first one beyond a limit is dropped in favour of the one
 * before it. A zero maximum numerator gives 0/1.
 */
extern "C" void rational_best_approximation(unsigned long given_numerator,
					    unsigned long given_denominator,
					    unsigned long max_numerator,
					    unsigned long max_denominator,
					    unsigned long *best_numerator,
					    unsigned long *best_denominator)
{
	unsigned long n = given_numerator, d = given_denominator;
	unsigned long n0 = 0, d0 = 1, n1 = 1, d1 = 0;

	for (;;) {
		if (n1 > max_numerator || d1 > max_denominator) {
			n1 = n0;
			d1 = d0;
			break;
		}
		if (d == 0)
			break;
		unsigned long a = n / d, t = d;
		d = n % d;
		n = t;
		t = n0 + a * n1;
		n0 = n1;
		n1 = t;
		t = d0 + a * d1;
		d0 = d1;
		d1 = t;
	}
	*best_numerator = n1;
	*best_denominator = d1;
}
EXPORT_SYMBOL(rational_best_approximation);
