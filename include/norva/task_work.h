/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Task work: callbacks a task runs itself, in process context, on its way
 * back to user mode or when it exits. The record is the caller's own:
 *
 *   init_task_work(&obj->work, fn);
 *   if (task_work_add(task, &obj->work, true))   -ESRCH: the task has exited
 *           ...
 */
#ifndef _NORVA_TASK_WORK_H
#define _NORVA_TASK_WORK_H

#include <norva/compiler.h>
#include <norva/types.h>

struct task_struct;
typedef void (*task_work_func_t)(struct callback_head *);

static inline void init_task_work(struct callback_head *twork, task_work_func_t func)
{
	twork->func = func;
}

__BEGIN_DECLS
int task_work_add(struct task_struct *task, struct callback_head *twork, bool notify);
struct callback_head *task_work_cancel(struct task_struct *task, task_work_func_t func);
void task_work_run(void);
__END_DECLS

#endif
