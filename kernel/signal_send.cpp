// SPDX-License-Identifier: GPL-2.0
/*
 * Sending signals: the send-time decision to drop, merge or queue a signal
 * with the stop and continue side effects, the choice of the thread to
 * wake, the escalation of a fatal signal to a group exit, the in-kernel
 * senders and the kill-type system calls with their permission checks.
 * Every path takes the target's siglock (interrupts off) and never sleeps.
 */
#include <norva/capability.h>
#include <norva/cred.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/kernel.h>
#include <norva/limits.h>
#include <norva/pid.h>
#include <norva/pid_namespace.h>
#include <norva/printk.h>
#include <norva/ptrace.h>
#include <norva/rcupdate.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/sched/task.h>
#include <norva/security.h>
#include <norva/signal.h>
#include <norva/string.h>
#include <norva/syscalls.h>
#include <norva/uaccess.h>
#include <norva/user_namespace.h>
#include <norva/wait.h>

#include "signal_internal.h"


namespace {

/* One signal as a set. */
sigset_t sigset_of(int sig)
{
	sigset_t s;

	sigemptyset(&s);
	sigaddset(&s, sig);
	return s;
}

sigset_t stop_signals(void)
{
	sigset_t s;

	siginitset(&s, SIG_KERNEL_STOP_MASK);
	return s;
}

bool is_global_init(struct task_struct *t)
{
	return __task_pid_nr_ns(t, PIDTYPE_TGID, &init_pid_ns) == 1;
}

bool sig_handler_ignored(__sighandler_t handler, int sig)
{
	return handler == SIG_IGN || (handler == SIG_DFL && sig_kernel_ignore(sig));
}

bool sig_task_ignored(struct task_struct *t, int sig, bool force)
{
	__sighandler_t handler = t->sighand->action[sig - 1].sa.sa_handler;

	if (unlikely(is_global_init(t) && sig_kernel_only(sig)))
		return true;
	if (unlikely(t->signal->flags & SIGNAL_UNKILLABLE) && handler == SIG_DFL && !(force && sig_kernel_only(sig)))
		return true;
	/* A kernel thread that accepts only the kernel's signals. */
	if (unlikely((t->flags & PF_KTHREAD) && handler == (__sighandler_t)3 && !force))
		return true;
	return sig_handler_ignored(handler, sig);
}

bool sig_ignored(struct task_struct *t, int sig, bool force)
{
	/* A blocked signal may be unblocked or waited for before the handler matters. */
	if (sigismember(&t->blocked, sig) || sigismember(&t->real_blocked, sig))
		return false;
	if (t->ptrace && sig != SIGKILL)
		return false;
	return sig_task_ignored(t, sig, force);
}

bool wants_signal(int sig, struct task_struct *p)
{
	if (sigismember(&p->blocked, sig))
		return false;
	if (p->flags & PF_EXITING)
		return false;
	if (sig == SIGKILL)
		return true;
	if (p->state & (ST_STOPPED | ST_TRACED))
		return false;
	return task_curr(p) || !signal_pending(p);
}

bool sig_fatal(struct task_struct *t, int sig)
{
	return !(sig >= 1 && sig < SIGRTMIN && (sigmask(sig) & (SIG_KERNEL_IGNORE_MASK | SIG_KERNEL_STOP_MASK))) &&
	       t->sighand->action[sig - 1].sa.sa_handler == SIG_DFL;
}

void complete_signal(int sig, struct task_struct *p, enum pid_type type)
{
	struct signal_struct *signal = p->signal;
	struct task_struct *t;

	if (wants_signal(sig, p)) {
		t = p;
	} else if (type == PIDTYPE_PID || thread_group_empty(p)) {
		return;
	} else {
		t = signal->curr_target;
		while (!wants_signal(sig, t)) {
			t = next_thread(t);
			if (t == signal->curr_target)
				return;
		}
		signal->curr_target = t;
	}

	if (sig_fatal(p, sig) && !(signal->flags & SIGNAL_GROUP_EXIT) && !sigismember(&t->real_blocked, sig) &&
	    (sig == SIGKILL || !p->ptrace)) {
		if (!sig_kernel_coredump(sig)) {
			/* The whole group dies now. */
			signal->flags = SIGNAL_GROUP_EXIT;
			signal->group_exit_code = sig;
			signal->group_stop_count = 0;
			t = p;
			do {
				task_clear_jobctl_pending(t, JOBCTL_PENDING_MASK);
				sigaddset(&t->pending.signal, SIGKILL);
				signal_wake_up_state(t, ST_KILLABLE);
			} while_each_thread(p, t);
			return;
		}
	}
	signal_wake_up_state(t, sig == SIGKILL ? ST_KILLABLE : 0);
}

bool legacy_queue(struct sigpending *signals, int sig)
{
	return sig < SIGRTMIN && sigismember(&signals->signal, sig);
}

/* The sender's user ID as the target's user namespace sees it. */
void userns_fixup_signal_uid(struct kernel_siginfo *info, struct task_struct *t)
{
	struct user_namespace *target_ns;

	if (info->si_code > SI_USER)
		return;
	rcu_read_lock();
	target_ns = __task_cred(t)->user_ns;
	if (target_ns != current_user_ns())
		info->si_uid = from_kuid_munged(target_ns, make_kuid(current_user_ns(), info->si_uid));
	rcu_read_unlock();
}

/* The kill-style record of the current task: signo, code, its thread-group ID and user. */
void prepare_kill_siginfo(int sig, struct kernel_siginfo *info, int code)
{
	memset(info, 0, sizeof(*info));
	info->si_signo = sig;
	info->si_code = code;
	info->si_pid = __task_pid_nr_ns(current, PIDTYPE_TGID, NULL);
	info->si_uid = from_kuid_munged(current_user_ns(), current_uid());
}

int __send_signal(int sig, struct kernel_siginfo *info, struct task_struct *t, enum pid_type type,
		  int from_ancestor_ns)
{
	struct sigpending *pending;
	struct multiprocess_signals *delayed;
	struct sigqueue *q;
	bool force = from_ancestor_ns || info == SEND_SIG_PRIV || info == SEND_SIG_FORCED;
	int override_rlimit;

	BUG_ON(!spin_is_locked(&t->sighand->siglock));

	if (!prepare_signal(sig, t, force))
		return 0;

	pending = type != PIDTYPE_PID ? &t->signal->shared_pending : &t->pending;
	if (legacy_queue(pending, sig))
		return 0;

	if (info == SEND_SIG_FORCED)
		goto out_set;

	override_rlimit = sig < SIGRTMIN && (is_si_special(info) || info->si_code >= 0);
	q = __sigqueue_alloc(sig, t, GFP_ATOMIC, override_rlimit);
	if (q) {
		list_add_tail(&q->list, &pending->list);
		if (info == SEND_SIG_NOINFO) {
			memset(&q->info, 0, sizeof(q->info));
			q->info.si_signo = sig;
			q->info.si_code = SI_USER;
			rcu_read_lock();
			q->info.si_pid = __task_pid_nr_ns(current, PIDTYPE_TGID, task_active_pid_ns(t));
			rcu_read_unlock();
			q->info.si_uid = from_kuid_munged(current_user_ns(), current_uid());
		} else if (info == SEND_SIG_PRIV) {
			memset(&q->info, 0, sizeof(q->info));
			q->info.si_signo = sig;
			q->info.si_code = SI_KERNEL;
		} else {
			q->info = *info;
			if (from_ancestor_ns)
				q->info.si_pid = 0;
		}
		userns_fixup_signal_uid(&q->info, t);
	} else if (!is_si_special(info)) {
		/* A queued real-time signal must not lose its record; kill's may. */
		if (sig >= SIGRTMIN && info->si_code != SI_USER)
			return -EAGAIN;
	}

out_set:
	if (waitqueue_active(&t->sighand->signalfd_wqh))
		__wake_up(&t->sighand->signalfd_wqh, ST_NORMAL, 1, NULL);
	sigaddset(&pending->signal, sig);

	/* A fork in progress collects what is sent to its process group or to everyone. */
	if (type > PIDTYPE_TGID) {
		hlist_for_each_entry(delayed, &t->signal->multiprocess, node) {
			sigset_t *s = &delayed->signal;

			if (sig == SIGCONT)
				sigdelsetmask(s, SIG_KERNEL_STOP_MASK);
			else if (sig_kernel_stop(sig))
				sigdelset(s, SIGCONT);
			sigaddset(s, sig);
		}
	}

	complete_signal(sig, t, type);
	return 0;
}

/* The sender sits in an ancestor PID namespace of the target's when it has no PID there. */
int send_signal_checked(int sig, struct kernel_siginfo *info, struct task_struct *t, enum pid_type type)
{
	int from_ancestor_ns = 0;

	if (si_fromuser(info)) {
		rcu_read_lock();
		from_ancestor_ns = !__task_pid_nr_ns(current, PIDTYPE_PID, task_active_pid_ns(t));
		rcu_read_unlock();
	}
	return __send_signal(sig, info, t, type, from_ancestor_ns);
}

bool kill_ok_by_cred(struct task_struct *t)
{
	const struct cred *cred = current_cred();
	const struct cred *tcred = __task_cred(t);

	return uid_eq(cred->euid, tcred->suid) || uid_eq(cred->euid, tcred->uid) ||
	       uid_eq(cred->uid, tcred->suid) || uid_eq(cred->uid, tcred->uid) ||
	       ns_capable(tcred->user_ns, CAP_KILL);
}

/* The session of t; the caller holds the RCU read lock or tasklist_lock. */
struct pid *task_session_pid(struct task_struct *t)
{
	return READ_ONCE(t->signal->pids[PIDTYPE_SID]);
}

/* kill(-1): every process but the initial task, init-like ones and the caller's own group. */
int kill_something_all(int sig, struct kernel_siginfo *info)
{
	struct task_struct *p;
	int retval = 0, count = 0;

	read_lock(&tasklist_lock);
	for_each_process(p) {
		if (__task_pid_nr_ns(p, PIDTYPE_PID, NULL) <= 1 || same_thread_group(p, current))
			continue;
		int err = group_send_sig_info(sig, info, p, PIDTYPE_MAX);

		count++;
		if (err != -EPERM)
			retval = err;
	}
	read_unlock(&tasklist_lock);
	return count ? retval : -ESRCH;
}

int kill_something_info(int sig, struct kernel_siginfo *info, pid_t pid)
{
	int ret;

	if (pid > 0) {
		rcu_read_lock();
		ret = kill_pid_info(sig, info, find_vpid(pid));
		rcu_read_unlock();
		return ret;
	}
	if (pid == INT_MIN)
		return -ESRCH;
	if (pid == -1)
		return kill_something_all(sig, info);

	read_lock(&tasklist_lock);
	ret = __kill_pgrp_info(sig, info, pid ? find_vpid(-pid) : READ_ONCE(current->signal->pids[PIDTYPE_PGID]));
	read_unlock(&tasklist_lock);
	return ret;
}

int do_send_specific(pid_t tgid, pid_t pid, int sig, struct kernel_siginfo *info)
{
	struct task_struct *p;
	int error = -ESRCH;

	rcu_read_lock();
	p = find_task_by_vpid(pid);
	if (p && (tgid <= 0 || __task_pid_nr_ns(p, PIDTYPE_TGID, NULL) == tgid)) {
		error = check_kill_permission(sig, info, p);
		if (!error && sig) {
			error = do_send_sig_info(sig, info, p, PIDTYPE_PID);
			/* A thread past its release is exiting: the signal would be lost anyway. */
			if (unlikely(error == -ESRCH))
				error = 0;
		}
	}
	rcu_read_unlock();
	return error;
}

int do_tkill(pid_t tgid, pid_t pid, int sig)
{
	struct kernel_siginfo info;

	prepare_kill_siginfo(sig, &info, SI_TKILL);
	return do_send_specific(tgid, pid, sig, &info);
}

/* A record a process queues for itself may carry any code; for others only negative ones but SI_TKILL. */
bool may_queue_code(pid_t pid, const struct kernel_siginfo *info)
{
	return !((info->si_code >= 0 || info->si_code == SI_TKILL) && task_pid_vnr(current) != pid);
}

int force_sig_info_to(int sig, struct kernel_siginfo *info, struct task_struct *t)
{
	unsigned long flags;
	struct k_sigaction *action;
	bool blocked, ignored;
	int ret;

	spin_lock_irqsave(&t->sighand->siglock, flags);
	action = &t->sighand->action[sig - 1];
	ignored = action->sa.sa_handler == SIG_IGN;
	blocked = sigismember(&t->blocked, sig);
	if (blocked || ignored) {
		action->sa.sa_handler = SIG_DFL;
		if (blocked) {
			sigdelset(&t->blocked, sig);
			recalc_sigpending_and_wake(t);
		}
	}
	/* A forced default action reaches even an unkillable group, but not through a tracer. */
	if (action->sa.sa_handler == SIG_DFL && !t->ptrace)
		t->signal->flags &= ~SIGNAL_UNKILLABLE;
	ret = send_signal(sig, info, t, PIDTYPE_PID);
	spin_unlock_irqrestore(&t->sighand->siglock, flags);
	return ret;
}

void fault_record(struct kernel_siginfo *info, int sig, int code, void __user *addr)
{
	memset(info, 0, sizeof(*info));
	info->si_signo = sig;
	info->si_code = code;
	info->si_addr = addr;
}

} /* namespace */

extern "C" {

bool prepare_signal(int sig, struct task_struct *p, bool force)
{
	struct signal_struct *signal = p->signal;
	struct task_struct *t;
	sigset_t flush;

	if (signal->flags & (SIGNAL_GROUP_EXIT | SIGNAL_GROUP_COREDUMP)) {
		if (!(signal->flags & SIGNAL_GROUP_EXIT))
			return sig == SIGKILL;
		/* A dying group still takes what it does not ignore. */
	} else if (sig_kernel_stop(sig)) {
		flush = sigset_of(SIGCONT);
		flush_sigqueue_mask(&flush, &signal->shared_pending);
		t = p;
		do {
			flush_sigqueue_mask(&flush, &t->pending);
		} while_each_thread(p, t);
	} else if (sig == SIGCONT) {
		unsigned int why = 0;

		flush = stop_signals();
		flush_sigqueue_mask(&flush, &signal->shared_pending);
		t = p;
		do {
			flush_sigqueue_mask(&flush, &t->pending);
			task_clear_jobctl_pending(t, JOBCTL_STOP_PENDING);
			if (likely(!(t->ptrace & PT_SEIZED)))
				wake_up_state(t, ST_STOPPED);
			else
				ptrace_trap_notify(t);
		} while_each_thread(p, t);

		if (signal->flags & SIGNAL_STOP_STOPPED)
			why = SIGNAL_CLD_CONTINUED;
		else if (signal->group_stop_count)
			why = SIGNAL_CLD_STOPPED;
		if (why) {
			signal_set_stop_flags(signal, why | SIGNAL_STOP_CONTINUED);
			signal->group_stop_count = 0;
			signal->group_exit_code = 0;
		}
	}
	return !sig_ignored(p, sig, force);
}

int send_signal(int sig, struct kernel_siginfo *info, struct task_struct *t, enum pid_type type)
{
	return send_signal_checked(sig, info, t, type);
}

int do_send_sig_info(int sig, struct kernel_siginfo *info, struct task_struct *p, enum pid_type type)
{
	unsigned long flags;
	int ret = -ESRCH;

	rcu_read_lock();
	if (__lock_task_sighand(p, &flags)) {
		ret = send_signal(sig, info, p, type);
		unlock_task_sighand(p, &flags);
	}
	rcu_read_unlock();
	return ret;
}

int send_sig_info(int sig, struct kernel_siginfo *info, struct task_struct *p)
{
	if (!valid_signal(sig))
		return -EINVAL;
	return do_send_sig_info(sig, info, p, PIDTYPE_PID);
}
EXPORT_SYMBOL(send_sig_info);

int send_sig(int sig, struct task_struct *p, int priv)
{
	return send_sig_info(sig, priv ? SEND_SIG_PRIV : SEND_SIG_NOINFO, p);
}
EXPORT_SYMBOL(send_sig);

int __group_send_sig_info(int sig, struct kernel_siginfo *info, struct task_struct *p)
{
	return send_signal(sig, info, p, PIDTYPE_TGID);
}

int check_kill_permission(int sig, struct kernel_siginfo *info, struct task_struct *t)
{
	struct pid *sid;
	int error;

	if (!valid_signal(sig))
		return -EINVAL;
	if (!si_fromuser(info))
		return 0;
	error = audit_signal_info(sig, t);
	if (error)
		return error;
	if (!same_thread_group(current, t) && !kill_ok_by_cred(t)) {
		if (sig != SIGCONT)
			return -EPERM;
		sid = task_session_pid(t);
		if (sid && sid != task_session_pid(current))
			return -EPERM;
	}
	return security_task_kill(t, info, sig, NULL);
}

int group_send_sig_info(int sig, struct kernel_siginfo *info, struct task_struct *p, enum pid_type type)
{
	int ret;

	rcu_read_lock();
	ret = check_kill_permission(sig, info, p);
	rcu_read_unlock();
	if (!ret && sig)
		ret = do_send_sig_info(sig, info, p, type);
	return ret;
}

int __kill_pgrp_info(int sig, struct kernel_siginfo *info, struct pid *pgrp)
{
	struct task_struct *p;
	bool success = false;
	int retval = -ESRCH;

	if (!pgrp)
		return -ESRCH;
	hlist_for_each_entry(p, &pgrp->tasks[PIDTYPE_PGID], pid_links[PIDTYPE_PGID]) {
		int err = group_send_sig_info(sig, info, p, PIDTYPE_PGID);

		success |= !err;
		retval = err;
	}
	return success ? 0 : retval;
}

int kill_pgrp(struct pid *pid, int sig, int priv)
{
	int ret;

	read_lock(&tasklist_lock);
	ret = __kill_pgrp_info(sig, priv ? SEND_SIG_PRIV : SEND_SIG_NOINFO, pid);
	read_unlock(&tasklist_lock);
	return ret;
}
EXPORT_SYMBOL(kill_pgrp);

int kill_pid_info(int sig, struct kernel_siginfo *info, struct pid *pid)
{
	struct task_struct *p;
	int error;

	for (;;) {
		rcu_read_lock();
		p = pid_task(pid, PIDTYPE_PID);
		error = p ? group_send_sig_info(sig, info, p, PIDTYPE_TGID) : -ESRCH;
		rcu_read_unlock();
		/* The group leader changed under an exec: look again. */
		if (likely(!p || error != -ESRCH))
			return error;
	}
}

int kill_pid(struct pid *pid, int sig, int priv)
{
	return kill_pid_info(sig, priv ? SEND_SIG_PRIV : SEND_SIG_NOINFO, pid);
}
EXPORT_SYMBOL(kill_pid);

int kill_pid_info_as_cred(int sig, struct kernel_siginfo *info, struct pid *pid, const struct cred *cred)
{
	struct task_struct *p;
	unsigned long flags;
	int ret = -EINVAL;

	if (!valid_signal(sig))
		return ret;
	rcu_read_lock();
	p = pid_task(pid, PIDTYPE_PID);
	if (!p) {
		ret = -ESRCH;
		goto out_unlock;
	}
	if (si_fromuser(info)) {
		const struct cred *tcred = __task_cred(p);

		if (!uid_eq(cred->euid, tcred->suid) && !uid_eq(cred->euid, tcred->uid) &&
		    !uid_eq(cred->uid, tcred->suid) && !uid_eq(cred->uid, tcred->uid)) {
			ret = -EPERM;
			goto out_unlock;
		}
	}
	ret = security_task_kill(p, info, sig, cred);
	if (ret)
		goto out_unlock;
	if (sig) {
		if (__lock_task_sighand(p, &flags)) {
			ret = __send_signal(sig, info, p, PIDTYPE_TGID, 0);
			unlock_task_sighand(p, &flags);
		} else {
			ret = -ESRCH;
		}
	}
out_unlock:
	rcu_read_unlock();
	return ret;
}
EXPORT_SYMBOL_GPL(kill_pid_info_as_cred);

int force_sig_info(int sig, struct kernel_siginfo *info, struct task_struct *t)
{
	if (sig <= 0 || !valid_signal(sig))
		return -EINVAL;
	return force_sig_info_to(sig, info, t);
}

void force_sig(int sig, struct task_struct *t)
{
	force_sig_info(sig, SEND_SIG_PRIV, t);
}
EXPORT_SYMBOL(force_sig);

void force_sigsegv(int sig, struct task_struct *p)
{
	if (sig == SIGSEGV) {
		unsigned long flags;

		spin_lock_irqsave(&p->sighand->siglock, flags);
		p->sighand->action[sig - 1].sa.sa_handler = SIG_DFL;
		spin_unlock_irqrestore(&p->sighand->siglock, flags);
	}
	force_sig(SIGSEGV, p);
}

int force_sig_fault(int sig, int code, void __user *addr, struct task_struct *t)
{
	struct kernel_siginfo info;

	fault_record(&info, sig, code, addr);
	return force_sig_info(sig, &info, t);
}

int send_sig_fault(int sig, int code, void __user *addr, struct task_struct *t)
{
	struct kernel_siginfo info;

	fault_record(&info, sig, code, addr);
	return send_sig_info(sig, &info, t);
}

int force_sig_mceerr(int code, void __user *addr, short lsb, struct task_struct *t)
{
	struct kernel_siginfo info;

	WARN_ON_ONCE(code != BUS_MCEERR_AO && code != BUS_MCEERR_AR);
	fault_record(&info, SIGBUS, code, addr);
	info.si_addr_lsb = lsb;
	return force_sig_info(SIGBUS, &info, t);
}

int send_sig_mceerr(int code, void __user *addr, short lsb, struct task_struct *t)
{
	struct kernel_siginfo info;

	WARN_ON_ONCE(code != BUS_MCEERR_AO && code != BUS_MCEERR_AR);
	fault_record(&info, SIGBUS, code, addr);
	info.si_addr_lsb = lsb;
	return send_sig_info(SIGBUS, &info, t);
}

int force_sig_bnderr(void __user *addr, void __user *lower, void __user *upper)
{
	struct kernel_siginfo info;

	fault_record(&info, SIGSEGV, SEGV_BNDERR, addr);
	info.si_lower = lower;
	info.si_upper = upper;
	return force_sig_info(SIGSEGV, &info, current);
}

int force_sig_pkuerr(void __user *addr, u32 pkey)
{
	struct kernel_siginfo info;

	fault_record(&info, SIGSEGV, SEGV_PKUERR, addr);
	info.si_pkey = pkey;
	return force_sig_info(SIGSEGV, &info, current);
}

int force_sig_ptrace_errno_trap(int errno, void __user *addr)
{
	struct kernel_siginfo info;

	fault_record(&info, SIGTRAP, TRAP_HWBKPT, addr);
	info.si_errno = errno;
	return force_sig_info(SIGTRAP, &info, current);
}

int send_sigqueue(struct sigqueue *q, struct pid *pid, enum pid_type type)
{
	int sig = q->info.si_signo;
	struct sigpending *pending;
	struct task_struct *t;
	unsigned long flags;
	int ret = -1;

	BUG_ON(!(q->flags & SIGQUEUE_PREALLOC));
	rcu_read_lock();
	t = pid_task(pid, type);
	if (!t || !__lock_task_sighand(t, &flags))
		goto out;
	ret = 1;
	if (!prepare_signal(sig, t, false))
		goto out_unlock;
	ret = 0;
	if (unlikely(!list_empty(&q->list))) {
		/* Still queued from the last expiry: count the overrun. */
		BUG_ON(q->info.si_code != SI_TIMER);
		q->info.si_overrun++;
		goto out_unlock;
	}
	q->info.si_overrun = 0;
	if (waitqueue_active(&t->sighand->signalfd_wqh))
		__wake_up(&t->sighand->signalfd_wqh, ST_NORMAL, 1, NULL);
	pending = type != PIDTYPE_PID ? &t->signal->shared_pending : &t->pending;
	list_add_tail(&q->list, &pending->list);
	sigaddset(&pending->signal, sig);
	complete_signal(sig, t, type);
out_unlock:
	unlock_task_sighand(t, &flags);
out:
	rcu_read_unlock();
	return ret;
}

long sys_kill(pid_t pid, int sig)
{
	struct kernel_siginfo info;

	prepare_kill_siginfo(sig, &info, SI_USER);
	return kill_something_info(sig, &info, pid);
}

long sys_tkill(pid_t pid, int sig)
{
	if (pid <= 0)
		return -EINVAL;
	return do_tkill(0, pid, sig);
}

long sys_tgkill(pid_t tgid, pid_t pid, int sig)
{
	if (pid <= 0 || tgid <= 0)
		return -EINVAL;
	return do_tkill(tgid, pid, sig);
}

long sys_rt_sigqueueinfo(pid_t pid, int sig, struct kernel_siginfo __user *uinfo)
{
	struct kernel_siginfo info;
	int ret;

	if (copy_from_user(&info, uinfo, sizeof(info)))
		return -EFAULT;
	if (!may_queue_code(pid, &info))
		return -EPERM;
	info.si_signo = sig;
	rcu_read_lock();
	ret = kill_pid_info(sig, &info, find_vpid(pid));
	rcu_read_unlock();
	return ret;
}

long sys_rt_tgsigqueueinfo(pid_t tgid, pid_t pid, int sig, struct kernel_siginfo __user *uinfo)
{
	struct kernel_siginfo info;

	if (copy_from_user(&info, uinfo, sizeof(info)))
		return -EFAULT;
	if (pid <= 0 || tgid <= 0)
		return -EINVAL;
	if (!may_queue_code(pid, &info))
		return -EPERM;
	info.si_signo = sig;
	return do_send_specific(tgid, pid, sig, &info);
}

} /* extern "C" */
