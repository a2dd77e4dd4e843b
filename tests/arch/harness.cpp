// SPDX-License-Identifier: GPL-2.0
/*
 * Runs every ARCH_TEST case of the program in link order and prints one
 * line per case and a summary; the result is the program's exit status.
 */
#include "harness.h"
#include <norva/kernel.h>

extern const struct arch_test __archtest_start[], __archtest_end[];

static int case_failures;
static const int max_reports = 8;

void arch_puts(const char *s)
{
	semihost_write0(s);
}

void arch_puthex(unsigned long long v)
{
	char buf[20];
	int i = sizeof(buf) - 1;

	buf[i] = '\0';
	do {
		buf[--i] = "0123456789abcdef"[v & 15];
		v >>= 4;
	} while (v && i > 2);
	buf[--i] = 'x';
	buf[--i] = '0';
	arch_puts(&buf[i]);
}

static void putdec(unsigned int v)
{
	char buf[12];
	int i = sizeof(buf) - 1;

	buf[i] = '\0';
	do {
		/* Digits by subtraction: the program links no division routine. */
		unsigned int d = 0;
		while (v >= 10) {
			v -= 10;
			d++;
		}
		buf[--i] = (char)('0' + v);
		v = d;
	} while (v);
	arch_puts(&buf[i]);
}

void arch_fail(const char *file, int line, const char *expr, unsigned long long got,
	       unsigned long long want, bool values)
{
	if (case_failures++ >= max_reports)
		return;
	arch_puts("    ");
	arch_puts(file);
	arch_puts(":");
	putdec((unsigned int)line);
	arch_puts(": CHECK(");
	arch_puts(expr);
	arch_puts(")");
	if (values) {
		arch_puts(" got ");
		arch_puthex(got);
		arch_puts(", want ");
		arch_puthex(want);
	}
	arch_puts("\n");
}

bool arch_failed(void)
{
	return case_failures != 0;
}

u32 arch_random(void)
{
	static u32 state = 0x2545f491;

	state ^= state << 13;
	state ^= state >> 17;
	state ^= state << 5;
	return state;
}

char arch_printk_last[160];
int arch_printk_count;

extern "C" int printk(const char *fmt, ...)
{
	unsigned int i = 0;

	for (; fmt[i] && i < sizeof(arch_printk_last) - 1; i++)
		arch_printk_last[i] = fmt[i];
	arch_printk_last[i] = '\0';
	arch_printk_count++;
	return (int)i;
}

bool arch_starts(const char *s, const char *prefix)
{
	for (; *prefix; s++, prefix++)
		if (*s != *prefix)
			return false;
	return true;
}

bool arch_streq(const char *a, const char *b)
{
	return arch_starts(a, b) && arch_starts(b, a);
}

void arch_write_insn(u32 *p, u32 insn)
{
	*p = insn;
	asm volatile("mcr p15, 0, %0, c7, c11, 1\n\t" /* clean the D line to PoU */
		     "dsb\n\t"
		     "mcr p15, 0, %1, c7, c5, 0\n\t" /* invalidate the I-cache */
		     "mcr p15, 0, %1, c7, c5, 6\n\t" /* and the branch predictor */
		     "dsb\n\t"
		     "isb" ::"r"(p), "r"(0) : "memory");
}

extern "C" __attribute__((noreturn)) void arch_unexpected_exception(u32 cpsr, u32 lr)
{
	arch_puts("FAIL unexpected exception, mode ");
	arch_puthex(cpsr & 0x1f);
	arch_puts(" lr ");
	arch_puthex(lr);
	arch_puts("\n");
	/* Exit with failure through the normal end of the start-up code. */
	asm volatile("mov r0, #0x18\n\tldr r1, =0x20024\n\tsvc 0x123456" ::: "r0", "r1");
	for (;;)
		;
}

extern "C" int arch_test_main(void)
{
	unsigned int passed = 0, failed = 0;

	/* In source order: the records' order is the compiler's, the functions' the file's. */
	static const struct arch_test *order[256];
	unsigned int count = 0;

	if (__archtest_end - __archtest_start > (long)ARRAY_SIZE(order)) {
		arch_puts("FAIL more than 256 cases in one program: split it\n");
		return 1;
	}
	for (const struct arch_test *t = __archtest_start; t < __archtest_end; t++) {
		unsigned int i = count++;
		for (; i > 0 && (unsigned long)order[i - 1]->fn > (unsigned long)t->fn; i--)
			order[i] = order[i - 1];
		order[i] = t;
	}
	for (unsigned int k = 0; k < count; k++) {
		const struct arch_test *t = order[k];
		case_failures = 0;
		t->fn();
		if (case_failures) {
			failed++;
			arch_puts("FAIL ");
			arch_puts(t->name);
			if (case_failures > max_reports)
				arch_puts(" (more failures not shown)");
		} else {
			passed++;
			arch_puts("ok   ");
			arch_puts(t->name);
		}
		arch_puts("\n");
	}
	putdec(passed);
	arch_puts(" passed, ");
	putdec(failed);
	arch_puts(" failed\n");
	return failed != 0;
}

/* The resuming vector table of harness.h. */
asm(R"(
	.pushsection .text.arch_fixup_vectors, "ax"
	.arm
	.align	5
	.global	arch_fixup_vectors
arch_fixup_vectors:
	b	.
	b	.
	b	.
	b	.
	b	arch_fixup_dabt
	b	.
	b	.
	b	.
arch_fixup_dabt:
	sub	lr, lr, #8			@ the faulting instruction
	push	{r0-r3, ip, lr}
	mov	r0, lr
	bl	arch_fixup_for
	cmp	r0, #0
	beq	1f
	str	r0, [sp, #20]			@ resume at the fix-up
	pop	{r0-r3, ip, lr}
	movs	pc, lr
1:	pop	{r0-r3, ip, lr}
	mrs	r0, cpsr
	add	r1, lr, #8
	b	arch_unexpected_exception
	.popsection
)");

unsigned long arch_fixup_count, arch_fixup_address;

extern "C" unsigned long arch_fixup_for(unsigned long pc)
{
	extern const struct {
		unsigned long insn, fixup;
	} __start___ex_table[], __stop___ex_table[];
	unsigned long dfar;

	asm volatile("mrc p15, 0, %0, c6, c0, 0" : "=r"(dfar));
	for (auto *e = __start___ex_table; e < __stop___ex_table; e++)
		if (e->insn == pc) {
			arch_fixup_count++;
			arch_fixup_address = dfar;
			return e->fixup;
		}
	return 0;
}
