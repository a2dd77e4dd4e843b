/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Copies between kernel and user memory. Block copies return the number of
 * bytes not copied (0 when everything arrived); a short copy_from_user
 * zero-fills the rest of the kernel buffer.
 */
#ifndef _ASM_ARM_UACCESS_H
#define _ASM_ARM_UACCESS_H

#include <norva/compiler.h>
#include <norva/thread_info.h>
#include <asm/thread_info.h>

/*
 * True when [addr, addr + size) ends at or below the thread's limit without
 * passing 2^32; the kernel limit admits every range.
 */
static inline bool access_ok(const void __user *addr, unsigned long size)
{
	unsigned long limit = current_thread_info()->addr_limit;
	unsigned long a = (unsigned long)addr;

	if (limit == KERNEL_DS)
		return true;
	return a + size >= a && a + size <= limit;
}

__BEGIN_DECLS

/*
 * The raw routines: no range check of their own (the callers make it); a
 * fault returns the bytes not copied, or the whole count for a clear.
 */
unsigned long arm_copy_from_user(void *to, const void __user *from, unsigned long n);
unsigned long arm_copy_to_user(void __user *to, const void *from, unsigned long n);
unsigned long arm_clear_user(void __user *addr, unsigned long n);

/* The range-checked copies: the range must lie below the thread's address limit. */
unsigned long _copy_from_user(void *to, const void __user *from, unsigned long n);
unsigned long _copy_to_user(void __user *to, const void *from, unsigned long n);
unsigned long clear_user(void __user *to, unsigned long n);

/* Every copy checks the kernel buffer first (hardened copies), then the range. */
static __always_inline unsigned long copy_from_user(void *to, const void __user *from,
						    unsigned long n)
{
	check_object_size(to, n, false);
	return _copy_from_user(to, from, n);
}

static __always_inline unsigned long copy_to_user(void __user *to, const void *from,
						  unsigned long n)
{
	check_object_size(from, n, true);
	return _copy_to_user(to, from, n);
}

/*
 * The same copies without the range check, for callers that checked the
 * whole range earlier; __copy_from_user does not zero-fill a short copy.
 */
static inline unsigned long raw_copy_from_user(void *to, const void __user *from,
					       unsigned long n)
{
	return arm_copy_from_user(to, from, n);
}

static inline unsigned long raw_copy_to_user(void __user *to, const void *from,
					     unsigned long n)
{
	return arm_copy_to_user(to, from, n);
}

static __always_inline unsigned long __copy_from_user(void *to, const void __user *from,
						      unsigned long n)
{
	check_object_size(to, n, false);
	return raw_copy_from_user(to, from, n);
}

static __always_inline unsigned long __copy_to_user(void __user *to, const void *from,
						    unsigned long n)
{
	check_object_size(from, n, true);
	return raw_copy_to_user(to, from, n);
}

static inline unsigned long __clear_user(void __user *addr, unsigned long n)
{
	return arm_clear_user(addr, n);
}

/*
 * User strings, read a word at a time within min(count, limit - src).
 * strncpy_from_user: the string's length (its NUL is copied too), count
 * when no NUL came within count bytes, -EFAULT on a fault or when the limit
 * came first; 0 for count <= 0. strnlen_user: the length including the NUL,
 * count + 1 when longer, 0 on a fault, at the limit or for count <= 0.
 */
long strncpy_from_user(char *dst, const char __user *src, long count);
long strnlen_user(const char __user *str, long count);

__END_DECLS

#endif /* _ASM_ARM_UACCESS_H */
