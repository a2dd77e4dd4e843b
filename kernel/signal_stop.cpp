// SPDX-License-Identifier: GPL-2.0
/*
 * Group stop and the parent's SIGCHLD reports: a stop signal stops every
 * thread of the group together, the last one to stop tells the parent, and
 * SIGCONT resumes them; an exiting child tells its parent and may be reaped
 * at once. A traced thread's part in a group stop is a tracer stop
 * (signal_trace.cpp).
 */
#include <norva/cred.h>
#include <norva/freezer.h>
#include <norva/jiffies.h>
#include <norva/kernel.h>
#include <norva/pid_namespace.h>
#include <norva/ptrace.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/sched/task.h>
#include <norva/signal.h>
#include <norva/string.h>
#include <norva/user_namespace.h>
#include <norva/wait.h>

#include "signal_internal.h"

extern "C" {

bool task_set_jobctl_pending(struct task_struct *t, unsigned long mask)
{
	BUG_ON(mask & ~(JOBCTL_PENDING_MASK | JOBCTL_STOP_CONSUME | JOBCTL_STOPSIG_MASK | JOBCTL_TRAPPING));
	BUG_ON((mask & JOBCTL_TRAPPING) && !(mask & JOBCTL_PENDING_MASK));
	if (unlikely(fatal_signal_pending(t) || (t->flags & PF_EXITING)))
		return false;
	if (mask & JOBCTL_STOPSIG_MASK)
		t->jobctl &= ~JOBCTL_STOPSIG_MASK;
	t->jobctl |= mask;
	return true;
}

bool task_participate_group_stop(struct task_struct *t)
{
	struct signal_struct *sig = t->signal;
	bool consume = t->jobctl & JOBCTL_STOP_CONSUME;

	WARN_ON_ONCE(!(t->jobctl & JOBCTL_STOP_PENDING));
	t->jobctl &= ~(JOBCTL_STOP_PENDING | JOBCTL_STOP_CONSUME | JOBCTL_STOP_DEQUEUED);
	if (!consume)
		return false;
	if (!WARN_ON_ONCE(sig->group_stop_count == 0))
		sig->group_stop_count--;
	if (!sig->group_stop_count && !(sig->flags & SIGNAL_STOP_STOPPED)) {
		signal_set_stop_flags(sig, SIGNAL_STOP_STOPPED);
		return true;
	}
	return false;
}

void signal_set_stop_flags(struct signal_struct *sig, unsigned int flags)
{
	WARN_ON(sig->flags & (SIGNAL_GROUP_EXIT | SIGNAL_GROUP_COREDUMP));
	sig->flags = (sig->flags & ~SIGNAL_STOP_MASK) | flags;
}

/* Entered with siglock held; the stopped sleep releases it. */
bool do_signal_stop(int signr) __no_thread_safety_analysis
{
	struct signal_struct *sig = current->signal;
	unsigned long flags;
	bool notify;

	if (!(current->jobctl & JOBCTL_STOP_PENDING)) {
		unsigned long gstop = JOBCTL_STOP_PENDING | JOBCTL_STOP_CONSUME;
		struct task_struct *t;

		WARN_ON_ONCE(signr & ~JOBCTL_STOPSIG_MASK);
		if (!(current->jobctl & JOBCTL_STOP_DEQUEUED) ||
		    unlikely((sig->flags & SIGNAL_GROUP_EXIT) || sig->group_exit_task))
			return false;
		if (!(sig->flags & SIGNAL_STOP_STOPPED))
			sig->group_exit_code = signr;
		sig->group_stop_count = 0;
		if (task_set_jobctl_pending(current, signr | gstop))
			sig->group_stop_count++;
		t = current;
		while_each_thread(current, t) {
			if (!(t->state & ST_STOPPED) && task_set_jobctl_pending(t, signr | gstop)) {
				sig->group_stop_count++;
				if (likely(!(t->ptrace & PT_SEIZED)))
					signal_wake_up_state(t, 0);
				else
					ptrace_trap_notify(t);
			}
		}
	}

	/* A traced thread reports its part in the stop as a tracer trap. */
	if (unlikely(current->ptrace)) {
		task_set_jobctl_pending(current, JOBCTL_TRAP_STOP);
		return false;
	}

	notify = task_participate_group_stop(current);
	raw_spin_lock_irqsave(&current->pi_lock, flags);
	current->state = ST_STOPPED | ST_KILLABLE;
	raw_spin_unlock_irqrestore(&current->pi_lock, flags);
	spin_unlock_irq(&current->sighand->siglock);

	if (notify) {
		read_lock(&tasklist_lock);
		do_notify_parent_cldstop(current, false, CLD_STOPPED);
		read_unlock(&tasklist_lock);
	}
	/* A stopped task counts as frozen. */
	freezable_schedule();
	return true;
}

void do_notify_parent_cldstop(struct task_struct *tsk, bool for_ptracer, int why)
{
	struct kernel_siginfo info;
	struct task_struct *parent;
	struct sighand_struct *sighand;
	unsigned long flags;

	if (for_ptracer) {
		parent = tsk->parent;
	} else {
		tsk = tsk->group_leader;
		parent = tsk->real_parent;
	}

	memset(&info, 0, sizeof(info));
	info.si_signo = SIGCHLD;
	info.si_code = why;
	rcu_read_lock();
	info.si_pid = pid_nr_ns(tsk->thread_pid, task_active_pid_ns(parent));
	info.si_uid = from_kuid_munged(__task_cred(parent)->user_ns, task_uid(tsk));
	rcu_read_unlock();
	info.si_utime = nsec_to_clock_t(tsk->utime);
	info.si_stime = nsec_to_clock_t(tsk->stime);
	switch (why) {
	case CLD_CONTINUED:
		info.si_status = SIGCONT;
		break;
	case CLD_STOPPED:
		info.si_status = tsk->signal->group_exit_code & 0x7f;
		break;
	case CLD_TRAPPED:
		info.si_status = tsk->exit_code & 0x7f;
		break;
	default:
		BUG();
	}

	sighand = parent->sighand;
	spin_lock_irqsave(&sighand->siglock, flags);
	if (sighand->action[SIGCHLD - 1].sa.sa_handler != SIG_IGN &&
	    !(sighand->action[SIGCHLD - 1].sa.sa_flags & SA_NOCLDSTOP))
		send_signal(SIGCHLD, &info, parent, PIDTYPE_TGID);
	__wake_up_parent(tsk, parent);
	spin_unlock_irqrestore(&sighand->siglock, flags);
}

bool do_notify_parent(struct task_struct *tsk, int sig)
{
	struct kernel_siginfo info;
	struct sighand_struct *psig;
	struct task_struct *parent = tsk->parent;
	bool autoreap = false;
	unsigned long flags;

	BUG_ON(sig == -1);
	BUG_ON(tsk->state & (ST_STOPPED | ST_TRACED));
	BUG_ON(!tsk->ptrace && (tsk->group_leader != tsk || !thread_group_empty(tsk)));

	/* A parent that ran a new program since the fork gets SIGCHLD. */
	if (sig != SIGCHLD && tsk->parent_exec_id != parent->self_exec_id)
		sig = SIGCHLD;

	memset(&info, 0, sizeof(info));
	info.si_signo = sig;
	info.si_errno = 0;
	rcu_read_lock();
	info.si_pid = pid_nr_ns(tsk->thread_pid, task_active_pid_ns(parent));
	info.si_uid = from_kuid_munged(__task_cred(parent)->user_ns, task_uid(tsk));
	rcu_read_unlock();
	info.si_utime = nsec_to_clock_t(tsk->utime + tsk->signal->utime);
	info.si_stime = nsec_to_clock_t(tsk->stime + tsk->signal->stime);
	info.si_status = tsk->exit_code & 0x7f;
	if (tsk->exit_code & 0x80)
		info.si_code = CLD_DUMPED;
	else if (tsk->exit_code & 0x7f)
		info.si_code = CLD_KILLED;
	else {
		info.si_code = CLD_EXITED;
		info.si_status = tsk->exit_code >> 8;
	}

	psig = parent->sighand;
	spin_lock_irqsave(&psig->siglock, flags);
	if (!tsk->ptrace && sig == SIGCHLD &&
	    (psig->action[SIGCHLD - 1].sa.sa_handler == SIG_IGN ||
	     (psig->action[SIGCHLD - 1].sa.sa_flags & SA_NOCLDWAIT))) {
		autoreap = true;
		if (psig->action[SIGCHLD - 1].sa.sa_handler == SIG_IGN)
			sig = 0;
	}
	if (valid_signal(sig) && sig)
		__group_send_sig_info(sig, &info, parent);
	__wake_up_parent(tsk, parent);
	spin_unlock_irqrestore(&psig->siglock, flags);
	return autoreap;
}

} /* extern "C" */
