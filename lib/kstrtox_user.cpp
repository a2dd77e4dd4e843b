// SPDX-License-Identifier: GPL-2.0
/*
 * The strict number parsers for text written by user space: the write is
 * copied into a stack buffer sized for the longest valid text of the type
 * (a sign, one binary digit per bit, a newline) and parsed there.
 */
#include <asm/uaccess.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/kstrtox.h>

/*
 * Copies the first count bytes of a user buffer into buf (of limit + 1
 * bytes) and terminates them. A write longer than limit whose copied part
 * holds no NUL goes on past what can be judged: it is rejected rather than
 * parsed by its first bytes only.
 */
static int copy_user_text(char *buf, size_t limit, const char __user *s, size_t count,
			  bool whole)
{
	size_t n = count < limit ? count : limit;

	if (copy_from_user(buf, s, n))
		return -EFAULT;
	buf[n] = '\0';
	if (whole && count > limit) {
		for (size_t i = 0; i < n; i++)
			if (buf[i] == '\0')
				return 0;
		return -EINVAL;
	}
	return 0;
}

/* The longest valid text for a type of the given number of bits. */
#define USER_TEXT_MAX(bits) (1 + (bits) + 1)

#define DEFINE_KSTRTO_FROM_USER(name, parser, type, bits)                              \
	extern "C" int name(const char __user *s, size_t count, unsigned int base,     \
			    type *res)                                                 \
	{                                                                              \
		char buf[USER_TEXT_MAX(bits) + 1];                                     \
		int rv = copy_user_text(buf, USER_TEXT_MAX(bits), s, count, true);     \
		if (rv)                                                                \
			return rv;                                                     \
		return parser(buf, base, res);                                         \
	}                                                                              \
	EXPORT_SYMBOL(name)

DEFINE_KSTRTO_FROM_USER(kstrtoull_from_user, kstrtoull, unsigned long long, 64);
DEFINE_KSTRTO_FROM_USER(kstrtoll_from_user, kstrtoll, long long, 64);
DEFINE_KSTRTO_FROM_USER(kstrtoul_from_user, kstrtoul, unsigned long, 32);
DEFINE_KSTRTO_FROM_USER(kstrtol_from_user, kstrtol, long, 32);
DEFINE_KSTRTO_FROM_USER(kstrtouint_from_user, kstrtouint, unsigned int, 32);
DEFINE_KSTRTO_FROM_USER(kstrtoint_from_user, kstrtoint, int, 32);
DEFINE_KSTRTO_FROM_USER(kstrtou16_from_user, kstrtou16, u16, 16);
DEFINE_KSTRTO_FROM_USER(kstrtos16_from_user, kstrtos16, s16, 16);
DEFINE_KSTRTO_FROM_USER(kstrtou8_from_user, kstrtou8, u8, 8);
DEFINE_KSTRTO_FROM_USER(kstrtos8_from_user, kstrtos8, s8, 8);

/*
 * A boolean is decided by its first one or two characters and the rest is
 * ignored by kstrtobool itself, so three bytes are all that is read.
 */
extern "C" int kstrtobool_from_user(const char __user *s, size_t count, bool *res)
{
	char buf[4];
	int rv = copy_user_text(buf, 3, s, count, false);
	if (rv)
		return rv;
	return kstrtobool(buf, res);
}
EXPORT_SYMBOL(kstrtobool_from_user);
