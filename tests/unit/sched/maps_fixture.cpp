// SPDX-License-Identifier: GPL-2.0
/*
 * The CPU maps' side of the kernel: one priority map and one deadline
 * heap, and a probe task whose priority, deadline and CPUs the tests set.
 */
#include "../../../kernel/sched/sched.h"
#include <norva/sched/deadline.h>
#include "maps_host.h"

extern "C" {

static struct cpupri fx_cp;
static struct cpudl fx_cd;
static struct task_struct fx_probe;

static void fx_mask_set(struct cpumask *m, unsigned long bits)
{
	cpumask_clear(m);
	for (unsigned int cpu = 0; cpu < NR_CPUS; cpu++)
		if (bits & (1UL << cpu))
			cpumask_set_cpu(cpu, m);
}

static unsigned long fx_mask_bits(const struct cpumask *m)
{
	unsigned long bits = 0;

	for (unsigned int cpu = 0; cpu < NR_CPUS; cpu++)
		if (cpumask_test_cpu(cpu, m))
			bits |= 1UL << cpu;
	return bits;
}

void fx_maps_reset(void)
{
	for (unsigned int cpu = 0; cpu < NR_CPUS; cpu++)
		set_cpu_present(cpu, true);
	cpupri_init(&fx_cp);
	cpudl_init(&fx_cd);
}

void fx_cpupri_set(int cpu, int prio)
{
	cpupri_set(&fx_cp, cpu, prio);
}

int fx_cpupri_find(int prio, unsigned long allowed, unsigned long *mask)
{
	struct cpumask lowest;
	int found;

	fx_probe.prio = prio;
	fx_mask_set(&fx_probe.cpus_allowed, allowed);
	cpumask_clear(&lowest);
	found = cpupri_find(&fx_cp, &fx_probe, mask ? &lowest : NULL);
	if (mask)
		*mask = fx_mask_bits(&lowest);
	return found;
}

int fx_cpupri_level_count(int level)
{
	return atomic_read(&fx_cp.pri_to_cpu[level].count);
}

void fx_cpudl_set(int cpu, unsigned long long dl)
{
	cpudl_set(&fx_cd, cpu, dl);
}

void fx_cpudl_clear(int cpu)
{
	cpudl_clear(&fx_cd, cpu);
}

void fx_cpudl_set_free(int cpu)
{
	cpudl_set_freecpu(&fx_cd, cpu);
}

int fx_cpudl_find(unsigned long long dl, unsigned long allowed, unsigned long *mask)
{
	struct cpumask later;
	int found;

	fx_probe.dl.deadline = dl;
	fx_mask_set(&fx_probe.cpus_allowed, allowed);
	cpumask_clear(&later);
	found = cpudl_find(&fx_cd, &fx_probe, mask ? &later : NULL);
	if (mask)
		*mask = fx_mask_bits(&later);
	return found;
}

int fx_cpudl_max(unsigned long long *dl) __no_thread_safety_analysis
{
	if (!fx_cd.size)
		return -1;
	*dl = fx_cd.elements[0].dl;
	return fx_cd.elements[0].cpu;
}

bool fx_cpudl_consistent(void) __no_thread_safety_analysis
{
	for (int i = 0; i < fx_cd.size; i++) {
		int cpu = fx_cd.elements[i].cpu;

		if (fx_cd.elements[cpu].idx != i)
			return false;
		if (i > 0 && dl_time_before(fx_cd.elements[(i - 1) / 2].dl, fx_cd.elements[i].dl))
			return false;
	}
	return true;
}

} /* extern "C" */
