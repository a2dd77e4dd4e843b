// SPDX-License-Identifier: GPL-2.0
/*
 * The start-up test of the boot option "fork_check": process 1 forks
 * kernel threads with clone flags and checks what exit and wait do with
 * them. kthreadd's children are reaped as they exit (kthreadd ignores
 * SIGCHLD); a child of process 1 stays a zombie until waited for and
 * reports its exit code; a thread of process 1's group is reaped at once
 * and never waited for; a grandchild whose parent exits is adopted by
 * process 1. Each result is printed, and "FAILED" marks a wrong one.
 */
#include <norva/completion.h>
#include <norva/errno.h>
#include <norva/init.h>
#include <norva/kernel.h>
#include <norva/kthread.h>
#include <norva/pid.h>
#include <norva/printk.h>
#include <norva/rcupdate.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/sched/task.h>
#include <norva/signal.h>
#include <uapi/norva/sched.h>

extern "C" {

static bool fork_check_on __initdata;

static int __init fork_check_setup(char *str)
{
	fork_check_on = true;
	return 1;
}
__setup("fork_check", fork_check_setup);

static int failures;

static void check(bool ok, const char *what)
{
	if (!ok) {
		failures++;
		pr_err("fork_check: FAILED: %s\n", what);
	}
}

/* Whether a task with this PID still exists, waiting up to a second for it to go. */
static bool pid_gone(pid_t nr)
{
	for (int i = 0; i < 100; i++) {
		rcu_read_lock();
		bool found = find_task_by_vpid(nr) != NULL;
		rcu_read_unlock();
		if (!found)
			return true;
		schedule_timeout_uninterruptible(1);
	}
	return false;
}

struct fc_child {
	struct completion go;   /* the child may exit */
	struct completion ready; /* the child has done its part */
	int code;
	pid_t grandchild;
	struct task_struct *real_parent; /* of the grandchild, as it saw it before exiting */
};

static int fc_kthread_fn(void *data)
{
	complete((struct completion *)data);
	return 7;
}

static int __noreturn fc_exit_fn(void *data)
{
	struct fc_child *c = (struct fc_child *)data;

	complete(&c->ready);
	wait_for_completion(&c->go);
	do_exit((long)(c->code & 0xff) << 8);
}

static int __noreturn fc_grandchild_fn(void *data)
{
	struct fc_child *c = (struct fc_child *)data;

	wait_for_completion(&c->go);
	c->real_parent = current->real_parent;
	complete(&c->ready);
	do_exit(3 << 8);
}

/* Forks the grandchild, then exits at once: the grandchild is orphaned. */
static int __noreturn fc_parent_fn(void *data)
{
	struct fc_child *c = (struct fc_child *)data;

	c->grandchild = kernel_thread(fc_grandchild_fn, c, CLONE_FS | CLONE_FILES | SIGCHLD);
	complete(&c->ready);
	do_exit(0);
}

static void check_kthreadd(void)
{
	struct task_struct *k;
	struct completion ran;
	pid_t nr;

	rcu_read_lock();
	k = find_task_by_vpid(2);
	check(k && k == kthreadd_task && k->real_parent->pid == 0, "kthreadd is not PID 2, child of PID 0");
	rcu_read_unlock();

	init_completion(&ran);
	k = kthread_run(fc_kthread_fn, &ran, "fork_check");
	if (IS_ERR(k)) {
		check(false, "kthread_run");
		return;
	}
	nr = k->pid;
	check(k->real_parent == kthreadd_task, "a kernel thread is not kthreadd's child");
	wait_for_completion(&ran);
	check(pid_gone(nr), "kthreadd's child was not reaped at exit");
	pr_info("fork_check: kthreadd PID 2 made %s PID %d, reaped at exit\n", "fork_check", nr);
}

static void check_wait(void)
{
	struct fc_child c;
	struct waitid_info info;
	pid_t nr, got;
	int status = -1;

	init_completion(&c.go);
	init_completion(&c.ready);
	c.code = 5;
	nr = kernel_thread(fc_exit_fn, &c, CLONE_FS | CLONE_FILES | SIGCHLD);
	check(nr > 0, "kernel_thread");
	if (nr <= 0)
		return;
	wait_for_completion(&c.ready);
	check(kernel_wait4(nr, &status, WNOHANG, NULL) == 0, "WNOHANG on a running child did not give 0");
	complete(&c.go);
	got = (pid_t)kernel_wait4(nr, &status, 0, NULL);
	check(got == nr && status == 0x0500, "wait4 status of exit(5)");
	check(pid_gone(nr), "the reaped child still exists");
	pr_info("fork_check: child PID %d exit status 0x%04x\n", got, status);

	/* waitid: the zombie is reported without being consumed under WNOWAIT. */
	reinit_completion(&c.go);
	reinit_completion(&c.ready);
	c.code = 6;
	nr = kernel_thread(fc_exit_fn, &c, CLONE_FS | CLONE_FILES | SIGCHLD);
	complete(&c.go);
	got = (pid_t)kernel_waitid(P_PID, nr, &info, WEXITED | WNOWAIT, NULL);
	check(got == nr && info.cause == CLD_EXITED && info.status == 6, "waitid WNOWAIT report");
	got = (pid_t)kernel_waitid(P_PID, nr, &info, WEXITED, NULL);
	check(got == nr && info.cause == CLD_EXITED && info.status == 6, "waitid after WNOWAIT");
	pr_info("fork_check: waitid code %d status %d, twice with WNOWAIT first\n", info.cause, info.status);
	check(kernel_waitid(P_PID, nr, &info, 0, NULL) == -EINVAL, "waitid without WEXITED/WSTOPPED/WCONTINUED");
}

static void check_thread(void)
{
	struct fc_child c;
	pid_t nr;

	init_completion(&c.go);
	init_completion(&c.ready);
	c.code = 9;
	nr = kernel_thread(fc_exit_fn, &c, CLONE_FS | CLONE_FILES | CLONE_SIGHAND | CLONE_THREAD);
	check(nr > 0, "a thread of process 1");
	if (nr <= 0)
		return;
	wait_for_completion(&c.ready);
	check(current->signal->nr_threads == 2, "the group did not count the thread");
	complete(&c.go);
	check(pid_gone(nr), "the thread was not reaped at exit");
	check(current->signal->nr_threads == 1, "the group still counts the thread");
	check(kernel_wait4(-1, NULL, WNOHANG | __WALL, NULL) == -ECHILD, "a thread was waitable");
	pr_info("fork_check: thread PID %d reaped at exit, not waitable\n", nr);
	check(kernel_thread(fc_exit_fn, &c, CLONE_THREAD) == -EINVAL, "a thread without shared handlers");
}

static void check_orphan(void)
{
	struct fc_child c;
	pid_t parent, got1, got2;
	int status1 = -1, status2 = -1;

	init_completion(&c.go);
	init_completion(&c.ready);
	parent = kernel_thread(fc_parent_fn, &c, CLONE_FS | CLONE_FILES | SIGCHLD);
	wait_for_completion(&c.ready);
	reinit_completion(&c.ready);
	got1 = (pid_t)kernel_wait4(parent, &status1, 0, NULL);
	/* The grandchild's parent is gone: it now belongs to process 1. */
	complete(&c.go);
	wait_for_completion(&c.ready);
	got2 = (pid_t)kernel_wait4(-1, &status2, 0, NULL);
	check(got1 == parent && status1 == 0, "the orphan's parent");
	check(c.real_parent == current, "the orphan was not adopted by process 1");
	check(got2 == c.grandchild && status2 == 0x0300, "the orphan's status");
	check(kernel_wait4(-1, NULL, 0, NULL) == -ECHILD, "children left over");
	pr_info("fork_check: orphan PID %d adopted by PID %d, status 0x%04x\n", got2, current->pid, status2);
}

/* Runs the checks when "fork_check" asked for them; called by process 1. */
void __init fork_check_run(void)
{
	if (!fork_check_on)
		return;
	check_kthreadd();
	check_wait();
	check_thread();
	check_orphan();
	pr_info("fork_check: %s\n", failures ? "FAILED" : "passed");
}

} /* extern "C" */
