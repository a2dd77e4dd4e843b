/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The CPU priority map of a root domain: for each of 102 levels, the CPUs
 * whose best runnable work is at that level (0 idle, 1 no real-time work,
 * 2..101 real-time priorities 99..0), and each CPU's current level, or -1
 * while it is not published.
 */
#ifndef _KERNEL_SCHED_CPUPRI_H
#define _KERNEL_SCHED_CPUPRI_H

#include <norva/atomic.h>
#include <norva/cpumask.h>

#define CPUPRI_NR_PRIORITIES (MAX_RT_PRIO + 2)
#define CPUPRI_INVALID -1
#define CPUPRI_IDLE 0
#define CPUPRI_NORMAL 1

struct task_struct;

struct cpupri_vec {
	atomic_t count;
	cpumask_t mask;
};

struct cpupri {
	struct cpupri_vec pri_to_cpu[CPUPRI_NR_PRIORITIES];
	int cpu_to_pri[NR_CPUS];
};

__BEGIN_DECLS
int cpupri_init(struct cpupri *cp);
/* Publishes cpu's best priority (a task priority, 140 for idle, -1 to withdraw it). */
void cpupri_set(struct cpupri *cp, int cpu, int pri);
/* 1 when some CPU p may run on runs lower-level work; those of the lowest such level go in lowest_mask. */
int cpupri_find(struct cpupri *cp, struct task_struct *p, struct cpumask *lowest_mask);
__END_DECLS

#endif
