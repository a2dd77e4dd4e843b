// SPDX-License-Identifier: GPL-2.0
/*
 * Moving tasks between run queues. A queued task is moved holding one
 * queue lock at a time: it is marked migrating before the old lock drops,
 * and task_rq_lock waits while that mark is set. A running task is moved
 * by its CPU's stopper, which preempts it and then moves it as a queued
 * task.
 */
#include "sched.h"
#include <norva/stop_machine.h>

extern "C" {

struct rq *move_queued_task(struct rq *rq, struct rq_flags *rf, struct task_struct *p,
			    int new_cpu) __no_thread_safety_analysis /* returns the new queue locked */
{
	WRITE_ONCE(p->on_rq, ONRQ_MIGRATING);
	deactivate_task(rq, p, QF_CLOCK_DONE);
	set_task_cpu(p, (unsigned int)new_cpu);
	rq_unlock(rq, rf);

	rq = cpu_rq(new_cpu);
	rq_lock(rq, rf);
	BUG_ON(task_cpu(p) != (unsigned int)new_cpu);
	activate_task(rq, p, 0);
	WRITE_ONCE(p->on_rq, ONRQ_QUEUED);
	check_preempt_curr(rq, p, 0);
	return rq;
}

struct rq *__migrate_task(struct rq *rq, struct rq_flags *rf, struct task_struct *p,
			  int dest_cpu) __no_thread_safety_analysis /* returns the queue held */
{
	/* The destination may have gone inactive since it was chosen. */
	if (!is_cpu_allowed(p, dest_cpu))
		return rq;
	update_rq_clock(rq);
	return move_queued_task(rq, rf, p, dest_cpu);
}

/*
 * Run by the stopper of the task's CPU, ahead of every other task there:
 * the task is not running, so it is moved if queued, or its next wake-up
 * starts at the destination.
 */
int migration_cpu_stop(void *data) __no_thread_safety_analysis /* the queue held changes */
{
	struct migration_arg *arg = (struct migration_arg *)data;
	struct task_struct *p = arg->task;
	struct rq *rq = this_rq();
	struct rq_flags rf;

	local_irq_disable();
	/* A task that was waking when its mask changed is queued by now. */
	sched_ttwu_pending();
	raw_spin_lock(&p->pi_lock);
	rq_lock(rq, &rf);
	if (task_rq(p) == rq) {
		if (task_on_rq_queued(p))
			rq = __migrate_task(rq, &rf, p, arg->dest_cpu);
		else
			p->wake_cpu = arg->dest_cpu;
	}
	rq_unlock(rq, &rf);
	raw_spin_unlock(&p->pi_lock);
	local_irq_enable();
	return 0;
}

} /* extern "C" */
