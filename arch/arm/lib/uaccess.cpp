// SPDX-License-Identifier: GPL-2.0
/*
 * Copies between kernel and user memory, portable form: the range is checked
 * against the thread's address limit; the tuned routines, whose faults are
 * fixed up through the exception table, replace these.
 */
#include <norva/string.h>
#include <asm/thread_info.h>
#include <asm/uaccess.h>

/* True when [addr, addr + size) lies below the thread's limit (KERNEL_DS: all). */
static bool access_ok_range(const void __user *addr, unsigned long size)
{
	unsigned long limit = current_thread_info()->addr_limit;
	unsigned long a = (unsigned long)addr;

	if (limit == KERNEL_DS)
		return true;
	return a < limit && size <= limit - a;
}

extern "C" {

unsigned long copy_from_user(void *to, const void __user *from, unsigned long n)
{
	if (!access_ok_range(from, n)) {
		memset(to, 0, n);
		return n;
	}
	memcpy(to, (const void *)from, n);
	return 0;
}

unsigned long copy_to_user(void __user *to, const void *from, unsigned long n)
{
	if (!access_ok_range(to, n))
		return n;
	memcpy((void *)to, from, n);
	return 0;
}

unsigned long clear_user(void __user *to, unsigned long n)
{
	if (!access_ok_range(to, n))
		return n;
	memset((void *)to, 0, n);
	return 0;
}

} /* extern "C" */
