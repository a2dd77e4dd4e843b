/* Host test double: exchange and compare-and-exchange on the host's atomics. */
#ifndef _HOST_ASM_CMPXCHG_H
#define _HOST_ASM_CMPXCHG_H

#include <norva/types.h>
#include <asm/barrier.h>

template <typename T, typename O, typename N>
static __always_inline T arch_cmpxchg_relaxed(volatile T *ptr, O old, N nw)
{
	T expected = (T)old;
	__atomic_compare_exchange_n(ptr, &expected, (T)nw, false, __ATOMIC_RELAXED,
				    __ATOMIC_RELAXED);
	return expected;
}

template <typename T, typename V>
static __always_inline T arch_xchg_relaxed(volatile T *ptr, V x)
{
	return __atomic_exchange_n(ptr, (T)x, __ATOMIC_RELAXED);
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
