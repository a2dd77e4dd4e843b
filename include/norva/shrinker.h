/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Shrinkers: caches that reclaim asks for freeable objects. count_objects
 * says how many could be freed (SHRINK_EMPTY: none at all); scan_objects
 * frees up to nr_to_scan and returns the number freed (SHRINK_STOP: it
 * cannot make progress now).
 */
#ifndef _NORVA_SHRINKER_H
#define _NORVA_SHRINKER_H

#include <norva/compiler.h>
#include <norva/gfp.h>
#include <norva/list.h>
#include <norva/types.h>

struct mem_cgroup;

struct shrink_control {
	gfp_t gfp_mask;
	int nid;
	unsigned long nr_to_scan;
	unsigned long nr_scanned;
	struct mem_cgroup *memcg;
};

#define SHRINK_STOP (~0UL)
#define SHRINK_EMPTY (~0UL - 1)

struct shrinker {
	unsigned long (*count_objects)(struct shrinker *, struct shrink_control *sc);
	unsigned long (*scan_objects)(struct shrinker *, struct shrink_control *sc);
	long batch;  /* objects per scan call; 0 for the default */
	int seeks;   /* cost of recreating an object */
	unsigned flags;
	struct list_head list;
};

#define DEFAULT_SEEKS 2
#define SHRINKER_NUMA_AWARE 0x1
#define SHRINKER_MEMCG_AWARE 0x2

__BEGIN_DECLS
int prealloc_shrinker(struct shrinker *shrinker);
void register_shrinker_prepared(struct shrinker *shrinker);
int register_shrinker(struct shrinker *shrinker);
void unregister_shrinker(struct shrinker *shrinker);
void free_prealloced_shrinker(struct shrinker *shrinker);
/* Asks every registered cache to free all it can (the drop-caches sysctl). */
void drop_slab(void);
__END_DECLS

#endif /* _NORVA_SHRINKER_H */
