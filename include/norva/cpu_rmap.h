/* SPDX-License-Identifier: GPL-2.0 */
/*
 * CPU affinity reverse maps: for every CPU, the nearest of a driver's
 * objects (typically receive queues, each with its own interrupt), kept up
 * to date from the interrupts' affinity notifications. Updated in process
 * context, read locklessly (a reader may see a stale nearest object).
 */
#ifndef _NORVA_CPU_RMAP_H
#define _NORVA_CPU_RMAP_H

#include <norva/compiler.h>
#include <norva/cpumask.h>
#include <norva/gfp.h>
#include <norva/kref.h>
#include <norva/types.h>

/* Distance of a CPU's nearest object: 0 affine, 1 thread sibling, 2 core sibling, 3 same node. */
#define CPU_RMAP_DIST_INF 0xffff

struct cpu_rmap {
	struct kref refcount;
	u16 size; /* capacity in objects */
	u16 used; /* objects added */
	void **obj;
	struct {
		u16 index;
		u16 dist;
	} near[]; /* one per possible CPU ID below nr_cpu_ids */
};

__BEGIN_DECLS
/* NULL when size is 0 or above 0xFFFF, or without memory. */
struct cpu_rmap *alloc_cpu_rmap(unsigned int size, gfp_t flags);
/* 1 if this dropped the last reference (the map is freed). */
int cpu_rmap_put(struct cpu_rmap *rmap);
/* The object's index; BUG when the map is full. */
int cpu_rmap_add(struct cpu_rmap *rmap, void *obj);
int cpu_rmap_update(struct cpu_rmap *rmap, u16 index, const struct cpumask *affinity);

/* Interrupt glue: the object is the interrupt, tracked through its affinity notifier. */
[[nodiscard]] int irq_cpu_rmap_add(struct cpu_rmap *rmap, int irq);
void free_irq_cpu_rmap(struct cpu_rmap *rmap);
__END_DECLS

static inline struct cpu_rmap *alloc_irq_cpu_rmap(unsigned int size)
{
	return alloc_cpu_rmap(size, GFP_KERNEL);
}

static inline u16 cpu_rmap_lookup_index(struct cpu_rmap *rmap, unsigned int cpu)
{
	return rmap->near[cpu].index;
}

static inline void *cpu_rmap_lookup_obj(struct cpu_rmap *rmap, unsigned int cpu)
{
	return rmap->obj[rmap->near[cpu].index];
}

#endif /* _NORVA_CPU_RMAP_H */
