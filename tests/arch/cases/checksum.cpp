// SPDX-License-Identifier: GPL-2.0
// kernel: arch/arm/lib/csum.S arch/arm/lib/copy.S
/*
 * The checksum primitives against a 16-bit one's-complement reference, for
 * every length 0..300 at odd and even starts, and the examples of exact
 * partial sums.
 */
#include "harness.h"
#include <asm/checksum.h>

static u8 src_buf[2048] __attribute__((aligned(8)));
static u8 dst_buf[2048] __attribute__((aligned(8)));

/* Folds a partial sum to 16 bits; 0xffff and 0 are the same value. */
static u32 fold(u64 x)
{
	while (x >> 16)
		x = (x & 0xffff) + (x >> 16);
	return x == 0xffff ? 0 : (u32)x;
}

/* The bytes as little-endian 16-bit words from their first byte on. */
static u32 ref_sum(const u8 *p, int len, u32 sum)
{
	u64 acc = fold(sum);

	for (int i = 0; i < len; i++)
		acc += (u64)p[i] << (8 * (i & 1));
	return fold(acc);
}

static u32 ror8(u32 x)
{
	return (x >> 8) | (x << 24);
}

ARCH_TEST(csum_partial_every_length_and_start)
{
	static const u32 sums[] = {0, 0xffffffff, 0x12345678, 0x0000ffff};

	for (u8 &b : src_buf)
		b = (u8)arch_random();
	for (int len = 0; len <= 300 && !arch_failed(); len++)
		for (int a = 0; a < 8; a++)
			for (u32 s : sums)
				CHECK_EQ(fold(csum_partial(src_buf + 16 + a, len, s)),
					 ref_sum(src_buf + 16 + a, len, s));
	for (u8 &b : src_buf)
		b = 0xff; /* every addition carries */
	for (int len = 0; len <= 300; len += 7)
		for (int a = 0; a < 4; a++)
			CHECK_EQ(fold(csum_partial(src_buf + a, len, 0xffffffff)),
				 ref_sum(src_buf + a, len, 0xffffffff));
}

ARCH_TEST(csum_partial_examples)
{
	u8 *p = src_buf + 64;

	CHECK_EQ(csum_partial(p, 0, 0x1234), 0x1234);
	p[0] = 1, p[1] = 2;
	CHECK_EQ(csum_partial(p, 2, 0), 0x0201);
	p[1] = 1, p[2] = 2;
	CHECK_EQ(csum_partial(p + 1, 2, 0), 0x02000001); /* odd: folds to 0x0201 */
}

ARCH_TEST(csum_partial_copy_nocheck_copies_and_sums)
{
	for (u8 &b : src_buf)
		b = (u8)arch_random();
	for (int len = 0; len <= 300 && !arch_failed(); len++)
		for (int sa = 0; sa < 4; sa++)
			for (int da = 0; da < 8; da++) {
				const u8 *s = src_buf + 32 + sa;
				u8 *d = dst_buf + 32 + da;
				u32 sum = 0x00000100;
				for (int i = 0; i < len + 64; i++)
					dst_buf[i] = 0xe7;
				u32 got = csum_partial_copy_nocheck(s, d, len, sum);
				/* The sum is rotated for an odd destination (unless nothing
				 * is copied: then it is returned as given); the data count from d. */
				CHECK_EQ(fold(got), ref_sum(s, len, (da & 1) && len ? ror8(sum) : sum));
				for (int i = 0; i < len; i++)
					CHECK_EQ(d[i], s[i]);
				for (u8 *g = dst_buf; g < d; g++)
					CHECK_EQ(*g, 0xe7);
				CHECK_EQ(d[len], 0xe7);
			}
}

ARCH_TEST(csum_ipv6_magic_sums_the_pseudo_header)
{
	u32 saddr[4], daddr[4];

	for (int i = 0; i < 4; i++)
		saddr[i] = daddr[i] = 0;
	CHECK_EQ(__csum_ipv6_magic(saddr, daddr, 0, 0, 0), 0);
	for (int round = 0; round < 200; round++) {
		u64 acc = 0;
		for (int i = 0; i < 4; i++) {
			saddr[i] = arch_random();
			daddr[i] = arch_random();
			acc += (u64)saddr[i] + daddr[i];
		}
		u32 len = arch_random(), sum = arch_random();
		acc += (u64)len + 0x3a000000 + sum;
		CHECK_EQ(fold(__csum_ipv6_magic(saddr, daddr, len, 0x3a000000, sum)), fold(acc));
	}
	for (int i = 0; i < 4; i++)
		saddr[i] = daddr[i] = 0xffffffff;
	CHECK_EQ(fold(__csum_ipv6_magic(saddr, daddr, 0xffffffff, 0xffffffff, 0xffffffff)),
		 fold(11 * 0xffffffffULL));
}

/* A copy of nothing is the sum as given, whatever the destination. */
ARCH_TEST(csum_copy_of_zero_bytes_is_the_sum)
{
	for (unsigned da = 0; da < 4; da++)
		CHECK_EQ(csum_partial_copy_nocheck(src_buf, dst_buf + da, 0, 0x12345678), 0x12345678);
}
