// SPDX-License-Identifier: GPL-2.0
/*
 * Process tracing: the access rule of process inspection (who may read
 * /proc or address-space copies of a task, or control it), the links
 * between a tracer and its tracees, attach, seize and trace-me, detach
 * and the tracer's exit, and the event reports of the process code. The
 * requests themselves are in ptrace_request.cpp.
 */
#include <norva/capability.h>
#include <norva/cred.h>
#include <norva/errno.h>
#include <norva/mutex.h>
#include <norva/pid_namespace.h>
#include <norva/printk.h>
#include <norva/ptrace.h>
#include <norva/rcupdate.h>
#include <norva/sched.h>
#include <norva/sched/mm.h>
#include <norva/sched/signal.h>
#include <norva/sched/task.h>
#include <norva/security.h>
#include <norva/signal.h>
#include <norva/user_namespace.h>
#include <norva/wait_bit.h>
#include <asm/thread_info.h>

#include "ptrace_internal.h"

namespace {

constexpr int JOBCTL_TRAPPING_BIT = 21;

bool ptrace_has_cap(struct user_namespace *ns, unsigned int mode)
{
	if (mode & PTRACE_MODE_NOAUDIT)
		return ns_capable_noaudit(ns, CAP_SYS_PTRACE);
	return ns_capable(ns, CAP_SYS_PTRACE);
}

/* The tracer's credentials go with the link: exec and memory access judge by them. */
void ptrace_link(struct task_struct *child, struct task_struct *new_parent) __must_hold(&tasklist_lock)
{
	rcu_read_lock();
	__ptrace_link(child, new_parent, __task_cred(new_parent));
	rcu_read_unlock();
}

/* The real parent asked for its zombie children to go at once. */
bool ignoring_children(struct sighand_struct *sigh)
{
	bool ret;

	spin_lock(&sigh->siglock);
	ret = sigh->action[SIGCHLD - 1].sa.sa_handler == SIG_IGN ||
	      (sigh->action[SIGCHLD - 1].sa.sa_flags & SA_NOCLDWAIT);
	spin_unlock(&sigh->siglock);
	return ret;
}

/* Unlinks p from tracer; true when p is a zombie nobody else waits for (to be released). */
bool __ptrace_detach(struct task_struct *tracer, struct task_struct *p) __must_hold(&tasklist_lock)
{
	bool dead;

	__ptrace_unlink(p);
	if (p->exit_state != EXIT_ZOMBIE)
		return false;
	dead = !thread_group_leader(p);
	if (!dead && thread_group_empty(p)) {
		if (!same_thread_group(p->real_parent, tracer)) {
			dead = do_notify_parent(p, p->exit_signal);
		} else if (ignoring_children(tracer->sighand)) {
			__wake_up_parent(p, tracer);
			dead = true;
		}
	}
	if (dead)
		p->exit_state = EXIT_DEAD;
	return dead;
}

} /* namespace */

extern "C" {

int ptrace_traceme(void)
{
	int ret = -EPERM;

	write_lock_irq(&tasklist_lock);
	if (!current->ptrace) {
		ret = security_ptrace_traceme(current->parent);
		/* A parent on its way out would never collect the stops: no tracing, yet success. */
		if (!ret && !(current->real_parent->flags & PF_EXITING)) {
			current->ptrace = PT_PTRACED;
			ptrace_link(current, current->real_parent);
		}
	}
	write_unlock_irq(&tasklist_lock);
	return ret;
}

int __ptrace_may_access(struct task_struct *task, unsigned int mode)
{
	const struct cred *cred = current_cred(), *tcred;
	struct mm_struct *mm;
	kuid_t caller_uid;
	kgid_t caller_gid;

	if (!(mode & PTRACE_MODE_FSCREDS) == !(mode & PTRACE_MODE_REALCREDS)) {
		WARN(1, "denying ptrace access check without PTRACE_MODE_*CREDS\n");
		return -EPERM;
	}
	if (same_thread_group(task, current))
		return 0;
	if (mode & PTRACE_MODE_FSCREDS) {
		caller_uid = cred->fsuid;
		caller_gid = cred->fsgid;
	} else {
		caller_uid = cred->uid;
		caller_gid = cred->gid;
	}
	rcu_read_lock();
	tcred = __task_cred(task);
	if (uid_eq(caller_uid, tcred->euid) && uid_eq(caller_uid, tcred->suid) &&
	    uid_eq(caller_uid, tcred->uid) && gid_eq(caller_gid, tcred->egid) &&
	    gid_eq(caller_gid, tcred->sgid) && gid_eq(caller_gid, tcred->gid))
		goto ok;
	if (ptrace_has_cap(tcred->user_ns, mode))
		goto ok;
	rcu_read_unlock();
	return -EPERM;
ok:
	rcu_read_unlock();
	/* Pairs with the barrier of the credential commit. */
	smp_rmb();
	mm = task->mm;
	if (mm && get_dumpable(mm) != SUID_DUMP_USER && !ptrace_has_cap(mm->user_ns, mode))
		return -EPERM;
	return security_ptrace_access_check(task, mode);
}

bool ptrace_may_access(struct task_struct *task, unsigned int mode)
{
	int err;

	task_lock(task);
	err = __ptrace_may_access(task, mode);
	task_unlock(task);
	return !err;
}

void __ptrace_link(struct task_struct *child, struct task_struct *new_parent, const struct cred *ptracer_cred)
{
	BUG_ON(!list_empty(&child->ptrace_entry));
	list_add(&child->ptrace_entry, &new_parent->ptraced);
	child->parent = new_parent;
	child->ptracer_cred = ptracer_cred ? get_cred(ptracer_cred) : NULL;
}

void __ptrace_unlink(struct task_struct *child)
{
	const struct cred *old_cred;

	BUG_ON(!child->ptrace);
	clear_tsk_thread_flag(child, TIF_SYSCALL_TRACE);
	child->parent = child->real_parent;
	list_del_init(&child->ptrace_entry);
	old_cred = child->ptracer_cred;
	child->ptracer_cred = NULL;
	if (old_cred)
		put_cred(old_cred);

	spin_lock(&child->sighand->siglock);
	child->ptrace = 0;
	task_clear_jobctl_pending(child, JOBCTL_TRAP_MASK);
	task_clear_jobctl_trapping(child);

	/* A group stop the tracer hid goes on as a plain stop. */
	if (!(child->flags & PF_EXITING) &&
	    ((child->signal->flags & SIGNAL_STOP_STOPPED) || child->signal->group_stop_count)) {
		child->jobctl |= JOBCTL_STOP_PENDING;
		if (!(child->jobctl & JOBCTL_STOPSIG_MASK))
			child->jobctl |= SIGSTOP;
	}
	if ((child->jobctl & JOBCTL_STOP_PENDING) || (child->state & ST_TRACED))
		signal_wake_up_state(child, ST_TRACED);
	spin_unlock(&child->sighand->siglock);
}

void exit_ptrace(struct task_struct *tracer, struct list_head *dead)
{
	struct task_struct *p, *n;

	list_for_each_entry_safe(p, n, &tracer->ptraced, ptrace_entry) {
		if (unlikely(p->ptrace & PT_EXITKILL))
			send_sig_info(SIGKILL, SEND_SIG_FORCED, p);
		if (__ptrace_detach(tracer, p))
			list_add(&p->ptrace_entry, dead);
	}
}

void ptrace_init_task(struct task_struct *child, bool ptrace)
{
	INIT_LIST_HEAD(&child->ptrace_entry);
	INIT_LIST_HEAD(&child->ptraced);
	child->jobctl = 0;
	child->ptrace = 0;
	child->parent = child->real_parent;
	child->ptrace_message = 0;
	child->last_siginfo = NULL;
	child->ptracer_cred = NULL;

	if (unlikely(ptrace) && current->ptrace) {
		child->ptrace = current->ptrace;
		__ptrace_link(child, current->parent, current->ptracer_cred);
		/* The new tracee stops before its first instruction. */
		if (child->ptrace & PT_SEIZED)
			task_set_jobctl_pending(child, JOBCTL_TRAP_STOP);
		else
			sigaddset(&child->pending.signal, SIGSTOP);
		set_tsk_thread_flag(child, TIF_SIGPENDING);
	}
}

void ptrace_release_task(struct task_struct *task)
{
	BUG_ON(!list_empty(&task->ptraced));
	if (unlikely(task->ptrace))
		__ptrace_unlink(task);
	BUG_ON(!list_empty(&task->ptrace_entry));
}

bool ptrace_event_enabled(struct task_struct *task, int event)
{
	return task->ptrace & PT_EVENT_FLAG(event);
}

void ptrace_event(int event, unsigned long message)
{
	if (unlikely(ptrace_event_enabled(current, event))) {
		current->ptrace_message = message;
		ptrace_notify((event << 8) | SIGTRAP);
	} else if (event == PTRACE_EVENT_EXEC) {
		/* A tracer of the old kind learns of an exec from a plain SIGTRAP. */
		if ((current->ptrace & (PT_PTRACED | PT_SEIZED)) == PT_PTRACED)
			send_sig(SIGTRAP, current, 0);
	}
}

void ptrace_event_pid(int event, struct pid *pid)
{
	unsigned long message = 0;
	struct pid_namespace *ns;

	rcu_read_lock();
	ns = task_active_pid_ns(rcu_dereference(current->parent));
	if (ns)
		message = (unsigned long)pid_nr_ns(pid, ns);
	rcu_read_unlock();
	ptrace_event(event, message);
}

int check_ptrace_options(unsigned long data)
{
	if (data & ~(unsigned long)PTRACE_O_MASK)
		return -EINVAL;
	if (unlikely(data & PTRACE_O_SUSPEND_SECCOMP)) {
		/* Only a privileged tracer that is itself free of filters may turn them off. */
		if (!capable(CAP_SYS_ADMIN) || test_tsk_thread_flag(current, TIF_SECCOMP) ||
		    (current->ptrace & PT_SUSPEND_SECCOMP))
			return -EPERM;
	}
	return 0;
}

int ptrace_attach(struct task_struct *task, long request, unsigned long addr, unsigned long flags)
{
	bool seize = request == PTRACE_SEIZE;
	int retval;

	if (seize) {
		if (addr != 0)
			return -EIO;
		if (flags & ~(unsigned long)PTRACE_O_MASK)
			return -EIO;
		retval = check_ptrace_options(flags);
		if (retval)
			return retval;
		flags = PT_PTRACED | PT_SEIZED | (flags << PT_OPT_FLAG_SHIFT);
	} else {
		flags = PT_PTRACED;
	}

	if (unlikely(task->flags & PF_KTHREAD))
		return -EPERM;
	if (same_thread_group(task, current))
		return -EPERM;

	/* An exec in progress must not compute its credentials while the attach is decided. */
	if (mutex_lock_interruptible(&task->signal->cred_guard_mutex))
		return -ERESTARTNOINTR;

	task_lock(task);
	retval = __ptrace_may_access(task, PTRACE_MODE_ATTACH_REALCREDS);
	task_unlock(task);
	if (retval)
		goto unlock_creds;

	write_lock_irq(&tasklist_lock);
	retval = -EPERM;
	if (unlikely(task->exit_state) || task->ptrace)
		goto unlock_tasklist;
	task->ptrace = (unsigned int)flags;
	ptrace_link(task, current);
	if (!seize)
		send_sig_info(SIGSTOP, SEND_SIG_FORCED, task);

	/* A task already in a group stop moves to the traced stop before attach returns. */
	spin_lock(&task->sighand->siglock);
	if ((task->state & ST_STOPPED) && task_set_jobctl_pending(task, JOBCTL_TRAP_STOP | JOBCTL_TRAPPING))
		signal_wake_up_state(task, ST_STOPPED);
	spin_unlock(&task->sighand->siglock);
	retval = 0;
unlock_tasklist:
	write_unlock_irq(&tasklist_lock);
unlock_creds:
	mutex_unlock(&task->signal->cred_guard_mutex);
	if (!retval)
		out_of_line_wait_on_bit(&task->jobctl, JOBCTL_TRAPPING_BIT, bit_wait, TASK_KILLABLE);
	return retval;
}

int ptrace_detach(struct task_struct *child, unsigned long data)
{
	if (!valid_signal(data))
		return -EIO;
	ptrace_disable(child);

	write_lock_irq(&tasklist_lock);
	WARN_ON(!child->ptrace || child->exit_state);
	/* The signal the tracee goes on with; the unlink wakes it. */
	child->exit_code = (int)data;
	__ptrace_detach(current, child);
	write_unlock_irq(&tasklist_lock);
	return 0;
}

} /* extern "C" */
