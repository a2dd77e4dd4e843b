// SPDX-License-Identifier: GPL-2.0
/*
 * Tracer stops: a traced task stops in the traced state at each event its
 * tracer is to see (a signal about to be delivered, a system-call or
 * process event, its part in a group stop, a trap a seizing tracer asked
 * for), tells the tracer through SIGCHLD and its wait, and goes on with
 * the signal the tracer leaves in exit_code.
 */
#include <norva/bitops.h>
#include <norva/cred.h>
#include <norva/kernel.h>
#include <norva/mm_types.h>
#include <norva/pid_namespace.h>
#include <norva/ptrace.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/sched/task.h>
#include <norva/signal.h>
#include <norva/string.h>
#include <norva/task_work.h>
#include <norva/user_namespace.h>
#include <norva/wait_bit.h>

#include "signal_internal.h"

namespace {

constexpr int JOBCTL_TRAPPING_BIT = 21;

/* A tracer that shares the address space of a core dump in progress would wait for it forever. */
bool may_ptrace_stop(void) __must_hold(&tasklist_lock)
{
	if (!likely(current->ptrace))
		return false;
	if (unlikely(current->mm && current->mm->core_state && current->mm == current->parent->mm))
		return false;
	return true;
}

/* The tracer is not the real parent's group: the real parent needs its own report. */
bool ptrace_reparented(struct task_struct *child)
{
	return !same_thread_group(child->real_parent, child->parent);
}

void ptrace_do_notify(int signr, int exit_code, int why) __must_hold(&current->sighand->siglock)
{
	struct kernel_siginfo info;

	memset(&info, 0, sizeof(info));
	info.si_signo = signr;
	info.si_code = exit_code;
	info.si_pid = task_pid_vnr(current);
	info.si_uid = from_kuid_munged(current_user_ns(), current_uid());
	ptrace_stop(exit_code, why, 1, &info);
}

} /* namespace */

extern "C" {

void task_clear_jobctl_trapping(struct task_struct *t)
{
	if (unlikely(t->jobctl & JOBCTL_TRAPPING)) {
		t->jobctl &= ~JOBCTL_TRAPPING;
		smp_mb();
		wake_up_bit(&t->jobctl, JOBCTL_TRAPPING_BIT);
	}
}

void task_clear_jobctl_pending(struct task_struct *t, unsigned long mask)
{
	BUG_ON(mask & ~JOBCTL_PENDING_MASK);
	if (mask & JOBCTL_STOP_PENDING)
		mask |= JOBCTL_STOP_CONSUME | JOBCTL_STOP_DEQUEUED;
	t->jobctl &= ~mask;
	if (!(t->jobctl & JOBCTL_PENDING_MASK))
		task_clear_jobctl_trapping(t);
}

void ptrace_trap_notify(struct task_struct *t)
{
	WARN_ON_ONCE(!(t->ptrace & PT_SEIZED));
	assert_spin_locked(&t->sighand->siglock);
	task_set_jobctl_pending(t, JOBCTL_TRAP_NOTIFY);
	signal_wake_up_state(t, t->jobctl & JOBCTL_LISTENING ? ST_TRACED : 0);
}

/*
 * siglock is released around the stop and retaken: the analysis cannot
 * follow the sleep in between.
 */
void ptrace_stop(int exit_code, int why, int clear_code, struct kernel_siginfo *info)
	__no_thread_safety_analysis
{
	bool gstop_done = false;
	unsigned long flags;

	raw_spin_lock_irqsave(&current->pi_lock, flags);
	current->state = ST_TRACED | ST_KILLABLE;
	raw_spin_unlock_irqrestore(&current->pi_lock, flags);
	smp_wmb();
	current->last_siginfo = info;
	current->exit_code = exit_code;

	/* A traced thread's part in a group stop is counted here. */
	if (why == CLD_STOPPED && (current->jobctl & JOBCTL_STOP_PENDING))
		gstop_done = task_participate_group_stop(current);

	task_clear_jobctl_pending(current, JOBCTL_TRAP_STOP);
	if (info && info->si_code >> 8 == PTRACE_EVENT_STOP)
		task_clear_jobctl_pending(current, JOBCTL_TRAP_NOTIFY);
	/* Traced is visible before the attaching tracer is let go. */
	task_clear_jobctl_trapping(current);

	spin_unlock_irq(&current->sighand->siglock);
	read_lock(&tasklist_lock);
	if (may_ptrace_stop()) {
		do_notify_parent_cldstop(current, true, why);
		if (gstop_done && ptrace_reparented(current))
			do_notify_parent_cldstop(current, false, why);
		read_unlock(&tasklist_lock);
		schedule();
	} else {
		/* The tracer is gone: the real parent still hears of a completed group stop. */
		if (gstop_done)
			do_notify_parent_cldstop(current, false, why);
		__set_current_state(TASK_RUNNING);
		if (clear_code)
			current->exit_code = 0;
		read_unlock(&tasklist_lock);
	}

	spin_lock_irq(&current->sighand->siglock);
	current->last_siginfo = NULL;
	current->jobctl &= ~JOBCTL_LISTENING;
	recalc_sigpending_tsk(current);
}

void ptrace_notify(int exit_code)
{
	BUG_ON((exit_code & (0x7f | ~0xffff)) != SIGTRAP);
	if (unlikely(current->task_works))
		task_work_run();
	spin_lock_irq(&current->sighand->siglock);
	ptrace_do_notify(SIGTRAP, exit_code, CLD_TRAPPED);
	spin_unlock_irq(&current->sighand->siglock);
}

void do_jobctl_trap(void)
{
	struct signal_struct *signal = current->signal;
	int signr = current->jobctl & JOBCTL_STOPSIG_MASK;

	if (current->ptrace & PT_SEIZED) {
		/* Outside a group stop the trap is an interrupt: SIGTRAP. */
		if (!signal->group_stop_count && !(signal->flags & SIGNAL_STOP_STOPPED))
			signr = SIGTRAP;
		WARN_ON_ONCE(!signr);
		ptrace_do_notify(signr, signr | (PTRACE_EVENT_STOP << 8), CLD_STOPPED);
	} else {
		WARN_ON_ONCE(!signr);
		ptrace_stop(signr, CLD_STOPPED, 0, NULL);
		current->exit_code = 0;
	}
}

int ptrace_signal(int signr, struct kernel_siginfo *info)
{
	/* The tracer may turn the signal into a stop signal. */
	current->jobctl |= JOBCTL_STOP_DEQUEUED;
	ptrace_stop(signr, CLD_TRAPPED, 0, info);

	signr = current->exit_code;
	if (signr == 0)
		return signr;
	current->exit_code = 0;

	/* A changed number comes from the tracer, as if it had sent it. */
	if (signr != info->si_signo) {
		memset(info, 0, sizeof(*info));
		info->si_signo = signr;
		info->si_errno = 0;
		info->si_code = SI_USER;
		rcu_read_lock();
		info->si_pid = task_pid_vnr(current->parent);
		info->si_uid = from_kuid_munged(current_user_ns(), task_uid(current->parent));
		rcu_read_unlock();
	}
	/* A blocked signal goes back on the thread's queue, record and all. */
	if (sigismember(&current->blocked, signr)) {
		send_signal(signr, info, current, PIDTYPE_PID);
		signr = 0;
	}
	return signr;
}

} /* extern "C" */
