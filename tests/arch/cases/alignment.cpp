// SPDX-License-Identifier: GPL-2.0
// kernel: arch/arm/kernel/entry-armv.S arch/arm/kernel/entry-common.S arch/arm/kernel/traps.cpp
// kernel: arch/arm/lib/memcpy.cpp arch/arm/lib/memset.cpp arch/arm/mm/cache-v7.S
// kernel: kernel/sys_ni.cpp arch/arm/kernel/calls.S arch/arm/lib/call_with_stack.S
// kernel: arch/arm/mm/alignment.cpp arch/arm/mm/alignment-access.S
/*
 * Real alignment faults through the kernel's vectors: misaligned LDRD, STRD
 * and LDM/STM, in kernel mode with the alignment check on and from a user
 * program, are fixed up by do_alignment and execution resumes after them;
 * in the signal mode the user program gets SIGBUS instead. The abort
 * dispatch is a stand-in that sends the short-descriptor alignment status
 * (this harness's translation format) to do_alignment.
 */
#define ENTRY_OWN_ABORTS
#include "irq_env.h"
#include "entry_stubs.h"
#include "user_env.h"
#include <norva/kernel.h>
#include <norva/sched.h>
#include <norva/signal.h>
#include <norva/string.h>
#include <asm/alignment.h>
#include <asm/cp15.h>
#include <asm/fault.h>
#include <asm/ptrace.h>
#include <asm/system_info.h>
#include <asm/thread_info.h>

extern "C" {
void call_with_stack(void (*fn)(void *), void *arg, void *sp);

/* What the rest of the kernel would provide. */
int console_printk[4] = {7, 4, 1, 7};
enum system_states system_state;
unsigned long cr_alignment;
void (*handle_arch_irq)(struct pt_regs *);
void handle_fiq_as_nmi(struct pt_regs *regs) {}
int cpu_architecture(void)
{
	return CPU_ARCH_ARMv7;
}
__attribute__((noreturn)) void panic(const char *fmt, ...)
{
	arch_puts("FAIL panic: ");
	arch_puts(fmt);
	arch_puts("\n");
	for (;;)
		;
}

static struct task_struct test_task;
struct task_struct *get_current(void)
{
	return &test_task;
}

static int hooked;
void hook_fault_code(int nr, fault_fn_t fn, int sig, int code, const char *name)
{
	if (nr == FAULT_CODE_ALIGNMENT && fn == do_alignment)
		hooked++;
}
void show_regs(struct pt_regs *regs) {}
/* The library's bit count (lib/bitmap.cpp brings the whole bitmap library). */
unsigned int __sw_hweight16(unsigned int w)
{
	unsigned int n = 0;

	for (w &= 0xffff; w; w &= w - 1)
		n++;
	return n;
}
int do_bad_area(unsigned long addr, unsigned int fsr, struct pt_regs *regs)
{
	ENTRY_STUB_FAIL("do_bad_area");
	return 0;
}

/* The abort dispatch: alignment faults (short-descriptor status 1) to the fixup. */
static int aborts;
void do_DataAbort(unsigned long addr, unsigned int fsr, struct pt_regs *regs)
{
	aborts++;
	if ((fsr & 0x40f) != 1 || do_alignment(addr, fsr, regs))
		ENTRY_STUB_FAIL("an abort the fixup did not take");
}
void do_PrefetchAbort(unsigned long addr, unsigned int ifsr, struct pt_regs *regs)
{
	ENTRY_STUB_FAIL("do_PrefetchAbort");
}
void do_undefinstr(struct pt_regs *regs)
{
	ENTRY_STUB_FAIL("do_undefinstr");
}

/* A forced signal ends the user program (its default action), as exit(2) does. */
static struct kernel_siginfo last_info;
static int signals;
int force_sig_info(int sig, struct kernel_siginfo *info, struct task_struct *t)
{
	last_info = *info;
	signals++;
	leave_user();
	return 0;
}
long sys_exit(int code)
{
	leave_user();
	return 0;
}

void kernel_ldrd_strd(void *buf);
void kernel_ldm_stm(void *buf);
void user_ldrd(void *buf);
extern u32 user_ldrd_insn[];
}

asm(".arm\n"
    /* buf[0..1] = the words at buf + 17, buf + 33 = buf[2..3] (r2, r3 swapped by way of r4, r5). */
    ".globl kernel_ldrd_strd\n"
    "kernel_ldrd_strd:\n"
    "	push	{r4, r5}\n"
    "	add	r1, r0, #17\n"
    "	ldrd	r2, r3, [r1]\n"
    "	stmia	r0, {r2, r3}\n"
    "	ldr	r4, [r0, #8]\n"
    "	ldr	r5, [r0, #12]\n"
    "	add	r1, r0, #33\n"
    "	strd	r4, r5, [r1]\n"
    "	pop	{r4, r5}\n"
    "	bx	lr\n"
    /* ldm r1!, {r2, r3, r12} from buf + 49 into buf[4..6], and stmdb r1!, {r2, r3, r12} back to buf + 65. */
    ".globl kernel_ldm_stm\n"
    "kernel_ldm_stm:\n"
    "	add	r1, r0, #49\n"
    "	ldm	r1!, {r2, r3, r12}\n"
    "	str	r2, [r0, #16]\n"
    "	str	r3, [r0, #20]\n"
    "	str	r12, [r0, #24]\n"
    "	add	r1, r1, #16\n"
    "	stmdb	r1!, {r2, r3, r12}\n"
    "	str	r1, [r0, #28]\n"
    "	bx	lr\n"
    /* User mode: buf[0..1] = the doubleword at buf + 17, then exit. */
    ".globl user_ldrd\n"
    "user_ldrd:\n"
    "	add	r1, r0, #17\n"
    ".globl user_ldrd_insn\n"
    "user_ldrd_insn:\n"
    "	ldrd	r2, r3, [r1]\n"
    "	stmia	r0, {r2, r3}\n"
    "	mov	r7, #1\n"
    "	svc	#0\n"
    ".ltorg\n");

static union thread_union case_thread __attribute__((aligned(THREAD_SIZE)));
static u32 user_stack[256] __attribute__((aligned(8)));
static u8 buf[128] __attribute__((aligned(8)));

static void fill(void)
{
	for (unsigned int i = 0; i < sizeof(buf); i++)
		buf[i] = (u8)(0x40 + i);
}

static u32 word_at(unsigned int off)
{
	u32 v;
	memcpy(&v, buf + off, 4);
	return v;
}

static void reset(int mode)
{
	static bool started;

	memset(&test_task, 0, sizeof(test_task));
	test_task.stack = &case_thread;
	case_thread.thread_info.flags = 0;
	case_thread.thread_info.addr_limit = USER_DS;
	case_thread.thread_info.task = &test_task;
	if (!started) {
		cr_alignment = get_cr() | CR_A | CR_U;
		CHECK_EQ(alignment_init(), 0);
		CHECK_EQ(hooked, 1);
		started = true;
	}
	ai_usermode = mode;
	ai_user = ai_sys = ai_dword = ai_multi = ai_skipped = 0;
	aborts = signals = 0;
	fill();
}

/* Runs fn(buf) in kernel mode on the case thread with the kernel's vectors and the check on. */
static void run_kernel(void (*fn)(void *))
{
	struct ctx {
		void (*fn)(void *);
	} c = {fn};
	call_with_stack([](void *p) {
		unsigned long cr = get_cr();
		env_install_vectors();
		set_cr(cr | CR_A);
		((struct ctx *)p)->fn(buf);
		set_cr(cr);
		env_uninstall_vectors();
	}, &c, (char *)&case_thread + THREAD_SIZE);
}

static void run_user(void (*fn)(void *))
{
	struct ctx {
		void (*fn)(void *);
	} c = {fn};
	call_with_stack([](void *p) {
		unsigned long cr = get_cr();
		/* The entry from user mode writes cr_alignment: run the program with the check on. */
		cr_alignment = cr | CR_A;
		env_install_vectors();
		enter_user(((struct ctx *)p)->fn, buf, &user_stack[256]);
		env_uninstall_vectors();
		set_cr(cr);
	}, &c, (char *)&case_thread + THREAD_SIZE);
}

ARCH_TEST(kernel_ldrd_strd_are_fixed_up)
{
	reset(UM_FIXUP);
	memcpy(buf + 8, "\x01\x02\x03\x04\x05\x06\x07\x08", 8);
	run_kernel(kernel_ldrd_strd);
	CHECK_EQ(aborts, 2);
	CHECK_EQ(word_at(0), 0x54535251); /* the bytes at 17..20 */
	CHECK_EQ(word_at(4), 0x58575655);
	CHECK_EQ(word_at(33), 0x04030201);
	CHECK_EQ(word_at(37), 0x08070605);
	CHECK_EQ(ai_sys, 2);
	CHECK_EQ(ai_dword, 2);
	CHECK_EQ(ai_skipped, 0);
	CHECK(ai_sys_last_pc > (void *)kernel_ldrd_strd && ai_sys_last_pc < (void *)kernel_ldm_stm);
}

ARCH_TEST(kernel_ldm_stm_are_fixed_up)
{
	reset(UM_FIXUP);
	run_kernel(kernel_ldm_stm);
	CHECK_EQ(aborts, 2);
	CHECK_EQ(word_at(16), 0x74737271); /* 49..52 */
	CHECK_EQ(word_at(20), 0x78777675);
	CHECK_EQ(word_at(24), 0x7c7b7a79);
	CHECK_EQ(word_at(65), 0x74737271);
	CHECK_EQ(word_at(69), 0x78777675);
	CHECK_EQ(word_at(73), 0x7c7b7a79);
	CHECK_EQ(word_at(28), (unsigned long)buf + 65); /* stmdb's writeback */
	CHECK_EQ(ai_multi, 2);
}

ARCH_TEST(user_ldrd_fixed_up_or_signalled)
{
	reset(UM_FIXUP);
	run_user(user_ldrd);
	CHECK_EQ(aborts, 1);
	CHECK_EQ(word_at(0), 0x54535251);
	CHECK_EQ(word_at(4), 0x58575655);
	CHECK_EQ(ai_user, 1);
	CHECK_EQ(ai_dword, 1);
	CHECK_EQ(signals, 0);

	/* Signal mode: SIGBUS at the misaligned address, nothing loaded. */
	reset(UM_SIGNAL);
	run_user(user_ldrd);
	CHECK_EQ(signals, 1);
	CHECK_EQ(last_info.si_signo, SIGBUS);
	CHECK_EQ(last_info.si_code, BUS_ADRALN);
	CHECK_EQ((unsigned long)last_info.si_addr, (unsigned long)buf + 17);
	CHECK_EQ(word_at(0), 0x43424140);
	CHECK_EQ(ai_user, 1);
	CHECK_EQ(ai_dword, 0);
}
