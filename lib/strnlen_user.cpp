// SPDX-License-Identifier: GPL-2.0
/*
 * The length of a NUL-terminated user string, read a word at a time from
 * the word boundary below the string; the bytes before the string in its
 * first word are forced non-zero so they cannot count as the NUL.
 */
#include <asm/uaccess.h>
#include <norva/export.h>
#include "user_string.h"

/* Scans at most max bytes from str (max <= count) and reports as strnlen_user. */
static long do_strnlen_user(const char __user *str, long count, unsigned long max)
{
	unsigned long align = (unsigned long)str & (sizeof(u32) - 1);
	const char __user *p = str - align;
	unsigned long res = 0;
	u32 w;

	/* The limit widens by the skipped bytes, which the caller may not read. */
	max += align;
	if (raw_copy_from_user(&w, p, sizeof(w)))
		return 0;
	if (align)
		w |= 0xFFFFFFFFu >> (32 - 8 * align);

	for (;;) {
		if (u32 zero = user_word_zero_mask(w)) {
			unsigned long len = res + (__builtin_ctz(zero) >> 3) + 1;
			if (len <= max)
				return (long)(len - align);
			break; /* the NUL lies beyond the limit */
		}
		res += sizeof(w);
		if (res >= max)
			break;
		if (raw_copy_from_user(&w, p + res, sizeof(w)))
			return 0;
	}
	/* Limit exhausted: too long for the caller's count, or the end of user space. */
	return max - align == (unsigned long)count ? count + 1 : 0;
}

extern "C" long strnlen_user(const char __user *str, long count)
{
	if (count <= 0)
		return 0;
	unsigned long room = user_bytes_below_limit(str);
	if (!room)
		return 0;
	unsigned long max = room < (unsigned long)count ? room : (unsigned long)count;
	return do_strnlen_user(str, count, max);
}
EXPORT_SYMBOL(strnlen_user);
