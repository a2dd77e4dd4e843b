/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Number parsing.
 *
 * Strict parsers (kstrto*): the whole string must be one number, optionally
 * followed by one newline. They return 0 and store the value, or return
 * -EINVAL (no digits, junk, bad boolean) or -ERANGE (does not fit) and store
 * nothing. The _from_user forms copy a bounded prefix of a user buffer first
 * and may also return -EFAULT.
 *
 * Lenient parsers (simple_strto*): parse a leading number, report where it
 * stopped through endp, and wrap silently on overflow.
 *
 * Base 0 detects the radix from a "0x"/"0X" (hexadecimal) or "0" (octal)
 * prefix; any base from 2 to 16 is accepted.
 */
#ifndef _NORVA_KSTRTOX_H
#define _NORVA_KSTRTOX_H

#include <norva/compiler.h>
#include <norva/types.h>

/* Bit 31 of _parse_integer's result: the value overflowed 64 bits. */
#define KSTRTOX_OVERFLOW (1U << 31)

__BEGIN_DECLS

/* Skips a radix prefix and fixes up *base (0 means detect). */
const char *_parse_integer_fixup_radix(const char *s, unsigned int *base);
/*
 * Accumulates at most max_chars digits of s into *res; returns the number of
 * characters used, with KSTRTOX_OVERFLOW set when the value overflowed.
 */
unsigned int _parse_integer_limit(const char *s, unsigned int base, unsigned long long *res,
				  size_t max_chars);
unsigned int _parse_integer(const char *s, unsigned int base, unsigned long long *res);

[[nodiscard]] int kstrtoull(const char *s, unsigned int base, unsigned long long *res);
[[nodiscard]] int kstrtoll(const char *s, unsigned int base, long long *res);
[[nodiscard]] int _kstrtoul(const char *s, unsigned int base, unsigned long *res);
[[nodiscard]] int _kstrtol(const char *s, unsigned int base, long *res);
[[nodiscard]] int kstrtouint(const char *s, unsigned int base, unsigned int *res);
[[nodiscard]] int kstrtoint(const char *s, unsigned int base, int *res);
[[nodiscard]] int kstrtou16(const char *s, unsigned int base, u16 *res);
[[nodiscard]] int kstrtos16(const char *s, unsigned int base, s16 *res);
[[nodiscard]] int kstrtou8(const char *s, unsigned int base, u8 *res);
[[nodiscard]] int kstrtos8(const char *s, unsigned int base, s8 *res);
/* 1/y/Y/on true, 0/n/N/off false (first characters decide), else -EINVAL. */
[[nodiscard]] int kstrtobool(const char *s, bool *res);

/*
 * Parse the first count bytes of a user buffer (at most the longest valid
 * text for the type: sign, one digit per bit, newline). -EFAULT when the
 * copy fails; -EINVAL when the text goes on past that limit without ending.
 */
[[nodiscard]] int kstrtoull_from_user(const char __user *s, size_t count, unsigned int base,
				      unsigned long long *res);
[[nodiscard]] int kstrtoll_from_user(const char __user *s, size_t count, unsigned int base,
				     long long *res);
[[nodiscard]] int kstrtoul_from_user(const char __user *s, size_t count, unsigned int base,
				     unsigned long *res);
[[nodiscard]] int kstrtol_from_user(const char __user *s, size_t count, unsigned int base,
				    long *res);
[[nodiscard]] int kstrtouint_from_user(const char __user *s, size_t count, unsigned int base,
				       unsigned int *res);
[[nodiscard]] int kstrtoint_from_user(const char __user *s, size_t count, unsigned int base,
				      int *res);
[[nodiscard]] int kstrtou16_from_user(const char __user *s, size_t count, unsigned int base,
				      u16 *res);
[[nodiscard]] int kstrtos16_from_user(const char __user *s, size_t count, unsigned int base,
				      s16 *res);
[[nodiscard]] int kstrtou8_from_user(const char __user *s, size_t count, unsigned int base,
				     u8 *res);
[[nodiscard]] int kstrtos8_from_user(const char __user *s, size_t count, unsigned int base,
				     s8 *res);
[[nodiscard]] int kstrtobool_from_user(const char __user *s, size_t count, bool *res);

unsigned long long simple_strtoull(const char *cp, char **endp, unsigned int base);
unsigned long simple_strtoul(const char *cp, char **endp, unsigned int base);
long long simple_strtoll(const char *cp, char **endp, unsigned int base);
long simple_strtol(const char *cp, char **endp, unsigned int base);
/* simple_strtoull reading at most max_chars characters, prefix included. */
unsigned long long simple_strntoull(const char *cp, char **endp, unsigned int base,
				    size_t max_chars);

__END_DECLS

/* long is 32 bits wide here, so these are the 32-bit parsers. */
[[nodiscard]] static inline int kstrtoul(const char *s, unsigned int base, unsigned long *res)
{
	return _kstrtoul(s, base, res);
}

[[nodiscard]] static inline int kstrtol(const char *s, unsigned int base, long *res)
{
	return _kstrtol(s, base, res);
}

#endif /* _NORVA_KSTRTOX_H */
