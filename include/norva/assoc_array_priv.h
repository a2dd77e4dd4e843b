/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Associative arrays, the inside: node and shortcut layouts, the tagged
 * pointers between them and the prepared edit.
 *
 * A tagged pointer's two low bits tell its kind: bit 0 clear, the owner's
 * object (NULL: an empty slot); 01 a node; 11 a shortcut. A node has 16
 * slots indexed by 4 key bits. Its child nodes and shortcuts sit in the slot
 * of their key segment; its objects sit in any slot, never in one whose
 * segment a child owns. A shortcut skips from the level it is met at to
 * skip_to_level, holding the key bits of every level below that.
 */
#ifndef _NORVA_ASSOC_ARRAY_PRIV_H
#define _NORVA_ASSOC_ARRAY_PRIV_H

#include <norva/assoc_array.h>

#define ASSOC_ARRAY_FAN_OUT 16                       /* slots per node */
#define ASSOC_ARRAY_FAN_MASK (ASSOC_ARRAY_FAN_OUT - 1)
#define ASSOC_ARRAY_LEVEL_STEP 4                     /* key bits per level */
#define ASSOC_ARRAY_LEVEL_STEP_MASK (ASSOC_ARRAY_LEVEL_STEP - 1)
#define ASSOC_ARRAY_KEY_CHUNK_MASK (ASSOC_ARRAY_KEY_CHUNK_SIZE - 1)
#define ASSOC_ARRAY_KEY_CHUNK_SHIFT 5

#define ASSOC_ARRAY_PTR_TYPE_MASK 1UL
#define ASSOC_ARRAY_PTR_LEAF_TYPE 0UL
#define ASSOC_ARRAY_PTR_META_TYPE 1UL
#define ASSOC_ARRAY_PTR_SUBTYPE_MASK 2UL
#define ASSOC_ARRAY_PTR_NODE_SUBTYPE 0UL
#define ASSOC_ARRAY_PTR_SHORTCUT_SUBTYPE 2UL

struct assoc_array_node {
	struct assoc_array_ptr *back_pointer; /* parent node or shortcut; NULL at the root */
	u8 parent_slot;                       /* slot in the parent node (0 below a shortcut) */
	struct assoc_array_ptr *slots[ASSOC_ARRAY_FAN_OUT];
	unsigned long nr_leaves_on_branch; /* objects in this subtree */
};

struct assoc_array_shortcut {
	struct assoc_array_ptr *back_pointer;
	int parent_slot;
	int skip_to_level;                  /* the level of next_node */
	struct assoc_array_ptr *next_node;
	unsigned long index_key[];          /* key bits 0 .. skip_to_level - 1, the rest clear */
};

/* A prepared change; see assoc_array_apply_edit for the order it is made in. */
struct assoc_array_edit {
	struct rcu_head rcu;
	struct assoc_array *array;
	const struct assoc_array_ops *ops;
	const struct assoc_array_ops *ops_for_excised_subtree; /* NULL: keep its objects */
	struct assoc_array_ptr *leaf;                          /* the object to store */
	struct assoc_array_ptr **leaf_p;                       /* where it goes */
	struct assoc_array_ptr *dead_leaf;                     /* released after the grace period */
	struct assoc_array_ptr *new_meta[3];
	struct assoc_array_ptr *excised_meta[2];
	struct assoc_array_ptr *excised_subtree;
	struct assoc_array_ptr **set_backpointers[ASSOC_ARRAY_FAN_OUT];
	struct assoc_array_ptr *set_backpointers_to;
	struct assoc_array_node *adjust_count_on;
	long adjust_count_by;
	struct {
		struct assoc_array_ptr **ptr;
		struct assoc_array_ptr *to;
	} set[2];
	struct {
		u8 *p;
		u8 to;
	} set_parent_slot[1];
	u8 segment_cache[ASSOC_ARRAY_FAN_OUT + 1];
};

static inline bool assoc_array_ptr_is_meta(const struct assoc_array_ptr *x)
{
	return (unsigned long)x & ASSOC_ARRAY_PTR_TYPE_MASK;
}
static inline bool assoc_array_ptr_is_leaf(const struct assoc_array_ptr *x)
{
	return !assoc_array_ptr_is_meta(x);
}
static inline bool assoc_array_ptr_is_shortcut(const struct assoc_array_ptr *x)
{
	return (unsigned long)x & ASSOC_ARRAY_PTR_SUBTYPE_MASK;
}
static inline bool assoc_array_ptr_is_node(const struct assoc_array_ptr *x)
{
	return !assoc_array_ptr_is_shortcut(x);
}

static inline void *assoc_array_ptr_to_leaf(const struct assoc_array_ptr *x)
{
	return (void *)((unsigned long)x & ~ASSOC_ARRAY_PTR_TYPE_MASK);
}
static inline unsigned long __assoc_array_ptr_to_meta(const struct assoc_array_ptr *x)
{
	return (unsigned long)x & ~(ASSOC_ARRAY_PTR_SUBTYPE_MASK | ASSOC_ARRAY_PTR_TYPE_MASK);
}
static inline struct assoc_array_node *assoc_array_ptr_to_node(const struct assoc_array_ptr *x)
{
	return (struct assoc_array_node *)__assoc_array_ptr_to_meta(x);
}
static inline struct assoc_array_shortcut *assoc_array_ptr_to_shortcut(const struct assoc_array_ptr *x)
{
	return (struct assoc_array_shortcut *)__assoc_array_ptr_to_meta(x);
}

static inline struct assoc_array_ptr *__assoc_array_x_to_ptr(const void *p, unsigned long t)
{
	return (struct assoc_array_ptr *)((unsigned long)p | t);
}
static inline struct assoc_array_ptr *assoc_array_leaf_to_ptr(const void *p)
{
	return __assoc_array_x_to_ptr(p, ASSOC_ARRAY_PTR_LEAF_TYPE);
}
static inline struct assoc_array_ptr *assoc_array_node_to_ptr(const struct assoc_array_node *p)
{
	return __assoc_array_x_to_ptr(p, ASSOC_ARRAY_PTR_META_TYPE | ASSOC_ARRAY_PTR_NODE_SUBTYPE);
}
static inline struct assoc_array_ptr *assoc_array_shortcut_to_ptr(const struct assoc_array_shortcut *p)
{
	return __assoc_array_x_to_ptr(p, ASSOC_ARRAY_PTR_META_TYPE | ASSOC_ARRAY_PTR_SHORTCUT_SUBTYPE);
}

#endif /* _NORVA_ASSOC_ARRAY_PRIV_H */
