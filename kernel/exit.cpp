// SPDX-License-Identifier: GPL-2.0
/*
 * Task exit, as far as kernel threads need it: record the exit code,
 * complete vfork_done (a kernel thread's "exited"), hand the children to
 * the namespace's reaper and release the task at once, then switch away
 * for the last time. There are no signal handlers yet and every task is a
 * kernel thread whose parent ignores SIGCHLD, so no task stays a zombie.
 * The reaper's reference goes after a grace period; the scheduler drops
 * the other one after the final switch.
 */
#include <norva/bug.h>
#include <norva/completion.h>
#include <norva/export.h>
#include <norva/hardirq.h>
#include <norva/kernel.h>
#include <norva/list.h>
#include <norva/pid.h>
#include <norva/pid_namespace.h>
#include <norva/printk.h>
#include <norva/rculist.h>
#include <norva/rcupdate.h>
#include <norva/rwlock.h>
#include <norva/sched.h>
#include <norva/sched/task.h>

extern "C" {

static void delayed_put_task_struct(struct callback_head *rhp)
{
	put_task_struct(container_of(rhp, struct task_struct, rcu));
}

void release_task(struct task_struct *p)
{
	write_lock_irq(&tasklist_lock);
	nr_threads--;
	detach_pid(p, PIDTYPE_PID);
	list_del_rcu(&p->tasks);
	list_del_init(&p->sibling);
	write_unlock_irq(&tasklist_lock);
	call_rcu(&p->rcu, delayed_put_task_struct);
}

/* Wakes whoever waits for this task to be done with its memory (kthread_stop). */
static void mm_release(struct task_struct *tsk)
{
	struct completion *vfork_done = xchg(&tsk->vfork_done, (struct completion *)NULL);

	if (vfork_done)
		complete(vfork_done);
}

/* The children go to the reaper of the task's namespace (or to init_task before there is one). */
static void forget_original_parent(struct task_struct *father)
{
	struct pid_namespace *ns = task_active_pid_ns(father);
	struct task_struct *reaper = ns ? ns->child_reaper : &init_task;
	struct task_struct *p, *n;

	if (!reaper || reaper == father)
		reaper = &init_task;
	list_for_each_entry_safe(p, n, &father->children, sibling) {
		p->real_parent = reaper;
		list_move_tail(&p->sibling, &reaper->children);
	}
}

static void exit_notify(struct task_struct *tsk)
{
	write_lock_irq(&tasklist_lock);
	forget_original_parent(tsk);
	tsk->exit_state = EXIT_DEAD;
	write_unlock_irq(&tasklist_lock);
	release_task(tsk);
}

void __noreturn do_exit(long code)
{
	struct task_struct *tsk = current;

	if (unlikely(in_interrupt()))
		panic("Aiee, killing interrupt handler!");
	if (unlikely(!tsk->pid))
		panic("Attempted to kill the idle task!");
	if (unlikely(tsk->flags & PF_EXITING)) {
		pr_alert("Fixing recursive fault but reboot is needed!\n");
		do_task_dead();
	}
	tsk->flags |= PF_EXITING;
	tsk->exit_code = (int)code;
	mm_release(tsk);
	exit_notify(tsk);
	do_task_dead();
}
EXPORT_SYMBOL_GPL(do_exit);

} /* extern "C" */
