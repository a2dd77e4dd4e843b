// SPDX-License-Identifier: GPL-2.0
/*
 * Shrinker registration. Reclaim does not call shrinkers yet; the list
 * records the caches that it will ask.
 */
#include <norva/export.h>
#include <norva/list.h>
#include <norva/mutex.h>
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

} /* extern "C" */
