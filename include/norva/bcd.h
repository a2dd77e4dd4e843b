/* SPDX-License-Identifier: GPL-2.0 */
#ifndef _NORVA_BCD_H
#define _NORVA_BCD_H

#include <norva/compiler.h>

__BEGIN_DECLS
unsigned int _bcd2bin(unsigned char val) __attribute_const__;
unsigned char _bin2bcd(unsigned int val) __attribute_const__;
__END_DECLS

#define bcd2bin(x) _bcd2bin(x)
#define bin2bcd(x) _bin2bcd(x)

#endif
