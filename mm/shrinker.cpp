// SPDX-License-Identifier: GPL-2.0
/*
 * Shrinker registration, and the one caller so far: the drop-caches walk,
 * which asks every cache to free all it can. Reclaim does not call
 * shrinkers yet.
 */
#include <norva/export.h>
#include <norva/list.h>
#include <norva/mutex.h>
#include <norva/sched.h>
#include <norva/shrinker.h>

static LIST_HEAD(shrinker_list);
static DEFINE_MUTEX(shrinker_mutex);

extern "C" {

int prealloc_shrinker(struct shrinker *shrinker)
{
	INIT_LIST_HEAD(&shrinker->list);
	return 0;
}

void free_prealloced_shrinker(struct shrinker *shrinker)
{
}

void register_shrinker_prepared(struct shrinker *shrinker)
{
	mutex_lock(&shrinker_mutex);
	list_add_tail(&shrinker->list, &shrinker_list);
	mutex_unlock(&shrinker_mutex);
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
	mutex_lock(&shrinker_mutex);
	if (!list_empty(&shrinker->list))
		list_del_init(&shrinker->list);
	mutex_unlock(&shrinker_mutex);
}
EXPORT_SYMBOL(unregister_shrinker);

/* Frees what one shrinker can, in batches; the objects freed. */
static unsigned long shrink_all_of(struct shrinker *shrinker)
{
	struct shrink_control sc = { .gfp_mask = GFP_KERNEL };
	unsigned long batch = shrinker->batch ? shrinker->batch : 128;
	unsigned long freed = 0, count;

	count = shrinker->count_objects(shrinker, &sc);
	if (count == 0 || count == SHRINK_EMPTY)
		return 0;
	while (count) {
		unsigned long ret;

		sc.nr_to_scan = count < batch ? count : batch;
		sc.nr_scanned = sc.nr_to_scan;
		ret = shrinker->scan_objects(shrinker, &sc);
		if (ret == SHRINK_STOP)
			break;
		freed += ret;
		count -= sc.nr_to_scan;
		cond_resched();
	}
	return freed;
}

/* Shrinks every cache until one walk frees 10 objects or fewer. */
void drop_slab(void)
{
	unsigned long freed;

	do {
		struct shrinker *shrinker;

		freed = 0;
		mutex_lock(&shrinker_mutex);
		list_for_each_entry(shrinker, &shrinker_list, list)
			freed += shrink_all_of(shrinker);
		mutex_unlock(&shrinker_mutex);
	} while (freed > 10);
}

} /* extern "C" */
