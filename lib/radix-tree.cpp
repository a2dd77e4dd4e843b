// SPDX-License-Identifier: GPL-2.0
/*
 * Radix trees: nodes, lookup, insertion, replacement, deletion, tags,
 * node allocation and preloading, iteration, gang lookups, join and the
 * free-slot search of IDR-mode trees.
 *
 * Updates are serialised by the owner. Every store that makes a node or an
 * entry reachable is a release store, and nodes leave the tree for the
 * object cache only after an RCU-sched grace period, so readers may walk
 * the tree under RCU at any time.
 */
#include <norva/bitops.h>
#include <norva/bug.h>
#include <norva/cpumask.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/init.h>
#include <norva/kernel.h>
#include <norva/list.h>
#include <norva/radix-tree.h>
#include <norva/slab.h>
#include <norva/string.h>

#define IDR_FREE 0

static struct kmem_cache *radix_tree_node_cachep;

/* Nodes of a full subtree of each height (height 0 holds one entry). */
static unsigned long height_to_maxnodes[RADIX_TREE_MAX_PATH + 1];

struct radix_tree_preload {
	unsigned nr;
	struct radix_tree_node *nodes; /* linked through ->parent */
};

/*
 * The per-CPU preload reserves. Per-CPU areas and the current CPU number
 * do not exist yet and only the boot CPU runs, so this is a plain array
 * and every task uses CPU 0's reserve; the per-CPU memory code replaces it.
 */
static struct radix_tree_preload radix_tree_preloads[NR_CPUS];

static inline struct radix_tree_preload *this_cpu_preload(void)
{
	return &radix_tree_preloads[0];
}

/* No interrupt accounting exists yet: allocations never come from a handler. */
static inline bool radix_in_interrupt(void)
{
	return false;
}

static inline void *node_to_entry(void *ptr)
{
	return (void *)((unsigned long)ptr | RADIX_TREE_INTERNAL_NODE);
}

static inline struct radix_tree_node *entry_to_node(void *ptr)
{
	return (struct radix_tree_node *)((unsigned long)ptr & ~RADIX_TREE_INTERNAL_NODE);
}

static inline bool is_idr(const struct radix_tree_root *root)
{
	return root->gfp_mask & ROOT_IS_IDR;
}

/* An internal entry pointing into parent's own slots names a sibling slot. */
static inline bool is_sibling_entry(const struct radix_tree_node *parent, void *node)
{
	/* One unsigned comparison: an address below the slots wraps round. */
	return parent && radix_tree_is_internal_node(node) &&
	       ((unsigned long)node & ~RADIX_TREE_INTERNAL_NODE) - (unsigned long)parent->slots <
		       sizeof(parent->slots);
}

static inline unsigned long get_slot_offset(const struct radix_tree_node *parent, void __rcu **slot)
{
	return parent ? (unsigned long)(slot - parent->slots) : 0;
}

/* Take index's slot of parent (resolving a sibling entry); *nodep: its entry. */
static unsigned int radix_tree_descend(const struct radix_tree_node *parent,
				       struct radix_tree_node **nodep, unsigned long index)
{
	unsigned int offset = (index >> parent->shift) & RADIX_TREE_MAP_MASK;
	void *entry = rcu_dereference_raw(parent->slots[offset]);

	if (is_sibling_entry(parent, entry)) {
		void __rcu **sibling = (void __rcu **)entry_to_node(entry);
		offset = (unsigned int)(sibling - parent->slots);
		entry = rcu_dereference_raw(*sibling);
	}
	*nodep = (struct radix_tree_node *)entry;
	return offset;
}

static inline gfp_t root_gfp_mask(const struct radix_tree_root *root)
{
	/* The zone bits (and with them the IDR-mode bit) are not for the allocator. */
	return root->gfp_mask & __GFP_BITS_MASK & ~(gfp_t)0xf;
}

static inline void tag_set(struct radix_tree_node *node, unsigned int tag, unsigned int offset)
{
	node->tags[tag][offset / BITS_PER_LONG] |= 1UL << (offset % BITS_PER_LONG);
}

static inline void tag_clear(struct radix_tree_node *node, unsigned int tag, unsigned int offset)
{
	node->tags[tag][offset / BITS_PER_LONG] &= ~(1UL << (offset % BITS_PER_LONG));
}

static inline int tag_get(const struct radix_tree_node *node, unsigned int tag, unsigned int offset)
{
	return (READ_ONCE(node->tags[tag][offset / BITS_PER_LONG]) >> (offset % BITS_PER_LONG)) & 1;
}

static inline void root_tag_set(struct radix_tree_root *root, unsigned tag)
{
	root->gfp_mask |= (gfp_t)(1u << (tag + ROOT_TAG_SHIFT));
}

static inline void root_tag_clear(struct radix_tree_root *root, unsigned tag)
{
	root->gfp_mask &= (gfp_t) ~(1u << (tag + ROOT_TAG_SHIFT));
}

static inline void root_tag_clear_all(struct radix_tree_root *root)
{
	root->gfp_mask &= __GFP_BITS_MASK;
}

static inline int root_tag_get(const struct radix_tree_root *root, unsigned tag)
{
	return (int)(READ_ONCE(root->gfp_mask) & (1u << (tag + ROOT_TAG_SHIFT)));
}

static inline unsigned root_tags_get(const struct radix_tree_root *root)
{
	return root->gfp_mask >> ROOT_TAG_SHIFT;
}

static inline int node_tag_get(const struct radix_tree_root *root, const struct radix_tree_node *node,
			       unsigned tag, unsigned offset)
{
	if (node)
		return tag_get(node, tag, offset);
	return root_tag_get(root, tag);
}

static inline void all_tag_set(struct radix_tree_node *node, unsigned tag)
{
	for (unsigned i = 0; i < RADIX_TREE_TAG_LONGS; i++)
		node->tags[tag][i] = ~0UL;
}

static inline bool any_tag_set(const struct radix_tree_node *node, unsigned tag)
{
	for (unsigned i = 0; i < RADIX_TREE_TAG_LONGS; i++)
		if (node->tags[tag][i])
			return true;
	return false;
}

/* The first slot at or after offset whose tag bit is set; 64 if none. */
static inline unsigned long radix_tree_find_next_bit(const struct radix_tree_node *node, unsigned tag,
						     unsigned long offset)
{
	const unsigned long *addr = node->tags[tag];

	while (offset < RADIX_TREE_MAP_SIZE) {
		unsigned long word = addr[offset / BITS_PER_LONG] >> (offset % BITS_PER_LONG);
		if (word)
			return offset + __ffs(word);
		offset = (offset + BITS_PER_LONG) & ~(unsigned long)(BITS_PER_LONG - 1);
	}
	return RADIX_TREE_MAP_SIZE;
}

/* The largest index a node (or top shift) covers; wraps to ULONG_MAX at the top. */
static inline unsigned long shift_maxindex(unsigned int shift)
{
	if (shift + RADIX_TREE_MAP_SHIFT >= RADIX_TREE_INDEX_BITS)
		return ~0UL;
	return (RADIX_TREE_MAP_SIZE << shift) - 1;
}

static inline unsigned long node_maxindex(const struct radix_tree_node *node)
{
	return shift_maxindex(node->shift);
}

/* The index of slot offset of node, taken from index's higher bits. */
static unsigned long next_index(unsigned long index, const struct radix_tree_node *node,
				unsigned long offset)
{
	return (index & ~node_maxindex(node)) + (offset << node->shift);
}

/* The top entry, the largest index, and the shift one above the top node. */
static unsigned radix_tree_load_root(const struct radix_tree_root *root, struct radix_tree_node **nodep,
				     unsigned long *maxindex)
{
	struct radix_tree_node *node = (struct radix_tree_node *)rcu_dereference_raw(root->rnode);

	*nodep = node;
	if (likely(radix_tree_is_internal_node(node))) {
		node = entry_to_node(node);
		*maxindex = node_maxindex(node);
		return node->shift + RADIX_TREE_MAP_SHIFT;
	}
	*maxindex = 0;
	return 0;
}

static struct radix_tree_node *radix_tree_node_alloc(gfp_t gfp_mask, struct radix_tree_node *parent,
						     struct radix_tree_root *root, unsigned int shift,
						     unsigned int offset, unsigned int count,
						     unsigned int exceptional)
{
	struct radix_tree_node *ret = NULL;

	/*
	 * A caller that cannot sleep first tries the cache without a failure
	 * report, then falls back on what it preloaded.
	 */
	if (!gfpflags_allow_blocking(gfp_mask) && !radix_in_interrupt()) {
		struct radix_tree_preload *rtp;

		ret = (struct radix_tree_node *)kmem_cache_alloc(radix_tree_node_cachep, gfp_mask | __GFP_NOWARN);
		if (ret)
			goto out;
		rtp = this_cpu_preload();
		if (rtp->nr) {
			ret = rtp->nodes;
			rtp->nodes = ret->parent;
			rtp->nr--;
		}
		goto out;
	}
	ret = (struct radix_tree_node *)kmem_cache_alloc(radix_tree_node_cachep, gfp_mask);
out:
	BUG_ON(radix_tree_is_internal_node(ret));
	if (ret) {
		ret->shift = (unsigned char)shift;
		ret->offset = (unsigned char)offset;
		ret->count = (unsigned char)count;
		ret->exceptional = (unsigned char)exceptional;
		ret->parent = parent;
		ret->root = root;
	}
	return ret;
}

static void radix_tree_node_rcu_free(struct rcu_head *head)
{
	struct radix_tree_node *node = container_of(head, struct radix_tree_node, rcu_head);

	/* Back to the cache in the state its constructor left it. */
	memset(node->slots, 0, sizeof(node->slots));
	memset(node->tags, 0, sizeof(node->tags));
	INIT_LIST_HEAD(&node->private_list);
	kmem_cache_free(radix_tree_node_cachep, node);
}

static inline void radix_tree_node_free(struct radix_tree_node *node)
{
	call_rcu_sched(&node->rcu_head, radix_tree_node_rcu_free);
}

extern "C" int __radix_tree_preload(gfp_t gfp_mask, unsigned int nr)
{
	struct radix_tree_preload *rtp;

	gfp_mask &= ~__GFP_ACCOUNT;
	rtp = this_cpu_preload();
	while (rtp->nr < nr) {
		struct radix_tree_node *node =
			(struct radix_tree_node *)kmem_cache_alloc(radix_tree_node_cachep, gfp_mask);
		if (!node)
			return -ENOMEM;
		/* The allocation may have slept and moved the task: look again. */
		rtp = this_cpu_preload();
		if (rtp->nr < nr) {
			node->parent = rtp->nodes;
			rtp->nodes = node;
			rtp->nr++;
		} else {
			kmem_cache_free(radix_tree_node_cachep, node);
		}
	}
	return 0;
}

extern "C" int radix_tree_preload(gfp_t gfp_mask)
{
	WARN_ON_ONCE(!gfpflags_allow_blocking(gfp_mask));
	return __radix_tree_preload(gfp_mask, RADIX_TREE_PRELOAD_SIZE);
}
EXPORT_SYMBOL(radix_tree_preload);

extern "C" int radix_tree_maybe_preload(gfp_t gfp_mask)
{
	if (gfpflags_allow_blocking(gfp_mask))
		return __radix_tree_preload(gfp_mask, RADIX_TREE_PRELOAD_SIZE);
	return 0;
}
EXPORT_SYMBOL(radix_tree_maybe_preload);

extern "C" int radix_tree_maybe_preload_order(gfp_t gfp_mask, int order)
{
	unsigned long nr_subtrees;
	unsigned nr_nodes, subtree_height;

	if (!gfpflags_allow_blocking(gfp_mask))
		return 0;
	nr_subtrees = 1UL << order;
	for (subtree_height = 0; nr_subtrees > RADIX_TREE_MAP_SIZE; subtree_height++)
		nr_subtrees >>= RADIX_TREE_MAP_SHIFT;
	nr_nodes = RADIX_TREE_PRELOAD_SIZE - subtree_height +
		   (unsigned)(nr_subtrees * height_to_maxnodes[subtree_height]);
	return __radix_tree_preload(gfp_mask, nr_nodes);
}

extern "C" int idr_preload(gfp_t gfp_mask)
{
	return __radix_tree_preload(gfp_mask, RADIX_TREE_PRELOAD_SIZE);
}
EXPORT_SYMBOL(idr_preload);

/* Add levels on top until index fits; returns the new top shift (one above the top node). */
static int radix_tree_extend(struct radix_tree_root *root, gfp_t gfp, unsigned long index, unsigned int shift)
{
	void *entry;
	unsigned int maxshift = shift;

	while (index > shift_maxindex(maxshift))
		maxshift += RADIX_TREE_MAP_SHIFT;

	entry = rcu_dereference_raw(root->rnode);
	if (!entry && (!is_idr(root) || root_tag_get(root, IDR_FREE)))
		goto out;

	do {
		struct radix_tree_node *node = radix_tree_node_alloc(gfp, NULL, root, shift, 0, 1, 0);
		if (!node)
			return -ENOMEM;

		for (unsigned tag = 0; tag < RADIX_TREE_MAX_TAGS; tag++) {
			if (is_idr(root) && tag == IDR_FREE) {
				all_tag_set(node, IDR_FREE);
				if (!root_tag_get(root, IDR_FREE)) {
					tag_clear(node, IDR_FREE, 0);
					root_tag_set(root, IDR_FREE);
				}
			} else if (root_tag_get(root, tag)) {
				tag_set(node, tag, 0);
			}
		}

		if (radix_tree_is_internal_node(entry))
			entry_to_node(entry)->parent = node;
		else if (radix_tree_exceptional_entry(entry))
			node->exceptional = 1;
		/* Not yet reachable: no ordering needed for the old top. */
		node->slots[0] = (void __rcu *)entry;
		entry = node_to_entry(node);
		rcu_assign_pointer(root->rnode, (struct radix_tree_node *)entry);
		shift += RADIX_TREE_MAP_SHIFT;
	} while (shift <= maxshift);
out:
	return (int)(maxshift + RADIX_TREE_MAP_SHIFT);
}

/* A new empty node below parent (NULL: at the top), published in slot. */
static struct radix_tree_node *link_new_node(struct radix_tree_root *root, gfp_t gfp,
					     struct radix_tree_node *parent, void __rcu **slot,
					     unsigned shift, unsigned offset, bool all_free)
{
	struct radix_tree_node *child = radix_tree_node_alloc(gfp, parent, root, shift, offset, 0, 0);

	if (!child)
		return NULL;
	if (all_free)
		all_tag_set(child, IDR_FREE);
	rcu_assign_pointer(*slot, node_to_entry(child));
	if (parent)
		parent->count++;
	return child;
}

extern "C" int __radix_tree_create(struct radix_tree_root *root, unsigned long index, unsigned order,
				   struct radix_tree_node **nodep, void __rcu ***slotp)
{
	struct radix_tree_node *node = NULL, *child;
	void __rcu **slot = (void __rcu **)&root->rnode;
	unsigned long maxindex;
	unsigned int shift, offset = 0;
	unsigned long max = index | ((1UL << order) - 1);
	gfp_t gfp = root_gfp_mask(root);

	shift = radix_tree_load_root(root, &child, &maxindex);

	/* A multi-order entry at index 0 must sit below the top. */
	if (order > 0 && max == ((1UL << order) - 1))
		max++;
	if (max > maxindex) {
		int error = radix_tree_extend(root, gfp, max, shift);
		if (error < 0)
			return error;
		shift = (unsigned)error;
		child = (struct radix_tree_node *)rcu_dereference_raw(root->rnode);
	}

	while (shift > order) {
		shift -= RADIX_TREE_MAP_SHIFT;
		if (child == NULL) {
			child = link_new_node(root, gfp, node, slot, shift, offset, false);
			if (!child)
				return -ENOMEM;
		} else if (!radix_tree_is_internal_node(child)) {
			break;
		}
		node = entry_to_node(child);
		offset = radix_tree_descend(node, &child, index);
		slot = &node->slots[offset];
	}

	if (nodep)
		*nodep = node;
	if (slotp)
		*slotp = slot;
	return 0;
}

/*
 * Store item over the range of an order-order entry at slot of node. With
 * replace, occupied slots are taken over (their tags merged into the first
 * slot, child subtrees freed); else an occupied slot gives -EEXIST. Returns
 * the number of slots used.
 */
static int insert_entries(struct radix_tree_node *node, void __rcu **slot, void *item, unsigned order,
			  bool replace)
{
	void *sibling;
	unsigned i, n, tag, offset, exceptional = 0;

	if (node) {
		n = order > node->shift ? 1u << (order - node->shift) : 1;
		offset = (unsigned)get_slot_offset(node, slot);
	} else {
		n = 1;
		offset = 0;
	}
	if (n > 1) {
		offset &= ~(n - 1);
		slot = &node->slots[offset];
	}
	sibling = node_to_entry(slot);

	for (i = 0; i < n; i++) {
		void *old = rcu_dereference_raw(slot[i]);
		if (!old)
			continue;
		if (!replace)
			return -EEXIST;
		if (!node)
			continue;
		node->count--;
		for (tag = 0; tag < RADIX_TREE_MAX_TAGS; tag++)
			if (tag_get(node, tag, offset + i))
				tag_set(node, tag, offset);
		/* A sibling slot counts as exceptional when its entry is. */
		if (is_sibling_entry(node, old))
			old = rcu_dereference_raw(*(void __rcu **)entry_to_node(old));
		if (radix_tree_exceptional_entry(old))
			exceptional++;
	}

	for (i = 0; i < n; i++) {
		void *old = rcu_dereference_raw(slot[i]);
		if (i) {
			rcu_assign_pointer(slot[i], sibling);
			for (tag = 0; tag < RADIX_TREE_MAX_TAGS; tag++)
				tag_clear(node, tag, offset + i);
		} else {
			rcu_assign_pointer(slot[i], item);
		}
		if (replace && radix_tree_is_internal_node(old) && old != RADIX_TREE_RETRY &&
		    !is_sibling_entry(node, old))
			radix_tree_free_nodes(entry_to_node(old));
	}
	if (node) {
		node->exceptional -= (unsigned char)exceptional;
		node->count += (unsigned char)n;
		if (radix_tree_exceptional_entry(item))
			node->exceptional += (unsigned char)n;
	}
	return (int)n;
}

extern "C" int __radix_tree_insert(struct radix_tree_root *root, unsigned long index, unsigned order,
				   void *item)
{
	struct radix_tree_node *node;
	void __rcu **slot;
	int error;

	BUG_ON(radix_tree_is_internal_node(item));

	error = __radix_tree_create(root, index, order, &node, &slot);
	if (error)
		return error;
	error = insert_entries(node, slot, item, order, false);
	if (error < 0)
		return error;

	if (node) {
		unsigned offset = (unsigned)get_slot_offset(node, slot);
		if (order > node->shift)
			offset &= ~((1u << (order - node->shift)) - 1);
		BUG_ON(tag_get(node, 0, offset));
		BUG_ON(tag_get(node, 1, offset));
		BUG_ON(tag_get(node, 2, offset));
	} else {
		BUG_ON(root_tags_get(root));
	}
	return 0;
}
EXPORT_SYMBOL(__radix_tree_insert);

extern "C" void *__radix_tree_lookup(const struct radix_tree_root *root, unsigned long index,
				     struct radix_tree_node **nodep, void __rcu ***slotp)
{
	return __radix_tree_walk(root, index, nodep, slotp);
}

extern "C" void __rcu **radix_tree_lookup_slot(const struct radix_tree_root *root, unsigned long index)
{
	void __rcu **slot;

	if (!__radix_tree_lookup(root, index, NULL, &slot))
		return NULL;
	return slot;
}
EXPORT_SYMBOL(radix_tree_lookup_slot);

/* Its address makes this file emit the out-of-line copy of the inline lookup. */
static void *(*const radix_tree_lookup_copy)(const struct radix_tree_root *, unsigned long) __used =
	radix_tree_lookup;
EXPORT_SYMBOL(radix_tree_lookup);

/* Apply a removal or exceptional change to the sibling slots after slot. */
static void replace_sibling_entries(struct radix_tree_node *node, void __rcu **slot, int count,
				    int exceptional)
{
	void *ptr = node_to_entry(slot);
	unsigned offset = (unsigned)get_slot_offset(node, slot) + 1;

	while (offset < RADIX_TREE_MAP_SIZE) {
		if (rcu_dereference_raw(node->slots[offset]) != ptr)
			break;
		if (count < 0) {
			node->slots[offset] = NULL;
			node->count--;
		}
		node->exceptional += (unsigned char)exceptional;
		offset++;
	}
}

static void replace_slot(void __rcu **slot, void *item, struct radix_tree_node *node, int count,
			 int exceptional)
{
	if (WARN_ON_ONCE(radix_tree_is_internal_node(item)))
		return;

	if (node && (count || exceptional)) {
		node->count += (unsigned char)count;
		node->exceptional += (unsigned char)exceptional;
		replace_sibling_entries(node, slot, count, exceptional);
	}
	rcu_assign_pointer(*slot, item);
}

static bool radix_tree_shrink(struct radix_tree_root *root, radix_tree_update_node_t update_node)
{
	bool shrunk = false;

	for (;;) {
		struct radix_tree_node *node = (struct radix_tree_node *)rcu_dereference_raw(root->rnode);
		struct radix_tree_node *child;

		if (!radix_tree_is_internal_node(node))
			break;
		node = entry_to_node(node);

		if (node->count != 1)
			break;
		child = (struct radix_tree_node *)rcu_dereference_raw(node->slots[0]);
		if (!child)
			break;
		/* An item may move into rnode only from the bottom level. */
		if (!radix_tree_is_internal_node(child) && node->shift)
			break;

		if (radix_tree_is_internal_node(child))
			entry_to_node(child)->parent = NULL;

		rcu_assign_pointer(root->rnode, child);
		if (is_idr(root) && !tag_get(node, IDR_FREE, 0))
			root_tag_clear(root, IDR_FREE);

		/*
		 * A reader that already descended into this node finds the
		 * retry entry and starts again from the new top.
		 */
		node->count = 0;
		if (!radix_tree_is_internal_node(child)) {
			node->slots[0] = (void __rcu *)RADIX_TREE_RETRY;
			if (update_node)
				update_node(node);
		}

		WARN_ON_ONCE(!list_empty(&node->private_list));
		radix_tree_node_free(node);
		shrunk = true;
	}
	return shrunk;
}

static bool delete_node(struct radix_tree_root *root, struct radix_tree_node *node,
			radix_tree_update_node_t update_node)
{
	bool deleted = false;

	do {
		struct radix_tree_node *parent;

		if (node->count) {
			if (node_to_entry(node) == rcu_dereference_raw(root->rnode))
				deleted |= radix_tree_shrink(root, update_node);
			return deleted;
		}

		parent = node->parent;
		if (parent) {
			parent->slots[node->offset] = NULL;
			parent->count--;
		} else {
			/* An IDR keeps its free tag: the empty tree is all free. */
			if (!is_idr(root))
				root_tag_clear_all(root);
			root->rnode = NULL;
		}

		WARN_ON_ONCE(!list_empty(&node->private_list));
		radix_tree_node_free(node);
		deleted = true;
		node = parent;
	} while (node);

	return deleted;
}

/* How the count of the slot's node changes when old becomes item. */
static int calculate_count(const struct radix_tree_root *root, const struct radix_tree_node *node,
			   void __rcu **slot, void *item, void *old)
{
	if (is_idr(root)) {
		unsigned offset = (unsigned)get_slot_offset(node, slot);
		int free = node_tag_get(root, node, IDR_FREE, offset);
		if (!free)
			return 0; /* the ID stays allocated, whatever it holds */
		if (!old)
			return 1;
	}
	return !!item - !!old;
}

extern "C" void __radix_tree_replace(struct radix_tree_root *root, struct radix_tree_node *node,
				     void __rcu **slot, void *item, radix_tree_update_node_t update_node)
{
	void *old = rcu_dereference_raw(*slot);
	int exceptional = !!radix_tree_exceptional_entry(item) - !!radix_tree_exceptional_entry(old);
	int count = calculate_count(root, node, slot, item, old);

	/* Without a node, only rnode may change the counts. */
	WARN_ON_ONCE(!node && (slot != (void __rcu **)&root->rnode) && (count || exceptional));
	replace_slot(slot, item, node, count, exceptional);

	if (!node)
		return;
	if (update_node)
		update_node(node);
	delete_node(root, node, update_node);
}

extern "C" void radix_tree_replace_slot(struct radix_tree_root *root, void __rcu **slot, void *item)
{
	__radix_tree_replace(root, NULL, slot, item, NULL);
}
EXPORT_SYMBOL(radix_tree_replace_slot);

extern "C" void radix_tree_iter_replace(struct radix_tree_root *root, const struct radix_tree_iter *iter,
					void __rcu **slot, void *item)
{
	__radix_tree_replace(root, iter->node, slot, item, NULL);
}

/* Set a tag on slot offset of node and on the path above it. */
static void node_tag_set(struct radix_tree_root *root, struct radix_tree_node *node, unsigned tag,
			 unsigned offset)
{
	while (node) {
		if (tag_get(node, tag, offset))
			return;
		tag_set(node, tag, offset);
		offset = node->offset;
		node = node->parent;
	}
	if (!root_tag_get(root, tag))
		root_tag_set(root, tag);
}

/* Clear a tag on slot offset of node, and above it while a bitmap empties. */
static void node_tag_clear(struct radix_tree_root *root, struct radix_tree_node *node, unsigned tag,
			   unsigned offset)
{
	while (node) {
		if (!tag_get(node, tag, offset))
			return;
		tag_clear(node, tag, offset);
		if (any_tag_set(node, tag))
			return;
		offset = node->offset;
		node = node->parent;
	}
	if (root_tag_get(root, tag))
		root_tag_clear(root, tag);
}

extern "C" void *radix_tree_tag_set(struct radix_tree_root *root, unsigned long index, unsigned int tag)
{
	struct radix_tree_node *node, *parent;
	unsigned long maxindex;

	radix_tree_load_root(root, &node, &maxindex);
	BUG_ON(index > maxindex);

	while (radix_tree_is_internal_node(node)) {
		unsigned offset;

		parent = entry_to_node(node);
		offset = radix_tree_descend(parent, &node, index);
		BUG_ON(!node);
		if (!tag_get(parent, tag, offset))
			tag_set(parent, tag, offset);
	}
	BUG_ON(!node);

	if (!root_tag_get(root, tag))
		root_tag_set(root, tag);
	return node;
}
EXPORT_SYMBOL(radix_tree_tag_set);

extern "C" void *radix_tree_tag_clear(struct radix_tree_root *root, unsigned long index, unsigned int tag)
{
	struct radix_tree_node *node, *parent = NULL;
	unsigned long maxindex;
	unsigned offset = 0;

	radix_tree_load_root(root, &node, &maxindex);
	if (index > maxindex)
		return NULL;

	while (radix_tree_is_internal_node(node)) {
		parent = entry_to_node(node);
		offset = radix_tree_descend(parent, &node, index);
	}
	if (node)
		node_tag_clear(root, parent, tag, offset);
	return node;
}
EXPORT_SYMBOL(radix_tree_tag_clear);

extern "C" void radix_tree_iter_tag_set(struct radix_tree_root *root, const struct radix_tree_iter *iter,
					unsigned int tag)
{
	node_tag_set(root, iter->node, tag, (iter->index >> iter->shift) & RADIX_TREE_MAP_MASK);
}

extern "C" void radix_tree_iter_tag_clear(struct radix_tree_root *root, const struct radix_tree_iter *iter,
					  unsigned int tag)
{
	node_tag_clear(root, iter->node, tag, (iter->index >> iter->shift) & RADIX_TREE_MAP_MASK);
}

extern "C" int radix_tree_tag_get(const struct radix_tree_root *root, unsigned long index, unsigned int tag)
{
	struct radix_tree_node *node, *parent;
	unsigned long maxindex;

	if (!root_tag_get(root, tag))
		return 0;
	radix_tree_load_root(root, &node, &maxindex);
	if (index > maxindex)
		return 0;

	while (radix_tree_is_internal_node(node)) {
		unsigned offset;

		parent = entry_to_node(node);
		offset = radix_tree_descend(parent, &node, index);
		if (!tag_get(parent, tag, offset))
			return 0;
		if (node == RADIX_TREE_RETRY)
			break;
	}
	return 1;
}
EXPORT_SYMBOL(radix_tree_tag_get);

extern "C" int radix_tree_tagged(const struct radix_tree_root *root, unsigned int tag)
{
	return root_tag_get(root, tag);
}
EXPORT_SYMBOL(radix_tree_tagged);

extern "C" void radix_tree_clear_tags(struct radix_tree_root *root, struct radix_tree_node *node,
				      void __rcu **slot)
{
	if (node) {
		unsigned offset = (unsigned)get_slot_offset(node, slot);
		for (unsigned tag = 0; tag < RADIX_TREE_MAX_TAGS; tag++)
			node_tag_clear(root, node, tag, offset);
	} else {
		root_tag_clear_all(root);
	}
}

/* Empty slot of node (NULL: rnode); true if that freed a node. */
static bool __radix_tree_delete(struct radix_tree_root *root, struct radix_tree_node *node,
				void __rcu **slot)
{
	void *old = rcu_dereference_raw(*slot);
	int exceptional = radix_tree_exceptional_entry(old) ? -1 : 0;
	unsigned offset = (unsigned)get_slot_offset(node, slot);

	if (is_idr(root))
		node_tag_set(root, node, IDR_FREE, offset);
	else
		for (unsigned tag = 0; tag < RADIX_TREE_MAX_TAGS; tag++)
			node_tag_clear(root, node, tag, offset);

	replace_slot(slot, NULL, node, -1, exceptional);
	return node && delete_node(root, node, NULL);
}

extern "C" void radix_tree_iter_delete(struct radix_tree_root *root, struct radix_tree_iter *iter,
				       void __rcu **slot)
{
	if (__radix_tree_delete(root, iter->node, slot))
		iter->index = iter->next_index;
}
EXPORT_SYMBOL(radix_tree_iter_delete);

extern "C" void *radix_tree_delete_item(struct radix_tree_root *root, unsigned long index, void *item)
{
	struct radix_tree_node *node = NULL;
	void __rcu **slot = NULL;
	void *entry;

	entry = __radix_tree_lookup(root, index, &node, &slot);
	if (!slot)
		return NULL;
	/* In an IDR an allocated ID holding NULL is deleted too. */
	if (!entry && (!is_idr(root) || node_tag_get(root, node, IDR_FREE, (unsigned)get_slot_offset(node, slot))))
		return NULL;
	if (item && entry != item)
		return NULL;

	__radix_tree_delete(root, node, slot);
	return entry;
}
EXPORT_SYMBOL(radix_tree_delete_item);

extern "C" void *radix_tree_delete(struct radix_tree_root *root, unsigned long index)
{
	return radix_tree_delete_item(root, index, NULL);
}
EXPORT_SYMBOL(radix_tree_delete);

extern "C" bool __radix_tree_delete_node(struct radix_tree_root *root, struct radix_tree_node *node,
					 radix_tree_update_node_t update_node)
{
	return delete_node(root, node, update_node);
}

extern "C" void radix_tree_free_nodes(struct radix_tree_node *node)
{
	unsigned offset = 0;
	struct radix_tree_node *child = node;

	for (;;) {
		void *entry = rcu_dereference_raw(child->slots[offset]);
		if (radix_tree_is_internal_node(entry) && entry != RADIX_TREE_RETRY &&
		    !is_sibling_entry(child, entry)) {
			child = entry_to_node(entry);
			offset = 0;
			continue;
		}
		offset++;
		while (offset == RADIX_TREE_MAP_SIZE) {
			struct radix_tree_node *old = child;
			offset = child->offset + 1;
			child = child->parent;
			WARN_ON_ONCE(!list_empty(&old->private_list));
			radix_tree_node_free(old);
			if (old == node)
				return;
		}
	}
}

/* Iteration. */

/* Load the tag bits of the chunk at offset; a chunk never outruns them. */
static void set_iter_tags(struct radix_tree_iter *iter, const struct radix_tree_node *node,
			  unsigned offset, unsigned tag)
{
	unsigned tag_long = offset / BITS_PER_LONG;
	unsigned tag_bit = offset % BITS_PER_LONG;

	if (!node) {
		iter->tags = 1;
		return;
	}
	iter->tags = node->tags[tag][tag_long] >> tag_bit;
	if (tag_long < RADIX_TREE_TAG_LONGS - 1) {
		if (tag_bit)
			iter->tags |= node->tags[tag][tag_long + 1] << (BITS_PER_LONG - tag_bit);
		iter->next_index = __radix_tree_iter_add(iter, BITS_PER_LONG);
	}
}

extern "C" void __rcu **radix_tree_next_chunk(const struct radix_tree_root *root,
					      struct radix_tree_iter *iter, unsigned flags)
{
	unsigned tag = flags & RADIX_TREE_ITER_TAG_MASK;
	struct radix_tree_node *node, *child;
	unsigned long index, offset, maxindex;

	if ((flags & RADIX_TREE_ITER_TAGGED) && !root_tag_get(root, tag))
		return NULL;

	/* next_index 0 after a chunk that ended at the largest index: wrapped. */
	index = iter->next_index;
	if (!index && iter->index)
		return NULL;

restart:
	radix_tree_load_root(root, &child, &maxindex);
	if (index > maxindex)
		return NULL;
	if (!child)
		return NULL;

	if (!radix_tree_is_internal_node(child)) {
		/* A single entry at index 0. */
		iter->index = index;
		iter->next_index = maxindex + 1;
		iter->tags = 1;
		iter->node = NULL;
		iter->shift = 0;
		return (void __rcu **)&root->rnode;
	}

	do {
		node = entry_to_node(child);
		offset = radix_tree_descend(node, &child, index);

		if ((flags & RADIX_TREE_ITER_TAGGED) ? !tag_get(node, tag, (unsigned)offset) : !child) {
			/* A hole */
			if (flags & RADIX_TREE_ITER_CONTIG)
				return NULL;

			if (flags & RADIX_TREE_ITER_TAGGED) {
				offset = radix_tree_find_next_bit(node, tag, offset + 1);
			} else {
				while (++offset < RADIX_TREE_MAP_SIZE) {
					void *slot = rcu_dereference_raw(node->slots[offset]);
					if (is_sibling_entry(node, slot))
						continue;
					if (slot)
						break;
				}
			}
			index &= ~node_maxindex(node);
			index += offset << node->shift;
			/* Overflow after the largest index: the walk is done. */
			if (!index)
				return NULL;
			if (offset == RADIX_TREE_MAP_SIZE)
				goto restart;
			child = (struct radix_tree_node *)rcu_dereference_raw(node->slots[offset]);
		}

		if (!child)
			goto restart;
		if (child == RADIX_TREE_RETRY)
			break;
	} while (node->shift && radix_tree_is_internal_node(child) && !is_sibling_entry(node, child));

	iter->index = (index & ~node_maxindex(node)) | (offset << node->shift);
	iter->next_index = (index | node_maxindex(node)) + 1;
	iter->node = node;
	iter->shift = node->shift;
	if (flags & RADIX_TREE_ITER_TAGGED)
		set_iter_tags(iter, node, (unsigned)offset, tag);

	return node->slots + offset;
}
EXPORT_SYMBOL(radix_tree_next_chunk);

/* Step over sibling entries; *nodep: the entry found, NULL at the chunk's end. */
static void __rcu **skip_siblings(struct radix_tree_node **nodep, void __rcu **slot,
				  struct radix_tree_iter *iter)
{
	while (iter->index < iter->next_index) {
		*nodep = (struct radix_tree_node *)rcu_dereference_raw(*slot);
		if (*nodep && !is_sibling_entry(iter->node, *nodep))
			return slot;
		slot++;
		iter->index = __radix_tree_iter_add(iter, 1);
		iter->tags >>= 1;
	}
	*nodep = NULL;
	return NULL;
}

extern "C" void __rcu **__radix_tree_next_slot(void __rcu **slot, struct radix_tree_iter *iter,
					       unsigned flags)
{
	unsigned tag = flags & RADIX_TREE_ITER_TAG_MASK;
	struct radix_tree_node *node;

	slot = skip_siblings(&node, slot, iter);

	while (radix_tree_is_internal_node(node)) {
		unsigned offset;
		unsigned long next_index;

		if (node == RADIX_TREE_RETRY)
			return slot;
		node = entry_to_node(node);
		iter->node = node;
		iter->shift = node->shift;

		if (flags & RADIX_TREE_ITER_TAGGED) {
			offset = (unsigned)radix_tree_find_next_bit(node, tag, 0);
			if (offset == RADIX_TREE_MAP_SIZE)
				return NULL;
			slot = &node->slots[offset];
			iter->index = __radix_tree_iter_add(iter, offset);
			set_iter_tags(iter, node, offset, tag);
			node = (struct radix_tree_node *)rcu_dereference_raw(*slot);
		} else {
			offset = 0;
			slot = &node->slots[0];
			for (;;) {
				node = (struct radix_tree_node *)rcu_dereference_raw(*slot);
				if (node)
					break;
				slot++;
				offset++;
				if (offset == RADIX_TREE_MAP_SIZE)
					return NULL;
			}
			iter->index = __radix_tree_iter_add(iter, offset);
		}
		if ((flags & RADIX_TREE_ITER_CONTIG) && (offset > 0))
			goto none;
		next_index = (iter->index | shift_maxindex(iter->shift)) + 1;
		if (next_index < iter->next_index)
			iter->next_index = next_index;
	}
	return slot;

none:
	iter->next_index = 0;
	return NULL;
}
EXPORT_SYMBOL(__radix_tree_next_slot);

extern "C" void __rcu **radix_tree_iter_resume(void __rcu **slot, struct radix_tree_iter *iter)
{
	struct radix_tree_node *node;

	slot++;
	if (!__radix_tree_iter_add(iter, 1)) {
		/* Past the largest index: the next chunk sees a wrapped walk. */
		iter->next_index = 0;
		iter->tags = 0;
		return NULL;
	}
	iter->index = __radix_tree_iter_add(iter, 1);
	skip_siblings(&node, slot, iter);
	iter->next_index = iter->index;
	iter->tags = 0;
	return NULL;
}
EXPORT_SYMBOL(radix_tree_iter_resume);

/* Walk a chunk at a time with flags, as the caller's inline loops do. */
#define for_each_slot_flags(slot, root, iter, start, flags)                   \
	for (slot = radix_tree_iter_init(iter, start);                            \
	     slot || (slot = radix_tree_next_chunk(root, iter, flags));           \
	     slot = radix_tree_next_slot(slot, iter, flags))

/*
 * Up to max_items results from first_index on: the entries (skipping empty
 * slots, re-reading internal ones) when entries is given, else the slot
 * addresses and, if asked, their indices.
 */
static unsigned int gang_lookup(const struct radix_tree_root *root, void **entries, void __rcu ***slots,
				unsigned long *indices, unsigned long first_index, unsigned int max_items,
				unsigned flags)
{
	struct radix_tree_iter iter;
	void __rcu **slot;
	unsigned int ret = 0;

	if (unlikely(!max_items))
		return 0;

	for_each_slot_flags(slot, root, &iter, first_index, flags) {
		if (entries) {
			void *entry = rcu_dereference_raw(*slot);
			if (!entry)
				continue;
			if (radix_tree_is_internal_node(entry)) {
				slot = radix_tree_iter_retry(&iter);
				continue;
			}
			entries[ret] = entry;
		} else {
			slots[ret] = slot;
			if (indices)
				indices[ret] = iter.index;
		}
		if (++ret == max_items)
			break;
	}
	return ret;
}

extern "C" unsigned int radix_tree_gang_lookup(const struct radix_tree_root *root, void **results,
					       unsigned long first_index, unsigned int max_items)
{
	return gang_lookup(root, results, NULL, NULL, first_index, max_items, 0);
}
EXPORT_SYMBOL(radix_tree_gang_lookup);

extern "C" unsigned int radix_tree_gang_lookup_slot(const struct radix_tree_root *root,
						    void __rcu ***results, unsigned long *indices,
						    unsigned long first_index, unsigned int max_items)
{
	return gang_lookup(root, NULL, results, indices, first_index, max_items, 0);
}
EXPORT_SYMBOL(radix_tree_gang_lookup_slot);

extern "C" unsigned int radix_tree_gang_lookup_tag(const struct radix_tree_root *root, void **results,
						   unsigned long first_index, unsigned int max_items,
						   unsigned int tag)
{
	return gang_lookup(root, results, NULL, NULL, first_index, max_items, RADIX_TREE_ITER_TAGGED | tag);
}
EXPORT_SYMBOL(radix_tree_gang_lookup_tag);

extern "C" unsigned int radix_tree_gang_lookup_tag_slot(const struct radix_tree_root *root,
							void __rcu ***results, unsigned long first_index,
							unsigned int max_items, unsigned int tag)
{
	return gang_lookup(root, NULL, results, NULL, first_index, max_items, RADIX_TREE_ITER_TAGGED | tag);
}
EXPORT_SYMBOL(radix_tree_gang_lookup_tag_slot);

extern "C" int radix_tree_join(struct radix_tree_root *root, unsigned long index, unsigned order, void *item)
{
	struct radix_tree_node *node;
	void __rcu **slot;
	int error;

	BUG_ON(radix_tree_is_internal_node(item));

	error = __radix_tree_create(root, index, order, &node, &slot);
	if (!error)
		error = insert_entries(node, slot, item, order, true);
	if (error > 0)
		error = 0;
	return error;
}

extern "C" int radix_tree_split_preload(unsigned int old_order, unsigned int new_order, gfp_t gfp)
{
	unsigned top = 1u << (old_order % RADIX_TREE_MAP_SHIFT);
	unsigned layers = (old_order / RADIX_TREE_MAP_SHIFT) - (new_order / RADIX_TREE_MAP_SHIFT);
	unsigned nodes = 0;

	BUG_ON(new_order >= old_order);
	WARN_ON_ONCE(!gfpflags_allow_blocking(gfp));
	while (layers--)
		nodes = nodes * RADIX_TREE_MAP_SIZE + 1;
	return __radix_tree_preload(gfp, top * nodes);
}

extern "C" int radix_tree_split(struct radix_tree_root *root, unsigned long index, unsigned order)
{
	struct radix_tree_node *parent, *node, *child;
	void __rcu **slot;
	unsigned int offset, end, n, tag, tags = 0;
	gfp_t gfp = root_gfp_mask(root);
	void *entry;

	entry = __radix_tree_lookup(root, index, &parent, &slot);
	if (!entry || !parent)
		return -ENOENT;

	offset = (unsigned)get_slot_offset(parent, slot);
	for (tag = 0; tag < RADIX_TREE_MAX_TAGS; tag++)
		if (tag_get(parent, tag, offset))
			tags |= 1u << tag;

	/* Readers that meet the range from now on retry; tags come first. */
	for (end = offset + 1; end < RADIX_TREE_MAP_SIZE; end++) {
		if (!is_sibling_entry(parent, rcu_dereference_raw(parent->slots[end])))
			break;
		for (tag = 0; tag < RADIX_TREE_MAX_TAGS; tag++)
			if (tags & (1u << tag))
				tag_set(parent, tag, end);
		rcu_assign_pointer(parent->slots[end], RADIX_TREE_RETRY);
	}
	rcu_assign_pointer(parent->slots[offset], RADIX_TREE_RETRY);
	/* Only an exceptional entry was counted in exceptional, once per slot. */
	if (radix_tree_exceptional_entry(entry))
		parent->exceptional -= (unsigned char)(end - offset);

	if (order == parent->shift)
		return 0;
	if (order > parent->shift) {
		while (offset < end)
			offset += (unsigned)insert_entries(parent, &parent->slots[offset], RADIX_TREE_RETRY, order, true);
		return 0;
	}

	node = parent;
	for (;;) {
		if (node->shift > order) {
			child = radix_tree_node_alloc(gfp, node, root, node->shift - RADIX_TREE_MAP_SHIFT, offset, 0, 0);
			if (!child)
				goto nomem;
			/* Below the new subtree's top: not yet reachable by readers. */
			if (node != parent) {
				node->count++;
				rcu_assign_pointer(node->slots[offset], node_to_entry(child));
				for (tag = 0; tag < RADIX_TREE_MAX_TAGS; tag++)
					if (tags & (1u << tag))
						tag_set(node, tag, offset);
			}
			node = child;
			offset = 0;
			continue;
		}

		n = (unsigned)insert_entries(node, &node->slots[offset], RADIX_TREE_RETRY, order, false);
		for (tag = 0; tag < RADIX_TREE_MAX_TAGS; tag++)
			if (tags & (1u << tag))
				tag_set(node, tag, offset);
		offset += n;

		/* A full node is published in its parent; carry on there. */
		while (offset == RADIX_TREE_MAP_SIZE) {
			if (node == parent)
				break;
			offset = node->offset;
			child = node;
			node = node->parent;
			rcu_assign_pointer(node->slots[offset], node_to_entry(child));
			offset++;
		}
		if (node == parent && offset == end)
			return 0;
	}

nomem:
	/* The caller should have preloaded; free the part not yet linked. */
	WARN_ON(1);
	if (node != parent) {
		while (node->parent != parent)
			node = node->parent;
		radix_tree_free_nodes(node);
	}
	return -ENOMEM;
}

extern "C" void __rcu **idr_get_free(struct radix_tree_root *root, struct radix_tree_iter *iter, gfp_t gfp,
				     unsigned long max)
{
	struct radix_tree_node *node = NULL, *child;
	void __rcu **slot = (void __rcu **)&root->rnode;
	unsigned long maxindex, start = iter->next_index;
	unsigned int shift, offset = 0;

grow:
	shift = radix_tree_load_root(root, &child, &maxindex);
	if (!root_tag_get(root, IDR_FREE))
		start = start > maxindex + 1 ? start : maxindex + 1;
	if (start > max)
		return (void __rcu **)ERR_PTR(-ENOSPC);

	if (start > maxindex) {
		int error = radix_tree_extend(root, gfp, start, shift);
		if (error < 0)
			return (void __rcu **)ERR_PTR(error);
		shift = (unsigned)error;
		child = (struct radix_tree_node *)rcu_dereference_raw(root->rnode);
	}

	while (shift) {
		shift -= RADIX_TREE_MAP_SHIFT;
		if (child == NULL) {
			child = link_new_node(root, gfp, node, slot, shift, offset, true);
			if (!child)
				return (void __rcu **)ERR_PTR(-ENOMEM);
		} else if (!radix_tree_is_internal_node(child)) {
			break;
		}

		node = entry_to_node(child);
		offset = radix_tree_descend(node, &child, start);
		if (!tag_get(node, IDR_FREE, offset)) {
			offset = (unsigned)radix_tree_find_next_bit(node, IDR_FREE, offset + 1);
			start = next_index(start, node, offset);
			if (start > max || start == 0)
				return (void __rcu **)ERR_PTR(-ENOSPC);
			/* Nothing free in this node: on to the parent's next slot. */
			while (offset == RADIX_TREE_MAP_SIZE) {
				offset = node->offset + 1;
				node = node->parent;
				if (!node)
					goto grow;
				shift = node->shift;
			}
			child = (struct radix_tree_node *)rcu_dereference_raw(node->slots[offset]);
		}
		slot = &node->slots[offset];
	}

	iter->index = start;
	if (node)
		iter->next_index = 1 + ((start | node_maxindex(node)) < max ? (start | node_maxindex(node)) : max);
	else
		iter->next_index = 1;
	iter->node = node;
	iter->shift = shift;
	set_iter_tags(iter, node, offset, IDR_FREE);
	return slot;
}

/* The object cache's constructor: a zeroed node with an empty owner list. */
static void radix_tree_node_ctor(void *arg)
{
	struct radix_tree_node *node = (struct radix_tree_node *)arg;

	memset(node, 0, sizeof(*node));
	INIT_LIST_HEAD(&node->private_list);
}

extern "C" int radix_tree_cpu_dead(unsigned int cpu)
{
	struct radix_tree_preload *rtp = &radix_tree_preloads[cpu];

	while (rtp->nr) {
		struct radix_tree_node *node = rtp->nodes;
		rtp->nodes = node->parent;
		node->parent = NULL;
		kmem_cache_free(radix_tree_node_cachep, node);
		rtp->nr--;
	}
	ida_free_spare_bitmap(cpu);
	return 0;
}

extern "C" void __init radix_tree_init(void)
{
	BUILD_BUG_ON(RADIX_TREE_MAX_TAGS + ROOT_TAG_SHIFT > 32);
	radix_tree_node_cachep = kmem_cache_create("radix_tree_node", sizeof(struct radix_tree_node), 0,
						   SLAB_PANIC | SLAB_RECLAIM_ACCOUNT, radix_tree_node_ctor);
	for (unsigned h = 0; h < ARRAY_SIZE(height_to_maxnodes); h++) {
		unsigned long nodes = 0;
		for (unsigned j = 0; j < h; j++) {
			unsigned width = j * RADIX_TREE_MAP_SHIFT;
			nodes += width >= RADIX_TREE_INDEX_BITS ? ~0UL : 1UL << width;
		}
		height_to_maxnodes[h] = nodes;
	}
	/* The CPU-death callback (radix_tree_cpu_dead) joins the hotplug core. */
}
