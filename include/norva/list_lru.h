/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Lists of reclaimable objects. This system has one memory node and no
 * memory control groups, so a list_lru is one list with its lock and
 * count; the node and cgroup arguments of the calls are accepted and
 * ignored. Items are added at the tail and walked from the head.
 */
#ifndef _NORVA_LIST_LRU_H
#define _NORVA_LIST_LRU_H

#include <norva/compiler.h>
#include <norva/list.h>
#include <norva/spinlock.h>
#include <norva/types.h>

struct mem_cgroup;
struct shrinker;

/* What a walk's isolate callback did with an item. */
enum lru_status {
	LRU_REMOVED,       /* taken off the list */
	LRU_REMOVED_RETRY, /* taken off; the lock was dropped and retaken */
	LRU_ROTATE,        /* moved to the tail */
	LRU_SKIP,          /* left where it is */
	LRU_RETRY,         /* the lock was dropped and retaken: restart */
};

struct list_lru_one {
	struct list_head list;
	long nr_items;
};

struct list_lru {
	spinlock_t lock;
	struct list_lru_one lru __guarded_by(&lock);
};

typedef enum lru_status (*list_lru_walk_cb)(struct list_head *item, struct list_lru_one *list,
					    spinlock_t *lock, void *cb_arg);

__BEGIN_DECLS
int __list_lru_init(struct list_lru *lru, bool memcg_aware, void *key, struct shrinker *shrinker);
void list_lru_destroy(struct list_lru *lru);
/* true when added; false when the item's link was not empty. */
bool list_lru_add(struct list_lru *lru, struct list_head *item);
/* true when removed; false when it was on no list. */
bool list_lru_del(struct list_lru *lru, struct list_head *item);
unsigned long list_lru_count_one(struct list_lru *lru, int nid, struct mem_cgroup *memcg);
unsigned long list_lru_count_node(struct list_lru *lru, int nid);
/* Calls isolate on items from the head while *nr_to_walk lasts; returns the number removed. */
unsigned long list_lru_walk_one(struct list_lru *lru, int nid, struct mem_cgroup *memcg,
				list_lru_walk_cb isolate, void *cb_arg, unsigned long *nr_to_walk);
unsigned long list_lru_walk_node(struct list_lru *lru, int nid, list_lru_walk_cb isolate,
				 void *cb_arg, unsigned long *nr_to_walk);
void list_lru_isolate(struct list_lru_one *list, struct list_head *item);
void list_lru_isolate_move(struct list_lru_one *list, struct list_head *item,
			   struct list_head *head);
__END_DECLS

#define list_lru_init(lru) __list_lru_init((lru), false, NULL, NULL)
#define list_lru_init_memcg(lru, shrinker) __list_lru_init((lru), true, NULL, (shrinker))

static inline unsigned long list_lru_count(struct list_lru *lru) { return list_lru_count_node(lru, 0); }

static inline unsigned long list_lru_walk(struct list_lru *lru, list_lru_walk_cb isolate,
					  void *cb_arg, unsigned long nr_to_walk)
{
	return list_lru_walk_node(lru, 0, isolate, cb_arg, &nr_to_walk);
}

#endif /* _NORVA_LIST_LRU_H */
