// SPDX-License-Identifier: GPL-2.0
// kernel: arch/arm/kernel/entry-armv.S arch/arm/kernel/entry-common.S arch/arm/kernel/traps.cpp
// kernel: arch/arm/lib/memcpy.cpp arch/arm/lib/memset.cpp arch/arm/mm/cache-v7.S
// kernel: kernel/sys_ni.cpp arch/arm/kernel/calls.S arch/arm/lib/call_with_stack.S
// kernel: arch/arm/vfp/vfphw.S arch/arm/vfp/vfpmodule.cpp arch/arm/vfp/vfpsingle.cpp
// kernel: arch/arm/vfp/vfpdouble.cpp lib/math/div64.cpp arch/arm/lib/lib1funcs.S arch/arm/lib/div0.cpp
/*
 * The VFP unit's lazy switching through the kernel's own vectors: a user
 * program's first VFP instruction traps while the unit is disabled and
 * finds its thread's registers loaded; a switch saves them and disables
 * the unit, and the owner's next instruction reloads nothing unless it
 * ran elsewhere meanwhile; exec and fork give the documented states. A
 * short-vector instruction, which this processor leaves undefined, is
 * bounced into the emulators. The exception word's delivery (FPSCR flags
 * and SIGFPE codes) and the kernel-mode trap are checked directly.
 */
#define ENTRY_OWN_ABORTS
#include "irq_env.h"
#include "entry_stubs.h"
#include "smp_stubs.h"
#include "user_env.h"
#include <norva/kernel.h>
#include <norva/notifier.h>
#include <norva/sched.h>
#include <norva/signal.h>
#include <norva/string.h>
#include <norva/dynamic_debug.h>
#include <asm/hwcap.h>
#include <asm/neon.h>
#include <asm/ptrace.h>
#include <asm/system_info.h>
#include <asm/thread_info.h>
#include <asm/vfp.h>

extern "C" {
void call_with_stack(void (*fn)(void *), void *arg, void *sp);
int vfp_init(void);
void vfp_raise_exceptions(u32 exceptions, u32 inst, u32 fpscr, struct pt_regs *regs);
extern union vfp_state *vfp_current_hw_state[];
extern void (*vfp_vector)(void);
void vfp_support_entry(void);

/* What the rest of the kernel would provide. */
int console_printk[4] = {7, 4, 1, 7};
enum system_states system_state;
unsigned long cr_alignment;
unsigned int elf_hwcap;
void (*handle_arch_irq)(struct pt_regs *);
void handle_fiq_as_nmi(struct pt_regs *regs) {}
/* Debug sites stay off. */
void __dynamic_pr_debug(struct _ddebug *descriptor, const char *fmt, ...) {}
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

/* The thread notifier chain: the VFP code registers one notifier; the test calls it. */
static struct notifier_block *thread_nb;
int thread_register_notifier(struct notifier_block *nb)
{
	thread_nb = nb;
	return 0;
}

/* The signal core: the last forced signal. */
static struct kernel_siginfo last_info;
static int signals;
int force_sig_info(int sig, struct kernel_siginfo *info, struct task_struct *t)
{
	last_info = *info;
	signals++;
	return 0;
}

/* An undefined instruction the VFP code did not take: recorded and skipped. */
static int undefs;
static unsigned long undef_pc;
void do_undefinstr(struct pt_regs *regs)
{
	undefs++;
	undef_pc = regs->ARM_pc;
	regs->ARM_pc += 4;
}
void do_DataAbort(unsigned long addr, unsigned int fsr, struct pt_regs *regs)
{
	ENTRY_STUB_FAIL("do_DataAbort");
}
void do_PrefetchAbort(unsigned long addr, unsigned int ifsr, struct pt_regs *regs)
{
	ENTRY_STUB_FAIL("do_PrefetchAbort");
}

/* exit(2) ends the user program: back into run_user's caller. */
long sys_exit(int code)
{
	leave_user();
	return 0;
}

void user_read_vfp(void *out);
void user_vector_add(void *out);
void user_kernel_vfp(void);
}

asm(".arm\n"
    ".fpu neon\n"
    /* User mode: out[0..1] = d0, out[2] = FPSCR, then one added to d1's low word, exit. */
    ".globl user_read_vfp\n"
    "user_read_vfp:\n"
    "	vmov	r2, r3, d0\n"
    "	stmia	r0, {r2, r3}\n"
    "	vmrs	r2, fpscr\n"
    "	str	r2, [r0, #8]\n"
    "	vmov	r2, r3, d1\n"
    "	add	r2, r2, #1\n"
    "	vmov	d1, r2, r3\n"
    "	mov	r7, #1\n"
    "	svc	#0\n"
    /* User mode: one short-vector vadd.f32 s8, s16, s24, then s8-s11 and FPSCR into out, exit. */
    ".globl user_vector_add\n"
    "user_vector_add:\n"
    "	vadd.f32 s8, s16, s24\n"
    "	vstmia	r0!, {s8-s11}\n"
    "	vmrs	r2, fpscr\n"
    "	str	r2, [r0]\n"
    "	mov	r7, #1\n"
    "	svc	#0\n"
    ".ltorg\n"
    /* Kernel mode: a VFP read with the unit disabled. */
    ".globl user_kernel_vfp\n"
    "user_kernel_vfp:\n"
    "	vmrs	r0, fpscr\n"
    "	bx	lr\n");

static inline u32 fpexc_read(void)
{
	u32 v;
	asm volatile("mrc p10, 7, %0, cr8, cr0, 0" : "=r"(v));
	return v;
}

static inline void fpexc_write(u32 v)
{
	asm volatile("mcr p10, 7, %0, cr8, cr0, 0" : : "r"(v));
}

static inline u32 fpscr_read(void)
{
	u32 v;
	asm volatile("mrc p10, 7, %0, cr1, cr0, 0" : "=r"(v));
	return v;
}

static union thread_union thread_a __attribute__((aligned(THREAD_SIZE)));
static union thread_union thread_b __attribute__((aligned(THREAD_SIZE)));
static u32 user_stack[256] __attribute__((aligned(8)));
static union thread_union *running;

static void (*user_fn)(void *);
static void *user_arg;

static void run_on_thread(void *)
{
	u32 sctlr;

	asm volatile("mrc p15, 0, %0, c1, c0, 0" : "=r"(sctlr));
	cr_alignment = sctlr;
	env_install_vectors();
	enter_user(user_fn, user_arg, &user_stack[256]);
	env_uninstall_vectors();
}

/* Runs fn(arg) in user mode as thread t on CPU 0, until it exits. */
static void run_user(union thread_union *t, void (*fn)(void *), void *arg)
{
	running = t;
	user_fn = fn;
	user_arg = arg;
	call_with_stack(run_on_thread, nullptr, (char *)t + THREAD_SIZE);
}

static void init_thread(union thread_union *t)
{
	memset(&t->thread_info, 0, sizeof(t->thread_info));
	t->thread_info.addr_limit = USER_DS;
	t->thread_info.task = &test_task;
	t->thread_info.cpu = 0;
	t->thread_info.vfpstate.hard.fpexc = FPEXC_EN;
	t->thread_info.vfpstate.hard.cpu = VFP_CPU_NONE;
}

static bool vfp_ready;

/* Detection once: the line's end, the capabilities and the support entry. */
static void setup(void)
{
	if (!vfp_ready) {
		CHECK_EQ(vfp_init(), 0);
		vfp_ready = true;
		CHECK(arch_streq(arch_printk_last,
				 KERN_CONT "implementor %02x architecture %d part %02x variant %x rev %x\n"));
		CHECK(thread_nb != nullptr);
		CHECK(vfp_vector == vfp_support_entry);
		/* The A15's unit: VFPv4 with 32 double registers and Advanced SIMD. */
		CHECK_EQ(elf_hwcap & (HWCAP_VFP | HWCAP_VFPv3 | HWCAP_VFPv4 | HWCAP_VFPD32 | HWCAP_NEON),
			 HWCAP_VFP | HWCAP_VFPv3 | HWCAP_VFPv4 | HWCAP_VFPD32 | HWCAP_NEON);
	}
	/* Nobody's state in the unit, and the unit disabled, as after a switch. */
	vfp_current_hw_state[0] = nullptr;
	fpexc_write(fpexc_read() & ~FPEXC_EN);
	memset(&test_task, 0, sizeof(test_task));
	signals = 0;
	undefs = 0;
}

static void notify(unsigned long event, union thread_union *t)
{
	thread_nb->notifier_call(thread_nb, event, &t->thread_info);
}

ARCH_TEST(first_instruction_loads_the_thread_state)
{
	u32 out[3];

	setup();
	init_thread(&thread_a);
	thread_a.thread_info.vfpstate.hard.fpregs[0] = 0x0123456789abcdefULL;
	thread_a.thread_info.vfpstate.hard.fpregs[1] = 41;
	thread_a.thread_info.vfpstate.hard.fpscr = 3 << 22; /* round toward zero */
	run_user(&thread_a, user_read_vfp, out);

	CHECK_EQ(out[0], 0x89abcdef);
	CHECK_EQ(out[1], 0x01234567);
	CHECK_EQ(out[2], 3u << 22);
	CHECK(vfp_current_hw_state[0] == &thread_a.thread_info.vfpstate);
	CHECK_EQ(thread_a.thread_info.vfpstate.hard.cpu, 0);
	CHECK(fpexc_read() & FPEXC_EN);
	CHECK_EQ(undefs, 0);

	/* A switch saves what the thread changed and disables the unit. */
	notify(THREAD_NOTIFY_SWITCH, &thread_b);
	CHECK_EQ(thread_a.thread_info.vfpstate.hard.fpregs[1], 42);
	CHECK_EQ(thread_a.thread_info.vfpstate.hard.fpscr, 3u << 22);
	CHECK_EQ(fpexc_read() & FPEXC_EN, 0);
	CHECK(vfp_current_hw_state[0] == &thread_a.thread_info.vfpstate);
}

ARCH_TEST(owner_switched_back_in_reloads_nothing)
{
	u32 out[3];

	setup();
	init_thread(&thread_a);
	thread_a.thread_info.vfpstate.hard.fpregs[0] = 0x1111;
	run_user(&thread_a, user_read_vfp, out);
	notify(THREAD_NOTIFY_SWITCH, &thread_b);

	/* Change the memory copy: a reload would be seen. */
	thread_a.thread_info.vfpstate.hard.fpregs[0] = 0x2222;
	run_user(&thread_a, user_read_vfp, out);
	CHECK_EQ(out[0], 0x1111);
	CHECK(fpexc_read() & FPEXC_EN);

	/* Loaded on another CPU meanwhile: the stale owner pointer does not count. */
	notify(THREAD_NOTIFY_SWITCH, &thread_b);
	thread_a.thread_info.vfpstate.hard.fpregs[0] = 0x3333;
	thread_a.thread_info.vfpstate.hard.cpu = 1;
	run_user(&thread_a, user_read_vfp, out);
	CHECK_EQ(out[0], 0x3333);
	CHECK_EQ(thread_a.thread_info.vfpstate.hard.cpu, 0);
}

ARCH_TEST(another_thread_gets_its_own_state)
{
	u32 out[3];

	setup();
	init_thread(&thread_a);
	init_thread(&thread_b);
	thread_a.thread_info.vfpstate.hard.fpregs[0] = 0xaaaa;
	thread_b.thread_info.vfpstate.hard.fpregs[0] = 0xbbbb;
	run_user(&thread_a, user_read_vfp, out);
	CHECK_EQ(out[0], 0xaaaa);
	notify(THREAD_NOTIFY_SWITCH, &thread_b);
	run_user(&thread_b, user_read_vfp, out);
	CHECK_EQ(out[0], 0xbbbb);
	CHECK(vfp_current_hw_state[0] == &thread_b.thread_info.vfpstate);
	notify(THREAD_NOTIFY_SWITCH, &thread_a);
	run_user(&thread_a, user_read_vfp, out);
	CHECK_EQ(out[0], 0xaaaa);
	/* Each thread's d1 advanced once per run of its own. */
	notify(THREAD_NOTIFY_SWITCH, &thread_b);
	CHECK_EQ(thread_a.thread_info.vfpstate.hard.fpregs[1], 2);
	CHECK_EQ(thread_b.thread_info.vfpstate.hard.fpregs[1], 1);
}

ARCH_TEST(exec_zeroes_and_fork_copies)
{
	u32 out[3];

	setup();
	init_thread(&thread_a);
	thread_a.thread_info.vfpstate.hard.fpregs[0] = 0x5555;
	thread_a.thread_info.vfpstate.hard.fpscr = 1 << 24;
	run_user(&thread_a, user_read_vfp, out);

	/* Fork from thread a (the current thread here): the child has a's newest state, in memory. */
	union thread_union *child = &thread_b;
	memset(&child->thread_info.vfpstate, 0xee, sizeof(child->thread_info.vfpstate));
	call_with_stack([](void *c) { notify(THREAD_NOTIFY_COPY, (union thread_union *)c); }, child,
			(char *)&thread_a + THREAD_SIZE);
	CHECK_EQ(child->thread_info.vfpstate.hard.fpregs[0], 0x5555);
	CHECK_EQ(child->thread_info.vfpstate.hard.fpregs[1], 1);
	CHECK_EQ(child->thread_info.vfpstate.hard.fpscr, 1u << 24);
	CHECK_EQ(child->thread_info.vfpstate.hard.cpu, VFP_CPU_NONE);

	/* Exec: zeroed registers, FPSCR 0, loaded at the next instruction. */
	notify(THREAD_NOTIFY_FLUSH, &thread_a);
	CHECK(vfp_current_hw_state[0] == nullptr);
	CHECK_EQ(fpexc_read() & FPEXC_EN, 0);
	CHECK_EQ(thread_a.thread_info.vfpstate.hard.fpexc, FPEXC_EN);
	CHECK_EQ(thread_a.thread_info.vfpstate.hard.cpu, VFP_CPU_NONE);
	run_user(&thread_a, user_read_vfp, out);
	CHECK_EQ(out[0], 0);
	CHECK_EQ(out[1], 0);
	CHECK_EQ(out[2], 0);

	/* Exit drops the unit's owner. */
	notify(THREAD_NOTIFY_EXIT, &thread_a);
	CHECK(vfp_current_hw_state[0] == nullptr);
}

ARCH_TEST(signal_frame_copies)
{
	u32 out[3];
	struct user_vfp ufp;
	struct user_vfp_exc uexc;

	setup();
	init_thread(&thread_a);
	thread_a.thread_info.vfpstate.hard.fpregs[31] = 0x31313131;
	thread_a.thread_info.vfpstate.hard.fpscr = (3 << 16) | (3 << 20) | 0x10;
	run_user(&thread_a, user_read_vfp, out);

	struct args {
		struct user_vfp *ufp;
		struct user_vfp_exc *uexc;
		int rc;
	} a = {&ufp, &uexc, -1};
	call_with_stack([](void *p) {
		struct args *a = (struct args *)p;
		a->rc = vfp_preserve_user_clear_hwstate(a->ufp, a->uexc);
	}, &a, (char *)&thread_a + THREAD_SIZE);
	CHECK_EQ(a.rc, 0);
	CHECK_EQ(ufp.fpregs[1], 1);
	CHECK_EQ(ufp.fpregs[31], 0x31313131);
	CHECK_EQ(ufp.fpscr, (3u << 16) | (3u << 20) | 0x10);
	CHECK_EQ(uexc.fpexc & FPEXC_EN, FPEXC_EN);
	/* The handler runs scalar, from memory. */
	CHECK_EQ(thread_a.thread_info.vfpstate.hard.fpscr, 0x10);
	CHECK_EQ(thread_a.thread_info.vfpstate.hard.cpu, VFP_CPU_NONE);

	/* Sigreturn: a frame with a pending exception never re-raises it. */
	ufp.fpregs[0] = 0x7777;
	uexc.fpexc = FPEXC_EX | FPEXC_FP2V | 0x700;
	call_with_stack([](void *p) {
		struct args *a = (struct args *)p;
		a->rc = vfp_restore_user_hwstate(a->ufp, a->uexc);
	}, &a, (char *)&thread_a + THREAD_SIZE);
	CHECK_EQ(a.rc, 0);
	CHECK_EQ(thread_a.thread_info.vfpstate.hard.fpexc, FPEXC_EN | 0x700);
	run_user(&thread_a, user_read_vfp, out);
	CHECK_EQ(out[0], 0x7777);
}

/* FPSCR.LEN != 0 makes this processor refuse VFP data processing: the bounce emulates it. */
ARCH_TEST(short_vector_is_bounced_to_the_emulator)
{
	u32 out[5];
	float in_n[4] = {1.0f, 2.0f, 3.0f, 4.0f}, in_m[4] = {10.0f, 20.0f, 30.0f, 0.0f};

	setup();
	init_thread(&thread_a);
	u32 *s = (u32 *)thread_a.thread_info.vfpstate.hard.fpregs;
	memcpy(&s[16], in_n, sizeof(in_n));
	memcpy(&s[24], in_m, sizeof(in_m));
	thread_a.thread_info.vfpstate.hard.fpscr = 3 << 16; /* LEN 4, stride 1 */
	run_user(&thread_a, user_vector_add, out);

	CHECK_EQ(out[0], 0x41300000); /* 11.0 */
	CHECK_EQ(out[1], 0x41b00000); /* 22.0 */
	CHECK_EQ(out[2], 0x42040000); /* 33.0 */
	CHECK_EQ(out[3], 0x40800000); /* 4.0 */
	CHECK_EQ(out[4], 3u << 16); /* exact: no flags */
	CHECK_EQ(undefs, 0);
	CHECK_EQ(signals, 0);
}

/* The exception word: flags merged into FPSCR, NZCV replaced, SIGFPE for enabled exceptions. */
ARCH_TEST(raised_exceptions)
{
	static const struct {
		u32 exceptions, enables;
		int code;
	} cases[] = {
		{FPSCR_DZC, FPSCR_DZE, FPE_FLTDIV},
		{FPSCR_DZC, 0, 0},
		{FPSCR_DZC | FPSCR_IOC, FPSCR_DZE | FPSCR_IOE, FPE_FLTINV},
		{FPSCR_OFC | FPSCR_IXC, FPSCR_OFE | FPSCR_IXE, FPE_FLTOVF},
		{FPSCR_UFC | FPSCR_IXC, FPSCR_UFE | FPSCR_IXE, FPE_FLTUND},
		{FPSCR_IXC, FPSCR_IXE, FPE_FLTRES},
		{FPSCR_IXC, FPSCR_UFE, 0},
	};
	struct pt_regs regs;

	setup();
	fpexc_write(FPEXC_EN);
	for (auto &c : cases) {
		memset(&regs, 0, sizeof(regs));
		regs.ARM_pc = 0x8004;
		signals = 0;
		vfp_raise_exceptions(c.exceptions, 0xee300a00, c.enables | FPSCR_IDC, &regs);
		CHECK_EQ(fpscr_read() & 0x9f, c.exceptions | FPSCR_IDC);
		CHECK_EQ(signals, c.code ? 1 : 0);
		if (c.code) {
			CHECK_EQ(last_info.si_signo, SIGFPE);
			CHECK_EQ(last_info.si_code, c.code);
			CHECK_EQ((unsigned long)last_info.si_addr, 0x8000);
			CHECK_EQ(test_task.thread.trap_no, 6);
			CHECK_EQ(test_task.thread.error_code, 0);
		}
	}

	/* A compare's result replaces the old NZCV. */
	vfp_raise_exceptions(FPSCR_C | FPSCR_V, 0xeeb40a40, FPSCR_N | FPSCR_Z, &regs);
	CHECK_EQ(fpscr_read() >> 28, (FPSCR_C | FPSCR_V) >> 28);

	/* An instruction the emulators do not know: the report and SIGFPE, invalid operation. */
	signals = 0;
	vfp_raise_exceptions(VFP_EXCEPTION_ERROR, 0xee000000, 0, &regs);
	CHECK_EQ(signals, 1);
	CHECK_EQ(last_info.si_code, FPE_FLTINV);
	CHECK(arch_starts(arch_printk_last, KERN_ERR "VFP: s%2u"));
	fpexc_write(0);
}

/* A VFP instruction in kernel mode is not taken: the message and an undefined instruction. */
ARCH_TEST(kernel_mode_trap_is_refused)
{
	setup();
	init_thread(&thread_a);
	call_with_stack([](void *) {
		env_install_vectors();
		user_kernel_vfp();
		env_uninstall_vectors();
	}, nullptr, (char *)&thread_a + THREAD_SIZE);
	CHECK_EQ(undefs, 1);
	CHECK_EQ(undef_pc, (unsigned long)user_kernel_vfp);
	CHECK(arch_streq(arch_printk_last,
			 KERN_CRIT "BUG: FP instruction issued in kernel mode with FP unit disabled\n"));
}

/* Kernel NEON: the user state is saved and dropped from the unit, which is off afterwards. */
ARCH_TEST(kernel_neon_section)
{
	u32 out[3];

	setup();
	init_thread(&thread_a);
	run_user(&thread_a, user_read_vfp, out);
	call_with_stack([](void *) {
		kernel_neon_begin();
		CHECK(fpexc_read() & FPEXC_EN);
		kernel_neon_end();
	}, nullptr, (char *)&thread_a + THREAD_SIZE);
	CHECK_EQ(thread_a.thread_info.vfpstate.hard.fpregs[1], 1);
	CHECK(vfp_current_hw_state[0] == nullptr);
	CHECK_EQ(fpexc_read() & FPEXC_EN, 0);
}
