// SPDX-License-Identifier: GPL-2.0
// kernel: arch/arm/lib/bitops.S arch/arm/lib/findbit.S arch/arm/lib/call_with_stack.S
/*
 * Atomic bit operations, little-endian bit searches against a reference,
 * and call_with_stack.
 */
#include "harness.h"

extern "C" {
void _set_bit(unsigned int nr, volatile unsigned long *p);
void _clear_bit(unsigned int nr, volatile unsigned long *p);
void _change_bit(unsigned int nr, volatile unsigned long *p);
int _test_and_set_bit(unsigned int nr, volatile unsigned long *p);
int _test_and_clear_bit(unsigned int nr, volatile unsigned long *p);
int _test_and_change_bit(unsigned int nr, volatile unsigned long *p);
int _find_first_zero_bit_le(const unsigned long *p, unsigned int maxbit);
int _find_next_zero_bit_le(const unsigned long *p, int maxbit, int offset);
int _find_first_bit_le(const unsigned long *p, unsigned int maxbit);
int _find_next_bit_le(const unsigned long *p, int maxbit, int offset);
unsigned long call_with_stack(unsigned long (*fn)(void *), void *arg, void *sp);
}

static bool ref_bit(const unsigned long *w, unsigned int nr)
{
	return (w[nr / 32] >> (nr % 32)) & 1;
}

ARCH_TEST(bit_ops_set_clear_change)
{
	unsigned long w[3] = {0, 0, 0}, r[3] = {0, 0, 0};

	for (unsigned int i = 0; i < 300; i++) {
		unsigned int nr = arch_random() % 96, op = arch_random() % 3;
		unsigned long m = 1UL << (nr % 32);
		if (op == 0)
			_set_bit(nr, w), r[nr / 32] |= m;
		else if (op == 1)
			_clear_bit(nr, w), r[nr / 32] &= ~m;
		else
			_change_bit(nr, w), r[nr / 32] ^= m;
		CHECK_EQ(w[0], r[0]);
		CHECK_EQ(w[1], r[1]);
		CHECK_EQ(w[2], r[2]);
	}
}

ARCH_TEST(bit_ops_test_and_return_old_value)
{
	unsigned long w[3] = {0, 0, 0}, r[3] = {0, 0, 0};

	CHECK_EQ(_test_and_set_bit(33, w), 0);
	CHECK_EQ(w[1], 2);
	CHECK_EQ(_test_and_set_bit(33, w), 1);
	CHECK_EQ(w[1], 2);
	w[1] = 0;
	for (unsigned int i = 0; i < 300; i++) {
		unsigned int nr = arch_random() % 96, op = arch_random() % 3;
		unsigned long m = 1UL << (nr % 32);
		int old = ref_bit(r, nr);
		int got;
		if (op == 0)
			got = _test_and_set_bit(nr, w), r[nr / 32] |= m;
		else if (op == 1)
			got = _test_and_clear_bit(nr, w), r[nr / 32] &= ~m;
		else
			got = _test_and_change_bit(nr, w), r[nr / 32] ^= m;
		CHECK_EQ(got, old);
		CHECK_EQ(w[nr / 32], r[nr / 32]);
	}
	w[0] = 0x80000000;
	CHECK_EQ(_test_and_clear_bit(31, w), 1); /* old value 1, not the mask */
	CHECK_EQ(w[0], 0);
}

static u8 mis_buf[16] __attribute__((aligned(4)));

static void set_bit_misaligned(void *arg)
{
	_set_bit(0, (volatile unsigned long *)(mis_buf + (unsigned long)arg));
}

ARCH_TEST(bit_ops_fault_on_a_misaligned_pointer)
{
	for (unsigned long off = 1; off < 4; off++) {
		for (u8 &b : mis_buf)
			b = 0;
		CHECK_EQ(arch_catch_fault(set_bit_misaligned, (void *)off), 1);
		CHECK_EQ(arch_fault_address, off); /* the store to address addr % 4 */
		for (u8 b : mis_buf)
			CHECK_EQ(b, 0);
	}
	CHECK_EQ(arch_catch_fault(set_bit_misaligned, (void *)4), 0);
	CHECK_EQ(mis_buf[4], 1);
}

static unsigned int ref_find(const u8 *b, unsigned int maxbit, unsigned int offset, bool zero)
{
	for (unsigned int k = offset; k < maxbit; k++)
		if (((b[k / 8] >> (k % 8)) & 1) != zero)
			return k;
	return maxbit;
}

ARCH_TEST(find_bit_le_matches_reference)
{
	unsigned long words[4];
	u8 *b = (u8 *)words;

	for (int round = 0; round < 60 && !arch_failed(); round++) {
		for (int i = 0; i < 4; i++) {
			/* Sparse, dense and random patterns. */
			u32 v = arch_random();
			words[i] = round % 3 == 0 ? v & arch_random() & arch_random()
				 : round % 3 == 1 ? v | arch_random() | arch_random() : v;
		}
		for (unsigned int maxbit = 0; maxbit <= 100; maxbit++) {
			CHECK_EQ(_find_first_zero_bit_le(words, maxbit), ref_find(b, maxbit, 0, true));
			CHECK_EQ(_find_first_bit_le(words, maxbit), ref_find(b, maxbit, 0, false));
			for (unsigned int off = 0; off <= maxbit + 2; off++) {
				unsigned int want_z = off >= maxbit ? maxbit : ref_find(b, maxbit, off, true);
				unsigned int want_s = off >= maxbit ? maxbit : ref_find(b, maxbit, off, false);
				CHECK_EQ(_find_next_zero_bit_le(words, (int)maxbit, (int)off), want_z);
				CHECK_EQ(_find_next_bit_le(words, (int)maxbit, (int)off), want_s);
			}
		}
	}
}

ARCH_TEST(find_bit_le_examples)
{
	unsigned long w[1] = {0};
	u8 *b = (u8 *)w;

	b[0] = 0xff;
	b[1] = 0xdf;
	CHECK_EQ(_find_next_zero_bit_le(w, 32, 13), 13);
	CHECK_EQ(_find_next_zero_bit_le(w, 12, 8), 12); /* first clear bit 13 is beyond maxbit */
	CHECK_EQ(_find_first_zero_bit_le(w, 0), 0);
	CHECK_EQ(_find_first_zero_bit_le(w, 8), 8);
	CHECK_EQ(_find_first_bit_le(w, 32), 0);
	CHECK_EQ(_find_next_bit_le(w, 32, 40), 32);
}

static u32 alt_stack[256] __attribute__((aligned(8)));
static unsigned long seen_sp;

static unsigned long on_other_stack(void *arg)
{
	unsigned long sp;

	asm volatile("mov %0, sp" : "=r"(sp));
	seen_sp = sp;
	return (unsigned long)arg + 1;
}

ARCH_TEST(call_with_stack_switches_and_returns)
{
	unsigned long before, after;
	u32 *top = alt_stack + 256;

	asm volatile("mov %0, sp" : "=r"(before));
	CHECK_EQ(call_with_stack(on_other_stack, (void *)41, top), 42);
	asm volatile("mov %0, sp" : "=r"(after));
	CHECK_EQ(after, before);
	CHECK(seen_sp < (unsigned long)top && seen_sp >= (unsigned long)alt_stack);
	CHECK_EQ(top[-1], before); /* the old stack pointer at sp - 4 */
}
