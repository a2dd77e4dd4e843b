/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Exchange and compare-and-exchange of 1-, 2-, 4- and 8-byte values with the
 * ARMv7 exclusive monitor. The _relaxed forms order nothing; the plain forms
 * are full barriers (a dmb before and after the exclusive loop).
 */
#ifndef _ASM_ARM_CMPXCHG_H
#define _ASM_ARM_CMPXCHG_H

#include <norva/types.h>
#include <asm/barrier.h>

static __always_inline u32 __ll_sc_xchg32(volatile void *ptr, u32 x)
{
	u32 ret, tmp;
	__asm__ __volatile__("1:	ldrex	%0, [%3]\n"
			     "	strex	%1, %2, [%3]\n"
			     "	teq	%1, #0\n"
			     "	bne	1b"
			     : "=&r"(ret), "=&r"(tmp)
			     : "r"(x), "r"(ptr)
			     : "memory", "cc");
	return ret;
}

#define __LL_SC_CMPXCHG(name, type, sfx)                                      \
	static __always_inline type name(volatile void *ptr, type old, type nw)  \
	{                                                                        \
		u32 oldval, res;                                                     \
		do {                                                                 \
			__asm__ __volatile__("ldrex" sfx "	%1, [%2]\n"                  \
					     "	mov	%0, #0\n"                            \
					     "	teq	%1, %3\n"                            \
					     "	strex" sfx "eq %0, %4, [%2]\n"              \
					     : "=&r"(res), "=&r"(oldval)                 \
					     : "r"(ptr), "r"((u32)old), "r"((u32)nw)     \
					     : "memory", "cc");                          \
		} while (res);                                                       \
		return (type)oldval;                                                 \
	}

__LL_SC_CMPXCHG(__ll_sc_cmpxchg8, u8, "b")
__LL_SC_CMPXCHG(__ll_sc_cmpxchg16, u16, "h")
__LL_SC_CMPXCHG(__ll_sc_cmpxchg32, u32, "")
#undef __LL_SC_CMPXCHG

static __always_inline u64 __ll_sc_cmpxchg64(volatile void *ptr, u64 old, u64 nw)
{
	u64 oldval;
	u32 res;
	do {
		__asm__ __volatile__("ldrexd	%1, %H1, [%2]\n"
				     "	mov	%0, #0\n"
				     "	teq	%1, %3\n"
				     "	teqeq	%H1, %H3\n"
				     "	strexdeq %0, %4, %H4, [%2]"
				     : "=&r"(res), "=&r"(oldval)
				     : "r"(ptr), "r"(old), "r"(nw)
				     : "memory", "cc");
	} while (res);
	return oldval;
}

/* Compare *ptr with old and store nw if equal; returns the value found. */
template <typename T, typename O, typename N>
static __always_inline T arch_cmpxchg_relaxed(volatile T *ptr, O old, N nw)
{
	static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);
	const T o = (T)old, n = (T)nw;
	if constexpr (sizeof(T) == 1)
		return __builtin_bit_cast(T, __ll_sc_cmpxchg8(ptr, __builtin_bit_cast(u8, o),
							       __builtin_bit_cast(u8, n)));
	else if constexpr (sizeof(T) == 2)
		return __builtin_bit_cast(T, __ll_sc_cmpxchg16(ptr, __builtin_bit_cast(u16, o),
								__builtin_bit_cast(u16, n)));
	else if constexpr (sizeof(T) == 4)
		return __builtin_bit_cast(T, __ll_sc_cmpxchg32(ptr, __builtin_bit_cast(u32, o),
								__builtin_bit_cast(u32, n)));
	else
		return __builtin_bit_cast(T, __ll_sc_cmpxchg64(ptr, __builtin_bit_cast(u64, o),
								__builtin_bit_cast(u64, n)));
}

/* Store x into the 4-byte *ptr; returns the previous value. */
template <typename T, typename V>
static __always_inline T arch_xchg_relaxed(volatile T *ptr, V x)
{
	static_assert(sizeof(T) == 4, "xchg is provided for 4-byte values");
	return __builtin_bit_cast(T, __ll_sc_xchg32(ptr, __builtin_bit_cast(u32, (T)x)));
}

#define __cmpxchg_mb(op)                                               \
	({                                                                 \
		smp_mb();                                                      \
		auto __ret = op;                                               \
		smp_mb();                                                      \
		__ret;                                                         \
	})

#define cmpxchg_relaxed(ptr, o, n) arch_cmpxchg_relaxed((ptr), (o), (n))
#define cmpxchg(ptr, o, n) __cmpxchg_mb(arch_cmpxchg_relaxed((ptr), (o), (n)))
#define cmpxchg64_relaxed(ptr, o, n) arch_cmpxchg_relaxed((ptr), (u64)(o), (u64)(n))
#define cmpxchg64(ptr, o, n) __cmpxchg_mb(cmpxchg64_relaxed((ptr), (o), (n)))
#define cmpxchg_local(ptr, o, n) cmpxchg_relaxed((ptr), (o), (n))
#define xchg_relaxed(ptr, x) arch_xchg_relaxed((ptr), (x))
#define xchg(ptr, x) __cmpxchg_mb(arch_xchg_relaxed((ptr), (x)))

#endif
