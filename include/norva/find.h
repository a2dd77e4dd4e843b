/* SPDX-License-Identifier: GPL-2.0 */
/* Bit searches over bitmaps beyond the processor's primitives. */
#ifndef _NORVA_FIND_H
#define _NORVA_FIND_H

#include <norva/types.h>

__BEGIN_DECLS
/* First bit at or after offset set in both maps, or size. */
unsigned long find_next_and_bit(const unsigned long *addr1, const unsigned long *addr2,
				unsigned long size, unsigned long offset);
/* Highest set bit below size, or size when there is none. */
unsigned long find_last_bit(const unsigned long *addr, unsigned long size);
__END_DECLS

#endif
