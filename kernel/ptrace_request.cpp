// SPDX-License-Identifier: GPL-2.0
/*
 * The ptrace system call: it finds the tracee, checks that the caller is
 * its tracer and that it is stopped (freezing it in the traced state so
 * that SIGKILL cannot wake it under the tracer's hands), and runs the
 * request; the architecture answers the register requests and hands the
 * generic ones here.
 */
#include <norva/cred.h>
#include <norva/errno.h>
#include <norva/kernel.h>
#include <norva/mm.h>
#include <norva/pid.h>
#include <norva/ptrace.h>
#include <norva/regset.h>
#include <norva/sched.h>
#include <norva/sched/mm.h>
#include <norva/sched/signal.h>
#include <norva/sched/task.h>
#include <norva/seccomp.h>
#include <norva/signal.h>
#include <norva/string.h>
#include <norva/capability.h>
#include <asm/thread_info.h>
#include <asm/uaccess.h>
#include <uapi/norva/uio.h>

#include "ptrace_internal.h"

namespace {

/* The tracer aims at a thread ID that an exec of its group replaced: it must collect the event first. */
bool looks_like_a_spurious_pid(struct task_struct *task)
{
	if (task->exit_code != ((PTRACE_EVENT_EXEC << 8) | SIGTRAP))
		return false;
	if ((unsigned long)task_pid_vnr(task) == task->ptrace_message)
		return false;
	return true;
}

/* Plain traced (not wakeable by SIGKILL) while the tracer works on it. */
bool ptrace_freeze_traced(struct task_struct *task)
{
	bool ret = false;

	if (task->jobctl & JOBCTL_LISTENING)
		return ret;
	spin_lock_irq(&task->sighand->siglock);
	if ((task->state & ST_TRACED) && !looks_like_a_spurious_pid(task) &&
	    !sigismember(&task->pending.signal, SIGKILL)) {
		task->state = ST_TRACED;
		ret = true;
	}
	spin_unlock_irq(&task->sighand->siglock);
	return ret;
}

void ptrace_unfreeze_traced(struct task_struct *task)
{
	if (READ_ONCE(task->state) != ST_TRACED)
		return;
	WARN_ON(!task->ptrace || task->parent != current);
	spin_lock_irq(&task->sighand->siglock);
	if (READ_ONCE(task->state) == ST_TRACED) {
		if (sigismember(&task->pending.signal, SIGKILL))
			wake_up_state(task, ST_TRACED);
		else
			task->state = ST_TRACED | ST_KILLABLE;
	}
	spin_unlock_irq(&task->sighand->siglock);
}

/* 0 when the caller traces child and child is stopped for it (ignore_state: traced is enough). */
int ptrace_check_attach(struct task_struct *child, bool ignore_state)
{
	int ret = -ESRCH;

	read_lock(&tasklist_lock);
	if (child->ptrace && child->parent == current) {
		WARN_ON(READ_ONCE(child->state) == ST_TRACED);
		if (ignore_state || ptrace_freeze_traced(child))
			ret = 0;
	}
	read_unlock(&tasklist_lock);

	if (!ret && !ignore_state && !wait_task_inactive(child, ST_TRACED)) {
		WARN_ON(READ_ONCE(child->state) == ST_TRACED);
		ret = -ESRCH;
	}
	return ret;
}

/* Wakes a traced child (resume: from the traced state too). */
void ptrace_signal_wake_up(struct task_struct *t, bool resume)
{
	signal_wake_up_state(t, resume ? ST_TRACED : 0);
}

int ptrace_resume(struct task_struct *child, long request, unsigned long data)
{
	bool need_siglock;

	if (!valid_signal(data))
		return -EIO;
	if (request == PTRACE_SYSCALL)
		set_tsk_thread_flag(child, TIF_SYSCALL_TRACE);
	else
		clear_tsk_thread_flag(child, TIF_SYSCALL_TRACE);

	/* A signal to resume with must not race the group's other threads' signal work. */
	need_siglock = data && !thread_group_empty(current);
	if (need_siglock)
		spin_lock_irq(&child->sighand->siglock);
	child->exit_code = (int)data;
	wake_up_state(child, ST_TRACED);
	if (need_siglock)
		spin_unlock_irq(&child->sighand->siglock);
	return 0;
}

int ptrace_getsiginfo(struct task_struct *child, struct kernel_siginfo *info)
{
	unsigned long flags;
	int error = -ESRCH;

	rcu_read_lock();
	if (__lock_task_sighand(child, &flags)) {
		error = -EINVAL;
		if (likely(child->last_siginfo != NULL)) {
			*info = *child->last_siginfo;
			error = 0;
		}
		unlock_task_sighand(child, &flags);
	}
	rcu_read_unlock();
	return error;
}

int ptrace_setsiginfo(struct task_struct *child, const struct kernel_siginfo *info)
{
	unsigned long flags;
	int error = -ESRCH;

	rcu_read_lock();
	if (__lock_task_sighand(child, &flags)) {
		error = -EINVAL;
		if (likely(child->last_siginfo != NULL)) {
			*child->last_siginfo = *info;
			error = 0;
		}
		unlock_task_sighand(child, &flags);
	}
	rcu_read_unlock();
	return error;
}

int ptrace_peek_siginfo(struct task_struct *child, unsigned long addr, unsigned long data)
{
	struct ptrace_peeksiginfo_args arg;
	struct sigpending *pending;
	struct sigqueue *q;
	int ret = 0, i;

	if (copy_from_user(&arg, (void __user *)addr, sizeof(arg)))
		return -EFAULT;
	if (arg.flags & ~PTRACE_PEEKSIGINFO_SHARED)
		return -EINVAL;
	if (arg.nr < 0)
		return -EINVAL;
	if (arg.off > 0xFFFFFFFFULL)
		return 0;
	pending = (arg.flags & PTRACE_PEEKSIGINFO_SHARED) ? &child->signal->shared_pending : &child->pending;

	for (i = 0; i < arg.nr;) {
		struct kernel_siginfo info;
		unsigned long off = (unsigned long)arg.off + i;
		bool found = false;

		spin_lock_irq(&child->sighand->siglock);
		list_for_each_entry(q, &pending->list, list) {
			if (!off--) {
				found = true;
				info = q->info;
				break;
			}
		}
		spin_unlock_irq(&child->sighand->siglock);
		if (!found)
			break;
		if (copy_siginfo_to_user((struct kernel_siginfo __user *)data + i, &info)) {
			ret = -EFAULT;
			break;
		}
		i++;
		if (signal_pending(current))
			break;
		cond_resched();
	}
	return i > 0 ? i : ret;
}

int ptrace_regset(struct task_struct *task, long req, unsigned int type, struct iovec *kiov)
{
	const struct user_regset_view *view = task_user_regset_view(task);
	const struct user_regset *regset = NULL;
	unsigned int setno;

	for (setno = 0; setno < view->n; setno++) {
		if (view->regsets[setno].core_note_type == type) {
			regset = &view->regsets[setno];
			break;
		}
	}
	if (!regset || kiov->iov_len % regset->size != 0)
		return -EINVAL;
	kiov->iov_len = min(kiov->iov_len, (unsigned long)(regset->n * regset->size));
	if (req == PTRACE_GETREGSET)
		return copy_regset_to_user(task, view, setno, 0, (unsigned int)kiov->iov_len, kiov->iov_base);
	return copy_regset_from_user(task, view, setno, 0, (unsigned int)kiov->iov_len, kiov->iov_base);
}

} /* namespace */

extern "C" {

int ptrace_access_vm(struct task_struct *tsk, unsigned long addr, void *buf, int len, unsigned int gup_flags)
{
	struct mm_struct *mm;
	int ret;

	mm = get_task_mm(tsk);
	if (!mm)
		return 0;
	if (!tsk->ptrace || current != tsk->parent ||
	    (get_dumpable(mm) != SUID_DUMP_USER && !ptracer_capable(tsk, mm->user_ns))) {
		mmput(mm);
		return 0;
	}
	ret = __access_remote_vm(tsk, mm, addr, buf, len, gup_flags);
	mmput(mm);
	return ret;
}

int generic_ptrace_peekdata(struct task_struct *tsk, unsigned long addr, unsigned long data)
{
	unsigned long tmp;

	if (ptrace_access_vm(tsk, addr, &tmp, sizeof(tmp), FOLL_FORCE) != sizeof(tmp))
		return -EIO;
	return copy_to_user((void __user *)data, &tmp, sizeof(tmp)) ? -EFAULT : 0;
}

int generic_ptrace_pokedata(struct task_struct *tsk, unsigned long addr, unsigned long data)
{
	if (ptrace_access_vm(tsk, addr, &data, sizeof(data), FOLL_FORCE | FOLL_WRITE) != sizeof(data))
		return -EIO;
	return 0;
}

int ptrace_readdata(struct task_struct *tsk, unsigned long src, char __user *dst, int len)
{
	int copied = 0;

	while (len > 0) {
		char buf[128];
		int this_len = min(len, (int)sizeof(buf));
		int retval = ptrace_access_vm(tsk, src, buf, this_len, FOLL_FORCE);

		if (!retval) {
			if (copied)
				break;
			return -EIO;
		}
		if (copy_to_user(dst, buf, retval))
			return -EFAULT;
		copied += retval;
		src += retval;
		dst += retval;
		len -= retval;
	}
	return copied;
}

int ptrace_writedata(struct task_struct *tsk, char __user *src, unsigned long dst, int len)
{
	int copied = 0;

	while (len > 0) {
		char buf[128];
		int this_len = min(len, (int)sizeof(buf));
		int retval;

		if (copy_from_user(buf, src, this_len))
			return -EFAULT;
		retval = ptrace_access_vm(tsk, dst, buf, this_len, FOLL_FORCE | FOLL_WRITE);
		if (!retval) {
			if (copied)
				break;
			return -EIO;
		}
		copied += retval;
		src += retval;
		dst += retval;
		len -= retval;
	}
	return copied;
}

long ptrace_request(struct task_struct *child, long request, unsigned long addr, unsigned long data)
{
	bool seized = child->ptrace & PT_SEIZED;
	void __user *datavp = (void __user *)data;
	struct kernel_siginfo siginfo, *si;
	unsigned long flags;
	sigset_t new_set;
	int ret = -EIO;

	switch (request) {
	case PTRACE_PEEKTEXT:
	case PTRACE_PEEKDATA:
		return generic_ptrace_peekdata(child, addr, data);
	case PTRACE_POKETEXT:
	case PTRACE_POKEDATA:
		return generic_ptrace_pokedata(child, addr, data);

	case PTRACE_OLDSETOPTIONS:
	case PTRACE_SETOPTIONS:
		ret = check_ptrace_options(data);
		if (!ret)
			child->ptrace = (child->ptrace & ~(PTRACE_O_MASK << PT_OPT_FLAG_SHIFT)) |
					(unsigned int)(data << PT_OPT_FLAG_SHIFT);
		break;
	case PTRACE_GETEVENTMSG:
		ret = copy_to_user(datavp, &child->ptrace_message, sizeof(child->ptrace_message)) ? -EFAULT : 0;
		break;

	case PTRACE_PEEKSIGINFO:
		ret = ptrace_peek_siginfo(child, addr, data);
		break;
	case PTRACE_GETSIGINFO:
		ret = ptrace_getsiginfo(child, &siginfo);
		if (!ret)
			ret = copy_siginfo_to_user((struct kernel_siginfo __user *)datavp, &siginfo);
		break;
	case PTRACE_SETSIGINFO:
		if (copy_from_user(&siginfo, datavp, sizeof(siginfo)))
			ret = -EFAULT;
		else
			ret = ptrace_setsiginfo(child, &siginfo);
		break;

	case PTRACE_GETSIGMASK: {
		sigset_t *mask;

		if (addr != sizeof(sigset_t))
			return -EINVAL;
		mask = test_tsk_thread_flag(child, TIF_RESTORE_SIGMASK) ? &child->saved_sigmask : &child->blocked;
		ret = copy_to_user(datavp, mask, sizeof(sigset_t)) ? -EFAULT : 0;
		break;
	}
	case PTRACE_SETSIGMASK:
		if (addr != sizeof(sigset_t))
			return -EINVAL;
		if (copy_from_user(&new_set, datavp, sizeof(sigset_t)))
			return -EFAULT;
		sigdelsetmask(&new_set, sigmask(SIGKILL) | sigmask(SIGSTOP));
		spin_lock_irq(&child->sighand->siglock);
		child->blocked = new_set;
		spin_unlock_irq(&child->sighand->siglock);
		clear_tsk_thread_flag(child, TIF_RESTORE_SIGMASK);
		ret = 0;
		break;

	case PTRACE_INTERRUPT:
		/* Only a seizing tracer may ask for a trap; a listening child is woken from the trap. */
		rcu_read_lock();
		if (likely(seized) && __lock_task_sighand(child, &flags)) {
			if (likely(task_set_jobctl_pending(child, JOBCTL_TRAP_STOP)))
				ptrace_signal_wake_up(child, child->jobctl & JOBCTL_LISTENING);
			unlock_task_sighand(child, &flags);
			ret = 0;
		}
		rcu_read_unlock();
		break;
	case PTRACE_LISTEN:
		/* The child waits in its stop trap, and the next job-control change traps again. */
		rcu_read_lock();
		if (likely(seized) && __lock_task_sighand(child, &flags)) {
			si = child->last_siginfo;
			if (likely(si && (si->si_code >> 8) == PTRACE_EVENT_STOP)) {
				child->jobctl |= JOBCTL_LISTENING;
				if (child->jobctl & JOBCTL_TRAP_NOTIFY)
					ptrace_signal_wake_up(child, true);
				ret = 0;
			}
			unlock_task_sighand(child, &flags);
		}
		rcu_read_unlock();
		break;

	case PTRACE_DETACH:
		ret = ptrace_detach(child, data);
		break;

	case PTRACE_SINGLESTEP:
		/* No single-step on this processor. */
		clear_tsk_thread_flag(child, TIF_SYSCALL_TRACE);
		ret = -EIO;
		break;
	case PTRACE_SYSCALL:
	case PTRACE_CONT:
		return ptrace_resume(child, request, data);
	case PTRACE_KILL:
		send_sig_info(SIGKILL, SEND_SIG_NOINFO, child);
		return 0;

	case PTRACE_GETREGSET:
	case PTRACE_SETREGSET: {
		struct iovec kiov;
		struct iovec __user *uiov = (struct iovec __user *)datavp;

		if (copy_from_user(&kiov, uiov, sizeof(kiov)))
			return -EFAULT;
		ret = ptrace_regset(child, request, (unsigned int)addr, &kiov);
		if (!ret && copy_to_user(&uiov->iov_len, &kiov.iov_len, sizeof(kiov.iov_len)))
			ret = -EFAULT;
		break;
	}

	case PTRACE_SECCOMP_GET_FILTER:
		ret = (int)seccomp_get_filter(child, addr, datavp);
		break;
	case PTRACE_SECCOMP_GET_METADATA:
		ret = (int)seccomp_get_metadata(child, addr, datavp);
		break;

	default:
		break;
	}
	return ret;
}

long sys_ptrace(long request, long pid, unsigned long addr, unsigned long data)
{
	struct task_struct *child;
	long ret;

	if (request == PTRACE_TRACEME)
		return ptrace_traceme();

	child = find_get_task_by_vpid((int)pid);
	if (!child)
		return -ESRCH;

	if (request == PTRACE_ATTACH || request == PTRACE_SEIZE) {
		ret = ptrace_attach(child, request, addr, data);
		goto out_put_task_struct;
	}

	ret = ptrace_check_attach(child, request == PTRACE_KILL || request == PTRACE_INTERRUPT);
	if (ret < 0)
		goto out_put_task_struct;

	ret = arch_ptrace(child, request, addr, data);
	/* A successful detach already woke the child. */
	if (ret || request != PTRACE_DETACH)
		ptrace_unfreeze_traced(child);

out_put_task_struct:
	put_task_struct(child);
	return ret;
}

} /* extern "C" */
