/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Resizable hash tables: intrusive chains read under RCU, written under one
 * bucket lock, grown and shrunk by a work item that rehashes into a new
 * table while lookups and inserts go on.
 */
#ifndef _NORVA_RHASHTABLE_H
#define _NORVA_RHASHTABLE_H

#include <norva/err.h>
#include <norva/errno.h>
#include <norva/jhash.h>
#include <norva/kernel.h>
#include <norva/rcupdate.h>
#include <norva/rhashtable-types.h>
#include <norva/spinlock.h>

struct bucket_table {
	unsigned int size;
	unsigned int nest;
	unsigned int rehash;      /* buckets below have moved to future_tbl */
	u32 hash_rnd;
	unsigned int locks_mask;
	spinlock_t *locks;
	struct list_head walkers;
	struct rcu_head rcu;
	struct bucket_table __rcu *future_tbl;
	struct rhash_head __rcu *buckets[];
};

/* The end of every chain. */
#define RHT_NULLS_MARKER ((struct rhash_head *)1UL)

static inline bool rht_is_a_nulls(const struct rhash_head *ptr)
{
	return (unsigned long)ptr & 1;
}

static inline void *rht_obj(const struct rhashtable *ht, const struct rhash_head *he)
{
	return (char *)he - ht->p.head_offset;
}

__BEGIN_DECLS
u32 rhashtable_jhash2(const void *key, u32 length, u32 seed);

int rhashtable_init(struct rhashtable *ht, const struct rhashtable_params *params);
int rhltable_init(struct rhltable *hlt, const struct rhashtable_params *params);
void rhashtable_free_and_destroy(struct rhashtable *ht, void (*free_fn)(void *ptr, void *arg), void *arg);
void rhashtable_destroy(struct rhashtable *ht);

void *rhashtable_insert_slow(struct rhashtable *ht, const void *key, struct rhash_head *obj);

/* Buckets of a nested table; the insert form makes missing pages (NULL: none). */
struct rhash_head __rcu **rht_bucket_nested(const struct bucket_table *tbl, unsigned int hash);
struct rhash_head __rcu **rht_bucket_nested_insert(struct rhashtable *ht, struct bucket_table *tbl,
						   unsigned int hash);

/*
 * The insert and remove steps behind the inline operations below.
 * __rhashtable_insert_fast: key NULL inserts without a duplicate check;
 * NULL on success, the object holding the key, or an error pointer.
 */
void *__rhashtable_insert_fast(struct rhashtable *ht, const void *key, struct rhash_head *obj);
int __rhashtable_remove_fast(struct rhashtable *ht, struct rhash_head *obj);

void rhashtable_walk_enter(struct rhashtable *ht, struct rhashtable_iter *iter);
void rhashtable_walk_exit(struct rhashtable_iter *iter);
int rhashtable_walk_start_check(struct rhashtable_iter *iter);
void *rhashtable_walk_next(struct rhashtable_iter *iter);
void *rhashtable_walk_peek(struct rhashtable_iter *iter);
void rhashtable_walk_stop(struct rhashtable_iter *iter);

int __alloc_bucket_spinlocks(spinlock_t **locks, unsigned int *lock_mask, size_t max_size,
			     unsigned int cpu_mult, gfp_t gfp, const char *name, void *key);
void free_bucket_spinlocks(spinlock_t *locks);
__END_DECLS

/* The head of the chain of bucket hash (a missing nested page reads as empty). */
static inline struct rhash_head __rcu **rht_bucket(const struct bucket_table *tbl, unsigned int hash)
{
	return unlikely(tbl->nest) ? rht_bucket_nested(tbl, hash) : (struct rhash_head __rcu **)&tbl->buckets[hash];
}

/*
 * The bucket of key in tbl. params is the owner's description (or the
 * table's normalised copy, ht->p): with the owner's constant parameters the
 * default hash of a key of whole words compiles inline. It is the hash the
 * table chose at set-up: the owner's hashfn over ht->key_len units, or
 * jhash over the bytes, or jhash2 over the words of a key of whole words.
 */
static __always_inline unsigned int rht_key_bucket(const struct rhashtable *ht, const struct bucket_table *tbl,
						   const void *key, const struct rhashtable_params params)
{
	u32 hash;

	if (!params.key_len)
		hash = ht->p.hashfn(key, ht->key_len, tbl->hash_rnd);
	else if (params.hashfn)
		hash = params.hashfn(key, ht->key_len, tbl->hash_rnd);
	else if (params.key_len % sizeof(u32))
		hash = jhash(key, params.key_len, tbl->hash_rnd);
	else
		hash = jhash2((const u32 *)key, params.key_len / sizeof(u32), tbl->hash_rnd);
	return hash & (tbl->size - 1);
}

/* 0 when obj holds key. */
static __always_inline int rht_key_compare(struct rhashtable *ht, const void *key, const void *obj,
					   const struct rhashtable_params params)
{
	if (params.obj_cmpfn) {
		struct rhashtable_compare_arg arg = {ht, key};
		return params.obj_cmpfn(&arg, obj);
	}
	return __builtin_memcmp((const char *)obj + params.key_offset, key, params.key_len);
}

/*
 * The head of the object holding key, or NULL (under RCU): the chain of its
 * bucket, then, when the key was not there, the table being filled by a
 * resize, where it may have moved meanwhile.
 */
static __always_inline struct rhash_head *rht_lookup_head(struct rhashtable *ht, const void *key,
							  const struct rhashtable_params params)
{
	struct bucket_table *tbl = rcu_dereference(ht->tbl);

	do {
		struct rhash_head *he = rcu_dereference(*rht_bucket(tbl, rht_key_bucket(ht, tbl, key, params)));

		for (; !rht_is_a_nulls(he); he = rcu_dereference(he->next))
			if (!rht_key_compare(ht, key, (const char *)he - params.head_offset, params))
				return he;
		smp_rmb();
		tbl = rcu_dereference(tbl->future_tbl);
	} while (tbl);
	return NULL;
}

static inline void rhashtable_walk_start(struct rhashtable_iter *iter)
{
	(void)rhashtable_walk_start_check(iter);
}

/*
 * The operations owners call. params is the owner's own description; the
 * table works from the normalised copy it keeps.
 */
static __always_inline void *rhashtable_lookup(struct rhashtable *ht, const void *key,
					      const struct rhashtable_params params)
{
	struct rhash_head *he = rht_lookup_head(ht, key, params);
	return he ? (char *)he - params.head_offset : NULL;
}

static __always_inline void *rhashtable_lookup_fast(struct rhashtable *ht, const void *key,
					   const struct rhashtable_params params)
{
	void *obj;

	rcu_read_lock();
	obj = rhashtable_lookup(ht, key, params);
	rcu_read_unlock();
	return obj;
}

/* Insert without looking for the key: 0 or a negative error. */
static inline int rhashtable_insert_fast(struct rhashtable *ht, struct rhash_head *obj,
					 const struct rhashtable_params params)
{
	void *ret = __rhashtable_insert_fast(ht, NULL, obj);

	if (IS_ERR(ret))
		return (int)PTR_ERR(ret);
	return ret == NULL ? 0 : -EEXIST;
}

/* Insert unless the key is present: 0, -EEXIST or another negative error. */
static inline int rhashtable_lookup_insert_fast(struct rhashtable *ht, struct rhash_head *obj,
						const struct rhashtable_params params)
{
	const char *key = (const char *)rht_obj(ht, obj) + ht->p.key_offset;
	void *ret = __rhashtable_insert_fast(ht, key, obj);

	if (IS_ERR(ret))
		return (int)PTR_ERR(ret);
	return ret == NULL ? 0 : -EEXIST;
}

/* As rhashtable_lookup_insert_fast, returning the object already present. */
static inline void *rhashtable_lookup_get_insert_fast(struct rhashtable *ht, struct rhash_head *obj,
						      const struct rhashtable_params params)
{
	const char *key = (const char *)rht_obj(ht, obj) + ht->p.key_offset;
	return __rhashtable_insert_fast(ht, key, obj);
}

static inline int rhashtable_remove_fast(struct rhashtable *ht, struct rhash_head *obj,
					 const struct rhashtable_params params)
{
	return __rhashtable_remove_fast(ht, obj);
}

/* Duplicate-key tables. */
static __always_inline struct rhlist_head *rhltable_lookup(struct rhltable *hlt, const void *key,
							   const struct rhashtable_params params)
{
	struct rhash_head *he = rht_lookup_head(&hlt->ht, key, params);
	return he ? container_of(he, struct rhlist_head, rhead) : NULL;
}

static inline int rhltable_insert(struct rhltable *hlt, struct rhlist_head *list,
				  const struct rhashtable_params params)
{
	const char *key = (const char *)rht_obj(&hlt->ht, &list->rhead) + hlt->ht.p.key_offset;
	void *ret = __rhashtable_insert_fast(&hlt->ht, key, &list->rhead);

	return IS_ERR(ret) ? (int)PTR_ERR(ret) : 0;
}

static inline int rhltable_remove(struct rhltable *hlt, struct rhlist_head *list,
				  const struct rhashtable_params params)
{
	return __rhashtable_remove_fast(&hlt->ht, &list->rhead);
}

static inline void rhltable_walk_enter(struct rhltable *hlt, struct rhashtable_iter *iter)
{
	rhashtable_walk_enter(&hlt->ht, iter);
}

static inline void rhltable_destroy(struct rhltable *hlt)
{
	rhashtable_destroy(&hlt->ht);
}

#endif /* _NORVA_RHASHTABLE_H */
