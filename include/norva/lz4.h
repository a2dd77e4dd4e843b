/* SPDX-License-Identifier: GPL-2.0 */
/* The LZ4 library's block decoder, as the kernel calls it. */
#ifndef _NORVA_LZ4_H
#define _NORVA_LZ4_H

#include <norva/compiler.h>

__BEGIN_DECLS
/* The bytes decoded into dst (at most dst_capacity), or negative on malformed input. */
int LZ4_decompress_safe(const char *src, char *dst, int compressed_size, int dst_capacity);
__END_DECLS

/* The largest a block of isize bytes can grow when compressed. */
#define LZ4_COMPRESSBOUND(isize) ((unsigned)(isize) + ((isize) / 255) + 16)

#endif
