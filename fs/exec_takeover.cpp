// SPDX-License-Identifier: GPL-2.0
/*
 * The takeover of a process by its new program: flush_old_exec makes the
 * caller the only thread (taking over the leader's identity when it is
 * not the leader), gives it a private signal-handler table and installs
 * the request's address space; from then on the old program is gone.
 * setup_new_exec, install_exec_creds and finalize_exec then reset what an
 * exec resets and commit the new credentials.
 */
#include <norva/binfmts.h>
#include <norva/bug.h>
#include <norva/cred.h>
#include <norva/errno.h>
#include <norva/fdtable.h>
#include <norva/guard.h>
#include <norva/irqflags.h>
#include <norva/membarrier.h>
#include <norva/mm.h>
#include <norva/mutex.h>
#include <norva/pid.h>
#include <norva/posix-timers.h>
#include <norva/rwlock.h>
#include <norva/rwsem.h>
#include <norva/rseq.h>
#include <norva/sched.h>
#include <norva/sched/mm.h>
#include <norva/sched/signal.h>
#include <norva/sched/task.h>
#include <norva/security.h>
#include <norva/signal.h>
#include <norva/spinlock.h>
#include <norva/string.h>
#include <asm/memory.h>
#include <asm/mmu_context.h>
#include <asm/switch_to.h>
#include <asm/thread_info.h>
#include "exec_internal.h"

/* A set-id program's stack soft limit is capped at this. */
#define SETID_STACK_LIMIT (8UL * 1024 * 1024)

namespace {

/* Waits, killably, until the other threads of the group have exited. */
int wait_for_other_threads(struct task_struct *tsk, struct signal_struct *sig,
			   spinlock_t *lock) __no_thread_safety_analysis /* siglock dropped around each sleep */
{
	spin_lock_irq(lock);
	while (sig->notify_count) {
		__set_current_state(TASK_KILLABLE);
		spin_unlock_irq(lock);
		schedule();
		if (__fatal_signal_pending(tsk))
			return -EAGAIN;
		spin_lock_irq(lock);
	}
	spin_unlock_irq(lock);
	return 0;
}

/*
 * A non-leader takes over its dead leader: waits for the leader to become
 * a zombie, then takes its start times, PID, group IDs, its place in the
 * task list and among its parent's children, and releases it.
 */
int take_over_leader(struct task_struct *tsk, struct signal_struct *sig)
{
	struct task_struct *leader = tsk->group_leader;

	for (;;) {
		write_lock_irq(&tasklist_lock);
		sig->notify_count = -1;
		if (likely(leader->exit_state))
			break;
		__set_current_state(TASK_KILLABLE);
		write_unlock_irq(&tasklist_lock);
		schedule();
		if (__fatal_signal_pending(tsk))
			return -EAGAIN;
	}

	tsk->start_time = leader->start_time;
	tsk->real_start_time = leader->real_start_time;
	BUG_ON(!same_thread_group(leader, tsk));

	tsk->pid = leader->pid;
	change_pid(tsk, PIDTYPE_PID, leader->thread_pid);
	transfer_pid(leader, tsk, PIDTYPE_TGID);
	transfer_pid(leader, tsk, PIDTYPE_PGID);
	transfer_pid(leader, tsk, PIDTYPE_SID);

	/* Readers of the task list under RCU see either the leader or us. */
	tsk->tasks.next = leader->tasks.next;
	tsk->tasks.prev = leader->tasks.prev;
	smp_wmb();
	WRITE_ONCE(tsk->tasks.prev->next, &tsk->tasks);
	tsk->tasks.next->prev = &tsk->tasks;
	list_replace_init(&leader->sibling, &tsk->sibling);

	tsk->group_leader = tsk;
	leader->group_leader = tsk;
	tsk->exit_signal = SIGCHLD;
	leader->exit_signal = -1;

	BUG_ON(leader->exit_state != EXIT_ZOMBIE);
	leader->exit_state = EXIT_DEAD;
	/* Its tracer may be waiting in wait for a zombie it will never see. */
	if (unlikely(leader->ptrace))
		__wake_up_parent(leader, leader->parent);
	write_unlock_irq(&tasklist_lock);

	release_task(leader);
	return 0;
}

} /* namespace */

/* The caller becomes the only thread of its group. */
extern "C" int de_thread(struct task_struct *tsk)
{
	struct signal_struct *sig = tsk->signal;
	struct sighand_struct *oldsighand = tsk->sighand;
	spinlock_t *lock = &oldsighand->siglock;
	int err;

	if (thread_group_empty(tsk))
		goto no_thread_group;

	{
		nv::guard<spinlock_t, nv::irq> g(lock);

		/* Another exec or a group exit came first: it kills us. */
		if (sig->flags & SIGNAL_GROUP_EXIT || sig->group_exit_task)
			return -EAGAIN;
		sig->group_exit_task = tsk;
		sig->notify_count = zap_other_threads(tsk);
		if (!thread_group_leader(tsk))
			sig->notify_count--;
	}

	err = wait_for_other_threads(tsk, sig, lock);
	if (!err && !thread_group_leader(tsk))
		err = take_over_leader(tsk, sig);
	if (err) {
		nv::read_guard<rwlock_t> g(&tasklist_lock);
		sig->group_exit_task = NULL;
		sig->notify_count = 0;
		return err;
	}

	sig->group_exit_task = NULL;
	sig->notify_count = 0;

no_thread_group:
	tsk->exit_signal = SIGCHLD;
	/* The old program's POSIX timers go, with their queued signals; the interval timers stay. */
	exit_itimers(sig);
	flush_itimer_signals();
	BUG_ON(!thread_group_leader(tsk));
	return 0;
}

namespace {

/* A handler table shared with another process is replaced by a private copy. */
int unshare_sighand(struct task_struct *me)
{
	struct sighand_struct *oldsighand = me->sighand;
	struct sighand_struct *newsighand;

	if (atomic_read(&oldsighand->count) == 1)
		return 0;
	newsighand = alloc_sighand();
	if (!newsighand)
		return -ENOMEM;

	memcpy(newsighand->action, oldsighand->action, sizeof(newsighand->action));
	write_lock_irq(&tasklist_lock);
	spin_lock(&oldsighand->siglock);
	WRITE_ONCE(me->sighand, newsighand);
	spin_unlock(&oldsighand->siglock);
	write_unlock_irq(&tasklist_lock);
	__cleanup_sighand(oldsighand);
	return 0;
}

/* Makes mm current for tsk on this CPU; the address space it had in use. */
struct mm_struct *install_mm(struct task_struct *tsk, struct mm_struct *mm)
{
	struct mm_struct *active_mm;

	task_lock(tsk);
	active_mm = tsk->active_mm;
	local_irq_disable();
	tsk->mm = mm;
	tsk->active_mm = mm;
	check_and_switch_context(mm, tsk);
	local_irq_enable();
	mm->vmacache_seqnum = 0;
	memset(tsk->vmacache.vmas, 0, sizeof(tsk->vmacache.vmas));
	tsk->vmacache.seqnum = 0;
	membarrier_execve(tsk);
	task_unlock(tsk);
	return active_mm;
}

/* Makes mm the task's address space; the old one is released. */
int exec_mmap(struct mm_struct *mm)
{
	struct task_struct *tsk = current;
	struct mm_struct *old_mm = tsk->mm, *active_mm;
	unsigned long hiwater;

	exec_mm_release(tsk, old_mm);
	if (!old_mm) {
		/* A kernel thread drops the address space it borrowed. */
		active_mm = install_mm(tsk, mm);
		if (active_mm)
			mmdrop(active_mm);
		return 0;
	}

	sync_mm_rss(old_mm);
	/* A core dump of the old program in progress wins. */
	down_read(&old_mm->mmap_sem);
	if (unlikely(old_mm->core_state)) {
		up_read(&old_mm->mmap_sem);
		return -EINTR;
	}
	active_mm = install_mm(tsk, mm);

	hiwater = old_mm->hiwater_rss;
	if (hiwater < get_mm_rss(old_mm))
		hiwater = get_mm_rss(old_mm);
	if (tsk->signal->maxrss < hiwater)
		tsk->signal->maxrss = hiwater;
	up_read(&old_mm->mmap_sem);
	BUG_ON(active_mm != old_mm);
	mm_update_next_owner(old_mm);
	mmput(old_mm);
	return 0;
}

} /* namespace */

extern "C" {

char *__get_task_comm(char *buf, size_t buf_size, struct task_struct *tsk)
{
	task_lock(tsk);
	strncpy(buf, tsk->comm, buf_size);
	task_unlock(tsk);
	return buf;
}

void __set_task_comm(struct task_struct *tsk, const char *buf, bool exec)
{
	(void)exec; /* no performance-event or tracing service takes the new name yet */
	task_lock(tsk);
	strlcpy(tsk->comm, buf, sizeof(tsk->comm));
	task_unlock(tsk);
}

int flush_old_exec(struct norva_binprm *bprm)
{
	int retval;

	retval = de_thread(current);
	if (retval)
		return retval;
	retval = unshare_sighand(current);
	if (retval)
		return retval;

	set_mm_exe_file(bprm->mm, bprm->file);
	would_dump(bprm, bprm->file);

	/* The stack pages stop counting against the caller's address space. */
	acct_arg_size(bprm, 0);
	retval = exec_mmap(bprm->mm);
	if (retval)
		return retval;

	/* The point of no return: a failure from here on kills the task. */
	bprm->mm = NULL;

	current_thread_info()->addr_limit = USER_DS;
	current->flags &= ~(PF_RANDOMIZE | PF_FORKNOEXEC | PF_KTHREAD | PF_NOFREEZE |
			    PF_NO_SETAFFINITY);
	flush_thread();
	/* The new program has registered no restartable sequence. */
	rseq_execve(current);
	current->personality &= ~bprm->per_clear;
	do_close_on_exec(current->files);
	return 0;
}

void setup_new_exec(struct norva_binprm *bprm)
{
	const char *name, *p;

	bprm->secureexec |= bprm->cap_elevated;
	if (bprm->secureexec) {
		current->pdeath_signal = 0;
		if (bprm->rlim_stack.rlim_cur > SETID_STACK_LIMIT)
			bprm->rlim_stack.rlim_cur = SETID_STACK_LIMIT;
	}

	arch_pick_mmap_layout(current->mm, &bprm->rlim_stack);
	current->sas_ss_sp = 0;
	current->sas_ss_size = 0;

	if (bprm->interp_flags & BINPRM_FLAGS_ENFORCE_NONDUMP ||
	    !uid_eq(current_euid(), current_uid()) || !gid_eq(current_egid(), current_gid()))
		set_dumpable(current->mm, suid_dumpable);
	else
		set_dumpable(current->mm, 1);

	/* The name after the last "/". */
	name = bprm->filename;
	for (p = name; *p; p++)
		if (*p == '/')
			name = p + 1;
	__set_task_comm(current, name, true);

	current->mm->task_size = TASK_SIZE;
	current->self_exec_id++;
	flush_signal_handlers(current, 0);
}

void install_exec_creds(struct norva_binprm *bprm)
	__no_thread_safety_analysis /* cred_guard_mutex was taken by the exec call that made bprm */
{
	struct signal_struct *sig = current->signal;

	security_bprm_committing_creds(bprm);
	commit_creds(bprm->cred);
	bprm->cred = NULL;
	/* No performance events exist to detach from a program that may not be dumped. */
	security_bprm_committed_creds(bprm);
	mutex_unlock(&sig->cred_guard_mutex);
}

void finalize_exec(struct norva_binprm *bprm)
{
	struct task_struct *leader = current->group_leader;

	task_lock(leader);
	current->signal->rlim[RLIMIT_STACK] = bprm->rlim_stack;
	task_unlock(leader);
}

} /* extern "C" */
