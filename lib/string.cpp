// SPDX-License-Identifier: GPL-2.0
/*
 * Portable string routines. memcpy and memset come from the processor's
 * library (arch/arm/lib). Byte loops carry __no_libcall so that the compiler
 * does not turn them into calls to the routines they implement.
 */
#include <norva/string.h>
#include <norva/ctype.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/kernel.h>
#include <norva/bug.h>
#include <norva/printk.h>
#include <norva/word-at-a-time.h>


extern "C" {

__no_libcall char *strcpy(char *dest, const char *src)
{
	char *d = dest;

	while ((*d++ = *src++) != '\0')
		;
	return dest;
}
EXPORT_SYMBOL(strcpy);

__no_libcall char *stpcpy(char *__restrict dest, const char *__restrict src)
{
	while ((*dest++ = *src++) != '\0')
		;
	return --dest;
}
EXPORT_SYMBOL(stpcpy);

__no_libcall char *strncpy(char *dest, const char *src, size_t count)
{
	char *d = dest;

	while (count) {
		if ((*d = *src) != 0)
			src++;
		d++;
		count--;
	}
	return dest;
}
EXPORT_SYMBOL(strncpy);

size_t strlcpy(char *dest, const char *src, size_t size)
{
	size_t ret = strlen(src);

	if (size) {
		size_t len = ret >= size ? size - 1 : ret;

		memcpy(dest, src, len);
		dest[len] = '\0';
	}
	return ret;
}
EXPORT_SYMBOL(strlcpy);

/* A word with a zero byte: (w - 0x01..01) & ~w & 0x80..80 is not zero. */
static inline u32 has_zero(u32 w)
{
	return (w - 0x01010101u) & ~w & 0x80808080u;
}

/* Index (little-endian byte order) of the first zero byte flagged in bits. */
static inline unsigned int zero_index(u32 bits)
{
	return __builtin_ctz(bits) >> 3;
}

__no_libcall ssize_t strscpy(char *dest, const char *src, size_t count)
{
	size_t res = 0;

	if (count == 0 || count > 0x7fffffff)
		return -E2BIG;

	/*
	 * Bytes up to a word boundary of the source, so that each word read
	 * below is aligned: it never runs past the word holding the NUL.
	 */
	while (count && ((unsigned long)(src + res) & 3)) {
		char c = src[res];

		dest[res] = c;
		if (!c)
			return res;
		res++;
		count--;
	}

	while (count >= 4) {
		u32 c = read_word_at_a_time(src + res);
		u32 z = has_zero(c);
		if (z) {
			unsigned int i = zero_index(z);
			/* Keep the bytes before the NUL, zero the rest. */
			u32 keep = i ? (0xffffffffu >> (32 - 8 * i)) : 0;

			c &= keep;
			__builtin_memcpy(dest + res, &c, 4);
			return res + i;
		}
		__builtin_memcpy(dest + res, &c, 4);
		res += 4;
		count -= 4;
	}

	while (count) {
		char c = src[res];

		dest[res] = c;
		if (!c)
			return res;
		res++;
		count--;
	}

	/* Truncated: terminate in the last byte. */
	if (res)
		dest[res - 1] = '\0';
	return -E2BIG;
}
EXPORT_SYMBOL(strscpy);

ssize_t strscpy_pad(char *dest, const char *src, size_t count)
{
	ssize_t written = strscpy(dest, src, count);

	if (written < 0 || (size_t)written == count - 1)
		return written;
	memset(dest + written + 1, 0, count - written - 1);
	return written;
}
EXPORT_SYMBOL(strscpy_pad);

__no_libcall char *strcat(char *dest, const char *src)
{
	char *d = dest;

	while (*d)
		d++;
	while ((*d++ = *src++) != '\0')
		;
	return dest;
}
EXPORT_SYMBOL(strcat);

__no_libcall char *strncat(char *dest, const char *src, size_t count)
{
	char *d = dest;

	if (count) {
		while (*d)
			d++;
		while ((*d++ = *src++) != 0) {
			if (--count == 0) {
				*d = '\0';
				break;
			}
		}
	}
	return dest;
}
EXPORT_SYMBOL(strncat);

size_t strlcat(char *dest, const char *src, size_t count)
{
	size_t dsize = strlen(dest);
	size_t len = strlen(src);
	size_t res = dsize + len;

	BUG_ON(dsize >= count);

	dest += dsize;
	count -= dsize;
	if (len >= count)
		len = count - 1;
	memcpy(dest, src, len);
	dest[len] = 0;
	return res;
}
EXPORT_SYMBOL(strlcat);

int strcmp(const char *a, const char *b)
{
	unsigned char c1, c2;

	while (1) {
		c1 = *a++;
		c2 = *b++;
		if (c1 != c2)
			return c1 < c2 ? -1 : 1;
		if (!c1)
			break;
	}
	return 0;
}
EXPORT_SYMBOL(strcmp);

int strncmp(const char *a, const char *b, size_t count)
{
	unsigned char c1, c2;

	while (count) {
		c1 = *a++;
		c2 = *b++;
		if (c1 != c2)
			return c1 < c2 ? -1 : 1;
		if (!c1)
			break;
		count--;
	}
	return 0;
}
EXPORT_SYMBOL(strncmp);

int strcasecmp(const char *a, const char *b)
{
	int c1, c2;

	do {
		c1 = tolower(*a++);
		c2 = tolower(*b++);
	} while (c1 == c2 && c1 != 0);
	return c1 - c2;
}
EXPORT_SYMBOL(strcasecmp);

int strncasecmp(const char *a, const char *b, size_t len)
{
	unsigned char c1, c2;

	if (!len)
		return 0;
	do {
		c1 = *a++;
		c2 = *b++;
		if (!c1 || !c2)
			break;
		if (c1 == c2)
			continue;
		c1 = tolower(c1);
		c2 = tolower(c2);
		if (c1 != c2)
			break;
	} while (--len);
	return (int)c1 - (int)c2;
}
EXPORT_SYMBOL(strncasecmp);

int memcmp(const void *a, const void *b, size_t count)
{
	const unsigned char *p = (const unsigned char *)a, *q = (const unsigned char *)b;

	for (; count; count--, p++, q++)
		if (*p != *q)
			return (int)*p - (int)*q;
	return 0;
}
EXPORT_SYMBOL(memcmp);

int bcmp(const void *a, const void *b, size_t count)
{
	return memcmp(a, b, count);
}
EXPORT_SYMBOL(bcmp);

size_t strlen(const char *s)
{
	const char *sc = s;

	while (*sc)
		sc++;
	return sc - s;
}
EXPORT_SYMBOL(strlen);

size_t strnlen(const char *s, size_t count)
{
	const char *sc = s;

	while (count-- && *sc)
		sc++;
	return sc - s;
}
EXPORT_SYMBOL(strnlen);

char *strchrnul(const char *s, int c)
{
	while (*s && *s != (char)c)
		s++;
	return (char *)s;
}
EXPORT_SYMBOL(strchrnul);

char *strnchr(const char *s, size_t count, int c)
{
	while (count-- && *s) {
		if (*s == (char)c)
			return (char *)s;
		s++;
	}
	return NULL;
}
EXPORT_SYMBOL(strnchr);

size_t strspn(const char *s, const char *accept)
{
	const char *p;

	for (p = s; *p; p++)
		if (!strchr(accept, *p))
			break;
	return p - s;
}
EXPORT_SYMBOL(strspn);

size_t strcspn(const char *s, const char *reject)
{
	const char *p;

	for (p = s; *p; p++)
		if (strchr(reject, *p))
			break;
	return p - s;
}
EXPORT_SYMBOL(strcspn);

char *strpbrk(const char *s, const char *set)
{
	for (; *s; s++)
		if (strchr(set, *s))
			return (char *)s;
	return NULL;
}
EXPORT_SYMBOL(strpbrk);

char *strsep(char **p, const char *delims)
{
	char *s = *p, *end;

	if (!s)
		return NULL;
	end = strpbrk(s, delims);
	if (end)
		*end++ = '\0';
	*p = end;
	return s;
}
EXPORT_SYMBOL(strsep);

char *strstr(const char *hay, const char *needle)
{
	size_t l1, l2;

	l2 = strlen(needle);
	if (!l2)
		return (char *)hay;
	l1 = strlen(hay);
	while (l1 >= l2) {
		l1--;
		if (!memcmp(hay, needle, l2))
			return (char *)hay;
		hay++;
	}
	return NULL;
}
EXPORT_SYMBOL(strstr);

char *strnstr(const char *hay, const char *needle, size_t len)
{
	size_t l2 = strlen(needle);

	if (!l2)
		return (char *)hay;
	while (len >= l2) {
		len--;
		if (!memcmp(hay, needle, l2))
			return (char *)hay;
		/* A match cannot start past the haystack's NUL. */
		if (!*hay)
			break;
		hay++;
	}
	return NULL;
}
EXPORT_SYMBOL(strnstr);

void *memscan(void *addr, int c, size_t size)
{
	unsigned char *p = (unsigned char *)addr;

	while (size) {
		if (*p == (unsigned char)c)
			return p;
		p++;
		size--;
	}
	return p;
}
EXPORT_SYMBOL(memscan);

static void *check_bytes8(const u8 *start, u8 value, unsigned int bytes)
{
	while (bytes) {
		if (*start != value)
			return (void *)start;
		start++;
		bytes--;
	}
	return NULL;
}

void *memchr_inv(const void *start, int c, size_t bytes)
{
	u8 value = c;
	u64 value64;
	unsigned int words, prefix;

	if (bytes <= 16)
		return check_bytes8((const u8 *)start, value, bytes);

	value64 = value;
	value64 |= value64 << 8;
	value64 |= value64 << 16;
	value64 |= value64 << 32;

	prefix = (unsigned long)start % 8;
	if (prefix) {
		void *r;

		prefix = 8 - prefix;
		r = check_bytes8((const u8 *)start, value, prefix);
		if (r)
			return r;
		start = (const u8 *)start + prefix;
		bytes -= prefix;
	}

	words = bytes / 8;
	while (words) {
		if (*(const u64 *)start != value64)
			return check_bytes8((const u8 *)start, value, 8);
		start = (const u8 *)start + 8;
		words--;
	}
	return check_bytes8((const u8 *)start, value, bytes % 8);
}
EXPORT_SYMBOL(memchr_inv);

__no_libcall void *memset16(u16 *s, u16 v, size_t count)
{
	u16 *p = s;

	while (count--)
		*p++ = v;
	return s;
}
EXPORT_SYMBOL(memset16);

void memzero_explicit(void *s, size_t count)
{
	memset(s, 0, count);
	/* The stores must happen: the memory is seen as read afterwards. */
	__asm__ __volatile__("" : : "r"(s) : "memory");
}
EXPORT_SYMBOL(memzero_explicit);

char *skip_spaces(const char *s)
{
	while (isspace(*s))
		++s;
	return (char *)s;
}
EXPORT_SYMBOL(skip_spaces);

char *strim(char *s)
{
	size_t size;
	char *end;

	size = strlen(s);
	if (!size)
		return s;
	end = s + size - 1;
	while (end >= s && isspace(*end))
		end--;
	*(end + 1) = '\0';
	return skip_spaces(s);
}
EXPORT_SYMBOL(strim);

char *strreplace(char *s, char old, char new_)
{
	for (; *s; ++s)
		if (*s == old)
			*s = new_;
	return s;
}
EXPORT_SYMBOL(strreplace);

bool sysfs_streq(const char *a, const char *b)
{
	while (*a && *a == *b) {
		a++;
		b++;
	}
	if (*a == *b)
		return true;
	if (*a == '\n' && a[1] == '\0' && *b == '\0')
		return true;
	if (*b == '\n' && b[1] == '\0' && *a == '\0')
		return true;
	return false;
}
EXPORT_SYMBOL(sysfs_streq);

int match_string(const char *const *array, size_t n, const char *s)
{
	for (size_t i = 0; i < n; i++) {
		if (!array[i])
			break;
		if (!strcmp(array[i], s))
			return i;
	}
	return -EINVAL;
}
EXPORT_SYMBOL(match_string);

int __sysfs_match_string(const char *const *array, size_t n, const char *s)
{
	for (size_t i = 0; i < n; i++) {
		if (!array[i])
			break;
		if (sysfs_streq(array[i], s))
			return i;
	}
	return -EINVAL;
}
EXPORT_SYMBOL(__sysfs_match_string);

void fortify_panic(const char *name)
{
	printk(KERN_EMERG "detected buffer overflow in %s\n", name);
	BUG();
}
EXPORT_SYMBOL(fortify_panic);

} /* extern "C" */
