// SPDX-License-Identifier: GPL-2.0
/*
 * Task exit. do_exit releases the task's resources in a fixed order, turns
 * it into a zombie, hands its children to a new parent and tells its own
 * parent (or tracer); when nobody needs the zombie (a thread, or a parent
 * that ignores SIGCHLD) it is released at once. release_task unlinks a dead task for
 * good; the reaper's reference goes after a grace period and the
 * scheduler drops the last one after the final switch. Waiting for
 * children is in exit_wait.cpp.
 */
#include <norva/bug.h>
#include <norva/guard.h>
#include <norva/cgroup.h>
#include <norva/completion.h>
#include <norva/coredump.h>
#include <norva/cred.h>
#include <norva/export.h>
#include <norva/fdtable.h>
#include <norva/freezer.h>
#include <norva/fs_struct.h>
#include <norva/futex.h>
#include <norva/hardirq.h>
#include <norva/hw_breakpoint.h>
#include <norva/kernel.h>
#include <norva/list.h>
#include <norva/mm.h>
#include <norva/oom.h>
#include <norva/nsproxy.h>
#include <norva/pid.h>
#include <norva/pid_namespace.h>
#include <norva/posix-timers.h>
#include <norva/printk.h>
#include <norva/proc_fs.h>
#include <norva/ptrace.h>
#include <norva/rculist.h>
#include <norva/rcupdate.h>
#include <norva/rwlock.h>
#include <norva/rwsem.h>
#include <norva/pipe_fs_i.h>
#include <norva/sched.h>
#include <norva/sched/mm.h>
#include <norva/sched/signal.h>
#include <norva/sched/task.h>
#include <norva/signal.h>
#include <norva/task_work.h>
#include <norva/tty.h>
#include <norva/tty_audit.h>
#include <asm/uaccess.h>

#include "fork_internal.h"

extern "C" {

static void delayed_put_task_struct(struct callback_head *rhp)
{
	put_task_struct(container_of(rhp, struct task_struct, rcu));
}

/* Unhashes p and folds its counters into its group's (tasklist_lock and siglock held). */
static void __unhash_process(struct task_struct *p, bool group_dead)
{
	nr_threads--;
	detach_pid(p, PIDTYPE_PID);
	if (group_dead) {
		detach_pid(p, PIDTYPE_TGID);
		detach_pid(p, PIDTYPE_PGID);
		detach_pid(p, PIDTYPE_SID);
		list_del_rcu(&p->tasks);
		list_del_init(&p->sibling);
		__this_cpu_dec(process_counts);
	}
	list_del_rcu(&p->thread_group);
	list_del_rcu(&p->thread_node);
}

static void __exit_signal(struct task_struct *tsk)
{
	struct signal_struct *sig = tsk->signal;
	bool group_dead = thread_group_leader(tsk);
	struct sighand_struct *sighand = tsk->sighand;

	spin_lock(&sighand->siglock);
	posix_cpu_timers_exit(tsk);
	if (group_dead)
		posix_cpu_timers_exit_group(tsk);
	if (!group_dead) {
		/* A multi-threaded exec waits for the other threads to go. */
		if (sig->notify_count > 0 && !--sig->notify_count)
			wake_up_process(sig->group_exit_task);
		if (tsk == sig->curr_target)
			sig->curr_target = next_thread(tsk);
	}
	write_seqlock(&sig->stats_lock);
	sig->utime += tsk->utime;
	sig->stime += tsk->stime;
	sig->gtime += tsk->gtime;
	sig->min_flt += tsk->min_flt;
	sig->maj_flt += tsk->maj_flt;
	sig->nvcsw += tsk->nvcsw;
	sig->nivcsw += tsk->nivcsw;
	sig->sum_sched_runtime += tsk->se.sum_exec_runtime;
	sig->nr_threads--;
	__unhash_process(tsk, group_dead);
	write_sequnlock(&sig->stats_lock);

	/* The group's last thread drops the controlling terminal's reference. */
	struct tty_struct *tty = nullptr;
	if (group_dead) {
		tty = sig->tty;
		sig->tty = nullptr;
	}
	flush_task_signals(tsk);
	tsk->sighand = NULL;
	spin_unlock(&sighand->siglock);
	__cleanup_sighand(sighand);
	if (group_dead)
		flush_shared_signals(sig);
	tty_kref_put(tty);
}

/*
 * A process group is orphaned when no member has a parent in another
 * group of the same session: nothing could continue it once stopped.
 * Members that are exiting, ignored_task, and children of init do not
 * count (tasklist_lock held).
 */
static int will_become_orphaned_pgrp(struct pid *pgrp, struct task_struct *ignored_task)
{
	struct task_struct *p;

	hlist_for_each_entry(p, &pgrp->tasks[PIDTYPE_PGID], pid_links[PIDTYPE_PGID]) {
		struct task_struct *parent = p->real_parent;

		if (p == ignored_task || (p->exit_state && thread_group_empty(p)) ||
		    parent->pid == 1)
			continue;
		if (parent->signal->pids[PIDTYPE_PGID] != pgrp &&
		    parent->signal->pids[PIDTYPE_SID] == p->signal->pids[PIDTYPE_SID])
			return 0;
	}
	return 1;
}

int is_current_pgrp_orphaned(void)
{
	nv::read_guard<rwlock_t> g(&tasklist_lock);
	return will_become_orphaned_pgrp(current->signal->pids[PIDTYPE_PGID], nullptr);
}

void release_task(struct task_struct *p)
{
	struct task_struct *leader;
	bool zap_leader;

repeat:
	atomic_dec(&__task_cred(p)->user->processes);
	proc_flush_task(p);
	cgroup_release(p);

	write_lock_irq(&tasklist_lock);
	ptrace_release_task(p);
	__exit_signal(p);

	/* The last thread of a zombie leader's group lets the leader be reported. */
	zap_leader = false;
	leader = p->group_leader;
	if (leader != p && thread_group_empty(leader) && leader->exit_state == EXIT_ZOMBIE) {
		zap_leader = do_notify_parent(leader, leader->exit_signal);
		if (zap_leader)
			leader->exit_state = EXIT_DEAD;
	}
	write_unlock_irq(&tasklist_lock);
	call_rcu(&p->rcu, delayed_put_task_struct);

	p = leader;
	if (unlikely(zap_leader))
		goto repeat;
}

void __wake_up_parent(struct task_struct *p, struct task_struct *parent)
{
	__wake_up_sync_key(&parent->signal->wait_chldexit, TASK_INTERRUPTIBLE, 1, p);
}

/* A live thread of p's group, or NULL. */
static struct task_struct *find_alive_thread(struct task_struct *p)
{
	struct task_struct *t;

	for_each_thread(p, t) {
		if (!(t->flags & PF_EXITING))
			return t;
	}
	return NULL;
}

/* The namespace reaper of father's children; a live thread of father's group if father is it. */
static struct task_struct *find_child_reaper(struct task_struct *father) __must_hold(&tasklist_lock)
{
	struct pid_namespace *pid_ns = task_active_pid_ns(father);
	struct task_struct *reaper = pid_ns->child_reaper;

	if (likely(reaper != father))
		return reaper;
	reaper = find_alive_thread(father);
	if (reaper) {
		pid_ns->child_reaper = reaper;
		return reaper;
	}
	write_unlock_irq(&tasklist_lock);
	if (unlikely(pid_ns == &init_pid_ns))
		panic("Attempted to kill init! exitcode=0x%08x\n",
		      father->signal->group_exit_code ?: father->exit_code);
	/* Other PID namespaces do not exist yet. */
	BUG();
}

/* The new parent of father's children: a live thread, a subreaper ancestor, or the reaper. */
static struct task_struct *find_new_reaper(struct task_struct *father, struct task_struct *child_reaper)
{
	struct task_struct *thread, *reaper;

	thread = find_alive_thread(father);
	if (thread)
		return thread;
	if (father->signal->has_child_subreaper) {
		unsigned int ns_level = task_active_pid_ns(father)->level;

		for (reaper = father->real_parent; task_active_pid_ns(reaper)->level == ns_level;
		     reaper = reaper->real_parent) {
			if (reaper == &init_task)
				break;
			if (!reaper->signal->is_child_subreaper)
				continue;
			thread = find_alive_thread(reaper);
			if (thread)
				return thread;
		}
	}
	return child_reaper;
}

/* A zombie reparented away from its old parent is reported to the new one. */
static void reparent_leader(struct task_struct *father, struct task_struct *p, struct list_head *dead)
{
	if (unlikely(p->exit_state == EXIT_DEAD))
		return;
	p->exit_signal = SIGCHLD;
	if (!p->ptrace && p->exit_state == EXIT_ZOMBIE && thread_group_empty(p)) {
		if (do_notify_parent(p, p->exit_signal)) {
			p->exit_state = EXIT_DEAD;
			list_add(&p->ptrace_entry, dead);
		}
	}
}

static void forget_original_parent(struct task_struct *father, struct list_head *dead)
	__must_hold(&tasklist_lock)
{
	struct task_struct *p, *t, *reaper;

	if (unlikely(!list_empty(&father->ptraced)))
		exit_ptrace(father, dead);
	reaper = find_child_reaper(father);
	if (list_empty(&father->children))
		return;
	reaper = find_new_reaper(father, reaper);
	list_for_each_entry(p, &father->children, sibling) {
		for_each_thread(p, t) {
			t->real_parent = reaper;
			BUG_ON(!t->ptrace != (t->parent == father));
			if (likely(!t->ptrace))
				t->parent = t->real_parent;
			if (t->pdeath_signal)
				send_sig(t->pdeath_signal, t, 0);
		}
		if (!same_thread_group(reaper, father))
			reparent_leader(father, p, dead);
	}
	list_splice_tail_init(&father->children, &reaper->children);
}

static void exit_notify(struct task_struct *tsk, bool group_dead)
{
	struct task_struct *p;
	bool autoreap;
	LIST_HEAD(dead);

	write_lock_irq(&tasklist_lock);
	forget_original_parent(tsk, &dead);

	tsk->exit_state = EXIT_ZOMBIE;
	if (unlikely(tsk->ptrace)) {
		int sig = thread_group_leader(tsk) && thread_group_empty(tsk) &&
				  same_thread_group(tsk->real_parent, tsk->parent)
			  ? tsk->exit_signal
			  : SIGCHLD;
		autoreap = do_notify_parent(tsk, sig);
	} else if (thread_group_leader(tsk)) {
		autoreap = thread_group_empty(tsk) && do_notify_parent(tsk, tsk->exit_signal);
	} else {
		autoreap = true;
	}
	if (autoreap) {
		tsk->exit_state = EXIT_DEAD;
		list_add(&tsk->ptrace_entry, &dead);
	}
	/* A multi-threaded exec waits for this leader. */
	if (unlikely(tsk->signal->notify_count < 0))
		wake_up_process(tsk->signal->group_exit_task);
	write_unlock_irq(&tasklist_lock);

	while (!list_empty(&dead)) {
		p = list_first_entry(&dead, struct task_struct, ptrace_entry);
		list_del_init(&p->ptrace_entry);
		release_task(p);
	}
}

/*
 * A core dump of the address space is running: a thread the dump's signal
 * killed parks itself on the dumper's list until the dump is written; the
 * last thread to arrive lets the dumper start.
 */
static void join_core_dump(struct core_state *core_state)
{
	struct core_thread self;

	self.task = current;
	if (self.task->flags & PF_SIGNALED)
		self.next = __atomic_exchange_n(&core_state->dumper.next, &self, __ATOMIC_SEQ_CST);
	else
		self.task = NULL;
	if (atomic_dec_and_test(&core_state->nr_threads))
		complete(&core_state->startup);
	for (;;) {
		set_current_state(TASK_UNINTERRUPTIBLE);
		if (!READ_ONCE(self.task))
			break;
		freezable_schedule();
	}
	__set_current_state(TASK_RUNNING);
}

/* Gives up the address space: kept only as the lazy active_mm until the last switch. */
static void exit_mm(void)
{
	struct mm_struct *mm = current->mm;
	struct core_state *core_state;

	exit_mm_release(current, mm);
	if (!mm)
		return;
	down_read(&mm->mmap_sem);
	core_state = mm->core_state;
	if (core_state) {
		up_read(&mm->mmap_sem);
		join_core_dump(core_state);
		down_read(&mm->mmap_sem);
	}
	mmgrab(mm);
	BUG_ON(mm != current->active_mm);
	task_lock(current);
	current->mm = NULL;
	up_read(&mm->mmap_sem);
	task_unlock(current);
	mm_update_next_owner(mm);
	mmput(mm);
	/* A victim that let its memory go stops holding later OOM kills back. */
	if (test_tsk_thread_flag(current, TIF_MEMDIE))
		exit_oom_victim();
}

void __noreturn do_exit(long code)
{
	struct task_struct *tsk = current;
	bool group_dead;

	if (unlikely(in_interrupt()))
		panic("Aiee, killing interrupt handler!");
	if (unlikely(!tsk->pid))
		panic("Attempted to kill the idle task!");
	/* Later user writes (the tid word) are checked against user addresses. */
	current_thread_info()->addr_limit = USER_DS;
	if (unlikely(preempt_count())) {
		pr_info("note: %s[%d] exited with preempt_count %d\n", current->comm, current->pid,
			preempt_count());
		preempt_count_set(0);
	}
	if (unlikely(tsk->flags & PF_EXITING)) {
		pr_alert("Fixing recursive fault but reboot is needed!\n");
		futex_exit_recursive(tsk);
		set_current_state(TASK_UNINTERRUPTIBLE);
		schedule();
		do_task_dead();
	}
	ptrace_event(PTRACE_EVENT_EXIT, code);
	/* The signal code hands pending group signals on once it delivers them. */
	tsk->flags |= PF_EXITING;

	/* The task's cached resident counts go back to the address space before it is left. */
	if (tsk->mm)
		sync_mm_rss(tsk->mm);
	group_dead = atomic_dec_and_test(&tsk->signal->live);
	if (group_dead && tsk->pid == 1 && task_active_pid_ns(tsk) == &init_pid_ns)
		panic("Attempted to kill init! exitcode=0x%08x\n", tsk->signal->group_exit_code ?: (int)code);
	tsk->exit_code = (int)code;
	/* The group's terminal input not yet logged goes out now. */
	if (group_dead)
		tty_audit_exit();

	if (group_dead) {
		hrtimer_cancel(&tsk->signal->real_timer);
		exit_itimers(tsk->signal);
	}
	exit_mm();
	exit_files(tsk);
	exit_fs(tsk);
	/* A session leader's exit hangs up its controlling terminal's session. */
	if (group_dead)
		disassociate_ctty(1);
	exit_task_namespaces(tsk);
	task_work_run();
	if (tsk->splice_pipe)
		free_pipe_info(tsk->splice_pipe);
	cgroup_exit(tsk);
	flush_ptrace_hw_breakpoint(tsk);

	exit_notify(tsk, group_dead);
	do_task_dead();
}
EXPORT_SYMBOL_GPL(do_exit);

void __noreturn complete_and_exit(struct completion *comp, long code)
{
	if (comp)
		complete(comp);
	do_exit(code);
}
EXPORT_SYMBOL(complete_and_exit);

/* Kills the other threads of p's group (the group's siglock held); their count. */
int zap_other_threads(struct task_struct *p)
{
	struct task_struct *t = p;
	int count = 0;

	p->signal->group_stop_count = 0;
	for (t = next_thread(p); t != p; t = next_thread(t)) {
		count++;
		if (t->exit_state)
			continue;
		sigaddset(&t->pending.signal, SIGKILL);
		set_tsk_thread_flag(t, TIF_SIGPENDING);
		wake_up_state(t, ST_SLEEP | ST_KILLABLE);
	}
	return count;
}

void __noreturn do_group_exit(int exit_code)
{
	struct signal_struct *sig = current->signal;

	BUG_ON(exit_code & 0x80);
	/* A group exit under way (a core dump's or an exec's included) has its own code. */
	if (sig->flags & SIGNAL_GROUP_EXIT || sig->group_exit_task) {
		exit_code = sig->group_exit_code;
	} else if (!thread_group_empty(current)) {
		struct sighand_struct *const sighand = current->sighand;

		spin_lock_irq(&sighand->siglock);
		if (sig->flags & SIGNAL_GROUP_EXIT || sig->group_exit_task) {
			exit_code = sig->group_exit_code;
		} else {
			sig->group_exit_code = exit_code;
			sig->flags = SIGNAL_GROUP_EXIT;
			zap_other_threads(current);
		}
		spin_unlock_irq(&sighand->siglock);
	}
	do_exit(exit_code);
}

long __noreturn sys_exit(int error_code)
{
	do_exit((error_code & 0xff) << 8);
}

long __noreturn sys_exit_group(int error_code)
{
	do_group_exit((error_code & 0xff) << 8);
}

} /* extern "C" */
