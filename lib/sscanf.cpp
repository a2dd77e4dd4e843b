// SPDX-License-Identifier: GPL-2.0
/*
 * Formatted input: vsscanf and sscanf. Scanning stops at the first
 * mismatch; the result is the number of conversions assigned.
 */
#include <norva/sprintf.h>
#include <norva/string.h>
#include <norva/ctype.h>
#include <norva/kernel.h>
#include <norva/export.h>
#include <norva/limits.h>
#include <norva/kstrtox.h>

/* A field width: digits, taken without overflow traps. */
static int scan_width(const char **s)
{
	unsigned int i = 0;

	while (isdigit(**s)) {
		if (i < 0x10000000u)
			i = i * 10 + (**s - '0');
		(*s)++;
	}
	return i > 0x7fffffffu ? 0x7fffffff : (int)i;
}

static inline void set_member(u32 *set, unsigned char c)
{
	set[c / 32] |= 1u << (c % 32);
}

static inline bool in_set(const u32 *set, unsigned char c)
{
	return (set[c / 32] >> (c % 32)) & 1;
}

static bool digit_for_base(char c, unsigned int base)
{
	switch (base) {
	case 16:
		return isxdigit(c);
	case 8:
		return isdigit(c) && c <= '7';
	default: /* 10, and 0 ('i') which must start with a decimal digit */
		return isdigit(c);
	}
}

extern "C" int vsscanf(const char *buf, const char *fmt, va_list args)
{
	const char *str = buf;
	char *next;
	int num = 0;

	while (*fmt) {
		char qualifier;
		unsigned int base;
		int field_width;
		bool is_sign;
		unsigned long long val;

		/* White space matches any amount of white space, none included. */
		if (isspace(*fmt)) {
			fmt = skip_spaces(++fmt);
			str = skip_spaces(str);
		}
		if (*fmt != '%' && *fmt) {
			if (*fmt++ != *str++)
				break;
			continue;
		}
		if (!*fmt)
			break;
		++fmt;

		/* A suppressed conversion skips a word of the input. */
		if (*fmt == '*') {
			if (!*str)
				break;
			while (!isspace(*fmt) && *fmt != '%' && *fmt)
				if (*fmt++ == '[')
					return num;
			while (!isspace(*str) && *str)
				str++;
			continue;
		}

		field_width = -1;
		if (isdigit(*fmt)) {
			field_width = scan_width(&fmt);
			if (field_width <= 0)
				break;
		}

		qualifier = 0;
		if (*fmt == 'h' || _tolower(*fmt) == 'l' || *fmt == 'z') {
			qualifier = *fmt++;
			if (qualifier == *fmt) {
				if (qualifier == 'h') {
					qualifier = 'H';
					fmt++;
				} else if (qualifier == 'l') {
					qualifier = 'L';
					fmt++;
				}
			}
		}
		if (!*fmt)
			break;

		if (*fmt == 'n') {
			*va_arg(args, int *) = str - buf;
			++fmt;
			continue;
		}
		if (!*str)
			break;

		base = 10;
		is_sign = false;
		switch (*fmt++) {
		case 'c': {
			char *s = va_arg(args, char *);

			if (field_width == -1)
				field_width = 1;
			do {
				*s++ = *str++;
			} while (--field_width > 0 && *str);
			num++;
			continue;
		}
		case 's': {
			char *s = va_arg(args, char *);

			if (field_width == -1)
				field_width = SHRT_MAX;
			str = skip_spaces(str);
			while (*str && !isspace(*str) && field_width--)
				*s++ = *str++;
			*s = '\0';
			num++;
			continue;
		}
		case '[': {
			char *s = va_arg(args, char *);
			u32 set[256 / 32] = {};
			unsigned int len = 0;
			bool negate = (*fmt == '^');

			if (field_width == -1)
				return num;
			if (negate)
				++fmt;
			for (; *fmt && *fmt != ']'; ++fmt, ++len)
				set_member(set, *fmt);
			if (!*fmt || !len)
				return num;
			++fmt;
			if (negate) {
				for (unsigned int i = 0; i < ARRAY_SIZE(set); i++)
					set[i] = ~set[i];
				set[0] &= ~1u; /* never NUL */
			}
			if (!in_set(set, *str))
				return num;
			while (in_set(set, *str) && field_width--)
				*s++ = *str++;
			*s = '\0';
			++num;
			continue;
		}
		case 'o':
			base = 8;
			break;
		case 'x':
		case 'X':
			base = 16;
			break;
		case 'i':
			base = 0;
			fallthrough;
		case 'd':
			is_sign = true;
			fallthrough;
		case 'u':
			break;
		case '%':
			if (*str++ != '%')
				return num;
			continue;
		default:
			return num;
		}

		str = skip_spaces(str);
		{
			const char *digits = str;
			size_t max_chars = field_width > 0 ? (size_t)field_width : INT_MAX;
			bool negative = false;

			if (is_sign && *digits == '-') {
				if (field_width == 1)
					break;
				negative = true;
				digits++;
				max_chars--;
			}
			if (!*digits || !digit_for_base(*digits, base))
				break;
			val = simple_strntoull(digits, &next, base, max_chars);
			if (negative)
				val = -val;
		}

		switch (qualifier) {
		case 'H':
			*va_arg(args, unsigned char *) = (unsigned char)val;
			break;
		case 'h':
			*va_arg(args, unsigned short *) = (unsigned short)val;
			break;
		case 'l':
			*va_arg(args, unsigned long *) = (unsigned long)val;
			break;
		case 'L':
			*va_arg(args, unsigned long long *) = val;
			break;
		case 'z':
			*va_arg(args, size_t *) = (size_t)val;
			break;
		default:
			*va_arg(args, unsigned int *) = (unsigned int)val;
			break;
		}
		str = next;
		num++;
	}
	return num;
}
EXPORT_SYMBOL(vsscanf);

extern "C" int sscanf(const char *buf, const char *fmt, ...)
{
	va_list args;
	int i;

	va_start(args, fmt);
	i = vsscanf(buf, fmt, args);
	va_end(args);
	return i;
}
EXPORT_SYMBOL(sscanf);
