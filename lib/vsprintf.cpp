// SPDX-License-Identifier: GPL-2.0
/*
 * The formatting engine: vsnprintf and its wrappers, the format decoder and
 * the number and string writers. Pointer conversions are vsprintf_ptr.cpp.
 */
#include <norva/sprintf.h>
#include <norva/string.h>
#include <norva/ctype.h>
#include <norva/kernel.h>
#include <norva/bug.h>
#include <norva/export.h>
#include <norva/limits.h>

#include "vsprintf.h"

extern "C" {
const char hex_asc[] = "0123456789abcdef";
EXPORT_SYMBOL(hex_asc);
const char hex_asc_upper[] = "0123456789ABCDEF";
EXPORT_SYMBOL(hex_asc_upper);
}

const struct printf_spec default_str_spec = {
	.type = 0, .field_width = -1, .flags = 0, .base = 0, .precision = -1,
};
const struct printf_spec default_dec_spec = {
	.type = 0, .field_width = -1, .flags = 0, .base = 10, .precision = -1,
};
const struct printf_spec default_flag_spec = {
	.type = 0, .field_width = -1, .flags = SPECIAL | SMALL, .base = 16, .precision = -1,
};

/* Entry k: the units digit of k, then its tens digit (reverse order). */
struct decpair_table {
	char d[100][2];
};
static constexpr decpair_table make_decpair()
{
	decpair_table t{};
	for (int k = 0; k < 100; k++) {
		t.d[k][0] = '0' + k % 10;
		t.d[k][1] = '0' + k / 10;
	}
	return t;
}
static constexpr decpair_table decpair = make_decpair();

static inline char *put_pair(char *buf, unsigned int k)
{
	buf[0] = decpair.d[k][0];
	buf[1] = decpair.d[k][1];
	return buf + 2;
}

/* Unsigned decimal digits of an int-sized value, in reverse order. */
static int skip_atoi(const char **s)
{
	unsigned int i = 0;

	do {
		i = i * 10 + *((*s)++) - '0';
	} while (isdigit(**s));
	return (int)i;
}

/* r < 10^8: its digits in reverse, without leading zeros. */
static char *put_dec_trunc8(char *buf, unsigned int r)
{
	unsigned int q;

	if (r < 100)
		goto out_r;
	q = ((u64)r * 0x28f5c29) >> 32; /* r / 100 */
	buf = put_pair(buf, r - 100 * q);
	if (q < 100)
		goto out_q;
	r = ((u64)q * 0x28f5c29) >> 32;
	buf = put_pair(buf, q - 100 * r);
	if (r < 100)
		goto out_r;
	q = (r * 0x147b) >> 19; /* r < 10^4 */
	buf = put_pair(buf, r - 100 * q);
out_q:
	r = q;
out_r:
	buf[0] = decpair.d[r][0];
	buf[1] = decpair.d[r][1];
	return buf + (r < 10 ? 1 : 2);
}

/* r < 10^4: exactly four digits in reverse. */
static char *put_dec_full4(char *buf, unsigned int r)
{
	unsigned int q = (r * 0x147b) >> 19;

	buf = put_pair(buf, r - 100 * q);
	return put_pair(buf, q);
}

/* Writes q mod 10000 as four digits and returns q / 10000. */
static unsigned int put_dec_helper4(char *buf, unsigned int q)
{
	unsigned int d = ((u64)q * 0x346dc5d7) >> 43;

	put_dec_full4(buf, q - d * 10000);
	return d;
}

/*
 * All digits of n in reverse order without 64-bit division: n is split into
 * 16-bit pieces whose weights 2^16, 2^32 and 2^48 are spelt in base 10000.
 */
static char *put_dec(char *buf, unsigned long long n)
{
	u32 d3, d2, d1, q, h;

	if (n < 100000000)
		return put_dec_trunc8(buf, (unsigned int)n);

	d1 = ((u32)n >> 16);
	h = (n >> 32);
	d2 = h & 0xffff;
	d3 = h >> 16;

	q = 656 * d3 + 7296 * d2 + 5536 * d1 + ((u32)n & 0xffff);
	q = put_dec_helper4(buf, q);
	q += 7671 * d3 + 9496 * d2 + 6 * d1;
	q = put_dec_helper4(buf + 4, q);
	q += 4749 * d3 + 42 * d2;
	q = put_dec_helper4(buf + 8, q);
	q += 281 * d3;
	buf += 12;
	if (q)
		buf = put_dec_trunc8(buf, q);
	else
		while (buf[-1] == '0')
			--buf;
	return buf;
}

extern "C" int num_to_str(char *buf, int size, unsigned long long num, unsigned int width)
{
	char tmp[sizeof(num) * 3] __aligned(2);
	int idx, len;

	if (num <= 9) {
		tmp[0] = '0' + num;
		len = 1;
	} else {
		len = put_dec(tmp, num) - tmp;
	}
	if (len > size || width > (unsigned int)size)
		return 0;
	if (width > (unsigned int)len) {
		width = width - len;
		for (idx = 0; idx < (int)width; idx++)
			buf[idx] = ' ';
	} else {
		width = 0;
	}
	for (idx = 0; idx < len; ++idx)
		buf[idx + width] = tmp[len - idx - 1];
	return len + width;
}
EXPORT_SYMBOL(num_to_str);

char *number(char *buf, char *end, unsigned long long num, struct printf_spec spec)
{
	char tmp[3 * sizeof(num)] __aligned(2);
	char sign;
	char locase;
	int need_pfx = ((spec.flags & SPECIAL) && spec.base != 10);
	int i;
	bool is_zero = num == 0LL;
	int field_width = spec.field_width;
	int precision = spec.precision;
	unsigned int flags = spec.flags;

	locase = (flags & SMALL);
	if (flags & LEFT)
		flags &= ~ZEROPAD;
	sign = 0;
	if (flags & SIGN) {
		if ((signed long long)num < 0) {
			sign = '-';
			num = -num;
			field_width--;
		} else if (flags & PLUS) {
			sign = '+';
			field_width--;
		} else if (flags & SPACE) {
			sign = ' ';
			field_width--;
		}
	}
	if (need_pfx) {
		if (spec.base == 16)
			field_width -= 2;
		else if (!is_zero)
			field_width--;
	}

	i = 0;
	if (num < spec.base) {
		tmp[i++] = hex_asc_upper[num] | locase;
	} else if (spec.base != 10) {
		int mask = spec.base - 1;
		int shift = spec.base == 16 ? 4 : 3;

		do {
			tmp[i++] = (hex_asc_upper[((unsigned char)num) & mask] | locase);
			num >>= shift;
		} while (num);
	} else {
		i = put_dec(tmp, num) - tmp;
	}

	if (i > precision)
		precision = i;
	field_width -= precision;
	if (!(flags & (ZEROPAD | LEFT))) {
		while (--field_width >= 0)
			buf = put_char(buf, end, ' ');
	}
	if (sign)
		buf = put_char(buf, end, sign);
	if (need_pfx) {
		if (spec.base == 16 || !is_zero)
			buf = put_char(buf, end, '0');
		if (spec.base == 16)
			buf = put_char(buf, end, 'X' | locase);
	}
	if (!(flags & LEFT)) {
		char c = ' ' + (flags & ZEROPAD);

		while (--field_width >= 0)
			buf = put_char(buf, end, c);
	}
	while (i <= --precision)
		buf = put_char(buf, end, '0');
	while (--i >= 0)
		buf = put_char(buf, end, tmp[i]);
	while (--field_width >= 0)
		buf = put_char(buf, end, ' ');
	return buf;
}

char *special_hex_number(char *buf, char *end, unsigned long long num, int size)
{
	struct printf_spec spec;

	spec.type = FORMAT_TYPE_PTR;
	spec.field_width = 2 + 2 * size; /* "0x" and two digits a byte */
	spec.flags = SPECIAL | SMALL | ZEROPAD;
	spec.base = 16;
	spec.precision = -1;
	return number(buf, end, num, spec);
}

/* Moves len written bytes right by spaces within the buffer, blanks before. */
static void move_right(char *buf, char *end, unsigned int len, unsigned int spaces)
{
	size_t size = room_left(buf, end);

	if (!size)
		return;
	if (size <= spaces) {
		memset(buf, ' ', size);
		return;
	}
	if (len) {
		if (len > size - spaces)
			len = size - spaces;
		memmove(buf + spaces, buf, len);
	}
	memset(buf, ' ', spaces);
}

char *widen_string(char *buf, int n, char *end, struct printf_spec spec)
{
	unsigned int spaces;

	if (likely(n >= spec.field_width))
		return buf;
	spaces = spec.field_width - n;
	if (!(spec.flags & LEFT)) {
		move_right(pos_add(buf, -n), end, n, spaces);
		return pos_add(buf, spaces);
	}
	while (spaces--)
		buf = put_char(buf, end, ' ');
	return buf;
}

char *string_nocheck(char *buf, char *end, const char *s, struct printf_spec spec)
{
	int len = 0;
	/* Without a precision the string is taken whole. */
	unsigned int lim = spec.precision < 0 ? ~0u : (unsigned int)spec.precision;

	while (lim--) {
		char c = *s++;

		if (!c)
			break;
		buf = put_char(buf, end, c);
		++len;
	}
	return widen_string(buf, len, end, spec);
}

char *string(char *buf, char *end, const char *s, struct printf_spec spec)
{
	if ((unsigned long)s < PRINTF_BAD_PTR)
		s = "(null)";
	return string_nocheck(buf, end, s, spec);
}

char *pointer_string(char *buf, char *end, const void *ptr, struct printf_spec spec)
{
	spec.base = 16;
	spec.flags |= SMALL;
	if (spec.field_width == -1) {
		spec.field_width = 2 * sizeof(ptr);
		spec.flags |= ZEROPAD;
	}
	return number(buf, end, (unsigned long)ptr, spec);
}

int format_decode(const char *fmt, struct printf_spec *spec)
{
	const char *start = fmt;
	char qualifier;

	/* A '*' width or precision read by the caller is finished first. */
	if (spec->type == FORMAT_TYPE_WIDTH) {
		if (spec->field_width < 0) {
			spec->field_width = -spec->field_width;
			spec->flags |= LEFT;
		}
		spec->type = FORMAT_TYPE_NONE;
		goto precision;
	}
	if (spec->type == FORMAT_TYPE_PRECISION) {
		if (spec->precision < 0)
			spec->precision = 0;
		spec->type = FORMAT_TYPE_NONE;
		goto qualifier;
	}

	spec->type = FORMAT_TYPE_NONE;
	for (; *fmt; ++fmt)
		if (*fmt == '%')
			break;
	if (fmt != start || !*fmt)
		return fmt - start;

	spec->flags = 0;
	while (1) {
		bool found = true;

		++fmt;
		switch (*fmt) {
		case '-': spec->flags |= LEFT; break;
		case '+': spec->flags |= PLUS; break;
		case ' ': spec->flags |= SPACE; break;
		case '#': spec->flags |= SPECIAL; break;
		case '0': spec->flags |= ZEROPAD; break;
		default: found = false;
		}
		if (!found)
			break;
	}

	spec->field_width = -1;
	if (isdigit(*fmt)) {
		spec->field_width = skip_atoi(&fmt);
	} else if (*fmt == '*') {
		spec->type = FORMAT_TYPE_WIDTH;
		return ++fmt - start;
	}

precision:
	spec->precision = -1;
	if (*fmt == '.') {
		++fmt;
		if (isdigit(*fmt)) {
			spec->precision = skip_atoi(&fmt);
			if (spec->precision < 0)
				spec->precision = 0;
		} else if (*fmt == '*') {
			spec->type = FORMAT_TYPE_PRECISION;
			return ++fmt - start;
		}
	}

qualifier:
	qualifier = 0;
	if (*fmt == 'h' || _tolower(*fmt) == 'l' || *fmt == 'z' || *fmt == 't') {
		qualifier = *fmt++;
		if (unlikely(qualifier == *fmt)) {
			if (qualifier == 'l') {
				qualifier = 'L';
				++fmt;
			} else if (qualifier == 'h') {
				qualifier = 'H';
				++fmt;
			}
		}
	}

	spec->base = 10;
	switch (*fmt) {
	case 'c':
		spec->type = FORMAT_TYPE_CHAR;
		return ++fmt - start;
	case 's':
		spec->type = FORMAT_TYPE_STR;
		return ++fmt - start;
	case 'p':
		spec->type = FORMAT_TYPE_PTR;
		return ++fmt - start;
	case '%':
		spec->type = FORMAT_TYPE_PERCENT_CHAR;
		return ++fmt - start;
	case 'o':
		spec->base = 8;
		break;
	case 'x':
		spec->flags |= SMALL;
		fallthrough;
	case 'X':
		spec->base = 16;
		break;
	case 'd':
	case 'i':
		spec->flags |= SIGN;
		break;
	case 'u':
		break;
	default:
		WARN_ONCE(1, "Please remove unsupported %%%c in format string\n", *fmt);
		spec->type = FORMAT_TYPE_INVALID;
		return fmt - start;
	}

	if (qualifier == 'L')
		spec->type = FORMAT_TYPE_LONG_LONG;
	else if (qualifier == 'l')
		spec->type = FORMAT_TYPE_ULONG + (spec->flags & SIGN);
	else if (qualifier == 'z')
		spec->type = FORMAT_TYPE_SIZE_T;
	else if (qualifier == 't')
		spec->type = FORMAT_TYPE_PTRDIFF;
	else if (qualifier == 'H')
		spec->type = FORMAT_TYPE_UBYTE + (spec->flags & SIGN);
	else if (qualifier == 'h')
		spec->type = FORMAT_TYPE_USHORT + (spec->flags & SIGN);
	else
		spec->type = FORMAT_TYPE_UINT + (spec->flags & SIGN);
	return ++fmt - start;
}

void set_field_width(struct printf_spec *spec, int width)
{
	spec->field_width = width;
	if (WARN_ONCE(spec->field_width != width, "field width %d too large", width))
		spec->field_width = clamp(width, -FIELD_WIDTH_MAX, FIELD_WIDTH_MAX);
}

void set_precision(struct printf_spec *spec, int prec)
{
	spec->precision = prec;
	if (WARN_ONCE(spec->precision != prec, "precision %d too large", prec))
		spec->precision = clamp(prec, 0, PRECISION_MAX);
}

/* The %c conversion: the byte padded to the width. */
char *put_field_char(char *str, char *end, unsigned char c, struct printf_spec spec)
{
	int width = spec.field_width;

	if (!(spec.flags & LEFT))
		while (--width > 0)
			str = put_char(str, end, ' ');
	str = put_char(str, end, c);
	while (--width > 0)
		str = put_char(str, end, ' ');
	return str;
}

/* Copies text as far as it fits; advances by all of it. */
char *put_literal(char *str, char *end, const char *text, size_t len)
{
	size_t room = room_left(str, end);

	if (room)
		memcpy(str, text, len < room ? len : room);
	return pos_add(str, len);
}

/* Terminates the output: after the text, or in the buffer's last byte. */
void terminate(size_t size, char *str, char *end)
{
	if (size > 0) {
		if (room_left(str, end))
			*str = '\0';
		else
			end[-1] = '\0';
	}
}

/* Arguments from a variable argument list; narrow kinds are passed as int. */
struct va_args {
	va_list ap;

	template <typename T> T get()
	{
		if constexpr (sizeof(T) < sizeof(int))
			return (T)va_arg(ap, int);
		else
			return va_arg(ap, T);
	}
	const char *str() { return va_arg(ap, const char *); }
	char *ptr(const char *fmt, char *str, char *end, struct printf_spec spec)
	{
		return pointer(fmt, str, end, va_arg(ap, void *), spec);
	}
};

extern "C" int vsnprintf(char *buf, size_t size, const char *fmt, va_list args)
{
	struct va_args source;
	int ret;

	if (WARN_ON_ONCE(size > INT_MAX))
		return 0;
	va_copy(source.ap, args);
	ret = format_engine(buf, size, fmt, source);
	va_end(source.ap);
	return ret;
}
EXPORT_SYMBOL(vsnprintf);

extern "C" int vscnprintf(char *buf, size_t size, const char *fmt, va_list args)
{
	int i;

	if (unlikely(!size))
		return 0;
	i = vsnprintf(buf, size, fmt, args);
	if (likely(i < (int)size))
		return i;
	return size - 1;
}
EXPORT_SYMBOL(vscnprintf);

extern "C" int snprintf(char *buf, size_t size, const char *fmt, ...)
{
	va_list args;
	int i;

	va_start(args, fmt);
	i = vsnprintf(buf, size, fmt, args);
	va_end(args);
	return i;
}
EXPORT_SYMBOL(snprintf);

extern "C" int scnprintf(char *buf, size_t size, const char *fmt, ...)
{
	va_list args;
	int i;

	va_start(args, fmt);
	i = vscnprintf(buf, size, fmt, args);
	va_end(args);
	return i;
}
EXPORT_SYMBOL(scnprintf);

extern "C" int vsprintf(char *buf, const char *fmt, va_list args)
{
	return vsnprintf(buf, INT_MAX, fmt, args);
}
EXPORT_SYMBOL(vsprintf);

extern "C" int sprintf(char *buf, const char *fmt, ...)
{
	va_list args;
	int i;

	va_start(args, fmt);
	i = vsnprintf(buf, INT_MAX, fmt, args);
	va_end(args);
	return i;
}
EXPORT_SYMBOL(sprintf);
