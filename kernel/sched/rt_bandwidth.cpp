// SPDX-License-Identifier: GPL-2.0
/*
 * Real-time bandwidth: real-time tasks may use at most the runtime (950 ms
 * by default) of every period (1 s) on each CPU. The running task's time is
 * charged to its CPU's queue; a queue over budget is throttled (left out
 * of the run queue's count, so the fair class runs) until the period timer
 * replenishes it. A CPU over budget first borrows unused budget from the
 * other online CPUs (RT_RUNTIME_SHARE; no root domains are built, so all
 * online CPUs form one).
 */
#include "sched.h"
#include <norva/init.h>
#include <norva/printk.h>
#include <norva/sched/rt.h>

extern "C" {

unsigned int sysctl_sched_rt_period = 1000000;
int sysctl_sched_rt_runtime = 950000;
struct rt_bandwidth def_rt_bandwidth;

u64 global_rt_period(void)
{
	return (u64)sysctl_sched_rt_period * NSEC_PER_USEC;
}

u64 global_rt_runtime(void)
{
	if (sysctl_sched_rt_runtime < 0)
		return RUNTIME_INF;
	return (u64)sysctl_sched_rt_runtime * NSEC_PER_USEC;
}

/* Deadline run time counts against the real-time budget while the period timer runs. */
bool sched_rt_bandwidth_account(struct rt_rq *rt_rq) __no_thread_safety_analysis /* a racy read of the global runtime */
{
	return hrtimer_active(&def_rt_bandwidth.rt_period_timer) ||
	       rt_rq->rt_time < def_rt_bandwidth.rt_runtime;
}

/* runtime / period with 20 fraction bits. */
unsigned long to_ratio(u64 period, u64 runtime)
{
	if (runtime == RUNTIME_INF)
		return 1UL << 20;
	if (period == 0)
		return 0;
	return (unsigned long)div64_u64(runtime << 20, period);
}

static enum hrtimer_restart sched_rt_period_timer(struct hrtimer *timer);

void init_rt_bandwidth(struct rt_bandwidth *rt_b, u64 period, u64 runtime)
	__no_thread_safety_analysis /* before the timer runs */
{
	rt_b->rt_period = (ktime_t)period;
	rt_b->rt_runtime = runtime;
	raw_spin_lock_init(&rt_b->rt_runtime_lock);
	hrtimer_init(&rt_b->rt_period_timer, CLOCK_MONOTONIC, HRTIMER_MODE_REL);
	rt_b->rt_period_timer.function = sched_rt_period_timer;
}

static void do_start_rt_bandwidth(struct rt_bandwidth *rt_b)
{
	nv::guard<raw_spinlock_t> g(&rt_b->rt_runtime_lock);

	if (!rt_b->rt_period_active) {
		rt_b->rt_period_active = 1;
		/* A past expiry moves to just after now; the callback then starts a fresh period. */
		hrtimer_forward_now(&rt_b->rt_period_timer, 0);
		hrtimer_start_expires(&rt_b->rt_period_timer, HRTIMER_MODE_ABS_PINNED);
	}
}

void start_rt_bandwidth(struct rt_bandwidth *rt_b) __no_thread_safety_analysis /* a racy look at a word */
{
	if (!rt_bandwidth_enabled() || READ_ONCE(rt_b->rt_runtime) == RUNTIME_INF)
		return;
	do_start_rt_bandwidth(rt_b);
}

/*
 * Borrows unused budget from the other online CPUs, a share of each
 * lender's spare per call, up to a full period.
 */
static void do_balance_runtime(struct rt_rq *rt_rq) __no_thread_safety_analysis /* one lender's lock at a time, inside the global lock */
{
	struct rq *rq = container_of(rt_rq, struct rq, rt);
	unsigned int weight = num_online_cpus(), i;
	u64 rt_period;

	nv::guard<raw_spinlock_t> g(&def_rt_bandwidth.rt_runtime_lock);
	rt_period = (u64)def_rt_bandwidth.rt_period;
	for_each_cpu(i, cpu_online_mask) {
		struct rt_rq *iter = &cpu_rq(i)->rt;
		s64 diff;

		if ((int)i == rq->cpu)
			continue;
		raw_spin_lock(&iter->rt_runtime_lock);
		if (iter->rt_runtime == RUNTIME_INF)
			goto next;
		diff = (s64)(iter->rt_runtime - iter->rt_time);
		if (diff > 0) {
			diff = (s64)div_u64((u64)diff, weight);
			if (rt_rq->rt_runtime + (u64)diff > rt_period)
				diff = (s64)(rt_period - rt_rq->rt_runtime);
			iter->rt_runtime -= (u64)diff;
			rt_rq->rt_runtime += (u64)diff;
			if (rt_rq->rt_runtime == rt_period) {
				raw_spin_unlock(&iter->rt_runtime_lock);
				break;
			}
		}
next:
		raw_spin_unlock(&iter->rt_runtime_lock);
	}
}

/* rt_rq's rt_runtime_lock held on entry and on return. */
static void balance_runtime(struct rt_rq *rt_rq) __requires(rt_rq->rt_runtime_lock)
	__no_thread_safety_analysis /* dropped around the borrowing */
{
	if (!sched_feat(RT_RUNTIME_SHARE))
		return;
	if (rt_rq->rt_time > rt_rq->rt_runtime) {
		raw_spin_unlock(&rt_rq->rt_runtime_lock);
		do_balance_runtime(rt_rq);
		raw_spin_lock(&rt_rq->rt_runtime_lock);
	}
}

static bool sched_rt_runtime_exceeded(struct rt_rq *rt_rq) __requires(rt_rq->rt_runtime_lock)
	__no_thread_safety_analysis /* the global values are read racily, as words */
{
	u64 runtime = rt_rq->rt_runtime;

	if (rt_rq->rt_throttled)
		return true;
	/* A budget covering the whole period never throttles. */
	if (runtime >= (u64)def_rt_bandwidth.rt_period)
		return false;
	balance_runtime(rt_rq);
	runtime = rt_rq->rt_runtime;
	if (runtime == RUNTIME_INF)
		return false;
	if (rt_rq->rt_time > runtime) {
		if (def_rt_bandwidth.rt_runtime) {
			static bool once;

			rt_rq->rt_throttled = 1;
			if (!once) {
				once = true;
				printk_deferred("sched: RT throttling activated\n");
			}
		} else {
			/* A boosted task's time under a zero budget is discarded. */
			rt_rq->rt_time = 0;
		}
		if (rt_rq->rt_throttled) {
			dequeue_top_rt_rq(rt_rq);
			return true;
		}
	}
	return false;
}

void rt_rq_charge(struct rq *rq, u64 delta)
{
	struct rt_rq *rt_rq = &rq->rt;
	bool exceeded;

	if (!rt_bandwidth_enabled())
		return;
	{
		nv::guard<raw_spinlock_t> g(&rt_rq->rt_runtime_lock);

		if (rt_rq->rt_runtime == RUNTIME_INF)
			return;
		rt_rq->rt_time += delta;
		exceeded = sched_rt_runtime_exceeded(rt_rq);
		if (exceeded)
			resched_curr(rq);
	}
	/* The period timer may have stopped while no real-time task ran. */
	if (exceeded)
		do_start_rt_bandwidth(&def_rt_bandwidth);
}

/* Replenishes every online CPU by overrun periods; 1 when nothing needs the timer. */
static int do_sched_rt_period_timer(struct rt_bandwidth *rt_b, int overrun)
	__no_thread_safety_analysis /* each CPU's locks in turn */
{
	bool idle = true, throttled = false;
	unsigned int i;

	for_each_cpu(i, cpu_online_mask) {
		struct rq *rq = cpu_rq(i);
		struct rt_rq *rt_rq = &rq->rt;
		bool enqueue = false, skip;

		raw_spin_lock(&rt_rq->rt_runtime_lock);
		if (!sched_feat(RT_RUNTIME_SHARE) && rt_rq->rt_runtime != RUNTIME_INF)
			rt_rq->rt_runtime = rt_b->rt_runtime;
		skip = !rt_rq->rt_time && !rt_rq->rt_nr_running;
		raw_spin_unlock(&rt_rq->rt_runtime_lock);
		if (skip)
			continue;

		struct rq_flags rf;

		rq_lock(rq, &rf);
		update_rq_clock(rq);
		if (rt_rq->rt_time) {
			u64 runtime, used;

			raw_spin_lock(&rt_rq->rt_runtime_lock);
			if (rt_rq->rt_throttled)
				balance_runtime(rt_rq);
			runtime = rt_rq->rt_runtime;
			used = rt_rq->rt_time;
			rt_rq->rt_time = used - min_t(u64, used, (u64)overrun * runtime);
			if (rt_rq->rt_throttled && rt_rq->rt_time < runtime) {
				rt_rq->rt_throttled = 0;
				enqueue = true;
				/* Time spent idle meanwhile is not run time. */
				if (rt_rq->rt_nr_running && rq->curr == rq->idle)
					rq->clock_update_flags &= ~RQCF_REQ_SKIP;
			}
			if (rt_rq->rt_time || rt_rq->rt_nr_running)
				idle = false;
			raw_spin_unlock(&rt_rq->rt_runtime_lock);
		} else if (rt_rq->rt_nr_running) {
			idle = false;
			if (!rt_rq->rt_throttled)
				enqueue = true;
		}
		if (rt_rq->rt_throttled)
			throttled = true;
		if (enqueue && rt_rq->rt_nr_running) {
			enqueue_top_rt_rq(rt_rq);
			resched_curr(rq);
		}
		rq_unlock(rq, &rf);
	}
	if (!throttled && (!rt_bandwidth_enabled() || rt_b->rt_runtime == RUNTIME_INF))
		return 1;
	return idle;
}

static enum hrtimer_restart sched_rt_period_timer(struct hrtimer *timer)
	__no_thread_safety_analysis /* the global lock is dropped around each replenishment */
{
	struct rt_bandwidth *rt_b = container_of(timer, struct rt_bandwidth, rt_period_timer);
	int idle = 0;

	raw_spin_lock(&rt_b->rt_runtime_lock);
	for (;;) {
		int overrun = (int)hrtimer_forward_now(timer, rt_b->rt_period);

		if (!overrun)
			break;
		raw_spin_unlock(&rt_b->rt_runtime_lock);
		idle = do_sched_rt_period_timer(rt_b, overrun);
		raw_spin_lock(&rt_b->rt_runtime_lock);
	}
	if (idle)
		rt_b->rt_period_active = 0;
	raw_spin_unlock(&rt_b->rt_runtime_lock);
	return idle ? HRTIMER_NORESTART : HRTIMER_RESTART;
}

} /* extern "C" */
