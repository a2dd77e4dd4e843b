/* SPDX-License-Identifier: GPL-2.0 */
#ifndef _NORVA_LCM_H
#define _NORVA_LCM_H

#include <norva/compiler.h>

__BEGIN_DECLS
/* Least common multiple (wrapping on overflow), 0 when either is 0. */
unsigned long lcm(unsigned long a, unsigned long b) __attribute_const__;
/* The multiple, or when that is 0 the non-zero argument (b first). */
unsigned long lcm_not_zero(unsigned long a, unsigned long b) __attribute_const__;
__END_DECLS

#endif
