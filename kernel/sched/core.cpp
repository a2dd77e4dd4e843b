// SPDX-License-Identifier: GPL-2.0
/*
 * The scheduler's entry points as far as the boot needs them: before the
 * scheduler exists the boot CPU runs its initial task only, so nothing can
 * sleep, and every task that exists is running.
 */
#include <norva/bug.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <asm/thread_info.h>

extern "C" {

struct task_struct *get_current(void)
{
	return current_thread_info()->task;
}

/* Sleeping needs a task to switch to: there is none yet. */
void schedule(void)
{
	pr_emerg("schedule: no scheduler yet, the boot task cannot sleep\n");
	BUG();
}

/* Returns 1 when tsk was woken: no task can be asleep yet. */
int wake_up_process(struct task_struct *tsk)
{
	return 0;
}

} /* extern "C" */
