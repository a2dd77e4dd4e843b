/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The small helpers that nearly every kernel source uses. Arithmetic,
 * min/max and the sorting and search helpers are declared in their own
 * headers and gathered here.
 */
#ifndef _NORVA_KERNEL_H
#define _NORVA_KERNEL_H

#include <norva/compiler.h>
#include <norva/types.h>
#include <norva/stddef.h>
#include <norva/stdarg.h>
#include <norva/limits.h>
#include <norva/bits.h>
#include <norva/err.h>
#include <norva/printk.h>
#include <norva/bug.h>

#define ARRAY_SIZE(arr) (sizeof(arr) / sizeof((arr)[0]))

#define __ALIGN_KERNEL_MASK(x, mask) (((x) + (mask)) & ~(mask))
#define __ALIGN_KERNEL(x, a) __ALIGN_KERNEL_MASK(x, (__typeof__(x))(a)-1)
#define ALIGN(x, a) __ALIGN_KERNEL((x), (a))
#define ALIGN_DOWN(x, a) __ALIGN_KERNEL((x) - ((a)-1), (a))
#define PTR_ALIGN(p, a) ((__typeof__(p))ALIGN((unsigned long)(p), (a)))
#define IS_ALIGNED(x, a) (((x) & ((__typeof__(x))(a)-1)) == 0)

#define DIV_ROUND_UP(n, d) (((n) + (d)-1) / (d))
#define round_up(x, y) ((((x)-1) | ((__typeof__(x))((y)-1))) + 1)
#define round_down(x, y) ((x) & ~((__typeof__(x))((y)-1)))
#define roundup(x, y) ((((x) + ((y)-1)) / (y)) * (y))
#define rounddown(x, y) ((x) - ((x) % (y)))

#define upper_32_bits(n) ((u32)(((n) >> 16) >> 16))
#define lower_32_bits(n) ((u32)(n))

/*
 * The structure that embeds a member, from the member's address.
 */
#define container_of(ptr, type, member) \
	((type *)(void *)((char *)(ptr)-offsetof(type, member)))

#define min(x, y) ((x) < (y) ? (x) : (y))
#define max(x, y) ((x) > (y) ? (x) : (y))
#define min_t(type, x, y) ((type)(x) < (type)(y) ? (type)(x) : (type)(y))
#define max_t(type, x, y) ((type)(x) > (type)(y) ? (type)(x) : (type)(y))
#define clamp(val, lo, hi) min(max(val, lo), hi)
#define clamp_t(type, val, lo, hi) min_t(type, max_t(type, val, lo), hi)

#define swap(a, b)                     \
	do {                               \
		__typeof__(a) __tmp = (a);     \
		(a) = (b);                     \
		(b) = __tmp;                   \
	} while (0)

__BEGIN_DECLS
__printf(1, 2) __noreturn __cold void panic(const char *fmt, ...);
__END_DECLS

#endif /* _NORVA_KERNEL_H */
