/* SPDX-License-Identifier: GPL-2.0 */
#ifndef _NORVA_RATIONAL_H
#define _NORVA_RATIONAL_H

#include <norva/compiler.h>

__BEGIN_DECLS
/*
 * The best continued-fraction approximation of given_numerator /
 * given_denominator whose numerator and denominator stay within the limits.
 */
void rational_best_approximation(unsigned long given_numerator, unsigned long given_denominator,
				 unsigned long max_numerator, unsigned long max_denominator,
				 unsigned long *best_numerator, unsigned long *best_denominator);
__END_DECLS

#endif
