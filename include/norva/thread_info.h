/* SPDX-License-Identifier: GPL-2.0 */
/*
 * What every user copy checks of the kernel side: the hardened object-size
 * check of the buffer, for a count not fixed at build time.
 */
#ifndef _NORVA_THREAD_INFO_H
#define _NORVA_THREAD_INFO_H

#include <norva/compiler.h>

__BEGIN_DECLS
/*
 * Hardened user copies: the kernel range [ptr, ptr + n) of a copy to user
 * space (to_user) or from it must be a legitimate object; a rejected range
 * is reported and stops with a BUG.
 */
void __check_object_size(const void *ptr, unsigned long n, bool to_user);
__END_DECLS

static __always_inline void check_object_size(const void *ptr, unsigned long n, bool to_user)
{
	if (!__builtin_constant_p(n))
		__check_object_size(ptr, n, to_user);
}

#endif /* _NORVA_THREAD_INFO_H */
