/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The CPU deadline heap of a root domain: a max-heap of the CPUs with
 * deadline work keyed by their earliest deadline (the root is the CPU
 * whose earliest deadline is latest), and the CPUs with none.
 */
#ifndef _KERNEL_SCHED_CPUDEADLINE_H
#define _KERNEL_SCHED_CPUDEADLINE_H

#include <norva/cpumask.h>
#include <norva/spinlock.h>
#include <norva/types.h>

struct task_struct;

/* Slot i of the heap is (dl, cpu) of element i; idx of element c is CPU c's slot, or -1. */
struct cpudl_item {
	u64 dl;
	int cpu;
	int idx;
};

struct cpudl {
	raw_spinlock_t lock;
	int size __guarded_by(lock);
	cpumask_t free_cpus;
	struct cpudl_item elements[NR_CPUS] __guarded_by(lock);
};

__BEGIN_DECLS
int cpudl_init(struct cpudl *cp);
/* cpu's earliest deadline is dl. */
void cpudl_set(struct cpudl *cp, int cpu, u64 dl);
/* cpu has no deadline work. */
void cpudl_clear(struct cpudl *cp, int cpu);
/* 1 when p may run on a free CPU or on the latest one with an earlier deadline; those go in later_mask. */
int cpudl_find(struct cpudl *cp, struct task_struct *p, struct cpumask *later_mask);
void cpudl_set_freecpu(struct cpudl *cp, int cpu);
void cpudl_clear_freecpu(struct cpudl *cp, int cpu);
__END_DECLS

#endif
