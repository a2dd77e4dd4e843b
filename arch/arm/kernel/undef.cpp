// SPDX-License-Identifier: GPL-2.0
/*
 * Undefined instructions the coprocessor dispatch did not take: offered to
 * the registered hooks (breakpoints, emulations), else SIGILL for a user
 * thread or an oops in the kernel. Also the kernel's small traps: corrupt
 * page-table entries, abort() and unimplemented accessors.
 */
#include <norva/bug.h>
#include <norva/export.h>
#include <norva/kernel.h>
#include <norva/list.h>
#include <norva/printk.h>
#include <norva/signal.h>
#include <norva/spinlock.h>
#include <norva/string.h>
#include <asm/ptrace.h>
#include <asm/traps.h>
#include <asm/uaccess.h>

static DEFINE_RAW_SPINLOCK(undef_lock);
/* Newest first; the walk picks the last match, the earliest registered. */
static struct list_head undef_hook __guarded_by(undef_lock) = LIST_HEAD_INIT(undef_hook);

namespace {

int call_undef_hook(struct pt_regs *regs, unsigned int instr)
{
	int (*fn)(struct pt_regs *regs, unsigned int instr) = nullptr;
	struct undef_hook *hook;
	unsigned long flags;

	raw_spin_lock_irqsave(&undef_lock, flags);
	list_for_each_entry(hook, &undef_hook, node)
		if ((instr & hook->instr_mask) == hook->instr_val &&
		    (regs->ARM_cpsr & hook->cpsr_mask) == hook->cpsr_val)
			fn = hook->fn;
	raw_spin_unlock_irqrestore(&undef_lock, flags);

	return fn ? fn(regs, instr) : 1;
}

/* The trapped instruction: false when the user's copy cannot be read. */
bool read_instr(const struct pt_regs *regs, unsigned int *instr)
{
	unsigned long pc = regs->ARM_pc;

	if (processor_mode(regs) == SVC_MODE) {
		*instr = *(const u32 *)pc;
		return true;
	}
	if (regs->ARM_cpsr & PSR_T_BIT) {
		u16 first, second;

		if (copy_from_user(&first, (const void __user *)pc, 2))
			return false;
		*instr = first;
		if (first < 0xe800)
			return true;
		if (copy_from_user(&second, (const void __user *)(pc + 2), 2))
			return false;
		*instr = ((unsigned int)first << 16) | second;
		return true;
	}
	u32 word;
	if (copy_from_user(&word, (const void __user *)pc, 4))
		return false;
	*instr = word;
	return true;
}

} /* namespace */

extern "C" {

void register_undef_hook(struct undef_hook *hook)
{
	unsigned long flags;

	raw_spin_lock_irqsave(&undef_lock, flags);
	list_add(&hook->node, &undef_hook);
	raw_spin_unlock_irqrestore(&undef_lock, flags);
}

void unregister_undef_hook(struct undef_hook *hook)
{
	unsigned long flags;

	raw_spin_lock_irqsave(&undef_lock, flags);
	list_del(&hook->node);
	raw_spin_unlock_irqrestore(&undef_lock, flags);
}

void do_undefinstr(struct pt_regs *regs)
{
	struct kernel_siginfo info;
	unsigned int instr;

	if (read_instr(regs, &instr) && call_undef_hook(regs, instr) == 0)
		return;

	memset(&info, 0, sizeof(info));
	info.si_signo = SIGILL;
	info.si_code = ILL_ILLOPC;
	info.si_addr = (void __user *)regs->ARM_pc;
	arm_notify_die("Oops - undefined instruction", regs, &info, 0, 6);
}

void __pmd_error(const char *file, int line, unsigned long long val)
{
	pr_err("%s:%d: bad pmd %08llx.\n", file, line, val);
}

void __pgd_error(const char *file, int line, unsigned long long val)
{
	pr_err("%s:%d: bad pgd %08llx.\n", file, line, val);
}

void abort(void)
{
	BUG();
}
EXPORT_SYMBOL(abort);

void __readwrite_bug(const char *fn)
{
	pr_err("%s called, but not implemented\n", fn);
	BUG();
}
EXPORT_SYMBOL(__readwrite_bug);

} /* extern "C" */
