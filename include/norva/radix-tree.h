/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Radix trees: an unsigned long index mapped to a pointer-sized entry, six
 * index bits per level, with three tag bitmaps per node summarising the
 * subtree below. Readers walk under RCU; updaters hold the owner's lock
 * (xa_lock) and publish each new pointer with release ordering.
 *
 * An entry's low two bits tell its kind: 00 the caller's pointer (NULL:
 * empty), 01 internal (a child node, a sibling entry pointing at an earlier
 * slot of the same node, or the retry entry 1), 1x exceptional (a value,
 * not a pointer, its payload shifted left by 2).
 *
 * In IDR mode (ROOT_IS_IDR in gfp_mask) tag 0 is inverted: a set bit marks
 * a free slot, and a NULL entry whose free bit is clear is an allocated ID.
 */
#ifndef _NORVA_RADIX_TREE_H
#define _NORVA_RADIX_TREE_H

#include <norva/bits.h>
#include <norva/bug.h>
#include <norva/compiler.h>
#include <norva/gfp.h>
#include <norva/rcupdate.h>
#include <norva/spinlock.h>
#include <norva/stddef.h>
#include <norva/types.h>

#define RADIX_TREE_ENTRY_MASK 3UL
#define RADIX_TREE_INTERNAL_NODE 1UL
#define RADIX_TREE_EXCEPTIONAL_ENTRY 2
#define RADIX_TREE_EXCEPTIONAL_SHIFT 2

/* The retry entry: an internal entry naming no node. Readers restart. */
#define RADIX_TREE_RETRY ((void *)RADIX_TREE_INTERNAL_NODE)

static inline bool radix_tree_is_internal_node(void *ptr)
{
	return ((unsigned long)ptr & RADIX_TREE_ENTRY_MASK) == RADIX_TREE_INTERNAL_NODE;
}

#define RADIX_TREE_MAP_SHIFT 6
#define RADIX_TREE_MAP_SIZE (1UL << RADIX_TREE_MAP_SHIFT)
#define RADIX_TREE_MAP_MASK (RADIX_TREE_MAP_SIZE - 1)
#define RADIX_TREE_MAX_TAGS 3
#define RADIX_TREE_TAG_LONGS (RADIX_TREE_MAP_SIZE / BITS_PER_LONG)
#define RADIX_TREE_INDEX_BITS (8 * sizeof(unsigned long))
#define RADIX_TREE_MAX_PATH ((RADIX_TREE_INDEX_BITS + RADIX_TREE_MAP_SHIFT - 1) / RADIX_TREE_MAP_SHIFT)
/* Nodes one insertion may need: two full paths sharing the top node. */
#define RADIX_TREE_PRELOAD_SIZE (RADIX_TREE_MAX_PATH * 2 - 1)
#define RADIX_TREE_COUNT_SHIFT (RADIX_TREE_MAP_SHIFT + 1)

/* gfp_mask of a root: allocation flags in the low bits, IDR mode, tag copies. */
#define ROOT_IS_IDR ((__force gfp_t)4)
#define ROOT_TAG_SHIFT 23u
static_assert(__GFP_BITS_MASK == (gfp_t)((1u << ROOT_TAG_SHIFT) - 1));

struct radix_tree_root;

struct radix_tree_node {
	unsigned char shift;       /* index bits below this node's slots */
	unsigned char offset;      /* slot number in the parent */
	unsigned char count;       /* non-empty slots, sibling entries included */
	unsigned char exceptional; /* exceptional entries among them */
	struct radix_tree_node *parent;   /* NULL at the top; links a preload reserve */
	struct radix_tree_root *root;
	union {
		struct list_head private_list; /* for the owner */
		struct rcu_head rcu_head;       /* freeing after a grace period */
	};
	void __rcu *slots[RADIX_TREE_MAP_SIZE];
	unsigned long tags[RADIX_TREE_MAX_TAGS][RADIX_TREE_TAG_LONGS];
};
static_assert(sizeof(struct radix_tree_node) == 300, "radix tree nodes are 300 bytes");

struct radix_tree_root {
	spinlock_t xa_lock;
	gfp_t gfp_mask;
	struct radix_tree_node __rcu *rnode;
};

#define RADIX_TREE_INIT(name, mask) { \
	.xa_lock = __SPIN_LOCK_UNLOCKED(name.xa_lock), \
	.gfp_mask = (mask), \
	.rnode = NULL, \
}
#define RADIX_TREE(name, mask) struct radix_tree_root name = RADIX_TREE_INIT(name, mask)

static inline void INIT_RADIX_TREE(struct radix_tree_root *root, gfp_t mask)
{
	spin_lock_init(&root->xa_lock);
	root->gfp_mask = mask;
	root->rnode = NULL;
}

static inline bool radix_tree_empty(const struct radix_tree_root *root)
{
	return root->rnode == NULL;
}

/* Entry kinds. */
static inline int radix_tree_exceptional_entry(void *arg)
{
	return (unsigned long)arg & RADIX_TREE_EXCEPTIONAL_ENTRY;
}
/* Internal or exceptional: anything that is not the caller's pointer. */
static inline int radix_tree_exception(void *arg)
{
	return unlikely((unsigned long)arg & RADIX_TREE_ENTRY_MASK);
}
/* An entry read under RCU that means "restart the lookup". */
static inline int radix_tree_deref_retry(void *arg)
{
	return unlikely(radix_tree_is_internal_node(arg));
}

/* Dereference a slot under RCU, or under the owner's lock. */
static inline void *radix_tree_deref_slot(void __rcu **slot)
{
	return rcu_dereference(*slot);
}
static inline void *radix_tree_deref_slot_protected(void __rcu **slot, spinlock_t *treelock)
{
	return rcu_dereference_protected(*slot, spin_is_locked(treelock));
}

/* The preload reserve is used without sleeping until this point. */
static inline void radix_tree_preload_end(void) {}

typedef void (*radix_tree_update_node_t)(struct radix_tree_node *node);

/* Iteration state (caller-owned); see radix_tree_for_each_slot. */
struct radix_tree_iter {
	unsigned long index;      /* index of the current slot */
	unsigned long next_index; /* one past the current chunk; 0: stop */
	unsigned long tags;       /* tagged walks: bit k = tag of slot k ahead */
	struct radix_tree_node *node; /* the chunk's node, NULL for rnode */
	unsigned int shift;       /* that node's shift */
};

enum {
	RADIX_TREE_ITER_TAG_MASK = 0x0f,
	RADIX_TREE_ITER_TAGGED = 0x10,
	RADIX_TREE_ITER_CONTIG = 0x20,
};

/*
 * The walk of the lookups (under RCU or the owner's lock), inline so that a
 * lookup compiles into its caller: the top node's shift bounds the index
 * (the top node covers 64 << shift indices), then each level takes six bits
 * of it. A sibling entry (an internal entry pointing into its own node's
 * slots) stands for the slot it points at; the retry entry restarts the walk.
 * *nodep and *slotp, when asked for, get the entry's node and slot.
 */
static __always_inline void *__radix_tree_walk(const struct radix_tree_root *root, unsigned long index,
					      struct radix_tree_node **nodep, void __rcu ***slotp)
{
	struct radix_tree_node *parent, *node;
	void __rcu **slot;

restart:
	parent = NULL;
	slot = (void __rcu **)&root->rnode;
	node = (struct radix_tree_node *)rcu_dereference_raw(root->rnode);
	if (likely(radix_tree_is_internal_node(node))) {
		if (node != RADIX_TREE_RETRY &&
		    (index >> ((struct radix_tree_node *)((unsigned long)node - RADIX_TREE_INTERNAL_NODE))->shift) >
			    RADIX_TREE_MAP_MASK)
			return NULL;
	} else if (index) {
		return NULL;
	}

	while (radix_tree_is_internal_node(node)) {
		if (unlikely(node == RADIX_TREE_RETRY))
			goto restart;
		parent = (struct radix_tree_node *)((unsigned long)node - RADIX_TREE_INTERNAL_NODE);
		slot = parent->slots + ((index >> parent->shift) & RADIX_TREE_MAP_MASK);
		node = (struct radix_tree_node *)rcu_dereference_raw(*slot);
		/* One unsigned comparison: an address below the slots wraps round. */
		if (radix_tree_is_internal_node(node) &&
		    (unsigned long)node - RADIX_TREE_INTERNAL_NODE - (unsigned long)parent->slots <
			    sizeof(parent->slots)) {
			slot = (void __rcu **)((unsigned long)node - RADIX_TREE_INTERNAL_NODE);
			node = (struct radix_tree_node *)rcu_dereference_raw(*slot);
		}
	}

	if (nodep)
		*nodep = parent;
	if (slotp)
		*slotp = slot;
	return node;
}

__BEGIN_DECLS
/* The entry at index, or NULL (inline; lib/radix-tree.cpp keeps a copy for modules and the host tests). */
inline void *radix_tree_lookup(const struct radix_tree_root *root, unsigned long index)
{
	return __radix_tree_walk(root, index, NULL, NULL);
}
__END_DECLS

__BEGIN_DECLS
int radix_tree_preload(gfp_t gfp_mask);
int radix_tree_maybe_preload(gfp_t gfp_mask);
int radix_tree_maybe_preload_order(gfp_t gfp_mask, int order);
/* Fill this CPU's reserve to nr nodes (may sleep). */
int __radix_tree_preload(gfp_t gfp_mask, unsigned int nr);
int idr_preload(gfp_t gfp_mask);

int __radix_tree_create(struct radix_tree_root *root, unsigned long index, unsigned order,
			struct radix_tree_node **nodep, void __rcu ***slotp);
int __radix_tree_insert(struct radix_tree_root *root, unsigned long index, unsigned order, void *item);
void *__radix_tree_lookup(const struct radix_tree_root *root, unsigned long index,
			  struct radix_tree_node **nodep, void __rcu ***slotp);
void __rcu **radix_tree_lookup_slot(const struct radix_tree_root *root, unsigned long index);
void __radix_tree_replace(struct radix_tree_root *root, struct radix_tree_node *node,
			  void __rcu **slot, void *item, radix_tree_update_node_t update_node);
void radix_tree_replace_slot(struct radix_tree_root *root, void __rcu **slot, void *item);
void radix_tree_iter_replace(struct radix_tree_root *root, const struct radix_tree_iter *iter,
			     void __rcu **slot, void *item);
bool __radix_tree_delete_node(struct radix_tree_root *root, struct radix_tree_node *node,
			      radix_tree_update_node_t update_node);
void *radix_tree_delete_item(struct radix_tree_root *root, unsigned long index, void *item);
void *radix_tree_delete(struct radix_tree_root *root, unsigned long index);
void radix_tree_iter_delete(struct radix_tree_root *root, struct radix_tree_iter *iter, void __rcu **slot);

void *radix_tree_tag_set(struct radix_tree_root *root, unsigned long index, unsigned int tag);
void *radix_tree_tag_clear(struct radix_tree_root *root, unsigned long index, unsigned int tag);
int radix_tree_tag_get(const struct radix_tree_root *root, unsigned long index, unsigned int tag);
int radix_tree_tagged(const struct radix_tree_root *root, unsigned int tag);
void radix_tree_clear_tags(struct radix_tree_root *root, struct radix_tree_node *node, void __rcu **slot);
void radix_tree_iter_tag_set(struct radix_tree_root *root, const struct radix_tree_iter *iter, unsigned int tag);
void radix_tree_iter_tag_clear(struct radix_tree_root *root, const struct radix_tree_iter *iter, unsigned int tag);

unsigned int radix_tree_gang_lookup(const struct radix_tree_root *root, void **results,
				    unsigned long first_index, unsigned int max_items);
unsigned int radix_tree_gang_lookup_slot(const struct radix_tree_root *root, void __rcu ***results,
					 unsigned long *indices, unsigned long first_index,
					 unsigned int max_items);
unsigned int radix_tree_gang_lookup_tag(const struct radix_tree_root *root, void **results,
					unsigned long first_index, unsigned int max_items, unsigned int tag);
unsigned int radix_tree_gang_lookup_tag_slot(const struct radix_tree_root *root, void __rcu ***results,
					     unsigned long first_index, unsigned int max_items,
					     unsigned int tag);

int radix_tree_split_preload(unsigned int old_order, unsigned int new_order, gfp_t gfp);
int radix_tree_split(struct radix_tree_root *root, unsigned long index, unsigned int new_order);
int radix_tree_join(struct radix_tree_root *root, unsigned long index, unsigned new_order, void *item);

void __rcu **idr_get_free(struct radix_tree_root *root, struct radix_tree_iter *iter,
			  gfp_t gfp, unsigned long max);
/* Free every node of the subtree at node (after a grace period). */
void radix_tree_free_nodes(struct radix_tree_node *node);

void __rcu **radix_tree_next_chunk(const struct radix_tree_root *root, struct radix_tree_iter *iter,
				   unsigned flags);
void __rcu **__radix_tree_next_slot(void __rcu **slot, struct radix_tree_iter *iter, unsigned flags);
void __rcu **radix_tree_iter_resume(void __rcu **slot, struct radix_tree_iter *iter);

void radix_tree_init(void);
/* Give back a dead CPU's preload reserve and spare IDA bitmap. */
int radix_tree_cpu_dead(unsigned int cpu);
/* Give back a CPU's spare IDA bitmap (the IDA code owns it). */
void ida_free_spare_bitmap(unsigned int cpu);
__END_DECLS

static inline int radix_tree_insert(struct radix_tree_root *root, unsigned long index, void *entry)
{
	return __radix_tree_insert(root, index, 0, entry);
}

/* Start a walk at index start. */
static __always_inline void __rcu **radix_tree_iter_init(struct radix_tree_iter *iter, unsigned long start)
{
	iter->index = 0;
	iter->next_index = start;
	return NULL;
}

/* The walk read an internal entry at slot: ask for a fresh chunk here. */
static inline __must_check void __rcu **radix_tree_iter_retry(struct radix_tree_iter *iter)
{
	iter->next_index = iter->index;
	iter->tags = 0;
	return NULL;
}

static inline unsigned long __radix_tree_iter_add(struct radix_tree_iter *iter, unsigned long slots)
{
	return iter->index + (slots << iter->shift);
}

static __always_inline long radix_tree_chunk_size(struct radix_tree_iter *iter)
{
	return (long)((iter->next_index - iter->index) >> iter->shift);
}

static inline void __rcu **__radix_tree_slot_internal(void __rcu **slot, struct radix_tree_iter *iter,
							unsigned flags)
{
	if (unlikely(radix_tree_is_internal_node(*slot)))
		return __radix_tree_next_slot(slot, iter, flags);
	return slot;
}

/* The next slot of the chunk, or NULL when it is done. */
static __always_inline void __rcu **radix_tree_next_slot(void __rcu **slot, struct radix_tree_iter *iter,
							 unsigned flags)
{
	if (flags & RADIX_TREE_ITER_TAGGED) {
		iter->tags >>= 1;
		if (unlikely(!iter->tags))
			return NULL;
		if (likely(iter->tags & 1UL)) {
			iter->index = __radix_tree_iter_add(iter, 1);
			slot++;
			return __radix_tree_slot_internal(slot, iter, flags);
		}
		if (!(flags & RADIX_TREE_ITER_CONTIG)) {
			unsigned offset = __builtin_ctzl(iter->tags);
			iter->tags >>= offset++;
			iter->index = __radix_tree_iter_add(iter, offset);
			slot += offset;
			return __radix_tree_slot_internal(slot, iter, flags);
		}
	} else {
		long count = radix_tree_chunk_size(iter);
		while (--count > 0) {
			slot++;
			iter->index = __radix_tree_iter_add(iter, 1);
			if (likely(*slot))
				return __radix_tree_slot_internal(slot, iter, flags);
			if (flags & RADIX_TREE_ITER_CONTIG) {
				iter->next_index = 0;
				break;
			}
		}
	}
	return NULL;
}

#define radix_tree_for_each_slot(slot, root, iter, start)                     \
	for (slot = radix_tree_iter_init(iter, start);                            \
	     slot || (slot = radix_tree_next_chunk(root, iter, 0));               \
	     slot = radix_tree_next_slot(slot, iter, 0))

#define radix_tree_for_each_contig(slot, root, iter, start)                   \
	for (slot = radix_tree_iter_init(iter, start);                            \
	     slot || (slot = radix_tree_next_chunk(root, iter, RADIX_TREE_ITER_CONTIG)); \
	     slot = radix_tree_next_slot(slot, iter, RADIX_TREE_ITER_CONTIG))

#define radix_tree_for_each_tagged(slot, root, iter, start, tag)              \
	for (slot = radix_tree_iter_init(iter, start);                            \
	     slot || (slot = radix_tree_next_chunk(root, iter, RADIX_TREE_ITER_TAGGED | (tag))); \
	     slot = radix_tree_next_slot(slot, iter, RADIX_TREE_ITER_TAGGED | (tag)))

#endif /* _NORVA_RADIX_TREE_H */
