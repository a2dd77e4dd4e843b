// SPDX-License-Identifier: GPL-2.0
/*
 * System-call tracing around a call whose thread has system-call work
 * flagged: secure computing decides first whether the call runs. The
 * tracer and audit hooks join here as they are built.
 * Also the breakpoint trap's signal.
 */
#include <norva/sched.h>
#include <norva/seccomp.h>
#include <norva/signal.h>
#include <norva/string.h>
#include <asm/ptrace.h>
#include <asm/thread_info.h>
#include <asm/traps.h>

extern "C" {

/* A breakpoint trap: SIGTRAP at the breakpoint instruction. */
void ptrace_break(struct task_struct *tsk, struct pt_regs *regs)
{
	struct kernel_siginfo info;

	memset(&info, 0, sizeof(info));
	info.si_signo = SIGTRAP;
	info.si_code = TRAP_BRKPT;
	info.si_addr = (void __user *)instruction_pointer(regs);
	force_sig_info(SIGTRAP, &info, tsk);
}

int syscall_trace_enter(struct pt_regs *regs, int scno)
{
	current_thread_info()->syscall = (u32)scno;

	/* Secure computing: a call its mode refuses is skipped, its result already set. */
	if (test_tsk_thread_flag(current, TIF_SECCOMP) && __secure_computing(NULL) == -1)
		return -1;
	return (int)current_thread_info()->syscall;
}

void syscall_trace_exit(struct pt_regs *regs)
{
}

} /* extern "C" */
