// SPDX-License-Identifier: GPL-2.0
/*
 * Lending a user address space to a kernel thread, so that it may use the
 * user copy routines on it; task->mm and active_mm change only under the
 * task's alloc_lock.
 */
#include <norva/export.h>
#include <norva/mm.h>
#include <norva/preempt.h>
#include <norva/sched.h>
#include <norva/sched/mm.h>
#include <norva/sched/task.h>
#include <asm/mmu_context.h>

extern "C" {

void use_mm(struct mm_struct *mm)
{
	struct task_struct *tsk = current;
	struct mm_struct *active_mm;

	task_lock(tsk);
	active_mm = tsk->active_mm;
	if (active_mm != mm) {
		mmgrab(mm);
		tsk->active_mm = mm;
	}
	tsk->mm = mm;
	preempt_disable();
	check_and_switch_context(mm, tsk);
	preempt_enable();
	task_unlock(tsk);
	if (active_mm && active_mm != mm)
		mmdrop(active_mm);
}
EXPORT_SYMBOL_GPL(use_mm);

void unuse_mm(struct mm_struct *mm)
{
	struct task_struct *tsk = current;

	task_lock(tsk);
	sync_mm_rss(mm);
	tsk->mm = NULL;
	/* active_mm stays mm until the next switch. */
	task_unlock(tsk);
}
EXPORT_SYMBOL_GPL(unuse_mm);

} /* extern "C" */
