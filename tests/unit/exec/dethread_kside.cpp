// SPDX-License-Identifier: GPL-2.0
/*
 * Kernel side of the thread-group takeover tests, on the process tests'
 * scheduler and task code: a process of three threads (kernel threads
 * sharing one group) whose third thread becomes the only one, as exec
 * makes it; the others wait killably until they are told to die.
 */
#include <norva/errno.h>
#include <norva/pid.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/sched/task.h>
#include <norva/signal.h>
#include <uapi/norva/sched.h>

#include "../../../fs/exec_internal.h"
#include "dethread_view.h"

#define THREAD_FLAGS (CLONE_VM | CLONE_FS | CLONE_FILES | CLONE_SIGHAND | CLONE_THREAD)

namespace {

struct dt_result *res;
struct task_struct *leader, *other;
volatile int ready;
bool from_leader;

/* Sleeps until a fatal signal arrives, then exits. */
int wait_to_die(void *unused)
{
	ready++;
	while (!fatal_signal_pending(current)) {
		set_current_state(TASK_KILLABLE);
		if (!fatal_signal_pending(current))
			schedule();
		__set_current_state(ST_RUN);
	}
	do_exit(0);
}

int exec_thread_fn(void *unused)
{
	struct task_struct *me = current;

	/* The others first settle in their sleep. */
	while (ready < (from_leader ? 1 : 2))
		schedule();
	res->thread_pid_before = me->pid;
	res->ret = de_thread(me);
	res->pid_after = me->pid;
	res->tgid_after = me->tgid;
	res->is_leader = thread_group_leader(me) && me->group_leader == me;
	res->group_empty = thread_group_empty(me);
	res->exit_signal = me->exit_signal;
	res->found_by_pid = find_task_by_vpid(res->leader_pid) == me;
	res->leader_dead = me != leader && leader->exit_state == EXIT_DEAD;
	res->other_gone = other->exit_state != 0;
	res->parent_is_starter = me->real_parent == res->starter;
	do_exit(0x0300);
}

int leader_fn(void *unused)
{
	int nr;

	leader = current;
	nr = kernel_thread(wait_to_die, NULL, THREAD_FLAGS);
	other = find_task_by_vpid(nr);
	if (from_leader)
		return exec_thread_fn(NULL);
	kernel_thread(exec_thread_fn, NULL, THREAD_FLAGS);
	return wait_to_die(NULL);
}

} /* namespace */

extern "C" void dt_run_takeover(struct dt_result *r, int leader_execs)
{
	int status = -1;

	from_leader = leader_execs;
	res = r;
	ready = 0;
	leader = other = NULL;
	r->starter = current;
	r->leader_pid = kernel_thread(leader_fn, NULL, CLONE_FS | CLONE_FILES | SIGCHLD);
	r->waited = (int)kernel_wait4(r->leader_pid, &status, 0, NULL);
	r->status = status;
	r->waited_again = (int)kernel_wait4(-1, NULL, WNOHANG | __WALL, NULL);
}
