// SPDX-License-Identifier: GPL-2.0
/*
 * The deadline class: tasks with a reservation (runtime Q every period P,
 * relative deadline D) run earliest absolute deadline first, ahead of the
 * real-time class. Each task is a constant-bandwidth server: its run time
 * is charged to its budget, a spent budget throttles it until the next
 * period (the replenishment timer), and a task that wakes with more budget
 * than its bandwidth can serve before its deadline gets a fresh deadline.
 * The active utilisation of a CPU (running_bw) keeps a blocked task until
 * its zero-lag time (the inactive timer), for reclaiming and the frequency
 * governor. Admission is deadline_bw.cpp's.
 */
#include "sched.h"
#include "pelt.h"
#include <norva/printk.h>
#include <norva/sched/deadline.h>
#include <norva/sched/rt.h>
#include <norva/seq_file.h>

extern "C" {

static inline struct task_struct *dl_task_of(struct sched_dl_entity *dl_se)
{
	return container_of(dl_se, struct task_struct, dl);
}

static inline struct rq *rq_of_dl_rq(struct dl_rq *dl_rq)
{
	return container_of(dl_rq, struct rq, dl);
}

static inline struct dl_rq *dl_rq_of_se(struct sched_dl_entity *dl_se)
{
	return &task_rq(dl_task_of(dl_se))->dl;
}

static inline bool on_dl_rq(struct sched_dl_entity *dl_se)
{
	return !RB_EMPTY_NODE(&dl_se->rb_node);
}

static inline bool dl_entity_is_special(const struct sched_dl_entity *dl_se)
{
	return dl_se->flags & ATTR_SPECIAL_DL;
}

/* Bandwidth bookkeeping of one CPU, under its queue lock. */

static void add_running_bw(struct sched_dl_entity *dl_se, struct dl_rq *dl_rq)
{
	u64 old = dl_rq->running_bw;

	if (dl_entity_is_special(dl_se))
		return;
	dl_rq->running_bw += dl_se->dl_bw;
	WARN_ONCE(dl_rq->running_bw < old, "dl_rq->running_bw < old");
	WARN_ONCE(dl_rq->running_bw > dl_rq->this_bw, "dl_rq->running_bw > dl_rq->this_bw");
	cpufreq_update_util(rq_of_dl_rq(dl_rq), 0);
}

static void sub_running_bw(struct sched_dl_entity *dl_se, struct dl_rq *dl_rq)
{
	u64 old = dl_rq->running_bw;

	if (dl_entity_is_special(dl_se))
		return;
	dl_rq->running_bw -= dl_se->dl_bw;
	if (WARN_ONCE(dl_rq->running_bw > old, "dl_rq->running_bw > old"))
		dl_rq->running_bw = 0;
	cpufreq_update_util(rq_of_dl_rq(dl_rq), 0);
}

static void __add_rq_bw(u64 dl_bw, struct dl_rq *dl_rq)
{
	u64 old = dl_rq->this_bw;

	dl_rq->this_bw += dl_bw;
	WARN_ONCE(dl_rq->this_bw < old, "dl_rq->this_bw < old");
}

static void __sub_rq_bw(u64 dl_bw, struct dl_rq *dl_rq)
{
	u64 old = dl_rq->this_bw;

	dl_rq->this_bw -= dl_bw;
	if (WARN_ONCE(dl_rq->this_bw > old, "dl_rq->this_bw > old"))
		dl_rq->this_bw = 0;
	WARN_ONCE(dl_rq->running_bw > dl_rq->this_bw, "dl_rq->running_bw > dl_rq->this_bw");
}

static void add_rq_bw(struct sched_dl_entity *dl_se, struct dl_rq *dl_rq)
{
	if (!dl_entity_is_special(dl_se))
		__add_rq_bw(dl_se->dl_bw, dl_rq);
}

static void sub_rq_bw(struct sched_dl_entity *dl_se, struct dl_rq *dl_rq)
{
	if (!dl_entity_is_special(dl_se))
		__sub_rq_bw(dl_se->dl_bw, dl_rq);
}

/* Releases the reservation of a task that left the class or died. */
static void dl_release_bw(struct task_struct *p, struct rq *rq)
{
	struct dl_bw *dl_b = &rq->rd->dl_bw;
	int cpus = dl_bw_cpus(cpu_of(rq));

	{
		nv::guard<raw_spinlock_t> g(&dl_b->lock);
		__dl_sub(dl_b, p->dl.dl_bw, cpus);
	}
	__dl_clear_params(p);
}

/*
 * A task blocks (or leaves the class): its utilisation stays active until
 * its zero-lag time, when the inactive timer takes it out.
 */
static void task_non_contending(struct task_struct *p)
{
	struct sched_dl_entity *dl_se = &p->dl;
	struct hrtimer *timer = &dl_se->inactive_timer;
	struct rq *rq = task_rq(p);
	struct dl_rq *dl_rq = &rq->dl;
	s64 zerolag_time;

	if (dl_se->dl_runtime == 0 || dl_entity_is_special(dl_se))
		return;
	WARN_ON(dl_se->dl_non_contending);
	zerolag_time = (s64)dl_se->deadline -
		       div64_s64(dl_se->runtime * (s64)dl_se->dl_period, (s64)dl_se->dl_runtime);
	zerolag_time -= (s64)rq_clock(rq);
	if (zerolag_time < 0 || hrtimer_active(timer)) {
		if (dl_task(p))
			sub_running_bw(dl_se, dl_rq);
		if (!dl_task(p) || p->state == ST_DEAD) {
			if (p->state == ST_DEAD)
				sub_rq_bw(dl_se, dl_rq);
			dl_release_bw(p, rq);
		}
		return;
	}
	dl_se->dl_non_contending = 1;
	get_task_struct(p);
	hrtimer_start(timer, (ktime_t)zerolag_time, HRTIMER_MODE_REL);
}

/* A task wakes (or arrives): its utilisation becomes active again. */
static void task_contending(struct sched_dl_entity *dl_se, int flags)
{
	struct dl_rq *dl_rq = dl_rq_of_se(dl_se);

	if (dl_se->dl_runtime == 0)
		return;
	if (flags & QF_MIGRATED)
		add_rq_bw(dl_se, dl_rq);
	if (dl_se->dl_non_contending) {
		dl_se->dl_non_contending = 0;
		/* Still counted; the timer's reference is ours to drop. */
		if (hrtimer_try_to_cancel(&dl_se->inactive_timer) == 1)
			put_task_struct(dl_task_of(dl_se));
	} else {
		add_running_bw(dl_se, dl_rq);
	}
}

static enum hrtimer_restart inactive_task_timer(struct hrtimer *timer)
{
	struct sched_dl_entity *dl_se = container_of(timer, struct sched_dl_entity, inactive_timer);
	struct task_struct *p = dl_task_of(dl_se);

	{
		task_rq_guard g(p);
		struct rq *rq = g.rq;

		rq_lock_held(rq);
		update_rq_clock(rq);
		if (!dl_task(p) || p->state == ST_DEAD) {
			if (p->state == ST_DEAD && dl_se->dl_non_contending) {
				sub_running_bw(dl_se, &rq->dl);
				sub_rq_bw(dl_se, &rq->dl);
				dl_se->dl_non_contending = 0;
			}
			dl_release_bw(p, rq);
		} else if (dl_se->dl_non_contending) {
			sub_running_bw(dl_se, &rq->dl);
			dl_se->dl_non_contending = 0;
		}
	}
	put_task_struct(p);
	return HRTIMER_NORESTART;
}

void dl_change_utilization(struct task_struct *p, u64 new_bw)
{
	struct rq *rq = task_rq(p);

	BUG_ON(dl_entity_is_special(&p->dl));
	if (task_on_rq_queued(p))
		return;
	if (p->dl.dl_non_contending) {
		sub_running_bw(&p->dl, &rq->dl);
		p->dl.dl_non_contending = 0;
		if (hrtimer_try_to_cancel(&p->dl.inactive_timer) == 1)
			put_task_struct(p);
	}
	__sub_rq_bw(p->dl.dl_bw, &rq->dl);
	__add_rq_bw(new_bw, &rq->dl);
}

void init_dl_rq(struct dl_rq *dl_rq)
{
	dl_rq->root = RB_ROOT_CACHED;
	dl_rq->dl_nr_running = 0;
	dl_rq->earliest_dl.curr = dl_rq->earliest_dl.next = 0;
	dl_rq->dl_nr_migratory = 0;
	dl_rq->overloaded = 0;
	dl_rq->pushable_dl_tasks_root = RB_ROOT_CACHED;
	dl_rq->running_bw = 0;
	dl_rq->this_bw = 0;
	init_dl_rq_bw_ratio(dl_rq);
}

/* The arithmetic of the server. */

bool dl_entity_overflow(struct sched_dl_entity *dl_se, struct sched_dl_entity *pi, u64 t)
{
	u64 left = (pi->dl_deadline >> 10) * (u64)(dl_se->runtime >> 10);
	u64 right = ((dl_se->deadline - t) >> 10) * (pi->dl_runtime >> 10);

	return dl_time_before(right, left);
}

bool dl_replenish_budget(struct sched_dl_entity *dl_se, struct sched_dl_entity *pi, u64 now)
{
	bool lagged = false;

	/* A task being boosted that had no reservation of its own. */
	if (dl_se->dl_deadline == 0) {
		dl_se->deadline = now + pi->dl_deadline;
		dl_se->runtime = (s64)pi->dl_runtime;
	}
	if (dl_se->dl_yielded && dl_se->runtime > 0)
		dl_se->runtime = 0;
	while (dl_se->runtime <= 0) {
		dl_se->deadline += pi->dl_period;
		dl_se->runtime += (s64)pi->dl_runtime;
	}
	if (dl_time_before(dl_se->deadline, now)) {
		lagged = true;
		dl_se->deadline = now + pi->dl_deadline;
		dl_se->runtime = (s64)pi->dl_runtime;
	}
	dl_se->dl_yielded = 0;
	dl_se->dl_throttled = 0;
	return !lagged;
}

/* Keeps the deadline and shrinks the budget to the density over the time left. */
void dl_revised_wakeup(struct sched_dl_entity *dl_se, u64 now)
{
	u64 laxity = dl_se->deadline - now;

	WARN_ON(dl_time_before(dl_se->deadline, now));
	dl_se->runtime = (s64)((dl_se->dl_density * laxity) >> 20);
}

u64 grub_reclaim(u64 delta, struct rq *rq, struct sched_dl_entity *dl_se)
{
	u64 u_inact = rq->dl.this_bw - rq->dl.running_bw;
	u64 u_act_min = (dl_se->dl_bw * rq->dl.bw_ratio) >> 8;
	u64 u_act;

	if (u_inact + rq->dl.extra_bw > (1ULL << 20) - u_act_min)
		u_act = u_act_min;
	else
		u_act = (1ULL << 20) - u_inact - rq->dl.extra_bw;
	return (delta * u_act) >> 20;
}

static inline bool is_dl_boosted(const struct sched_dl_entity *dl_se)
{
	return dl_se->dl_boosted;
}

static void setup_new_dl_entity(struct sched_dl_entity *dl_se)
{
	struct rq *rq = task_rq(dl_task_of(dl_se));

	WARN_ON(is_dl_boosted(dl_se));
	WARN_ON(dl_time_before(rq_clock(rq), dl_se->deadline));
	if (dl_se->dl_throttled)
		return;
	dl_se->deadline = rq_clock(rq) + dl_se->dl_deadline;
	dl_se->runtime = (s64)dl_se->dl_runtime;
}

static void replenish_dl_entity(struct sched_dl_entity *dl_se, struct sched_dl_entity *pi)
{
	struct rq *rq = task_rq(dl_task_of(dl_se));
	static bool lag_warned;

	BUG_ON(pi->dl_runtime == 0);
	if (!dl_replenish_budget(dl_se, pi, rq_clock(rq)) && !lag_warned) {
		lag_warned = true;
		printk_deferred("sched: DL replenish lagged too much\n");
	}
}

static inline bool dl_is_implicit(const struct sched_dl_entity *dl_se)
{
	return dl_se->dl_deadline == dl_se->dl_period;
}

static void update_dl_entity(struct sched_dl_entity *dl_se, struct sched_dl_entity *pi)
{
	struct rq *rq = task_rq(dl_task_of(dl_se));
	u64 now = rq_clock(rq);

	if (dl_time_before(dl_se->deadline, now) || dl_entity_overflow(dl_se, pi, now)) {
		if (!dl_is_implicit(dl_se) && !dl_time_before(dl_se->deadline, now) &&
		    !is_dl_boosted(dl_se)) {
			dl_revised_wakeup(dl_se, now);
			return;
		}
		dl_se->deadline = now + pi->dl_deadline;
		dl_se->runtime = (s64)pi->dl_runtime;
	}
}

/* The replenishment timer. */

static inline u64 dl_next_period(const struct sched_dl_entity *dl_se)
{
	return dl_se->deadline - dl_se->dl_deadline + dl_se->dl_period;
}

/* 1 when the timer will replenish p, 0 when the instant has already passed. */
static int start_dl_timer(struct task_struct *p)
{
	struct sched_dl_entity *dl_se = &p->dl;
	struct hrtimer *timer = &dl_se->dl_timer;
	struct rq *rq = task_rq(p);
	ktime_t now, act;
	s64 delta;

	act = (ktime_t)dl_next_period(dl_se);
	now = hrtimer_cb_get_time(timer);
	delta = (s64)now - (s64)rq_clock(rq);
	act += delta;
	if ((s64)(act - now) / (s64)NSEC_PER_USEC < 0)
		return 0;
	if (!hrtimer_is_queued(timer)) {
		get_task_struct(p);
		hrtimer_start(timer, act, HRTIMER_MODE_ABS);
	}
	return 1;
}

static void enqueue_task_dl(struct rq *rq, struct task_struct *p, int flags);
static void __dequeue_dl_entity(struct sched_dl_entity *dl_se);
static void check_preempt_curr_dl(struct rq *rq, struct task_struct *p, int flags);

/*
 * The task's run queue went offline while it was throttled: it moves to
 * an active CPU it may run on, its bandwidth with it.
 */
static struct rq *dl_task_offline_migration(struct rq *rq, struct task_struct *p)
	__no_thread_safety_analysis /* returns with the new queue locked instead of rq */
{
	struct dl_bw *dl_b;
	struct rq *later_rq;
	int cpu;

	cpu = (int)cpumask_next_and(-1, &p->cpus_allowed, cpu_active_mask);
	if (cpu >= (int)nr_cpu_ids) {
		BUG_ON(rt_bandwidth_enabled());
		cpu = (int)cpumask_any(cpu_active_mask);
	}
	later_rq = cpu_rq(cpu);
	if (later_rq < rq) {
		raw_spin_unlock(&rq->lock);
		double_rq_lock(later_rq, rq);
	} else {
		raw_spin_lock(&later_rq->lock);
	}
	if (p->dl.dl_non_contending || p->dl.dl_throttled) {
		sub_running_bw(&p->dl, &rq->dl);
		sub_rq_bw(&p->dl, &rq->dl);
		add_rq_bw(&p->dl, &later_rq->dl);
		add_running_bw(&p->dl, &later_rq->dl);
	} else {
		sub_rq_bw(&p->dl, &rq->dl);
		add_rq_bw(&p->dl, &later_rq->dl);
	}
	dl_b = &rq->rd->dl_bw;
	{
		nv::guard<raw_spinlock_t> g(&dl_b->lock);
		__dl_sub(dl_b, p->dl.dl_bw, (int)cpumask_weight(&rq->rd->span));
	}
	dl_b = &later_rq->rd->dl_bw;
	{
		nv::guard<raw_spinlock_t> g(&dl_b->lock);
		__dl_add(dl_b, p->dl.dl_bw, (int)cpumask_weight(&later_rq->rd->span));
	}
	set_task_cpu(p, (unsigned int)later_rq->cpu);
	raw_spin_unlock(&rq->lock);
	return later_rq;
}

static enum hrtimer_restart dl_task_timer(struct hrtimer *timer) __no_thread_safety_analysis /* the queue may change under an offline migration */
{
	struct sched_dl_entity *dl_se = container_of(timer, struct sched_dl_entity, dl_timer);
	struct task_struct *p = dl_task_of(dl_se);
	struct rq_flags rf;
	struct rq *rq;

	rq = task_rq_lock(p, &rf);
	if (!dl_task(p) || is_dl_boosted(dl_se) || !dl_se->dl_throttled)
		goto unlock;
	update_rq_clock(rq);
	if (!task_on_rq_queued(p)) {
		replenish_dl_entity(dl_se, dl_se);
		goto unlock;
	}
	if (!cpu_active(cpu_of(rq))) {
		rq = dl_task_offline_migration(rq, p);
		update_rq_clock(rq);
	}
	enqueue_task_dl(rq, p, QF_REFILL);
	if (dl_task(rq->curr))
		check_preempt_curr_dl(rq, p, 0);
	else
		resched_curr(rq);
unlock:
	task_rq_unlock(rq, p, &rf);
	put_task_struct(p);
	return HRTIMER_NORESTART;
}

void init_dl_task_timer(struct sched_dl_entity *dl_se)
{
	hrtimer_init(&dl_se->dl_timer, CLOCK_MONOTONIC, HRTIMER_MODE_REL);
	dl_se->dl_timer.function = dl_task_timer;
}

void init_dl_inactive_task_timer(struct sched_dl_entity *dl_se)
{
	hrtimer_init(&dl_se->inactive_timer, CLOCK_MONOTONIC, HRTIMER_MODE_REL);
	dl_se->inactive_timer.function = inactive_task_timer;
}

/*
 * A constrained task (D < P) woken after its deadline but before its next
 * period waits for the period with no budget.
 */
static void dl_check_constrained_dl(struct sched_dl_entity *dl_se)
{
	struct task_struct *p = dl_task_of(dl_se);
	struct rq *rq = task_rq(p);

	if (dl_time_before(dl_se->deadline, rq_clock(rq)) &&
	    dl_time_before(rq_clock(rq), dl_next_period(dl_se))) {
		if (is_dl_boosted(dl_se) || !start_dl_timer(p))
			return;
		dl_se->dl_throttled = 1;
		if (dl_se->runtime > 0)
			dl_se->runtime = 0;
	}
}

/* Charging the running task. */

static void update_curr_dl(struct rq *rq)
{
	struct task_struct *curr = rq->curr;
	struct sched_dl_entity *dl_se = &curr->dl;
	u64 scaled_delta_exec;
	s64 delta_exec;

	if (!dl_task(curr) || !on_dl_rq(dl_se))
		return;
	delta_exec = (s64)(rq_clock_task(rq) - curr->se.exec_start);
	if (delta_exec <= 0) {
		if (!dl_se->dl_yielded)
			return;
		delta_exec = 0;
		goto throttle;
	}
	if (schedstat_enabled() && (u64)delta_exec > curr->se.statistics.exec_max)
		curr->se.statistics.exec_max = (u64)delta_exec;
	curr->se.sum_exec_runtime += (u64)delta_exec;
	curr->se.exec_start = rq_clock_task(rq);
	if (dl_entity_is_special(dl_se))
		return;
	/* One CPU type at one frequency: the capacity and frequency scales are full. */
	if (dl_se->flags & ATTR_RECLAIM)
		scaled_delta_exec = grub_reclaim((u64)delta_exec, rq, dl_se);
	else
		scaled_delta_exec = (u64)delta_exec;
	dl_se->runtime -= (s64)scaled_delta_exec;

throttle:
	if (dl_se->runtime <= 0 || dl_se->dl_yielded) {
		dl_se->dl_throttled = 1;
		if (dl_se->runtime <= 0 && (dl_se->flags & ATTR_DL_OVERRUN))
			dl_se->dl_overrun = 1;
		__dequeue_dl_entity(dl_se);
		if (is_dl_boosted(dl_se) || !start_dl_timer(curr))
			enqueue_task_dl(rq, curr, QF_REFILL);
		if (!on_dl_rq(dl_se) || rb_first_cached(&rq->dl.root) != &dl_se->rb_node)
			resched_curr(rq);
	}

	if (rt_bandwidth_enabled()) {
		struct rt_rq *rt_rq = &rq->rt;

		nv::guard<raw_spinlock_t> g(&rt_rq->rt_runtime_lock);
		if (sched_rt_bandwidth_account(rt_rq))
			rt_rq->rt_time += (u64)delta_exec;
	}
}

/* The queue of entities by deadline. */

static void inc_dl_tasks(struct sched_dl_entity *dl_se, struct dl_rq *dl_rq)
{
	struct task_struct *p = dl_task_of(dl_se);

	WARN_ON(!dl_prio(p->prio));
	dl_rq->dl_nr_running++;
	add_nr_running(rq_of_dl_rq(dl_rq), 1);
	if (dl_rq->earliest_dl.curr == 0 || dl_time_before(dl_se->deadline, dl_rq->earliest_dl.curr)) {
		struct rq *rq = rq_of_dl_rq(dl_rq);

		dl_rq->earliest_dl.curr = dl_se->deadline;
		cpudl_set(&rq->rd->cpudl, cpu_of(rq), dl_se->deadline);
	}
	if (p->nr_cpus_allowed > 1)
		dl_rq->dl_nr_migratory++;
}

static void dec_dl_tasks(struct sched_dl_entity *dl_se, struct dl_rq *dl_rq)
{
	struct task_struct *p = dl_task_of(dl_se);

	struct rq *rq = rq_of_dl_rq(dl_rq);

	WARN_ON(!dl_prio(p->prio));
	WARN_ON(!dl_rq->dl_nr_running);
	dl_rq->dl_nr_running--;
	sub_nr_running(rq, 1);
	if (!dl_rq->dl_nr_running) {
		dl_rq->earliest_dl.curr = 0;
		dl_rq->earliest_dl.next = 0;
		cpudl_clear(&rq->rd->cpudl, cpu_of(rq));
	} else {
		struct rb_node *leftmost = rb_first_cached(&dl_rq->root);

		dl_rq->earliest_dl.curr = rb_entry(leftmost, struct sched_dl_entity, rb_node)->deadline;
		cpudl_set(&rq->rd->cpudl, cpu_of(rq), dl_rq->earliest_dl.curr);
	}
	if (p->nr_cpus_allowed > 1)
		dl_rq->dl_nr_migratory--;
}

static void __enqueue_dl_entity(struct sched_dl_entity *dl_se)
{
	struct dl_rq *dl_rq = dl_rq_of_se(dl_se);
	struct rb_node **link = &dl_rq->root.rb_root.rb_node, *parent = NULL;
	bool leftmost = true;

	BUG_ON(on_dl_rq(dl_se));
	while (*link) {
		struct sched_dl_entity *entry = rb_entry(*link, struct sched_dl_entity, rb_node);

		parent = *link;
		if (dl_time_before(dl_se->deadline, entry->deadline)) {
			link = &parent->rb_left;
		} else {
			link = &parent->rb_right;
			leftmost = false;
		}
	}
	rb_link_node(&dl_se->rb_node, parent, link);
	rb_insert_color_cached(&dl_se->rb_node, &dl_rq->root, leftmost);
	inc_dl_tasks(dl_se, dl_rq);
}

static void __dequeue_dl_entity(struct sched_dl_entity *dl_se)
{
	struct dl_rq *dl_rq = dl_rq_of_se(dl_se);

	if (!on_dl_rq(dl_se))
		return;
	rb_erase_cached(&dl_se->rb_node, &dl_rq->root);
	RB_CLEAR_NODE(&dl_se->rb_node);
	dec_dl_tasks(dl_se, dl_rq);
}

static void enqueue_dl_entity(struct sched_dl_entity *dl_se, struct sched_dl_entity *pi_se,
			      int flags)
{
	struct rq *rq = task_rq(dl_task_of(dl_se));

	BUG_ON(on_dl_rq(dl_se));
	if (flags & QF_WAKE) {
		task_contending(dl_se, flags);
		update_dl_entity(dl_se, pi_se);
	} else if (flags & QF_REFILL) {
		replenish_dl_entity(dl_se, pi_se);
	} else if ((flags & QF_KEEP) && dl_time_before(dl_se->deadline, rq_clock(rq))) {
		setup_new_dl_entity(dl_se);
	}
	__enqueue_dl_entity(dl_se);
}

static void enqueue_task_dl(struct rq *rq, struct task_struct *p, int flags)
{
	struct task_struct *pi_task = p->pi_top_task;
	struct sched_dl_entity *pi_se = &p->dl;

	if (pi_task && dl_prio(pi_task->normal_prio) && p->dl.dl_boosted) {
		pi_se = &pi_task->dl;
	} else if (!dl_prio(p->normal_prio)) {
		/* A boosted task being deboosted ran out of budget. */
		BUG_ON(!p->dl.dl_boosted || flags != QF_REFILL);
		return;
	}
	if (!p->dl.dl_throttled && !dl_is_implicit(&p->dl))
		dl_check_constrained_dl(&p->dl);
	if (p->on_rq == ONRQ_MIGRATING || (flags & QF_KEEP)) {
		add_rq_bw(&p->dl, &rq->dl);
		add_running_bw(&p->dl, &rq->dl);
	}
	if (p->dl.dl_throttled && !(flags & QF_REFILL)) {
		if (flags & QF_WAKE)
			task_contending(&p->dl, flags);
		return;
	}
	enqueue_dl_entity(&p->dl, pi_se, flags);
}

static void dequeue_task_dl(struct rq *rq, struct task_struct *p, int flags)
{
	update_curr_dl(rq);
	__dequeue_dl_entity(&p->dl);
	if (p->on_rq == ONRQ_MIGRATING || (flags & QF_KEEP)) {
		sub_running_bw(&p->dl, &rq->dl);
		sub_rq_bw(&p->dl, &rq->dl);
	}
	if (flags & QF_WAKE)
		task_non_contending(p);
}

/* The rest of the budget is given up: throttled until the next period. */
static void yield_task_dl(struct rq *rq)
{
	rq->curr->dl.dl_yielded = 1;
	update_rq_clock(rq);
	update_curr_dl(rq);
	rq->clock_update_flags |= RQCF_REQ_SKIP;
}

static void check_preempt_curr_dl(struct rq *rq, struct task_struct *p, int flags)
{
	/* One CPU to run on: an equal deadline waits its turn. */
	if (dl_entity_is_special(&p->dl) || dl_time_before(p->dl.deadline, rq->curr->dl.deadline))
		resched_curr(rq);
}

static struct task_struct *pick_next_task_dl(struct rq *rq, struct task_struct *prev,
					     struct rq_flags *rf)
{
	struct sched_dl_entity *dl_se;
	struct task_struct *p;

	if (prev->sched_class == &dl_sched_class)
		update_curr_dl(rq);
	if (!rq->dl.dl_nr_running)
		return NULL;
	prev->sched_class->put_prev_task(rq, prev);
	BUG_ON(!rb_first_cached(&rq->dl.root));
	dl_se = rb_entry(rb_first_cached(&rq->dl.root), struct sched_dl_entity, rb_node);
	p = dl_task_of(dl_se);
	p->se.exec_start = rq_clock_task(rq);
	rq_lock_held(rq);
	if (hrtick_enabled(rq))
		hrtick_start(rq, (u64)dl_se->runtime);
	if (rq->curr->sched_class != &dl_sched_class)
		update_dl_rq_load_avg(rq_clock_task(rq), rq, 0);
	return p;
}

static void put_prev_task_dl(struct rq *rq, struct task_struct *p)
{
	update_curr_dl(rq);
	update_dl_rq_load_avg(rq_clock_task(rq), rq, 1);
}

static void set_curr_task_dl(struct rq *rq)
{
	rq->curr->se.exec_start = rq_clock_task(rq);
}

/* A deadline task stays on its CPU (no pushing between CPUs). */
static int select_task_rq_dl(struct task_struct *p, int cpu, int sd_flag, int flags)
{
	return cpu;
}

static void task_tick_dl(struct rq *rq, struct task_struct *p, int queued)
{
	update_curr_dl(rq);
	update_dl_rq_load_avg(rq_clock_task(rq), rq, 1);
	rq_lock_held(rq);
	if (hrtick_enabled(rq) && queued && p->dl.runtime > 0 &&
	    rb_first_cached(&rq->dl.root) == &p->dl.rb_node)
		hrtick_start(rq, (u64)p->dl.runtime);
}

/* A deadline task cannot fork as one (the child is refused before this). */
static void task_fork_dl(struct task_struct *p)
{
}

static void migrate_task_rq_dl(struct task_struct *p, int new_cpu)
{
	struct rq *rq;

	if (p->state != ST_WAKING)
		return;
	rq = task_rq(p);
	rq_guard g(rq);
	if (p->dl.dl_non_contending) {
		update_rq_clock(rq);
		sub_running_bw(&p->dl, &rq->dl);
		p->dl.dl_non_contending = 0;
		if (hrtimer_try_to_cancel(&p->dl.inactive_timer) == 1)
			put_task_struct(p);
	}
	sub_rq_bw(&p->dl, &rq->dl);
}

static void set_cpus_allowed_dl(struct task_struct *p, const struct cpumask *new_mask)
{
	struct root_domain *src_rd = task_rq(p)->rd;

	BUG_ON(!dl_task(p));
	/* Moving to another partition, whose bandwidth was reserved at attach. */
	if (!cpumask_intersects(&src_rd->span, new_mask)) {
		struct dl_bw *src_dl_b = &src_rd->dl_bw;

		nv::guard<raw_spinlock_t> g(&src_dl_b->lock);
		__dl_sub(src_dl_b, p->dl.dl_bw, dl_bw_cpus((int)task_cpu(p)));
	}
	set_cpus_allowed_common(p, new_mask);
}

static void switched_to_dl(struct rq *rq, struct task_struct *p)
{
	if (hrtimer_try_to_cancel(&p->dl.inactive_timer) == 1)
		put_task_struct(p);
	if (!task_on_rq_queued(p)) {
		add_rq_bw(&p->dl, &rq->dl);
		return;
	}
	if (rq->curr != p) {
		if (dl_task(rq->curr))
			check_preempt_curr_dl(rq, p, 0);
		else
			resched_curr(rq);
	}
}

static void switched_from_dl(struct rq *rq, struct task_struct *p)
{
	if (task_on_rq_queued(p) && p->dl.dl_runtime)
		task_non_contending(p);
	if (!task_on_rq_queued(p)) {
		/*
		 * Asleep past its zero-lag time (no inactive timer will come):
		 * the reservation is released now, or nothing would release it.
		 */
		if (p->dl.dl_non_contending)
			sub_running_bw(&p->dl, &rq->dl);
		sub_rq_bw(&p->dl, &rq->dl);
		if (!p->dl.dl_non_contending)
			dl_release_bw(p, rq);
	}
	p->dl.dl_non_contending = 0;
}

static void prio_changed_dl(struct rq *rq, struct task_struct *p, int oldprio)
{
	if (!task_on_rq_queued(p) && rq->curr != p)
		return;
	if (rq->dl.earliest_dl.curr && dl_time_before(rq->dl.earliest_dl.curr, p->dl.deadline))
		resched_curr(rq);
}

const struct sched_class dl_sched_class = {
	.next = &rt_sched_class,
	.enqueue_task = enqueue_task_dl,
	.dequeue_task = dequeue_task_dl,
	.yield_task = yield_task_dl,
	.check_preempt_curr = check_preempt_curr_dl,
	.pick_next_task = pick_next_task_dl,
	.put_prev_task = put_prev_task_dl,
	.select_task_rq = select_task_rq_dl,
	.migrate_task_rq = migrate_task_rq_dl,
	.set_cpus_allowed = set_cpus_allowed_dl,
	.set_curr_task = set_curr_task_dl,
	.task_tick = task_tick_dl,
	.task_fork = task_fork_dl,
	.switched_from = switched_from_dl,
	.switched_to = switched_to_dl,
	.prio_changed = prio_changed_dl,
	.update_curr = update_curr_dl,
};

} /* extern "C" */
