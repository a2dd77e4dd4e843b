// SPDX-License-Identifier: GPL-2.0
/* Parsing of boot-option values and of the boot command line's words. */
#include <norva/cmdline.h>
#include <norva/ctype.h>
#include <norva/export.h>
#include <norva/kstrtox.h>
#include <norva/string.h>

extern "C" int get_option(char **str, int *pint)
{
	char *cur = *str;

	if (!cur || !*cur)
		return 0;
	*pint = (int)simple_strtol(cur, str, 0);
	if (cur == *str)
		return 0;
	if (**str == ',') {
		(*str)++;
		return 2;
	}
	if (**str == '-')
		return 3;
	return 1;
}
EXPORT_SYMBOL(get_option);

extern "C" char *get_options(const char *str, int nints, int *ints)
{
	char *cur = (char *)str;
	int i = 1;

	while (i < nints) {
		int res = get_option(&cur, ints + i);
		if (res == 0)
			break;
		if (res == 3) {
			/*
			 * lo-hi: store lo .. hi-1 as far as room remains; hi is
			 * parsed by the next round as an ordinary item. Only
			 * what was stored is counted, so ints[0] never claims
			 * more entries than the array holds.
			 */
			int lo = ints[i];
			int hi = (int)simple_strtol(++cur, nullptr, 0);
			if (hi < lo)
				break;
			for (int x = lo; x < hi && i < nints; x++)
				ints[i++] = x;
			continue;
		}
		i++;
		if (res == 1)
			break;
	}
	ints[0] = i - 1;
	return cur;
}
EXPORT_SYMBOL(get_options);

extern "C" unsigned long long memparse(const char *ptr, char **retptr)
{
	char *endptr;
	unsigned long long ret = simple_strtoull(ptr, &endptr, 0);
	unsigned int shift;

	switch (*endptr) {
	case 'E': case 'e': shift = 60; break;
	case 'P': case 'p': shift = 50; break;
	case 'T': case 't': shift = 40; break;
	case 'G': case 'g': shift = 30; break;
	case 'M': case 'm': shift = 20; break;
	case 'K': case 'k': shift = 10; break;
	default: shift = 0; break;
	}
	if (shift) {
		ret <<= shift;
		endptr++;
	}
	if (retptr)
		*retptr = endptr;
	return ret;
}
EXPORT_SYMBOL(memparse);

extern "C" bool parse_option_str(const char *str, const char *option)
{
	size_t len = strlen(option);

	while (*str) {
		if (!strncmp(str, option, len)) {
			str += len;
			if (!*str || *str == ',')
				return true;
		}
		while (*str && *str != ',')
			str++;
		if (*str == ',')
			str++;
	}
	return false;
}

extern "C" char *next_arg(char *args, char **param, char **val)
{
	unsigned int i, equals = 0;
	bool in_quote = false, quoted = false;

	if (*args == '"') {
		args++;
		in_quote = quoted = true;
	}

	for (i = 0; args[i]; i++) {
		if (isspace(args[i]) && !in_quote)
			break;
		/* An '=' as the very first character belongs to the name. */
		if (equals == 0 && args[i] == '=')
			equals = i;
		if (args[i] == '"')
			in_quote = !in_quote;
	}

	*param = args;
	if (!equals) {
		*val = nullptr;
	} else {
		args[equals] = '\0';
		*val = args + equals + 1;
		/* The value's quotes are not part of it. */
		if (**val == '"') {
			(*val)++;
			if (args[i - 1] == '"')
				args[i - 1] = '\0';
		}
	}
	if (quoted && i > 0 && args[i - 1] == '"')
		args[i - 1] = '\0';

	char *next;
	if (args[i]) {
		args[i] = '\0';
		next = args + i + 1;
	} else {
		next = args + i;
	}
	return skip_spaces(next);
}
