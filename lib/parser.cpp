// SPDX-License-Identifier: GPL-2.0
/* Matching of option strings against token tables, and wildcard matching. */
#include <norva/ctype.h>
#include <norva/export.h>
#include <norva/kstrtox.h>
#include <norva/parser.h>
#include <norva/string.h>

/*
 * Whether s matches the whole pattern p, filling args for its holes. A NULL
 * pattern (the table's last row) matches anything.
 */
static bool match_one(char *s, const char *p, substring_t args[])
{
	int argc = 0;

	if (!p)
		return true;

	for (;;) {
		long len = -1;
		const char *meta = strchr(p, '%');
		if (!meta)
			return strcmp(p, s) == 0;
		if (strncmp(p, s, meta - p))
			return false;
		s += meta - p;
		p = meta + 1;

		if (isdigit(*p)) {
			len = (long)simple_strtoul(p, (char **)&p, 10);
		} else if (*p == '%') {
			if (*s++ != '%')
				return false;
			p++;
			continue;
		}

		if (argc >= MAX_OPT_ARGS)
			return false;

		args[argc].from = s;
		switch (*p++) {
		case 's': {
			size_t str_len = strlen(s);
			if (str_len == 0)
				return false;
			if (len == -1 || (size_t)len > str_len)
				len = (long)str_len;
			args[argc].to = s + len;
			break;
		}
		case 'd':
			simple_strtol(s, &args[argc].to, 0);
			goto num;
		case 'u':
			simple_strtoul(s, &args[argc].to, 0);
			goto num;
		case 'o':
			simple_strtoul(s, &args[argc].to, 8);
			goto num;
		case 'x':
			simple_strtoul(s, &args[argc].to, 16);
		num:
			if (args[argc].to == args[argc].from)
				return false;
			break;
		default:
			return false;
		}
		s = args[argc].to;
		argc++;
	}
}

extern "C" int match_token(char *s, const match_table_t table, substring_t args[])
{
	const struct match_token *p;

	for (p = table; !match_one(s, p->pattern, args); p++)
		;
	return p->token;
}
EXPORT_SYMBOL(match_token);

extern "C" bool match_wildcard(const char *pattern, const char *str)
{
	const char *s = str;
	const char *p = pattern;
	bool star = false;

	while (*s) {
		switch (*p) {
		case '?':
			s++;
			p++;
			break;
		case '*':
			star = true;
			str = s;
			if (!*++p)
				return true;
			pattern = p;
			break;
		default:
			if (*s == *p) {
				s++;
				p++;
			} else {
				/* Retry from the last '*', one character further. */
				if (!star)
					return false;
				str++;
				s = str;
				p = pattern;
			}
			break;
		}
	}

	if (*p == '*')
		++p;
	return !*p;
}
EXPORT_SYMBOL(match_wildcard);

extern "C" size_t match_strlcpy(char *dest, const substring_t *src, size_t size)
{
	size_t ret = src->to - src->from;

	if (size) {
		size_t len = ret >= size ? size - 1 : ret;
		memcpy(dest, src->from, len);
		dest[len] = '\0';
	}
	return ret;
}
EXPORT_SYMBOL(match_strlcpy);
