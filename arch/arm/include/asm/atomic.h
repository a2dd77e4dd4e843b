/* SPDX-License-Identifier: GPL-2.0 */
/*
 * 32-bit atomic counters on the ARMv7 exclusive monitor. Everything here is
 * unordered (relaxed); <norva/atomic.h> adds the barriers of the ordered
 * forms around these.
 */
#ifndef _ASM_ARM_ATOMIC_H
#define _ASM_ARM_ATOMIC_H

#include <norva/types.h>
#include <asm/barrier.h>
#include <asm/cmpxchg.h>

#define ATOMIC_INIT(i) { (i) }

#define atomic_read(v) READ_ONCE((v)->counter)
#define atomic_set(v, i) WRITE_ONCE((v)->counter, (i))

/* An exclusive-monitor loop computing result = counter <asm_op> i. */
#define __ATOMIC_LL_SC(asm_op, result_is_new)                                  \
	int result, val;                                                           \
	u32 tmp;                                                                   \
	__asm__ __volatile__("1:	ldrex	%0, [%4]\n"                                \
			     "	" #asm_op "	%1, %0, %5\n"                                  \
			     "	strex	%2, %1, [%4]\n"                                  \
			     "	teq	%2, #0\n"                                            \
			     "	bne	1b"                                                  \
			     : "=&r"(val), "=&r"(result), "=&r"(tmp), "+Qo"(v->counter) \
			     : "r"(&v->counter), "Ir"(i)                                \
			     : "cc");                                                   \
	return result_is_new ? result : val;

#define ATOMIC_OPS(op, asm_op)                                                 \
	static __always_inline int atomic_##op##_return_relaxed(int i, atomic_t *v) \
	{                                                                          \
		__ATOMIC_LL_SC(asm_op, true)                                           \
	}                                                                          \
	static __always_inline int atomic_fetch_##op##_relaxed(int i, atomic_t *v) \
	{                                                                          \
		__ATOMIC_LL_SC(asm_op, false)                                          \
	}                                                                          \
	static __always_inline void atomic_##op(int i, atomic_t *v)                \
	{                                                                          \
		(void)atomic_fetch_##op##_relaxed(i, v);                               \
	}

ATOMIC_OPS(add, add)
ATOMIC_OPS(sub, sub)
ATOMIC_OPS(and, and)
ATOMIC_OPS(or, orr)
ATOMIC_OPS(xor, eor)
ATOMIC_OPS(andnot, bic)

#undef ATOMIC_OPS
#undef __ATOMIC_LL_SC

static __always_inline int atomic_cmpxchg_relaxed(atomic_t *v, int old, int nw)
{
	return arch_cmpxchg_relaxed(&v->counter, old, nw);
}

static __always_inline int atomic_xchg_relaxed(atomic_t *v, int nw)
{
	return arch_xchg_relaxed(&v->counter, nw);
}

#endif
