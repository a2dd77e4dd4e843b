/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Tasks. Until the scheduler and process subsystems exist, the only task is
 * the boot CPU's initial task; the structure holds what the boot and the
 * library code read of it. Its first word is the run state.
 */
#ifndef _NORVA_SCHED_H
#define _NORVA_SCHED_H

#include <norva/compiler.h>
#include <norva/types.h>

#define TASK_RUNNING 0x0000
#define TASK_INTERRUPTIBLE 0x0001
#define TASK_UNINTERRUPTIBLE 0x0002

#define TASK_COMM_LEN 16

struct task_struct {
	volatile long state; /* TASK_* run state; must stay first */
	void *stack;         /* the task's kernel stack (thread_union) */
	unsigned int flags;
	pid_t pid;
	pid_t tgid;
	char comm[TASK_COMM_LEN];
};

__BEGIN_DECLS

extern struct task_struct init_task;

/* The task running on this CPU. */
struct task_struct *get_current(void);
#define current get_current()

void schedule(void);
int wake_up_process(struct task_struct *tsk);

__END_DECLS

#endif
