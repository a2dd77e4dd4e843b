// SPDX-License-Identifier: GPL-2.0
/*
 * CPU affinity reverse maps: the nearest-object table per CPU, recomputed
 * from the CPU topology when an object's affinity changes, and the glue
 * that follows interrupt affinity notifications.
 */
#include <norva/bug.h>
#include <norva/cpu_rmap.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/interrupt.h>
#include <norva/kernel.h>
#include <norva/printk.h>
#include <norva/slab.h>
#include <norva/topology.h>

extern "C" {

struct cpu_rmap *alloc_cpu_rmap(unsigned int size, gfp_t flags)
{
	struct cpu_rmap *rmap;
	unsigned int cpu;
	size_t obj_offset;

	/*
	 * Indices are u16; and every CPU starts with object cpu mod size,
	 * which needs at least one object.
	 */
	if (size == 0 || size > 0xffff)
		return NULL;

	obj_offset = ALIGN(offsetof(struct cpu_rmap, near) + nr_cpu_ids * sizeof(rmap->near[0]),
			   sizeof(void *));
	rmap = (struct cpu_rmap *)kzalloc(obj_offset + size * sizeof(rmap->obj[0]), flags);
	if (!rmap)
		return NULL;

	kref_init(&rmap->refcount);
	rmap->obj = (void **)((char *)rmap + obj_offset);

	/*
	 * Until the first update every CPU has some object, even CPUs not
	 * yet online, spread in rotation, at an unknown distance.
	 */
	for_each_possible_cpu(cpu) {
		rmap->near[cpu].index = (u16)(cpu % size);
		rmap->near[cpu].dist = CPU_RMAP_DIST_INF;
	}

	rmap->size = (u16)size;
	return rmap;
}
EXPORT_SYMBOL(alloc_cpu_rmap);

} /* extern "C" */

static void cpu_rmap_release(struct kref *ref)
{
	struct cpu_rmap *rmap = container_of(ref, struct cpu_rmap, refcount);

	kfree(rmap);
}

static inline void cpu_rmap_get(struct cpu_rmap *rmap)
{
	kref_get(&rmap->refcount);
}

extern "C" {

int cpu_rmap_put(struct cpu_rmap *rmap)
{
	return kref_put(&rmap->refcount, cpu_rmap_release);
}
EXPORT_SYMBOL(cpu_rmap_put);

int cpu_rmap_add(struct cpu_rmap *rmap, void *obj)
{
	u16 index;

	BUG_ON(rmap->used >= rmap->size);
	index = rmap->used++;
	rmap->obj[index] = obj;
	return index;
}
EXPORT_SYMBOL(cpu_rmap_add);

} /* extern "C" */

/*
 * Takes the nearest object of the first CPU in mask that is at most dist
 * away from its own, when that beats cpu's current distance.
 */
static bool cpu_rmap_copy_neigh(struct cpu_rmap *rmap, unsigned int cpu,
				const struct cpumask *mask, u16 dist)
{
	unsigned int neigh;

	for_each_cpu(neigh, mask) {
		if (rmap->near[cpu].dist > dist && rmap->near[neigh].dist <= dist) {
			rmap->near[cpu].index = rmap->near[neigh].index;
			rmap->near[cpu].dist = dist;
			return true;
		}
	}
	return false;
}

extern "C" {

int cpu_rmap_update(struct cpu_rmap *rmap, u16 index, const struct cpumask *affinity)
{
	struct cpumask update_mask;
	unsigned int cpu;

	cpumask_clear(&update_mask);

	/* the CPUs that had this object as nearest must look again */
	for_each_online_cpu(cpu) {
		if (rmap->near[cpu].index == index) {
			rmap->near[cpu].dist = CPU_RMAP_DIST_INF;
			cpumask_set_cpu(cpu, &update_mask);
		}
	}

	/* the object is affine to these; their node's CPUs may now be nearer */
	for_each_cpu(cpu, affinity) {
		rmap->near[cpu].index = index;
		rmap->near[cpu].dist = 0;
		cpumask_or(&update_mask, &update_mask, cpumask_of_node(cpu_to_node(cpu)));
	}

	for_each_cpu(cpu, &update_mask) {
		if (cpu_rmap_copy_neigh(rmap, cpu, topology_sibling_cpumask(cpu), 1))
			continue;
		if (cpu_rmap_copy_neigh(rmap, cpu, topology_core_cpumask(cpu), 2))
			continue;
		cpu_rmap_copy_neigh(rmap, cpu, cpumask_of_node(cpu_to_node(cpu)), 3);
	}

	return 0;
}
EXPORT_SYMBOL(cpu_rmap_update);

} /* extern "C" */

/* One interrupt in a reverse map. */
struct irq_glue {
	struct irq_affinity_notify notify;
	struct cpu_rmap *rmap; /* holds a reference */
	u16 index;
};

static void irq_cpu_rmap_notify(struct irq_affinity_notify *notify, const struct cpumask *mask)
{
	struct irq_glue *glue = container_of(notify, struct irq_glue, notify);
	int rc;

	rc = cpu_rmap_update(glue->rmap, glue->index, mask);
	if (rc)
		pr_warn("irq_cpu_rmap_notify: update failed: %d\n", rc);
}

static void irq_cpu_rmap_release(struct kref *ref)
{
	struct irq_glue *glue = container_of(ref, struct irq_glue, notify.kref);

	cpu_rmap_put(glue->rmap);
	kfree(glue);
}

extern "C" {

int irq_cpu_rmap_add(struct cpu_rmap *rmap, int irq)
{
	struct irq_glue *glue = (struct irq_glue *)kzalloc(sizeof(*glue), GFP_KERNEL);
	int rc;

	if (!glue)
		return -ENOMEM;
	glue->notify.notify = irq_cpu_rmap_notify;
	glue->notify.release = irq_cpu_rmap_release;
	glue->rmap = rmap;
	cpu_rmap_get(rmap);
	glue->index = (u16)cpu_rmap_add(rmap, glue);
	rc = irq_set_affinity_notifier((unsigned int)irq, &glue->notify);
	if (rc) {
		cpu_rmap_put(glue->rmap);
		rmap->obj[glue->index] = NULL;
		kfree(glue);
	}
	return rc;
}
EXPORT_SYMBOL(irq_cpu_rmap_add);

void free_irq_cpu_rmap(struct cpu_rmap *rmap)
{
	struct irq_glue *glue;
	u16 index;

	if (!rmap)
		return;

	for (index = 0; index < rmap->used; index++) {
		glue = (struct irq_glue *)rmap->obj[index];
		if (glue)
			(void)irq_set_affinity_notifier(glue->notify.irq, NULL);
	}

	cpu_rmap_put(rmap);
}
EXPORT_SYMBOL(free_irq_cpu_rmap);

} /* extern "C" */
