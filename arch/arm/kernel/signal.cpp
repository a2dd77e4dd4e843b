// SPDX-License-Identifier: GPL-2.0
/*
 * The work of the return to user mode (do_work_pending): reschedule,
 * signals, the uprobe and notify-resume callbacks, with the restart of an
 * interrupted system call; and the address-limit check on the way out.
 */
#include <norva/bug.h>
#include <norva/errno.h>
#include <norva/irqflags.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/signal.h>
#include <asm/ptrace.h>
#include <asm/traps.h>
#include <asm/thread_info.h>
#include <asm/unistd.h>

namespace {

/*
 * The signal step. A call that returned one of the restart codes is set up
 * to run again (r0 from ORIG_r0, pc back at the svc); with no handler to
 * run, the entry re-dispatches it at once: 1 for the same call, -1 for
 * sys_restart_syscall. Handlers and their frames come with sigaction.
 */
int do_signal(struct pt_regs *regs, int syscall)
{
	unsigned long continue_addr = 0, restart_addr = 0;
	struct kernel_siginfo info;
	int restart = 0;

	if (syscall) {
		continue_addr = regs->ARM_pc;
		restart_addr = continue_addr - (regs->ARM_cpsr & PSR_T_BIT ? 2 : 4);
		switch ((long)regs->ARM_r0) {
		case -ERESTART_RESTARTBLOCK:
			restart = -2;
			fallthrough;
		case -ERESTARTNOHAND:
		case -ERESTARTSYS:
		case -ERESTARTNOINTR:
			restart++;
			regs->ARM_r0 = regs->ARM_ORIG_r0;
			regs->ARM_pc = restart_addr;
			break;
		}
	}

	/* Every signal takes its default action (a fatal one does not return). */
	get_signal(&info);

	if (restart && regs->ARM_pc == restart_addr) {
		regs->ARM_pc = continue_addr;
		return restart;
	}
	return 0;
}

} /* namespace */

extern "C" {

int do_work_pending(struct pt_regs *regs, unsigned int thread_flags, int syscall)
{
	do {
		if (likely(thread_flags & _TIF_NEED_RESCHED)) {
			schedule();
		} else {
			if (unlikely(!user_mode(regs)))
				return 0;
			local_irq_enable();
			if (thread_flags & _TIF_SIGPENDING) {
				int restart = do_signal(regs, syscall);
				if (unlikely(restart))
					return restart;
				syscall = 0;
			} else if (thread_flags & _TIF_UPROBE) {
				/* No uprobes exist yet: nothing waits on the flag. */
				clear_tsk_thread_flag(current, TIF_UPROBE);
			} else {
				/* No notify-resume work is registered yet. */
				clear_tsk_thread_flag(current, TIF_NOTIFY_RESUME);
			}
		}
		local_irq_disable();
		thread_flags = READ_ONCE(current_thread_info()->flags);
	} while (thread_flags & _TIF_WORK_MASK);
	return 0;
}

void addr_limit_check_failed(void)
{
	if (current_thread_info()->addr_limit == USER_DS)
		return;
	pr_err("Invalid address limit on user-mode return\n");
	BUG();
}

} /* extern "C" */
