// SPDX-License-Identifier: GPL-2.0
/*
 * Nice values: a fair task's static_prio is 120 + nice, and its weight
 * follows it; a real-time task keeps the value for when it returns to the
 * fair class.
 */
#include <norva/capability.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <uapi/norva/resource.h>

#include "sched.h"

extern "C" {

int task_nice(const struct task_struct *p)
{
	return p->static_prio - DEFAULT_PRIO;
}

void set_user_nice(struct task_struct *p, long nice)
{
	bool queued, running;
	int old_prio;

	if (task_nice(p) == nice || nice < -20 || nice > 19)
		return;
	task_rq_guard g(p);
	struct rq *rq = g.rq;

	rq_lock_held(rq);
	update_rq_clock(rq);
	if (p->policy == POLICY_FIFO || p->policy == POLICY_RR || p->policy == POLICY_DEADLINE) {
		p->static_prio = NICE_TO_PRIO(nice);
		return;
	}
	queued = task_on_rq_queued(p);
	running = rq->curr == p;
	if (queued)
		p->sched_class->dequeue_task(rq, p, QF_KEEP | QF_CLOCK_DONE);
	if (running)
		p->sched_class->put_prev_task(rq, p);

	p->static_prio = NICE_TO_PRIO(nice);
	set_load_weight(p);
	old_prio = p->prio;
	/* A priority boosted by a lock holder's waiter stays until the boost ends. */
	if (p->prio == p->normal_prio)
		p->prio = p->static_prio;
	p->normal_prio = p->static_prio;

	if (queued) {
		p->sched_class->enqueue_task(rq, p, QF_KEEP | QF_CLOCK_DONE);
		/* A raised priority may preempt; a lowered one of the running task may yield. */
		if (p->prio < old_prio || (p->prio > old_prio && running))
			resched_curr(rq);
	}
	if (running)
		p->sched_class->set_curr_task(rq);
}

/* Nice 19 is RLIMIT_NICE 1, nice -20 is 40. */
int can_nice(const struct task_struct *p, const int nice)
{
	unsigned long nice_rlim = 20 - nice;

	return nice_rlim <= task_rlimit(p, RLIMIT_NICE) || capable(CAP_SYS_NICE);
}

} /* extern "C" */
