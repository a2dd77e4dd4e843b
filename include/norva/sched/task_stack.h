/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The stack-end marker: the word just above a task's thread_info, which a
 * stack overflow overwrites first; the scheduler checks it at every switch.
 */
#ifndef _NORVA_SCHED_TASK_STACK_H
#define _NORVA_SCHED_TASK_STACK_H

#include <norva/sched.h>

static inline void set_task_stack_end_magic(struct task_struct *tsk)
{
	*end_of_stack(tsk) = STACK_END_MAGIC;
}

#endif
