// SPDX-License-Identifier: GPL-2.0
/*
 * The stop class: one stopper task per CPU that preempts everything. No
 * priorities, no time slices.
 */
#include "sched.h"

extern "C" {

static int select_task_rq_stop(struct task_struct *p, int cpu, int sd_flag, int flags)
{
	return (int)task_cpu(p);
}

static void check_preempt_curr_stop(struct rq *rq, struct task_struct *p, int flags)
{
}

static struct task_struct *pick_next_task_stop(struct rq *rq, struct task_struct *prev,
					       struct rq_flags *rf)
{
	struct task_struct *stop = rq->stop;

	if (!stop || !task_on_rq_queued(stop))
		return NULL;
	prev->sched_class->put_prev_task(rq, prev);
	stop->se.exec_start = rq_clock_task(rq);
	return stop;
}

static void enqueue_task_stop(struct rq *rq, struct task_struct *p, int flags)
{
	add_nr_running(rq, 1);
}

static void dequeue_task_stop(struct rq *rq, struct task_struct *p, int flags)
{
	sub_nr_running(rq, 1);
}

static void yield_task_stop(struct rq *rq)
{
	BUG(); /* the stopper never yields */
}

static void put_prev_task_stop(struct rq *rq, struct task_struct *prev)
{
	struct task_struct *curr = rq->curr;
	s64 delta = (s64)(rq_clock_task(rq) - curr->se.exec_start);

	if (delta < 0)
		delta = 0;
	if (schedstat_enabled() && (u64)delta > curr->se.statistics.exec_max)
		curr->se.statistics.exec_max = (u64)delta;
	curr->se.sum_exec_runtime += (u64)delta;
	curr->se.exec_start = rq_clock_task(rq);
}

static void task_tick_stop(struct rq *rq, struct task_struct *curr, int queued)
{
}

static void set_curr_task_stop(struct rq *rq)
{
	rq->stop->se.exec_start = rq_clock_task(rq);
}

static void switched_to_stop(struct rq *rq, struct task_struct *p)
{
	BUG();
}

static void prio_changed_stop(struct rq *rq, struct task_struct *p, int oldprio)
{
	BUG();
}

static unsigned int get_rr_interval_stop(struct rq *rq, struct task_struct *task)
{
	return 0;
}

static void update_curr_stop(struct rq *rq)
{
}

const struct sched_class stop_sched_class = {
	.next = &dl_sched_class,
	.enqueue_task = enqueue_task_stop,
	.dequeue_task = dequeue_task_stop,
	.yield_task = yield_task_stop,
	.check_preempt_curr = check_preempt_curr_stop,
	.pick_next_task = pick_next_task_stop,
	.put_prev_task = put_prev_task_stop,
	.select_task_rq = select_task_rq_stop,
	.set_cpus_allowed = set_cpus_allowed_common,
	.set_curr_task = set_curr_task_stop,
	.task_tick = task_tick_stop,
	.switched_to = switched_to_stop,
	.prio_changed = prio_changed_stop,
	.get_rr_interval = get_rr_interval_stop,
	.update_curr = update_curr_stop,
};

/*
 * Installs (or with NULL removes) a CPU's stopper. It runs as a FIFO task
 * of priority 99 in the stop class.
 */
void sched_set_stop_task(int cpu, struct task_struct *stop)
{
	if (stop) {
		stop->policy = POLICY_FIFO;
		stop->rt_priority = MAX_RT_PRIO - 1;
		stop->normal_prio = stop->prio = MAX_RT_PRIO - 1 - (int)stop->rt_priority;
		stop->sched_class = &stop_sched_class;
	}
	cpu_rq(cpu)->stop = stop;
}

} /* extern "C" */
