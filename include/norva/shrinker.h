/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Shrinkers: caches that reclaim asks for freeable objects. count_objects
 * says how many could be freed (SHRINKER_COUNT_EMPTY: none at all);
 * scan_objects frees up to nr_to_scan and returns the number freed
 * (SHRINKER_SCAN_STOP: it cannot make progress now). Work a call could not
 * do is deferred to the next call of the same shrinker.
 */
#ifndef _NORVA_SHRINKER_H
#define _NORVA_SHRINKER_H

#include <norva/atomic.h>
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

#define SHRINKER_SCAN_STOP (~0UL)
#define SHRINKER_COUNT_EMPTY (~0UL - 1)
#define SHRINKER_DEFAULT_BATCH 128

struct shrinker {
	unsigned long (*count_objects)(struct shrinker *, struct shrink_control *sc);
	unsigned long (*scan_objects)(struct shrinker *, struct shrink_control *sc);
	long batch;  /* objects per scan call; 0 for the default */
	int seeks;   /* cost of recreating an object */
	unsigned flags;
	struct list_head list;
	int id;                      /* of a per-memcg shrinker */
	atomic_long_t *nr_deferred;  /* scan work left over, one per node; none until prepared */
};

#define DEFAULT_SEEKS 2
#define SHRINKER_PER_NODE 0x1
#define SHRINKER_PER_MEMCG 0x2

__BEGIN_DECLS
int prealloc_shrinker(struct shrinker *shrinker);
void register_shrinker_prepared(struct shrinker *shrinker);
int register_shrinker(struct shrinker *shrinker);
void unregister_shrinker(struct shrinker *shrinker);
void free_prealloced_shrinker(struct shrinker *shrinker);
/* Calls the shrinkers for one node at a reclaim priority; the objects freed. */
unsigned long shrink_slab(gfp_t gfp_mask, int nid, struct mem_cgroup *memcg, int priority);
/* Shrinks every cache of the node until one walk frees 10 objects or fewer. */
void drop_slab_node(int nid);
/* Asks every registered cache to free all it can (the drop-caches sysctl). */
void drop_slab(void);
__END_DECLS

#endif /* _NORVA_SHRINKER_H */
