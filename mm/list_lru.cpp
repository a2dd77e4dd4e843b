// SPDX-License-Identifier: GPL-2.0
/*
 * Lists of reclaimable objects: one list per list_lru (one memory node,
 * no memory control groups), walked from the head by reclaim.
 */
#include <norva/export.h>
#include <norva/list_lru.h>

extern "C" {

int __list_lru_init(struct list_lru *lru, bool memcg_aware, void *key, struct shrinker *shrinker)
	__no_thread_safety_analysis /* not yet visible to anybody */
{
	spin_lock_init(&lru->lock);
	INIT_LIST_HEAD(&lru->lru.list);
	lru->lru.nr_items = 0;
	return 0;
}
EXPORT_SYMBOL_GPL(__list_lru_init);

void list_lru_destroy(struct list_lru *lru)
{
}
EXPORT_SYMBOL_GPL(list_lru_destroy);

bool list_lru_add(struct list_lru *lru, struct list_head *item)
{
	bool added = false;

	spin_lock(&lru->lock);
	if (list_empty(item)) {
		list_add_tail(item, &lru->lru.list);
		lru->lru.nr_items++;
		added = true;
	}
	spin_unlock(&lru->lock);
	return added;
}
EXPORT_SYMBOL_GPL(list_lru_add);

bool list_lru_del(struct list_lru *lru, struct list_head *item)
{
	bool removed = false;

	spin_lock(&lru->lock);
	if (!list_empty(item)) {
		list_del_init(item);
		lru->lru.nr_items--;
		removed = true;
	}
	spin_unlock(&lru->lock);
	return removed;
}
EXPORT_SYMBOL_GPL(list_lru_del);

void list_lru_isolate(struct list_lru_one *list, struct list_head *item)
{
	list_del_init(item);
	list->nr_items--;
}
EXPORT_SYMBOL_GPL(list_lru_isolate);

void list_lru_isolate_move(struct list_lru_one *list, struct list_head *item, struct list_head *head)
{
	list_move(item, head);
	list->nr_items--;
}
EXPORT_SYMBOL_GPL(list_lru_isolate_move);

unsigned long list_lru_count_one(struct list_lru *lru, int nid, struct mem_cgroup *memcg)
{
	unsigned long count;

	spin_lock(&lru->lock);
	count = (unsigned long)lru->lru.nr_items;
	spin_unlock(&lru->lock);
	return count;
}
EXPORT_SYMBOL_GPL(list_lru_count_one);

unsigned long list_lru_count_node(struct list_lru *lru, int nid)
{
	return list_lru_count_one(lru, nid, NULL);
}
EXPORT_SYMBOL_GPL(list_lru_count_node);

unsigned long list_lru_walk_one(struct list_lru *lru, int nid, struct mem_cgroup *memcg,
				list_lru_walk_cb isolate, void *cb_arg, unsigned long *nr_to_walk)
{
	struct list_head *item, *n;
	unsigned long isolated = 0;

	spin_lock(&lru->lock);
restart:
	list_for_each_safe(item, n, &lru->lru.list) {
		enum lru_status ret;

		if (!*nr_to_walk)
			break;
		--*nr_to_walk;

		ret = isolate(item, &lru->lru, &lru->lock, cb_arg);
		switch (ret) {
		case LRU_REMOVED_RETRY:
			isolated++;
			goto restart;
		case LRU_REMOVED:
			isolated++;
			break;
		case LRU_ROTATE:
			list_move_tail(item, &lru->lru.list);
			break;
		case LRU_SKIP:
			break;
		case LRU_RETRY:
			goto restart;
		}
	}
	spin_unlock(&lru->lock);
	return isolated;
}
EXPORT_SYMBOL_GPL(list_lru_walk_one);

unsigned long list_lru_walk_node(struct list_lru *lru, int nid, list_lru_walk_cb isolate,
				 void *cb_arg, unsigned long *nr_to_walk)
{
	return list_lru_walk_one(lru, nid, NULL, isolate, cb_arg, nr_to_walk);
}
EXPORT_SYMBOL_GPL(list_lru_walk_node);

} /* extern "C" */
