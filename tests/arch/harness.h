/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The bare-metal ARM test harness. A test program is one file in
 * tests/arch/cases/ holding ARCH_TEST cases; its "// kernel:" line names the
 * kernel sources whose objects are linked in. Output and exit status go
 * through semihosting.
 *
 *   ARCH_TEST(memcpy_small) {
 *           CHECK_EQ(memcpy(d, s, 3), d);
 *   }
 */
#ifndef _TESTS_ARCH_HARNESS_H
#define _TESTS_ARCH_HARNESS_H

#include <norva/types.h>

extern "C" {
void semihost_write0(const char *s);
/* Calls fn(arg): 0 when it returns, 1 when it takes a data abort. */
int arch_catch_fault(void (*fn)(void *), void *arg);
extern unsigned long arch_fault_address;
}

struct arch_test {
	const char *name;
	void (*fn)(void);
};

#define ARCH_TEST(name)                                                                   \
	static void arch_test_##name(void);                                                \
	static const struct arch_test arch_test_rec_##name                                 \
		__attribute__((used, section(".archtest"))) = {#name, arch_test_##name};       \
	static void arch_test_##name(void)

/* Records a failure of the running case; prints at most a few per case. */
void arch_fail(const char *file, int line, const char *expr, unsigned long long got,
	       unsigned long long want, bool values);

#define CHECK(cond)                                                   \
	do {                                                              \
		if (!(cond))                                                  \
			arch_fail(__FILE__, __LINE__, #cond, 0, 0, false);        \
	} while (0)

#define CHECK_EQ(a, b)                                                                 \
	do {                                                                               \
		unsigned long long got_ = (unsigned long long)(a);                             \
		unsigned long long want_ = (unsigned long long)(b);                            \
		if (got_ != want_)                                                             \
			arch_fail(__FILE__, __LINE__, #a " == " #b, got_, want_, true);            \
	} while (0)

/* Output helpers for case-specific messages. */
void arch_puts(const char *s);
void arch_puthex(unsigned long long v);
/* True when the running case has failed so far (lets loops stop early). */
bool arch_failed(void);

/*
 * The programs' printk keeps the format of the last message (with its level
 * prefix) and counts the messages.
 */
extern char arch_printk_last[160];
extern int arch_printk_count;
bool arch_streq(const char *a, const char *b);
bool arch_starts(const char *s, const char *prefix);

/*
 * A vector table that resumes a data abort at the fix-up the exception
 * table names for the faulting instruction, as the kernel's fault handler
 * does (a fault without an entry ends the program as a failure). Install
 * it in VBAR around the accesses that may fault; arch_fixup_count counts
 * the faults it resumed, arch_fixup_address is the last one's address.
 */
extern "C" {
extern u32 arch_fixup_vectors[];
extern unsigned long arch_fixup_count, arch_fixup_address;
}

/* Stores one instruction word and makes it visible to instruction fetch. */
void arch_write_insn(u32 *p, u32 insn);

/* Deterministic pseudo-random bytes for test data. */
u32 arch_random(void);

#endif
