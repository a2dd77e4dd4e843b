// SPDX-License-Identifier: GPL-2.0
/* A dead CPU leaves the CPU masks of the address spaces it ran. */
#include <norva/bug.h>
#include <norva/cpu.h>
#include <norva/cpumask.h>
#include <norva/mm_types.h>
#include <norva/rcupdate.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/sched/task.h>

extern "C" {

void clear_tasks_mm_cpumask(int cpu)
{
	struct task_struct *p;

	WARN_ON(cpu_online((unsigned int)cpu));
	rcu_read_lock();
	for_each_process(p) {
		struct task_struct *t = p;

		/* The first thread that still has the address space. */
		do {
			task_lock(t);
			if (t->mm) {
				cpumask_clear_cpu((unsigned int)cpu, mm_cpumask(t->mm));
				task_unlock(t);
				break;
			}
			task_unlock(t);
			t = next_thread(t);
		} while (t != p);
	}
	rcu_read_unlock();
}

} /* extern "C" */
