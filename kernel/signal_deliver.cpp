// SPDX-License-Identifier: GPL-2.0
/*
 * Taking signals: the order in which a task takes its pending signals,
 * the default actions (ignore, stop, terminate with or without a core
 * dump) and the hand-over of a signal with a handler to the architecture,
 * which builds the frame and reports back through signal_setup_done.
 */
#include <norva/cmdline.h>
#include <norva/coredump.h>
#include <norva/errno.h>
#include <norva/freezer.h>
#include <norva/init.h>
#include <norva/kernel.h>
#include <norva/posix-timers.h>
#include <norva/printk.h>
#include <norva/ptrace.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/sched/task.h>
#include <norva/signal.h>
#include <norva/string.h>
#include <norva/task_work.h>
#include <asm/switch_to.h>
#include <asm/traps.h>

#include "signal_internal.h"

namespace {

/* Takes the first entry of sig from the set; the bit stays while another is queued. */
bool collect_signal(int sig, struct sigpending *list, struct kernel_siginfo *info)
{
	struct sigqueue *q, *first = NULL;
	bool resched_timer = false;

	list_for_each_entry(q, &list->list, list) {
		if (q->info.si_signo == sig) {
			if (first)
				goto still_pending;
			first = q;
		}
	}
	sigdelset(&list->signal, sig);
	if (first) {
still_pending:
		list_del_init(&first->list);
		*info = first->info;
		resched_timer = (first->flags & SIGQUEUE_PREALLOC) && info->si_code == SI_TIMER &&
				info->si_sys_private;
		__sigqueue_free(first);
	} else {
		/* Pended without a record (out of entries, or forced). */
		memset(info, 0, sizeof(*info));
		info->si_signo = sig;
		info->si_code = SI_USER;
	}
	return resched_timer;
}

int __dequeue_signal(struct sigpending *pending, const sigset_t *mask, struct kernel_siginfo *info,
		     bool *resched_timer)
{
	int sig = next_signal(pending, mask);

	if (sig)
		*resched_timer = collect_signal(sig, pending, info);
	return sig;
}

/* A fault's signal (positive code, synchronous class) first, so the frame shows the faulting pc. */
int dequeue_synchronous_signal(struct kernel_siginfo *info)
{
	struct task_struct *tsk = current;
	struct sigpending *pending = &tsk->pending;
	struct sigqueue *q, *sync = NULL;

	if (!((pending->signal.sig[0] & ~tsk->blocked.sig[0]) & SYNCHRONOUS_MASK))
		return 0;
	list_for_each_entry(q, &pending->list, list) {
		if (q->info.si_code > SI_USER && sig_in_class(q->info.si_signo, SYNCHRONOUS_MASK) &&
		    !sigismember(&tsk->blocked, q->info.si_signo)) {
			sync = q;
			goto next;
		}
	}
	return 0;
next:
	list_for_each_entry_continue(q, &pending->list, list) {
		if (q->info.si_signo == sync->info.si_signo)
			goto still_pending;
	}
	sigdelset(&pending->signal, sync->info.si_signo);
	recalc_sigpending();
still_pending:
	list_del_init(&sync->list);
	*info = sync->info;
	__sigqueue_free(sync);
	return info->si_signo;
}

void print_fatal_signal(int signr)
{
	pr_info("potentially unexpected fatal signal %d.\n", signr);
	show_regs(task_pt_regs(current));
}

} /* namespace */

extern "C" {

static int __init setup_print_fatal_signals(char *str)
{
	get_option(&str, &print_fatal_signals);
	return 1;
}
__setup("print-fatal-signals=", setup_print_fatal_signals);

int next_signal(struct sigpending *pending, const sigset_t *mask)
{
	unsigned long x = pending->signal.sig[0] & ~mask->sig[0];

	if (x) {
		if (x & SYNCHRONOUS_MASK)
			x &= SYNCHRONOUS_MASK;
		return __builtin_ctzl(x) + 1;
	}
	x = pending->signal.sig[1] & ~mask->sig[1];
	if (x)
		return __builtin_ctzl(x) + 33;
	return 0;
}

int dequeue_signal(struct task_struct *tsk, const sigset_t *mask, struct kernel_siginfo *info)
	__must_hold(&tsk->sighand->siglock)
{
	bool resched_timer = false;
	int signr;

	signr = __dequeue_signal(&tsk->pending, mask, info, &resched_timer);
	if (!signr) {
		signr = __dequeue_signal(&tsk->signal->shared_pending, mask, info, &resched_timer);
		/* A periodic ITIMER_REAL starts its next period once its signal is taken. */
		if (unlikely(signr == SIGALRM)) {
			struct hrtimer *tmr = &tsk->signal->real_timer;

			if (!hrtimer_is_queued(tmr) && tsk->signal->it_real_incr != 0) {
				hrtimer_forward(tmr, tmr->base->get_time(), tsk->signal->it_real_incr);
				hrtimer_restart(tmr);
			}
		}
	}
	recalc_sigpending();
	if (!signr)
		return 0;
	if (unlikely(sig_kernel_stop(signr)))
		current->jobctl |= JOBCTL_STOP_DEQUEUED;
	if (resched_timer) {
		/* The timer's lock comes before siglock. */
		spin_unlock(&tsk->sighand->siglock);
		posixtimer_rearm(info);
		spin_lock(&tsk->sighand->siglock);
		/* User space never sees the private word. */
		info->si_sys_private = 0;
	}
	return signr;
}

/*
 * siglock is dropped and retaken across the relock jumps, and a stop
 * releases it inside do_signal_stop: the analysis cannot follow the loop.
 */
bool get_signal(struct ksignal *ksig) __no_thread_safety_analysis
{
	struct sighand_struct *sighand = current->sighand;
	struct signal_struct *signal = current->signal;
	int signr;

	if (current->task_works)
		task_work_run();
	try_to_freeze();

relock:
	spin_lock_irq(&sighand->siglock);

	if (unlikely(signal->flags & SIGNAL_CLD_MASK)) {
		int why = signal->flags & SIGNAL_CLD_CONTINUED ? CLD_CONTINUED : CLD_STOPPED;

		signal->flags &= ~SIGNAL_CLD_MASK;
		spin_unlock_irq(&sighand->siglock);
		read_lock(&tasklist_lock);
		do_notify_parent_cldstop(current, false, why);
		/* A leader traced from outside its real parent's group tells its tracer too. */
		if (current->group_leader->ptrace &&
		    !same_thread_group(current->group_leader->real_parent, current->group_leader->parent))
			do_notify_parent_cldstop(current->group_leader, true, why);
		read_unlock(&tasklist_lock);
		goto relock;
	}

	if (signal->flags & SIGNAL_GROUP_EXIT || signal->group_exit_task) {
		ksig->info.si_signo = signr = SIGKILL;
		sigdelset(&current->pending.signal, SIGKILL);
		recalc_sigpending();
		goto fatal_locked;
	}

	for (;;) {
		struct k_sigaction *ka;

		if (unlikely(current->jobctl & JOBCTL_STOP_PENDING) && do_signal_stop(0))
			goto relock;
		if (unlikely(current->jobctl & JOBCTL_TRAP_MASK)) {
			do_jobctl_trap();
			spin_unlock_irq(&sighand->siglock);
			goto relock;
		}

		signr = dequeue_synchronous_signal(&ksig->info);
		if (!signr)
			signr = dequeue_signal(current, &current->blocked, &ksig->info);
		if (!signr)
			break;

		if (unlikely(current->ptrace) && signr != SIGKILL) {
			signr = ptrace_signal(signr, &ksig->info);
			if (!signr)
				continue;
		}
		ka = &sighand->action[signr - 1];

		if (ka->sa.sa_handler == SIG_IGN)
			continue;
		if (ka->sa.sa_handler != SIG_DFL) {
			ksig->ka = *ka;
			if (ka->sa.sa_flags & SA_RESETHAND)
				ka->sa.sa_handler = SIG_DFL;
			break;
		}

		if (sig_kernel_ignore(signr))
			continue;
		/* A namespace's init takes a default action only for SIGKILL and SIGSTOP. */
		if (unlikely(signal->flags & SIGNAL_UNKILLABLE) && !sig_kernel_only(signr))
			continue;

		if (sig_kernel_stop(signr)) {
			if (signr != SIGSTOP) {
				spin_unlock_irq(&sighand->siglock);
				if (is_current_pgrp_orphaned())
					goto relock;
				spin_lock_irq(&sighand->siglock);
			}
			if (likely(do_signal_stop(ksig->info.si_signo)))
				goto relock;
			continue;
		}
		goto fatal_locked;
	}
	spin_unlock_irq(&sighand->siglock);
	ksig->sig = signr;
	return signr > 0;

fatal_locked:
	spin_unlock_irq(&sighand->siglock);
	current->flags |= PF_SIGNALED;
	if (sig_kernel_coredump(signr)) {
		if (print_fatal_signals)
			print_fatal_signal(ksig->info.si_signo);
		/* A dump started the group exit: its code, with the core bit, wins below. */
		do_coredump(&ksig->info);
	}
	do_group_exit(ksig->info.si_signo);
}

void signal_setup_done(int failed, struct ksignal *ksig, int stepping)
{
	sigset_t blocked;

	if (failed) {
		force_sigsegv(ksig->sig, current);
		return;
	}
	clear_tsk_thread_flag(current, TIF_RESTORE_SIGMASK);
	sigorsets(&blocked, &current->blocked, &ksig->ka.sa.sa_mask);
	if (!(ksig->ka.sa.sa_flags & SA_NODEFER))
		sigaddset(&blocked, ksig->sig);
	set_current_blocked(&blocked);
	if (stepping)
		ptrace_notify(SIGTRAP);
}

} /* extern "C" */
