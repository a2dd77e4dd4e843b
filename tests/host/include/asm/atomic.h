/* Host test double: the unordered 32-bit atomic counters on host atomics. */
#ifndef _HOST_ASM_ATOMIC_H
#define _HOST_ASM_ATOMIC_H

#include <norva/types.h>
#include <asm/barrier.h>
#include <asm/cmpxchg.h>

#define ATOMIC_INIT(i) { (i) }

#define atomic_read(v) __atomic_load_n(&(v)->counter, __ATOMIC_RELAXED)
#define atomic_set(v, i) __atomic_store_n(&(v)->counter, (i), __ATOMIC_RELAXED)

#define ATOMIC_OPS(op, fetch, calc)                                            \
	static __always_inline int atomic_fetch_##op##_relaxed(int i, atomic_t *v) \
	{                                                                          \
		return fetch(&v->counter, calc, __ATOMIC_RELAXED);                     \
	}                                                                          \
	static __always_inline int atomic_##op##_return_relaxed(int i, atomic_t *v) \
	{                                                                          \
		int old = atomic_fetch_##op##_relaxed(i, v);                           \
		return (int)((unsigned)old op##_host(unsigned)i);                     \
	}                                                                          \
	static __always_inline void atomic_##op(int i, atomic_t *v)                \
	{                                                                          \
		(void)atomic_fetch_##op##_relaxed(i, v);                               \
	}

#define add_host +
#define sub_host -
#define and_host &
#define or_host |
#define xor_host ^
#define andnot_host &~

ATOMIC_OPS(add, __atomic_fetch_add, i)
ATOMIC_OPS(sub, __atomic_fetch_sub, i)
ATOMIC_OPS(and, __atomic_fetch_and, i)
ATOMIC_OPS(or, __atomic_fetch_or, i)
ATOMIC_OPS(xor, __atomic_fetch_xor, i)
ATOMIC_OPS(andnot, __atomic_fetch_and, ~i)

#undef ATOMIC_OPS
#undef add_host
#undef sub_host
#undef and_host
#undef or_host
#undef xor_host
#undef andnot_host

static __always_inline int atomic_cmpxchg_relaxed(atomic_t *v, int old, int nw)
{
	return arch_cmpxchg_relaxed(&v->counter, old, nw);
}

static __always_inline int atomic_xchg_relaxed(atomic_t *v, int nw)
{
	return arch_xchg_relaxed(&v->counter, nw);
}

#endif
