// SPDX-License-Identifier: GPL-2.0
/*
 * The real-time class: FIFO and round-robin tasks by fixed priority, one
 * list per priority and a bitmap per CPU, so a pick is a find-first-bit
 * and a list head. Between the stop class and the fair class. Tasks are
 * not pushed or pulled between CPUs: a real-time task runs on the CPU it
 * was woken on, like the fair class's tasks. There is one real-time queue
 * per CPU (no group scheduling). The bandwidth limit is rt_bandwidth.cpp's.
 */
#include "sched.h"
#include "pelt.h"
#include <norva/init.h>
#include <norva/jiffies.h>
#include <norva/sched/rt.h>

extern "C" {

/* The round-robin slice: 25 jiffies (100 ms); the sysctl shows milliseconds. */
int sched_rr_timeslice = RR_TIMESLICE;
int sysctl_sched_rr_timeslice = (MSEC_PER_SEC / HZ) * RR_TIMESLICE;

void init_rt_rq(struct rt_rq *rt_rq) __no_thread_safety_analysis /* before the queue is used */
{
	struct rt_prio_array *array = &rt_rq->active;

	for (int i = 0; i < MAX_RT_PRIO; i++) {
		INIT_LIST_HEAD(&array->queue[i]);
		__clear_bit((unsigned int)i, array->bitmap);
	}
	/* The sentinel that ends every search. */
	__set_bit(MAX_RT_PRIO, array->bitmap);
	rt_rq->highest_prio.curr = MAX_RT_PRIO;
	rt_rq->highest_prio.next = MAX_RT_PRIO;
	rt_rq->rt_nr_running = 0;
	rt_rq->rr_nr_running = 0;
	rt_rq->rt_queued = 0;
	rt_rq->rt_time = 0;
	rt_rq->rt_throttled = 0;
	rt_rq->rt_runtime = 0;
	raw_spin_lock_init(&rt_rq->rt_runtime_lock);
}

static inline struct task_struct *rt_task_of(struct sched_rt_entity *rt_se)
{
	return container_of(rt_se, struct task_struct, rt);
}

static inline struct rq *rq_of_rt_rq(struct rt_rq *rt_rq)
{
	return container_of(rt_rq, struct rq, rt);
}

/* Whether an enqueue or dequeue (re)links the entity: not for a save/restore. */
static inline bool move_entity(unsigned int flags)
{
	return (flags & (QF_KEEP | QF_MOVE)) != QF_KEEP;
}

void dequeue_top_rt_rq(struct rt_rq *rt_rq)
{
	struct rq *rq = rq_of_rt_rq(rt_rq);

	if (!rt_rq->rt_queued)
		return;
	BUG_ON(!rq->nr_running);
	sub_nr_running(rq, rt_rq->rt_nr_running);
	rt_rq->rt_queued = 0;
}

void enqueue_top_rt_rq(struct rt_rq *rt_rq) __no_thread_safety_analysis /* rt_throttled is read under the queue lock */
{
	struct rq *rq = rq_of_rt_rq(rt_rq);

	if (rt_rq->rt_queued)
		return;
	if (rt_rq->rt_throttled)
		return;
	if (rt_rq->rt_nr_running) {
		add_nr_running(rq, rt_rq->rt_nr_running);
		rt_rq->rt_queued = 1;
	}
	cpufreq_update_util(rq, 0);
}

static void inc_rt_tasks(struct sched_rt_entity *rt_se, struct rt_rq *rt_rq)
{
	struct task_struct *p = rt_task_of(rt_se);
	int prio = p->prio;

	WARN_ON(!rt_prio(prio));
	rt_rq->rt_nr_running++;
	if (p->policy == POLICY_RR)
		rt_rq->rr_nr_running++;
	if (prio < rt_rq->highest_prio.curr) {
		struct rq *rq = rq_of_rt_rq(rt_rq);

		rt_rq->highest_prio.curr = prio;
		if (rq->online)
			cpupri_set(&rq->rd->cpupri, rq->cpu, prio);
	}
	start_rt_bandwidth(&def_rt_bandwidth);
}

static void dec_rt_tasks(struct sched_rt_entity *rt_se, struct rt_rq *rt_rq)
{
	struct task_struct *p = rt_task_of(rt_se);
	int prio = p->prio, prev_prio = rt_rq->highest_prio.curr;
	struct rq *rq = rq_of_rt_rq(rt_rq);

	WARN_ON(!rt_prio(prio));
	WARN_ON(!rt_rq->rt_nr_running);
	rt_rq->rt_nr_running--;
	if (p->policy == POLICY_RR)
		rt_rq->rr_nr_running--;
	if (rt_rq->rt_nr_running) {
		WARN_ON(prio < rt_rq->highest_prio.curr);
		if (prio == rt_rq->highest_prio.curr)
			rt_rq->highest_prio.curr =
				(int)find_first_bit(rt_rq->active.bitmap, MAX_RT_PRIO + 1);
	} else {
		rt_rq->highest_prio.curr = MAX_RT_PRIO;
	}
	if (rq->online && rt_rq->highest_prio.curr != prev_prio)
		cpupri_set(&rq->rd->cpupri, rq->cpu, rt_rq->highest_prio.curr);
}

static void __delist_rt_entity(struct sched_rt_entity *rt_se, struct rt_prio_array *array)
{
	int prio = rt_task_of(rt_se)->prio;

	list_del_init(&rt_se->run_list);
	if (list_empty(array->queue + prio))
		__clear_bit((unsigned int)prio, array->bitmap);
	rt_se->on_list = 0;
}

static void __enqueue_rt_entity(struct sched_rt_entity *rt_se, unsigned int flags, struct rt_rq *rt_rq)
{
	struct rt_prio_array *array = &rt_rq->active;
	int prio = rt_task_of(rt_se)->prio;

	if (move_entity(flags)) {
		WARN_ON_ONCE(rt_se->on_list);
		if (flags & QF_AT_HEAD)
			list_add(&rt_se->run_list, array->queue + prio);
		else
			list_add_tail(&rt_se->run_list, array->queue + prio);
		__set_bit((unsigned int)prio, array->bitmap);
		rt_se->on_list = 1;
	}
	rt_se->on_rq = 1;
	inc_rt_tasks(rt_se, rt_rq);
}

static void __dequeue_rt_entity(struct sched_rt_entity *rt_se, unsigned int flags, struct rt_rq *rt_rq)
{
	if (move_entity(flags)) {
		WARN_ON_ONCE(!rt_se->on_list);
		__delist_rt_entity(rt_se, &rt_rq->active);
	}
	rt_se->on_rq = 0;
	dec_rt_tasks(rt_se, rt_rq);
}

/* One level: the queue's count leaves the run queue, then the entity leaves the queue. */
static void dequeue_rt_stack(struct sched_rt_entity *rt_se, unsigned int flags, struct rt_rq *rt_rq)
{
	rt_se->back = NULL;
	dequeue_top_rt_rq(rt_rq);
	if (rt_se->on_rq)
		__dequeue_rt_entity(rt_se, flags, rt_rq);
}

static void enqueue_task_rt(struct rq *rq, struct task_struct *p, int flags)
{
	struct sched_rt_entity *rt_se = &p->rt;

	if (flags & QF_WAKE)
		rt_se->timeout = 0;
	dequeue_rt_stack(rt_se, (unsigned int)flags, &rq->rt);
	__enqueue_rt_entity(rt_se, (unsigned int)flags, &rq->rt);
	enqueue_top_rt_rq(&rq->rt);
}

static void update_curr_rt(struct rq *rq);

static void dequeue_task_rt(struct rq *rq, struct task_struct *p, int flags)
{
	update_curr_rt(rq);
	dequeue_rt_stack(&p->rt, (unsigned int)flags, &rq->rt);
	enqueue_top_rt_rq(&rq->rt);
}

static void requeue_task_rt(struct rq *rq, struct task_struct *p, int head)
{
	struct sched_rt_entity *rt_se = &p->rt;
	struct list_head *queue = rq->rt.active.queue + p->prio;

	if (!rt_se->on_rq)
		return;
	if (head)
		list_move(&rt_se->run_list, queue);
	else
		list_move_tail(&rt_se->run_list, queue);
}

static void yield_task_rt(struct rq *rq)
{
	requeue_task_rt(rq, rq->curr, 0);
}

/*
 * A better priority preempts at once. With one queue per CPU and no
 * pushing, a waking task of equal priority waits its turn.
 */
static void check_preempt_curr_rt(struct rq *rq, struct task_struct *p, int flags)
{
	if (p->prio < rq->curr->prio)
		resched_curr(rq);
}

/* The time the running real-time task used since it was last charged. */
static void update_curr_rt(struct rq *rq)
{
	struct task_struct *curr = rq->curr;
	u64 now;
	s64 delta_exec;

	if (curr->sched_class != &rt_sched_class)
		return;
	now = rq_clock_task(rq);
	delta_exec = (s64)(now - curr->se.exec_start);
	if (delta_exec <= 0)
		return;
	if (schedstat_enabled() && (u64)delta_exec > curr->se.statistics.exec_max)
		curr->se.statistics.exec_max = (u64)delta_exec;
	curr->se.sum_exec_runtime += (u64)delta_exec;
	curr->se.exec_start = now;
	rt_rq_charge(rq, (u64)delta_exec);
}

static struct task_struct *pick_next_task_rt(struct rq *rq, struct task_struct *prev,
					     struct rq_flags *rf)
{
	struct rt_prio_array *array = &rq->rt.active;
	struct sched_rt_entity *rt_se;
	struct task_struct *p;
	unsigned int idx;

	if (prev->sched_class == &rt_sched_class)
		update_curr_rt(rq);
	if (!rq->rt.rt_queued)
		return NULL;
	prev->sched_class->put_prev_task(rq, prev);
	idx = (unsigned int)find_first_bit(array->bitmap, MAX_RT_PRIO + 1);
	BUG_ON(idx >= MAX_RT_PRIO);
	BUG_ON(list_empty(array->queue + idx));
	rt_se = list_first_entry(array->queue + idx, struct sched_rt_entity, run_list);
	p = rt_task_of(rt_se);
	p->se.exec_start = rq_clock_task(rq);
	/* A real-time task starts to run: the real-time utilisation begins. */
	if (rq->curr->sched_class != &rt_sched_class)
		update_rt_rq_load_avg(rq_clock_task(rq), rq, 0);
	return p;
}

static void put_prev_task_rt(struct rq *rq, struct task_struct *p)
{
	update_curr_rt(rq);
	update_rt_rq_load_avg(rq_clock_task(rq), rq, 1);
}

static void set_curr_task_rt(struct rq *rq)
{
	rq->curr->se.exec_start = rq_clock_task(rq);
}

/* A real-time task stays on its CPU (no pushing between CPUs). */
static int select_task_rq_rt(struct task_struct *p, int cpu, int sd_flag, int flags)
{
	return cpu;
}

static void task_tick_rt(struct rq *rq, struct task_struct *p, int queued)
{
	struct sched_rt_entity *rt_se = &p->rt;

	update_curr_rt(rq);
	update_rt_rq_load_avg(rq_clock_task(rq), rq, 1);
	if (p->policy != POLICY_RR)
		return;
	if (--rt_se->time_slice)
		return;
	rt_se->time_slice = (unsigned int)sched_rr_timeslice;
	/* Not alone at its priority: to the tail, and the next one runs. */
	if (rt_se->run_list.prev != rt_se->run_list.next) {
		requeue_task_rt(rq, p, 0);
		resched_curr(rq);
	}
}

static void switched_to_rt(struct rq *rq, struct task_struct *p)
{
	if (task_on_rq_queued(p) && rq->curr != p && p->prio < rq->curr->prio && rq->online)
		resched_curr(rq);
}

static void prio_changed_rt(struct rq *rq, struct task_struct *p, int oldprio)
{
	if (!task_on_rq_queued(p))
		return;
	if (rq->curr == p) {
		if (p->prio > rq->rt.highest_prio.curr)
			resched_curr(rq);
	} else if (p->prio < rq->curr->prio) {
		resched_curr(rq);
	}
}

static unsigned int get_rr_interval_rt(struct rq *rq, struct task_struct *task)
{
	return task->policy == POLICY_RR ? (unsigned int)sched_rr_timeslice : 0;
}

const struct sched_class rt_sched_class = {
	.next = &fair_sched_class,
	.enqueue_task = enqueue_task_rt,
	.dequeue_task = dequeue_task_rt,
	.yield_task = yield_task_rt,
	.check_preempt_curr = check_preempt_curr_rt,
	.pick_next_task = pick_next_task_rt,
	.put_prev_task = put_prev_task_rt,
	.select_task_rq = select_task_rq_rt,
	.set_cpus_allowed = set_cpus_allowed_common,
	.set_curr_task = set_curr_task_rt,
	.task_tick = task_tick_rt,
	.switched_to = switched_to_rt,
	.prio_changed = prio_changed_rt,
	.get_rr_interval = get_rr_interval_rt,
	.update_curr = update_curr_rt,
};

} /* extern "C" */
