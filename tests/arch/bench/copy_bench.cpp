// SPDX-License-Identifier: GPL-2.0
// kernel: arch/arm/lib/copy.S arch/arm/lib/fill.S arch/arm/lib/lib1funcs.S arch/arm/lib/div0.cpp
/*
 * Benchmark, not a test: memcpy and memset of the kernel's assembly against
 * a plain byte loop and the compiler's inlined code (a copy of fixed-size
 * 64-byte blocks expanded in place; a word loop for the fill), under the
 * same emulator. Time comes
 * from the generic timer's virtual counter, so it is emulated wall time.
 * Prints MB/s per method and each method's speed relative to the byte loop.
 *
 *   make archbench BUILD=build/x
 */
#include "bench.h"
#include <norva/string.h>

#define SIZE 4096
#define BLOCK 64
#define ROUNDS 2000

static u8 src[SIZE] __attribute__((aligned(64)));
static u8 dst[SIZE] __attribute__((aligned(64)));

/* Kept byte-wise: no vectorising, no knowledge of the callers' alignment. */
#define BYTE_LOOP \
	__attribute__((noipa, optimize("no-tree-loop-distribute-patterns", "no-tree-vectorize")))

static BYTE_LOOP void byte_copy(u8 *d, const u8 *s, size_t n)
{
	for (size_t i = 0; i < n; i++)
		d[i] = s[i];
}

static BYTE_LOOP void byte_fill(u8 *d, u8 c, size_t n)
{
	for (size_t i = 0; i < n; i++)
		d[i] = c;
}

/* The compiler expands each fixed 64-byte block in place (no call). */
static void inline_copy(u8 *__restrict d, const u8 *__restrict s, size_t n)
{
	d = (u8 *)__builtin_assume_aligned(d, 64);
	s = (const u8 *)__builtin_assume_aligned(s, 64);
	for (size_t i = 0; i < n; i += BLOCK)
		__builtin_memcpy(d + i, s + i, BLOCK);
}

/*
 * The compiler does not expand a fill of a run-time value in place, so the
 * inlined fill is its own code for a word loop over the aligned buffer.
 */
static __no_libcall void inline_fill(u8 *d, u8 c, size_t n)
{
	u32 *w = (u32 *)__builtin_assume_aligned(d, 64);
	const u32 pattern = c * 0x01010101u;

	for (size_t i = 0; i < n / 4; i++)
		w[i] = pattern;
}

enum { KERNEL, BYTES, INLINE, METHODS };
static const char *const method_names[METHODS] = {"kernel", "byte loop", "inlined"};

/* Emulated counter ticks for ROUNDS operations of SIZE bytes. */
static u64 time_copy(int m)
{
	u64 t = counter();
	for (int r = 0; r < ROUNDS; r++) {
		if (m == KERNEL)
			memcpy(dst, src, SIZE);
		else if (m == BYTES)
			byte_copy(dst, src, SIZE);
		else
			inline_copy(dst, src, SIZE);
		__asm__ __volatile__("" : : : "memory");
	}
	return counter() - t;
}

static u64 time_fill(int m)
{
	u64 t = counter();
	for (int r = 0; r < ROUNDS; r++) {
		if (m == KERNEL)
			memset(dst, r, SIZE);
		else if (m == BYTES)
			byte_fill(dst, (u8)r, SIZE);
		else
			inline_fill(dst, (u8)r, SIZE);
		__asm__ __volatile__("" : : : "memory");
	}
	return counter() - t;
}

static void report(const char *op, u64 (*timer)(int))
{
	u64 ticks[METHODS];
	const u64 freq = counter_freq();
	const u64 bytes = (u64)SIZE * ROUNDS;

	for (int m = 0; m < METHODS; m++) {
		ticks[m] = timer(m);
		if (!ticks[m])
			ticks[m] = 1;
	}
	for (int m = 0; m < METHODS; m++) {
		arch_puts(op);
		arch_puts(" ");
		arch_puts(method_names[m]);
		arch_puts(": ");
		put_dec(bytes * freq / ticks[m] / 1000000);
		arch_puts(" MB/s, ");
		u64 ratio = ticks[BYTES] * 100 / ticks[m];
		put_dec(ratio / 100);
		arch_puts(".");
		if (ratio % 100 < 10)
			arch_puts("0");
		put_dec(ratio % 100);
		arch_puts("x the byte loop\n");
	}
}

ARCH_TEST(copy_throughput)
{
	for (size_t i = 0; i < SIZE; i++)
		src[i] = (u8)arch_random();
	report("memcpy", time_copy);
	for (size_t i = 0; i < SIZE; i++)
		CHECK_EQ(dst[i], src[i]);
}

ARCH_TEST(fill_throughput)
{
	report("memset", time_fill);
}
