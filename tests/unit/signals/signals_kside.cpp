// SPDX-License-Identifier: GPL-2.0
/*
 * Kernel side of the signal tests: one fixture task with its own group
 * and handler table, made current, and the few scheduler services the
 * send path calls (waking a task, which here only records the wake-up).
 */
#include <norva/cred.h>
#include <norva/freezer.h>
#include <norva/pid.h>
#include <norva/pid_namespace.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/signal.h>
#include <norva/string.h>
#include <norva/wait_bit.h>

#include "signals_view.h"

static struct task_struct task;
static struct signal_struct group;
static struct sighand_struct sighand;
static struct thread_info task_info; /* the work flags; no stack is needed */
static int fixture_tgid = 100;

extern "C" {

/* The namespace the global-init test names; the fixture's IDs come from __task_pid_nr_ns below. */
struct pid_namespace init_pid_ns;

struct task_struct *get_current(void)
{
	return &task;
}

static int wakeups;

int wake_up_state(struct task_struct *p, unsigned int state)
{
	wakeups++;
	return (p->state & state) != 0;
}

int wake_up_process(struct task_struct *p)
{
	wakeups++;
	return 1;
}

/* Only the refrigerator asks, and these tests do not enter it. */
bool kthread_should_stop(void)
{
	return false;
}

void kick_process(struct task_struct *p) {}
/* No tracer waits for the fixture task to leave a trap. */
void wake_up_bit(void *word, int bit) {}

int task_curr(const struct task_struct *p)
{
	return p == &task;
}

int __task_pid_nr_ns(struct task_struct *t, enum pid_type type, struct pid_namespace *ns)
{
	return fixture_tgid;
}

void free_uid(struct user_struct *up)
{
	refcount_dec(&up->__count);
}

void sv_reset(void)
{
	memset(&task, 0, sizeof(task));
	memset(&group, 0, sizeof(group));
	memset(&sighand, 0, sizeof(sighand));
	memset(&task_info, 0, sizeof(task_info));
	task.stack = &task_info;
	spin_lock_init(&sighand.siglock);
	init_sigpending(&task.pending);
	init_sigpending(&group.shared_pending);
	INIT_LIST_HEAD(&task.thread_group);
	task.signal = &group;
	task.sighand = &sighand;
	task.real_cred = task.cred = &init_cred;
	task.sas_ss_flags = SS_DISABLE;
	group.curr_target = &task;
	fixture_tgid = 100;
	wakeups = 0;
	sv_set_freezing(SV_FREEZE_NONE);
}

void sv_set_freezing(int mode)
{
	pm_freezing = mode != SV_FREEZE_NONE;
	pm_nosig_freezing = mode == SV_FREEZE_ALL;
	atomic_set(&system_freezing_cnt, mode != SV_FREEZE_NONE);
}

void sv_set_task_flags(unsigned int flags, int oom_victim)
{
	task.flags = flags;
	if (oom_victim)
		set_tsk_thread_flag(&task, TIF_MEMDIE);
	else
		clear_tsk_thread_flag(&task, TIF_MEMDIE);
}

int sv_freezing(void) { return freezing(&task); }
int sv_freeze_task(void) { return freeze_task(&task); }
void sv_thaw_task(void) { __thaw_task(&task); }
int sv_wakeups(void) { return wakeups; }
int sv_sigpending_flag(void) { return test_tsk_thread_flag(&task, TIF_SIGPENDING); }

int sv_recalc_sigpending(void)
{
	set_tsk_thread_flag(&task, TIF_SIGPENDING);
	recalc_sigpending();
	return test_tsk_thread_flag(&task, TIF_SIGPENDING);
}

void sv_set_handler(int sig, unsigned long handler)
{
	sighand.action[sig - 1].sa.sa_handler = (__sighandler_t)handler;
}

void sv_block(int sig) { sigaddset(&task.blocked, sig); }
void sv_real_block(int sig) { sigaddset(&task.real_blocked, sig); }
void sv_set_ptrace(unsigned int ptrace) { task.ptrace = ptrace; }
void sv_set_group_flags(unsigned int flags) { group.flags = flags; }
void sv_set_kthread(int on) { task.flags = on ? PF_KTHREAD : 0; }
void sv_set_tgid(int tgid) { fixture_tgid = tgid; }

void sv_pend(int sig, int shared)
{
	sigaddset(shared ? &group.shared_pending.signal : &task.pending.signal, sig);
}

int sv_pending(int sig, int shared)
{
	return sigismember(shared ? &group.shared_pending.signal : &task.pending.signal, sig);
}

int sv_siginfo_layout(unsigned int sig, int code)
{
	return siginfo_layout(sig, code);
}

int sv_next_signal(unsigned long w0, unsigned long w1, unsigned long m0, unsigned long m1)
{
	struct sigpending p;
	sigset_t mask = {{m0, m1}};

	init_sigpending(&p);
	p.signal.sig[0] = w0;
	p.signal.sig[1] = w1;
	return next_signal(&p, &mask);
}

int sv_prepare_signal(int sig, int force)
{
	spin_lock_irq(&sighand.siglock);
	bool r = prepare_signal(sig, &task, force);
	spin_unlock_irq(&sighand.siglock);
	return r;
}

int sv_sigaltstack(int set, unsigned long sp_addr, int flags, unsigned long size, unsigned long cur_sp,
		   unsigned long *o_sp, int *o_flags, unsigned long *o_size)
{
	stack_t ss = {(void *)sp_addr, flags, (unsigned int)size}, oss;
	int r = do_sigaltstack(set ? &ss : NULL, &oss, cur_sp);

	*o_sp = (unsigned long)oss.ss_sp;
	*o_flags = oss.ss_flags;
	*o_size = oss.ss_size;
	return r;
}

} /* extern "C" */
