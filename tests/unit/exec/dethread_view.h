/* SPDX-License-Identifier: GPL-2.0 */
/* What the thread-group takeover scenario reports. */
#ifndef DETHREAD_VIEW_H
#define DETHREAD_VIEW_H

struct task_struct;

struct dt_result {
	struct task_struct *starter; /* the scenario thread, the process's parent */
	int leader_pid;              /* the process as its parent made it */
	int thread_pid_before;       /* the execing thread's own PID */
	int ret;                     /* de_thread's result */
	int pid_after, tgid_after;
	int is_leader, group_empty, exit_signal;
	int found_by_pid;            /* the leader's PID now finds the execing thread */
	int leader_dead, other_gone;
	int parent_is_starter;
	int waited, status, waited_again;
};

#ifdef __cplusplus
extern "C" {
#endif
/*
 * In a scenario thread: makes the process, waits for it, fills r; the
 * leader itself or a third thread makes the group its own.
 */
void dt_run_takeover(struct dt_result *r, int leader_execs);
#ifdef __cplusplus
}
#endif

#endif
