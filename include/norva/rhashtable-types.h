/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The types of resizable hash tables: the heads objects embed, the owner's
 * parameters, the table and its walker.
 */
#ifndef _NORVA_RHASHTABLE_TYPES_H
#define _NORVA_RHASHTABLE_TYPES_H

#include <norva/atomic.h>
#include <norva/compiler.h>
#include <norva/mutex.h>
#include <norva/spinlock_types.h>
#include <norva/types.h>
#include <norva/workqueue.h>

struct rhash_head {
	struct rhash_head __rcu *next; /* 1 (bit 0 set) ends the chain */
};

/* For tables with duplicate keys: only the first of a key is in the chain. */
struct rhlist_head {
	struct rhash_head rhead;
	struct rhlist_head __rcu *next;
};

struct rhashtable;
struct bucket_table;

struct rhashtable_compare_arg {
	struct rhashtable *ht;
	const void *key;
};

typedef u32 (*rht_hashfn_t)(const void *data, u32 len, u32 seed);
typedef u32 (*rht_obj_hashfn_t)(const void *data, u32 len, u32 seed);
typedef int (*rht_obj_cmpfn_t)(struct rhashtable_compare_arg *arg, const void *obj);

struct rhashtable_params {
	u16 nelem_hint;
	u16 key_len;
	u16 key_offset;
	u16 head_offset;
	unsigned int max_size;
	u16 min_size;
	bool automatic_shrinking;
	u8 locks_mul;
	rht_hashfn_t hashfn;
	rht_obj_hashfn_t obj_hashfn;
	rht_obj_cmpfn_t obj_cmpfn;
};

struct rhashtable {
	struct bucket_table __rcu *tbl;
	unsigned int key_len;   /* in the unit hashfn expects */
	unsigned int max_elems;
	struct rhashtable_params p;
	bool rhlist;
	struct work_struct run_work;
	struct mutex mutex;     /* serialises resizing and destroy */
	spinlock_t lock;        /* the walker lists */
	atomic_t nelems;
};

struct rhltable {
	struct rhashtable ht;
};

struct rhashtable_walker {
	struct list_head list;
	struct bucket_table *tbl;
};

struct rhashtable_iter {
	struct rhashtable *ht;
	struct rhash_head *p;
	struct rhlist_head *list;
	struct rhashtable_walker walker;
	unsigned int slot;
	unsigned int skip;
	bool end_of_table;
};

#endif /* _NORVA_RHASHTABLE_TYPES_H */
