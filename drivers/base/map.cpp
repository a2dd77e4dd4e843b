// SPDX-License-Identifier: GPL-2.0
/*
 * Device-number maps.
 *
 * 255 buckets (major % 255), each a list of probes ordered by ascending
 * range and ending in one shared catch-all probe; a range spanning several
 * majors is entered once in each of their buckets (at most 255). The
 * owner's mutex guards every bucket; probes run without it, their owner
 * module pinned.
 */
#include <norva/err.h>
#include <norva/kdev_t.h>
#include <norva/kobj_map.h>
#include <norva/module.h>
#include <norva/mutex.h>
#include <norva/slab.h>

#define KOBJ_MAP_BUCKETS 255

struct probe {
	struct probe *next;
	dev_t dev;
	unsigned long range;
	struct module *owner;
	kobj_probe_t *get;
	int (*lock)(dev_t dev, void *data);
	void *data;
};

struct kobj_map {
	struct probe *probes[KOBJ_MAP_BUCKETS];
	struct mutex *lock;
};

/* Majors covered by [dev, dev + range), capped at the bucket count. */
static unsigned int kobj_map_span(dev_t dev, unsigned long range)
{
	unsigned int n = MAJOR(dev + range - 1) - MAJOR(dev) + 1;

	return n > KOBJ_MAP_BUCKETS ? KOBJ_MAP_BUCKETS : n;
}

int kobj_map(struct kobj_map *domain, dev_t dev, unsigned long range, struct module *module,
	     kobj_probe_t *probe, int (*lock)(dev_t dev, void *data), void *data)
{
	unsigned int n = kobj_map_span(dev, range);
	unsigned int index = MAJOR(dev);
	struct probe *p;

	p = (struct probe *)kmalloc_array(n, sizeof(*p), GFP_KERNEL);
	if (!p)
		return -ENOMEM;

	for (unsigned int i = 0; i < n; i++) {
		p[i].owner = module;
		p[i].get = probe;
		p[i].lock = lock;
		p[i].dev = dev;
		p[i].range = range;
		p[i].data = data;
	}

	mutex_lock(domain->lock);
	for (unsigned int i = 0; i < n; i++, index++) {
		struct probe **s = &domain->probes[index % KOBJ_MAP_BUCKETS];

		/* Before the first probe whose range is not smaller: equal ranges newest first. */
		while (*s && (*s)->range < range)
			s = &(*s)->next;
		p[i].next = *s;
		*s = &p[i];
	}
	mutex_unlock(domain->lock);
	return 0;
}

void kobj_unmap(struct kobj_map *domain, dev_t dev, unsigned long range)
{
	unsigned int n = kobj_map_span(dev, range);
	unsigned int index = MAJOR(dev);
	struct probe *found = nullptr;

	mutex_lock(domain->lock);
	for (unsigned int i = 0; i < n; i++, index++) {
		for (struct probe **s = &domain->probes[index % KOBJ_MAP_BUCKETS]; *s; s = &(*s)->next) {
			struct probe *p = *s;

			if (p->dev == dev && p->range == range) {
				*s = p->next;
				if (!found)
					found = p;
				break;
			}
		}
	}
	mutex_unlock(domain->lock);
	kfree(found);
}

struct kobject *kobj_lookup(struct kobj_map *domain, dev_t dev, int *index)
{
	unsigned long best = ~0UL;

retry:
	mutex_lock(domain->lock);
	for (struct probe *p = domain->probes[MAJOR(dev) % KOBJ_MAP_BUCKETS]; p; p = p->next) {
		kobj_probe_t *probe;
		struct module *owner;
		struct kobject *kobj;
		void *data;

		if (p->dev > dev || p->dev + p->range - 1 < dev)
			continue;
		if (p->range - 1 >= best)
			break;
		if (!module_ref_get(p->owner))
			continue;
		owner = p->owner;
		data = p->data;
		probe = p->get;
		best = p->range - 1;
		*index = (int)(dev - p->dev);
		if (p->lock && p->lock(dev, data) < 0) {
			module_ref_put(owner);
			continue;
		}
		mutex_unlock(domain->lock);
		kobj = probe(dev, index, data);
		/* The pin covered only the probe call. */
		module_ref_put(owner);
		if (kobj)
			return kobj;
		goto retry;
	}
	mutex_unlock(domain->lock);
	return nullptr;
}

struct kobj_map *kobj_map_init(kobj_probe_t *base_probe, struct mutex *lock)
{
	struct kobj_map *p = (struct kobj_map *)kmalloc(sizeof(struct kobj_map), GFP_KERNEL);
	struct probe *base = (struct probe *)kzalloc(sizeof(*base), GFP_KERNEL);

	if (!p || !base) {
		kfree(p);
		kfree(base);
		return nullptr;
	}

	base->dev = 1;
	base->range = ~0UL;
	base->get = base_probe;
	for (int i = 0; i < KOBJ_MAP_BUCKETS; i++)
		p->probes[i] = base;
	p->lock = lock;
	return p;
}
