// SPDX-License-Identifier: GPL-2.0
/*
 * Deadline bandwidth: reservations are admitted while the sum of admitted
 * bandwidths of a root domain stays within the global limit (the
 * real-time runtime over its period, 0.95 by default) times the domain's
 * active CPUs. Also the parameter checks and conversions of the deadline
 * attributes, and the checks that keep admitted bandwidth valid when the
 * limit or the active CPUs shrink.
 */
#include "sched.h"
#include <norva/errno.h>
#include <norva/rcupdate.h>
#include <norva/sched/deadline.h>
#include <norva/sched/rt.h>

extern "C" {

struct dl_bandwidth def_dl_bandwidth;

/* The three deadline flags a reservation keeps. */
static constexpr u64 DL_FLAGS_MASK = ATTR_RECLAIM | ATTR_DL_OVERRUN | ATTR_SPECIAL_DL;

void init_dl_bandwidth(struct dl_bandwidth *dl_b, u64 period, u64 runtime)
{
	raw_spin_lock_init(&dl_b->dl_runtime_lock);
	nv::guard<raw_spinlock_t> g(&dl_b->dl_runtime_lock);
	dl_b->dl_period = period;
	dl_b->dl_runtime = runtime;
}

void init_dl_bw(struct dl_bw *dl_b)
{
	u64 bw;

	{
		nv::guard<raw_spinlock_t> g(&def_dl_bandwidth.dl_runtime_lock);
		bw = global_rt_runtime() == RUNTIME_INF ? (u64)-1
							: to_ratio(global_rt_period(), global_rt_runtime());
	}
	raw_spin_lock_init(&dl_b->lock);
	nv::guard<raw_spinlock_t> g(&dl_b->lock);
	dl_b->bw = bw;
	dl_b->total_bw = 0;
}

void init_dl_rq_bw_ratio(struct dl_rq *dl_rq)
{
	if (global_rt_runtime() == RUNTIME_INF) {
		dl_rq->bw_ratio = 1 << 8;
		dl_rq->extra_bw = 1 << 20;
	} else {
		dl_rq->bw_ratio = to_ratio(global_rt_runtime(), global_rt_period()) >> 12;
		dl_rq->extra_bw = to_ratio(global_rt_period(), global_rt_runtime());
	}
}

struct dl_bw *dl_bw_of(int cpu)
{
	return &cpu_rq(cpu)->rd->dl_bw;
}

int dl_bw_cpus(int cpu)
{
	struct root_domain *rd = cpu_rq(cpu)->rd;
	unsigned int i;
	int cpus = 0;

	for_each_cpu_and(i, &rd->span, cpu_active_mask)
		cpus++;
	return cpus;
}

/* The root domain of dl_b: every root domain's bandwidth record is inside it. */
static struct root_domain *rd_of_dl_bw(struct dl_bw *dl_b)
{
	return container_of(dl_b, struct root_domain, dl_bw);
}

void __dl_add(struct dl_bw *dl_b, u64 tsk_bw, int cpus)
{
	struct root_domain *rd = rd_of_dl_bw(dl_b);
	unsigned int i;

	dl_b->total_bw += tsk_bw;
	for_each_cpu_and(i, &rd->span, cpu_active_mask)
		cpu_rq(i)->dl.extra_bw -= (u64)(s64)((s32)tsk_bw / cpus);
}

void __dl_sub(struct dl_bw *dl_b, u64 tsk_bw, int cpus)
{
	struct root_domain *rd = rd_of_dl_bw(dl_b);
	unsigned int i;

	dl_b->total_bw -= tsk_bw;
	for_each_cpu_and(i, &rd->span, cpu_active_mask)
		cpu_rq(i)->dl.extra_bw += (u64)(s64)((s32)tsk_bw / cpus);
}

bool __dl_overflow(struct dl_bw *dl_b, int cpus, u64 old_bw, u64 new_bw)
{
	return dl_b->bw != (u64)-1 && dl_b->bw * (u64)cpus < dl_b->total_bw - old_bw + new_bw;
}

bool __checkparam_dl(const struct sched_attr *attr)
{
	if (attr->sched_flags & ATTR_SPECIAL_DL)
		return true;
	if (attr->sched_deadline == 0)
		return false;
	/* Below the resolution of the overflow test. */
	if (attr->sched_runtime < (1ULL << 10))
		return false;
	/* The wrap-safe comparisons need bit 63 clear. */
	if ((attr->sched_deadline | attr->sched_period) & (1ULL << 63))
		return false;
	if (attr->sched_period && attr->sched_period < attr->sched_deadline)
		return false;
	return attr->sched_deadline >= attr->sched_runtime;
}

void __setparam_dl(struct task_struct *p, const struct sched_attr *attr)
{
	struct sched_dl_entity *dl_se = &p->dl;

	dl_se->dl_runtime = attr->sched_runtime;
	dl_se->dl_deadline = attr->sched_deadline;
	dl_se->dl_period = attr->sched_period ? attr->sched_period : dl_se->dl_deadline;
	dl_se->flags = (unsigned int)(attr->sched_flags & DL_FLAGS_MASK);
	dl_se->dl_bw = to_ratio(dl_se->dl_period, dl_se->dl_runtime);
	dl_se->dl_density = to_ratio(dl_se->dl_deadline, dl_se->dl_runtime);
}

void __getparam_dl(struct task_struct *p, struct sched_attr *attr)
{
	struct sched_dl_entity *dl_se = &p->dl;

	attr->sched_priority = p->rt_priority;
	attr->sched_runtime = dl_se->dl_runtime;
	attr->sched_deadline = dl_se->dl_deadline;
	attr->sched_period = dl_se->dl_period;
	attr->sched_flags &= ~DL_FLAGS_MASK;
	attr->sched_flags |= dl_se->flags;
}

void __dl_clear_params(struct task_struct *p)
{
	struct sched_dl_entity *dl_se = &p->dl;

	dl_se->dl_runtime = 0;
	dl_se->dl_deadline = 0;
	dl_se->dl_period = 0;
	dl_se->flags = 0;
	dl_se->dl_bw = 0;
	dl_se->dl_density = 0;
	dl_se->dl_throttled = 0;
	dl_se->dl_boosted = 0;
	dl_se->dl_yielded = 0;
	dl_se->dl_non_contending = 0;
	dl_se->dl_overrun = 0;
}

bool dl_param_changed(struct task_struct *p, const struct sched_attr *attr)
{
	struct sched_dl_entity *dl_se = &p->dl;

	return dl_se->dl_runtime != attr->sched_runtime ||
	       dl_se->dl_deadline != attr->sched_deadline ||
	       dl_se->dl_period != attr->sched_period ||
	       dl_se->flags != (attr->sched_flags & DL_FLAGS_MASK);
}

/* 0 when p may hold the reservation of attr under policy, -1 when it does not fit. */
int sched_dl_overflow(struct task_struct *p, int policy, const struct sched_attr *attr)
{
	int cpu = (int)task_cpu(p);
	struct dl_bw *dl_b = dl_bw_of(cpu);
	u64 period = attr->sched_period ? attr->sched_period : attr->sched_deadline;
	u64 runtime = attr->sched_runtime;
	u64 new_bw = dl_policy(policy) ? to_ratio(period, runtime) : 0;
	int cpus, err = -1;

	if (attr->sched_flags & ATTR_SPECIAL_DL)
		return 0;
	if (new_bw == p->dl.dl_bw && task_has_dl_policy(p))
		return 0;

	nv::guard<raw_spinlock_t> g(&dl_b->lock);
	cpus = dl_bw_cpus(cpu);
	if (dl_policy(policy) && !task_has_dl_policy(p) && !__dl_overflow(dl_b, cpus, 0, new_bw)) {
		/* Its old reservation still counts until its zero-lag time. */
		if (hrtimer_active(&p->dl.inactive_timer))
			__dl_sub(dl_b, p->dl.dl_bw, cpus);
		__dl_add(dl_b, new_bw, cpus);
		err = 0;
	} else if (dl_policy(policy) && task_has_dl_policy(p) &&
		   !__dl_overflow(dl_b, cpus, p->dl.dl_bw, new_bw)) {
		__dl_sub(dl_b, p->dl.dl_bw, cpus);
		__dl_add(dl_b, new_bw, cpus);
		dl_change_utilization(p, new_bw);
		err = 0;
	} else if (!dl_policy(policy) && task_has_dl_policy(p)) {
		/* Released at the zero-lag time by the class. */
		err = 0;
	}
	return err;
}

bool dl_cpu_busy(unsigned int cpu)
{
	struct dl_bw *dl_b;
	bool overflow;

	rcu_read_lock_sched();
	dl_b = dl_bw_of((int)cpu);
	{
		nv::guard<raw_spinlock_t, nv::irqsave> g(&dl_b->lock);
		overflow = __dl_overflow(dl_b, dl_bw_cpus((int)cpu), 0, 0);
	}
	rcu_read_unlock_sched();
	return overflow;
}

int sched_dl_global_validate(void)
{
	u64 new_bw = to_ratio(global_rt_period(), global_rt_runtime());
	unsigned int cpu;

	int ret = 0;

	for_each_possible_cpu(cpu) {
		struct dl_bw *dl_b;

		rcu_read_lock_sched();
		dl_b = dl_bw_of((int)cpu);
		{
			nv::guard<raw_spinlock_t, nv::irqsave> g(&dl_b->lock);
			if (new_bw * (u64)dl_bw_cpus((int)cpu) < dl_b->total_bw)
				ret = -EBUSY;
		}
		rcu_read_unlock_sched();
		if (ret)
			break;
	}
	return ret;
}

void sched_dl_do_global(void)
{
	u64 new_bw = (u64)-1;
	unsigned int cpu;

	{
		nv::guard<raw_spinlock_t, nv::irqsave> g(&def_dl_bandwidth.dl_runtime_lock);
		def_dl_bandwidth.dl_period = global_rt_period();
		def_dl_bandwidth.dl_runtime = global_rt_runtime();
	}
	if (global_rt_runtime() != RUNTIME_INF)
		new_bw = to_ratio(global_rt_period(), global_rt_runtime());
	for_each_possible_cpu(cpu) {
		struct dl_bw *dl_b;

		rcu_read_lock_sched();
		dl_b = dl_bw_of((int)cpu);
		{
			nv::guard<raw_spinlock_t, nv::irqsave> g(&dl_b->lock);
			dl_b->bw = new_bw;
		}
		rcu_read_unlock_sched();
		init_dl_rq_bw_ratio(&cpu_rq(cpu)->dl);
	}
}

} /* extern "C" */
