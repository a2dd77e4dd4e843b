/* SPDX-License-Identifier: GPL-2.0 */
#ifndef _NORVA_GCD_H
#define _NORVA_GCD_H

#include <norva/compiler.h>

__BEGIN_DECLS
/* Greatest common divisor; gcd(a, 0) = a, gcd(0, 0) = 0. */
unsigned long gcd(unsigned long a, unsigned long b) __attribute_const__;
__END_DECLS

#endif
