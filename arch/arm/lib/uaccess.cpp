// SPDX-License-Identifier: GPL-2.0
/*
 * Copies between kernel and user memory: the range is checked against the
 * thread's address limit before the raw routines of uaccess.S run; those
 * turn a fault into the count of bytes not copied.
 */
#include <norva/string.h>
#include <asm/thread_info.h>
#include <asm/uaccess.h>


extern "C" {

unsigned long _copy_from_user(void *to, const void __user *from, unsigned long n)
{
	unsigned long left = n;

	if (access_ok(from, n))
		left = raw_copy_from_user(to, from, n);
	/* A short copy leaves no stale kernel data behind. */
	if (left)
		memset((char *)to + (n - left), 0, left);
	return left;
}

unsigned long _copy_to_user(void __user *to, const void *from, unsigned long n)
{
	if (!access_ok(to, n))
		return n;
	return raw_copy_to_user(to, from, n);
}

unsigned long clear_user(void __user *to, unsigned long n)
{
	if (!access_ok(to, n))
		return n;
	return __clear_user(to, n);
}

} /* extern "C" */
