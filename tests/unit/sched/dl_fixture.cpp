// SPDX-License-Identifier: GPL-2.0
/*
 * The deadline tests' side of the kernel: entities set up from plain
 * numbers, and the bandwidth records of CPU 0's root domain.
 */
#include "../../../kernel/sched/sched.h"
#include "dl_host.h"

extern "C" {

static struct sched_dl_entity fx_dl_se(const struct fx_dl *d)
{
	struct sched_dl_entity se = {};

	se.dl_runtime = d->dl_runtime;
	se.dl_deadline = d->dl_deadline;
	se.dl_period = d->dl_period;
	se.dl_bw = to_ratio(d->dl_period, d->dl_runtime);
	se.dl_density = to_ratio(d->dl_deadline, d->dl_runtime);
	se.runtime = d->runtime;
	se.deadline = d->deadline;
	se.dl_yielded = d->yielded;
	return se;
}

static void fx_dl_back(struct fx_dl *d, const struct sched_dl_entity *se)
{
	d->runtime = se->runtime;
	d->deadline = se->deadline;
	d->yielded = se->dl_yielded;
}

bool fx_dl_replenish(struct fx_dl *d, unsigned long long now)
{
	struct sched_dl_entity se = fx_dl_se(d);
	bool ok = dl_replenish_budget(&se, &se, now);

	fx_dl_back(d, &se);
	return ok;
}

bool fx_dl_overflow(struct fx_dl *d, unsigned long long now)
{
	struct sched_dl_entity se = fx_dl_se(d);

	return dl_entity_overflow(&se, &se, now);
}

void fx_dl_revised_wakeup(struct fx_dl *d, unsigned long long now)
{
	struct sched_dl_entity se = fx_dl_se(d);

	dl_revised_wakeup(&se, now);
	fx_dl_back(d, &se);
}

unsigned long long fx_dl_bw(unsigned long long period, unsigned long long runtime)
{
	return to_ratio(period, runtime);
}

/* Admits bw as the admission test does; false when it does not fit. */
bool fx_dl_admit(unsigned long long bw) __no_thread_safety_analysis
{
	struct dl_bw *dl_b = dl_bw_of(0);
	int cpus = dl_bw_cpus(0);

	if (__dl_overflow(dl_b, cpus, 0, bw))
		return false;
	__dl_add(dl_b, bw, cpus);
	return true;
}

void fx_dl_release(unsigned long long bw) __no_thread_safety_analysis
{
	__dl_sub(dl_bw_of(0), bw, dl_bw_cpus(0));
}

unsigned long long fx_dl_limit(void) __no_thread_safety_analysis
{
	return dl_bw_of(0)->bw;
}

void fx_dl_rq(int cpu, unsigned long long *bw_ratio, unsigned long long *extra_bw)
{
	*bw_ratio = cpu_rq(cpu)->dl.bw_ratio;
	*extra_bw = cpu_rq(cpu)->dl.extra_bw;
}

/* The budget charged on cpu for delta ns run by a task of bandwidth bw running there. */
unsigned long long fx_dl_grub(int cpu, unsigned long long bw, unsigned long long delta)
{
	struct rq *rq = cpu_rq(cpu);
	struct sched_dl_entity se = {};

	se.dl_bw = bw;
	rq->dl.this_bw = bw;
	rq->dl.running_bw = bw;
	return grub_reclaim(delta, rq, &se);
}

} /* extern "C" */
