// SPDX-License-Identifier: GPL-2.0
/*
 * xz streams through the xz decoder: in one call when the whole input and
 * output are in memory, else in 4 KiB steps with a dictionary allocated as
 * the stream asks.
 */
#include <norva/crc32.h>
#include <norva/decompress/generic.h>
#include <norva/init.h>
#include <norva/slab.h>
#include <norva/xz.h>

#define XZ_IOBUF_SIZE 4096

void xz_crc32_init(void) {}

u32 xz_crc32(const u8 *buf, size_t size, u32 crc)
{
	return crc32_le(crc ^ 0xffffffff, buf, size) ^ 0xffffffff;
}

int __init unxz(unsigned char *in, long in_size, long (*fill)(void *, unsigned long),
		long (*flush)(void *, unsigned long), unsigned char *out, long *in_used,
		void (*error)(const char *x))
{
	struct xz_buf b;
	struct xz_dec *s;
	enum xz_ret ret;
	bool must_free_in = false;

	xz_crc32_init();

	if (in_used)
		*in_used = 0;
	if (fill == NULL && flush == NULL)
		s = xz_dec_init(XZ_SINGLE, 0);
	else
		s = xz_dec_init(XZ_DYNALLOC, (u32)-1);
	if (s == NULL)
		goto error_alloc_state;

	if (flush == NULL) {
		b.out = out;
		b.out_size = (size_t)-1;
	} else {
		b.out_size = XZ_IOBUF_SIZE;
		b.out = static_cast<u8 *>(kmalloc(XZ_IOBUF_SIZE, GFP_KERNEL));
		if (b.out == NULL)
			goto error_alloc_out;
	}

	if (in == NULL) {
		must_free_in = true;
		in = static_cast<unsigned char *>(kmalloc(XZ_IOBUF_SIZE, GFP_KERNEL));
		if (in == NULL)
			goto error_alloc_in;
	}

	b.in = in;
	b.in_pos = 0;
	b.in_size = in_size;
	b.out_pos = 0;

	if (fill == NULL && flush == NULL) {
		ret = xz_dec_run(s, &b);
		if (must_free_in)
			kfree(in);
	} else {
		do {
			if (b.in_pos == b.in_size && fill != NULL) {
				if (in_used != NULL)
					*in_used += b.in_pos;
				b.in_pos = 0;
				in_size = fill(in, XZ_IOBUF_SIZE);
				if (in_size < 0) {
					/* A fill error is a buffer error. */
					ret = XZ_BUF_ERROR;
					break;
				}
				b.in_size = in_size;
			}
			ret = xz_dec_run(s, &b);
			if (flush != NULL && (b.out_pos == b.out_size ||
					      (ret != XZ_OK && b.out_pos > 0))) {
				if (flush(b.out, b.out_pos) != (long)b.out_pos)
					ret = XZ_BUF_ERROR;
				b.out_pos = 0;
			}
		} while (ret == XZ_OK);

		if (must_free_in)
			kfree(in);
		if (flush != NULL)
			kfree(b.out);
	}

	if (in_used != NULL)
		*in_used += b.in_pos;
	xz_dec_end(s);

	switch (ret) {
	case XZ_STREAM_END:
		return 0;
	case XZ_MEM_ERROR:
		error("XZ decompressor ran out of memory");
		break;
	case XZ_FORMAT_ERROR:
		error("Input is not in the XZ format (wrong magic bytes)");
		break;
	case XZ_OPTIONS_ERROR:
		error("Input was encoded with settings that are not supported by this XZ decoder");
		break;
	case XZ_DATA_ERROR:
	case XZ_BUF_ERROR:
		error("XZ-compressed data is corrupt");
		break;
	default:
		error("Bug in the XZ decompressor");
		break;
	}
	return -1;

error_alloc_in:
	if (flush != NULL)
		kfree(b.out);
error_alloc_out:
	xz_dec_end(s);
error_alloc_state:
	error("XZ decompressor ran out of memory");
	return -1;
}
