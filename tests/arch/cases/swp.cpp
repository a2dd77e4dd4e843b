// SPDX-License-Identifier: GPL-2.0
// kernel: arch/arm/kernel/entry-armv.S arch/arm/kernel/entry-common.S arch/arm/kernel/traps.cpp
// kernel: arch/arm/lib/memcpy.cpp arch/arm/lib/memset.cpp arch/arm/mm/cache-v7.S
// kernel: kernel/sys_ni.cpp arch/arm/kernel/calls.S arch/arm/lib/call_with_stack.S
// kernel: arch/arm/kernel/swp_emulate.cpp arch/arm/kernel/opcodes.cpp arch/arm/kernel/undef.cpp
// kernel: arch/arm/lib/usercopy.S arch/arm/lib/uaccess.cpp lib/list_debug.cpp
// kernel: arch/arm/mm/extable.cpp kernel/extable.cpp lib/extable.cpp lib/sort.cpp lib/bsearch.cpp
/*
 * SWP and SWPB through the undefined-instruction dispatch (a user frame
 * whose pc is at the instruction, as the entry hands it over; this
 * emulator executes SWP itself, so the trap is not taken for real): the
 * hook emulates the swap with exclusive accesses and resumes after it; a
 * failed condition skips it; an unaligned SWP, an address above the limit
 * and an unmapped one (a real abort, resolved by the exception table) end
 * in SIGSEGV with the code the address's mapping gives. The conditions of
 * arm_check_condition, and the counters' text.
 */
#define ENTRY_OWN_ABORTS
#include "irq_env.h"
#include "entry_stubs.h"
#include <norva/extable.h>
#include <norva/kernel.h>
#include <norva/mm.h>
#include <norva/mm_types.h>
#include <norva/sched.h>
#include <norva/signal.h>
#include <norva/stdarg.h>
#include <norva/string.h>
#include <asm/fault.h>
#include <asm/opcodes.h>
#include <asm/ptrace.h>
#include <asm/swp_emulate.h>
#include <asm/system_info.h>
#include <asm/thread_info.h>
#include <asm/traps.h>

extern "C" {
void call_with_stack(void (*fn)(void *), void *arg, void *sp);

/* What the rest of the kernel would provide. */
int console_printk[4] = {7, 4, 1, 7};
enum system_states system_state;
unsigned long cr_alignment;
void (*handle_arch_irq)(struct pt_regs *);
void handle_fiq_as_nmi(struct pt_regs *regs) {}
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
int _cond_resched(void)
{
	return 0;
}
void __check_object_size(const void *ptr, unsigned long n, bool to_user) {}

static struct task_struct test_task;
static struct mm_struct test_mm;
struct task_struct *get_current(void)
{
	return &test_task;
}

/* The address space's lock: uncontended here. */
void down_read(struct rw_semaphore *sem) {}
void up_read(struct rw_semaphore *sem) {}

/* One mapping, below vm_end, for the segfault's code. */
static struct vm_area_struct test_vma;
struct vm_area_struct *find_vma(struct mm_struct *mm, unsigned long addr)
{
	return addr < test_vma.vm_end ? &test_vma : nullptr;
}

/* A kernel access that faults resumes at its exception-table fix-up. */
void do_DataAbort(unsigned long addr, unsigned int fsr, struct pt_regs *regs)
{
	if (!fixup_exception(regs))
		ENTRY_STUB_FAIL("a data abort without a fix-up");
}
void do_PrefetchAbort(unsigned long addr, unsigned int ifsr, struct pt_regs *regs)
{
	ENTRY_STUB_FAIL("do_PrefetchAbort");
}

/* The signal for the user task. */
static struct kernel_siginfo last_info;
static int signals;
void arm_notify_die(const char *str, struct pt_regs *regs, struct kernel_siginfo *info,
		    unsigned long err, unsigned long trap)
{
	last_info = *info;
	signals++;
}
int force_sig_info(int sig, struct kernel_siginfo *info, struct task_struct *t)
{
	ENTRY_STUB_FAIL("force_sig_info");
	return 0;
}
void ptrace_break(struct task_struct *tsk, struct pt_regs *regs) {}

/* The proc file's lines: each format and its value. */
static const char *seq_fmt[8];
static unsigned long seq_val[8];
static int seq_lines;
void seq_printf(struct seq_file *m, const char *fmt, ...)
{
	va_list ap;

	va_start(ap, fmt);
	if (seq_lines < 8) {
		seq_fmt[seq_lines] = fmt;
		seq_val[seq_lines] = va_arg(ap, unsigned long);
	}
	seq_lines++;
	va_end(ap);
}

}

static union thread_union case_thread __attribute__((aligned(THREAD_SIZE)));
static u32 target[4] __attribute__((aligned(8)));

static u32 insn_word;
static struct pt_regs regs;

static void reset(void)
{
	static bool hooked;

	memset(&test_task, 0, sizeof(test_task));
	test_task.stack = &case_thread;
	test_task.mm = &test_mm;
	test_task.pid = 77;
	case_thread.thread_info.flags = 0;
	case_thread.thread_info.addr_limit = USER_DS;
	case_thread.thread_info.task = &test_task;
	test_vma.vm_start = 0x40000000;
	test_vma.vm_end = 0x80000000;
	if (!hooked) {
		sort_main_extable();
		CHECK_EQ(swp_emulation_init(), 0);
		CHECK(arch_streq(arch_printk_last, KERN_NOTICE "Registering SWP/SWPB emulation handler\n"));
		hooked = true;
	}
	signals = 0;
	target[0] = 0xaabbccdd;
	target[1] = 0x11223344;
}

/*
 * The trapped instruction insn at a user pc, with r1 = addr, r2 = value
 * and r3 = 0x77, through do_undefinstr on the case thread with the
 * kernel's vectors (a faulting access aborts through them).
 */
static void undef(u32 insn, unsigned long addr, unsigned long value, unsigned long flags = 0)
{
	memset(&regs, 0, sizeof(regs));
	insn_word = insn;
	regs.ARM_pc = (unsigned long)&insn_word;
	regs.ARM_cpsr = USR_MODE | flags;
	regs.uregs[1] = addr;
	regs.uregs[2] = value;
	regs.uregs[3] = 0x77;
	call_with_stack([](void *) {
		env_install_vectors();
		do_undefinstr(&regs);
		env_uninstall_vectors();
	}, nullptr, (char *)&case_thread + THREAD_SIZE);
}

#define SWP_R3_R2_R1 0xe1013092
#define SWPB_R3_R2_R1 0xe1413092

ARCH_TEST(condition_table)
{
	CHECK_EQ(arm_check_condition(0x0affffff, 0x60000000), 1); /* EQ with Z */
	CHECK_EQ(arm_check_condition(0x0affffff, 0x20000000), 0);
	CHECK_EQ(arm_check_condition(0xfaffffff, 0x00000000), 2);
	CHECK_EQ(arm_check_condition(0x8affffff, 0x20000000), 1); /* HI: C, not Z */
	CHECK_EQ(arm_check_condition(0x8affffff, 0x60000000), 0);
	CHECK_EQ(arm_check_condition(0xaaffffff, 0x90000000), 1); /* GE: N == V */
	CHECK_EQ(arm_check_condition(0xbaffffff, 0x80000000), 1); /* LT: N != V */
	CHECK_EQ(arm_check_condition(0xcaffffff, 0x40000000), 0); /* GT fails with Z */
	CHECK_EQ(arm_check_condition(0xdaffffff, 0x10000000), 1); /* LE: N != V */
	CHECK_EQ(arm_check_condition(0xeaffffff, 0xf0000000), 1); /* AL */
}

ARCH_TEST(swp_and_swpb_are_emulated)
{
	reset();
	unsigned long before = swpcounter, before_b = swpbcounter;
	undef(SWP_R3_R2_R1, (unsigned long)&target[0], 0x12345678);
	CHECK_EQ(regs.uregs[3], 0xaabbccdd);
	CHECK_EQ(target[0], 0x12345678);
	CHECK_EQ(regs.ARM_pc, (unsigned long)&insn_word + 4);
	CHECK_EQ(swpcounter, before + 1);
	CHECK_EQ(signals, 0);
	CHECK_EQ(previous_pid, 77);

	/* SWPB at an odd address swaps one byte. */
	undef(SWPB_R3_R2_R1, (unsigned long)&target[1] + 1, 0x99);
	CHECK_EQ(regs.uregs[3], 0x33);
	CHECK_EQ(target[1], 0x11229944);
	CHECK_EQ(swpbcounter, before_b + 1);

	/* The counters' text, with the last process. */
	seq_lines = 0;
	proc_status_show(nullptr, nullptr);
	CHECK_EQ(seq_lines, 4);
	CHECK(arch_streq(seq_fmt[0], "Emulated SWP:\t\t%lu\n"));
	CHECK_EQ(seq_val[0], swpcounter);
	CHECK(arch_streq(seq_fmt[1], "Emulated SWPB:\t\t%lu\n"));
	CHECK(arch_streq(seq_fmt[2], "Aborted SWP{B}:\t\t%lu\n"));
	CHECK(arch_streq(seq_fmt[3], "Last process:\t\t%d\n"));
	CHECK_EQ(seq_val[3], 77);
}

ARCH_TEST(failed_condition_changes_nothing)
{
	reset();
	unsigned long before = swpcounter, aborts = abtcounter;
	undef(0x01013092, (unsigned long)&target[0], 0x12345678); /* swpeq, Z clear */
	CHECK_EQ(regs.uregs[3], 0x77);
	CHECK_EQ(target[0], 0xaabbccdd);
	CHECK_EQ(regs.ARM_pc, (unsigned long)&insn_word + 4);
	CHECK_EQ(swpcounter, before);
	CHECK_EQ(abtcounter, aborts);

	/* With Z set it runs. */
	undef(0x01013092, (unsigned long)&target[0], 0x12345678, 0x40000000);
	CHECK_EQ(regs.uregs[3], 0xaabbccdd);

	/* The unconditional encoding is no SWP: an undefined instruction, SIGILL. */
	undef(0xf1013092, (unsigned long)&target[0], 0x12345678);
	CHECK_EQ(signals, 1);
	CHECK_EQ(last_info.si_signo, SIGILL);
	CHECK_EQ(regs.ARM_pc, (unsigned long)&insn_word);
}

ARCH_TEST(bad_addresses_give_sigsegv)
{
	static const struct {
		const char *what;
		unsigned long addr;
		bool byte;
		int code;
	} cases[] = {
		{"unaligned swp", 2, false, SEGV_ACCERR},
		{"swpb above the limit, no mapping at or above it", 0xbf000000, true, SEGV_MAPERR},
		{"swp to an unmapped page below a mapping", 0x100, false, SEGV_ACCERR},
	};

	for (auto &c : cases) {
		reset();
		if (c.addr >= USER_DS)
			test_vma.vm_end = 0x40000000;
		unsigned long aborts = abtcounter;
		unsigned long addr = c.addr == 2 ? (unsigned long)&target[0] + 2 : c.addr;
		undef(c.byte ? SWPB_R3_R2_R1 : SWP_R3_R2_R1, addr, 5);
		CHECK_EQ(signals, 1);
		CHECK_EQ(last_info.si_signo, SIGSEGV);
		CHECK_EQ(last_info.si_code, c.code);
		CHECK_EQ((unsigned long)last_info.si_addr, (unsigned long)&insn_word);
		CHECK_EQ(abtcounter, aborts + 1);
		CHECK_EQ(regs.uregs[3], 0x77);
		CHECK_EQ(regs.ARM_pc, (unsigned long)&insn_word);
		CHECK_EQ(target[0], 0xaabbccdd);
	}
}
