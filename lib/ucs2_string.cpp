// SPDX-License-Identifier: GPL-2.0
/* UCS-2 string length, comparison and conversion to UTF-8. */
#include <norva/export.h>
#include <norva/ucs2_string.h>

extern "C" unsigned long ucs2_strnlen(const ucs2_char_t *s, size_t maxlength)
{
	unsigned long length = 0;

	/* The limit is checked first, so s[maxlength] is never read. */
	while (length < maxlength && s[length] != 0)
		length++;
	return length;
}
EXPORT_SYMBOL(ucs2_strnlen);

extern "C" unsigned long ucs2_strlen(const ucs2_char_t *s)
{
	return ucs2_strnlen(s, ~0UL);
}
EXPORT_SYMBOL(ucs2_strlen);

extern "C" unsigned long ucs2_strsize(const ucs2_char_t *data, unsigned long maxlength)
{
	return ucs2_strnlen(data, maxlength / sizeof(ucs2_char_t)) * sizeof(ucs2_char_t);
}
EXPORT_SYMBOL(ucs2_strsize);

extern "C" int ucs2_strncmp(const ucs2_char_t *a, const ucs2_char_t *b, size_t len)
{
	for (; len; a++, b++, len--) {
		if (*a < *b)
			return -1;
		if (*a > *b)
			return 1;
		if (*a == 0) /* both ended together */
			return 0;
	}
	return 0;
}
EXPORT_SYMBOL(ucs2_strncmp);

/* Bytes of one character's UTF-8 form; surrogate halves are encoded alone. */
static inline unsigned int utf8_bytes(ucs2_char_t c)
{
	return c >= 0x800 ? 3 : c >= 0x80 ? 2 : 1;
}

extern "C" unsigned long ucs2_utf8size(const ucs2_char_t *src)
{
	unsigned long j = 0;

	for (unsigned long i = 0; src[i]; i++)
		j += utf8_bytes(src[i]);
	return j;
}
EXPORT_SYMBOL(ucs2_utf8size);

extern "C" unsigned long ucs2_as_utf8(u8 *dest, const ucs2_char_t *src, unsigned long maxlength)
{
	unsigned long limit = ucs2_strnlen(src, maxlength);
	unsigned long j = 0;

	for (unsigned long i = 0; maxlength && i < limit; i++) {
		ucs2_char_t c = src[i];
		unsigned int n = utf8_bytes(c);

		if (maxlength < n)
			break;
		maxlength -= n;
		if (n == 3) {
			dest[j++] = (u8)(0xe0 | (c & 0xf000) >> 12);
			dest[j++] = (u8)(0x80 | (c & 0x0fc0) >> 6);
			dest[j++] = (u8)(0x80 | (c & 0x003f));
		} else if (n == 2) {
			dest[j++] = (u8)(0xc0 | (c & 0x07c0) >> 6);
			dest[j++] = (u8)(0x80 | (c & 0x003f));
		} else {
			dest[j++] = (u8)c;
		}
	}
	if (maxlength)
		dest[j] = '\0';
	return j;
}
EXPORT_SYMBOL(ucs2_as_utf8);
