/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Atomic counters. The processor supplies unordered primitives
 * (<asm/atomic.h>, <asm/cmpxchg.h>); the forms without a suffix here are
 * fully ordered (a full barrier before and after), _acquire orders later
 * accesses after the operation, _release earlier ones before it.
 */
#ifndef _NORVA_ATOMIC_H
#define _NORVA_ATOMIC_H

#include <norva/types.h>
#include <asm/barrier.h>
#include <asm/cmpxchg.h>
#include <asm/atomic.h>

#define __NORVA_ATOMIC_ORDERED(name, ret, args, call)                          \
	static __always_inline ret name##_acquire args                              \
	{                                                                          \
		ret r = name##_relaxed call;                                           \
		smp_mb();                                                              \
		return r;                                                              \
	}                                                                          \
	static __always_inline ret name##_release args                              \
	{                                                                          \
		smp_mb();                                                              \
		return name##_relaxed call;                                            \
	}                                                                          \
	static __always_inline ret name args                                       \
	{                                                                          \
		smp_mb();                                                              \
		ret r = name##_relaxed call;                                           \
		smp_mb();                                                              \
		return r;                                                              \
	}

__NORVA_ATOMIC_ORDERED(atomic_add_return, int, (int i, atomic_t *v), (i, v))
__NORVA_ATOMIC_ORDERED(atomic_sub_return, int, (int i, atomic_t *v), (i, v))
__NORVA_ATOMIC_ORDERED(atomic_fetch_add, int, (int i, atomic_t *v), (i, v))
__NORVA_ATOMIC_ORDERED(atomic_fetch_sub, int, (int i, atomic_t *v), (i, v))
__NORVA_ATOMIC_ORDERED(atomic_fetch_and, int, (int i, atomic_t *v), (i, v))
__NORVA_ATOMIC_ORDERED(atomic_fetch_or, int, (int i, atomic_t *v), (i, v))
__NORVA_ATOMIC_ORDERED(atomic_fetch_xor, int, (int i, atomic_t *v), (i, v))
__NORVA_ATOMIC_ORDERED(atomic_fetch_andnot, int, (int i, atomic_t *v), (i, v))
__NORVA_ATOMIC_ORDERED(atomic_cmpxchg, int, (atomic_t *v, int o, int n), (v, o, n))
__NORVA_ATOMIC_ORDERED(atomic_xchg, int, (atomic_t *v, int n), (v, n))

#define atomic_set_release(v, i) smp_store_release(&(v)->counter, (i))
#define atomic_read_acquire(v) smp_load_acquire(&(v)->counter)

static __always_inline void atomic_inc(atomic_t *v) { atomic_add(1, v); }
static __always_inline void atomic_dec(atomic_t *v) { atomic_sub(1, v); }
static __always_inline int atomic_inc_return(atomic_t *v) { return atomic_add_return(1, v); }
static __always_inline int atomic_dec_return(atomic_t *v) { return atomic_sub_return(1, v); }
static __always_inline int atomic_inc_return_relaxed(atomic_t *v)
{
	return atomic_add_return_relaxed(1, v);
}
static __always_inline int atomic_dec_return_relaxed(atomic_t *v)
{
	return atomic_sub_return_relaxed(1, v);
}
static __always_inline bool atomic_dec_and_test(atomic_t *v) { return atomic_dec_return(v) == 0; }
static __always_inline bool atomic_inc_and_test(atomic_t *v) { return atomic_inc_return(v) == 0; }
static __always_inline bool atomic_sub_and_test(int i, atomic_t *v)
{
	return atomic_sub_return(i, v) == 0;
}
static __always_inline bool atomic_add_negative(int i, atomic_t *v)
{
	return atomic_add_return(i, v) < 0;
}

/* If *v equals *old store nw and return true, else load *old from *v. */
static __always_inline bool atomic_try_cmpxchg_relaxed(atomic_t *v, int *old, int nw)
{
	int o = *old, r = atomic_cmpxchg_relaxed(v, o, nw);
	if (likely(r == o))
		return true;
	*old = r;
	return false;
}

static __always_inline bool atomic_try_cmpxchg(atomic_t *v, int *old, int nw)
{
	int o = *old, r = atomic_cmpxchg(v, o, nw);
	if (likely(r == o))
		return true;
	*old = r;
	return false;
}

static __always_inline bool atomic_try_cmpxchg_release(atomic_t *v, int *old, int nw)
{
	smp_mb();
	return atomic_try_cmpxchg_relaxed(v, old, nw);
}

/* Adds a unless the counter is u; returns the value before. Fully ordered. */
static __always_inline int atomic_fetch_add_unless(atomic_t *v, int a, int u)
{
	int c = atomic_read(v);
	do {
		if (unlikely(c == u))
			break;
	} while (!atomic_try_cmpxchg(v, &c, c + a));
	return c;
}

static __always_inline bool atomic_add_unless(atomic_t *v, int a, int u)
{
	return atomic_fetch_add_unless(v, a, u) != u;
}

static __always_inline bool atomic_inc_not_zero(atomic_t *v) { return atomic_add_unless(v, 1, 0); }

/* Decrements unless the result would be negative; returns the result. */
static __always_inline int atomic_dec_if_positive(atomic_t *v)
{
	int c = atomic_read(v), dec;
	do {
		dec = c - 1;
		if (unlikely(dec < 0))
			break;
	} while (!atomic_try_cmpxchg(v, &c, dec));
	return dec;
}

/* One step towards negative unless the counter is positive (or the reverse): true if taken. */
static __always_inline bool atomic_dec_unless_positive(atomic_t *v)
{
	int c = atomic_read(v);
	do {
		if (unlikely(c > 0))
			return false;
	} while (!atomic_try_cmpxchg(v, &c, c - 1));
	return true;
}

static __always_inline bool atomic_inc_unless_negative(atomic_t *v)
{
	int c = atomic_read(v);
	do {
		if (unlikely(c < 0))
			return false;
	} while (!atomic_try_cmpxchg(v, &c, c + 1));
	return true;
}

/* 64-bit counters: every operation is one 64-bit compare-and-exchange loop. */
#define ATOMIC64_INIT(i) { (i) }

static __always_inline s64 atomic64_read(const atomic64_t *v)
{
	/* A failing exchange of 0 with 0 is a single-copy-atomic 64-bit read. */
	return cmpxchg64_relaxed((s64 *)&v->counter, 0, 0);
}

static __always_inline s64 atomic64_fetch_add_relaxed(s64 i, atomic64_t *v)
{
	s64 old = atomic64_read(v), r;
	while ((r = cmpxchg64_relaxed(&v->counter, old, old + i)) != old)
		old = r;
	return old;
}

static __always_inline void atomic64_set(atomic64_t *v, s64 i)
{
	s64 old = atomic64_read(v), r;
	while ((r = cmpxchg64_relaxed(&v->counter, old, i)) != old)
		old = r;
}

static __always_inline s64 atomic64_add_return(s64 i, atomic64_t *v)
{
	smp_mb();
	s64 r = atomic64_fetch_add_relaxed(i, v) + i;
	smp_mb();
	return r;
}

static __always_inline void atomic64_add(s64 i, atomic64_t *v) { atomic64_fetch_add_relaxed(i, v); }
static __always_inline void atomic64_sub(s64 i, atomic64_t *v) { atomic64_fetch_add_relaxed(-i, v); }
static __always_inline void atomic64_inc(atomic64_t *v) { atomic64_add(1, v); }
static __always_inline void atomic64_dec(atomic64_t *v) { atomic64_sub(1, v); }

/* Stores i and returns the old value, with full barriers around. */
static __always_inline s64 atomic64_xchg(atomic64_t *v, s64 i)
{
	smp_mb();
	s64 old = atomic64_read(v), r;
	while ((r = cmpxchg64_relaxed(&v->counter, old, i)) != old)
		old = r;
	smp_mb();
	return old;
}

static __always_inline s64 atomic64_cmpxchg(atomic64_t *v, s64 o, s64 n)
{
	return cmpxchg64(&v->counter, o, n);
}

/* long is 32 bits: the long counters are the int ones. */
#define ATOMIC_LONG_INIT(i) ATOMIC_INIT(i)
#define atomic_long_read(v) atomic_read(v)
#define atomic_long_set(v, i) atomic_set((v), (i))
#define atomic_long_add(i, v) atomic_add((i), (v))
#define atomic_long_sub(i, v) atomic_sub((i), (v))
#define atomic_long_inc(v) atomic_inc(v)
#define atomic_long_dec(v) atomic_dec(v)
#define atomic_long_add_return(i, v) atomic_add_return((i), (v))
#define atomic_long_sub_return(i, v) atomic_sub_return((i), (v))
#define atomic_long_inc_return(v) atomic_inc_return(v)
#define atomic_long_dec_return(v) atomic_dec_return(v)
#define atomic_long_cmpxchg(v, o, n) atomic_cmpxchg((v), (o), (n))
#define atomic_long_xchg(v, n) atomic_xchg((v), (n))
#define atomic_long_dec_and_test(v) atomic_dec_and_test(v)
#define atomic_long_inc_not_zero(v) atomic_inc_not_zero(v)
#define atomic_long_add_unless(v, a, u) atomic_add_unless((v), (a), (u))

#undef __NORVA_ATOMIC_ORDERED

#endif /* _NORVA_ATOMIC_H */
