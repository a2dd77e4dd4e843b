/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Internet checksum primitives. Each returns a 32-bit partial sum (the
 * one's-complement sum of little-endian 32-bit words) that callers combine
 * and fold to 16 bits.
 */
#ifndef _ASM_ARM_CHECKSUM_H
#define _ASM_ARM_CHECKSUM_H

#include <norva/compiler.h>
#include <norva/types.h>

__BEGIN_DECLS

__wsum csum_partial(const void *buf, int len, __wsum sum);
/* Copies len bytes from src to dst and returns sum + those bytes. */
__wsum csum_partial_copy_nocheck(const void *src, void *dst, int len, __wsum sum);
/*
 * As csum_partial_copy_nocheck with src in user memory; callers check the
 * range first (a source past the address limit faults). On a fault *err_ptr = -EFAULT, the whole of dst is
 * zeroed and the result is 0; *err_ptr is untouched on success.
 */
__wsum csum_partial_copy_from_user(const void __user *src, void *dst, int len, __wsum sum,
				   int *err_ptr);
/* len and proto in network byte order. */
__wsum __csum_ipv6_magic(const void *saddr, const void *daddr, u32 len, u32 proto,
			 __wsum sum);

__END_DECLS

#endif
