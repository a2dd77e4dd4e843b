// SPDX-License-Identifier: GPL-2.0
/*
 * Portable byte searches: memchr, strchr and strrchr.
 *
 * Weak: the image uses the processor's assembly versions (copy.S, fill.S,
 * search.S); these are the reference the host tests build.
 */
#include <norva/string.h>
#include <norva/export.h>

extern "C" __weak void *memchr(const void *s, int c, size_t n)
{
	const unsigned char *p = (const unsigned char *)s;

	for (; n; n--, p++)
		if (*p == (unsigned char)c)
			return (void *)p;
	return NULL;
}
EXPORT_SYMBOL(memchr);

extern "C" __weak char *strchr(const char *s, int c)
{
	for (; *s != (char)c; s++)
		if (*s == '\0')
			return NULL;
	return (char *)s;
}
EXPORT_SYMBOL(strchr);

extern "C" __weak char *strrchr(const char *s, int c)
{
	const char *last = NULL;

	do {
		if (*s == (char)c)
			last = s;
	} while (*s++);
	return (char *)last;
}
EXPORT_SYMBOL(strrchr);
