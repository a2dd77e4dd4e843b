// SPDX-License-Identifier: GPL-2.0
/* Hexadecimal conversion and hex-dump lines. */
#include <norva/ctype.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/hexdump.h>
#include <norva/printk.h>
#include <norva/sprintf.h>

/*
 * Without branches on the character (it may be secret): each term is the
 * digit's value plus one when ch lies in its range, else 0. (x - hi - 1) &
 * (lo - 1 - x) is negative exactly when lo <= x <= hi, and then its upper
 * bits are all set.
 */
extern "C" int hex_to_bin(unsigned char ch)
{
	unsigned char cu = ch & 0xdf; /* upper case for letters */
	int dec = (int)((unsigned)((ch - '9' - 1) & ('0' - 1 - ch)) >> 8) & (ch - '0' + 1);
	int let = (int)((unsigned)((cu - 'F' - 1) & ('A' - 1 - cu)) >> 8) & (cu - 'A' + 11);
	return -1 + dec + let;
}
EXPORT_SYMBOL(hex_to_bin);

extern "C" int hex2bin(u8 *dst, const char *src, size_t count)
{
	while (count--) {
		int hi = hex_to_bin(*src++);
		if (hi < 0)
			return -EINVAL;
		int lo = hex_to_bin(*src++);
		if (lo < 0)
			return -EINVAL;
		*dst++ = (u8)((hi << 4) | lo);
	}
	return 0;
}
EXPORT_SYMBOL(hex2bin);

extern "C" char *bin2hex(char *dst, const void *src, size_t count)
{
	const u8 *s = (const u8 *)src;

	while (count--)
		dst = hex_byte_pack(dst, *s++);
	return dst;
}
EXPORT_SYMBOL(bin2hex);

/* A group of n bytes read little-endian, as the machine stores numbers. */
static u64 load_le(const u8 *p, int n)
{
	u64 v = 0;
	for (int i = n - 1; i >= 0; i--)
		v = (v << 8) | p[i];
	return v;
}

extern "C" int hex_dump_to_buffer(const void *buf, size_t len, int rowsize, int groupsize,
				  char *linebuf, size_t linebuflen, bool ascii)
{
	const u8 *ptr = (const u8 *)buf;
	size_t lx = 0;

	if (rowsize != 16 && rowsize != 32)
		rowsize = 16;
	if (len > (size_t)rowsize)
		len = rowsize;
	if (groupsize != 1 && groupsize != 2 && groupsize != 4 && groupsize != 8)
		groupsize = 1;
	if (len % groupsize)
		groupsize = 1;

	int ngroups = (int)len / groupsize;
	int ascii_column = rowsize * 2 + rowsize / groupsize + 1;

	if (!linebuflen)
		goto overflow1;
	if (!len)
		goto nil;

	if (groupsize > 1) {
		for (int j = 0; j < ngroups; j++) {
			char group[1 + 16];
			int n = 0;
			u64 v = load_le(ptr + j * groupsize, groupsize);
			if (j)
				group[n++] = ' ';
			for (int k = groupsize * 2 - 1; k >= 0; k--)
				group[n++] = hex_asc[(v >> (4 * k)) & 0xf];
			/* Stop, still terminated, when the group does not fit whole. */
			if ((size_t)n >= linebuflen - lx) {
				for (int k = 0; lx + 1 < linebuflen; k++)
					linebuf[lx++] = group[k];
				linebuf[lx] = '\0';
				goto overflow1;
			}
			for (int k = 0; k < n; k++)
				linebuf[lx++] = group[k];
		}
	} else {
		size_t j;
		for (j = 0; j < len; j++) {
			if (linebuflen < lx + 2)
				goto overflow2;
			linebuf[lx++] = hex_asc_hi(ptr[j]);
			if (linebuflen < lx + 2)
				goto overflow2;
			linebuf[lx++] = hex_asc_lo(ptr[j]);
			if (linebuflen < lx + 2)
				goto overflow2;
			linebuf[lx++] = ' ';
		}
		if (j)
			lx--;
	}
	if (!ascii)
		goto nil;

	while (lx < (size_t)ascii_column) {
		if (linebuflen < lx + 2)
			goto overflow2;
		linebuf[lx++] = ' ';
	}
	for (size_t j = 0; j < len; j++) {
		if (linebuflen < lx + 2)
			goto overflow2;
		u8 ch = ptr[j];
		linebuf[lx++] = (isascii(ch) && isprint(ch)) ? ch : '.';
	}
nil:
	linebuf[lx] = '\0';
	return (int)lx;
overflow2:
	linebuf[lx++] = '\0';
overflow1:
	return ascii ? ascii_column + (int)len : (groupsize * 2 + 1) * ngroups - 1;
}
EXPORT_SYMBOL(hex_dump_to_buffer);

extern "C" void print_hex_dump(const char *level, const char *prefix_str, int prefix_type,
			       int rowsize, int groupsize, const void *buf, size_t len, bool ascii)
{
	const u8 *ptr = (const u8 *)buf;
	char linebuf[32 * 3 + 2 + 32 + 1];

	if (rowsize != 16 && rowsize != 32)
		rowsize = 16;

	for (size_t i = 0; i < len; i += rowsize) {
		size_t linelen = len - i < (size_t)rowsize ? len - i : rowsize;

		hex_dump_to_buffer(ptr + i, linelen, rowsize, groupsize, linebuf, sizeof(linebuf),
				   ascii);
		switch (prefix_type) {
		case DUMP_PREFIX_ADDRESS:
			printk("%s%s%p: %s\n", level, prefix_str, ptr + i, linebuf);
			break;
		case DUMP_PREFIX_OFFSET:
			printk("%s%s%.8x: %s\n", level, prefix_str, (unsigned int)i, linebuf);
			break;
		default:
			printk("%s%s%s\n", level, prefix_str, linebuf);
			break;
		}
	}
}
EXPORT_SYMBOL(print_hex_dump);
