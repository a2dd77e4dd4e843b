// SPDX-License-Identifier: GPL-2.0
/*
 * Copying a NUL-terminated string from user memory: whole words while at
 * least four bytes may be read, bytes after a word fault or near the limit.
 * The reads go through the fault-handling raw copy, bounded by the caller's
 * count and the thread's address limit, so no kernel byte is read on the
 * user's behalf.
 */
#include <asm/uaccess.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/string.h>
#include "user_string.h"

/* Copies at most max bytes (max <= count) and reports as strncpy_from_user. */
static long do_strncpy_from_user(char *dst, const char __user *src, long count,
				 unsigned long max)
{
	unsigned long res = 0;

	while (max >= sizeof(u32)) {
		u32 w;
		if (raw_copy_from_user(&w, src + res, sizeof(w)))
			break; /* the bytes may still be readable up to the fault */
		memcpy(dst + res, &w, sizeof(w));
		if (u32 zero = user_word_zero_mask(w))
			return (long)(res + (__builtin_ctz(zero) >> 3));
		res += sizeof(w);
		max -= sizeof(w);
	}
	while (max) {
		char c;
		if (raw_copy_from_user(&c, src + res, 1))
			return -EFAULT;
		dst[res] = c;
		if (!c)
			return (long)res;
		res++;
		max--;
	}
	/* The limit came first: the caller's count, or the end of user space. */
	return res == (unsigned long)count ? count : -EFAULT;
}

extern "C" long strncpy_from_user(char *dst, const char __user *src, long count)
{
	if (count <= 0)
		return 0;
	unsigned long room = user_bytes_below_limit(src);
	if (!room)
		return -EFAULT;
	unsigned long max = room < (unsigned long)count ? room : (unsigned long)count;
	return do_strncpy_from_user(dst, src, count, max);
}
EXPORT_SYMBOL(strncpy_from_user);
