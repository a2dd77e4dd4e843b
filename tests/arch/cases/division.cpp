// SPDX-License-Identifier: GPL-2.0
// kernel: arch/arm/lib/lib1funcs.S arch/arm/lib/div0.cpp lib/math/div64.cpp
/*
 * The EABI division helpers and __do_div64 against a bit-by-bit reference,
 * the division-by-zero report, the register convention of __do_div64, and
 * the boot-time rewrite of the 32-bit entries to the divide instructions.
 */
#include "harness.h"
#include <norva/math64.h>

extern "C" {
unsigned __aeabi_uidiv(unsigned n, unsigned d);
int __aeabi_idiv(int n, int d);
unsigned __udivsi3(unsigned n, unsigned d);
int __divsi3(int n, int d);
unsigned __umodsi3(unsigned n, unsigned d);
int __modsi3(int n, int d);
u64 __aeabi_uidivmod(unsigned n, unsigned d);	/* quotient r0, remainder r1 */
u64 __aeabi_idivmod(int n, int d);
extern char __udivsi3_text[] asm("__udivsi3");
extern char __divsi3_text[] asm("__divsi3");
}

/* Reference: restoring division one bit at a time. */
static u64 ref_udiv64(u64 n, u64 d, u64 *rem)
{
	u64 q = 0, r = 0;

	for (int i = 63; i >= 0; i--) {
		u64 out = r >> 63; /* the bit the shift drops */
		r = (r << 1) | ((n >> i) & 1);
		if (out || r >= d) {
			r -= d;
			q |= 1ULL << i;
		}
	}
	*rem = r;
	return q;
}

static s64 ref_sdiv64(s64 n, s64 d, s64 *rem)
{
	u64 un = n < 0 ? 0 - (u64)n : (u64)n, ud = d < 0 ? 0 - (u64)d : (u64)d, ur;
	u64 q = ref_udiv64(un, ud, &ur);

	*rem = n < 0 ? -(s64)ur : (s64)ur;
	return (n < 0) != (d < 0) ? (s64)(0 - q) : (s64)q;
}

static const u32 edges32[] = {
	0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 15, 16, 17, 100, 255, 256, 1000, 0x7fff, 0x8000, 0xffff,
	0x10000, 0x12345678, 0x7ffffffe, 0x7fffffff, 0x80000000, 0x80000001, 0xaaaaaaaa,
	0xfffffffe, 0xffffffff,
};

static u32 rnd32(void)
{
	/* Random values of random bit length, so every alignment shift occurs. */
	u32 v = arch_random();
	return v >> (arch_random() & 31);
}

static void check_32(u32 n, u32 d)
{
	u64 r64;
	u32 q = (u32)ref_udiv64(n, d, &r64), r = (u32)r64;
	s64 sr;
	s32 sq = (s32)ref_sdiv64((s32)n, (s32)d, &sr);

	if ((s32)n == (s32)0x80000000 && (s32)d == -1)
		sq = (s32)0x80000000, sr = 0; /* the one overflow: wraps */
	CHECK_EQ(__aeabi_uidiv(n, d), q);
	CHECK_EQ(__udivsi3(n, d), q);
	CHECK_EQ(__aeabi_uidivmod(n, d), ((u64)r << 32) | q);
	CHECK_EQ(__umodsi3(n, d), r);
	CHECK_EQ((u32)__aeabi_idiv((s32)n, (s32)d), (u32)sq);
	CHECK_EQ((u32)__divsi3((s32)n, (s32)d), (u32)sq);
	CHECK_EQ(__aeabi_idivmod((s32)n, (s32)d), ((u64)(u32)sr << 32) | (u32)sq);
	CHECK_EQ((u32)__modsi3((s32)n, (s32)d), (u32)sr);
}

static void table_32(void)
{
	for (u32 n : edges32)
		for (u32 d : edges32)
			if (d)
				check_32(n, d);
	for (int i = 0; i < 3000 && !arch_failed(); i++) {
		u32 d = rnd32();
		if (d)
			check_32(rnd32(), d);
	}
}

ARCH_TEST(div32_matches_reference)
{
	table_32();
}

ARCH_TEST(div32_by_zero_reports_and_gives_zero)
{
	arch_printk_count = 0;
	CHECK_EQ(__aeabi_uidiv(1234, 0), 0);
	CHECK_EQ(__aeabi_idiv(-1234, 0), 0);
	CHECK_EQ(__aeabi_uidivmod(77, 0), 77ULL << 32);
	CHECK_EQ(arch_printk_count, 3);
	CHECK(arch_streq(arch_printk_last, "\0013Division by zero in kernel.\n"));
}

static void uldivmod(u64 n, u64 d, u64 *q, u64 *r)
{
	register u32 r0 asm("r0") = (u32)n;
	register u32 r1 asm("r1") = (u32)(n >> 32);
	register u32 r2 asm("r2") = (u32)d;
	register u32 r3 asm("r3") = (u32)(d >> 32);

	asm volatile("bl __aeabi_uldivmod"
		     : "+r"(r0), "+r"(r1), "+r"(r2), "+r"(r3)
		     :
		     : "ip", "lr", "cc", "memory");
	*q = ((u64)r1 << 32) | r0;
	*r = ((u64)r3 << 32) | r2;
}

static void ldivmod(s64 n, s64 d, s64 *q, s64 *r)
{
	register u32 r0 asm("r0") = (u32)n;
	register u32 r1 asm("r1") = (u32)((u64)n >> 32);
	register u32 r2 asm("r2") = (u32)d;
	register u32 r3 asm("r3") = (u32)((u64)d >> 32);

	asm volatile("bl __aeabi_ldivmod"
		     : "+r"(r0), "+r"(r1), "+r"(r2), "+r"(r3)
		     :
		     : "ip", "lr", "cc", "memory");
	*q = (s64)(((u64)r1 << 32) | r0);
	*r = (s64)(((u64)r3 << 32) | r2);
}

static u64 rnd64(void)
{
	u64 v = ((u64)arch_random() << 32) | arch_random();
	return v >> (arch_random() & 63);
}

static const u64 edges64[] = {
	0, 1, 2, 3, 5, 0xffffffffULL, 0x100000000ULL, 0x100000001ULL, 0x123456789abcdefULL,
	(1ULL << 40) + 5, 0x7fffffffffffffffULL, 0x8000000000000000ULL, 0xffffffff00000000ULL,
	0xfffffffffffffffeULL, 0xffffffffffffffffULL,
};

static void check_64(u64 n, u64 d)
{
	u64 q, r, rq, rr;
	s64 sq, sr, rsq, rsr;

	rq = ref_udiv64(n, d, &rr);
	uldivmod(n, d, &q, &r);
	CHECK_EQ(q, rq);
	CHECK_EQ(r, rr);
	rsq = ref_sdiv64((s64)n, (s64)d, &rsr);
	if (n == 0x8000000000000000ULL && d == ~0ULL)
		rsq = (s64)n, rsr = 0;
	ldivmod((s64)n, (s64)d, &sq, &sr);
	CHECK_EQ(sq, rsq);
	CHECK_EQ(sr, rsr);
	if (!(d >> 32)) {
		u64 x = n;
		CHECK_EQ(__div64_32(&x, (u32)d), rr);
		CHECK_EQ(x, rq);
	}
}

ARCH_TEST(div64_matches_reference)
{
	for (u64 n : edges64)
		for (u64 d : edges64)
			if (d)
				check_64(n, d);
	for (int i = 0; i < 3000 && !arch_failed(); i++) {
		u64 d = rnd64();
		if (d)
			check_64(rnd64(), d);
		/* 32-bit divisors take __do_div64's paths. */
		d = rnd32();
		if (d)
			check_64(rnd64(), d);
	}
}

ARCH_TEST(do_div64_examples)
{
	u64 n = (1ULL << 40) + 5;
	CHECK_EQ(__div64_32(&n, 3), 0);
	CHECK_EQ(n, 366503875927ULL); /* (2^40 + 5) / 3 */
	n = (1ULL << 40) + 5;
	CHECK_EQ(__div64_32(&n, 4), 1);
	CHECK_EQ(n, (1ULL << 38) + 1);
	n = 0xffffffffffffffffULL;
	CHECK_EQ(__div64_32(&n, 1), 0);
	CHECK_EQ(n, 0xffffffffffffffffULL);
	n = 0x0000000500000000ULL; /* remainder 0 mid-way: the leading-zero skip */
	CHECK_EQ(__div64_32(&n, 5), 0);
	CHECK_EQ(n, 0x100000000ULL);
}

ARCH_TEST(do_div64_by_zero_reports_and_gives_zeros)
{
	u64 n = 0x123456789ULL, q, r;

	arch_printk_count = 0;
	CHECK_EQ(__div64_32(&n, 0), 0);
	CHECK_EQ(n, 0);
	CHECK_EQ(arch_printk_count, 1);
	CHECK(arch_streq(arch_printk_last, "\0013Division by zero in kernel.\n"));
	uldivmod(99, 0, &q, &r);
	CHECK_EQ(q, 0);
	CHECK_EQ(r, 0);
	CHECK_EQ(arch_printk_count, 2);
}

/*
 * do_div64_regs(lo, hi, d, out): calls __do_div64 with r5-r11 holding
 * markers; out[0..2] = quotient low, high, remainder; out[3] = r4 after the
 * call; out[4] = the number of marker registers changed.
 */
extern "C" void do_div64_regs(u32 lo, u32 hi, u32 d, u32 *out);
asm(".text\n"
    ".globl do_div64_regs\n"
    "do_div64_regs:\n"
    "	push	{r4-r11, lr}\n"
    "	push	{r3}\n"
    "	mov	r4, r2\n"
    "	ldr	r5, =0x55555555\n"
    "	add	r6, r5, #1\n"
    "	add	r7, r5, #2\n"
    "	add	r8, r5, #3\n"
    "	add	r9, r5, #4\n"
    "	add	r10, r5, #5\n"
    "	add	r11, r5, #6\n"
    "	bl	__do_div64\n"
    "	pop	{r0}\n"
    "	str	r2, [r0]\n"
    "	str	r3, [r0, #4]\n"
    "	str	r1, [r0, #8]\n"
    "	str	r4, [r0, #12]\n"
    "	mov	r1, #0\n"
    "	ldr	r2, =0x55555555\n"
    "	cmp	r5, r2\n	addne r1, r1, #1\n	add r2, r2, #1\n"
    "	cmp	r6, r2\n	addne r1, r1, #1\n	add r2, r2, #1\n"
    "	cmp	r7, r2\n	addne r1, r1, #1\n	add r2, r2, #1\n"
    "	cmp	r8, r2\n	addne r1, r1, #1\n	add r2, r2, #1\n"
    "	cmp	r9, r2\n	addne r1, r1, #1\n	add r2, r2, #1\n"
    "	cmp	r10, r2\n	addne r1, r1, #1\n	add r2, r2, #1\n"
    "	cmp	r11, r2\n	addne r1, r1, #1\n"
    "	str	r1, [r0, #16]\n"
    "	pop	{r4-r11, pc}\n"
    ".ltorg\n");

ARCH_TEST(do_div64_register_convention)
{
	static const u32 divisors[] = {0, 1, 2, 3, 0x10000, 0x80000000, 0xfffffffb};
	u32 out[5];

	for (u32 d : divisors) {
		u64 n = 0xfedcba9876543210ULL, rr;
		u64 q = d ? ref_udiv64(n, d, &rr) : (rr = 0);
		do_div64_regs((u32)n, (u32)(n >> 32), d, out);
		CHECK_EQ(((u64)out[1] << 32) | out[0], q);
		CHECK_EQ(out[2], rr);
		CHECK_EQ(out[3], d);
		CHECK_EQ(out[4], 0);
	}
}

static void write_text(char *p, const u32 insn[2])
{
	arch_write_insn((u32 *)p, insn[0]);
	arch_write_insn((u32 *)p + 1, insn[1]);
}

ARCH_TEST(div32_entries_take_the_divide_instruction_rewrite)
{
	static const u32 udiv_bx[2] = {0xe730f110, 0xe12fff1e}; /* udiv r0, r0, r1; bx lr */
	static const u32 sdiv_bx[2] = {0xe710f110, 0xe12fff1e}; /* sdiv r0, r0, r1; bx lr */
	u32 saved_u[2], saved_s[2];

	for (int i = 0; i < 2; i++) {
		saved_u[i] = ((u32 *)__udivsi3_text)[i];
		saved_s[i] = ((u32 *)__divsi3_text)[i];
	}
	write_text(__udivsi3_text, udiv_bx);
	write_text(__divsi3_text, sdiv_bx);
	CHECK_EQ(__aeabi_uidiv(1000, 7), 142); /* the rewritten entries run */
	table_32();
	write_text(__udivsi3_text, saved_u);
	write_text(__divsi3_text, saved_s);
}
