/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Internals of the formatting engine shared by its parts: the decoded
 * conversion and the writers. Each writer takes the current position and the
 * end, stores only below the end and returns the position advanced by the
 * full length, so lengths stay exact when the buffer is too small.
 */
#ifndef _LIB_VSPRINTF_H
#define _LIB_VSPRINTF_H

#include <norva/types.h>
#include <norva/compiler.h>
#include <norva/stdarg.h>
#include <norva/ctype.h>
#include <norva/limits.h>
#include <norva/stddef.h>

enum format_type {
	FORMAT_TYPE_NONE,
	FORMAT_TYPE_WIDTH,
	FORMAT_TYPE_PRECISION,
	FORMAT_TYPE_CHAR,
	FORMAT_TYPE_STR,
	FORMAT_TYPE_PTR,
	FORMAT_TYPE_PERCENT_CHAR,
	FORMAT_TYPE_INVALID,
	FORMAT_TYPE_LONG_LONG,
	FORMAT_TYPE_ULONG,
	FORMAT_TYPE_LONG,
	FORMAT_TYPE_UBYTE,
	FORMAT_TYPE_BYTE,
	FORMAT_TYPE_USHORT,
	FORMAT_TYPE_SHORT,
	FORMAT_TYPE_UINT,
	FORMAT_TYPE_INT,
	FORMAT_TYPE_SIZE_T,
	FORMAT_TYPE_PTRDIFF,
};

#define SIGN 0x01
#define LEFT 0x02
#define PLUS 0x04
#define SPACE 0x08
#define ZEROPAD 0x10 /* '0' - ' ' */
#define SMALL 0x20   /* the ASCII case bit */
#define SPECIAL 0x40

#define FIELD_WIDTH_MAX ((1 << 23) - 1)
#define PRECISION_MAX ((1 << 15) - 1)

struct printf_spec {
	unsigned int type : 8;
	signed int field_width : 24;
	unsigned int flags : 8;
	unsigned int base : 8;
	signed int precision : 16;
} __packed;
static_assert(sizeof(struct printf_spec) == 8, "printf_spec is 8 bytes");

/* Pointers below this are NULL or small error values: never dereferenced. */
#define PRINTF_BAD_PTR 4096

int format_decode(const char *fmt, struct printf_spec *spec);
char *number(char *buf, char *end, unsigned long long num, struct printf_spec spec);
char *string(char *buf, char *end, const char *s, struct printf_spec spec);
char *string_nocheck(char *buf, char *end, const char *s, struct printf_spec spec);
char *widen_string(char *buf, int n, char *end, struct printf_spec spec);
char *special_hex_number(char *buf, char *end, unsigned long long num, int size);
char *pointer_string(char *buf, char *end, const void *ptr, struct printf_spec spec);
char *pointer(const char *fmt, char *buf, char *end, void *ptr, struct printf_spec spec);
char *put_field_char(char *str, char *end, unsigned char c, struct printf_spec spec);
char *put_literal(char *str, char *end, const char *text, size_t len);
/* Stores the NUL after the text, or in the last byte when it was cut. */
void terminate(size_t size, char *str, char *end);
void set_field_width(struct printf_spec *spec, int width);
void set_precision(struct printf_spec *spec, int prec);

/*
 * Positions run on past the end to count the full length, so they are
 * moved and compared as integers: a position carried beyond the top of
 * memory wraps round instead of overflowing a pointer. A buffer and a full
 * length are each at most INT_MAX bytes, so a position is before the end
 * exactly when end - pos, modulo the address space, is 1 to INT_MAX.
 */
static inline char *pos_add(char *pos, ptrdiff_t n)
{
	return (char *)((unsigned long)pos + (unsigned long)n);
}

/* The length from start to pos. */
static inline size_t pos_diff(const char *pos, const char *start)
{
	return (unsigned long)pos - (unsigned long)start;
}

/* Bytes that can still be stored at pos: 0 once pos has reached end. */
static inline size_t room_left(const char *pos, const char *end)
{
	size_t room = pos_diff(end, pos);

	return room <= (size_t)INT_MAX ? room : 0;
}

static inline char *put_char(char *buf, char *end, char c)
{
	if (room_left(buf, end))
		*buf = c;
	return pos_add(buf, 1);
}

/* The end pointer of a buffer of size bytes, clipped at the top of memory. */
static inline char *buffer_end(char *buf, size_t size)
{
	unsigned long b = (unsigned long)buf;

	if (b + size < b)
		return (char *)~0UL;
	return (char *)(b + size);
}

extern const struct printf_spec default_str_spec;
extern const struct printf_spec default_dec_spec;
extern const struct printf_spec default_flag_spec;

/*
 * The engine over a source of arguments: a va_list for vsnprintf, the
 * packed words for bstr_printf. A source gives get<T>() for each argument
 * kind, str() for a %s argument and ptr() for a %p conversion.
 */
template <class Args> int format_engine(char *buf, size_t size, const char *fmt, Args &args)
{
	struct printf_spec spec = {};
	char *str = buf;
	char *end = buffer_end(buf, size);

	while (*fmt) {
		const char *old_fmt = fmt;
		int read = format_decode(fmt, &spec);

		fmt += read;
		switch (spec.type) {
		case FORMAT_TYPE_NONE:
			str = put_literal(str, end, old_fmt, read);
			break;
		case FORMAT_TYPE_WIDTH:
			set_field_width(&spec, args.template get<int>());
			break;
		case FORMAT_TYPE_PRECISION:
			set_precision(&spec, args.template get<int>());
			break;
		case FORMAT_TYPE_CHAR:
			str = put_field_char(str, end, args.template get<unsigned char>(), spec);
			break;
		case FORMAT_TYPE_STR:
			str = string(str, end, args.str(), spec);
			break;
		case FORMAT_TYPE_PTR:
			str = args.ptr(fmt, str, end, spec);
			/* The letters and digits after 'p' belong to the conversion. */
			while (isalnum(*fmt))
				fmt++;
			break;
		case FORMAT_TYPE_PERCENT_CHAR:
			str = put_char(str, end, '%');
			break;
		case FORMAT_TYPE_INVALID:
			/* The remaining arguments can no longer be matched up. */
			goto out;
		default: {
			unsigned long long num;

			switch (spec.type) {
			case FORMAT_TYPE_LONG_LONG:
				num = args.template get<long long>();
				break;
			case FORMAT_TYPE_ULONG:
				num = args.template get<unsigned long>();
				break;
			case FORMAT_TYPE_LONG:
				num = args.template get<long>();
				break;
			case FORMAT_TYPE_SIZE_T:
				if (spec.flags & SIGN)
					num = args.template get<ssize_t>();
				else
					num = args.template get<size_t>();
				break;
			case FORMAT_TYPE_PTRDIFF:
				num = args.template get<ptrdiff_t>();
				break;
			case FORMAT_TYPE_UBYTE:
				num = args.template get<unsigned char>();
				break;
			case FORMAT_TYPE_BYTE:
				num = args.template get<signed char>();
				break;
			case FORMAT_TYPE_USHORT:
				num = args.template get<unsigned short>();
				break;
			case FORMAT_TYPE_SHORT:
				num = args.template get<short>();
				break;
			case FORMAT_TYPE_INT:
				num = args.template get<int>();
				break;
			default:
				num = args.template get<unsigned int>();
			}
			str = number(str, end, num, spec);
		}
		}
	}
out:
	terminate(size, str, end);
	return pos_diff(str, buf);
}

#endif
