// SPDX-License-Identifier: GPL-2.0
/*
 * Resizable hash tables: the insert, lookup and remove steps behind the
 * owners' inline operations, the deferred resize worker that rehashes one
 * bucket at a time, walkers that survive a resize and bucket-lock arrays.
 *
 * There are no bottom halves yet, so bucket locks are plain spinlocks; the
 * kernel is not preemptible and the rehash does not yield between buckets.
 */
#include <norva/bitops.h>
#include <norva/bug.h>
#include <norva/cpumask.h>
#include <norva/export.h>
#include <norva/list.h>
#include <norva/log2.h>
#include <norva/random.h>
#include <norva/rhashtable.h>
#include <norva/slab.h>
#include <norva/string.h>

#define HASH_DEFAULT_SIZE 64u
#define HASH_MIN_SIZE 4u
#define BUCKET_LOCKS_PER_CPU 32u
#define RHT_ELASTICITY 16u

/* Allocation that must not fail; the flag is ignored by allocators that lack it. */
#ifndef __GFP_NOFAIL
#define __GFP_NOFAIL 0x2000u
#endif

/* The default hash of keys whose length is a multiple of four (length in words). */
extern "C" u32 rhashtable_jhash2(const void *key, u32 length, u32 seed)
{
	return jhash2((const u32 *)key, length, seed);
}
EXPORT_SYMBOL(rhashtable_jhash2);

/* Hashing and thresholds. */

static inline unsigned int bucket_of(const struct bucket_table *tbl, u32 hash)
{
	return hash & (tbl->size - 1);
}

static unsigned int head_bucket(const struct rhashtable *ht, const struct bucket_table *tbl,
				const struct rhash_head *he)
{
	const char *obj = (const char *)rht_obj(ht, he);

	if (ht->p.obj_hashfn)
		return bucket_of(tbl, ht->p.obj_hashfn(obj, ht->key_len, tbl->hash_rnd));
	return bucket_of(tbl, ht->p.hashfn(obj + ht->p.key_offset, ht->key_len, tbl->hash_rnd));
}

static inline spinlock_t *bucket_lock(const struct bucket_table *tbl, unsigned int hash)
{
	return &tbl->locks[hash & tbl->locks_mask];
}

static inline unsigned int nelems(const struct rhashtable *ht)
{
	return (unsigned)atomic_read(&ht->nelems);
}

static bool grow_above_75(const struct rhashtable *ht, const struct bucket_table *tbl)
{
	return nelems(ht) > tbl->size / 4 * 3 && (!ht->p.max_size || tbl->size < ht->p.max_size);
}

static bool grow_above_100(const struct rhashtable *ht, const struct bucket_table *tbl)
{
	return nelems(ht) > tbl->size && (!ht->p.max_size || tbl->size < ht->p.max_size);
}

static bool grow_above_max(const struct rhashtable *ht)
{
	return nelems(ht) >= ht->max_elems;
}

static bool shrink_below_30(const struct rhashtable *ht, const struct bucket_table *tbl)
{
	return nelems(ht) < tbl->size * 3 / 10 && tbl->size > ht->p.min_size;
}

static struct bucket_table *last_table(struct bucket_table *tbl)
{
	struct bucket_table *next;

	while ((next = rcu_dereference(tbl->future_tbl)))
		tbl = next;
	return tbl;
}

/* Bucket locks. */

extern "C" int __alloc_bucket_spinlocks(spinlock_t **locks, unsigned int *locks_mask, size_t max_size,
					unsigned int cpu_mult, gfp_t gfp, const char *name, void *key)
{
	spinlock_t *tlocks;
	size_t size;

	if (cpu_mult) {
		/* Possible CPU numbers: the possible CPUs, counted without a scan. */
		unsigned int cpus = nr_cpu_ids;
		if (!cpus) /* before the possible mask is set up */
			cpus = 1;
		if (cpus > 64)
			cpus = 64;
		/* A mask needs a power of two. */
		size = roundup_pow_of_two((unsigned long)cpus * cpu_mult);
		if (size > max_size)
			size = max_size;
	} else {
		size = max_size;
	}
	if (!size)
		size = 1;
	tlocks = (spinlock_t *)kmalloc_array(size, sizeof(spinlock_t), gfp);
	if (!tlocks)
		return -ENOMEM;
	for (size_t i = 0; i < size; i++)
		spin_lock_init(&tlocks[i]);
	*locks = tlocks;
	*locks_mask = (unsigned)size - 1;
	return 0;
}
EXPORT_SYMBOL(__alloc_bucket_spinlocks);

extern "C" void free_bucket_spinlocks(spinlock_t *locks)
{
	kfree(locks);
}
EXPORT_SYMBOL(free_bucket_spinlocks);

/*
 * Nested tables: when only an atomic allocation is possible and a flat
 * bucket array of the size cannot be had, buckets[0] leads to pages of
 * 1,024 pointers: a top page indexed by the low nest bits of the bucket
 * number, then 10 bits per level down to leaf pages of bucket heads.
 * Pages appear on first insert; a missing page reads as an empty bucket.
 */
#define NEST_PAGE_SIZE 4096u
#define NEST_SHIFT 10u
#define NEST_LEN (1u << NEST_SHIFT)

union nested_table {
	union nested_table __rcu *table;
	struct rhash_head __rcu *bucket;
};

static struct rhash_head __rcu *rht_empty_bucket = RHT_NULLS_MARKER;

extern "C" struct rhash_head __rcu **rht_bucket_nested(const struct bucket_table *tbl, unsigned int hash)
{
	unsigned int index = hash & ((1u << tbl->nest) - 1);
	unsigned int size = tbl->size >> tbl->nest;
	unsigned int subhash = hash >> tbl->nest;
	union nested_table *ntbl = (union nested_table *)rcu_dereference(tbl->buckets[0]);

	ntbl = rcu_dereference(ntbl[index].table);
	while (ntbl && size > NEST_LEN) {
		index = subhash & (NEST_LEN - 1);
		ntbl = rcu_dereference(ntbl[index].table);
		size >>= NEST_SHIFT;
		subhash >>= NEST_SHIFT;
	}
	if (!ntbl)
		return &rht_empty_bucket;
	return &ntbl[subhash].bucket;
}
EXPORT_SYMBOL_GPL(rht_bucket_nested);

/* The page at *prev, allocated and published if missing (leaf: bucket heads). */
static union nested_table *nested_table_alloc(union nested_table __rcu **prev, bool leaf)
{
	union nested_table *ntbl = rcu_dereference(*prev), *none = NULL;

	if (ntbl)
		return ntbl;
	ntbl = (union nested_table *)kzalloc(NEST_PAGE_SIZE, GFP_ATOMIC | __GFP_NOWARN);
	if (ntbl && leaf)
		for (unsigned int i = 0; i < NEST_LEN; i++)
			ntbl[i].bucket = RHT_NULLS_MARKER;
	if (!ntbl)
		return NULL;
	if (__atomic_compare_exchange_n(prev, &none, ntbl, false, __ATOMIC_RELEASE, __ATOMIC_RELAXED))
		return ntbl;
	kfree(ntbl);
	return none;
}

extern "C" struct rhash_head __rcu **rht_bucket_nested_insert(struct rhashtable *ht, struct bucket_table *tbl,
							       unsigned int hash)
{
	unsigned int index = hash & ((1u << tbl->nest) - 1);
	unsigned int size = tbl->size >> tbl->nest;
	union nested_table *ntbl = (union nested_table *)rcu_dereference(tbl->buckets[0]);

	hash >>= tbl->nest;
	ntbl = nested_table_alloc(&ntbl[index].table, size <= NEST_LEN);
	while (ntbl && size > NEST_LEN) {
		index = hash & (NEST_LEN - 1);
		size >>= NEST_SHIFT;
		hash >>= NEST_SHIFT;
		ntbl = nested_table_alloc(&ntbl[index].table, size <= NEST_LEN);
	}
	if (!ntbl)
		return NULL;
	return &ntbl[hash].bucket;
}
EXPORT_SYMBOL_GPL(rht_bucket_nested_insert);

static void nested_table_free(union nested_table *ntbl, unsigned int size)
{
	ntbl = rcu_dereference(ntbl->table);
	if (!ntbl)
		return;
	if (size > NEST_LEN)
		for (unsigned int i = 0; i < NEST_LEN; i++)
			nested_table_free(ntbl + i, size >> NEST_SHIFT);
	kfree(ntbl);
}

static void nested_bucket_table_free(const struct bucket_table *tbl)
{
	union nested_table *ntbl = (union nested_table *)rcu_dereference(tbl->buckets[0]);

	for (unsigned int i = 0; i < (1u << tbl->nest); i++)
		nested_table_free(ntbl + i, tbl->size >> tbl->nest);
	kfree(ntbl);
}

static struct bucket_table *nested_bucket_table_alloc(size_t nbuckets, gfp_t gfp)
{
	struct bucket_table *tbl;

	if (nbuckets < 2 * NEST_LEN)
		return NULL;
	tbl = (struct bucket_table *)kzalloc(sizeof(*tbl) + sizeof(tbl->buckets[0]), gfp);
	if (!tbl)
		return NULL;
	if (!nested_table_alloc((union nested_table __rcu **)tbl->buckets, false)) {
		kfree(tbl);
		return NULL;
	}
	tbl->nest = (ilog2(nbuckets) - 1) % NEST_SHIFT + 1;
	return tbl;
}

/* A bucket for inserting (NULL when a page cannot be had). */
static inline struct rhash_head __rcu **rht_bucket_insert(struct rhashtable *ht, struct bucket_table *tbl,
							  unsigned int hash)
{
	return unlikely(tbl->nest) ? rht_bucket_nested_insert(ht, tbl, hash) : &tbl->buckets[hash];
}

/* Tables. */

static void bucket_table_free(struct bucket_table *tbl)
{
	if (tbl->nest)
		nested_bucket_table_free(tbl);
	free_bucket_spinlocks(tbl->locks);
	kfree(tbl);
}

static void bucket_table_free_rcu(struct rcu_head *head)
{
	bucket_table_free(container_of(head, struct bucket_table, rcu));
}

static struct bucket_table *bucket_table_alloc(struct rhashtable *ht, size_t nbuckets, gfp_t gfp)
{
	struct bucket_table *tbl;
	size_t size;

	if (__builtin_mul_overflow(nbuckets, sizeof(tbl->buckets[0]), &size) ||
	    __builtin_add_overflow(size, sizeof(*tbl), &size))
		return NULL;
	tbl = (struct bucket_table *)kzalloc(size, gfp);
	/* Only a caller that cannot sleep gets the nested form. */
	if (!tbl && (gfp & ~__GFP_NOFAIL) != GFP_KERNEL)
		tbl = nested_bucket_table_alloc(nbuckets, gfp);
	if (!tbl)
		return NULL;
	tbl->size = (unsigned)nbuckets;

	size_t nlocks = nbuckets / 2;
	if (tbl->nest && nlocks > (1u << tbl->nest))
		nlocks = 1u << tbl->nest;
	if (__alloc_bucket_spinlocks(&tbl->locks, &tbl->locks_mask, nlocks, ht->p.locks_mul,
				     gfp & ~__GFP_NOFAIL, "rhashtable", NULL) < 0) {
		bucket_table_free(tbl);
		return NULL;
	}
	INIT_LIST_HEAD(&tbl->walkers);
	/* A fresh seed per table: every resize re-seeds. */
	get_random_bytes(&tbl->hash_rnd, sizeof(tbl->hash_rnd));
	/* Leaf pages of a nested table are prepared when they are made. */
	if (!tbl->nest)
		for (size_t i = 0; i < nbuckets; i++)
			tbl->buckets[i] = RHT_NULLS_MARKER;
	return tbl;
}

/* Attach new_tbl as the table old_tbl rehashes into; -EEXIST if one is there. */
static int rehash_attach(struct bucket_table *old_tbl, struct bucket_table *new_tbl)
{
	struct bucket_table *none = NULL;

	if (!__atomic_compare_exchange_n(&old_tbl->future_tbl, &none, new_tbl, false, __ATOMIC_RELEASE,
					 __ATOMIC_RELAXED))
		return -EEXIST;
	return 0;
}

static int rehash_alloc(struct rhashtable *ht, struct bucket_table *old_tbl, unsigned int size)
{
	struct bucket_table *new_tbl = bucket_table_alloc(ht, size, GFP_KERNEL);
	int err;

	if (!new_tbl)
		return -ENOMEM;
	err = rehash_attach(old_tbl, new_tbl);
	if (err)
		bucket_table_free(new_tbl);
	return err;
}

/* Move the last object of old bucket old_hash to the newest table; -ENOENT when empty. */
static int rehash_one(struct rhashtable *ht, struct bucket_table *old_tbl, unsigned int old_hash)
{
	struct bucket_table *new_tbl = last_table(old_tbl);
	struct rhash_head __rcu **pprev = rht_bucket(old_tbl, old_hash);
	struct rhash_head __rcu **new_bkt;
	struct rhash_head *entry, *next;
	unsigned int new_hash;
	spinlock_t *new_lock;

	/* Objects move only into a flat table. */
	if (new_tbl->nest)
		return -EAGAIN;
	entry = *pprev;
	if (rht_is_a_nulls(entry))
		return -ENOENT;
	while (!rht_is_a_nulls(next = entry->next)) {
		pprev = &entry->next;
		entry = next;
	}

	new_hash = head_bucket(ht, new_tbl, entry);
	new_lock = bucket_lock(new_tbl, new_hash);
	spin_lock(new_lock);
	new_bkt = &new_tbl->buckets[new_hash];
	RCU_INIT_POINTER(entry->next, *new_bkt);
	rcu_assign_pointer(*new_bkt, entry);
	spin_unlock(new_lock);

	rcu_assign_pointer(*pprev, next);
	return 0;
}

static int rehash_chain(struct rhashtable *ht, struct bucket_table *old_tbl, unsigned int old_hash)
{
	spinlock_t *lock = bucket_lock(old_tbl, old_hash);
	int err;

	spin_lock(lock);
	while (!(err = rehash_one(ht, old_tbl, old_hash)))
		;
	if (err == -ENOENT) {
		old_tbl->rehash++;
		err = 0;
	}
	spin_unlock(lock);
	return err;
}

static int rehash_table(struct rhashtable *ht)
{
	struct bucket_table *old_tbl = ht->tbl;
	struct bucket_table *new_tbl = old_tbl->future_tbl;
	struct rhashtable_walker *walker;

	if (!new_tbl)
		return 0;
	for (unsigned int old_hash = 0; old_hash < old_tbl->size; old_hash++) {
		int err = rehash_chain(ht, old_tbl, old_hash);
		if (err)
			return err;
	}

	rcu_assign_pointer(ht->tbl, new_tbl);

	/* Walkers parked on the old table restart on their next start. */
	spin_lock(&ht->lock);
	list_for_each_entry(walker, &old_tbl->walkers, list)
		walker->tbl = NULL;
	spin_unlock(&ht->lock);

	call_rcu_sched(&old_tbl->rcu, bucket_table_free_rcu);
	return new_tbl->future_tbl ? -EAGAIN : 0;
}

static int shrink(struct rhashtable *ht)
{
	struct bucket_table *old_tbl = ht->tbl;
	unsigned int n = nelems(ht);
	unsigned int size = n ? (unsigned)roundup_pow_of_two(n * 3 / 2) : 0;

	if (size < ht->p.min_size)
		size = ht->p.min_size;
	if (old_tbl->size <= size)
		return 0;
	if (old_tbl->future_tbl)
		return -EEXIST;
	return rehash_alloc(ht, old_tbl, size);
}

static void rht_deferred_worker(struct work_struct *work)
{
	struct rhashtable *ht = container_of(work, struct rhashtable, run_work);
	struct bucket_table *tbl;
	int err = 0;

	mutex_lock(&ht->mutex);
	tbl = last_table(ht->tbl);
	if (grow_above_75(ht, tbl))
		err = rehash_alloc(ht, tbl, tbl->size * 2);
	else if (ht->p.automatic_shrinking && shrink_below_30(ht, tbl))
		err = shrink(ht);
	else if (tbl->nest)
		err = rehash_alloc(ht, tbl, tbl->size);

	if (!err || err == -EEXIST) {
		int nerr = rehash_table(ht);
		err = err ? err : nerr;
	}
	mutex_unlock(&ht->mutex);

	if (err)
		schedule_work(&ht->run_work);
}

/* Attach a bigger (or re-seeded) table at once when an insert cannot go on. */
static int insert_rehash(struct rhashtable *ht, struct bucket_table *tbl)
{
	struct bucket_table *old_tbl = ht->tbl, *new_tbl;
	unsigned int size = tbl->size;
	int err = -EBUSY;

	if (grow_above_75(ht, tbl))
		size *= 2;
	else if (old_tbl != tbl)
		goto fail; /* a resize is already pending */

	err = -ENOMEM;
	new_tbl = bucket_table_alloc(ht, size, GFP_ATOMIC | __GFP_NOWARN);
	if (!new_tbl)
		goto fail;

	err = rehash_attach(tbl, new_tbl);
	if (err) {
		bucket_table_free(new_tbl);
		if (err == -EEXIST)
			err = 0;
	} else {
		schedule_work(&ht->run_work);
	}
	return err;

fail:
	if (READ_ONCE(tbl->future_tbl))
		return 0;
	if (err == -ENOMEM)
		schedule_work(&ht->run_work);
	return err;
}

/*
 * Look key up in bucket hash of tbl (lock held). A duplicate-key table
 * links obj in front of a match (NULL). Else: the object holding key,
 * -EAGAIN for a missing key in a chain of 16 or more, or -ENOENT.
 */
static void *lookup_one(struct rhashtable *ht, struct rhash_head __rcu **bkt, const void *key,
			struct rhash_head *obj)
{
	struct rhash_head __rcu **pprev = bkt;
	struct rhash_head *head;
	unsigned int count = 0;

	for (head = *pprev; !rht_is_a_nulls(head); pprev = &head->next, head = *pprev) {
		count++;
		if (!key || rht_key_compare(ht, key, rht_obj(ht, head), ht->p))
			continue;
		if (!ht->rhlist)
			return rht_obj(ht, head);

		struct rhlist_head *list = container_of(obj, struct rhlist_head, rhead);
		RCU_INIT_POINTER(list->next, container_of(head, struct rhlist_head, rhead));
		RCU_INIT_POINTER(list->rhead.next, head->next);
		rcu_assign_pointer(*pprev, obj);
		return NULL;
	}
	return ERR_PTR(count >= RHT_ELASTICITY ? -EAGAIN : -ENOENT);
}

/*
 * Act on lookup_one's result data: NULL when obj was linked (here or as a
 * duplicate), -EEXIST for a present key, the future table to go on in, or
 * an error pointer (-E2BIG, -EAGAIN).
 */
static void *insert_one(struct rhashtable *ht, struct bucket_table *tbl, struct rhash_head __rcu **bkt,
			struct rhash_head *obj, void *data)
{
	struct bucket_table *new_tbl;

	if (!IS_ERR_OR_NULL(data))
		return ERR_PTR(-EEXIST);
	if (!data)
		return NULL;
	if (PTR_ERR(data) != -EAGAIN && PTR_ERR(data) != -ENOENT)
		return data;

	new_tbl = rcu_dereference(tbl->future_tbl);
	if (new_tbl)
		return new_tbl;
	if (PTR_ERR(data) != -ENOENT)
		return data;
	if (grow_above_max(ht))
		return ERR_PTR(-E2BIG);
	if (grow_above_100(ht, tbl))
		return ERR_PTR(-EAGAIN);

	RCU_INIT_POINTER(obj->next, *bkt);
	if (ht->rhlist)
		RCU_INIT_POINTER(container_of(obj, struct rhlist_head, rhead)->next, NULL);
	rcu_assign_pointer(*bkt, obj);
	atomic_inc(&ht->nelems);
	if (grow_above_75(ht, tbl))
		schedule_work(&ht->run_work);
	return NULL;
}

/*
 * Insert into tbl's bucket hash (its lock held by the caller), going on into
 * newer tables with their bucket locks nested. *last: the last table tried.
 */
static void *insert_locked(struct rhashtable *ht, struct bucket_table *tbl, unsigned int hash,
			   const void *key, struct rhash_head *obj, struct bucket_table **last)
{
	struct rhash_head __rcu **bkt = rht_bucket_insert(ht, tbl, hash);
	struct bucket_table *new_tbl;
	unsigned int new_hash;
	spinlock_t *lock;
	void *data, *next;

	*last = tbl;
	if (!bkt)
		return ERR_PTR(-ENOMEM);
	data = lookup_one(ht, bkt, key, obj);
	next = insert_one(ht, tbl, bkt, obj, data);
	if (next == ERR_PTR(-EEXIST))
		return data;
	if (IS_ERR_OR_NULL(next))
		return next;

	new_tbl = (struct bucket_table *)next;
	new_hash = head_bucket(ht, new_tbl, obj);
	lock = bucket_lock(new_tbl, new_hash);
	spin_lock(lock);
	data = insert_locked(ht, new_tbl, new_hash, key, obj, last);
	spin_unlock(lock);
	return data;
}

static void *try_insert(struct rhashtable *ht, const void *key, struct rhash_head *obj)
{
	struct bucket_table *tbl = rcu_dereference(ht->tbl), *last;
	unsigned int hash;
	spinlock_t *lock;
	void *data;

	/* The first table whose bucket for obj has not moved yet. */
	for (;;) {
		hash = head_bucket(ht, tbl, obj);
		lock = bucket_lock(tbl, hash);
		spin_lock(lock);
		if (tbl->rehash <= hash || !tbl->future_tbl)
			break;
		spin_unlock(lock);
		tbl = tbl->future_tbl;
	}

	data = insert_locked(ht, tbl, hash, key, obj, &last);
	spin_unlock(lock);

	if (data == ERR_PTR(-EAGAIN)) {
		int err = insert_rehash(ht, last);
		data = ERR_PTR(err ? err : -EAGAIN);
	}
	return data;
}

extern "C" void *rhashtable_insert_slow(struct rhashtable *ht, const void *key, struct rhash_head *obj)
{
	void *data;

	do {
		rcu_read_lock();
		data = try_insert(ht, key, obj);
		rcu_read_unlock();
	} while (data == ERR_PTR(-EAGAIN));
	return data;
}
EXPORT_SYMBOL_GPL(rhashtable_insert_slow);

extern "C" void *__rhashtable_insert_fast(struct rhashtable *ht, const void *key, struct rhash_head *obj)
{
	struct bucket_table *tbl;
	unsigned int hash;
	spinlock_t *lock;
	void *data;

	rcu_read_lock();
	tbl = rcu_dereference(ht->tbl);
	hash = head_bucket(ht, tbl, obj);
	lock = bucket_lock(tbl, hash);
	spin_lock(lock);

	if (!READ_ONCE(tbl->future_tbl)) {
		struct rhash_head __rcu **bkt = rht_bucket_insert(ht, tbl, hash);
		if (!bkt) {
			spin_unlock(lock);
			rcu_read_unlock();
			return ERR_PTR(-ENOMEM);
		}
		data = lookup_one(ht, bkt, key, obj);
		if (data != ERR_PTR(-EAGAIN)) {
			void *res = insert_one(ht, tbl, bkt, obj, data);
			if (res == ERR_PTR(-EEXIST))
				res = data;
			/* Done unless over 100 % or a resize began meanwhile. */
			if (res != ERR_PTR(-EAGAIN) && (IS_ERR_OR_NULL(res) || res == data)) {
				spin_unlock(lock);
				rcu_read_unlock();
				return res;
			}
		}
	}
	/* A resize under way, a long chain or a full table: the slow path. */
	spin_unlock(lock);
	rcu_read_unlock();
	return rhashtable_insert_slow(ht, key, obj);
}
EXPORT_SYMBOL_GPL(__rhashtable_insert_fast);

/* Unlink obj from tbl: 1 if its key left the chain, 0 if a duplicate remains, -ENOENT. */
static int remove_one(struct rhashtable *ht, struct bucket_table *tbl, struct rhash_head *obj)
{
	unsigned int hash = head_bucket(ht, tbl, obj);
	spinlock_t *lock = bucket_lock(tbl, hash);
	struct rhash_head __rcu **pprev = rht_bucket(tbl, hash);
	struct rhash_head *he;
	int err = -ENOENT;

	spin_lock(lock);
	for (he = *pprev; !rht_is_a_nulls(he); pprev = &he->next, he = *pprev) {
		struct rhlist_head *list = container_of(he, struct rhlist_head, rhead);

		if (he != obj) {
			struct rhlist_head __rcu **lpprev;

			if (!ht->rhlist)
				continue;
			for (lpprev = &list->next; (list = *lpprev); lpprev = &list->next) {
				if (&list->rhead == obj) {
					rcu_assign_pointer(*lpprev, list->next);
					err = 0;
					goto out;
				}
			}
			continue;
		}

		struct rhash_head *next = he->next;
		err = 1;
		if (ht->rhlist && list->next) {
			/* The next duplicate takes the removed head's place. */
			list = list->next;
			RCU_INIT_POINTER(list->rhead.next, next);
			next = &list->rhead;
			err = 0;
		}
		rcu_assign_pointer(*pprev, next);
		break;
	}
out:
	spin_unlock(lock);
	return err;
}

extern "C" int __rhashtable_remove_fast(struct rhashtable *ht, struct rhash_head *obj)
{
	struct bucket_table *tbl;
	int err;

	rcu_read_lock();
	tbl = rcu_dereference(ht->tbl);
	while ((err = remove_one(ht, tbl, obj)) == -ENOENT && (tbl = rcu_dereference(tbl->future_tbl)))
		;
	if (err > 0) {
		atomic_dec(&ht->nelems);
		if (ht->p.automatic_shrinking && shrink_below_30(ht, tbl))
			schedule_work(&ht->run_work);
		err = 0;
	}
	rcu_read_unlock();
	return err;
}
EXPORT_SYMBOL_GPL(__rhashtable_remove_fast);

/* Set-up and destruction. */

static unsigned int rounded_hashtable_size(const struct rhashtable_params *params)
{
	unsigned int size;

	if (params->nelem_hint)
		size = (unsigned)roundup_pow_of_two(params->nelem_hint * 4u / 3);
	else
		size = HASH_DEFAULT_SIZE;
	return size > params->min_size ? size : params->min_size;
}

extern "C" int rhashtable_init(struct rhashtable *ht, const struct rhashtable_params *params)
{
	struct bucket_table *tbl;
	unsigned int size;

	if ((!params->key_len && !params->obj_hashfn) || (params->obj_hashfn && !params->obj_cmpfn))
		return -EINVAL;

	memset(ht, 0, sizeof(*ht));
	mutex_init(&ht->mutex);
	spin_lock_init(&ht->lock);
	memcpy(&ht->p, params, sizeof(*params));

	if (params->min_size)
		ht->p.min_size = (u16)roundup_pow_of_two(params->min_size);

	/* The count must fit a signed 32-bit value. */
	ht->max_elems = 1u << 31;
	if (params->max_size) {
		ht->p.max_size = (unsigned)rounddown_pow_of_two(params->max_size);
		if (ht->p.max_size < ht->max_elems / 2)
			ht->max_elems = ht->p.max_size * 2;
	}
	if (ht->p.min_size < HASH_MIN_SIZE)
		ht->p.min_size = HASH_MIN_SIZE;

	size = rounded_hashtable_size(&ht->p);
	ht->p.locks_mul = params->locks_mul ? (u8)roundup_pow_of_two(params->locks_mul) : BUCKET_LOCKS_PER_CPU;

	ht->key_len = ht->p.key_len;
	if (!params->hashfn) {
		ht->p.hashfn = jhash;
		if (!(ht->key_len & (sizeof(u32) - 1))) {
			ht->key_len /= sizeof(u32);
			ht->p.hashfn = rhashtable_jhash2;
		}
	}

	tbl = bucket_table_alloc(ht, size, GFP_KERNEL);
	if (unlikely(!tbl)) {
		size = ht->p.min_size;
		tbl = bucket_table_alloc(ht, size, GFP_KERNEL | __GFP_NOFAIL);
		/* An allocator without no-fail support may still refuse. */
		if (!tbl)
			return -ENOMEM;
	}

	atomic_set(&ht->nelems, 0);
	RCU_INIT_POINTER(ht->tbl, tbl);
	INIT_WORK(&ht->run_work, rht_deferred_worker);
	return 0;
}
EXPORT_SYMBOL_GPL(rhashtable_init);

extern "C" int rhltable_init(struct rhltable *hlt, const struct rhashtable_params *params)
{
	int err = rhashtable_init(&hlt->ht, params);

	hlt->ht.rhlist = true;
	return err;
}
EXPORT_SYMBOL_GPL(rhltable_init);

static void free_one(struct rhashtable *ht, struct rhash_head *obj, void (*free_fn)(void *ptr, void *arg),
		     void *arg)
{
	struct rhlist_head *list;

	if (!ht->rhlist) {
		free_fn(rht_obj(ht, obj), arg);
		return;
	}
	list = container_of(obj, struct rhlist_head, rhead);
	do {
		obj = &list->rhead;
		list = list->next;
		free_fn(rht_obj(ht, obj), arg);
	} while (list);
}

extern "C" void rhashtable_free_and_destroy(struct rhashtable *ht, void (*free_fn)(void *ptr, void *arg),
					    void *arg)
{
	struct bucket_table *tbl, *next_tbl;

	cancel_work_sync(&ht->run_work);
	mutex_lock(&ht->mutex);
	for (tbl = ht->tbl; tbl; tbl = next_tbl) {
		if (free_fn) {
			for (unsigned int i = 0; i < tbl->size; i++) {
				struct rhash_head *pos = *rht_bucket(tbl, i), *next;
				for (; !rht_is_a_nulls(pos); pos = next) {
					next = pos->next;
					free_one(ht, pos, free_fn, arg);
				}
			}
		}
		next_tbl = tbl->future_tbl;
		bucket_table_free(tbl);
	}
	ht->tbl = NULL;
	mutex_unlock(&ht->mutex);
}
EXPORT_SYMBOL_GPL(rhashtable_free_and_destroy);

extern "C" void rhashtable_destroy(struct rhashtable *ht)
{
	rhashtable_free_and_destroy(ht, NULL, NULL);
}
EXPORT_SYMBOL_GPL(rhashtable_destroy);

/* Walkers. */

extern "C" void rhashtable_walk_enter(struct rhashtable *ht, struct rhashtable_iter *iter)
{
	iter->ht = ht;
	iter->p = NULL;
	iter->list = NULL;
	iter->slot = 0;
	iter->skip = 0;
	iter->end_of_table = false;

	spin_lock(&ht->lock);
	iter->walker.tbl = ht->tbl;
	list_add(&iter->walker.list, &iter->walker.tbl->walkers);
	spin_unlock(&ht->lock);
}
EXPORT_SYMBOL_GPL(rhashtable_walk_enter);

extern "C" void rhashtable_walk_exit(struct rhashtable_iter *iter)
{
	spin_lock(&iter->ht->lock);
	if (iter->walker.tbl)
		list_del(&iter->walker.list);
	spin_unlock(&iter->ht->lock);
}
EXPORT_SYMBOL_GPL(rhashtable_walk_exit);

extern "C" int rhashtable_walk_start_check(struct rhashtable_iter *iter)
{
	struct rhashtable *ht = iter->ht;

	rcu_read_lock();
	spin_lock(&ht->lock);
	if (iter->walker.tbl)
		list_del(&iter->walker.list);
	spin_unlock(&ht->lock);

	if (iter->end_of_table)
		return 0;
	if (!iter->walker.tbl) {
		/* The table was rehashed while parked: start again. */
		iter->walker.tbl = rcu_dereference(ht->tbl);
		iter->slot = 0;
		iter->skip = 0;
		iter->p = NULL;
		return -EAGAIN;
	}

	if (iter->p) {
		/* Find the current object again and count its position. */
		struct rhash_head *p;
		unsigned int skip = 0;

		for (p = rcu_dereference(*rht_bucket(iter->walker.tbl, iter->slot)); !rht_is_a_nulls(p);
		     p = rcu_dereference(p->next)) {
			struct rhlist_head *list = container_of(p, struct rhlist_head, rhead);
			if (!ht->rhlist) {
				skip++;
				if (p == iter->p) {
					iter->skip = skip;
					return 0;
				}
				continue;
			}
			for (; list; list = rcu_dereference(list->next)) {
				skip++;
				if (list == iter->list) {
					iter->p = p;
					iter->skip = skip;
					return 0;
				}
			}
		}
		iter->p = NULL;
	}
	return 0;
}
EXPORT_SYMBOL_GPL(rhashtable_walk_start_check);

/* From slot on, the object after the skip already returned in that slot. */
static void *walk_find_next(struct rhashtable_iter *iter)
{
	struct bucket_table *tbl = iter->walker.tbl;
	struct rhashtable *ht = iter->ht;
	struct rhash_head *p = NULL;
	struct rhlist_head *list = NULL;

	if (!tbl)
		return NULL;

	for (; iter->slot < tbl->size; iter->slot++) {
		unsigned int skip = iter->skip;

		for (p = rcu_dereference(*rht_bucket(tbl, iter->slot)); !rht_is_a_nulls(p); p = rcu_dereference(p->next)) {
			if (ht->rhlist) {
				for (list = container_of(p, struct rhlist_head, rhead); list;
				     list = rcu_dereference(list->next)) {
					if (!skip)
						goto found;
					skip--;
				}
				continue;
			}
			if (!skip)
				goto found;
			skip--;
		}
		iter->skip = 0;
	}

	iter->p = NULL;
	smp_rmb();
	iter->walker.tbl = rcu_dereference(tbl->future_tbl);
	if (iter->walker.tbl) {
		iter->slot = 0;
		iter->skip = 0;
		return ERR_PTR(-EAGAIN);
	}
	iter->end_of_table = true;
	return NULL;

found:
	iter->skip++;
	iter->p = p;
	iter->list = list;
	return rht_obj(ht, ht->rhlist ? &list->rhead : p);
}

extern "C" void *rhashtable_walk_next(struct rhashtable_iter *iter)
{
	struct rhashtable *ht = iter->ht;
	struct rhash_head *p = iter->p;
	struct rhlist_head *list = iter->list;

	if (p) {
		if (!ht->rhlist || !(list = rcu_dereference(list->next))) {
			p = rcu_dereference(p->next);
			list = container_of(p, struct rhlist_head, rhead);
		}
		if (!rht_is_a_nulls(p)) {
			iter->skip++;
			iter->p = p;
			iter->list = list;
			return rht_obj(ht, ht->rhlist ? &list->rhead : p);
		}
		/* The slot is done: on to the next one. */
		iter->skip = 0;
		iter->slot++;
	}
	return walk_find_next(iter);
}
EXPORT_SYMBOL_GPL(rhashtable_walk_next);

extern "C" void *rhashtable_walk_peek(struct rhashtable_iter *iter)
{
	struct rhashtable *ht = iter->ht;

	if (iter->p)
		return rht_obj(ht, ht->rhlist ? &iter->list->rhead : iter->p);
	/* Find the last object returned again (its skip counts it). */
	if (iter->skip)
		iter->skip--;
	return walk_find_next(iter);
}
EXPORT_SYMBOL_GPL(rhashtable_walk_peek);

extern "C" void rhashtable_walk_stop(struct rhashtable_iter *iter)
{
	struct bucket_table *tbl = iter->walker.tbl;

	if (tbl) {
		struct rhashtable *ht = iter->ht;

		spin_lock(&ht->lock);
		if (tbl->rehash < tbl->size)
			list_add(&iter->walker.list, &tbl->walkers);
		else
			iter->walker.tbl = NULL;
		spin_unlock(&ht->lock);
	}
	rcu_read_unlock();
}
EXPORT_SYMBOL_GPL(rhashtable_walk_stop);
