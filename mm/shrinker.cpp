// SPDX-License-Identifier: GPL-2.0
/*
 * Shrinkers: registration, and the calls that ask the caches to free
 * objects in proportion to the reclaim pressure. Each call scans its share
 * in batches and defers what it could not do to the next call. No memory
 * cgroups exist, so every call takes the global path and per-memcg
 * shrinkers get no id.
 */
#include <norva/export.h>
#include <norva/list.h>
#include <norva/printk.h>
#include <norva/rwsem.h>
#include <norva/sched.h>
#include <norva/shrinker.h>
#include <norva/slab.h>
#include <norva/vmstat.h>

static LIST_HEAD(shrinker_list);
static DECLARE_RWSEM(shrinker_rwsem);

/* One memory node. */
#define SHRINKER_NODES 1

extern "C" {

int prealloc_shrinker(struct shrinker *shrinker)
{
	shrinker->nr_deferred =
		(atomic_long_t *)kcalloc(SHRINKER_NODES, sizeof(*shrinker->nr_deferred), GFP_KERNEL);
	if (!shrinker->nr_deferred)
		return -ENOMEM;
	INIT_LIST_HEAD(&shrinker->list);
	shrinker->id = -1;
	return 0;
}

void free_prealloced_shrinker(struct shrinker *shrinker)
{
	if (!shrinker->nr_deferred)
		return;
	kfree(shrinker->nr_deferred);
	shrinker->nr_deferred = NULL;
}

void register_shrinker_prepared(struct shrinker *shrinker)
{
	down_write(&shrinker_rwsem);
	list_add_tail(&shrinker->list, &shrinker_list);
	up_write(&shrinker_rwsem);
}

int register_shrinker(struct shrinker *shrinker)
{
	int err = prealloc_shrinker(shrinker);

	if (err)
		return err;
	register_shrinker_prepared(shrinker);
	return 0;
}
EXPORT_SYMBOL(register_shrinker);

void unregister_shrinker(struct shrinker *shrinker)
{
	if (!shrinker->nr_deferred)
		return;
	down_write(&shrinker_rwsem);
	list_del(&shrinker->list);
	up_write(&shrinker_rwsem);
	kfree(shrinker->nr_deferred);
	shrinker->nr_deferred = NULL;
}
EXPORT_SYMBOL(unregister_shrinker);

} /* extern "C" */

/*
 * One shrinker, one call: the share of its freeable objects the priority
 * asks for, plus what earlier calls deferred, scanned in batches; what is
 * left is deferred again.
 */
static unsigned long do_shrink_slab(struct shrink_control *shrinkctl, struct shrinker *shrinker,
				    int priority)
{
	long batch_size = shrinker->batch ? shrinker->batch : SHRINKER_DEFAULT_BATCH;
	int nid = (shrinker->flags & SHRINKER_PER_NODE) ? shrinkctl->nid : 0;
	unsigned long freed = 0, freeable;
	long nr, next_deferred, total_scan, scanned = 0;
	unsigned long long delta;

	if (nid >= SHRINKER_NODES)
		nid = 0;
	freeable = shrinker->count_objects(shrinker, shrinkctl);
	if (freeable == 0 || freeable == SHRINKER_COUNT_EMPTY)
		return freeable;

	/* Taken whole, so concurrent callers do not repeat the same deferred work. */
	nr = atomic_long_xchg(&shrinker->nr_deferred[nid], 0);

	delta = (unsigned long long)((long)freeable >> priority) * 4;
	delta = delta / (unsigned int)shrinker->seeks;

	total_scan = nr + (long)delta;
	if (total_scan < 0) {
		pr_err("shrink_slab: %pF negative objects to delete nr=%ld\n",
		       shrinker->scan_objects, total_scan);
		total_scan = (long)freeable;
		next_deferred = nr;
	} else {
		next_deferred = total_scan;
	}

	/* A deferred backlog alone never asks for more than half the cache. */
	if (delta < freeable / 4 && total_scan > (long)(freeable / 2))
		total_scan = (long)(freeable / 2);
	if (total_scan > (long)(freeable * 2))
		total_scan = (long)(freeable * 2);

	/* The second condition lets a cache smaller than a batch be emptied. */
	while (total_scan >= batch_size || total_scan >= (long)freeable) {
		unsigned long ret;
		long nr_to_scan = total_scan < batch_size ? total_scan : batch_size;

		shrinkctl->nr_to_scan = (unsigned long)nr_to_scan;
		shrinkctl->nr_scanned = (unsigned long)nr_to_scan;
		ret = shrinker->scan_objects(shrinker, shrinkctl);
		if (ret == SHRINKER_SCAN_STOP)
			break;
		freed += ret;
		count_vm_events(SLABS_SCANNED, (long)shrinkctl->nr_scanned);
		total_scan -= (long)shrinkctl->nr_scanned;
		scanned += (long)shrinkctl->nr_scanned;
		cond_resched();
	}

	if (next_deferred >= scanned)
		next_deferred -= scanned;
	else
		next_deferred = 0;
	if (next_deferred > 0)
		atomic_long_add(next_deferred, &shrinker->nr_deferred[nid]);
	return freed;
}

extern "C" {

unsigned long shrink_slab(gfp_t gfp_mask, int nid, struct mem_cgroup *memcg, int priority)
{
	struct shrinker *shrinker;
	unsigned long freed = 0;

	/* Registration in progress: try again later. */
	if (!down_read_trylock(&shrinker_rwsem)) {
		cond_resched();
		return 0;
	}
	list_for_each_entry(shrinker, &shrinker_list, list) {
		struct shrink_control sc = { .gfp_mask = gfp_mask, .nid = nid, .memcg = memcg };
		unsigned long ret = do_shrink_slab(&sc, shrinker, priority);

		if (ret == SHRINKER_COUNT_EMPTY)
			ret = 0;
		freed += ret;
		/* Someone waits to register or unregister: let them. */
		if (rwsem_is_contended(&shrinker_rwsem)) {
			freed = freed ? freed : 1;
			break;
		}
	}
	up_read(&shrinker_rwsem);
	cond_resched();
	return freed;
}

void drop_slab_node(int nid)
{
	unsigned long freed;

	do {
		freed = shrink_slab(GFP_KERNEL, nid, NULL, 0);
	} while (freed > 10);
}

void drop_slab(void)
{
	drop_slab_node(0);
}

} /* extern "C" */
