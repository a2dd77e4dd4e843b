/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Device-number maps: which object serves a device number.
 *
 * Owners register a probe for a range of numbers; a lookup calls the probe
 * of the narrowest range containing the number, which returns the object
 * (or loads a module and returns NULL, so that the lookup retries with a
 * narrower range registered meanwhile).
 */
#ifndef _NORVA_KOBJ_MAP_H
#define _NORVA_KOBJ_MAP_H

#include <norva/compiler.h>
#include <norva/mutex.h>
#include <norva/types.h>

struct kobject;
struct module;
struct kobj_map;

typedef struct kobject *kobj_probe_t(dev_t dev, int *index, void *data);

__BEGIN_DECLS

/* A map whose every bucket ends in base_probe's catch-all entry; NULL without memory. */
struct kobj_map *kobj_map_init(kobj_probe_t *base_probe, struct mutex *lock);
int kobj_map(struct kobj_map *domain, dev_t dev, unsigned long range, struct module *module,
	     kobj_probe_t *probe, int (*lock)(dev_t dev, void *data), void *data);
void kobj_unmap(struct kobj_map *domain, dev_t dev, unsigned long range);
struct kobject *kobj_lookup(struct kobj_map *domain, dev_t dev, int *index);

__END_DECLS

#endif /* _NORVA_KOBJ_MAP_H */
