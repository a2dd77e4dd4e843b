// SPDX-License-Identifier: GPL-2.0
/*
 * Emulation of SWP and SWPB, which ARMv7 processors may leave undefined:
 * the swap is done with an exclusive load and store pair, retried until it
 * succeeds (or a signal is pending), and a bad address gives SIGSEGV.
 * The counts are shown in /proc/cpu/swp_emulation.
 */
#include <norva/errno.h>
#include <norva/init.h>
#include <norva/kernel.h>
#include <norva/mm.h>
#include <norva/mm_types.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/seq_file.h>
#include <norva/signal.h>
#include <norva/string.h>
#include <asm/opcodes.h>
#include <asm/ptrace.h>
#include <asm/swp_emulate.h>
#include <asm/system_info.h>
#include <asm/thread_info.h>
#include <asm/traps.h>

/*
 * One exclusive swap of data with the word (or byte, B = "b") at addr: res
 * is 0 with the old value in data, -EAGAIN when the exclusive store lost,
 * -EFAULT when the access faulted (through the exception table).
 */
#define __user_swpX_asm(data, addr, res, temp, B)                        \
	__asm__ __volatile__("0:	ldrex" B "	%2, [%3]\n"              \
			     "1:	strex" B "	%0, %1, [%3]\n"          \
			     "	cmp	%0, #0\n"                          \
			     "	moveq	%1, %2\n"                          \
			     "	movne	%0, %4\n"                          \
			     "2:\n"                                        \
			     "	.pushsection .text.fixup, \"ax\"\n"        \
			     "	.align	2\n"                               \
			     "3:	mov	%0, %5\n"                          \
			     "	b	2b\n"                              \
			     "	.popsection\n"                             \
			     "	.pushsection __ex_table, \"a\"\n"          \
			     "	.align	3\n"                               \
			     "	.long	0b, 3b\n"                          \
			     "	.long	1b, 3b\n"                          \
			     "	.popsection"                               \
			     : "=&r"(res), "+r"(data), "=&r"(temp)         \
			     : "r"(addr), "i"(-EAGAIN), "i"(-EFAULT)       \
			     : "cc", "memory")

#define __user_swp_asm(data, addr, res, temp) __user_swpX_asm(data, addr, res, temp, "")
#define __user_swpb_asm(data, addr, res, temp) __user_swpX_asm(data, addr, res, temp, "b")

/* Instruction fields. */
#define EXTRACT_REG_NUM(instruction, offset) (((instruction) & (0xf << (offset))) >> (offset))
#define RN_OFFSET 16
#define RT_OFFSET 12
#define RT2_OFFSET 0
#define TYPE_SWPB (1 << 22)

extern "C" {
unsigned long swpcounter;
unsigned long swpbcounter;
unsigned long abtcounter;
pid_t previous_pid;
}

namespace {

/* SIGSEGV for a swap whose access faulted: not mapped, or not allowed. */
void set_segfault(struct pt_regs *regs, unsigned long addr)
{
	struct kernel_siginfo info;
	struct mm_struct *mm = current->mm;

	memset(&info, 0, sizeof(info));
	down_read(&mm->mmap_sem);
	info.si_code = find_vma(mm, addr) ? SEGV_ACCERR : SEGV_MAPERR;
	up_read(&mm->mmap_sem);

	info.si_signo = SIGSEGV;
	info.si_errno = 0;
	info.si_addr = (void __user *)instruction_pointer(regs);

	pr_debug("SWP{B} emulation: access caused memory abort!\n");
	arm_notify_die("Illegal memory access", regs, &info, 0, 0);

	abtcounter++;
}

int emulate_swpX(unsigned int address, unsigned int *data, unsigned int type)
{
	unsigned int res = 0;

	if ((type != TYPE_SWPB) && (address & 0x3)) {
		/* SWP to unaligned address not permitted */
		pr_debug("SWP instruction on unaligned pointer!\n");
		return -EFAULT;
	}

	for (;;) {
		unsigned long temp;
		unsigned int d = *data;

		if (type == TYPE_SWPB)
			__user_swpb_asm(d, address, res, temp);
		else
			__user_swp_asm(d, address, res, temp);

		if (likely((int)res != -EAGAIN)) {
			*data = d;
			break;
		}
		if (test_tsk_thread_flag(current, TIF_SIGPENDING))
			break;

		cond_resched();
	}

	if (res == 0) {
		if (type == TYPE_SWPB)
			swpbcounter++;
		else
			swpcounter++;
	}

	return (int)res;
}

} /* namespace */

extern "C" {

int swp_handler(struct pt_regs *regs, unsigned int instr)
{
	unsigned int address, destreg, data, type;
	unsigned int res = 0;

	switch (arm_check_condition(instr, regs->ARM_cpsr)) {
	case ARM_OPCODE_CONDTEST_PASS: break;
	case ARM_OPCODE_CONDTEST_FAIL:
		/* Condition failed - return to next instruction */
		regs->ARM_pc += 4;
		return 0;
	case ARM_OPCODE_CONDTEST_UNCOND:
		/* If unconditional encoding - not a SWP, undef */
		return -EFAULT;
	default: return -EINVAL;
	}

	if (current->pid != previous_pid) {
		pr_debug("\"%s\" (%ld) uses deprecated SWP{B} instruction\n", current->comm,
			 (long)current->pid);
		previous_pid = current->pid;
	}

	address = regs->uregs[EXTRACT_REG_NUM(instr, RN_OFFSET)];
	data = regs->uregs[EXTRACT_REG_NUM(instr, RT2_OFFSET)];
	destreg = EXTRACT_REG_NUM(instr, RT_OFFSET);

	type = instr & TYPE_SWPB;

	pr_debug("addr in r%d->0x%08x, dest is r%d, source in r%d->0x%08x)\n",
		 EXTRACT_REG_NUM(instr, RN_OFFSET), address, destreg,
		 EXTRACT_REG_NUM(instr, RT2_OFFSET), data);

	/* Check access in reasonable access range for both SWP and SWPB */
	if ((unsigned long)(address & ~3) + 4 > current_thread_info()->addr_limit) {
		pr_debug("SWP{B} emulation: access to %p not allowed!\n", (void *)(unsigned long)address);
		res = (unsigned int)-EFAULT;
	} else {
		res = (unsigned int)emulate_swpX(address, &data, type);
	}

	if (res == 0) {
		/* On successful emulation, revert the adjustment to the PC made in kernel/traps.c in order to resume execution at the instruction following the SWP{B}. */
		regs->ARM_pc += 4;
		regs->uregs[destreg] = data;
	} else if (res == (unsigned int)-EFAULT) {
		/* Memory errors do not mean emulation failed. Set up signal info to return SEGV, then return OK */
		set_segfault(regs, address);
	}

	return 0;
}

int proc_status_show(struct seq_file *m, void *v)
{
	seq_printf(m, "Emulated SWP:\t\t%lu\n", swpcounter);
	seq_printf(m, "Emulated SWPB:\t\t%lu\n", swpbcounter);
	seq_printf(m, "Aborted SWP{B}:\t\t%lu\n", abtcounter);
	if (previous_pid != 0)
		seq_printf(m, "Last process:\t\t%d\n", previous_pid);
	return 0;
}

} /* extern "C" */

namespace {

struct undef_hook swp_hook = {
	.node = {nullptr, nullptr},
	.instr_mask = 0x0fb00ff0,
	.instr_val = 0x01000090,
	.cpsr_mask = 0x0100003f, /* user mode, ARM state, not Jazelle */
	.cpsr_val = 0x00000010,
	.fn = swp_handler,
};

} /* namespace */

/*
 * Start-up on ARMv7 and later: the hook for SWP and SWPB. The proc file's
 * text is proc_status_show; the file is registered with the proc file
 * system.
 */
extern "C" int __init swp_emulation_init(void)
{
	if (cpu_architecture() < CPU_ARCH_ARMv7)
		return 0;

	pr_notice("Registering SWP/SWPB emulation handler\n");
	register_undef_hook(&swp_hook);
	return 0;
}

late_initcall(swp_emulation_init);
