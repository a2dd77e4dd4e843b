// SPDX-License-Identifier: GPL-2.0
/*
 * Portable memcpy and memmove. memcpy is also exported as mmiocpy, the copy
 * used on I/O memory. The loops must not be turned back into library calls
 * by the compiler (__no_libcall).
 *
 * Weak: the image uses the processor's assembly versions (copy.S, fill.S,
 * search.S); these are the reference the host tests build.
 */
#include <norva/string.h>
#include <norva/export.h>


extern "C" __weak __no_libcall void *memcpy(void *dest, const void *src, size_t count)
{
	unsigned char *d = (unsigned char *)dest;
	const unsigned char *s = (const unsigned char *)src;

	if ((((unsigned long)d | (unsigned long)s) & 3) == 0) {
		while (count >= 4) {
			*(u32 *)d = *(const u32 *)s;
			d += 4;
			s += 4;
			count -= 4;
		}
	}
	while (count--)
		*d++ = *s++;
	return dest;
}
EXPORT_SYMBOL(memcpy);

extern "C" __weak void *mmiocpy(void *dest, const void *src, size_t count)
{
	return memcpy(dest, src, count);
}
EXPORT_SYMBOL(mmiocpy);

extern "C" __weak __no_libcall void *memmove(void *dest, const void *src, size_t count)
{
	unsigned char *d = (unsigned char *)dest;
	const unsigned char *s = (const unsigned char *)src;

	if (d <= s || d >= s + count)
		return memcpy(dest, src, count);
	/* Overlap with dest above src: copy from the end down. */
	d += count;
	s += count;
	while (count--)
		*--d = *--s;
	return dest;
}
EXPORT_SYMBOL(memmove);
