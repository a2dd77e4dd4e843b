// SPDX-License-Identifier: GPL-2.0
/*
 * Number parsing: the strict kstrto* family (whole string, errors reported,
 * nothing stored on failure) and the lenient simple_strto* family (leading
 * number, end position reported, overflow ignored).
 */
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/kstrtox.h>
#include <norva/limits.h>

/* Lower-cases a letter; only ever compared against 'a'..'f' and 'x'. */
static inline unsigned int lower(char c)
{
	return (unsigned char)c | 0x20;
}

/* The value of a digit 0-9 or a-f in either case; NOT_DIGIT for anything else. */
#define NOT_DIGIT (~0U)

static inline unsigned int digit_value(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	unsigned int l = lower(c);
	if (l >= 'a' && l <= 'f')
		return l - 'a' + 10;
	return NOT_DIGIT;
}

extern "C" const char *_parse_integer_fixup_radix(const char *s, unsigned int *base)
{
	if (*base == 0) {
		if (s[0] == '0') {
			if (lower(s[1]) == 'x' && digit_value(s[2]) != NOT_DIGIT)
				*base = 16;
			else
				*base = 8;
		} else {
			*base = 10;
		}
	}
	if (*base == 16 && s[0] == '0' && lower(s[1]) == 'x')
		s += 2;
	return s;
}

extern "C" unsigned int _parse_integer_limit(const char *s, unsigned int base,
					     unsigned long long *p, size_t max_chars)
{
	unsigned long long res = 0;
	unsigned int rv = 0;

	while (max_chars--) {
		unsigned int val = digit_value(*s);
		if (val >= base)
			break;
		/*
		 * Only a value with one of its top four bits set can overflow
		 * when multiplied by a base of at most 16 and a digit added.
		 */
		if (unlikely(res >> 60)) {
			unsigned long long t;
			if (__builtin_mul_overflow(res, (unsigned long long)base, &t) ||
			    __builtin_add_overflow(t, (unsigned long long)val, &t))
				rv |= KSTRTOX_OVERFLOW;
		}
		res = res * base + val;
		rv++;
		s++;
	}
	*p = res;
	return rv;
}

extern "C" unsigned int _parse_integer(const char *s, unsigned int base, unsigned long long *p)
{
	return _parse_integer_limit(s, base, p, 0x7fffffff);
}

/* The common strict core: digits, then one optional newline, then the end. */
static int _kstrtoull(const char *s, unsigned int base, unsigned long long *res)
{
	unsigned long long tmp;
	unsigned int rv;

	s = _parse_integer_fixup_radix(s, &base);
	rv = _parse_integer(s, base, &tmp);
	if (rv & KSTRTOX_OVERFLOW)
		return -ERANGE;
	if (rv == 0)
		return -EINVAL;
	s += rv;
	if (*s == '\n')
		s++;
	if (*s)
		return -EINVAL;
	*res = tmp;
	return 0;
}

extern "C" int kstrtoull(const char *s, unsigned int base, unsigned long long *res)
{
	if (s[0] == '+')
		s++;
	return _kstrtoull(s, base, res);
}
EXPORT_SYMBOL(kstrtoull);

extern "C" int kstrtoll(const char *s, unsigned int base, long long *res)
{
	unsigned long long tmp;
	int rv;

	if (s[0] == '-') {
		rv = _kstrtoull(s + 1, base, &tmp);
		if (rv < 0)
			return rv;
		/* Magnitudes up to 2^63 only; -0 is 0. */
		if (tmp > (1ULL << 63))
			return -ERANGE;
		*res = (long long)(0 - tmp);
	} else {
		rv = kstrtoull(s, base, &tmp);
		if (rv < 0)
			return rv;
		if (tmp > (unsigned long long)LLONG_MAX)
			return -ERANGE;
		*res = (long long)tmp;
	}
	return 0;
}
EXPORT_SYMBOL(kstrtoll);

/* Range-checked narrowing of the 64-bit parsers into a smaller type. */
template <typename T> static int kstrtou_narrow(const char *s, unsigned int base, T *res)
{
	unsigned long long tmp;
	int rv = kstrtoull(s, base, &tmp);
	if (rv < 0)
		return rv;
	if (tmp != (unsigned long long)(T)tmp)
		return -ERANGE;
	*res = (T)tmp;
	return 0;
}

template <typename T> static int kstrtos_narrow(const char *s, unsigned int base, T *res)
{
	long long tmp;
	int rv = kstrtoll(s, base, &tmp);
	if (rv < 0)
		return rv;
	if (tmp != (long long)(T)tmp)
		return -ERANGE;
	*res = (T)tmp;
	return 0;
}

#define DEFINE_KSTRTO_NARROW(name, type, narrow)                           \
	extern "C" int name(const char *s, unsigned int base, type *res)   \
	{                                                                  \
		return narrow(s, base, res);                               \
	}                                                                  \
	EXPORT_SYMBOL(name)

DEFINE_KSTRTO_NARROW(_kstrtoul, unsigned long, kstrtou_narrow);
DEFINE_KSTRTO_NARROW(_kstrtol, long, kstrtos_narrow);
DEFINE_KSTRTO_NARROW(kstrtouint, unsigned int, kstrtou_narrow);
DEFINE_KSTRTO_NARROW(kstrtoint, int, kstrtos_narrow);
DEFINE_KSTRTO_NARROW(kstrtou16, u16, kstrtou_narrow);
DEFINE_KSTRTO_NARROW(kstrtos16, s16, kstrtos_narrow);
DEFINE_KSTRTO_NARROW(kstrtou8, u8, kstrtou_narrow);
DEFINE_KSTRTO_NARROW(kstrtos8, s8, kstrtos_narrow);

extern "C" int kstrtobool(const char *s, bool *res)
{
	if (!s)
		return -EINVAL;

	switch (s[0]) {
	case 'y':
	case 'Y':
	case '1':
		*res = true;
		return 0;
	case 'n':
	case 'N':
	case '0':
		*res = false;
		return 0;
	case 'o':
	case 'O':
		switch (s[1]) {
		case 'n':
		case 'N':
			*res = true;
			return 0;
		case 'f':
		case 'F':
			*res = false;
			return 0;
		default:
			break;
		}
		break;
	default:
		break;
	}
	return -EINVAL;
}
EXPORT_SYMBOL(kstrtobool);

extern "C" unsigned long long simple_strntoull(const char *startp, char **endp,
					       unsigned int base, size_t max_chars)
{
	const char *cp = _parse_integer_fixup_radix(startp, &base);
	size_t prefix_chars = cp - startp;
	unsigned long long result;

	if (prefix_chars < max_chars) {
		unsigned int rv = _parse_integer_limit(cp, base, &result, max_chars - prefix_chars);
		cp += rv & ~KSTRTOX_OVERFLOW;
	} else {
		/* The field cannot hold the prefix and a digit: skip it. */
		cp = startp + max_chars;
		result = 0;
	}
	if (endp)
		*endp = (char *)cp;
	return result;
}

extern "C" unsigned long long simple_strtoull(const char *cp, char **endp, unsigned int base)
{
	return simple_strntoull(cp, endp, base, 0x7fffffff);
}
EXPORT_SYMBOL(simple_strtoull);

extern "C" unsigned long simple_strtoul(const char *cp, char **endp, unsigned int base)
{
	return (unsigned long)simple_strtoull(cp, endp, base);
}
EXPORT_SYMBOL(simple_strtoul);

/*
 * A '-' with nothing converted after it is no number: the end position
 * stays at the sign, so callers that check it see that nothing was parsed
 * (rather than taking a lone "-" for 0).
 */
static unsigned long long strtoull_after_sign(const char *cp, char **endp, unsigned int base)
{
	char *end;
	unsigned long long v = simple_strtoull(cp + 1, &end, base);

	if (endp)
		*endp = end == cp + 1 ? (char *)cp : end;
	return v;
}

extern "C" long long simple_strtoll(const char *cp, char **endp, unsigned int base)
{
	if (*cp == '-')
		return (long long)(0 - strtoull_after_sign(cp, endp, base));
	return (long long)simple_strtoull(cp, endp, base);
}
EXPORT_SYMBOL(simple_strtoll);

extern "C" long simple_strtol(const char *cp, char **endp, unsigned int base)
{
	if (*cp == '-')
		return (long)(0 - (unsigned long)strtoull_after_sign(cp, endp, base));
	return (long)simple_strtoul(cp, endp, base);
}
EXPORT_SYMBOL(simple_strtol);
