// SPDX-License-Identifier: GPL-2.0
/* Size strings and backslash escaping and unescaping. */
#include <norva/ctype.h>
#include <norva/export.h>
#include <norva/hexdump.h>
#include <norva/kernel.h>
#include <norva/math64.h>
#include <norva/sprintf.h>
#include <norva/string.h>
#include <norva/string_helpers.h>

extern "C" void string_get_size(u64 size, u64 blk_size, enum string_size_units units, char *buf,
				int len)
{
	static const char *const units_10[] = {"B", "kB", "MB", "GB", "TB", "PB", "EB", "ZB", "YB"};
	static const char *const units_2[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB", "ZiB", "YiB"};
	static const char *const *const units_str[] = {units_10, units_2};
	static const unsigned int divisor[] = {1000, 1024};
	static const unsigned int rounding[] = {500, 50, 5};
	unsigned int i = 0, j = 0;
	u32 remainder = 0, rest;
	char tmp[8] = "";

	if (blk_size == 0)
		size = 0;
	if (size == 0)
		goto out;

	/* Bring both factors below 2^32 so that their product fits 64 bits. */
	while (blk_size >> 32) {
		blk_size = div_u64_rem(blk_size, divisor[units], &rest);
		i++;
	}
	while (size >> 32) {
		size = div_u64_rem(size, divisor[units], &rest);
		i++;
	}
	size *= blk_size;

	while (size >= divisor[units]) {
		size = div_u64_rem(size, divisor[units], &remainder);
		i++;
	}

	/* Three significant digits: two decimals below 10, one below 100. */
	for (u32 sf_cap = (u32)size; sf_cap * 10 < 1000; j++)
		sf_cap *= 10;

	if (units == STRING_UNITS_2) {
		remainder *= 1000;
		remainder >>= 10;
	}
	remainder += rounding[j];
	if (remainder >= 1000) {
		remainder -= 1000;
		size += 1;
	}

	if (j) {
		snprintf(tmp, sizeof(tmp), ".%03u", remainder);
		tmp[j + 1] = '\0';
	}

out:
	const char *unit = i >= ARRAY_SIZE(units_2) ? "UNK" : units_str[units][i];
	snprintf(buf, len, "%u%s %s", (u32)size, tmp, unit);
}
EXPORT_SYMBOL(string_get_size);

/* Each unescaper reads after the backslash at *src and writes one byte. */
static bool unescape_space(char **src, char **dst)
{
	char c;

	switch (**src) {
	case 'n': c = '\n'; break;
	case 'r': c = '\r'; break;
	case 't': c = '\t'; break;
	case 'v': c = '\v'; break;
	case 'f': c = '\f'; break;
	default: return false;
	}
	*(*dst)++ = c;
	*src += 1;
	return true;
}

static bool unescape_octal(char **src, char **dst)
{
	char *q = *src;
	u8 num;

	if (!isodigit(*q))
		return false;
	num = (*q++) & 7;
	/* Up to three digits, each further one only while the byte can hold it. */
	while (num < 32 && isodigit(*q) && q - *src < 3) {
		num <<= 3;
		num += (*q++) & 7;
	}
	*(*dst)++ = (char)num;
	*src = q;
	return true;
}

static bool unescape_hex(char **src, char **dst)
{
	char *q = *src;
	int digit;
	u8 num;

	if (*q++ != 'x')
		return false;
	digit = hex_to_bin(*q++);
	if (digit < 0)
		return false;
	num = (u8)digit;
	digit = hex_to_bin(*q);
	if (digit >= 0) {
		q++;
		num = (u8)((num << 4) | digit);
	}
	*(*dst)++ = (char)num;
	*src = q;
	return true;
}

static bool unescape_special(char **src, char **dst)
{
	char c;

	switch (**src) {
	case '"': c = '"'; break;
	case '\\': c = '\\'; break;
	case 'a': c = '\a'; break;
	case 'e': c = '\033'; break;
	default: return false;
	}
	*(*dst)++ = c;
	*src += 1;
	return true;
}

extern "C" int string_unescape(char *src, char *dst, size_t size, unsigned int flags)
{
	char *out = dst;

	/* size 0 wraps to no limit here. */
	while (*src && --size) {
		if (src[0] == '\\' && src[1] != '\0' && size > 1) {
			src++;
			size--;
			if ((flags & UNESCAPE_SPACE) && unescape_space(&src, &out))
				continue;
			if ((flags & UNESCAPE_OCTAL) && unescape_octal(&src, &out))
				continue;
			if ((flags & UNESCAPE_HEX) && unescape_hex(&src, &out))
				continue;
			if ((flags & UNESCAPE_SPECIAL) && unescape_special(&src, &out))
				continue;
			*out++ = '\\';
		}
		*out++ = *src++;
	}
	*out = '\0';
	return out - dst;
}
EXPORT_SYMBOL(string_unescape);

/* Appends one byte, counting it even when it does not fit. */
static inline void escape_put(char **dst, char *end, char c)
{
	if (*dst < end)
		**dst = c;
	++*dst;
}

static bool escape_space(unsigned char c, char **dst, char *end)
{
	char to;

	switch (c) {
	case '\n': to = 'n'; break;
	case '\r': to = 'r'; break;
	case '\t': to = 't'; break;
	case '\v': to = 'v'; break;
	case '\f': to = 'f'; break;
	default: return false;
	}
	escape_put(dst, end, '\\');
	escape_put(dst, end, to);
	return true;
}

static bool escape_special(unsigned char c, char **dst, char *end)
{
	char to;

	switch (c) {
	case '\\': to = '\\'; break;
	case '\a': to = 'a'; break;
	case '\033': to = 'e'; break;
	default: return false;
	}
	escape_put(dst, end, '\\');
	escape_put(dst, end, to);
	return true;
}

static bool escape_null(unsigned char c, char **dst, char *end)
{
	if (c)
		return false;
	escape_put(dst, end, '\\');
	escape_put(dst, end, '0');
	return true;
}

static void escape_octal(unsigned char c, char **dst, char *end)
{
	escape_put(dst, end, '\\');
	escape_put(dst, end, (char)('0' + ((c >> 6) & 07)));
	escape_put(dst, end, (char)('0' + ((c >> 3) & 07)));
	escape_put(dst, end, (char)('0' + (c & 07)));
}

static void escape_hex(unsigned char c, char **dst, char *end)
{
	escape_put(dst, end, '\\');
	escape_put(dst, end, 'x');
	escape_put(dst, end, hex_asc_hi(c));
	escape_put(dst, end, hex_asc_lo(c));
}

extern "C" int string_escape_mem(const char *src, size_t isz, char *dst, size_t osz,
				 unsigned int flags, const char *only)
{
	char *p = dst;
	char *end = p + osz;
	bool is_dict = only && *only;

	while (isz--) {
		unsigned char c = *src++;

		/* The NUL ending only is not one of its characters. */
		bool candidate = !((flags & ESCAPE_NP) && isprint(c)) &&
				 !(is_dict && (c == '\0' || !strchr(only, c)));
		if (candidate) {
			if ((flags & ESCAPE_SPACE) && escape_space(c, &p, end))
				continue;
			if ((flags & ESCAPE_SPECIAL) && escape_special(c, &p, end))
				continue;
			if ((flags & ESCAPE_NULL) && escape_null(c, &p, end))
				continue;
			if (flags & ESCAPE_OCTAL) {
				escape_octal(c, &p, end);
				continue;
			}
			if (flags & ESCAPE_HEX) {
				escape_hex(c, &p, end);
				continue;
			}
		}
		escape_put(&p, end, (char)c);
	}
	return p - dst;
}
EXPORT_SYMBOL(string_escape_mem);
