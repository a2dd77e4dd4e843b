// Kernel-side glue of the hash-table tests: tables of test objects keyed by
// a 32-bit value, driven through the owners' inline operations.
#include <norva/rhashtable.h>
#include <norva/slab.h>
#include <norva/stddef.h>

struct t_obj {
	u32 key;
	struct rhlist_head node; /* rhead alone for plain tables */
};

struct t_params {
	u16 nelem_hint, min_size;
	unsigned int max_size;
	bool automatic_shrinking;
};

/* The key every table here has, as an owner describes it: the inline lookups take it as a constant. */
static constexpr struct rhashtable_params key_params = {
	.key_len = sizeof(u32),
	.key_offset = offsetof(struct t_obj, key),
	.head_offset = offsetof(struct t_obj, node),
};

static struct rhashtable_params params_of(const struct t_params *t)
{
	struct rhashtable_params p = key_params;
	p.nelem_hint = t->nelem_hint;
	p.max_size = t->max_size;
	p.min_size = t->min_size;
	p.automatic_shrinking = t->automatic_shrinking;
	return p;
}

extern "C" struct rhltable *t_rht_create(const struct t_params *t, bool rhlist, int *err)
{
	struct rhltable *hlt = (struct rhltable *)kzalloc(sizeof(*hlt), GFP_KERNEL);
	struct rhashtable_params p = params_of(t);

	*err = rhlist ? rhltable_init(hlt, &p) : rhashtable_init(&hlt->ht, &p);
	if (*err) {
		kfree(hlt);
		return NULL;
	}
	return hlt;
}

extern "C" void t_rht_destroy(struct rhltable *hlt, void (*free_fn)(void *obj, void *arg), void *arg)
{
	rhashtable_free_and_destroy(&hlt->ht, free_fn, arg);
	kfree(hlt);
}

extern "C" int t_rht_insert(struct rhltable *hlt, struct t_obj *obj, bool check)
{
	struct rhashtable_params p = hlt->ht.p;
	if (hlt->ht.rhlist)
		return rhltable_insert(hlt, &obj->node, p);
	return check ? rhashtable_lookup_insert_fast(&hlt->ht, &obj->node.rhead, p)
		     : rhashtable_insert_fast(&hlt->ht, &obj->node.rhead, p);
}

extern "C" struct t_obj *t_rht_lookup(struct rhltable *hlt, u32 key)
{
	return (struct t_obj *)rhashtable_lookup_fast(&hlt->ht, &key, key_params);
}

/* Every key of keys looked up, in a loop of kernel code as an owner's, with
 * the lookup inlined into it; the number found. */
extern "C" size_t t_rht_lookup_each(struct rhltable *hlt, const u32 *keys, size_t n)
{
	size_t found = 0;

	for (size_t i = 0; i < n; i++)
		found += rhashtable_lookup_fast(&hlt->ht, &keys[i], key_params) != NULL;
	return found;
}

/* Duplicate-key tables: the objects of key, newest first, into out (looked
 * up with the table's normalised parameters, not constant ones). */
extern "C" unsigned t_rhl_lookup(struct rhltable *hlt, u32 key, struct t_obj **out, unsigned max)
{
	unsigned n = 0;
	rcu_read_lock();
	for (struct rhlist_head *list = rhltable_lookup(hlt, &key, hlt->ht.p); list && n < max; list = list->next)
		out[n++] = container_of(list, struct t_obj, node);
	rcu_read_unlock();
	return n;
}

extern "C" int t_rht_remove(struct rhltable *hlt, struct t_obj *obj)
{
	if (hlt->ht.rhlist)
		return rhltable_remove(hlt, &obj->node, hlt->ht.p);
	return rhashtable_remove_fast(&hlt->ht, &obj->node.rhead, hlt->ht.p);
}

extern "C" unsigned t_rht_size(struct rhltable *hlt) { return hlt->ht.tbl->size; }
extern "C" unsigned t_rht_nelems(struct rhltable *hlt) { return (unsigned)atomic_read(&hlt->ht.nelems); }
extern "C" bool t_rht_resizing(struct rhltable *hlt) { return hlt->ht.tbl->future_tbl != NULL; }

extern "C" struct rhashtable_iter *t_walk_enter(struct rhltable *hlt)
{
	struct rhashtable_iter *iter = (struct rhashtable_iter *)kzalloc(sizeof(*iter), GFP_KERNEL);
	rhashtable_walk_enter(&hlt->ht, iter);
	return iter;
}
extern "C" int t_walk_start(struct rhashtable_iter *iter) { return rhashtable_walk_start_check(iter); }
extern "C" void *t_walk_next(struct rhashtable_iter *iter) { return rhashtable_walk_next(iter); }
extern "C" void *t_walk_peek(struct rhashtable_iter *iter) { return rhashtable_walk_peek(iter); }
extern "C" void t_walk_stop(struct rhashtable_iter *iter) { rhashtable_walk_stop(iter); }
extern "C" void t_walk_exit(struct rhashtable_iter *iter)
{
	rhashtable_walk_exit(iter);
	kfree(iter);
}

/* The nest value of the newest table (0: flat). */
extern "C" unsigned t_rht_newest_nest(struct rhltable *hlt)
{
	struct bucket_table *tbl = hlt->ht.tbl;
	while (tbl->future_tbl)
		tbl = tbl->future_tbl;
	return tbl->nest;
}

/* rhashtable_init's answer to a key length and which owner functions are given. */
extern "C" int t_rht_init_result(u16 key_len, bool obj_hashfn, bool obj_cmpfn)
{
	struct rhashtable ht;
	struct rhashtable_params p = {};
	int err;

	p.key_len = key_len;
	if (obj_hashfn)
		p.obj_hashfn = [](const void *, u32, u32) -> u32 { return 0; };
	if (obj_cmpfn)
		p.obj_cmpfn = [](struct rhashtable_compare_arg *, const void *) { return 0; };
	err = rhashtable_init(&ht, &p);
	if (!err)
		rhashtable_destroy(&ht);
	return err;
}
