// SPDX-License-Identifier: GPL-2.0
/*
 * The fair class: each runnable task's entity accumulates virtual runtime,
 * its real running time scaled by 1024 / its weight; the queue keeps the
 * waiting entities in a tree ordered by virtual runtime and runs the one
 * furthest behind, subject to the next/last/skip buddy hints. Virtual
 * times are compared by the sign of their difference, so they may wrap.
 * (Task groups and bandwidth control are not built: every entity sits on
 * its CPU's root queue.) Load tracking is pelt.cpp's.
 */
#include "sched.h"
#include "pelt.h"
#include <norva/export.h>
#include <norva/log2.h>
#include <norva/sched/cputime.h>

extern "C" {

const int sched_prio_to_weight[40] = {
	88761, 71755, 56483, 46273, 36291, 29154, 23254, 18705, 14949, 11916,
	9548,  7620,  6100,  4904,  3906,  3121,  2501,  1991,  1586,  1277,
	1024,  820,   655,   526,   423,   335,   272,   215,   172,   137,
	110,   87,    70,    56,    45,    36,    29,    23,    18,    15,
};

const u32 sched_prio_to_wmult[40] = {
	48388,     59856,     76040,     92818,     118348,    147320,    184698,    229616,
	287308,    360437,    449829,    563644,    704093,    875809,    1099582,   1376151,
	1717300,   2157191,   2708050,   3363326,   4194304,   5237765,   6557202,   8165337,
	10153587,  12820798,  15790321,  19976592,  24970740,  31350126,  39045157,  49367440,
	61356676,  76695844,  95443717,  119304647, 148102320, 186737708, 238609294, 286331153,
};

unsigned int sysctl_sched_latency = 6000000;
unsigned int normalized_sysctl_sched_latency = 6000000;
unsigned int sysctl_sched_min_granularity = 750000;
unsigned int normalized_sysctl_sched_min_granularity = 750000;
unsigned int sysctl_sched_wakeup_granularity = 1000000;
unsigned int normalized_sysctl_sched_wakeup_granularity = 1000000;
unsigned int sysctl_sched_tunable_scaling = SCHED_TUNABLESCALING_LOG;
unsigned int sysctl_sched_child_runs_first;
unsigned int sched_nr_latency = 8;

void set_load_weight(struct task_struct *p)
{
	int prio = p->static_prio - MAX_RT_PRIO;

	if (p->policy == POLICY_IDLE) {
		p->se.load.weight = 3;
		p->se.load.inv_weight = 0x55555555;
		return;
	}
	p->se.load.weight = (unsigned long)sched_prio_to_weight[prio];
	p->se.load.inv_weight = sched_prio_to_wmult[prio];
	p->se.runnable_weight = p->se.load.weight;
}

/* Tunable scaling by the number of online CPUs (at most 8). */
unsigned int get_update_sysctl_factor(void)
{
	unsigned int cpus = min(num_online_cpus(), 8U);

	switch (sysctl_sched_tunable_scaling) {
	case SCHED_TUNABLESCALING_NONE:
		return 1;
	case SCHED_TUNABLESCALING_LINEAR:
		return cpus;
	default:
		return 1 + (unsigned int)ilog2(cpus);
	}
}

void update_sysctl(void)
{
	unsigned int factor = get_update_sysctl_factor();

	sysctl_sched_min_granularity = factor * normalized_sysctl_sched_min_granularity;
	sysctl_sched_latency = factor * normalized_sysctl_sched_latency;
	sysctl_sched_wakeup_granularity = factor * normalized_sysctl_sched_wakeup_granularity;
}

void sched_init_granularity(void)
{
	update_sysctl();
}

/* Weight arithmetic: delta * weight / lw->weight through a cached inverse. */

static void __update_inv_weight(struct load_weight *lw)
{
	if (lw->inv_weight)
		return;
	lw->inv_weight = lw->weight ? WMULT_CONST / (u32)lw->weight : WMULT_CONST;
}

u64 __calc_delta(u64 delta_exec, unsigned long weight, struct load_weight *lw)
{
	u64 fact = (u64)weight;
	int shift = 32;

	__update_inv_weight(lw);
	fact *= lw->inv_weight;
	while (fact >> 32) {
		fact >>= 1;
		shift--;
	}
	u64 lo = ((delta_exec & 0xffffffffULL) * fact) >> shift;
	u64 hi_part = delta_exec >> 32;
	if (hi_part)
		lo += (hi_part * fact) << (32 - shift);
	return lo;
}

static u64 calc_delta_fair(u64 delta, struct sched_entity *se)
{
	if (se->load.weight != NICE_0_LOAD)
		delta = __calc_delta(delta, NICE_0_LOAD, &se->load);
	return delta;
}

static u64 __sched_period(unsigned long nr_running)
{
	if (nr_running > sched_nr_latency)
		return (u64)nr_running * sysctl_sched_min_granularity;
	return sysctl_sched_latency;
}

u64 sched_slice(struct cfs_rq *cfs_rq, struct sched_entity *se)
{
	u64 slice = __sched_period(cfs_rq->nr_running + !se->on_rq);
	struct load_weight *load = &cfs_rq->load, lw;

	if (!se->on_rq) {
		lw = cfs_rq->load;
		lw.weight += se->load.weight;
		lw.inv_weight = 0;
		load = &lw;
	}
	return __calc_delta(slice, se->load.weight, load);
}

static u64 sched_vslice(struct cfs_rq *cfs_rq, struct sched_entity *se)
{
	return calc_delta_fair(sched_slice(cfs_rq, se), se);
}

static inline bool entity_before(const struct sched_entity *a, const struct sched_entity *b)
{
	return (s64)(a->vruntime - b->vruntime) < 0;
}

struct sched_entity *__pick_first_entity(struct cfs_rq *cfs_rq)
{
	struct rb_node *left = rb_first_cached(&cfs_rq->tasks_timeline);

	return left ? rb_entry(left, struct sched_entity, run_node) : NULL;
}

static struct sched_entity *__pick_next_entity(struct sched_entity *se)
{
	struct rb_node *next = rb_next(&se->run_node);

	return next ? rb_entry(next, struct sched_entity, run_node) : NULL;
}

struct sched_entity *__pick_last_entity(struct cfs_rq *cfs_rq)
{
	struct rb_node *last = rb_last(&cfs_rq->tasks_timeline.rb_root);

	return last ? rb_entry(last, struct sched_entity, run_node) : NULL;
}

static void __enqueue_entity(struct cfs_rq *cfs_rq, struct sched_entity *se)
{
	struct rb_node **link = &cfs_rq->tasks_timeline.rb_root.rb_node, *parent = NULL;
	bool leftmost = true;

	while (*link) {
		struct sched_entity *entry = rb_entry(*link, struct sched_entity, run_node);

		parent = *link;
		if (entity_before(se, entry)) {
			link = &parent->rb_left;
		} else {
			link = &parent->rb_right;
			leftmost = false;
		}
	}
	rb_link_node(&se->run_node, parent, link);
	rb_insert_color_cached(&se->run_node, &cfs_rq->tasks_timeline, leftmost);
}

static void __dequeue_entity(struct cfs_rq *cfs_rq, struct sched_entity *se)
{
	rb_erase_cached(&se->run_node, &cfs_rq->tasks_timeline);
}

static void update_min_vruntime(struct cfs_rq *cfs_rq)
{
	struct sched_entity *curr = cfs_rq->curr;
	struct sched_entity *left = __pick_first_entity(cfs_rq);
	u64 vruntime = cfs_rq->min_vruntime;

	if (curr && !curr->on_rq)
		curr = NULL;
	if (curr)
		vruntime = curr->vruntime;
	if (left) {
		if (!curr || (s64)(left->vruntime - vruntime) < 0)
			vruntime = left->vruntime;
	}
	if ((s64)(vruntime - cfs_rq->min_vruntime) > 0)
		cfs_rq->min_vruntime = vruntime;
	smp_wmb();
	cfs_rq->min_vruntime_copy = cfs_rq->min_vruntime;
}

void update_curr(struct cfs_rq *cfs_rq)
{
	struct sched_entity *curr = cfs_rq->curr;
	u64 now = rq_clock_task(rq_of(cfs_rq));
	s64 delta_exec;

	if (!curr)
		return;
	delta_exec = (s64)(now - curr->exec_start);
	if (delta_exec <= 0)
		return;
	curr->exec_start = now;
	if (schedstat_enabled()) {
		if ((u64)delta_exec > curr->statistics.exec_max)
			curr->statistics.exec_max = (u64)delta_exec;
		cfs_rq->exec_clock += (u64)delta_exec;
	}
	curr->sum_exec_runtime += (u64)delta_exec;
	curr->vruntime += calc_delta_fair((u64)delta_exec, curr);
	update_min_vruntime(cfs_rq);
	/* A task's runtime also counts towards its process's running CPU timer. */
	if (entity_is_task(curr))
		account_group_exec_runtime(task_of(curr), (u64)delta_exec);
}

static void update_curr_fair(struct rq *rq)
{
	update_curr(cfs_rq_of(&rq->curr->se));
}

void place_entity(struct cfs_rq *cfs_rq, struct sched_entity *se, int initial)
{
	u64 vruntime = cfs_rq->min_vruntime;

	if (initial && sched_feat(START_DEBIT))
		vruntime += sched_vslice(cfs_rq, se);
	if (!initial) {
		unsigned long thresh = sysctl_sched_latency;

		if (sched_feat(GENTLE_FAIR_SLEEPERS))
			thresh >>= 1;
		vruntime -= thresh;
	}
	/* Placement never moves an entity backwards in virtual time. */
	if ((s64)(vruntime - se->vruntime) > 0)
		se->vruntime = vruntime;
}

static void account_entity_enqueue(struct cfs_rq *cfs_rq, struct sched_entity *se)
{
	cfs_rq->load.weight += se->load.weight;
	cfs_rq->load.inv_weight = 0;
	if (!se->parent) {
		struct rq *rq = rq_of(cfs_rq);

		rq->load.weight += se->load.weight;
		rq->load.inv_weight = 0;
	}
	if (entity_is_task(se))
		list_add(&se->group_node, &rq_of(cfs_rq)->cfs_tasks);
	cfs_rq->nr_running++;
}

static void account_entity_dequeue(struct cfs_rq *cfs_rq, struct sched_entity *se)
{
	cfs_rq->load.weight -= se->load.weight;
	cfs_rq->load.inv_weight = 0;
	if (!se->parent) {
		struct rq *rq = rq_of(cfs_rq);

		rq->load.weight -= se->load.weight;
		rq->load.inv_weight = 0;
	}
	if (entity_is_task(se))
		list_del_init(&se->group_node);
	cfs_rq->nr_running--;
}

static void check_spread(struct cfs_rq *cfs_rq, struct sched_entity *se)
{
	s64 d = (s64)(se->vruntime - cfs_rq->min_vruntime);

	if (d < 0)
		d = -d;
	if (d > 3 * (s64)sysctl_sched_latency && schedstat_enabled())
		cfs_rq->nr_spread_over++;
}

static void enqueue_entity(struct cfs_rq *cfs_rq, struct sched_entity *se, int flags)
{
	bool renorm = !(flags & QF_WAKE) || (flags & QF_MIGRATED);
	bool curr = cfs_rq->curr == se;

	if (renorm && curr)
		se->vruntime += cfs_rq->min_vruntime;
	update_curr(cfs_rq);
	if (renorm && !curr)
		se->vruntime += cfs_rq->min_vruntime;
	update_load_avg(cfs_rq, se, LA_GROUP | LA_ATTACH);
	enqueue_runnable_load_avg(cfs_rq, se);
	account_entity_enqueue(cfs_rq, se);
	if (flags & QF_WAKE)
		place_entity(cfs_rq, se, 0);
	check_spread(cfs_rq, se);
	if (!curr)
		__enqueue_entity(cfs_rq, se);
	se->on_rq = 1;
}

/* Clears one buddy pointer upward from se while each level names its entity. */
static void __clear_buddies(struct sched_entity *se, struct sched_entity *cfs_rq::*buddy)
{
	for (; se; se = se->parent) {
		struct cfs_rq *cfs_rq = cfs_rq_of(se);

		if (cfs_rq->*buddy != se)
			break;
		cfs_rq->*buddy = NULL;
	}
}

static void clear_buddies(struct cfs_rq *cfs_rq, struct sched_entity *se)
{
	if (cfs_rq->last == se)
		__clear_buddies(se, &cfs_rq::last);
	if (cfs_rq->next == se)
		__clear_buddies(se, &cfs_rq::next);
	if (cfs_rq->skip == se)
		__clear_buddies(se, &cfs_rq::skip);
}

static void dequeue_entity(struct cfs_rq *cfs_rq, struct sched_entity *se, int flags)
{
	update_curr(cfs_rq);
	update_load_avg(cfs_rq, se, LA_GROUP);
	dequeue_runnable_load_avg(cfs_rq, se);
	clear_buddies(cfs_rq, se);
	if (se != cfs_rq->curr)
		__dequeue_entity(cfs_rq, se);
	se->on_rq = 0;
	account_entity_dequeue(cfs_rq, se);
	if (!(flags & QF_WAKE))
		se->vruntime -= cfs_rq->min_vruntime;
	if ((flags & (QF_KEEP | QF_MOVE)) != QF_KEEP)
		update_min_vruntime(cfs_rq);
}

static void set_next_entity(struct cfs_rq *cfs_rq, struct sched_entity *se)
{
	if (se->on_rq) {
		__dequeue_entity(cfs_rq, se);
		update_load_avg(cfs_rq, se, LA_GROUP);
	}
	se->exec_start = rq_clock_task(rq_of(cfs_rq));
	cfs_rq->curr = se;
	if (schedstat_enabled() && rq_of(cfs_rq)->load.weight >= 2 * se->load.weight) {
		u64 ran = se->sum_exec_runtime - se->prev_sum_exec_runtime;
		if (ran > se->statistics.slice_max)
			se->statistics.slice_max = ran;
	}
	se->prev_sum_exec_runtime = se->sum_exec_runtime;
}

static void put_prev_entity(struct cfs_rq *cfs_rq, struct sched_entity *prev)
{
	if (prev->on_rq)
		update_curr(cfs_rq);
	check_spread(cfs_rq, prev);
	if (prev->on_rq) {
		__enqueue_entity(cfs_rq, prev);
		update_load_avg(cfs_rq, prev, 0);
	}
	cfs_rq->curr = NULL;
}

static unsigned long wakeup_gran(struct sched_entity *se)
{
	return (unsigned long)calc_delta_fair(sysctl_sched_wakeup_granularity, se);
}

/* -1: se is not behind curr; 1: se is more than a granularity behind; else 0. */
int wakeup_preempt_entity(struct sched_entity *curr, struct sched_entity *se)
{
	s64 vdiff = (s64)(curr->vruntime - se->vruntime);

	if (vdiff <= 0)
		return -1;
	if (vdiff > (s64)wakeup_gran(se))
		return 1;
	return 0;
}

static struct sched_entity *pick_next_entity(struct cfs_rq *cfs_rq, struct sched_entity *curr)
{
	struct sched_entity *left = __pick_first_entity(cfs_rq);
	struct sched_entity *se;

	if (!left || (curr && entity_before(curr, left)))
		left = curr;
	se = left;
	if (cfs_rq->skip == se) {
		struct sched_entity *second;

		if (se == curr) {
			second = __pick_first_entity(cfs_rq);
		} else {
			second = __pick_next_entity(se);
			if (!second || (curr && entity_before(curr, second)))
				second = curr;
		}
		if (second && wakeup_preempt_entity(second, left) < 1)
			se = second;
	}
	if (cfs_rq->last && wakeup_preempt_entity(cfs_rq->last, left) < 1)
		se = cfs_rq->last;
	if (cfs_rq->next && wakeup_preempt_entity(cfs_rq->next, left) < 1)
		se = cfs_rq->next;
	clear_buddies(cfs_rq, se);
	return se;
}

/* Names se (and its ancestors) as a buddy; an idle-policy task never is one. */
static void set_buddy(struct sched_entity *se, struct sched_entity *cfs_rq::*buddy)
{
	if (entity_is_task(se) && task_of(se)->policy == POLICY_IDLE)
		return;
	for (; se; se = se->parent) {
		if (WARN_ON_ONCE(!se->on_rq))
			return;
		cfs_rq_of(se)->*buddy = se;
	}
}

static void set_next_buddy(struct sched_entity *se)
{
	set_buddy(se, &cfs_rq::next);
}

static void set_last_buddy(struct sched_entity *se)
{
	set_buddy(se, &cfs_rq::last);
}

static void set_skip_buddy(struct sched_entity *se)
{
	for (; se; se = se->parent)
		cfs_rq_of(se)->skip = se;
}

static void check_preempt_tick(struct cfs_rq *cfs_rq, struct sched_entity *curr)
{
	u32 ideal = (u32)sched_slice(cfs_rq, curr);
	u32 ran = (u32)(curr->sum_exec_runtime - curr->prev_sum_exec_runtime);

	if (ran > ideal) {
		resched_curr(rq_of(cfs_rq));
		clear_buddies(cfs_rq, curr);
		return;
	}
	if (ran < sysctl_sched_min_granularity)
		return;
	struct sched_entity *se = __pick_first_entity(cfs_rq);
	s64 delta = (s64)(curr->vruntime - se->vruntime);
	if (delta < 0)
		return;
	if (delta > (s64)ideal)
		resched_curr(rq_of(cfs_rq));
}

/* Arms the slice tick for the end of p's slice, or reschedules now if it is used up. */
static void hrtick_start_fair(struct rq *rq, struct task_struct *p) __must_hold(rq->lock)
{
	struct sched_entity *se = &p->se;
	struct cfs_rq *cfs_rq = cfs_rq_of(se);

	WARN_ON_ONCE(task_rq(p) != rq);
	if (rq->cfs.h_nr_running > 1) {
		u64 slice = sched_slice(cfs_rq, se);
		u64 ran = se->sum_exec_runtime - se->prev_sum_exec_runtime;
		s64 delta = (s64)(slice - ran);

		if (delta < 0) {
			if (rq->curr == p)
				resched_curr(rq);
			return;
		}
		hrtick_start(rq, (u64)delta);
	}
}

/* After an enqueue or dequeue: the running fair task's slice changed length. */
static void hrtick_update(struct rq *rq) __must_hold(rq->lock)
{
	struct task_struct *curr = rq->curr;

	if (!hrtick_enabled(rq) || curr->sched_class != &fair_sched_class)
		return;
	if (cfs_rq_of(&curr->se)->nr_running < sched_nr_latency)
		hrtick_start_fair(rq, curr);
}

static void task_tick_fair(struct rq *rq, struct task_struct *curr, int queued)
{
	struct sched_entity *se = &curr->se;
	struct cfs_rq *cfs_rq = cfs_rq_of(se);

	update_curr(cfs_rq);
	update_load_avg(cfs_rq, se, LA_GROUP);
	/* The slice tick ended the slice. */
	if (queued) {
		resched_curr(rq);
		return;
	}
	/* While the slice tick is armed it decides, unless the periodic tick may too. */
	if (!sched_feat(DOUBLE_TICK) && hrtimer_active(&rq->hrtick_timer))
		return;
	if (cfs_rq->nr_running > 1)
		check_preempt_tick(cfs_rq, se);
}

static void enqueue_task_fair(struct rq *rq, struct task_struct *p, int flags)
{
	struct sched_entity *se = &p->se;

	util_est_enqueue(&rq->cfs, p);
	if (p->in_iowait)
		cpufreq_update_util(rq, UTILF_IOWAIT);
	if (se->on_rq)
		return;
	enqueue_entity(cfs_rq_of(se), se, flags);
	cfs_rq_of(se)->h_nr_running++;
	add_nr_running(rq, 1);
	rq_lock_held(rq);
	hrtick_update(rq);
}

static void dequeue_task_fair(struct rq *rq, struct task_struct *p, int flags)
{
	struct sched_entity *se = &p->se;

	dequeue_entity(cfs_rq_of(se), se, flags);
	cfs_rq_of(se)->h_nr_running--;
	sub_nr_running(rq, 1);
	util_est_dequeue(&rq->cfs, p, flags & QF_WAKE);
	rq_lock_held(rq);
	hrtick_update(rq);
}

static void yield_task_fair(struct rq *rq)
{
	struct task_struct *curr = rq->curr;
	struct cfs_rq *cfs_rq = cfs_rq_of(&curr->se);

	if (rq->nr_running == 1)
		return;
	clear_buddies(cfs_rq, &curr->se);
	if (curr->policy != POLICY_BATCH) {
		update_rq_clock(rq);
		update_curr(cfs_rq);
		rq->clock_update_flags |= RQCF_REQ_SKIP;
	}
	set_skip_buddy(&curr->se);
}

static bool yield_to_task_fair(struct rq *rq, struct task_struct *p, bool preempt)
{
	if (!p->se.on_rq)
		return false;
	set_next_buddy(&p->se);
	yield_task_fair(rq);
	return true;
}

static void check_preempt_wakeup(struct rq *rq, struct task_struct *p, int wake_flags)
{
	struct task_struct *curr = rq->curr;
	struct sched_entity *se = &curr->se, *pse = &p->se;
	struct cfs_rq *cfs_rq = cfs_rq_of(se);
	bool scale = cfs_rq->nr_running >= sched_nr_latency;
	bool next_buddy_marked = false;

	if (se == pse)
		return;
	if (sched_feat(NEXT_BUDDY) && scale && !(wake_flags & WKF_FORK)) {
		set_next_buddy(pse);
		next_buddy_marked = true;
	}
	if (test_tsk_need_resched(curr))
		return;
	if (curr->policy == POLICY_IDLE && p->policy != POLICY_IDLE)
		goto preempt;
	if (p->policy != POLICY_NORMAL || !sched_feat(WAKEUP_PREEMPTION))
		return;
	update_curr(cfs_rq_of(se));
	if (wakeup_preempt_entity(se, pse) == 1) {
		if (!next_buddy_marked)
			set_next_buddy(pse);
		goto preempt;
	}
	return;
preempt:
	resched_curr(rq);
	if (!se->on_rq || curr == rq->idle)
		return;
	if (sched_feat(LAST_BUDDY) && scale && entity_is_task(se))
		set_last_buddy(se);
}

static struct task_struct *pick_next_task_fair(struct rq *rq, struct task_struct *prev,
					       struct rq_flags *rf)
{
	struct cfs_rq *cfs_rq = &rq->cfs;
	struct sched_entity *se;
	struct task_struct *p;

	if (!cfs_rq->nr_running)
		return NULL;
	if (prev->sched_class != &fair_sched_class)
		goto simple;
	{
		struct sched_entity *curr = cfs_rq->curr;

		if (curr) {
			if (curr->on_rq)
				update_curr(cfs_rq);
			else
				curr = NULL;
		}
		se = pick_next_entity(cfs_rq, curr);
	}
	p = task_of(se);
	if (prev != p) {
		put_prev_entity(cfs_rq, &prev->se);
		set_next_entity(cfs_rq, se);
	}
	goto done;
simple:
	prev->sched_class->put_prev_task(rq, prev);
	se = pick_next_entity(cfs_rq, NULL);
	set_next_entity(cfs_rq, se);
	p = task_of(se);
done:
	list_move(&p->se.group_node, &rq->cfs_tasks);
	rq_lock_held(rq);
	if (hrtick_enabled(rq))
		hrtick_start_fair(rq, p);
	return p;
}

static void put_prev_task_fair(struct rq *rq, struct task_struct *prev)
{
	put_prev_entity(cfs_rq_of(&prev->se), &prev->se);
}

static void set_curr_task_fair(struct rq *rq)
{
	struct sched_entity *se = &rq->curr->se;

	set_next_entity(cfs_rq_of(se), se);
}

/* Wake-up CPU selection is not built: a task wakes where it last ran. */
static int select_task_rq_fair(struct task_struct *p, int prev_cpu, int sd_flag, int wake_flags)
{
	return prev_cpu;
}

/*
 * A task moving to another CPU. A waking one's virtual runtime becomes
 * relative to the old queue (the enqueue there adds the new queue's
 * minimum). Its load leaves the old queue: detached now when the caller
 * holds that queue's lock, else handed over as removed load; the enqueue
 * on the new queue attaches it afresh.
 */
static void migrate_task_rq_fair(struct task_struct *p, int new_cpu)
{
	if (p->state == ST_WAKING) {
		struct cfs_rq *cfs_rq = cfs_rq_of(&p->se);
		u64 min_vruntime, copy;

		do {
			copy = READ_ONCE(cfs_rq->min_vruntime_copy);
			smp_rmb();
			min_vruntime = READ_ONCE(cfs_rq->min_vruntime);
		} while (min_vruntime != copy);
		p->se.vruntime -= min_vruntime;
	}
	if (p->on_rq == ONRQ_MIGRATING)
		detach_entity_cfs_rq(&p->se);
	else
		remove_entity_load_avg(&p->se);
	p->se.avg.last_update_time = 0;
	p->se.exec_start = 0;
}

static void task_dead_fair(struct task_struct *p)
{
	remove_entity_load_avg(&p->se);
}

static void task_fork_fair(struct task_struct *p)
{
	struct rq *rq = this_rq();
	struct cfs_rq *cfs_rq = &rq->cfs;
	struct sched_entity *se = &p->se, *curr;
	rq_guard g(rq);

	update_rq_clock(rq);
	curr = cfs_rq->curr;
	if (curr) {
		update_curr(cfs_rq);
		se->vruntime = curr->vruntime;
	}
	place_entity(cfs_rq, se, 1);
	if (sysctl_sched_child_runs_first && curr && entity_before(curr, se)) {
		u64 v = curr->vruntime;

		curr->vruntime = se->vruntime;
		se->vruntime = v;
		resched_curr(rq);
	}
	se->vruntime -= cfs_rq->min_vruntime;
}

static void prio_changed_fair(struct rq *rq, struct task_struct *p, int oldprio)
{
	if (!task_on_rq_queued(p))
		return;
	if (rq->curr == p) {
		if (p->prio > oldprio)
			resched_curr(rq);
	} else {
		check_preempt_curr(rq, p, 0);
	}
}

static void switched_from_fair(struct rq *rq, struct task_struct *p)
{
	detach_task_cfs_rq(p);
}

static void switched_to_fair(struct rq *rq, struct task_struct *p)
{
	attach_task_cfs_rq(p);
	if (task_on_rq_queued(p)) {
		if (rq->curr == p)
			resched_curr(rq);
		else
			check_preempt_curr(rq, p, 0);
	}
}

static unsigned int get_rr_interval_fair(struct rq *rq, struct task_struct *task)
{
	if (!rq->load.weight)
		return 0;
	return (u32)sched_slice(cfs_rq_of(&task->se), &task->se) / 4000000U;
}

static void rq_online_fair(struct rq *rq)
{
	update_sysctl();
}

static void rq_offline_fair(struct rq *rq)
{
	update_sysctl();
}

void init_cfs_rq(struct cfs_rq *cfs_rq)
{
	cfs_rq->tasks_timeline = RB_ROOT_CACHED;
	cfs_rq->min_vruntime = (u64)(-(1LL << 20));
	cfs_rq->min_vruntime_copy = cfs_rq->min_vruntime;
	raw_spin_lock_init(&cfs_rq->removed.lock);
}

void init_sched_fair_class(void)
{
}

const struct sched_class fair_sched_class = {
	.next = &idle_sched_class,
	.enqueue_task = enqueue_task_fair,
	.dequeue_task = dequeue_task_fair,
	.yield_task = yield_task_fair,
	.yield_to_task = yield_to_task_fair,
	.check_preempt_curr = check_preempt_wakeup,
	.pick_next_task = pick_next_task_fair,
	.put_prev_task = put_prev_task_fair,
	.select_task_rq = select_task_rq_fair,
	.migrate_task_rq = migrate_task_rq_fair,
	.set_cpus_allowed = set_cpus_allowed_common,
	.rq_online = rq_online_fair,
	.rq_offline = rq_offline_fair,
	.set_curr_task = set_curr_task_fair,
	.task_tick = task_tick_fair,
	.task_fork = task_fork_fair,
	.task_dead = task_dead_fair,
	.switched_from = switched_from_fair,
	.switched_to = switched_to_fair,
	.prio_changed = prio_changed_fair,
	.get_rr_interval = get_rr_interval_fair,
	.update_curr = update_curr_fair,
};

} /* extern "C" */
