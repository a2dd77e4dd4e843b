// SPDX-License-Identifier: GPL-2.0
/* Picks a stream's decompressor by its first two bytes. */
#include <norva/decompress/generic.h>
#include <norva/init.h>
#include <norva/printk.h>
#include <norva/string.h>

namespace {

struct compress_format {
	unsigned char magic[2];
	const char *name;
	decompress_fn decompressor;
};

const struct compress_format compressed_formats[] __initconst = {
	{{0x1f, 0x8b}, "gzip", gunzip},
	{{0x1f, 0x9e}, "gzip", gunzip},
	{{0x42, 0x5a}, "bzip2", bunzip2},
	{{0x5d, 0x00}, "lzma", unlzma},
	{{0xfd, 0x37}, "xz", unxz},
	{{0x89, 0x4c}, "lzo", unlzo},
	{{0x02, 0x21}, "lz4", unlz4},
	{{0, 0}, NULL, NULL},
};

} // namespace

decompress_fn __init decompress_method(const unsigned char *inbuf, long len, const char **name)
{
	const struct compress_format *cf;

	if (len < 2) {
		if (name)
			*name = NULL;
		return NULL;
	}
	pr_debug("Compressed data magic: %#.2x %#.2x\n", inbuf[0], inbuf[1]);
	for (cf = compressed_formats; cf->name; cf++)
		if (!memcmp(inbuf, cf->magic, 2))
			break;
	if (name)
		*name = cf->name;
	return cf->decompressor;
}

long __init nofill(void *buffer, unsigned long len)
{
	return -1;
}
