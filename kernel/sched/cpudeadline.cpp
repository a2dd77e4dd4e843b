// SPDX-License-Identifier: GPL-2.0
/*
 * The CPU deadline heap: changes under its lock, lookups without it (a
 * stale root costs a missed or wrong candidate, which the class's push and
 * pull repair).
 */
#include "sched.h"
#include "cpudeadline.h"
#include <norva/sched/deadline.h>
#include <norva/string.h>

extern "C" {

static inline int parent(int i)
{
	return (i - 1) >> 1;
}

static inline int left_child(int i)
{
	return (i << 1) + 1;
}

static inline int right_child(int i)
{
	return (i << 1) + 2;
}

static void cpudl_heapify_down(struct cpudl *cp, int idx) __requires(cp->lock)
{
	int orig_cpu = cp->elements[idx].cpu;
	u64 orig_dl = cp->elements[idx].dl;

	if (left_child(idx) >= cp->size)
		return;
	for (;;) {
		int l = left_child(idx), r = right_child(idx), largest = idx;
		u64 largest_dl = orig_dl;

		if (l < cp->size && dl_time_before(orig_dl, cp->elements[l].dl)) {
			largest = l;
			largest_dl = cp->elements[l].dl;
		}
		if (r < cp->size && dl_time_before(largest_dl, cp->elements[r].dl))
			largest = r;
		if (largest == idx)
			break;
		/* The later child moves up into the hole. */
		cp->elements[idx].cpu = cp->elements[largest].cpu;
		cp->elements[idx].dl = cp->elements[largest].dl;
		cp->elements[cp->elements[idx].cpu].idx = idx;
		idx = largest;
	}
	cp->elements[idx].cpu = orig_cpu;
	cp->elements[idx].dl = orig_dl;
	cp->elements[orig_cpu].idx = idx;
}

static void cpudl_heapify_up(struct cpudl *cp, int idx) __requires(cp->lock)
{
	int orig_cpu = cp->elements[idx].cpu;
	u64 orig_dl = cp->elements[idx].dl;

	while (idx > 0) {
		int p = parent(idx);

		if (dl_time_before(orig_dl, cp->elements[p].dl))
			break;
		/* The earlier parent moves down into the hole. */
		cp->elements[idx].cpu = cp->elements[p].cpu;
		cp->elements[idx].dl = cp->elements[p].dl;
		cp->elements[cp->elements[idx].cpu].idx = idx;
		idx = p;
	}
	cp->elements[idx].cpu = orig_cpu;
	cp->elements[idx].dl = orig_dl;
	cp->elements[orig_cpu].idx = idx;
}

static void cpudl_heapify(struct cpudl *cp, int idx) __requires(cp->lock)
{
	if (idx > 0 && dl_time_before(cp->elements[parent(idx)].dl, cp->elements[idx].dl))
		cpudl_heapify_up(cp, idx);
	else
		cpudl_heapify_down(cp, idx);
}

int cpudl_find(struct cpudl *cp, struct task_struct *p, struct cpumask *later_mask)
	__no_thread_safety_analysis /* the root is read without the lock */
{
	int best_cpu;
	u64 best_dl;

	if (later_mask && cpumask_and(later_mask, &cp->free_cpus, &p->cpus_allowed))
		return 1;
	best_cpu = READ_ONCE(cp->elements[0].cpu);
	best_dl = READ_ONCE(cp->elements[0].dl);
	WARN_ON(best_cpu != -1 && !cpu_present(best_cpu));
	if (best_cpu >= 0 && cpumask_test_cpu((unsigned int)best_cpu, &p->cpus_allowed) &&
	    dl_time_before(p->dl.deadline, best_dl)) {
		if (later_mask)
			cpumask_set_cpu((unsigned int)best_cpu, later_mask);
		return 1;
	}
	return 0;
}

void cpudl_clear(struct cpudl *cp, int cpu)
{
	int old_idx, new_cpu;

	WARN_ON(!cpu_present(cpu));
	nv::guard<raw_spinlock_t, nv::irqsave> g(&cp->lock);
	old_idx = cp->elements[cpu].idx;
	if (old_idx == -1)
		return;
	new_cpu = cp->elements[cp->size - 1].cpu;
	cp->elements[old_idx].dl = cp->elements[cp->size - 1].dl;
	cp->elements[old_idx].cpu = new_cpu;
	cp->size--;
	cp->elements[new_cpu].idx = old_idx;
	cp->elements[cpu].idx = -1;
	cpudl_heapify(cp, old_idx);
	cpumask_set_cpu((unsigned int)cpu, &cp->free_cpus);
}

void cpudl_set(struct cpudl *cp, int cpu, u64 dl)
{
	int old_idx;

	WARN_ON(!cpu_present(cpu));
	nv::guard<raw_spinlock_t, nv::irqsave> g(&cp->lock);
	old_idx = cp->elements[cpu].idx;
	if (old_idx == -1) {
		int new_idx = cp->size++;

		cp->elements[new_idx].dl = dl;
		cp->elements[new_idx].cpu = cpu;
		cp->elements[cpu].idx = new_idx;
		cpudl_heapify_up(cp, new_idx);
		cpumask_clear_cpu((unsigned int)cpu, &cp->free_cpus);
	} else {
		cp->elements[old_idx].dl = dl;
		cpudl_heapify(cp, old_idx);
	}
}

void cpudl_set_freecpu(struct cpudl *cp, int cpu)
{
	cpumask_set_cpu((unsigned int)cpu, &cp->free_cpus);
}

void cpudl_clear_freecpu(struct cpudl *cp, int cpu)
{
	cpumask_clear_cpu((unsigned int)cpu, &cp->free_cpus);
}

int cpudl_init(struct cpudl *cp) __no_thread_safety_analysis /* before the heap is shared */
{
	raw_spin_lock_init(&cp->lock);
	cp->size = 0;
	memset(cp->elements, 0, sizeof(cp->elements));
	cpumask_clear(&cp->free_cpus);
	for (unsigned int i = 0; i < NR_CPUS; i++)
		cp->elements[i].idx = -1;
	return 0;
}

} /* extern "C" */
