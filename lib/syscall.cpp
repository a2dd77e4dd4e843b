// SPDX-License-Identifier: GPL-2.0
/*
 * Which system call a task is in, and with which arguments, from the
 * registers saved at the top of its kernel stack.
 */
#include <asm/ptrace.h>
#include <asm/switch_to.h>
#include <asm/thread_info.h>
#include <norva/errno.h>
#include <norva/sched.h>

/* The saved user context of a task that is not running. */
static int collect_syscall(struct task_struct *target, long *callno, unsigned long args[6],
			   unsigned int maxargs, unsigned long *sp, unsigned long *pc)
{
	if (!target->stack) {
		/* No kernel stack, no saved registers. */
		*callno = -1;
		*sp = 0;
		*pc = 0;
		return 0;
	}
	struct pt_regs *regs = task_pt_regs(target);
	*sp = regs->ARM_sp;
	*pc = regs->ARM_pc;
	*callno = (long)(int)task_thread_info(target)->syscall;
	if (*callno != -1L && maxargs > 0) {
		/* r0 was overwritten by the result: its entry copy is ORIG_r0. */
		args[0] = regs->ARM_ORIG_r0;
		for (unsigned int k = 1; k < maxargs; k++)
			args[k] = regs->uregs[k];
	}
	return 0;
}

/*
 * 0, -EINVAL for more than 6 arguments, or -EAGAIN when another task is
 * running or ran while its registers were read. May sleep.
 */
extern "C" int task_current_syscall(struct task_struct *target, long *callno,
				    unsigned long args[6], unsigned int maxargs,
				    unsigned long *sp, unsigned long *pc)
{
	long state;
	unsigned long ncsw;

	if (unlikely(maxargs > 6))
		return -EINVAL;
	if (target == current)
		return collect_syscall(target, callno, args, maxargs, sp, pc);

	state = target->state;
	if (unlikely(!state))
		return -EAGAIN;
	ncsw = wait_task_inactive(target, state);
	if (unlikely(!ncsw) ||
	    unlikely(collect_syscall(target, callno, args, maxargs, sp, pc)) ||
	    unlikely(wait_task_inactive(target, state) != ncsw))
		return -EAGAIN;
	return 0;
}
