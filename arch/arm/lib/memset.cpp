// SPDX-License-Identifier: GPL-2.0
/*
 * Portable memset and the 32/64-bit fills. memset is also exported as
 * mmioset. The loops must not be turned back into library calls
 * (__no_libcall).
 *
 * Weak: the image uses the processor's assembly versions (copy.S, fill.S,
 * search.S); these are the reference the host tests build.
 */
#include <norva/string.h>
#include <norva/export.h>


extern "C" __weak __no_libcall void *memset(void *s, int c, size_t count)
{
	unsigned char *p = (unsigned char *)s;
	u32 word = (unsigned char)c * 0x01010101u;

	while (count && ((unsigned long)p & 3)) {
		*p++ = (unsigned char)c;
		count--;
	}
	while (count >= 4) {
		*(u32 *)p = word;
		p += 4;
		count -= 4;
	}
	while (count--)
		*p++ = (unsigned char)c;
	return s;
}
EXPORT_SYMBOL(memset);

extern "C" __weak void *mmioset(void *s, int c, size_t count)
{
	return memset(s, c, count);
}
EXPORT_SYMBOL(mmioset);

/* The 32- and 64-bit fills take a byte count (a multiple of 4, of 8). */
extern "C" __weak __no_libcall void *__memset32(u32 *s, u32 v, size_t count)
{
	u32 *p = s;

	for (count /= 4; count; count--)
		*p++ = v;
	return s;
}
EXPORT_SYMBOL(__memset32);

extern "C" __weak __no_libcall void *__memset64(u64 *s, u32 low, size_t count, u32 high)
{
	u64 v = ((u64)high << 32) | low;
	u64 *p = s;

	for (count /= 8; count; count--)
		*p++ = v;
	return s;
}
EXPORT_SYMBOL(__memset64);
