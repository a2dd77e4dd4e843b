/* SPDX-License-Identifier: GPL-2.0 */
/* The LZO library's safe LZO1X decoder and its Adler-32, as the kernel calls them. */
#ifndef _NORVA_LZO_H
#define _NORVA_LZO_H

#include <norva/compiler.h>
#include <norva/types.h>

#define LZO_E_OK 0

/* The library's unsigned word: 32 bits here. */
typedef unsigned long lzo_uint;

__BEGIN_DECLS
/* Decodes src into dst; *dst_len holds dst's size on entry and the bytes decoded on return. */
int lzo1x_decompress_safe(const unsigned char *src, lzo_uint src_len, unsigned char *dst,
			  lzo_uint *dst_len, void *wrkmem);
u32 lzo_adler32(u32 adler, const unsigned char *buf, lzo_uint len);
__END_DECLS

/* The largest a block of n bytes can grow when compressed. */
#define lzo1x_worst_compress(n) ((n) + ((n) / 16) + 64 + 3)

#endif
