/* SPDX-License-Identifier: GPL-2.0 */
/* The xz decoder's interface, as the kernel calls it. */
#ifndef _NORVA_XZ_H
#define _NORVA_XZ_H

#include <norva/compiler.h>
#include <norva/types.h>

enum xz_mode { XZ_SINGLE, XZ_PREALLOC, XZ_DYNALLOC };

enum xz_ret {
	XZ_OK,
	XZ_STREAM_END,
	XZ_UNSUPPORTED_CHECK,
	XZ_MEM_ERROR,
	XZ_MEMLIMIT_ERROR,
	XZ_FORMAT_ERROR,
	XZ_OPTIONS_ERROR,
	XZ_DATA_ERROR,
	XZ_BUF_ERROR
};

/* Input and output positions of one decoder call. */
struct xz_buf {
	const u8 *in;
	size_t in_pos;
	size_t in_size;
	u8 *out;
	size_t out_pos;
	size_t out_size;
};

struct xz_dec;

__BEGIN_DECLS
struct xz_dec *xz_dec_init(enum xz_mode mode, u32 dict_max);
enum xz_ret xz_dec_run(struct xz_dec *s, struct xz_buf *b);
void xz_dec_end(struct xz_dec *s);
/* The CRC-32 the decoder checks its streams with (the kernel provides it). */
void xz_crc32_init(void);
u32 xz_crc32(const u8 *buf, size_t size, u32 crc);
__END_DECLS

#endif
