/* SPDX-License-Identifier: GPL-2.0 */
/* Helpers shared by the user-string readers. */
#ifndef _LIB_USER_STRING_H
#define _LIB_USER_STRING_H

#include <asm/thread_info.h>
#include <norva/types.h>

/*
 * The bytes that may be read from src on: up to the thread's address limit
 * (the whole address space under the kernel limit), 0 when src is at or
 * beyond it.
 */
static inline unsigned long user_bytes_below_limit(const void __user *src)
{
	u64 limit = current_thread_info()->addr_limit;
	u64 addr = (unsigned long)src;

	if (limit == KERNEL_DS)
		limit = 1ULL << 32;
	if (addr >= limit)
		return 0;
	/* At most 2^32 - 1: a string read never needs the full span. */
	return (unsigned long)(limit - addr > 0xFFFFFFFFULL ? 0xFFFFFFFFULL : limit - addr);
}

/* Non-zero when one of the four bytes of w is zero; bit 8k+7 marks the first. */
static inline u32 user_word_zero_mask(u32 w)
{
	return (w - 0x01010101u) & ~w & 0x80808080u;
}

#endif
