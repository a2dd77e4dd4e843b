// SPDX-License-Identifier: GPL-2.0
/*
 * The oops: the report of a fatal kernel fault (the registers, the stack,
 * the backtrace and the code around the pc), serialised across CPUs, after
 * which only the current task is killed; and the signal a user-mode fault
 * becomes instead.
 */
#include <norva/bug.h>
#include <norva/debug_locks.h>
#include <norva/kernel.h>
#include <norva/panic.h>
#include <norva/preempt.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/sched/task.h>
#include <norva/signal.h>
#include <norva/sprintf.h>
#include <asm/backtrace.h>
#include <asm/irqflags.h>
#include <asm/ptrace.h>
#include <asm/spinlock.h>
#include <asm/thread_info.h>
#include <asm/traps.h>
#include <asm/uaccess.h>

namespace {

const char *const processor_modes[] = {
	"USER_26", "FIQ_26", "IRQ_26", "SVC_26", "UK4_26", "UK5_26", "UK6_26", "UK7_26",
	"UK8_26", "UK9_26", "UK10_26", "UK11_26", "UK12_26", "UK13_26", "UK14_26", "UK15_26",
	"USER_32", "FIQ_32", "IRQ_32", "SVC_32", "UK4_32", "UK5_32", "MON_32", "ABT_32",
	"UK8_32", "UK9_32", "HYP_32", "UND_32", "UK12_32", "UK13_32", "UK14_32", "SYS_32",
};

const char *const isa_modes[] = {"ARM", "Thumb", "Jazelle", "ThumbEE"};

/* A plain ticket lock: the oops path must not depend on lock debugging. */
arch_spinlock_t die_lock = __ARCH_SPIN_LOCK_UNLOCKED;
int die_owner = -1;
unsigned int die_nest_count;
int die_counter;

/* The four words before the pc and the one at it (two half-words in Thumb state). */
void dump_instr(const char *lvl, const struct pt_regs *regs)
{
	unsigned long addr = instruction_pointer(regs);
	const int thumb = (regs->ARM_cpsr & PSR_T_BIT) ? 1 : 0;
	const int width = thumb ? 4 : 8;
	char str[sizeof("00000000 ") * 5 + 2 + 1], *p = str;
	unsigned long limit = current_thread_info()->addr_limit;

	/* A kernel pc is read with the limit lifted (the copy routines refuse it otherwise). */
	if (!user_mode(regs))
		current_thread_info()->addr_limit = KERNEL_DS;
	for (int i = -4; i < 1 + !!thumb; i++) {
		unsigned long at = addr + (unsigned long)(i * (thumb ? 2 : 4));
		unsigned int val;
		bool bad;

		if (thumb) {
			u16 half;
			bad = arm_copy_from_user(&half, (const void __user *)at, 2) != 0;
			val = half;
		} else {
			u32 word;
			bad = arm_copy_from_user(&word, (const void __user *)at, 4) != 0;
			val = word;
		}
		if (bad) {
			p += sprintf(p, "bad PC value");
			break;
		}
		p += sprintf(p, i == 0 ? "(%0*x) " : "%0*x ", width, val);
	}
	current_thread_info()->addr_limit = limit;
	printk("%sCode: %s\n", lvl, str);
}

unsigned long oops_begin(void)
{
	unsigned long flags;
	int cpu;

	oops_enter();
	flags = arch_local_irq_save();
	cpu = smp_processor_id();
	if (!arch_spin_trylock(&die_lock) && cpu != die_owner)
		arch_spin_lock(&die_lock);
	die_nest_count++;
	die_owner = cpu;
	if (console_loglevel)
		console_loglevel = 15;
	bust_spinlocks(1);
	return flags;
}

void oops_end(unsigned long flags, int signr)
{
	bust_spinlocks(0);
	die_owner = -1;
	add_taint(TAINT_DIE, LOCKDEP_NOW_UNRELIABLE);
	if (!--die_nest_count)
		arch_spin_unlock(&die_lock);
	arch_local_irq_restore(flags);
	oops_exit();

	if (in_interrupt())
		panic("Fatal exception in interrupt");
	if (panic_on_oops)
		panic("Fatal exception");
	if (signr)
		do_exit(signr);
}

void __die(const char *str, int err, struct pt_regs *regs)
{
	struct task_struct *tsk = current;

	pr_emerg("Internal error: %s: %x [#%d] SMP ARM\n", str, err, ++die_counter);
	__show_regs(regs);
	pr_emerg("Process %.*s (pid: %d, stack limit = 0x%p)\n", TASK_COMM_LEN, tsk->comm, tsk->pid,
		 end_of_stack(tsk));

	if (!user_mode(regs) || in_interrupt()) {
		unsigned long base = (unsigned long)task_thread_info(tsk);

		dump_mem(KERN_EMERG, "Stack: ", regs->ARM_sp, base + THREAD_SIZE);
		dump_backtrace(regs, tsk);
		dump_instr(KERN_EMERG, regs);
	}
}

} /* namespace */

extern "C" {

void __show_regs(struct pt_regs *regs)
{
	unsigned long flags = regs->ARM_cpsr;
	char buf[64];
	u32 ctrl, ttbr0, dacr;

	show_regs_print_info(KERN_DEFAULT);
	printk("PC is at %pS\n", (void *)instruction_pointer(regs));
	printk("LR is at %pS\n", (void *)regs->ARM_lr);
	printk("pc : [<%08lx>]    lr : [<%08lx>]    psr: %08lx\n", regs->ARM_pc, regs->ARM_lr,
	       regs->ARM_cpsr);
	printk("sp : %08lx  ip : %08lx  fp : %08lx\n", regs->ARM_sp, regs->ARM_ip, regs->ARM_fp);
	printk("r10: %08lx  r9 : %08lx  r8 : %08lx\n", regs->ARM_r10, regs->ARM_r9, regs->ARM_r8);
	printk("r7 : %08lx  r6 : %08lx  r5 : %08lx  r4 : %08lx\n", regs->ARM_r7, regs->ARM_r6,
	       regs->ARM_r5, regs->ARM_r4);
	printk("r3 : %08lx  r2 : %08lx  r1 : %08lx  r0 : %08lx\n", regs->ARM_r3, regs->ARM_r2,
	       regs->ARM_r1, regs->ARM_r0);

	buf[0] = flags & (1UL << 31) ? 'N' : 'n';
	buf[1] = flags & (1UL << 30) ? 'Z' : 'z';
	buf[2] = flags & (1UL << 29) ? 'C' : 'c';
	buf[3] = flags & (1UL << 28) ? 'V' : 'v';
	buf[4] = '\0';

	asm volatile("mrc p15, 0, %0, c1, c0, 0\n\t"
		     "mrc p15, 0, %1, c2, c0, 0\n\t"
		     "mrc p15, 0, %2, c3, c0, 0"
		     : "=r"(ctrl), "=r"(ttbr0), "=r"(dacr));
	const char *segment = !(dacr & 0xc)                              ? "none"
			      : current_thread_info()->addr_limit == KERNEL_DS ? "kernel"
									     : "user";
	printk("Flags: %s  IRQs o%s  FIQs o%s  Mode %s  ISA %s  Segment %s\n", buf,
	       interrupts_enabled(regs) ? "n" : "ff", flags & PSR_F_BIT ? "ff" : "n",
	       processor_modes[processor_mode(regs)],
	       isa_modes[((flags & PSR_J_BIT) >> 23) | ((flags & PSR_T_BIT) >> 5)], segment);

	snprintf(buf, sizeof(buf), "  Table: %08x  DAC: %08x", ttbr0, dacr);
	printk("Control: %08x%s\n", ctrl, buf);
}

void show_regs(struct pt_regs *regs)
{
	__show_regs(regs);
	dump_stack();
}

void die(const char *str, struct pt_regs *regs, int err)
{
	unsigned long flags = oops_begin();

	if (!user_mode(regs) && report_bug(regs->ARM_pc, regs) != BUG_TRAP_TYPE_NONE)
		str = "Oops - BUG";
	__die(str, err, regs);
	oops_end(flags, SIGSEGV);
}

void arm_notify_die(const char *str, struct pt_regs *regs, struct kernel_siginfo *info,
		    unsigned long err, unsigned long trap)
{
	if (user_mode(regs)) {
		current->thread.error_code = err;
		current->thread.trap_no = trap;
		force_sig_info(info->si_signo, info, current);
	} else {
		die(str, regs, (int)err);
	}
}

} /* extern "C" */
