/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Single-bit operations and bit searches. Bit nr of a bitmap is bit
 * nr % 32 of the 32-bit word at addr + 4 * (nr / 32) (little-endian
 * numbering). set_bit, clear_bit and change_bit are atomic but unordered;
 * the test_and_ forms are atomic and fully ordered; the __ forms are plain
 * read-modify-write for callers that hold the bitmap exclusively.
 *
 * These are portable C++ over the exclusive-monitor compare-and-exchange
 * of <asm/cmpxchg.h>.
 */
#ifndef _ASM_ARM_BITOPS_H
#define _ASM_ARM_BITOPS_H

#include <norva/compiler.h>
#include <norva/bits.h>
#include <asm/barrier.h>
#include <asm/cmpxchg.h>

/* One atomic update: word = op(word); returns the word before. */
template <class Op>
static __always_inline unsigned long __atomic_bitop(volatile unsigned long *word, Op op)
{
	unsigned long old = READ_ONCE(*word), seen;
	while ((seen = arch_cmpxchg_relaxed(word, old, op(old))) != old)
		old = seen;
	return old;
}

static __always_inline void _set_bit(unsigned int nr, volatile unsigned long *p)
{
	unsigned long mask = BIT_MASK(nr);
	__atomic_bitop(p + BIT_WORD(nr), [mask](unsigned long w) { return w | mask; });
}

static __always_inline void _clear_bit(unsigned int nr, volatile unsigned long *p)
{
	unsigned long mask = BIT_MASK(nr);
	__atomic_bitop(p + BIT_WORD(nr), [mask](unsigned long w) { return w & ~mask; });
}

static __always_inline void _change_bit(unsigned int nr, volatile unsigned long *p)
{
	unsigned long mask = BIT_MASK(nr);
	__atomic_bitop(p + BIT_WORD(nr), [mask](unsigned long w) { return w ^ mask; });
}

static __always_inline int _test_and_set_bit(unsigned int nr, volatile unsigned long *p)
{
	unsigned long mask = BIT_MASK(nr);
	smp_mb();
	unsigned long old = __atomic_bitop(p + BIT_WORD(nr), [mask](unsigned long w) { return w | mask; });
	smp_mb();
	return (old & mask) != 0;
}

static __always_inline int _test_and_clear_bit(unsigned int nr, volatile unsigned long *p)
{
	unsigned long mask = BIT_MASK(nr);
	smp_mb();
	unsigned long old = __atomic_bitop(p + BIT_WORD(nr), [mask](unsigned long w) { return w & ~mask; });
	smp_mb();
	return (old & mask) != 0;
}

static __always_inline int _test_and_change_bit(unsigned int nr, volatile unsigned long *p)
{
	unsigned long mask = BIT_MASK(nr);
	smp_mb();
	unsigned long old = __atomic_bitop(p + BIT_WORD(nr), [mask](unsigned long w) { return w ^ mask; });
	smp_mb();
	return (old & mask) != 0;
}

#define set_bit(nr, p) _set_bit((nr), (volatile unsigned long *)(p))
#define clear_bit(nr, p) _clear_bit((nr), (volatile unsigned long *)(p))
#define change_bit(nr, p) _change_bit((nr), (volatile unsigned long *)(p))
#define test_and_set_bit(nr, p) _test_and_set_bit((nr), (volatile unsigned long *)(p))
#define test_and_clear_bit(nr, p) _test_and_clear_bit((nr), (volatile unsigned long *)(p))
#define test_and_change_bit(nr, p) _test_and_change_bit((nr), (volatile unsigned long *)(p))

/* clear_bit with release ordering: earlier accesses are seen first. */
static __always_inline void clear_bit_unlock(unsigned int nr, volatile unsigned long *p)
{
	smp_mb();
	_clear_bit(nr, p);
}

static __always_inline int test_and_set_bit_lock(unsigned int nr, volatile unsigned long *p)
{
	return _test_and_set_bit(nr, p);
}

static __always_inline void __set_bit(unsigned int nr, volatile unsigned long *p)
{
	p[BIT_WORD(nr)] = p[BIT_WORD(nr)] | BIT_MASK(nr);
}

static __always_inline void __clear_bit(unsigned int nr, volatile unsigned long *p)
{
	p[BIT_WORD(nr)] = p[BIT_WORD(nr)] & ~BIT_MASK(nr);
}

static __always_inline void __change_bit(unsigned int nr, volatile unsigned long *p)
{
	p[BIT_WORD(nr)] = p[BIT_WORD(nr)] ^ BIT_MASK(nr);
}

static __always_inline int __test_and_set_bit(unsigned int nr, volatile unsigned long *p)
{
	unsigned long mask = BIT_MASK(nr), old = p[BIT_WORD(nr)];
	p[BIT_WORD(nr)] = old | mask;
	return (old & mask) != 0;
}

static __always_inline int __test_and_clear_bit(unsigned int nr, volatile unsigned long *p)
{
	unsigned long mask = BIT_MASK(nr), old = p[BIT_WORD(nr)];
	p[BIT_WORD(nr)] = old & ~mask;
	return (old & mask) != 0;
}

static __always_inline int __test_and_change_bit(unsigned int nr, volatile unsigned long *p)
{
	unsigned long mask = BIT_MASK(nr), old = p[BIT_WORD(nr)];
	p[BIT_WORD(nr)] = old ^ mask;
	return (old & mask) != 0;
}

static __always_inline void __clear_bit_unlock(unsigned int nr, volatile unsigned long *p)
{
	smp_mb();
	__clear_bit(nr, p);
}

static __always_inline int test_bit(unsigned int nr, const volatile unsigned long *p)
{
	return 1UL & (p[BIT_WORD(nr)] >> (nr & (BITS_PER_LONG - 1)));
}

/* fls: 1-based index of the highest set bit, 0 for 0. ffs: of the lowest. */
static __always_inline int fls(unsigned int x) { return x ? 32 - __builtin_clz(x) : 0; }
static __always_inline int ffs(int x) { return __builtin_ffs(x); }
/* __ffs/__fls: 0-based index of the lowest/highest set bit; x must not be 0. */
static __always_inline unsigned long __ffs(unsigned long x) { return __builtin_ctzl(x); }
static __always_inline unsigned long __fls(unsigned long x) { return BITS_PER_LONG - 1 - __builtin_clzl(x); }
/* 0-based index of the lowest clear bit; x must not be all ones. */
static __always_inline unsigned long ffz(unsigned long x) { return __ffs(~x); }
static __always_inline int fls64(u64 x)
{
	u32 h = x >> 32;
	return h ? fls(h) + 32 : fls((u32)x);
}

__BEGIN_DECLS
/* Byte-wise little-endian searches: the first bit number, or maxbit. */
int _find_first_zero_bit_le(const unsigned long *p, unsigned int maxbit);
int _find_next_zero_bit_le(const unsigned long *p, int maxbit, int offset);
int _find_first_bit_le(const unsigned long *p, unsigned int maxbit);
int _find_next_bit_le(const unsigned long *p, int maxbit, int offset);
__END_DECLS

#define find_first_zero_bit(p, sz) ((unsigned long)_find_first_zero_bit_le((p), (sz)))
#define find_next_zero_bit(p, sz, off) ((unsigned long)_find_next_zero_bit_le((p), (sz), (off)))
#define find_first_bit(p, sz) ((unsigned long)_find_first_bit_le((p), (sz)))
#define find_next_bit(p, sz, off) ((unsigned long)_find_next_bit_le((p), (sz), (off)))

#define find_first_zero_bit_le(p, sz) _find_first_zero_bit_le((const unsigned long *)(p), (sz))
#define find_next_zero_bit_le(p, sz, off) _find_next_zero_bit_le((const unsigned long *)(p), (sz), (off))
#define find_next_bit_le(p, sz, off) _find_next_bit_le((const unsigned long *)(p), (sz), (off))

#endif /* _ASM_ARM_BITOPS_H */
