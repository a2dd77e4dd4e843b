// SPDX-License-Identifier: GPL-2.0
// kernel: arch/arm/lib/copy.S arch/arm/lib/fill.S arch/arm/lib/search.S arch/arm/lib/copy_page.S
/*
 * The memory and string primitives against byte-wise references: every
 * length 0..300 at every source and destination alignment 0..7, large
 * copies across page boundaries, overlapping moves in both directions, and
 * guard bytes around every destination.
 */
#include "harness.h"
#include <norva/string.h>

extern "C" {
void *mmiocpy(void *dest, const void *src, size_t n);
void *mmioset(void *p, int c, size_t n);
void copy_page(void *to, const void *from);
}

#define PAGE 4096
#define GUARD 0xe7

static u8 src_buf[4 * PAGE] __attribute__((aligned(PAGE)));
static u8 dst_buf[4 * PAGE] __attribute__((aligned(PAGE)));
static u8 ref_buf[4 * PAGE] __attribute__((aligned(PAGE)));

/* The references are plain byte loops the compiler must keep as loops. */
static __no_libcall void ref_fill(u8 *p, u8 c, size_t n)
{
	for (size_t i = 0; i < n; i++)
		p[i] = c;
}

static __no_libcall void ref_copy(u8 *d, const u8 *s, size_t n)
{
	for (size_t i = 0; i < n; i++)
		d[i] = s[i];
}

static __no_libcall void ref_move(u8 *d, const u8 *s, size_t n)
{
	if (d < s)
		for (size_t i = 0; i < n; i++)
			d[i] = s[i];
	else
		for (size_t i = n; i-- > 0;)
			d[i] = s[i];
}

static void random_fill(u8 *p, size_t n)
{
	for (size_t i = 0; i < n; i++)
		p[i] = (u8)arch_random();
}

/* Index of the first differing byte in [0, n), or -1. */
static long first_diff(const u8 *a, const u8 *b, size_t n)
{
	for (size_t i = 0; i < n; i++)
		if (a[i] != b[i])
			return (long)i;
	return -1;
}

static void check_copy(void *(*copy)(void *, const void *, size_t), u8 *src, u8 *dst,
		       size_t n)
{
	const size_t span = n + 32;

	ref_fill(dst - 16, GUARD, span);
	ref_fill(ref_buf, GUARD, span);
	ref_copy(ref_buf + 16, src, n);
	CHECK_EQ(copy(dst, src, n), dst);
	long at = first_diff(dst - 16, ref_buf, span);
	if (at >= 0) {
		arch_puts("    copy of ");
		arch_puthex(n);
		arch_puts(" bytes from ");
		arch_puthex((unsigned long)src);
		arch_puts(" to ");
		arch_puthex((unsigned long)dst);
		arch_puts(": byte ");
		arch_puthex(at - 16);
		arch_puts(" wrong\n");
		CHECK(at < 0);
	}
}

ARCH_TEST(memcpy_every_length_and_alignment)
{
	random_fill(src_buf, sizeof(src_buf));
	for (size_t n = 0; n <= 300 && !arch_failed(); n++)
		for (int sa = 0; sa < 8; sa++)
			for (int da = 0; da < 8; da++)
				check_copy(memcpy, src_buf + 64 + sa, dst_buf + 64 + da, n);
}

ARCH_TEST(memcpy_large_across_pages)
{
	static const size_t sizes[] = {511, 4096, 4097, 4099, 6000, 8192, 8195, 12000};

	random_fill(src_buf, sizeof(src_buf));
	for (size_t n : sizes)
		for (int sa = 0; sa < 8; sa++)
			for (int da = 0; da < 8; da += 3) {
				/* Start a few bytes before a page end so the copy crosses it. */
				check_copy(memcpy, src_buf + PAGE - 5 + sa, dst_buf + PAGE - 7 + da, n);
				check_copy(mmiocpy, src_buf + 32 + sa, dst_buf + 32 + da, n);
			}
}

/* A move inside one buffer against the reference move in a copy of it. */
static void check_move(size_t soff, long delta, size_t n)
{
	const size_t len = soff + n + 128; /* covers both ends for |delta| <= 100 */
	u8 *base = dst_buf + 64;

	for (size_t i = 0; i < len; i++)
		base[i] = (u8)(i * 7 + n); /* distinct neighbours: a shifted copy shows */
	ref_copy(ref_buf, base, len);
	CHECK_EQ(memmove(base + soff + delta, base + soff, n), base + soff + delta);
	ref_move(ref_buf + soff + delta, ref_buf + soff, n);
	long at = first_diff(base, ref_buf, len);
	if (at >= 0) {
		arch_puts("    move of ");
		arch_puthex(n);
		arch_puts(" bytes, source offset ");
		arch_puthex(soff);
		arch_puts(", delta ");
		arch_puthex((unsigned long)delta);
		arch_puts("\n");
		CHECK(at < 0);
	}
}

ARCH_TEST(memmove_overlapping_both_ways)
{
	static const long deltas[] = {-100, -33, -32, -31, -9, -8, -7, -5, -4, -3, -2, -1, 0,
				      1, 2, 3, 4, 5, 7, 8, 9, 31, 32, 33, 100};

	for (size_t n = 0; n <= 300 && !arch_failed(); n++)
		for (size_t soff = 100; soff < 108; soff++)
			for (long d : deltas)
				check_move(soff, d, n);
}

ARCH_TEST(memmove_shifts_up_by_one)
{
	u8 *s = dst_buf + 200;

	for (int i = 0; i < 101; i++)
		s[i] = (u8)i;
	memmove(s + 1, s, 100);
	CHECK_EQ(s[0], 0);
	for (int i = 0; i < 100; i++)
		CHECK_EQ(s[i + 1], i);
	memmove(s - 1, s, 100); /* down: the forward copy */
	for (int i = 0; i < 100; i++)
		CHECK_EQ(s[i - 1], i == 0 ? 0 : i - 1);
}

ARCH_TEST(memmove_large_across_pages)
{
	static const long deltas[] = {-4097, -61, -1, 1, 3, 64, 4099};

	for (long d : deltas) {
		/* Source and destination both stay inside the buffer for every delta. */
		const size_t at = PAGE + 100;
		random_fill(dst_buf, sizeof(dst_buf));
		ref_copy(ref_buf, dst_buf, sizeof(dst_buf));
		memmove(dst_buf + at + d, dst_buf + at, 6000);
		ref_move(ref_buf + at + d, ref_buf + at, 6000);
		CHECK_EQ(first_diff(dst_buf, ref_buf, sizeof(dst_buf)), -1);
	}
}

static void check_set(void *(*set)(void *, int, size_t), u8 *p, int c, size_t n)
{
	const size_t span = n + 32;

	ref_fill(p - 16, GUARD, span);
	ref_fill(ref_buf, GUARD, span);
	ref_fill(ref_buf + 16, (u8)c, n);
	CHECK_EQ(set(p, c, n), p);
	CHECK_EQ(first_diff(p - 16, ref_buf, span), -1);
}

ARCH_TEST(memset_every_length_and_alignment)
{
	static const int values[] = {0, 0x5a, 0xff};

	for (size_t n = 0; n <= 300 && !arch_failed(); n++)
		for (int a = 0; a < 8; a++)
			for (int c : values)
				check_set(memset, dst_buf + 64 + a, c, n);
	check_set(mmioset, dst_buf + PAGE - 3, 0x11, 9000);
	check_set(memset, dst_buf + 65, 0x3c, 3); /* 3 bytes at an address ending in 1 */
}

ARCH_TEST(memset32_and_memset64_fill_patterns)
{
	for (size_t words = 0; words <= 80 && !arch_failed(); words++)
		for (int a = 0; a < 8; a += 4) {
			u32 *p = (u32 *)(dst_buf + 64 + a);
			ref_fill(dst_buf, GUARD, 1024);
			CHECK_EQ(__memset32(p, 0x89abcdef, words * 4), p);
			for (size_t i = 0; i < words; i++)
				CHECK_EQ(p[i], 0x89abcdef);
			CHECK_EQ(p[words], 0xe7e7e7e7);
			CHECK_EQ(p[-1], 0xe7e7e7e7);

			ref_fill(dst_buf, GUARD, 1024);
			size_t pairs = words / 2;
			CHECK_EQ(__memset64((u64 *)p, 0x01234567, pairs * 8, 0xfedcba98), p);
			for (size_t i = 0; i < pairs; i++) {
				CHECK_EQ(p[2 * i], 0x01234567); /* low word first */
				CHECK_EQ(p[2 * i + 1], 0xfedcba98);
			}
			CHECK_EQ(p[2 * pairs], 0xe7e7e7e7);
			CHECK_EQ(p[-1], 0xe7e7e7e7);
		}
}

ARCH_TEST(memchr_finds_first_match_only_in_range)
{
	u8 *b = src_buf + 300;

	for (int a = 0; a < 8; a++)
		for (size_t n = 0; n < 40; n++)
			for (size_t at = 0; at < 42; at++) {
				u8 *s = b + a;
				ref_fill(s - 8, 0x20, 64);
				s[at] = 0x41;
				s[at + 3] = 0x41;
				CHECK_EQ(memchr(s, 0x41, n), at < n ? s + at : nullptr);
			}
	ref_fill(b, 0x41, 8);
	CHECK_EQ(memchr(b, 0x141, 8), nullptr); /* c is not reduced to a byte */
	CHECK_EQ(memchr(b, -191, 8), nullptr);
	CHECK_EQ(memchr(b, 0x41, 0), nullptr);
}

ARCH_TEST(strchr_and_strrchr)
{
	char *s = (char *)src_buf + 500;
	const char text[] = "abcabcxyz";

	ref_copy((u8 *)s, (const u8 *)text, sizeof(text));
	CHECK_EQ(strchr(s, 'a'), s);
	CHECK_EQ(strchr(s, 'c'), s + 2);
	CHECK_EQ(strchr(s, 'z'), s + 8);
	CHECK_EQ(strchr(s, 'q'), nullptr);
	CHECK_EQ(strchr(s, 0), s + 9);
	CHECK_EQ(strchr(s, 0x100), s + 9); /* low byte 0: the NUL */
	CHECK_EQ(strchr(s, 0x178), s + 6); /* low byte 'x' */
	CHECK_EQ(strrchr(s, 'a'), s + 3);
	CHECK_EQ(strrchr(s, 'c'), s + 5);
	CHECK_EQ(strrchr(s, 'q'), nullptr);
	CHECK_EQ(strrchr(s, 0), s + 9);
	CHECK_EQ(strrchr(s, 0x161), nullptr); /* compared as a whole value */
	s[0] = '\0';
	CHECK_EQ(strchr(s, 'a'), nullptr);
	CHECK_EQ(strrchr(s, 'b'), nullptr);

	s = (char *)src_buf + 600;
	ref_copy((u8 *)s, (const u8 *)"\x41\x42", 3);
	CHECK_EQ(strchr(s, 0x141), s);
}

ARCH_TEST(copy_page_copies_exactly_one_page)
{
	random_fill(src_buf, sizeof(src_buf));
	ref_fill(dst_buf, GUARD, sizeof(dst_buf));
	copy_page(dst_buf + PAGE, src_buf + PAGE);
	CHECK_EQ(first_diff(dst_buf + PAGE, src_buf + PAGE, PAGE), -1);
	ref_fill(ref_buf, GUARD, PAGE);
	CHECK_EQ(first_diff(dst_buf, ref_buf, PAGE), -1);
	CHECK_EQ(first_diff(dst_buf + 2 * PAGE, ref_buf, PAGE), -1);
}
