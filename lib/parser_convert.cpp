// SPDX-License-Identifier: GPL-2.0
/*
 * Conversion of the pieces that match_token found. A piece is not
 * terminated inside the option string, so each conversion works on a
 * temporary copy.
 */
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/kstrtox.h>
#include <norva/parser.h>
#include <norva/slab.h>
#include <norva/string.h>

extern "C" char *match_strdup(const substring_t *s)
{
	size_t len = s->to - s->from;
	char *p = (char *)kmalloc(len + 1, GFP_KERNEL);

	if (p) {
		memcpy(p, s->from, len);
		p[len] = '\0';
	}
	return p;
}
EXPORT_SYMBOL(match_strdup);

static int match_number(substring_t *s, int *result, unsigned int base)
{
	char *buf = match_strdup(s);
	char *endp;
	int ret = 0;

	if (!buf)
		return -ENOMEM;
	long val = simple_strtol(buf, &endp, base);
	if (endp == buf)
		ret = -EINVAL;
	else
		*result = (int)val;
	kfree(buf);
	return ret;
}

extern "C" int match_int(substring_t *s, int *result)
{
	return match_number(s, result, 0);
}
EXPORT_SYMBOL(match_int);

extern "C" int match_octal(substring_t *s, int *result)
{
	return match_number(s, result, 8);
}
EXPORT_SYMBOL(match_octal);

extern "C" int match_hex(substring_t *s, int *result)
{
	return match_number(s, result, 16);
}
EXPORT_SYMBOL(match_hex);

extern "C" int match_u64(substring_t *s, u64 *result)
{
	char *buf = match_strdup(s);
	unsigned long long val;

	if (!buf)
		return -ENOMEM;
	int ret = kstrtoull(buf, 0, &val);
	if (!ret)
		*result = val;
	kfree(buf);
	return ret;
}
EXPORT_SYMBOL(match_u64);
