// SPDX-License-Identifier: GPL-2.0
/* Whether the calling task is alone with its address space. */
#include <norva/atomic.h>
#include <norva/mm_types.h>
#include <norva/rcupdate.h>
#include <norva/sched.h>
#include <norva/sched/mm.h>
#include <norva/sched/signal.h>

extern "C" bool current_is_single_threaded(void)
{
	struct task_struct *task = current, *p, *t;
	struct mm_struct *mm = task->mm;
	bool ret = true;

	if (atomic_read(&task->signal->live) != 1)
		return false;
	if (atomic_read(&mm->mm_users) == 1)
		return true;

	/* Another user: a process of its own sharing the space, or only a passing reference. */
	rcu_read_lock();
	for_each_process(p) {
		if (unlikely(p->flags & PF_KTHREAD) || unlikely(p == task->group_leader))
			continue;
		for_each_thread(p, t) {
			if (unlikely(t->mm == mm)) {
				ret = false;
				goto found;
			}
			if (likely(t->mm))
				break;
		}
	}
found:
	rcu_read_unlock();
	return ret;
}
