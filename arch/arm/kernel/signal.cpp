// SPDX-License-Identifier: GPL-2.0
/*
 * The work of the return to user mode (do_work_pending): reschedule,
 * signals, the uprobe and notify-resume callbacks, with the restart rules
 * of an interrupted system call; and the address-limit check on the way out.
 */
#include <norva/bug.h>
#include <norva/errno.h>
#include <norva/irqflags.h>
#include <norva/printk.h>
#include <norva/rseq.h>
#include <norva/sched.h>
#include <norva/signal.h>
#include <norva/task_work.h>
#include <norva/sched/signal.h>
#include <asm/ptrace.h>
#include <asm/traps.h>
#include <asm/thread_info.h>
#include <asm/unistd.h>

#include "signal.h"

namespace {

/* The mask the frame saves: a sigsuspend-like call's saved one, else blocked. */
sigset_t *sigmask_to_save(void)
{
	if (test_tsk_thread_flag(current, TIF_RESTORE_SIGMASK))
		return &current->saved_sigmask;
	return &current->blocked;
}

void handle_signal(struct ksignal *ksig, struct pt_regs *regs)
{
	/* A restartable sequence the signal interrupts aborts before the frame is built. */
	rseq_signal_deliver(ksig, regs);
	signal_setup_done(setup_signal_frame(ksig, sigmask_to_save(), regs), ksig, 0);
}

/*
 * The signal step. A call that returned one of the restart codes is set up
 * to run again (r0 from ORIG_r0, pc back at the svc) before get_signal; a
 * handler then decides whether it restarts or returns EINTR. With no
 * handler to run, the entry re-dispatches it at once: 1 for the same call,
 * -1 for sys_restart_syscall.
 */
int do_signal(struct pt_regs *regs, int syscall)
{
	unsigned long continue_addr = 0, restart_addr = 0;
	struct ksignal ksig;
	int retval = 0;
	int restart = 0;

	if (syscall) {
		continue_addr = regs->ARM_pc;
		restart_addr = continue_addr - (regs->ARM_cpsr & PSR_T_BIT ? 2 : 4);
		retval = regs->ARM_r0;
		switch (retval) {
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

	if (get_signal(&ksig)) {
		if (unlikely(restart) && regs->ARM_pc == restart_addr) {
			if (retval == -ERESTARTNOHAND || retval == -ERESTART_RESTARTBLOCK ||
			    (retval == -ERESTARTSYS && !(ksig.ka.sa.sa_flags & SA_RESTART))) {
				regs->ARM_r0 = -EINTR;
				regs->ARM_pc = continue_addr;
			}
		}
		handle_signal(&ksig, regs);
		return 0;
	}

	if (test_tsk_thread_flag(current, TIF_RESTORE_SIGMASK)) {
		clear_tsk_thread_flag(current, TIF_RESTORE_SIGMASK);
		set_current_blocked(&current->saved_sigmask);
	}
	if (unlikely(restart) && regs->ARM_pc == restart_addr) {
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
				clear_tsk_thread_flag(current, TIF_NOTIFY_RESUME);
				smp_mb();
				if (current->task_works)
					task_work_run();
				rseq_handle_notify_resume(NULL, regs);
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
