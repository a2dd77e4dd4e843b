// SPDX-License-Identifier: GPL-2.0
/*
 * Two-phase formatting: vbin_printf packs a call's arguments into 32-bit
 * words (strings and pointer extensions that read memory are captured as
 * text), bstr_printf renders the text later from the format and the words.
 */
#include <norva/sprintf.h>
#include <norva/string.h>
#include <norva/ctype.h>
#include <norva/kernel.h>
#include <norva/bug.h>
#include <norva/export.h>
#include <norva/limits.h>

#include "vsprintf.h"

/* Extensions stored as the pointer value: safe to format later. */
static bool ptr_saved_as_value(const char *fmt)
{
	switch (*fmt) {
	case 'S':
	case 's':
	case 'F':
	case 'f':
	case 'x':
	case 'K':
		return true;
	}
	return !isalnum(*fmt);
}

/* Stores a value at the next position aligned to its size (64-bit values
 * as two words, low first, word aligned) if it fits wholly. */
template <typename T> static char *save_arg(char *str, char *end, T value)
{
	if (sizeof(T) == 8) {
		unsigned long long v = (unsigned long long)value;

		str = PTR_ALIGN(str, sizeof(u32));
		if (room_left(str, end) >= 8) {
			((u32 *)str)[0] = (u32)v;
			((u32 *)str)[1] = (u32)(v >> 32);
		}
	} else {
		str = PTR_ALIGN(str, sizeof(T));
		if (room_left(str, end) >= sizeof(T))
			*(T *)str = value;
	}
	return pos_add(str, sizeof(T));
}

extern "C" int vbin_printf(u32 *bin_buf, size_t size, const char *fmt, va_list args)
{
	struct printf_spec spec = {};
	char *str, *end;

	/* Positions are integers as in the engine; no packing needs more than INT_MAX bytes. */
	str = (char *)bin_buf;
	end = buffer_end(str, min_t(size_t, size, INT_MAX / sizeof(u32)) * sizeof(u32));

	while (*fmt) {
		int read = format_decode(fmt, &spec);

		fmt += read;
		switch (spec.type) {
		case FORMAT_TYPE_NONE:
		case FORMAT_TYPE_PERCENT_CHAR:
			break;
		case FORMAT_TYPE_INVALID:
			goto out;
		case FORMAT_TYPE_WIDTH:
		case FORMAT_TYPE_PRECISION: {
			int width = va_arg(args, int);

			str = save_arg<int>(str, end, width);
			/* %*ph, %*pb and the like take their length from it. */
			if (*fmt == 'p')
				set_field_width(&spec, width);
			break;
		}
		case FORMAT_TYPE_CHAR:
			str = save_arg<char>(str, end, (char)va_arg(args, int));
			break;
		case FORMAT_TYPE_STR: {
			const char *save_str = va_arg(args, char *);
			size_t len;

			if ((unsigned long)save_str > (unsigned long)-PRINTF_BAD_PTR ||
			    (unsigned long)save_str < PRINTF_BAD_PTR)
				save_str = "(null)";
			len = strlen(save_str) + 1;
			if (room_left(str, end) > len)
				memcpy(str, save_str, len);
			str = pos_add(str, len);
			break;
		}
		case FORMAT_TYPE_PTR:
			if (ptr_saved_as_value(fmt)) {
				str = save_arg<void *>(str, end, va_arg(args, void *));
				break;
			}
			/* Everything that reads memory is formatted now. */
			str = pointer(fmt, str, end, va_arg(args, void *), spec);
			if (room_left(str, end))
				*str = '\0';
			else if (size)
				end[-1] = '\0';
			str = pos_add(str, 1);
			while (isalnum(*fmt))
				fmt++;
			break;
		default:
			switch (spec.type) {
			case FORMAT_TYPE_LONG_LONG:
				str = save_arg<long long>(str, end, va_arg(args, long long));
				break;
			case FORMAT_TYPE_ULONG:
			case FORMAT_TYPE_LONG:
				str = save_arg<unsigned long>(str, end, va_arg(args, unsigned long));
				break;
			case FORMAT_TYPE_SIZE_T:
				str = save_arg<size_t>(str, end, va_arg(args, size_t));
				break;
			case FORMAT_TYPE_PTRDIFF:
				str = save_arg<ptrdiff_t>(str, end, va_arg(args, ptrdiff_t));
				break;
			case FORMAT_TYPE_UBYTE:
			case FORMAT_TYPE_BYTE:
				str = save_arg<char>(str, end, (char)va_arg(args, int));
				break;
			case FORMAT_TYPE_USHORT:
			case FORMAT_TYPE_SHORT:
				str = save_arg<short>(str, end, (short)va_arg(args, int));
				break;
			default:
				str = save_arg<int>(str, end, va_arg(args, int));
			}
		}
	}
out:
	return pos_diff(PTR_ALIGN(str, sizeof(u32)), (const char *)bin_buf) / sizeof(u32);
}
EXPORT_SYMBOL(vbin_printf);

extern "C" int bprintf(u32 *bin_buf, size_t size, const char *fmt, ...)
{
	va_list args;
	int ret;

	va_start(args, fmt);
	ret = vbin_printf(bin_buf, size, fmt, args);
	va_end(args);
	return ret;
}
EXPORT_SYMBOL(bprintf);

/* Arguments read back from the packed words, with the alignment each was
 * saved with (64-bit values as two words, low first). */
struct bin_args {
	const char *args;

	template <typename T> T get()
	{
		T value;

		if (sizeof(T) == 8) {
			args = PTR_ALIGN(args, sizeof(u32));
			value = (T)(((const u32 *)args)[0] |
				    ((unsigned long long)((const u32 *)args)[1] << 32));
		} else {
			args = PTR_ALIGN(args, sizeof(T));
			value = *(const T *)args;
		}
		args += sizeof(T);
		return value;
	}
	/* A string is stored in place with its NUL. */
	const char *str()
	{
		const char *s = args;

		args += strlen(s) + 1;
		return s;
	}
	char *ptr(const char *fmt, char *str, char *end, struct printf_spec spec)
	{
		if (ptr_saved_as_value(fmt))
			return pointer(fmt, str, end, get<void *>(), spec);
		/* Formatted at packing time: copy what fits, count it all. */
		size_t len = strlen(args);

		str = put_literal(str, end, args, len);
		args += len + 1;
		return str;
	}
};

extern "C" int bstr_printf(char *buf, size_t size, const char *fmt, const u32 *bin_buf)
{
	struct bin_args source = {(const char *)bin_buf};

	if (WARN_ON_ONCE(size > INT_MAX))
		return 0;
	return format_engine(buf, size, fmt, source);
}
EXPORT_SYMBOL(bstr_printf);
