/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Associative arrays: a 16-way radix tree over keys of any length, with
 * runs of single-child levels compressed into shortcuts. The array stores
 * only the owner's object pointers (at least 4-byte aligned); the owner
 * supplies the keys through struct assoc_array_ops.
 *
 * Every change is prepared as an edit that allocates all it needs and may
 * fail with -ENOMEM, then applied in one step that cannot fail, or
 * cancelled. The writer holds the owner's lock from preparation to apply
 * or cancel; readers (find, iterate) run under RCU. Replaced nodes and
 * objects are released after an RCU grace period.
 *
 * Example usage:
 *	edit = assoc_array_insert(&a, &ops, key, obj);
 *	if (IS_ERR(edit))
 *		return PTR_ERR(edit);
 *	assoc_array_apply_edit(edit);
 */
#ifndef _NORVA_ASSOC_ARRAY_H
#define _NORVA_ASSOC_ARRAY_H

#include <norva/compiler.h>
#include <norva/types.h>

/* The number of key bits in one chunk handed out by the key operations. */
#define ASSOC_ARRAY_KEY_CHUNK_SIZE 32

/* A tagged pointer: an object, a node or a shortcut (see assoc_array_priv.h). */
struct assoc_array_ptr;

struct assoc_array {
	struct assoc_array_ptr *root;    /* top node or shortcut; NULL when empty */
	unsigned long nr_leaves_on_tree; /* objects in the array */
};

/* The owner's key access and object release. A level is a bit position. */
struct assoc_array_ops {
	/* The 32-bit chunk of index_key holding bit level (bits level&~31 ..). */
	unsigned long (*get_key_chunk)(const void *index_key, int level);
	/* The same for the key of object. */
	unsigned long (*get_object_key_chunk)(const void *object, int level);
	/* True when object's key equals index_key. */
	bool (*compare_object)(const void *object, const void *index_key);
	/* The bit position of the first difference between the keys; < 0 when equal. */
	int (*diff_objects)(const void *object, const void *index_key);
	/* Drops the array's reference to object. */
	void (*free_object)(void *object);
};

struct assoc_array_edit;

static inline void assoc_array_init(struct assoc_array *array)
{
	array->root = nullptr;
	array->nr_leaves_on_tree = 0;
}

__BEGIN_DECLS

/* The object whose key equals index_key, or NULL. Under RCU or the owner's lock. */
void *assoc_array_find(const struct assoc_array *array, const struct assoc_array_ops *ops,
		       const void *index_key);
/* Calls iterator on every object (an object may be seen twice under
 * concurrent edits); 0, or the first non-zero result of iterator. */
int assoc_array_iterate(const struct assoc_array *array,
			int (*iterator)(const void *object, void *iterator_data), void *iterator_data);

/* An edit storing object under index_key (replacing an object with an equal
 * key), or ERR_PTR(-ENOMEM). BUG for an object pointer with bit 0 set. */
struct assoc_array_edit *assoc_array_insert(struct assoc_array *array, const struct assoc_array_ops *ops,
					    const void *index_key, void *object);
/* Changes the object a prepared insert will store; object must not be NULL. */
void assoc_array_insert_set_object(struct assoc_array_edit *edit, void *object);
/* An edit removing the object of index_key, NULL when there is none, or ERR_PTR(-ENOMEM). */
struct assoc_array_edit *assoc_array_delete(struct assoc_array *array, const struct assoc_array_ops *ops,
					    const void *index_key);
/* An edit emptying the array (its objects released), NULL when already
 * empty, or ERR_PTR(-ENOMEM). */
struct assoc_array_edit *assoc_array_clear(struct assoc_array *array, const struct assoc_array_ops *ops);
/* Commits a prepared edit; cannot fail. */
void assoc_array_apply_edit(struct assoc_array_edit *edit);
/* Discards a prepared edit and the memory it holds; the array is untouched. */
void assoc_array_cancel_edit(struct assoc_array_edit *edit);

/* Rebuilds the array keeping the objects for which iterator returns true
 * (iterator takes its own reference to each kept object); 0 or -ENOMEM,
 * when the array is unchanged. */
[[nodiscard]] int assoc_array_gc(struct assoc_array *array, const struct assoc_array_ops *ops,
				 bool (*iterator)(void *object, void *iterator_data), void *iterator_data);
/* Frees every node and releases every object at once (no reader may be
 * left); the array is left empty. */
void assoc_array_destroy(struct assoc_array *array, const struct assoc_array_ops *ops);

__END_DECLS

#endif /* _NORVA_ASSOC_ARRAY_H */
