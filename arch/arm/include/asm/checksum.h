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
/* len and proto in network byte order. */
__wsum __csum_ipv6_magic(const void *saddr, const void *daddr, u32 len, u32 proto,
			 __wsum sum);

__END_DECLS

#endif
