/* SPDX-License-Identifier: GPL-2.0 */
/* Hexadecimal conversion and hex-dump lines. */
#ifndef _NORVA_HEXDUMP_H
#define _NORVA_HEXDUMP_H

#include <norva/compiler.h>
#include <norva/types.h>

/* Prefixes of print_hex_dump lines. */
enum {
	DUMP_PREFIX_NONE = 0,
	DUMP_PREFIX_ADDRESS = 1, /* the row's address, hashed as %p */
	DUMP_PREFIX_OFFSET = 2,  /* the row's offset, "%.8x" */
};

__BEGIN_DECLS

/* 0-15 for a hexadecimal digit of either case, else -1 (branch-free). */
int hex_to_bin(unsigned char ch);
/* 2 * count digits into count bytes; -EINVAL at the first bad digit. */
[[nodiscard]] int hex2bin(u8 *dst, const char *src, size_t count);
/* 2 * count lower-case digits (no NUL); returns the position after them. */
char *bin2hex(char *dst, const void *src, size_t count);
/*
 * Formats one row (16 or 32 bytes) of buf in groups of 1, 2, 4 or 8 bytes,
 * optionally with a text column, NUL-terminated within linebuflen. Returns
 * the line's length, or the length it needs when linebuf is too small.
 */
int hex_dump_to_buffer(const void *buf, size_t len, int rowsize, int groupsize, char *linebuf,
		       size_t linebuflen, bool ascii);
/* Logs buf one row per line at level, each line starting with prefix_str. */
void print_hex_dump(const char *level, const char *prefix_str, int prefix_type, int rowsize,
		    int groupsize, const void *buf, size_t len, bool ascii);

__END_DECLS

#endif /* _NORVA_HEXDUMP_H */
