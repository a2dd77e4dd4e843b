// SPDX-License-Identifier: GPL-2.0
/*
 * The backtrace printer: the frame-pointer walk (c_backtrace) calls
 * dump_backtrace_entry for every frame and dump_backtrace_stm for the
 * registers a prologue saved; memory is dumped with reads that cannot
 * fault, so a bad pointer prints "????????" instead of faulting again.
 */
#include <norva/kernel.h>
#include <norva/mm.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/sprintf.h>
#include <norva/string.h>
#include <asm/backtrace.h>
#include <asm/ptrace.h>
#include <asm/sections.h>
#include <asm/thread_info.h>
#include <asm/uaccess.h>

namespace {

/* Reads one word through the exception table: false if it is not mapped. */
bool read_word(unsigned long addr, unsigned long *val)
{
	return arm_copy_from_user(val, (const void __user *)addr, sizeof(*val)) == 0;
}

} /* namespace */

extern "C" {

void dump_mem(const char *lvl, const char *str, unsigned long bottom, unsigned long top)
{
	/* Kernel words too: the copy routines refuse addresses past the limit. */
	unsigned long limit = current_thread_info()->addr_limit;

	current_thread_info()->addr_limit = KERNEL_DS;
	printk("%s%s(0x%08lx to 0x%08lx)\n", lvl, str, bottom, top);

	for (unsigned long first = bottom & ~31UL; first < top; first += 32) {
		char line[81];

		memset(line, ' ', sizeof(line));
		line[sizeof(line) - 1] = '\0';

		for (unsigned int i = 0; i < 8; i++) {
			unsigned long p = first + 4 * i;
			unsigned long val;

			if (p >= top)
				break;
			if (p < bottom)
				continue;
			if (read_word(p, &val))
				sprintf(line + 9 * i, " %08lx", val);
			else
				sprintf(line + 9 * i, " ????????");
		}
		printk("%s%04lx:%s\n", lvl, first & 0xffff, line);
	}
	current_thread_info()->addr_limit = limit;
}

void dump_backtrace_entry(unsigned long where, unsigned long from, unsigned long frame)
{
	printk("[<%08lx>] (%ps) from [<%08lx>] (%pS)\n", where, (void *)where, from, (void *)from);

	/* A call from the exception entry: the registers it saved follow the frame. */
	unsigned long stack_top = (frame & ~(THREAD_SIZE - 1)) + THREAD_SIZE;
	if (in_entry_text(from) && frame + 4 + 72 <= stack_top)
		dump_mem("", "Exception stack", frame + 4, frame + 4 + 72);
}

void dump_backtrace_stm(u32 *stack, u32 instruction)
{
	char str[80], *p = str;
	int x = 0;

	for (int reg = 10; reg >= 0; reg--) {
		if (!(instruction & (1U << reg)))
			continue;
		p += sprintf(p, " r%d:%08x", reg, *stack--);
		if (++x == 6) {
			x = 0;
			p = str;
			printk("%s\n", str);
		}
	}
	if (p != str)
		printk("%s\n", str);
}

void dump_backtrace(struct pt_regs *regs, struct task_struct *tsk)
{
	unsigned long fp;
	int mode;

	printk("Backtrace: ");
	if (!tsk)
		tsk = current;

	if (regs) {
		fp = regs->ARM_fp;
		mode = regs->ARM_cpsr & 0x1f;
	} else if (tsk != current) {
		fp = task_thread_info(tsk)->cpu_context.fp;
		mode = 0x10;
	} else {
		fp = (unsigned long)__builtin_frame_address(0);
		mode = 0x10;
	}

	if (!fp) {
		pr_cont("no frame pointer\n");
		return;
	}
	if (fp < PAGE_OFFSET || (high_memory && fp > (unsigned long)high_memory)) {
		pr_cont("invalid frame pointer 0x%08lx\n", fp);
		return;
	}
	if (fp < (unsigned long)end_of_stack(tsk))
		pr_cont("frame pointer underflow");
	pr_cont("\n");

	c_backtrace(fp, mode);
}

void show_stack(struct task_struct *tsk, unsigned long *sp)
{
	dump_backtrace(NULL, tsk);
}

} /* extern "C" */
