// SPDX-License-Identifier: GPL-2.0
/*
 * The lzop file format: a header, then blocks of (uncompressed length,
 * compressed length, checksums, data), each decoded with the safe LZO1X
 * decoder or copied when stored. The checksums the header's flags announce
 * (Adler-32 or CRC-32, of the decoded and of the compressed data) are
 * checked; a mismatch fails the stream.
 */
#include <norva/crc32.h>
#include <norva/decompress/generic.h>
#include <norva/init.h>
#include <norva/lzo.h>
#include <norva/slab.h>
#include <norva/string.h>


namespace {

const unsigned char lzop_magic[] = {0x89, 0x4c, 0x5a, 0x4f, 0x00, 0x0d, 0x0a, 0x1a, 0x0a};

constexpr unsigned LZO_BLOCK_SIZE = 256 * 1024l;
constexpr unsigned HEADER_HAS_FILTER = 0x00000800L;
constexpr unsigned HEADER_SIZE_MIN = 9 + 7 + 4 + 8 + 1 + 4;
constexpr unsigned HEADER_SIZE_MAX = 9 + 7 + 1 + 8 + 8 + 4 + 1 + 255 + 4;

/* Block checksum flags of the header. */
constexpr u32 F_ADLER32_D = 0x00000001;
constexpr u32 F_ADLER32_C = 0x00000002;
constexpr u32 F_CRC32_D = 0x00000100;
constexpr u32 F_CRC32_C = 0x00000200;

inline u32 get_be32(const unsigned char *p)
{
	return ((u32)p[0] << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

inline u16 get_be16(const unsigned char *p)
{
	return (p[0] << 8) | p[1];
}

/* Parses the header at input; its length, or 0 when it is not a valid one. */
long __init parse_header(const unsigned char *input, long in_len, u32 *flagsp)
{
	const unsigned char *parse = input;
	const unsigned char *end = input + in_len;
	u16 version;

	if (in_len < (long)HEADER_SIZE_MIN)
		return 0;
	for (unsigned l = 0; l < sizeof(lzop_magic); l++)
		if (*parse++ != lzop_magic[l])
			return 0;
	/* version, library version, needed version, method (and level from 0x0940) */
	version = get_be16(parse);
	parse += 7;
	if (version >= 0x0940)
		parse++;
	u32 flags = get_be32(parse);
	parse += (flags & HEADER_HAS_FILTER) ? 8 : 4;
	/* mode and time, the name and the header's checksum */
	if (end - parse < 8 + 1 + 4)
		return 0;
	parse += 8;
	if (version >= 0x0940)
		parse += 4;
	if (parse >= end)
		return 0;
	unsigned name_len = *parse++;
	if (end - parse < (long)name_len + 4)
		return 0;
	parse += name_len + 4;
	*flagsp = flags;
	return parse - input;
}

u32 crc32_of(const unsigned char *p, size_t len)
{
	return crc32_le(0xffffffff, p, len) ^ 0xffffffff;
}

/* Whether data of len bytes matches the Adler-32 and CRC-32 that flags say were stored. */
bool checksums_match(u32 flags, u32 adler_flag, u32 crc_flag, u32 adler, u32 crc,
		     const unsigned char *data, size_t len)
{
	if ((flags & adler_flag) && lzo_adler32(1, data, len) != adler)
		return false;
	if ((flags & crc_flag) && crc32_of(data, len) != crc)
		return false;
	return true;
}

} // namespace

int __init unlzo(unsigned char *input, long in_len, long (*fill)(void *, unsigned long),
		 long (*flush)(void *, unsigned long), unsigned char *output, long *posp,
		 void (*error)(const char *x))
{
	u8 r = 0;
	long skip = 0;
	u32 src_len, dst_len;
	size_t tmp;
	u8 *in_buf, *in_buf_save, *out_buf;
	int ret = -1;
	u32 flags = 0;

	if (output) {
		out_buf = output;
	} else if (!flush) {
		error("NULL output pointer and no flush function provided");
		goto exit;
	} else {
		out_buf = static_cast<u8 *>(kmalloc(LZO_BLOCK_SIZE, GFP_KERNEL));
		if (!out_buf) {
			error("Could not allocate output buffer");
			goto exit;
		}
	}

	if (input && fill) {
		error("Both input pointer and fill function provided, don't know what to do");
		goto exit_1;
	} else if (input) {
		in_buf = input;
	} else if (!fill) {
		error("NULL input pointer and missing fill function");
		goto exit_1;
	} else {
		in_buf = static_cast<u8 *>(kmalloc(lzo1x_worst_compress(LZO_BLOCK_SIZE), GFP_KERNEL));
		if (!in_buf) {
			error("Could not allocate input buffer");
			goto exit_1;
		}
	}
	in_buf_save = in_buf;

	if (posp)
		*posp = 0;

	if (fill) {
		/* The first fill reads the largest possible header at most. */
		in_buf += HEADER_SIZE_MAX;
		in_len = fill(in_buf, HEADER_SIZE_MAX);
	}

	skip = parse_header(in_buf, in_len, &flags);
	if (!skip) {
		error("invalid header");
		goto exit_2;
	}
	in_buf += skip;
	in_len -= skip;

	if (fill) {
		/* Move the unused data to the beginning of the buffer. */
		memmove(in_buf_save, in_buf, in_len);
		in_buf = in_buf_save;
	}

	if (posp)
		*posp = skip;

	for (;;) {
		/* Refill when the next length, lengths and checksums might not be there. */
		if (fill && in_len < 20) {
			skip = fill(in_buf + in_len, 20 - in_len);
			if (skip > 0)
				in_len += skip;
		}
		if (in_len < 4) {
			error("file corrupted");
			goto exit_2;
		}
		dst_len = get_be32(in_buf);
		in_buf += 4;
		in_len -= 4;

		/* The end of the stream. */
		if (dst_len == 0) {
			if (posp)
				*posp += 4;
			break;
		}
		if (dst_len > LZO_BLOCK_SIZE) {
			error("dest len longer than block size");
			goto exit_2;
		}

		if (in_len < 4) {
			error("file corrupted");
			goto exit_2;
		}
		src_len = get_be32(in_buf);
		in_buf += 4;
		in_len -= 4;
		if (src_len <= 0 || src_len > dst_len) {
			error("file corrupted");
			goto exit_2;
		}

		/* The checksums: of the decoded data, then (when compressed) of the input. */
		u32 d_adler = 0, d_crc = 0, c_adler = 0, c_crc = 0;
		u32 *sums[4] = {
			(flags & F_ADLER32_D) ? &d_adler : nullptr,
			(flags & F_CRC32_D) ? &d_crc : nullptr,
			(flags & F_ADLER32_C) && src_len < dst_len ? &c_adler : nullptr,
			(flags & F_CRC32_C) && src_len < dst_len ? &c_crc : nullptr,
		};
		unsigned header_len = 8;
		for (u32 *sum : sums) {
			if (!sum)
				continue;
			if (in_len < 4) {
				error("file corrupted");
				goto exit_2;
			}
			*sum = get_be32(in_buf);
			in_buf += 4;
			in_len -= 4;
			header_len += 4;
		}

		if (fill) {
			/* Read the data of this block. */
			if (in_len < (long)src_len) {
				skip = fill(in_buf + in_len, src_len - in_len);
				if (skip > 0)
					in_len += skip;
			}
		}
		if (in_len < (long)src_len) {
			error("file corrupted");
			goto exit_2;
		}
		if (src_len < dst_len &&
		    !checksums_match(flags, F_ADLER32_C, F_CRC32_C, c_adler, c_crc, in_buf, src_len)) {
			error("checksum error");
			goto exit_2;
		}
		tmp = dst_len;

		if (src_len == dst_len) {
			/* A stored block. */
			memcpy(out_buf, in_buf, src_len);
		} else {
			lzo_uint out_len = tmp;
			r = lzo1x_decompress_safe(in_buf, src_len, out_buf, &out_len, NULL);
			tmp = out_len;
			if (r != LZO_E_OK || dst_len != tmp) {
				error("Compressed data violation");
				goto exit_2;
			}
		}
		if (!checksums_match(flags, F_ADLER32_D, F_CRC32_D, d_adler, d_crc, out_buf, dst_len)) {
			error("checksum error");
			goto exit_2;
		}

		if (flush && flush(out_buf, dst_len) != (long)dst_len)
			goto exit_2;
		if (output)
			out_buf += dst_len;
		if (posp)
			*posp += src_len + header_len;

		in_buf += src_len;
		in_len -= src_len;
		if (fill) {
			/* Keep what was read beyond this block at the buffer's start. */
			memmove(in_buf_save, in_buf, in_len);
			in_buf = in_buf_save;
		}
	}

	ret = 0;
exit_2:
	if (!input)
		kfree(in_buf_save);
exit_1:
	if (!output)
		kfree(out_buf);
exit:
	return ret;
}
