// SPDX-License-Identifier: GPL-2.0
/*
 * The signal core as far as the kernel raises signals so far: faults and
 * traps force a signal on the current task, which is queued with its
 * siginfo and taken on the way back to user mode. No task can install a
 * handler yet, so each signal takes its default action there: the ones
 * that are ignored by default are dropped, every other one ends the task
 * (stop signals included, until there is job control to stop it).
 */
#include <norva/errno.h>
#include <norva/kernel.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/sched/task.h>
#include <norva/signal.h>
#include <norva/slab.h>
#include <norva/spinlock.h>
#include <norva/string.h>
#include <norva/restart_block.h>

namespace {

constexpr unsigned long sigmask(int sig)
{
	return 1UL << ((sig - 1) % 32);
}

/* Signals whose default action is to do nothing. */
bool sig_kernel_ignore(int sig)
{
	return sig == SIGCHLD || sig == SIGURG || sig == SIGWINCH || sig == SIGCONT;
}

/* Marks sig pending and queues a copy of info (kept pending even when no record can be had). */
void queue_signal(int sig, const struct kernel_siginfo *info, struct task_struct *t)
{
	struct sigpending *pending = &t->pending;
	struct sigqueue *q = static_cast<struct sigqueue *>(kmalloc(sizeof(*q), GFP_ATOMIC));
	unsigned long flags;

	spin_lock_irqsave(&pending->lock, flags);
	if (q) {
		q->info = *info;
		list_add_tail(&q->list, &pending->list);
	}
	pending->signal[(sig - 1) / 32] |= sigmask(sig);
	spin_unlock_irqrestore(&pending->lock, flags);

	set_tsk_thread_flag(t, TIF_SIGPENDING);
	if (t != current)
		wake_up_state(t, sig == SIGKILL ? ST_SLEEP | ST_KILLABLE : ST_SLEEP);
}

} /* namespace */

extern "C" {

int force_sig_info(int sig, struct kernel_siginfo *info, struct task_struct *t)
{
	if (sig <= 0 || sig > _NSIG)
		return -EINVAL;
	queue_signal(sig, info, t);
	return 0;
}

void force_sig(int sig, struct task_struct *t)
{
	struct kernel_siginfo info;

	memset(&info, 0, sizeof(info));
	info.si_signo = sig;
	info.si_code = SI_KERNEL;
	force_sig_info(sig, &info, t);
}

int send_sig(int sig, struct task_struct *t, int priv)
{
	struct kernel_siginfo info;

	memset(&info, 0, sizeof(info));
	info.si_signo = sig;
	info.si_code = priv ? SI_KERNEL : SI_USER;
	return force_sig_info(sig, &info, t);
}

int dequeue_signal(struct kernel_siginfo *info)
{
	struct task_struct *tsk = current;
	struct sigpending *pending = &tsk->pending;
	struct sigqueue *found = nullptr;
	unsigned long flags;
	int sig = 0;

	spin_lock_irqsave(&pending->lock, flags);
	for (int i = 0; i < 2 && !sig; i++)
		if (pending->signal[i])
			sig = i * 32 + __builtin_ctzl(pending->signal[i]) + 1;
	if (sig) {
		bool more = false;
		struct sigqueue *q;

		list_for_each_entry(q, &pending->list, list) {
			if (q->info.si_signo != sig)
				continue;
			if (found) {
				more = true;
				break;
			}
			found = q;
		}
		if (found)
			list_del(&found->list);
		if (!more)
			pending->signal[(sig - 1) / 32] &= ~sigmask(sig);
	}
	if (!pending->signal[0] && !pending->signal[1])
		clear_tsk_thread_flag(tsk, TIF_SIGPENDING);
	spin_unlock_irqrestore(&pending->lock, flags);

	if (found) {
		*info = found->info;
		kfree(found);
	} else if (sig) {
		memset(info, 0, sizeof(*info));
		info->si_signo = sig;
		info->si_code = SI_USER;
	}
	return sig;
}

long do_no_restart_syscall(struct restart_block *param)
{
	return -EINTR;
}

/*
 * Runs the restart function an interrupted call left in the restart block.
 * A task that never had one fails with EINTR rather than calling nothing.
 */
long sys_restart_syscall(void)
{
	struct restart_block *restart = &current->restart_block;

	if (!restart->fn)
		return do_no_restart_syscall(restart);
	return restart->fn(restart);
}

int get_signal(struct kernel_siginfo *info)
{
	for (;;) {
		int sig = dequeue_signal(info);

		if (!sig)
			return 0;
		if (sig_kernel_ignore(sig))
			continue;
		do_exit(sig);
	}
}

} /* extern "C" */

/*
 * The per-process records that fork copies and exit releases, and the
 * exit notification of the parent.
 */
#include <norva/cred.h>
#include <norva/pid_namespace.h>
#include <norva/rculist.h>
#include <norva/sched/signal.h>
#include <norva/user_namespace.h>
#include <norva/wait.h>

namespace {

bool sig_handler_ignores(struct sighand_struct *sighand, int sig)
{
	__sighandler_t handler = sighand->action[sig - 1].sa.sa_handler;

	return handler == SIG_IGN || (handler == SIG_DFL && sig_kernel_ignore(sig));
}

} /* namespace */

extern "C" {

void sighand_ctor(void *data)
{
	struct sighand_struct *sighand = static_cast<struct sighand_struct *>(data);

	spin_lock_init(&sighand->siglock);
	init_waitqueue_head(&sighand->signalfd_wqh);
}

/* Frees every queued record of a pending set and empties it. */
static void flush_sigqueue(struct sigpending *queue) __must_hold(&queue->lock)
{
	struct sigqueue *q, *n;

	queue->signal[0] = queue->signal[1] = 0;
	list_for_each_entry_safe(q, n, &queue->list, list) {
		list_del_init(&q->list);
		kfree(q);
	}
}

void flush_task_signals(struct task_struct *t)
{
	unsigned long flags;

	spin_lock_irqsave(&t->pending.lock, flags);
	flush_sigqueue(&t->pending);
	spin_unlock_irqrestore(&t->pending.lock, flags);
	clear_tsk_thread_flag(t, TIF_SIGPENDING);
}

void flush_shared_signals(struct signal_struct *sig)
{
	unsigned long flags;

	spin_lock_irqsave(&sig->shared_pending.lock, flags);
	flush_sigqueue(&sig->shared_pending);
	spin_unlock_irqrestore(&sig->shared_pending.lock, flags);
}

/* Every signal of t's group is ignored from now on (kernel threads). */
void ignore_signals(struct task_struct *t)
{
	spin_lock_irq(&t->sighand->siglock);
	for (int i = 0; i < _NSIG; i++)
		t->sighand->action[i].sa.sa_handler = SIG_IGN;
	spin_unlock_irq(&t->sighand->siglock);
	flush_task_signals(t);
}

void flush_signal_handlers(struct task_struct *t, int force_default)
{
	for (int i = 0; i < _NSIG; i++) {
		struct k_sigaction *ka = &t->sighand->action[i];

		if (force_default || ka->sa.sa_handler != SIG_IGN)
			ka->sa.sa_handler = SIG_DFL;
		ka->sa.sa_flags = 0;
		ka->sa.sa_restorer = NULL;
		memset(&ka->sa.sa_mask, 0, sizeof(ka->sa.sa_mask));
	}
}

void __cleanup_sighand(struct sighand_struct *sighand)
{
	if (atomic_dec_and_test(&sighand->count))
		free_sighand(sighand);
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
	info.si_pid = pid_nr_ns(tsk->thread_pid, task_active_pid_ns(parent));
	info.si_uid = from_kuid_munged(__task_cred(parent)->user_ns, task_uid(tsk));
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
	/* A signal whose handler ignores it, or whose default is to ignore it, is discarded. */
	if (sig > 0 && sig <= _NSIG && !sig_handler_ignores(psig, sig))
		queue_signal(sig, &info, parent);
	__wake_up_parent(tsk, parent);
	spin_unlock_irqrestore(&psig->siglock, flags);
	return autoreap;
}

} /* extern "C" */
