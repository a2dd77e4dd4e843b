// SPDX-License-Identifier: GPL-2.0
/*
 * Per-entity load tracking. Each fair entity, each fair queue and the
 * real-time and deadline activity of each CPU keep decaying sums of the
 * time they were runnable and running; the averages are the sums divided
 * by what an always-busy source would have reached. The sums are exact
 * integers; decay is a table look-up, a shift and a 64x32-bit multiply.
 *
 * The fair side keeps a queue's sums equal to the sum of its entities'
 * (attach adds an entity, detach and removal subtract it, never below 0).
 * Task groups are not built: every queue is its CPU's root queue, so there
 * is no group total to update and no ancestor to propagate into.
 */
#include "pelt.h"
#include <norva/math64.h>
#include <norva/string.h>

extern "C" {

/* Entry n is 2^32 * y^n, y^32 = 1/2. */
const u32 runnable_avg_yN_inv[LOAD_AVG_PERIOD] = {
	0xffffffff, 0xfa83b2da, 0xf5257d14, 0xefe4b99a, 0xeac0c6e6, 0xe5b906e6, 0xe0ccdeeb, 0xdbfbb796,
	0xd744fcc9, 0xd2a81d91, 0xce248c14, 0xc9b9bd85, 0xc5672a10, 0xc12c4cc9, 0xbd08a39e, 0xb8fbaf46,
	0xb504f333, 0xb123f581, 0xad583ee9, 0xa9a15ab4, 0xa5fed6a9, 0xa2704302, 0x9ef5325f, 0x9b8d39b9,
	0x9837f050, 0x94f4efa8, 0x91c3d373, 0x8ea4398a, 0x8b95c1e3, 0x88980e80, 0x85aac367, 0x82cd8698,
};

/* val * y^n; anything older than 63 half-lives is gone. */
u64 decay_load(u64 val, u64 n)
{
	if (unlikely(n > LOAD_AVG_PERIOD * 63))
		return 0;
	u32 local_n = (u32)n;
	if (unlikely(local_n >= LOAD_AVG_PERIOD)) {
		val >>= local_n / LOAD_AVG_PERIOD;
		local_n %= LOAD_AVG_PERIOD;
	}
	return mul_u64_u32_shr(val, runnable_avg_yN_inv[local_n], 32);
}

/*
 * The contribution of an update that crosses period boundaries: d1, the
 * rest of the old period, decayed by periods; the periods - 1 full periods
 * in between (1024 each, decayed); d3, the start of the current period.
 */
u32 __accumulate_pelt_segments(u64 periods, u32 d1, u32 d3)
{
	u32 c1 = (u32)decay_load((u64)d1, periods);
	u32 c2 = PELT_DIVIDER_BASE - (u32)decay_load(LOAD_AVG_MAX, periods);

	return c1 + c2 + d3;
}

static u32 accumulate_sum(u64 delta, int cpu, struct sched_avg *sa, unsigned long load,
			  unsigned long runnable, int running)
{
	unsigned long scale_freq = arch_scale_freq_capacity(cpu);
	unsigned long scale_cpu = arch_scale_cpu_capacity(cpu);
	u32 contrib = (u32)delta;
	u64 periods;

	delta += sa->period_contrib;
	periods = delta / PELT_PERIOD;
	if (periods) {
		sa->load_sum = decay_load(sa->load_sum, periods);
		sa->runnable_load_sum = decay_load(sa->runnable_load_sum, periods);
		sa->util_sum = (u32)decay_load((u64)sa->util_sum, periods);
		delta %= PELT_PERIOD;
		contrib = __accumulate_pelt_segments(periods, PELT_PERIOD - sa->period_contrib, (u32)delta);
	}
	sa->period_contrib = (u32)delta;
	contrib = (u32)((contrib * (u64)scale_freq) >> SCHED_CAPACITY_SHIFT);
	if (load)
		sa->load_sum += (u64)load * contrib;
	if (runnable)
		sa->runnable_load_sum += (u64)runnable * contrib;
	if (running)
		sa->util_sum += contrib * (u32)scale_cpu;
	return (u32)periods;
}

/*
 * Ages sa to now. The part of the elapsed time below 1024 ns stays in
 * last_update_time for the next update. Returns 1 when a period boundary
 * was crossed (the averages are then due to be recomputed).
 */
int ___update_load_sum(u64 now, int cpu, struct sched_avg *sa, unsigned long load,
		       unsigned long runnable, int running)
{
	s64 sdelta = (s64)(now - sa->last_update_time);
	u64 delta;

	if (sdelta < 0) {
		/* The clock went backwards: start again from now. */
		sa->last_update_time = now;
		return 0;
	}
	delta = (u64)sdelta >> 10;
	if (!delta)
		return 0;
	sa->last_update_time += delta << 10;
	if (!load)
		runnable = running = 0;
	return accumulate_sum(delta, cpu, sa, load, runnable, running) ? 1 : 0;
}

void ___update_load_avg(struct sched_avg *sa, unsigned long load, unsigned long runnable)
{
	u32 divider = PELT_DIVIDER_BASE + sa->period_contrib;

	sa->load_avg = (unsigned long)div64_u64((u64)load * sa->load_sum, divider);
	sa->runnable_load_avg = (unsigned long)div64_u64((u64)runnable * sa->runnable_load_sum, divider);
	WRITE_ONCE(sa->util_avg, sa->util_sum / divider);
}

/* The task's averages changed: its stored utilisation estimate is stale. */
static void cfs_se_util_change(struct sched_avg *avg)
{
	unsigned int enqueued;

	if (!sched_feat(UTIL_EST))
		return;
	enqueued = avg->util_est.enqueued;
	if (!(enqueued & UTIL_AVG_UNCHANGED))
		return;
	WRITE_ONCE(avg->util_est.enqueued, enqueued & ~UTIL_AVG_UNCHANGED);
}

int __update_load_avg_blocked_se(u64 now, int cpu, struct sched_entity *se)
{
	if (entity_is_task(se))
		se->runnable_weight = se->load.weight;
	if (___update_load_sum(now, cpu, &se->avg, 0, 0, 0)) {
		___update_load_avg(&se->avg, se->load.weight, se->runnable_weight);
		return 1;
	}
	return 0;
}

int __update_load_avg_se(u64 now, int cpu, struct cfs_rq *cfs_rq, struct sched_entity *se)
{
	if (entity_is_task(se))
		se->runnable_weight = se->load.weight;
	if (___update_load_sum(now, cpu, &se->avg, !!se->on_rq, !!se->on_rq, cfs_rq->curr == se)) {
		___update_load_avg(&se->avg, se->load.weight, se->runnable_weight);
		cfs_se_util_change(&se->avg);
		return 1;
	}
	return 0;
}

int __update_load_avg_cfs_rq(u64 now, int cpu, struct cfs_rq *cfs_rq)
{
	if (___update_load_sum(now, cpu, &cfs_rq->avg, cfs_rq->load.weight, cfs_rq->runnable_weight,
			       cfs_rq->curr != NULL)) {
		___update_load_avg(&cfs_rq->avg, 1, 1);
		return 1;
	}
	return 0;
}

static int update_class_avg(u64 now, struct rq *rq, struct sched_avg *sa, int running)
{
	if (___update_load_sum(now, cpu_of(rq), sa, (unsigned long)running, (unsigned long)running,
			       running)) {
		___update_load_avg(sa, 1, 1);
		return 1;
	}
	return 0;
}

int update_rt_rq_load_avg(u64 now, struct rq *rq, int running)
{
	return update_class_avg(now, rq, &rq->avg_rt, running);
}

int update_dl_rq_load_avg(u64 now, struct rq *rq, int running)
{
	return update_class_avg(now, rq, &rq->avg_dl, running);
}

/* The fair side. */

} /* extern "C" */

/* *ptr -= val, stopping at 0 instead of wrapping. */
template <typename T, typename V>
static inline void sub_positive(T *ptr, V val)
{
	T var = READ_ONCE(*ptr);
	T res = var - (T)val;

	if (res > var)
		res = 0;
	WRITE_ONCE(*ptr, res);
}

/* *ptr += a signed val, stopping at 0 when val is negative. */
template <typename T, typename V>
static inline void add_positive(T *ptr, V val)
{
	T var = READ_ONCE(*ptr);
	T res = var + (T)val;

	if (val < 0 && res > var)
		res = 0;
	WRITE_ONCE(*ptr, res);
}

extern "C" {

/* Bandwidth throttling is not built: the task clock runs unfrozen. */
u64 cfs_rq_clock_task(struct cfs_rq *cfs_rq)
{
	return rq_clock_task(rq_of(cfs_rq));
}

void cfs_rq_util_change(struct cfs_rq *cfs_rq, int flags)
{
	struct rq *rq = rq_of(cfs_rq);

	if (&rq->cfs == cfs_rq || (flags & UTILF_MIGRATION))
		cpufreq_update_util(rq, (unsigned int)flags);
}

/* Records a runnable-sum change for the group entity that owns cfs_rq. */
static inline void add_tg_cfs_propagate(struct cfs_rq *cfs_rq, long runnable_sum)
{
	cfs_rq->propagate = 1;
	cfs_rq->prop_runnable_sum += runnable_sum;
}

/*
 * A group's total load: root queues contribute to no group, and without
 * task groups every queue is a root queue.
 */
void update_tg_load_avg(struct cfs_rq *cfs_rq, int force)
{
}

void enqueue_load_avg(struct cfs_rq *cfs_rq, struct sched_entity *se)
{
	cfs_rq->avg.load_avg += se->avg.load_avg;
	cfs_rq->avg.load_sum += (u64)se->load.weight * se->avg.load_sum;
}

void dequeue_load_avg(struct cfs_rq *cfs_rq, struct sched_entity *se)
{
	sub_positive(&cfs_rq->avg.load_avg, se->avg.load_avg);
	sub_positive(&cfs_rq->avg.load_sum, (u64)se->load.weight * se->avg.load_sum);
}

void enqueue_runnable_load_avg(struct cfs_rq *cfs_rq, struct sched_entity *se)
{
	cfs_rq->runnable_weight += se->runnable_weight;
	cfs_rq->avg.runnable_load_avg += se->avg.runnable_load_avg;
	cfs_rq->avg.runnable_load_sum += (u64)se->runnable_weight * se->avg.runnable_load_sum;
}

void dequeue_runnable_load_avg(struct cfs_rq *cfs_rq, struct sched_entity *se)
{
	cfs_rq->runnable_weight -= se->runnable_weight;
	sub_positive(&cfs_rq->avg.runnable_load_avg, se->avg.runnable_load_avg);
	sub_positive(&cfs_rq->avg.runnable_load_sum, (u64)se->runnable_weight * se->avg.runnable_load_sum);
}

/* The group entity takes its group queue's utilisation. */
static void update_tg_cfs_util(struct cfs_rq *cfs_rq, struct sched_entity *se, struct cfs_rq *gcfs_rq)
{
	long delta = (long)(gcfs_rq->avg.util_avg - se->avg.util_avg);

	if (!delta)
		return;
	se->avg.util_avg = gcfs_rq->avg.util_avg;
	se->avg.util_sum = (u32)(se->avg.util_avg * LOAD_AVG_MAX);
	add_positive(&cfs_rq->avg.util_avg, delta);
	cfs_rq->avg.util_sum = (u32)(cfs_rq->avg.util_avg * LOAD_AVG_MAX);
}

/* The group entity's runnable load from the sum its group queue gained or lost. */
static void update_tg_cfs_runnable(struct cfs_rq *cfs_rq, struct sched_entity *se,
				   struct cfs_rq *gcfs_rq)
{
	s64 runnable_sum = gcfs_rq->prop_runnable_sum;
	s64 running_sum, load_sum, delta_sum, runnable_load_sum;
	long delta_avg;
	unsigned long load_avg, runnable_load_avg;

	if (!runnable_sum)
		return;
	gcfs_rq->prop_runnable_sum = 0;
	if (runnable_sum >= 0) {
		runnable_sum += (s64)se->avg.load_sum;
		if (runnable_sum > LOAD_AVG_MAX)
			runnable_sum = LOAD_AVG_MAX;
	} else {
		/* Estimate the group's unweighted sum from its weighted one. */
		u64 l = gcfs_rq->load.weight ? div64_u64(gcfs_rq->avg.load_sum, gcfs_rq->load.weight) : 0;

		runnable_sum = (s64)(se->avg.load_sum < l ? se->avg.load_sum : l);
	}
	running_sum = se->avg.util_sum / arch_scale_cpu_capacity(cpu_of(rq_of(cfs_rq)));
	if (running_sum > runnable_sum)
		runnable_sum = running_sum;

	load_sum = (s64)se->load.weight * runnable_sum;
	load_avg = (unsigned long)div64_u64((u64)load_sum, LOAD_AVG_MAX);
	delta_sum = load_sum - (s64)se->load.weight * (s64)se->avg.load_sum;
	delta_avg = (long)(load_avg - se->avg.load_avg);
	se->avg.load_sum = (u64)runnable_sum;
	se->avg.load_avg = load_avg;
	add_positive(&cfs_rq->avg.load_avg, delta_avg);
	add_positive(&cfs_rq->avg.load_sum, delta_sum);

	runnable_load_sum = (s64)se->runnable_weight * runnable_sum;
	runnable_load_avg = (unsigned long)div64_u64((u64)runnable_load_sum, LOAD_AVG_MAX);
	delta_sum = runnable_load_sum - (s64)se->load.weight * (s64)se->avg.runnable_load_sum;
	delta_avg = (long)(runnable_load_avg - se->avg.runnable_load_avg);
	se->avg.runnable_load_sum = (u64)runnable_sum;
	se->avg.runnable_load_avg = runnable_load_avg;
	if (se->on_rq) {
		add_positive(&cfs_rq->avg.runnable_load_avg, delta_avg);
		add_positive(&cfs_rq->avg.runnable_load_sum, delta_sum);
	}
}

int propagate_entity_load_avg(struct sched_entity *se)
{
	struct cfs_rq *cfs_rq, *gcfs_rq;

	if (entity_is_task(se))
		return 0;
	gcfs_rq = se->my_q;
	if (!gcfs_rq->propagate)
		return 0;
	gcfs_rq->propagate = 0;
	cfs_rq = se->cfs_rq;
	add_tg_cfs_propagate(cfs_rq, gcfs_rq->prop_runnable_sum);
	update_tg_cfs_util(cfs_rq, se, gcfs_rq);
	update_tg_cfs_runnable(cfs_rq, se, gcfs_rq);
	return 1;
}

int update_cfs_rq_load_avg(u64 now, struct cfs_rq *cfs_rq) __no_thread_safety_analysis /* the removed load is taken under a lock of another queue */
{
	struct sched_avg *sa = &cfs_rq->avg;
	int decayed = 0;

	if (cfs_rq->removed.nr) {
		u32 divider = PELT_DIVIDER_BASE + sa->period_contrib;
		unsigned long removed_load, removed_util, removed_runnable_sum;

		{
			nv::guard<raw_spinlock_t> g(&cfs_rq->removed.lock);
			removed_util = cfs_rq->removed.util_avg;
			removed_load = cfs_rq->removed.load_avg;
			removed_runnable_sum = cfs_rq->removed.runnable_sum;
			cfs_rq->removed.util_avg = 0;
			cfs_rq->removed.load_avg = 0;
			cfs_rq->removed.runnable_sum = 0;
			cfs_rq->removed.nr = 0;
		}

		sub_positive(&sa->load_avg, removed_load);
		sub_positive(&sa->load_sum, (u64)removed_load * divider);
		sub_positive(&sa->util_avg, removed_util);
		sub_positive(&sa->util_sum, removed_util * divider);
		add_tg_cfs_propagate(cfs_rq, -(long)removed_runnable_sum);
		decayed = 1;
	}
	decayed |= __update_load_avg_cfs_rq(now, cpu_of(rq_of(cfs_rq)), cfs_rq);
	smp_wmb();
	cfs_rq->load_last_update_time_copy = sa->last_update_time;
	if (decayed)
		cfs_rq_util_change(cfs_rq, 0);
	return decayed;
}

void attach_entity_load_avg(struct cfs_rq *cfs_rq, struct sched_entity *se, int flags)
{
	u32 divider = PELT_DIVIDER_BASE + cfs_rq->avg.period_contrib;

	/* The entity joins the queue's window: same time, same partial period. */
	se->avg.last_update_time = cfs_rq->avg.last_update_time;
	se->avg.period_contrib = cfs_rq->avg.period_contrib;
	se->avg.util_sum = (u32)(se->avg.util_avg * divider);
	se->avg.load_sum = divider;
	if (se->load.weight)
		se->avg.load_sum = div64_u64((u64)se->avg.load_avg * divider, se->load.weight);
	se->avg.runnable_load_sum = se->avg.load_sum;

	enqueue_load_avg(cfs_rq, se);
	cfs_rq->avg.util_avg += se->avg.util_avg;
	cfs_rq->avg.util_sum += se->avg.util_sum;
	add_tg_cfs_propagate(cfs_rq, (long)se->avg.load_sum);
	cfs_rq_util_change(cfs_rq, flags);
}

void detach_entity_load_avg(struct cfs_rq *cfs_rq, struct sched_entity *se)
{
	dequeue_load_avg(cfs_rq, se);
	sub_positive(&cfs_rq->avg.util_avg, se->avg.util_avg);
	sub_positive(&cfs_rq->avg.util_sum, se->avg.util_sum);
	add_tg_cfs_propagate(cfs_rq, -(long)se->avg.load_sum);
	cfs_rq_util_change(cfs_rq, 0);
}

void update_load_avg(struct cfs_rq *cfs_rq, struct sched_entity *se, int options)
{
	u64 now = cfs_rq_clock_task(cfs_rq);
	int decayed;

	if (se->avg.last_update_time && !(options & LA_SKIP_AGE))
		__update_load_avg_se(now, cpu_of(rq_of(cfs_rq)), cfs_rq, se);
	decayed = update_cfs_rq_load_avg(now, cfs_rq);
	decayed |= propagate_entity_load_avg(se);
	if (!se->avg.last_update_time && (options & LA_ATTACH)) {
		/* New or migrated: attach with the queue's window. */
		attach_entity_load_avg(cfs_rq, se, UTILF_MIGRATION);
		update_tg_load_avg(cfs_rq, 0);
	} else if (decayed && (options & LA_GROUP)) {
		update_tg_load_avg(cfs_rq, 0);
	}
}

/*
 * Every ancestor takes the change (no ancestors exist without task
 * groups; bandwidth throttling is not built, so none is throttled).
 */
void propagate_entity_cfs_rq(struct sched_entity *se)
{
	for (se = se->parent; se; se = se->parent)
		update_load_avg(se->cfs_rq, se, LA_GROUP);
}

void attach_entity_cfs_rq(struct sched_entity *se)
{
	struct cfs_rq *cfs_rq = se->cfs_rq;

	se->depth = se->parent ? se->parent->depth + 1 : 0;
	update_load_avg(cfs_rq, se, sched_feat(ATTACH_AGE_LOAD) ? 0 : LA_SKIP_AGE);
	attach_entity_load_avg(cfs_rq, se, 0);
	update_tg_load_avg(cfs_rq, 0);
	propagate_entity_cfs_rq(se);
}

void detach_entity_cfs_rq(struct sched_entity *se)
{
	struct cfs_rq *cfs_rq = se->cfs_rq;

	update_load_avg(cfs_rq, se, 0);
	detach_entity_load_avg(cfs_rq, se);
	update_tg_load_avg(cfs_rq, 0);
	propagate_entity_cfs_rq(se);
}

/*
 * Whether p's vruntime is already relative to its queue: queued or
 * migrating, never run, or waking through a remote wake-up list.
 */
static bool vruntime_normalized(struct task_struct *p)
{
	if (p->on_rq)
		return true;
	if (!p->se.sum_exec_runtime)
		return true;
	return p->state == ST_WAKING && p->sched_remote_wakeup;
}

void detach_task_cfs_rq(struct task_struct *p)
{
	struct sched_entity *se = &p->se;
	struct cfs_rq *cfs_rq = se->cfs_rq;

	if (!vruntime_normalized(p)) {
		/* A sleeper leaving the class keeps its credit, relative to the queue. */
		place_entity(cfs_rq, se, 0);
		se->vruntime -= cfs_rq->min_vruntime;
	}
	detach_entity_cfs_rq(se);
}

void attach_task_cfs_rq(struct task_struct *p)
{
	struct sched_entity *se = &p->se;
	struct cfs_rq *cfs_rq = se->cfs_rq;

	attach_entity_cfs_rq(se);
	if (!vruntime_normalized(p))
		se->vruntime += cfs_rq->min_vruntime;
}

/* The queue's last_update_time without its lock (value, barrier, copy). */
static u64 cfs_rq_last_update_time(struct cfs_rq *cfs_rq)
{
	u64 last_update_time, copy;

	do {
		copy = READ_ONCE(cfs_rq->load_last_update_time_copy);
		smp_rmb();
		last_update_time = READ_ONCE(cfs_rq->avg.last_update_time);
	} while (last_update_time != copy);
	return last_update_time;
}

void sync_entity_load_avg(struct sched_entity *se)
{
	struct cfs_rq *cfs_rq = se->cfs_rq;

	__update_load_avg_blocked_se(cfs_rq_last_update_time(cfs_rq), cpu_of(rq_of(cfs_rq)), se);
}

/* Hands se's load to its queue's owner, to be subtracted at its next update. */
void remove_entity_load_avg(struct sched_entity *se)
{
	struct cfs_rq *cfs_rq = se->cfs_rq;

	sync_entity_load_avg(se);
	nv::guard<raw_spinlock_t, nv::irqsave> g(&cfs_rq->removed.lock);
	cfs_rq->removed.nr++;
	cfs_rq->removed.util_avg += se->avg.util_avg;
	cfs_rq->removed.load_avg += se->avg.load_avg;
	cfs_rq->removed.runnable_sum += (unsigned long)se->avg.load_sum;
}

/* A new task starts with its full weight as load and no utilisation. */
void init_entity_runnable_average(struct sched_entity *se)
{
	memset(&se->avg, 0, sizeof(se->avg));
	if (entity_is_task(se))
		se->avg.load_avg = se->avg.runnable_load_avg = se->load.weight;
	se->runnable_weight = se->load.weight;
}

/*
 * A new task's initial utilisation: its weight's share of the queue's
 * utilisation, at most half the capacity the queue leaves unused.
 */
void post_init_entity_util_avg(struct sched_entity *se)
{
	struct cfs_rq *cfs_rq = se->cfs_rq;
	struct sched_avg *sa = &se->avg;
	long cpu_scale = (long)arch_scale_cpu_capacity(cpu_of(rq_of(cfs_rq)));
	long cap = (cpu_scale - (long)cfs_rq->avg.util_avg) / 2;

	if (cap > 0) {
		if (cfs_rq->avg.util_avg) {
			unsigned long util = (unsigned long)div64_u64(
				(u64)cfs_rq->avg.util_avg * se->load.weight, (u64)cfs_rq->avg.load_avg + 1);

			sa->util_avg = min(util, (unsigned long)cap);
		} else {
			sa->util_avg = (unsigned long)cap;
		}
	}
	if (entity_is_task(se) && task_of(se)->sched_class != &fair_sched_class) {
		/* Created in another class: attached when it switches to this one. */
		se->avg.last_update_time = cfs_rq_clock_task(cfs_rq);
		return;
	}
	attach_entity_cfs_rq(se);
}

static inline unsigned long task_util(struct task_struct *p)
{
	return READ_ONCE(p->se.avg.util_avg);
}

static inline unsigned long _task_util_est(struct task_struct *p)
{
	unsigned int ewma = READ_ONCE(p->se.avg.util_est.ewma);
	unsigned int enqueued = READ_ONCE(p->se.avg.util_est.enqueued);

	return max(ewma, enqueued);
}

void util_est_enqueue(struct cfs_rq *cfs_rq, struct task_struct *p)
{
	unsigned int enqueued;

	if (!sched_feat(UTIL_EST))
		return;
	enqueued = cfs_rq->avg.util_est.enqueued;
	enqueued += (unsigned int)(_task_util_est(p) | UTIL_AVG_UNCHANGED);
	WRITE_ONCE(cfs_rq->avg.util_est.enqueued, enqueued);
}

/* Within margin of 0: -margin < diff < margin. */
static inline bool within_margin(int diff, int margin)
{
	return (unsigned int)(diff + margin - 1) < (unsigned int)(2 * margin - 1);
}

void util_est_dequeue(struct cfs_rq *cfs_rq, struct task_struct *p, bool task_sleep)
{
	unsigned int enqueued, est;
	struct util_est ue;
	int last_ewma_diff;

	if (!sched_feat(UTIL_EST))
		return;
	enqueued = cfs_rq->avg.util_est.enqueued;
	est = (unsigned int)(_task_util_est(p) | UTIL_AVG_UNCHANGED);
	enqueued -= min(enqueued, est);
	WRITE_ONCE(cfs_rq->avg.util_est.enqueued, enqueued);

	/* Only a task going to sleep teaches the estimate. */
	if (!task_sleep)
		return;
	ue = p->se.avg.util_est;
	if (ue.enqueued & UTIL_AVG_UNCHANGED)
		return;
	ue.enqueued = (unsigned int)(task_util(p) | UTIL_AVG_UNCHANGED);
	last_ewma_diff = (int)(ue.enqueued - ue.ewma);
	if (within_margin(last_ewma_diff, (int)UTIL_EST_MARGIN))
		return;
	ue.ewma <<= UTIL_EST_WEIGHT_SHIFT;
	ue.ewma += (unsigned int)last_ewma_diff;
	ue.ewma >>= UTIL_EST_WEIGHT_SHIFT;
	p->se.avg.util_est = ue;
}

} /* extern "C" */
