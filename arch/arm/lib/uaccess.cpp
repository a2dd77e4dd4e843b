// SPDX-License-Identifier: GPL-2.0
/*
 * Copies between kernel and user memory: the range is checked against the
 * thread's address limit before the raw routines of uaccess.S run; those
 * turn a fault into the count of bytes not copied.
 */
#include <norva/string.h>
#include <asm/thread_info.h>
#include <asm/uaccess.h>

/*
 * True when [addr, addr + size) ends at or below the thread's limit without
 * passing 2^32; the kernel limit admits every range.
 */
static bool access_ok_range(const void __user *addr, unsigned long size)
{
	unsigned long limit = current_thread_info()->addr_limit;
	unsigned long a = (unsigned long)addr;

	if (limit == KERNEL_DS)
		return true;
	return a + size >= a && a + size <= limit;
}

extern "C" {

unsigned long _copy_from_user(void *to, const void __user *from, unsigned long n)
{
	unsigned long left = n;

	if (access_ok_range(from, n))
		left = raw_copy_from_user(to, from, n);
	/* A short copy leaves no stale kernel data behind. */
	if (left)
		memset((char *)to + (n - left), 0, left);
	return left;
}

unsigned long _copy_to_user(void __user *to, const void *from, unsigned long n)
{
	if (!access_ok_range(to, n))
		return n;
	return raw_copy_to_user(to, from, n);
}

unsigned long clear_user(void __user *to, unsigned long n)
{
	if (!access_ok_range(to, n))
		return n;
	return __clear_user(to, n);
}

} /* extern "C" */
