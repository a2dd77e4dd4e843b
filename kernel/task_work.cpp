// SPDX-License-Identifier: GPL-2.0
/*
 * Task work: a lock-free stack of callbacks on the task, pushed with a
 * compare-and-exchange of the head and run by the task itself. After the
 * exiting task's last run the head holds a marker that refuses new work.
 * The task's pi_lock keeps the runner from taking the list in the middle
 * of a cancel's walk.
 */
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/sched.h>
#include <norva/spinlock.h>
#include <norva/task_work.h>

extern "C" {

static struct callback_head work_exited; /* next is NULL */

int task_work_add(struct task_struct *task, struct callback_head *work, bool notify)
{
	struct callback_head *head = READ_ONCE(task->task_works);

	do {
		if (unlikely(head == &work_exited))
			return -ESRCH;
		work->next = head;
	} while (!__atomic_compare_exchange_n(&task->task_works, &head, work, false, __ATOMIC_SEQ_CST,
					      __ATOMIC_SEQ_CST));
	if (notify) {
		bool was_set = test_tsk_thread_flag(task, TIF_NOTIFY_RESUME);

		set_tsk_thread_flag(task, TIF_NOTIFY_RESUME);
		if (!was_set)
			kick_process(task);
	}
	return 0;
}
EXPORT_SYMBOL_GPL(task_work_add);

struct callback_head *task_work_cancel(struct task_struct *task, task_work_func_t func)
{
	struct callback_head **pprev = &task->task_works;
	struct callback_head *work;
	unsigned long flags;

	if (!READ_ONCE(task->task_works))
		return NULL;
	raw_spin_lock_irqsave(&task->pi_lock, flags);
	while ((work = READ_ONCE(*pprev))) {
		if (work->func != func) {
			pprev = &work->next;
			continue;
		}
		/* The head may change under us (an add): then look at the same link again. */
		if (__atomic_compare_exchange_n(pprev, &work, work->next, false, __ATOMIC_SEQ_CST,
						__ATOMIC_SEQ_CST))
			break;
	}
	raw_spin_unlock_irqrestore(&task->pi_lock, flags);
	return work;
}

void task_work_run(void)
{
	struct task_struct *task = current;
	struct callback_head *work, *head, *next;

	for (;;) {
		unsigned long flags;

		/* Take the whole list; an exiting task leaves the marker behind. */
		raw_spin_lock_irqsave(&task->pi_lock, flags);
		work = READ_ONCE(task->task_works);
		do {
			head = NULL;
			if (!work) {
				if (task->flags & PF_EXITING)
					head = &work_exited;
				else
					break;
			}
		} while (!__atomic_compare_exchange_n(&task->task_works, &work, head, false, __ATOMIC_SEQ_CST,
						      __ATOMIC_SEQ_CST));
		raw_spin_unlock_irqrestore(&task->pi_lock, flags);
		if (!work)
			return;
		do {
			next = work->next;
			work->func(work);
			work = next;
			cond_resched();
		} while (work);
	}
}

} /* extern "C" */
