// SPDX-License-Identifier: GPL-2.0
/*
 * The legacy LZ4 container: a magic word, then chunks of a 4-byte
 * little-endian compressed length and that many bytes, each decoding to at
 * most 8 MiB. A length equal to the magic starts a concatenated stream.
 */
#include <norva/decompress/generic.h>
#include <norva/init.h>
#include <norva/lz4.h>
#include <norva/string.h>
#include <norva/vmalloc.h>

#define LZ4_DEFAULT_UNCOMPRESSED_CHUNK_SIZE (8 << 20)
#define ARCHIVE_MAGICNUMBER 0x184C2102

namespace {

inline u32 get_le32(const unsigned char *p)
{
	return p[0] | (p[1] << 8) | (p[2] << 16) | ((u32)p[3] << 24);
}

} // namespace

int __init unlz4(unsigned char *input, long in_len, long (*fill)(void *, unsigned long),
		 long (*flush)(void *, unsigned long), unsigned char *output, long *posp,
		 void (*error)(const char *x))
{
	int ret = -1;
	size_t chunksize = 0;
	size_t uncomp_chunksize = LZ4_DEFAULT_UNCOMPRESSED_CHUNK_SIZE;
	unsigned char *inp;
	unsigned char *inp_start;
	unsigned char *outp;
	long size = in_len;
	const size_t out_len = LZ4_COMPRESSBOUND(LZ4_DEFAULT_UNCOMPRESSED_CHUNK_SIZE);

	if (posp)
		*posp = 0;

	if (output) {
		outp = output;
	} else if (!flush) {
		error("NULL output pointer and no flush function provided");
		goto exit_0;
	} else {
		outp = static_cast<unsigned char *>(vmalloc(uncomp_chunksize));
		if (!outp) {
			error("Could not allocate output buffer");
			goto exit_0;
		}
	}

	if (input && fill) {
		error("Both input pointer and fill function provided,");
		goto exit_1;
	} else if (input) {
		inp = input;
	} else if (!fill) {
		error("NULL input pointer and missing fill function");
		goto exit_1;
	} else {
		inp = static_cast<unsigned char *>(vmalloc(out_len));
		if (!inp) {
			error("Could not allocate input buffer");
			goto exit_1;
		}
	}
	inp_start = inp;

	if (fill) {
		size = fill(inp, 4);
		if (size < 4) {
			error("data corrupted");
			goto exit_2;
		}
	}
	if (size < 4 || get_le32(inp) != ARCHIVE_MAGICNUMBER) {
		error("invalid header");
		goto exit_2;
	}
	if (posp)
		*posp += 4;
	if (!fill) {
		inp += 4;
		size -= 4;
	}

	for (;;) {
		if (fill) {
			size = fill(inp, 4);
			if (size == 0)
				break;
			if (size < 4) {
				error("data corrupted");
				goto exit_2;
			}
		} else if (size < 4) {
			/* Empty or end of file. */
			goto exit_ok;
		}

		chunksize = get_le32(inp);
		if (chunksize == ARCHIVE_MAGICNUMBER) {
			if (!fill) {
				inp += 4;
				size -= 4;
			}
			if (posp)
				*posp += 4;
			continue;
		}
		if (chunksize == 0)
			goto exit_ok;

		if (posp)
			*posp += 4;

		if (!fill) {
			inp += 4;
			size -= 4;
		} else {
			if (chunksize > out_len) {
				error("chunk length is longer than allocated");
				goto exit_2;
			}
			size = fill(inp, chunksize);
			if (size < (long)chunksize) {
				error("data corrupted");
				goto exit_2;
			}
		}
		/* A chunk must lie within the input: checked before it is decoded. */
		if (size < 0 || chunksize > (size_t)size) {
			error("data corrupted");
			goto exit_2;
		}

		int dest_len = LZ4_decompress_safe(reinterpret_cast<const char *>(inp),
						   reinterpret_cast<char *>(outp), chunksize,
						   uncomp_chunksize);
		if (dest_len < 0) {
			error("Decoding failed");
			goto exit_2;
		}

		ret = -1;
		if (flush && flush(outp, dest_len) != dest_len)
			goto exit_2;
		if (output)
			outp += dest_len;
		if (posp)
			*posp += chunksize;

		if (!fill) {
			size -= chunksize;
			if (size == 0)
				break;
			else if (size < 0) {
				error("data corrupted");
				goto exit_2;
			}
			inp += chunksize;
		}
	}

exit_ok:
	ret = 0;
exit_2:
	if (!input)
		vfree(inp_start);
exit_1:
	if (!output)
		vfree(outp);
exit_0:
	return ret;
}
