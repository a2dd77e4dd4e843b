/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Bit operations: the processor's single-bit operations and searches
 * (<asm/bitops.h>), population counts and the helpers built on them.
 */
#ifndef _NORVA_BITOPS_H
#define _NORVA_BITOPS_H

#include <norva/bits.h>
#include <norva/types.h>
#include <asm/bitops.h>
#include <norva/find.h>

#define BITS_PER_TYPE(type) (sizeof(type) * BITS_PER_BYTE)
#define BITS_TO_LONGS(nr) (((nr) + BITS_PER_TYPE(long) - 1) / BITS_PER_TYPE(long))
#define BITS_TO_U32(nr) (((nr) + 31) / 32)
#define BITS_TO_BYTES(nr) (((nr) + 7) / 8)

__BEGIN_DECLS
unsigned int __sw_hweight8(unsigned int w);
unsigned int __sw_hweight16(unsigned int w);
unsigned int __sw_hweight32(unsigned int w);
unsigned long __sw_hweight64(u64 w);
/* Set bits in a byte range. */
size_t memweight(const void *ptr, size_t bytes);
__END_DECLS

#define hweight8(w) __sw_hweight8(w)
#define hweight16(w) __sw_hweight16(w)
#define hweight32(w) __sw_hweight32(w)
#define hweight64(w) __sw_hweight64(w)
#define hweight_long(w) __sw_hweight32(w)

#define for_each_set_bit(bit, addr, size)                           \
	for ((bit) = find_first_bit((addr), (size)); (bit) < (size);    \
	     (bit) = find_next_bit((addr), (size), (bit) + 1))
#define for_each_set_bit_from(bit, addr, size)                      \
	for ((bit) = find_next_bit((addr), (size), (bit)); (bit) < (size); \
	     (bit) = find_next_bit((addr), (size), (bit) + 1))
#define for_each_clear_bit(bit, addr, size)                         \
	for ((bit) = find_first_zero_bit((addr), (size)); (bit) < (size); \
	     (bit) = find_next_zero_bit((addr), (size), (bit) + 1))

static inline u32 rol32(u32 word, unsigned int shift) { return (word << (shift & 31)) | (word >> ((-shift) & 31)); }
static inline u32 ror32(u32 word, unsigned int shift) { return (word >> (shift & 31)) | (word << ((-shift) & 31)); }
static inline u16 rol16(u16 word, unsigned int shift) { return (u16)((word << (shift & 15)) | (word >> ((-shift) & 15))); }
static inline u8 rol8(u8 word, unsigned int shift) { return (u8)((word << (shift & 7)) | (word >> ((-shift) & 7))); }
static inline u64 rol64(u64 word, unsigned int shift) { return (word << (shift & 63)) | (word >> ((-shift) & 63)); }
static inline u64 ror64(u64 word, unsigned int shift) { return (word >> (shift & 63)) | (word << ((-shift) & 63)); }

static inline s32 sign_extend32(u32 value, int index)
{
	u8 shift = 31 - index;
	return (s32)(value << shift) >> shift;
}

static inline s64 sign_extend64(u64 value, int index)
{
	u8 shift = 63 - index;
	return (s64)(value << shift) >> shift;
}

static inline unsigned int fls_long(unsigned long l) { return fls(l); }

static inline unsigned long __ffs64(u64 word)
{
	if (((u32)word) == 0UL)
		return __ffs((u32)(word >> 32)) + 32;
	return __ffs((unsigned long)word);
}

static inline int get_bitmask_order(unsigned int count) { return fls(count); }

/* log2 of count rounded up; -1 for 0. */
static inline int get_count_order(unsigned int count)
{
	if (count == 0)
		return -1;
	return fls(--count);
}

static inline int get_count_order_long(unsigned long l)
{
	if (l == 0UL)
		return -1;
	return (int)fls_long(--l);
}

static __always_inline void assign_bit(long nr, volatile unsigned long *addr, bool value)
{
	if (value)
		set_bit(nr, addr);
	else
		clear_bit(nr, addr);
}

static __always_inline void __assign_bit(long nr, volatile unsigned long *addr, bool value)
{
	if (value)
		__set_bit(nr, addr);
	else
		__clear_bit(nr, addr);
}

__BEGIN_DECLS
/* Compiler support: trailing/leading zero bits of a 32-bit value (32 for 0). */
int __ctzsi2(int val);
int __ctzdi2(long val);
int __clzsi2(int val);
int __clzdi2(long val);
__END_DECLS

#endif /* _NORVA_BITOPS_H */
