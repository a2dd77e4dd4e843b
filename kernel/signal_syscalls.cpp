// SPDX-License-Identifier: GPL-2.0
/*
 * A process's own signal state: the handler table, the blocked mask, the
 * pending set, waiting for signals, the alternate stack and the restart of
 * interrupted calls, with their in-kernel operations.
 */
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/freezer.h>
#include <norva/hrtimer.h>
#include <norva/kernel.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/sched/task.h>
#include <norva/signal.h>
#include <norva/string.h>
#include <norva/uaccess.h>
#include <uapi/norva/time.h>
#include <asm/switch_to.h>

namespace {

constexpr unsigned long KILL_STOP_MASK = sigmask(SIGKILL) | sigmask(SIGSTOP);

/* The user stack pointer saved when the current call entered the kernel. */
unsigned long current_user_stack_pointer(void)
{
	return task_pt_regs(current)->ARM_sp;
}

/* Hands the group signals of which that t now blocks to threads that do not. */
void retarget_shared_pending(struct task_struct *tsk, sigset_t *which)
{
	sigset_t retarget;
	struct task_struct *t;

	sigandsets(&retarget, &tsk->signal->shared_pending.signal, which);
	if (sigisemptyset(&retarget))
		return;
	t = tsk;
	while_each_thread(tsk, t) {
		if (t->flags & PF_EXITING)
			continue;
		sigset_t unblocked;

		sigandnsets(&unblocked, &retarget, &t->blocked);
		if (sigisemptyset(&unblocked))
			continue;
		sigandsets(&retarget, &retarget, &t->blocked);
		if (!signal_pending(t))
			signal_wake_up_state(t, 0);
		if (sigisemptyset(&retarget))
			break;
	}
}

void __set_task_blocked(struct task_struct *tsk, const sigset_t *newset)
{
	if (signal_pending(tsk) && !thread_group_empty(tsk)) {
		sigset_t newblocked;

		sigandnsets(&newblocked, newset, &tsk->blocked);
		retarget_shared_pending(tsk, &newblocked);
	}
	tsk->blocked = *newset;
	recalc_sigpending();
}

/* Sleeps interruptibly until a signal is pending; the state is set before the test, so no wake-up is lost. */
void sleep_until_signal(void)
{
	for (;;) {
		set_current_state(ST_SLEEP);
		if (signal_pending(current))
			break;
		schedule();
	}
	__set_current_state(ST_RUN);
}

long sigsuspend(sigset_t *set)
{
	current->saved_sigmask = current->blocked;
	set_current_blocked(set);
	sleep_until_signal();
	set_tsk_thread_flag(current, TIF_RESTORE_SIGMASK);
	return -ERESTARTNOHAND;
}

int do_sigpending(sigset_t *set)
{
	spin_lock_irq(&current->sighand->siglock);
	sigorsets(set, &current->pending.signal, &current->signal->shared_pending.signal);
	spin_unlock_irq(&current->sighand->siglock);
	sigandsets(set, &current->blocked, set);
	return 0;
}

int do_sigtimedwait(const sigset_t *which, struct kernel_siginfo *info, const struct timespec *ts)
{
	ktime_t *to = NULL, timeout = KTIME_MAX;
	struct task_struct *tsk = current;
	sigset_t mask = *which;
	int sig, ret = 0;

	if (ts) {
		if (ts->tv_sec < 0 || ts->tv_nsec < 0 || ts->tv_nsec >= NSEC_PER_SEC)
			return -EINVAL;
		timeout = (ktime_t)ts->tv_sec * NSEC_PER_SEC + ts->tv_nsec;
		to = &timeout;
	}

	/* mask: the signals to leave alone. */
	sigdelsetmask(&mask, KILL_STOP_MASK);
	signotset(&mask);

	spin_lock_irq(&tsk->sighand->siglock);
	sig = dequeue_signal(tsk, &mask, info);
	if (!sig && timeout) {
		tsk->real_blocked = tsk->blocked;
		sigandsets(&tsk->blocked, &tsk->blocked, &mask);
		recalc_sigpending();
		/* Asleep before the lock drops: a sender's wake-up under it is not lost. */
		set_current_state(ST_SLEEP);
		spin_unlock_irq(&tsk->sighand->siglock);

		freezer_do_not_count();
		ret = schedule_hrtimeout_range(to, tsk->timer_slack_ns, HRTIMER_MODE_REL);
		freezer_count();
		spin_lock_irq(&tsk->sighand->siglock);
		__set_task_blocked(tsk, &tsk->real_blocked);
		sigemptyset(&tsk->real_blocked);
		sig = dequeue_signal(tsk, &mask, info);
	}
	spin_unlock_irq(&tsk->sighand->siglock);

	if (sig)
		return sig;
	return ret ? -EINTR : -EAGAIN;
}

} /* namespace */

extern "C" {

void __set_current_blocked(const sigset_t *newset)
{
	struct task_struct *tsk = current;

	if (sigequalsets(&tsk->blocked, newset))
		return;
	spin_lock_irq(&tsk->sighand->siglock);
	__set_task_blocked(tsk, newset);
	spin_unlock_irq(&tsk->sighand->siglock);
}

void set_current_blocked(sigset_t *newset)
{
	sigdelsetmask(newset, KILL_STOP_MASK);
	__set_current_blocked(newset);
}

int sigprocmask(int how, sigset_t *set, sigset_t *oldset)
{
	struct task_struct *tsk = current;
	sigset_t newset;

	if (oldset)
		*oldset = tsk->blocked;
	switch (how) {
	case SIG_BLOCK:
		sigorsets(&newset, &tsk->blocked, set);
		break;
	case SIG_UNBLOCK:
		sigandnsets(&newset, &tsk->blocked, set);
		break;
	case SIG_SETMASK:
		newset = *set;
		break;
	default:
		return -EINVAL;
	}
	__set_current_blocked(&newset);
	return 0;
}
EXPORT_SYMBOL(sigprocmask);

int do_sigaction(int sig, struct k_sigaction *act, struct k_sigaction *oact)
{
	struct task_struct *p = current, *t;
	struct k_sigaction *k;
	sigset_t mask;

	if (!valid_signal(sig) || sig < 1 || (act && sig_kernel_only(sig)))
		return -EINVAL;

	k = &p->sighand->action[sig - 1];
	spin_lock_irq(&p->sighand->siglock);
	if (oact)
		*oact = *k;
	/* sigaction_compat_abi: nothing to convert on this architecture. */
	if (act) {
		sigdelsetmask(&act->sa.sa_mask, KILL_STOP_MASK);
		*k = *act;
		/* A signal now ignored is dropped wherever it is pending, blocked or not. */
		if (act->sa.sa_handler == SIG_IGN || (act->sa.sa_handler == SIG_DFL && sig_kernel_ignore(sig))) {
			sigemptyset(&mask);
			sigaddset(&mask, sig);
			flush_sigqueue_mask(&mask, &p->signal->shared_pending);
			for_each_thread(p, t)
				flush_sigqueue_mask(&mask, &t->pending);
		}
	}
	spin_unlock_irq(&p->sighand->siglock);
	return 0;
}

void kernel_sigaction(int sig, __sighandler_t action)
{
	spin_lock_irq(&current->sighand->siglock);
	current->sighand->action[sig - 1].sa.sa_handler = action;
	if (action == SIG_IGN) {
		sigset_t mask;

		sigemptyset(&mask);
		sigaddset(&mask, sig);
		flush_sigqueue_mask(&mask, &current->signal->shared_pending);
		flush_sigqueue_mask(&mask, &current->pending);
		recalc_sigpending();
	}
	spin_unlock_irq(&current->sighand->siglock);
}
EXPORT_SYMBOL(kernel_sigaction);

void flush_signal_handlers(struct task_struct *t, int force_default)
{
	for (int i = 0; i < _NSIG; i++) {
		struct k_sigaction *ka = &t->sighand->action[i];

		if (force_default || ka->sa.sa_handler != SIG_IGN)
			ka->sa.sa_handler = SIG_DFL;
		ka->sa.sa_flags = 0;
		ka->sa.sa_restorer = NULL;
		sigemptyset(&ka->sa.sa_mask);
	}
}

void ignore_signals(struct task_struct *t)
{
	for (int i = 0; i < _NSIG; i++)
		t->sighand->action[i].sa.sa_handler = SIG_IGN;
	flush_signals(t);
}

int unhandled_signal(struct task_struct *tsk, int sig)
{
	__sighandler_t handler = tsk->sighand->action[sig - 1].sa.sa_handler;

	if (__task_pid_nr_ns(tsk, PIDTYPE_TGID, NULL) == 1)
		return 1;
	if (handler != SIG_IGN && handler != SIG_DFL)
		return 0;
	return !tsk->ptrace;
}

int on_sig_stack(unsigned long sp)
{
	if (current->sas_ss_flags & SS_AUTODISARM)
		return 0;
	return sp > current->sas_ss_sp && sp - current->sas_ss_sp <= current->sas_ss_size;
}

int sas_ss_flags(unsigned long sp)
{
	if (!current->sas_ss_size)
		return SS_DISABLE;
	return on_sig_stack(sp) ? SS_ONSTACK : 0;
}

int do_sigaltstack(const stack_t *ss, stack_t *oss, unsigned long sp)
{
	struct task_struct *t = current;

	if (oss) {
		memset(oss, 0, sizeof(*oss));
		oss->ss_sp = (void *)t->sas_ss_sp;
		oss->ss_size = t->sas_ss_size;
		oss->ss_flags = sas_ss_flags(sp) | (t->sas_ss_flags & SS_FLAG_BITS);
	}
	if (ss) {
		void *ss_sp = ss->ss_sp;
		size_t ss_size = ss->ss_size;
		unsigned int ss_flags = ss->ss_flags;
		unsigned int ss_mode = ss_flags & ~SS_FLAG_BITS;

		if (unlikely(on_sig_stack(sp)))
			return -EPERM;
		if (ss_mode != SS_DISABLE && ss_mode != SS_ONSTACK && ss_mode != 0)
			return -EINVAL;
		if (ss_mode == SS_DISABLE) {
			ss_size = 0;
			ss_sp = NULL;
		} else if (unlikely(ss_size < MINSIGSTKSZ)) {
			return -ENOMEM;
		}
		t->sas_ss_sp = (unsigned long)ss_sp;
		t->sas_ss_size = ss_size;
		t->sas_ss_flags = ss_flags;
	}
	return 0;
}

int restore_altstack(const stack_t __user *uss)
{
	stack_t new_stack;

	if (copy_from_user(&new_stack, uss, sizeof(stack_t)))
		return -EFAULT;
	do_sigaltstack(&new_stack, NULL, current_user_stack_pointer());
	return 0;
}

int __save_altstack(stack_t __user *uss, unsigned long sp)
{
	struct task_struct *t = current;
	stack_t st = {(void *)t->sas_ss_sp, (int)t->sas_ss_flags, (unsigned int)t->sas_ss_size};

	(void)sp;
	if (copy_to_user(uss, &st, sizeof(st)))
		return 1;
	if (t->sas_ss_flags & SS_AUTODISARM) {
		t->sas_ss_sp = 0;
		t->sas_ss_size = 0;
		t->sas_ss_flags = SS_DISABLE;
	}
	return 0;
}

long sys_sigaltstack(const stack_t __user *uss, stack_t __user *uoss)
{
	stack_t new_stack, old;
	int err;

	if (uss && copy_from_user(&new_stack, uss, sizeof(stack_t)))
		return -EFAULT;
	err = do_sigaltstack(uss ? &new_stack : NULL, &old, current_user_stack_pointer());
	if (!err && uoss && copy_to_user(uoss, &old, sizeof(stack_t)))
		err = -EFAULT;
	return err;
}

long sys_pause(void)
{
	sleep_until_signal();
	return -ERESTARTNOHAND;
}

long sys_sigaction(int sig, const struct old_sigaction __user *act, struct old_sigaction __user *oact)
{
	struct k_sigaction new_ka, old_ka;
	struct old_sigaction o;
	int ret;

	if (act) {
		if (copy_from_user(&o, act, sizeof(o)))
			return -EFAULT;
		memset(&new_ka, 0, sizeof(new_ka));
		new_ka.sa.sa_handler = (__sighandler_t)o.sa_handler;
		new_ka.sa.sa_restorer = (__sigrestore_t)o.sa_restorer;
		new_ka.sa.sa_flags = o.sa_flags;
		siginitset(&new_ka.sa.sa_mask, o.sa_mask);
	}
	ret = do_sigaction(sig, act ? &new_ka : NULL, oact ? &old_ka : NULL);
	if (!ret && oact) {
		o.sa_handler = (void *)old_ka.sa.sa_handler;
		o.sa_restorer = (void *)old_ka.sa.sa_restorer;
		o.sa_flags = old_ka.sa.sa_flags;
		o.sa_mask = old_ka.sa.sa_mask.sig[0];
		if (copy_to_user(oact, &o, sizeof(o)))
			return -EFAULT;
	}
	return ret;
}

long sys_sigsuspend(int unused1, int unused2, unsigned long mask)
{
	sigset_t blocked;

	siginitset(&blocked, mask);
	return sigsuspend(&blocked);
}

long sys_sigpending(unsigned long __user *uset)
{
	sigset_t set;

	do_sigpending(&set);
	if (copy_to_user(uset, &set.sig[0], sizeof(unsigned long)))
		return -EFAULT;
	return 0;
}

long sys_sigprocmask(int how, unsigned long __user *nset, unsigned long __user *oset)
{
	unsigned long old_set = current->blocked.sig[0], new_set;
	sigset_t new_blocked = current->blocked;

	if (nset) {
		if (copy_from_user(&new_set, nset, sizeof(*nset)))
			return -EFAULT;
		switch (how) {
		case SIG_BLOCK:
			sigaddsetmask(&new_blocked, new_set);
			break;
		case SIG_UNBLOCK:
			sigdelsetmask(&new_blocked, new_set);
			break;
		case SIG_SETMASK:
			new_blocked.sig[0] = new_set;
			break;
		default:
			return -EINVAL;
		}
		set_current_blocked(&new_blocked);
	}
	if (oset && copy_to_user(oset, &old_set, sizeof(*oset)))
		return -EFAULT;
	return 0;
}

long sys_rt_sigaction(int sig, const struct sigaction __user *act, struct sigaction __user *oact, size_t sigsetsize)
{
	struct k_sigaction new_sa, old_sa;
	int ret;

	if (sigsetsize != sizeof(sigset_t))
		return -EINVAL;
	if (act && copy_from_user(&new_sa.sa, act, sizeof(new_sa.sa)))
		return -EFAULT;
	ret = do_sigaction(sig, act ? &new_sa : NULL, oact ? &old_sa : NULL);
	if (!ret && oact && copy_to_user(oact, &old_sa.sa, sizeof(old_sa.sa)))
		return -EFAULT;
	return ret;
}

long sys_rt_sigprocmask(int how, sigset_t __user *nset, sigset_t __user *oset, size_t sigsetsize)
{
	sigset_t old_set, new_set;
	int error;

	if (sigsetsize != sizeof(sigset_t))
		return -EINVAL;
	old_set = current->blocked;
	if (nset) {
		if (copy_from_user(&new_set, nset, sizeof(sigset_t)))
			return -EFAULT;
		sigdelsetmask(&new_set, KILL_STOP_MASK);
		error = sigprocmask(how, &new_set, NULL);
		if (error)
			return error;
	}
	if (oset && copy_to_user(oset, &old_set, sizeof(sigset_t)))
		return -EFAULT;
	return 0;
}

long sys_rt_sigpending(sigset_t __user *uset, size_t sigsetsize)
{
	sigset_t set;

	if (sigsetsize > sizeof(sigset_t))
		return -EINVAL;
	do_sigpending(&set);
	if (copy_to_user(uset, &set, sigsetsize))
		return -EFAULT;
	return 0;
}

long sys_rt_sigtimedwait(const sigset_t __user *uthese, struct kernel_siginfo __user *uinfo,
			 const struct timespec __user *uts, size_t sigsetsize)
{
	struct kernel_siginfo info;
	struct timespec ts;
	sigset_t these;
	int ret;

	if (sigsetsize != sizeof(sigset_t))
		return -EINVAL;
	if (copy_from_user(&these, uthese, sizeof(these)))
		return -EFAULT;
	if (uts && copy_from_user(&ts, uts, sizeof(ts)))
		return -EFAULT;
	ret = do_sigtimedwait(&these, &info, uts ? &ts : NULL);
	if (ret > 0 && uinfo && copy_siginfo_to_user(uinfo, &info))
		ret = -EFAULT;
	return ret;
}

long sys_rt_sigsuspend(sigset_t __user *unewset, size_t sigsetsize)
{
	sigset_t newset;

	if (sigsetsize != sizeof(sigset_t))
		return -EINVAL;
	if (copy_from_user(&newset, unewset, sizeof(newset)))
		return -EFAULT;
	return sigsuspend(&newset);
}

} /* extern "C" */
