// SPDX-License-Identifier: GPL-2.0
/*
 * The CPU priority map. Read without locks: a CPU whose level changes is
 * added to its new level before it leaves the old one, and each mask bit
 * is set before its level's count rises and cleared after it falls, so a
 * scan sees a CPU at one level or the other, and a stale read costs only
 * a missed or extra candidate.
 */
#include "sched.h"
#include "cpupri.h"
#include <norva/bug.h>

extern "C" {

/* Task priority to level: -1 stays invalid, 140 is idle, 100..139 normal, p < 100 is 101 - p. */
static int convert_prio(int prio)
{
	if (prio == CPUPRI_INVALID)
		return CPUPRI_INVALID;
	if (prio == MAX_PRIO)
		return CPUPRI_IDLE;
	if (prio >= MAX_RT_PRIO)
		return CPUPRI_NORMAL;
	return MAX_RT_PRIO - prio + 1;
}

int cpupri_find(struct cpupri *cp, struct task_struct *p, struct cpumask *lowest_mask)
{
	int task_pri = convert_prio(p->prio);

	BUG_ON(task_pri >= CPUPRI_NR_PRIORITIES);
	for (int idx = 0; idx < task_pri; idx++) {
		struct cpupri_vec *vec = &cp->pri_to_cpu[idx];
		int skip = 0;

		if (!atomic_read(&vec->count))
			skip = 1;
		smp_rmb();
		if (skip)
			continue;
		if (!cpumask_intersects(&p->cpus_allowed, &vec->mask))
			continue;
		if (lowest_mask) {
			cpumask_and(lowest_mask, &p->cpus_allowed, &vec->mask);
			/* The level may have emptied since its count was read. */
			if (cpumask_empty(lowest_mask))
				continue;
		}
		return 1;
	}
	return 0;
}

void cpupri_set(struct cpupri *cp, int cpu, int newpri)
{
	int *currpri = &cp->cpu_to_pri[cpu];
	int oldpri = *currpri;
	bool added = false;

	newpri = convert_prio(newpri);
	BUG_ON(newpri >= CPUPRI_NR_PRIORITIES);
	if (newpri == oldpri)
		return;
	if (newpri != CPUPRI_INVALID) {
		struct cpupri_vec *vec = &cp->pri_to_cpu[newpri];

		cpumask_set_cpu((unsigned int)cpu, &vec->mask);
		smp_mb();
		atomic_inc(&vec->count);
		added = true;
	}
	if (oldpri != CPUPRI_INVALID) {
		struct cpupri_vec *vec = &cp->pri_to_cpu[oldpri];

		if (added)
			smp_mb();
		atomic_dec(&vec->count);
		smp_mb();
		cpumask_clear_cpu((unsigned int)cpu, &vec->mask);
	}
	*currpri = newpri;
}

int cpupri_init(struct cpupri *cp)
{
	for (int i = 0; i < CPUPRI_NR_PRIORITIES; i++) {
		atomic_set(&cp->pri_to_cpu[i].count, 0);
		cpumask_clear(&cp->pri_to_cpu[i].mask);
	}
	for (unsigned int i = 0; i < NR_CPUS; i++)
		cp->cpu_to_pri[i] = CPUPRI_INVALID;
	return 0;
}

} /* extern "C" */
