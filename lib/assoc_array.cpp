// SPDX-License-Identifier: GPL-2.0
/*
 * Associative arrays: lookup, iteration, prepared insert/delete/clear
 * edits, their commit and cancellation, garbage collection and teardown.
 *
 * Preparation allocates everything a change needs and touches nothing a
 * reader can see; the commit only stores pointers, in an order that keeps
 * every concurrent reader on a consistent path, and hands what it replaced
 * to RCU. Walks that climb back up the tree do so through back pointers,
 * so no recursion depends on the key's length.
 */
#include <norva/assoc_array_priv.h>
#include <norva/bug.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/kernel.h>
#include <norva/rcupdate.h>
#include <norva/slab.h>
#include <norva/string.h>

typedef struct assoc_array_ptr aptr;

static inline int chunk_shift(int level)
{
	return level & ASSOC_ARRAY_KEY_CHUNK_MASK;
}

static inline int round_down_level(int level)
{
	return level & ~ASSOC_ARRAY_LEVEL_STEP_MASK;
}

/* The key segment (slot number) of object at level. */
static inline unsigned obj_segment(const struct assoc_array_ops *ops, const void *obj, int level)
{
	return (ops->get_object_key_chunk(obj, level) >> chunk_shift(level)) & ASSOC_ARRAY_FAN_MASK;
}

static inline unsigned key_segment(const struct assoc_array_ops *ops, const void *key, int level)
{
	return (ops->get_key_chunk(key, level) >> chunk_shift(level)) & ASSOC_ARRAY_FAN_MASK;
}

/* Words of key a shortcut to skip_to_level holds. */
static inline int shortcut_words(int skip_to_level)
{
	return (skip_to_level + ASSOC_ARRAY_KEY_CHUNK_SIZE - 1) >> ASSOC_ARRAY_KEY_CHUNK_SHIFT;
}

/* Bits of the last index-key word of a shortcut that lie below skip_to_level. */
static inline unsigned long last_word_mask(int skip_to_level)
{
	int bits = chunk_shift(skip_to_level);
	return bits ? (1UL << bits) - 1 : ~0UL;
}

static struct assoc_array_node *alloc_node(void)
{
	return (struct assoc_array_node *)kzalloc(sizeof(struct assoc_array_node), GFP_KERNEL);
}

static struct assoc_array_shortcut *alloc_shortcut(int skip_to_level)
{
	size_t size = sizeof(struct assoc_array_shortcut) + shortcut_words(skip_to_level) * sizeof(unsigned long);
	struct assoc_array_shortcut *sc = (struct assoc_array_shortcut *)kzalloc(size, GFP_KERNEL);
	if (sc)
		sc->skip_to_level = skip_to_level;
	return sc;
}

/* The field that links the child with this back pointer and parent slot. */
static aptr **link_of(struct assoc_array *array, aptr *back, int slot)
{
	if (!back)
		return &array->root;
	if (assoc_array_ptr_is_shortcut(back))
		return &assoc_array_ptr_to_shortcut(back)->next_node;
	return &assoc_array_ptr_to_node(back)->slots[slot];
}

/* The node above a node, skipping a shortcut, or NULL at the top. */
static struct assoc_array_node *node_above(const struct assoc_array_node *node, int *slot)
{
	aptr *back = node->back_pointer;
	int s = node->parent_slot;

	if (back && assoc_array_ptr_is_shortcut(back)) {
		const struct assoc_array_shortcut *sc = assoc_array_ptr_to_shortcut(back);
		back = sc->back_pointer;
		s = sc->parent_slot;
	}
	if (slot)
		*slot = s;
	return back ? assoc_array_ptr_to_node(back) : nullptr;
}

/* The first slot from slot on that holds a node or shortcut (read once,
 * into *meta), or 16. */
static int next_meta_slot(const struct assoc_array_node *node, int slot, aptr **meta)
{
	for (; slot < ASSOC_ARRAY_FAN_OUT; slot++) {
		aptr *ptr = READ_ONCE(node->slots[slot]);
		if (ptr && assoc_array_ptr_is_meta(ptr)) {
			*meta = ptr;
			break;
		}
	}
	return slot;
}

/*
 * Iteration: a node's objects first, then its children in slot order, then
 * back up through the back pointers, stopping after the subtree's top node.
 * A key range keeps its slot through every edit, so a walk concurrent with
 * edits makes progress; it may see an object twice but misses none that
 * stayed in the array.
 */
static int subtree_iterate(const aptr *root, int (*iterator)(const void *object, void *data), void *data)
{
	const aptr *cursor = root, *ptr;
	aptr *meta;
	const struct assoc_array_node *node, *top;
	int slot, ret;

	if (assoc_array_ptr_is_shortcut(cursor))
		cursor = READ_ONCE(assoc_array_ptr_to_shortcut(cursor)->next_node);
	top = assoc_array_ptr_to_node(cursor);

begin_node:
	if (assoc_array_ptr_is_shortcut(cursor))
		cursor = READ_ONCE(assoc_array_ptr_to_shortcut(cursor)->next_node);
	node = assoc_array_ptr_to_node(cursor);
	for (slot = 0; slot < ASSOC_ARRAY_FAN_OUT; slot++) {
		ptr = READ_ONCE(node->slots[slot]);
		if (ptr && assoc_array_ptr_is_leaf(ptr)) {
			ret = iterator(assoc_array_ptr_to_leaf(ptr), data);
			if (ret)
				return ret;
		}
	}
	slot = 0;

continue_node:
	slot = next_meta_slot(node, slot, &meta);
	if (slot < ASSOC_ARRAY_FAN_OUT) {
		cursor = meta;
		goto begin_node;
	}
	if (node == top)
		return 0;
	node = node_above(node, &slot);
	if (!node)
		return 0;
	slot++;
	goto continue_node;
}

extern "C" int assoc_array_iterate(const struct assoc_array *array,
				   int (*iterator)(const void *object, void *iterator_data), void *iterator_data)
{
	const aptr *root = READ_ONCE(array->root);

	if (!root)
		return 0;
	return subtree_iterate(root, iterator, iterator_data);
}
EXPORT_SYMBOL(assoc_array_iterate);

enum assoc_array_walk_status {
	assoc_array_walk_tree_empty,
	assoc_array_walk_found_terminal_node,
	assoc_array_walk_found_wrong_shortcut,
};

struct assoc_array_walk_result {
	struct {
		struct assoc_array_node *node; /* the node where the walk ended */
		int level;
		int slot;                      /* the key's slot there: an object or nothing */
	} terminal_node;
	struct {
		struct assoc_array_shortcut *shortcut;
		int level;                     /* the level the shortcut was met at */
		int sc_level;                  /* the first level of the word that differs */
		unsigned long sc_segments;     /* the shortcut's key word there */
		unsigned long dissimilarity;   /* its differing bits, never 0 */
	} wrong_shortcut;
};

/* Follows index_key from the root as far as the tree goes. */
static enum assoc_array_walk_status walk(const struct assoc_array *array, const struct assoc_array_ops *ops,
					 const void *index_key, struct assoc_array_walk_result *result)
{
	aptr *cursor, *ptr;
	struct assoc_array_node *node;
	struct assoc_array_shortcut *sc;
	unsigned long chunk, seg, diff;
	int level = 0, slot, sc_level;

	cursor = READ_ONCE(array->root);
	if (!cursor)
		return assoc_array_walk_tree_empty;
	chunk = ops->get_key_chunk(index_key, 0);

	for (;;) {
		if (assoc_array_ptr_is_shortcut(cursor)) {
			sc = assoc_array_ptr_to_shortcut(cursor);
			BUG_ON(level > sc->skip_to_level);
			for (sc_level = level & ~ASSOC_ARRAY_KEY_CHUNK_MASK; sc_level < sc->skip_to_level;
			     sc_level += ASSOC_ARRAY_KEY_CHUNK_SIZE) {
				unsigned long key = sc_level == (level & ~ASSOC_ARRAY_KEY_CHUNK_MASK)
							    ? chunk
							    : ops->get_key_chunk(index_key, sc_level);
				seg = sc->index_key[sc_level >> ASSOC_ARRAY_KEY_CHUNK_SHIFT];
				diff = seg ^ key;
				if (sc->skip_to_level - sc_level < ASSOC_ARRAY_KEY_CHUNK_SIZE)
					diff &= last_word_mask(sc->skip_to_level);
				if (sc_level < level)
					diff &= ~((1UL << chunk_shift(level)) - 1);
				if (diff) {
					result->wrong_shortcut.shortcut = sc;
					result->wrong_shortcut.level = level;
					result->wrong_shortcut.sc_level = sc_level;
					result->wrong_shortcut.sc_segments = seg;
					result->wrong_shortcut.dissimilarity = diff;
					return assoc_array_walk_found_wrong_shortcut;
				}
			}
			level = sc->skip_to_level;
			chunk = ops->get_key_chunk(index_key, level);
			cursor = READ_ONCE(sc->next_node);
			BUG_ON(!assoc_array_ptr_is_meta(cursor) || assoc_array_ptr_is_shortcut(cursor));
		}

		node = assoc_array_ptr_to_node(cursor);
		slot = (chunk >> chunk_shift(level)) & ASSOC_ARRAY_FAN_MASK;
		ptr = READ_ONCE(node->slots[slot]);
		if (!ptr || assoc_array_ptr_is_leaf(ptr)) {
			result->terminal_node.node = node;
			result->terminal_node.level = level;
			result->terminal_node.slot = slot;
			return assoc_array_walk_found_terminal_node;
		}
		level += ASSOC_ARRAY_LEVEL_STEP;
		if (chunk_shift(level) == 0)
			chunk = ops->get_key_chunk(index_key, level);
		cursor = ptr;
	}
}

extern "C" void *assoc_array_find(const struct assoc_array *array, const struct assoc_array_ops *ops,
				  const void *index_key)
{
	struct assoc_array_walk_result result;
	const struct assoc_array_node *node;
	const aptr *ptr;

	if (walk(array, ops, index_key, &result) != assoc_array_walk_found_terminal_node)
		return nullptr;
	node = result.terminal_node.node;
	for (int slot = 0; slot < ASSOC_ARRAY_FAN_OUT; slot++) {
		ptr = READ_ONCE(node->slots[slot]);
		if (ptr && assoc_array_ptr_is_leaf(ptr) && ops->compare_object(assoc_array_ptr_to_leaf(ptr), index_key))
			return assoc_array_ptr_to_leaf(ptr);
	}
	return nullptr;
}
EXPORT_SYMBOL(assoc_array_find);

/*
 * Frees a detached subtree depth first: each node after its slots (their
 * objects released through ops when ops is given), then the shortcut above
 * it, climbing through the back pointers, which must agree with the slots.
 */
static void destroy_subtree(aptr *root, const struct assoc_array_ops *ops)
{
	aptr *cursor = root, *parent, *ptr;
	struct assoc_array_node *node;
	struct assoc_array_shortcut *sc;
	int slot;

	if (!cursor)
		return;
	BUG_ON(assoc_array_ptr_is_leaf(cursor));

descend:
	if (assoc_array_ptr_is_shortcut(cursor)) {
		sc = assoc_array_ptr_to_shortcut(cursor);
		parent = cursor;
		cursor = sc->next_node;
		BUG_ON(!cursor || assoc_array_ptr_is_leaf(cursor) || assoc_array_ptr_is_shortcut(cursor));
		BUG_ON(assoc_array_ptr_to_node(cursor)->back_pointer != parent);
	}
	node = assoc_array_ptr_to_node(cursor);
	slot = 0;

continue_node:
	for (; slot < ASSOC_ARRAY_FAN_OUT; slot++) {
		ptr = node->slots[slot];
		if (!ptr)
			continue;
		if (assoc_array_ptr_is_meta(ptr)) {
			aptr *back = assoc_array_ptr_is_shortcut(ptr) ? assoc_array_ptr_to_shortcut(ptr)->back_pointer
								       : assoc_array_ptr_to_node(ptr)->back_pointer;
			int ps = assoc_array_ptr_is_shortcut(ptr) ? assoc_array_ptr_to_shortcut(ptr)->parent_slot
								  : assoc_array_ptr_to_node(ptr)->parent_slot;
			BUG_ON(back != assoc_array_node_to_ptr(node) || ps != slot);
			cursor = ptr;
			goto descend;
		}
		if (ops)
			ops->free_object(assoc_array_ptr_to_leaf(ptr));
	}

	parent = node->back_pointer;
	slot = node->parent_slot;
	kfree(node);
	if (parent && assoc_array_ptr_is_shortcut(parent)) {
		sc = assoc_array_ptr_to_shortcut(parent);
		BUG_ON(slot != 0);
		parent = sc->back_pointer;
		slot = sc->parent_slot;
		kfree(sc);
	}
	if (!parent)
		return;
	node = assoc_array_ptr_to_node(parent);
	BUG_ON(slot < 0 || slot >= ASSOC_ARRAY_FAN_OUT);
	slot++;
	goto continue_node;
}

extern "C" void assoc_array_destroy(struct assoc_array *array, const struct assoc_array_ops *ops)
{
	destroy_subtree(array->root, ops);
	array->root = nullptr;
	array->nr_leaves_on_tree = 0;
}
EXPORT_SYMBOL(assoc_array_destroy);

static struct assoc_array_edit *new_edit(struct assoc_array *array, const struct assoc_array_ops *ops)
{
	struct assoc_array_edit *edit =
		(struct assoc_array_edit *)kzalloc(sizeof(struct assoc_array_edit), GFP_KERNEL);
	if (edit) {
		edit->array = array;
		edit->ops = ops;
	}
	return edit;
}

/* Insertion into an empty tree: one node, the object in slot 0. */
static bool insert_in_empty_tree(struct assoc_array_edit *edit)
{
	struct assoc_array_node *node = alloc_node();

	if (!node)
		return false;
	edit->new_meta[0] = assoc_array_node_to_ptr(node);
	edit->leaf_p = &node->slots[0];
	edit->adjust_count_on = node;
	edit->set[0].ptr = &edit->array->root;
	edit->set[0].to = assoc_array_node_to_ptr(node);
	return true;
}

/*
 * Insertion at a node where the key's slot holds an object or nothing:
 * replace an object with an equal key, else take a free slot, else split
 * the full node (through a shortcut first when all 17 keys collide here).
 */
static bool insert_into_terminal_node(struct assoc_array_edit *edit, const struct assoc_array_ops *ops,
				      const void *index_key, struct assoc_array_walk_result *result)
{
	struct assoc_array *array = edit->array;
	struct assoc_array_node *node = result->terminal_node.node, *new_n0, *new_n1;
	struct assoc_array_shortcut *new_s0 = nullptr;
	aptr *ptr, *back = node->back_pointer, *link_back;
	int level = result->terminal_node.level, parent_slot = node->parent_slot, link_slot;
	int free_slot = -1, i, j, next_slot;
	unsigned s, leaves_in_n1 = 0;
	bool only_leaves = true, collide = true;

	for (i = 0; i < ASSOC_ARRAY_FAN_OUT; i++) {
		ptr = node->slots[i];
		if (!ptr) {
			free_slot = i;
			continue;
		}
		if (assoc_array_ptr_is_leaf(ptr) && ops->compare_object(assoc_array_ptr_to_leaf(ptr), index_key)) {
			edit->leaf_p = &node->slots[i];
			edit->dead_leaf = ptr;
			edit->adjust_count_by = 0;
			return true;
		}
	}
	if (free_slot >= 0) {
		edit->leaf_p = &node->slots[free_slot];
		edit->adjust_count_on = node;
		return true;
	}

	/* The node is full: it is replaced by N0 with a new child N1. */
	new_n0 = alloc_node();
	if (!new_n0)
		return false;
	edit->new_meta[0] = assoc_array_node_to_ptr(new_n0);
	new_n1 = alloc_node();
	if (!new_n1)
		return false;
	edit->new_meta[1] = assoc_array_node_to_ptr(new_n1);

	edit->segment_cache[ASSOC_ARRAY_FAN_OUT] = key_segment(ops, index_key, level);
	for (i = 0; i < ASSOC_ARRAY_FAN_OUT; i++) {
		ptr = node->slots[i];
		if (assoc_array_ptr_is_meta(ptr)) {
			edit->segment_cache[i] = 0xff;
			only_leaves = false;
		} else {
			edit->segment_cache[i] = obj_segment(ops, assoc_array_ptr_to_leaf(ptr), level);
		}
		if (edit->segment_cache[i] != edit->segment_cache[ASSOC_ARRAY_FAN_OUT])
			collide = false;
	}

	if (only_leaves && collide) {
		/*
		 * All 17 keys share this level's segment: skip to the first
		 * level where one of them differs, through a shortcut that
		 * takes the node's place. Under a parent shortcut the new one
		 * replaces that too, so shortcuts never follow each other.
		 */
		int diff = -1, skip;

		for (i = 0; i < ASSOC_ARRAY_FAN_OUT; i++) {
			int d = ops->diff_objects(assoc_array_ptr_to_leaf(node->slots[i]), index_key);
			if (d >= 0 && (diff < 0 || d < diff))
				diff = d;
		}
		BUG_ON(diff < level + ASSOC_ARRAY_LEVEL_STEP);
		skip = round_down_level(diff);
		new_s0 = alloc_shortcut(skip);
		if (!new_s0)
			return false;
		edit->new_meta[2] = assoc_array_shortcut_to_ptr(new_s0);
		for (i = 0; i < shortcut_words(skip); i++)
			new_s0->index_key[i] = ops->get_key_chunk(index_key, i * ASSOC_ARRAY_KEY_CHUNK_SIZE);
		new_s0->index_key[i - 1] &= last_word_mask(skip);

		if (back && assoc_array_ptr_is_shortcut(back)) {
			struct assoc_array_shortcut *above = assoc_array_ptr_to_shortcut(back);
			edit->excised_meta[1] = back;
			back = above->back_pointer;
			parent_slot = above->parent_slot;
		}
		new_s0->back_pointer = back;
		new_s0->parent_slot = parent_slot;
		new_s0->next_node = assoc_array_node_to_ptr(new_n0);
		back = assoc_array_shortcut_to_ptr(new_s0);
		parent_slot = 0;
		level = skip;
		edit->segment_cache[ASSOC_ARRAY_FAN_OUT] = key_segment(ops, index_key, level);
		for (i = 0; i < ASSOC_ARRAY_FAN_OUT; i++)
			edit->segment_cache[i] = obj_segment(ops, assoc_array_ptr_to_leaf(node->slots[i]), level);
	}

	/* The first segment that two of the leaves and the new key share. */
	for (i = 0; i < ASSOC_ARRAY_FAN_OUT; i++) {
		if (edit->segment_cache[i] == 0xff)
			continue;
		for (j = i + 1; j <= ASSOC_ARRAY_FAN_OUT; j++)
			if (edit->segment_cache[j] == edit->segment_cache[i])
				goto found;
	}
	BUG();
found:
	s = edit->segment_cache[i];

	new_n0->back_pointer = back;
	new_n0->parent_slot = parent_slot;
	new_n0->nr_leaves_on_branch = node->nr_leaves_on_branch;
	new_n1->back_pointer = assoc_array_node_to_ptr(new_n0);
	new_n1->parent_slot = s;

	/* Children keep their slots and are redirected to N0 at commit. */
	for (i = 0, j = 0; i < ASSOC_ARRAY_FAN_OUT; i++) {
		ptr = node->slots[i];
		if (!assoc_array_ptr_is_meta(ptr))
			continue;
		new_n0->slots[i] = ptr;
		edit->set_backpointers[j++] = assoc_array_ptr_is_shortcut(ptr)
						      ? &assoc_array_ptr_to_shortcut(ptr)->back_pointer
						      : &assoc_array_ptr_to_node(ptr)->back_pointer;
	}
	edit->set_backpointers_to = assoc_array_node_to_ptr(new_n0);
	new_n0->slots[s] = assoc_array_node_to_ptr(new_n1);

	next_slot = 0;
	for (i = 0; i < ASSOC_ARRAY_FAN_OUT; i++) {
		ptr = node->slots[i];
		if (assoc_array_ptr_is_meta(ptr))
			continue;
		if (edit->segment_cache[i] == s) {
			new_n1->slots[leaves_in_n1++] = ptr;
			continue;
		}
		while (new_n0->slots[next_slot])
			next_slot++;
		new_n0->slots[next_slot] = ptr;
	}
	new_n1->nr_leaves_on_branch = leaves_in_n1;

	if (edit->segment_cache[ASSOC_ARRAY_FAN_OUT] == s) {
		edit->leaf_p = &new_n1->slots[leaves_in_n1++];
		edit->adjust_count_on = new_n1;
	} else {
		while (new_n0->slots[next_slot])
			next_slot++;
		edit->leaf_p = &new_n0->slots[next_slot];
		edit->adjust_count_on = new_n0;
	}
	BUG_ON(leaves_in_n1 < 2);

	link_back = new_s0 ? new_s0->back_pointer : back;
	link_slot = new_s0 ? new_s0->parent_slot : parent_slot;
	edit->set[0].ptr = link_of(array, link_back, link_slot);
	edit->set[0].to = new_s0 ? assoc_array_shortcut_to_ptr(new_s0) : assoc_array_node_to_ptr(new_n0);
	edit->excised_meta[0] = assoc_array_node_to_ptr(node);
	return true;
}

/*
 * Insertion where the key leaves a shortcut's path: a new node N0 at the
 * level of the first difference takes over, reached through a shorter
 * shortcut when that level lies below the one the shortcut was met at, and
 * leading on to the old target, through a copy of the old shortcut when
 * levels remain to skip.
 */
static bool insert_into_wrong_shortcut(struct assoc_array_edit *edit, struct assoc_array_walk_result *result)
{
	struct assoc_array_shortcut *shortcut = result->wrong_shortcut.shortcut, *new_s0, *new_s1;
	struct assoc_array_node *new_n0, *target;
	aptr *back = shortcut->back_pointer;
	int level = result->wrong_shortcut.level, parent_slot = shortcut->parent_slot, diff, i;
	unsigned seg;

	BUG_ON(back && assoc_array_ptr_is_shortcut(back));
	diff = round_down_level(__builtin_ctzl(result->wrong_shortcut.dissimilarity)) +
	       result->wrong_shortcut.sc_level;
	BUG_ON(diff < level || diff >= shortcut->skip_to_level);
	target = assoc_array_ptr_to_node(shortcut->next_node);

	new_n0 = alloc_node();
	if (!new_n0)
		return false;
	edit->new_meta[0] = assoc_array_node_to_ptr(new_n0);
	new_n0->nr_leaves_on_branch = target->nr_leaves_on_branch;

	if (diff > level) {
		new_s0 = alloc_shortcut(diff);
		if (!new_s0)
			return false;
		edit->new_meta[1] = assoc_array_shortcut_to_ptr(new_s0);
		new_s0->back_pointer = back;
		new_s0->parent_slot = parent_slot;
		new_s0->next_node = assoc_array_node_to_ptr(new_n0);
		for (i = 0; i < shortcut_words(diff); i++)
			new_s0->index_key[i] = shortcut->index_key[i];
		new_s0->index_key[i - 1] &= last_word_mask(diff);
		new_n0->back_pointer = assoc_array_shortcut_to_ptr(new_s0);
		new_n0->parent_slot = 0;
		edit->set[0].to = assoc_array_shortcut_to_ptr(new_s0);
	} else {
		new_n0->back_pointer = back;
		new_n0->parent_slot = parent_slot;
		edit->set[0].to = assoc_array_node_to_ptr(new_n0);
	}
	edit->set[0].ptr = link_of(edit->array, back, parent_slot);

	seg = (shortcut->index_key[diff >> ASSOC_ARRAY_KEY_CHUNK_SHIFT] >> chunk_shift(diff)) & ASSOC_ARRAY_FAN_MASK;
	if (diff + ASSOC_ARRAY_LEVEL_STEP < shortcut->skip_to_level) {
		new_s1 = alloc_shortcut(shortcut->skip_to_level);
		if (!new_s1)
			return false;
		edit->new_meta[2] = assoc_array_shortcut_to_ptr(new_s1);
		memcpy(new_s1->index_key, shortcut->index_key,
		       shortcut_words(shortcut->skip_to_level) * sizeof(unsigned long));
		new_s1->back_pointer = assoc_array_node_to_ptr(new_n0);
		new_s1->parent_slot = seg;
		new_s1->next_node = shortcut->next_node;
		new_n0->slots[seg] = assoc_array_shortcut_to_ptr(new_s1);
		edit->set_backpointers[0] = &target->back_pointer;
		edit->set_backpointers_to = assoc_array_shortcut_to_ptr(new_s1);
	} else {
		new_n0->slots[seg] = shortcut->next_node;
		edit->set_parent_slot[0].p = &target->parent_slot;
		edit->set_parent_slot[0].to = seg;
		edit->set_backpointers[0] = &target->back_pointer;
		edit->set_backpointers_to = assoc_array_node_to_ptr(new_n0);
	}

	edit->leaf_p = &new_n0->slots[seg == 0 ? 1 : 0];
	edit->adjust_count_on = new_n0;
	edit->excised_meta[0] = assoc_array_shortcut_to_ptr(shortcut);
	return true;
}

extern "C" struct assoc_array_edit *assoc_array_insert(struct assoc_array *array, const struct assoc_array_ops *ops,
						       const void *index_key, void *object)
{
	struct assoc_array_walk_result result;
	struct assoc_array_edit *edit;
	bool ok = false;

	BUG_ON(assoc_array_ptr_is_meta((const aptr *)object));
	edit = new_edit(array, ops);
	if (!edit)
		return (struct assoc_array_edit *)ERR_PTR(-ENOMEM);
	edit->leaf = assoc_array_leaf_to_ptr(object);
	edit->adjust_count_by = 1;

	switch (walk(array, ops, index_key, &result)) {
	case assoc_array_walk_tree_empty:
		ok = insert_in_empty_tree(edit);
		break;
	case assoc_array_walk_found_terminal_node:
		ok = insert_into_terminal_node(edit, ops, index_key, &result);
		break;
	case assoc_array_walk_found_wrong_shortcut:
		ok = insert_into_wrong_shortcut(edit, &result);
		break;
	}
	if (!ok) {
		assoc_array_cancel_edit(edit);
		return (struct assoc_array_edit *)ERR_PTR(-ENOMEM);
	}
	return edit;
}
EXPORT_SYMBOL(assoc_array_insert);

extern "C" void assoc_array_insert_set_object(struct assoc_array_edit *edit, void *object)
{
	BUG_ON(!object);
	BUG_ON(assoc_array_ptr_is_meta((const aptr *)object));
	edit->leaf = assoc_array_leaf_to_ptr(object);
}
EXPORT_SYMBOL(assoc_array_insert_set_object);

struct collapse_ctx {
	struct assoc_array_node *node;
	const void *skip;   /* the object being deleted */
	int nr;
};

/* Copies each object but the deleted one into the next slot of the new node. */
static int collapse_one(const void *object, void *data)
{
	struct collapse_ctx *c = (struct collapse_ctx *)data;

	if (object == c->skip)
		return 0;
	BUG_ON(c->nr >= ASSOC_ARRAY_FAN_OUT);
	c->node->slots[c->nr++] = assoc_array_leaf_to_ptr(object);
	return 0;
}

extern "C" struct assoc_array_edit *assoc_array_delete(struct assoc_array *array, const struct assoc_array_ops *ops,
						       const void *index_key)
{
	struct assoc_array_walk_result result;
	struct assoc_array_node *node, *top, *above, *new_n0;
	struct assoc_array_edit *edit;
	aptr *ptr = nullptr;
	int slot, i;
	bool has_meta = false, climbed = false;

	if (walk(array, ops, index_key, &result) != assoc_array_walk_found_terminal_node)
		return nullptr;
	node = result.terminal_node.node;
	for (slot = 0; slot < ASSOC_ARRAY_FAN_OUT; slot++) {
		ptr = node->slots[slot];
		if (ptr && assoc_array_ptr_is_leaf(ptr) && ops->compare_object(assoc_array_ptr_to_leaf(ptr), index_key))
			break;
	}
	if (slot == ASSOC_ARRAY_FAN_OUT)
		return nullptr;

	edit = new_edit(array, ops);
	if (!edit)
		return (struct assoc_array_edit *)ERR_PTR(-ENOMEM);
	edit->dead_leaf = ptr;
	edit->adjust_count_by = -1;

	if (array->nr_leaves_on_tree <= 1) {
		/* The last object: the whole tree goes; it holds no other object. */
		edit->set[0].ptr = &array->root;
		edit->set[0].to = nullptr;
		edit->excised_subtree = array->root;
		return edit;
	}

	edit->set[0].ptr = &node->slots[slot];
	edit->set[0].to = nullptr;
	edit->adjust_count_on = node;
	if (node->nr_leaves_on_branch > ASSOC_ARRAY_FAN_OUT + 1)
		return edit;

	/* What is left may fit one node: find the highest subtree it can replace. */
	for (i = 0; i < ASSOC_ARRAY_FAN_OUT; i++)
		if (node->slots[i] && assoc_array_ptr_is_meta(node->slots[i]))
			has_meta = true;
	top = node;
	while ((above = node_above(top, nullptr)) && above->nr_leaves_on_branch <= ASSOC_ARRAY_FAN_OUT + 1) {
		top = above;
		climbed = true;
	}
	if (!has_meta && !climbed)
		return edit;

	new_n0 = alloc_node();
	if (!new_n0) {
		assoc_array_cancel_edit(edit);
		return (struct assoc_array_edit *)ERR_PTR(-ENOMEM);
	}
	edit->new_meta[0] = assoc_array_node_to_ptr(new_n0);
	new_n0->back_pointer = top->back_pointer;
	new_n0->parent_slot = top->parent_slot;
	struct collapse_ctx ctx = {new_n0, assoc_array_ptr_to_leaf(ptr), 0};
	subtree_iterate(assoc_array_node_to_ptr(top), collapse_one, &ctx);
	new_n0->nr_leaves_on_branch = ctx.nr;
	BUG_ON((unsigned long)ctx.nr != top->nr_leaves_on_branch - 1);

	edit->set[0].ptr = nullptr;
	edit->set[1].ptr = link_of(array, top->back_pointer, top->parent_slot);
	edit->set[1].to = assoc_array_node_to_ptr(new_n0);
	edit->excised_subtree = assoc_array_node_to_ptr(top);
	edit->adjust_count_on = node_above(new_n0, nullptr);
	return edit;
}
EXPORT_SYMBOL(assoc_array_delete);

extern "C" struct assoc_array_edit *assoc_array_clear(struct assoc_array *array, const struct assoc_array_ops *ops)
{
	struct assoc_array_edit *edit;

	if (!array->root)
		return nullptr;
	edit = new_edit(array, ops);
	if (!edit)
		return (struct assoc_array_edit *)ERR_PTR(-ENOMEM);
	edit->set[0].ptr = &array->root;
	edit->set[0].to = nullptr;
	edit->excised_subtree = array->root;
	edit->ops_for_excised_subtree = ops;
	return edit;
}
EXPORT_SYMBOL(assoc_array_clear);

/* After the grace period: release the replaced object, nodes and subtree. */
static void assoc_array_rcu_cleanup(struct rcu_head *head)
{
	struct assoc_array_edit *edit = container_of(head, struct assoc_array_edit, rcu);
	aptr *sub = edit->excised_subtree;

	if (edit->dead_leaf)
		edit->ops->free_object(assoc_array_ptr_to_leaf(edit->dead_leaf));
	for (aptr *meta : edit->excised_meta)
		if (meta)
			kfree((void *)__assoc_array_ptr_to_meta(meta));
	if (sub) {
		BUG_ON(assoc_array_ptr_is_leaf(sub));
		if (assoc_array_ptr_is_shortcut(sub))
			assoc_array_ptr_to_shortcut(sub)->back_pointer = nullptr;
		else
			assoc_array_ptr_to_node(sub)->back_pointer = nullptr;
		destroy_subtree(sub, edit->ops_for_excised_subtree);
	}
	kfree(edit);
}

/*
 * The commit: the new object, then parent slots, then back pointers, then
 * the links into the live tree, each group published before the next, so
 * a reader meets the new structure only once it is complete.
 */
extern "C" void assoc_array_apply_edit(struct assoc_array_edit *edit)
{
	struct assoc_array *array = edit->array;
	struct assoc_array_node *node;

	if (edit->leaf_p)
		smp_store_release(edit->leaf_p, edit->leaf);
	smp_wmb();
	if (edit->set_parent_slot[0].p)
		WRITE_ONCE(*edit->set_parent_slot[0].p, edit->set_parent_slot[0].to);
	smp_wmb();
	for (aptr **bp : edit->set_backpointers)
		if (bp)
			WRITE_ONCE(*bp, edit->set_backpointers_to);
	smp_wmb();
	for (auto &s : edit->set)
		if (s.ptr)
			smp_store_release(s.ptr, s.to);

	if (!array->root) {
		array->nr_leaves_on_tree = 0;
	} else if (edit->adjust_count_by) {
		for (node = edit->adjust_count_on; node; node = node_above(node, nullptr))
			node->nr_leaves_on_branch += edit->adjust_count_by;
		array->nr_leaves_on_tree += edit->adjust_count_by;
	}
	call_rcu(&edit->rcu, assoc_array_rcu_cleanup);
}
EXPORT_SYMBOL(assoc_array_apply_edit);

extern "C" void assoc_array_cancel_edit(struct assoc_array_edit *edit)
{
	for (aptr *meta : edit->new_meta)
		if (meta)
			kfree((void *)__assoc_array_ptr_to_meta(meta));
	kfree(edit);
}
EXPORT_SYMBOL(assoc_array_cancel_edit);

/*
 * Garbage collection, step one: a copy of the tree holding the objects that
 * keep accepts, built by walking both trees side by side. On failure the
 * partial copy is destroyed, dropping the references keep took.
 */
static int gc_copy(const aptr *old_root, const struct assoc_array_ops *ops,
		   bool (*keep)(void *object, void *data), void *data, aptr **new_root)
{
	const struct assoc_array_node *old_node, *old_top;
	struct assoc_array_node *new_node;
	const aptr *old_cursor = old_root;
	aptr *new_back = nullptr, **link = new_root, *meta;
	int slot = 0, parent_slot = 0;

descend:
	if (assoc_array_ptr_is_shortcut(old_cursor)) {
		const struct assoc_array_shortcut *old_sc = assoc_array_ptr_to_shortcut(old_cursor);
		struct assoc_array_shortcut *new_sc = alloc_shortcut(old_sc->skip_to_level);
		if (!new_sc)
			goto nomem;
		memcpy(new_sc->index_key, old_sc->index_key, shortcut_words(old_sc->skip_to_level) * sizeof(unsigned long));
		new_sc->back_pointer = new_back;
		new_sc->parent_slot = parent_slot;
		new_node = alloc_node();
		if (!new_node) {
			kfree(new_sc);
			goto nomem;
		}
		*link = assoc_array_shortcut_to_ptr(new_sc);
		new_sc->next_node = assoc_array_node_to_ptr(new_node);
		new_node->back_pointer = assoc_array_shortcut_to_ptr(new_sc);
		old_cursor = old_sc->next_node;
	} else {
		new_node = alloc_node();
		if (!new_node)
			goto nomem;
		*link = assoc_array_node_to_ptr(new_node);
		new_node->back_pointer = new_back;
		new_node->parent_slot = parent_slot;
	}
	old_node = assoc_array_ptr_to_node(old_cursor);
	for (int i = 0; i < ASSOC_ARRAY_FAN_OUT; i++) {
		aptr *ptr = old_node->slots[i];
		if (ptr && assoc_array_ptr_is_leaf(ptr) && keep(assoc_array_ptr_to_leaf(ptr), data))
			new_node->slots[i] = ptr;
	}
	slot = 0;

continue_node:
	slot = next_meta_slot(old_node, slot, &meta);
	if (slot < ASSOC_ARRAY_FAN_OUT) {
		old_cursor = meta;
		new_back = assoc_array_node_to_ptr(new_node);
		parent_slot = slot;
		link = &new_node->slots[slot];
		goto descend;
	}
	old_top = assoc_array_ptr_is_shortcut(old_root)
			  ? assoc_array_ptr_to_node(assoc_array_ptr_to_shortcut(old_root)->next_node)
			  : assoc_array_ptr_to_node(old_root);
	if (old_node == old_top)
		return 0;
	old_node = node_above(old_node, &slot);
	new_node = node_above(new_node, nullptr);
	slot++;
	goto continue_node;

nomem:
	destroy_subtree(*new_root, ops);
	*new_root = nullptr;
	return -ENOMEM;
}

/* Moves the objects of child into the free slots of node, lowest first. */
static void gc_absorb(struct assoc_array_node *node, int child_slot, struct assoc_array_node *child)
{
	int next = 0;

	node->slots[child_slot] = nullptr;
	for (aptr *ptr : child->slots) {
		if (!ptr)
			continue;
		BUG_ON(assoc_array_ptr_is_meta(ptr));
		while (node->slots[next])
			next++;
		node->slots[next] = ptr;
	}
	kfree(child);
}

/* Makes the node or shortcut at ptr take the place held by back/slot. */
static void gc_relink(aptr **root, aptr *ptr, aptr *back, int slot)
{
	if (assoc_array_ptr_is_shortcut(ptr)) {
		assoc_array_ptr_to_shortcut(ptr)->back_pointer = back;
		assoc_array_ptr_to_shortcut(ptr)->parent_slot = slot;
	} else {
		assoc_array_ptr_to_node(ptr)->back_pointer = back;
		assoc_array_ptr_to_node(ptr)->parent_slot = slot;
	}
	if (!back)
		*root = ptr;
	else if (assoc_array_ptr_is_shortcut(back))
		assoc_array_ptr_to_shortcut(back)->next_node = ptr;
	else
		assoc_array_ptr_to_node(back)->slots[slot] = ptr;
}

/*
 * Garbage collection, step two, for one node of the copy whose children
 * are done: pull in children that fit its free slots, count its branch,
 * and drop levels that lead nowhere but on: a node whose one occupant is a
 * shortcut, and a shortcut above a node small enough to sit anywhere.
 */
static void gc_compress_node(aptr **root, struct assoc_array_node *node)
{
	unsigned long total;
	int nr_free, nr_occupied, i;
	bool kept, absorbed;
	aptr *ptr;

	/* Pulling one child in can make room for another: repeat while a
	 * child node is left and everything would fit. */
	do {
		nr_free = 0;
		total = 0;
		kept = absorbed = false;
		for (i = 0; i < ASSOC_ARRAY_FAN_OUT; i++) {
			ptr = node->slots[i];
			if (!ptr)
				nr_free++;
			else if (assoc_array_ptr_is_leaf(ptr))
				total++;
		}
		for (i = 0; i < ASSOC_ARRAY_FAN_OUT; i++) {
			ptr = node->slots[i];
			if (!ptr || assoc_array_ptr_is_leaf(ptr))
				continue;
			if (assoc_array_ptr_is_shortcut(ptr)) {
				total += assoc_array_ptr_to_node(assoc_array_ptr_to_shortcut(ptr)->next_node)
						 ->nr_leaves_on_branch;
				continue;
			}
			struct assoc_array_node *child = assoc_array_ptr_to_node(ptr);
			unsigned long n = child->nr_leaves_on_branch;
			total += n;
			if (n <= (unsigned long)nr_free + 1) {
				gc_absorb(node, i, child);
				nr_free = nr_free + 1 - (int)n;
				absorbed = true;
			} else {
				kept = true;
			}
		}
		node->nr_leaves_on_branch = total;
	} while (kept && absorbed && total <= ASSOC_ARRAY_FAN_OUT);

	nr_occupied = 0;
	ptr = nullptr;
	for (aptr *p : node->slots)
		if (p) {
			nr_occupied++;
			ptr = p;
		}
	if (nr_occupied == 1 && assoc_array_ptr_is_meta(ptr) && assoc_array_ptr_is_shortcut(ptr)) {
		aptr *back = node->back_pointer;
		int slot = node->parent_slot;
		if (back && assoc_array_ptr_is_shortcut(back)) {
			struct assoc_array_shortcut *above = assoc_array_ptr_to_shortcut(back);
			back = above->back_pointer;
			slot = above->parent_slot;
			kfree(above);
		}
		gc_relink(root, ptr, back, slot);
		kfree(node);
		return;
	}

	if (total <= ASSOC_ARRAY_FAN_OUT && node->back_pointer && assoc_array_ptr_is_shortcut(node->back_pointer)) {
		struct assoc_array_shortcut *above = assoc_array_ptr_to_shortcut(node->back_pointer);
		for (aptr *p : node->slots)
			BUG_ON(p && assoc_array_ptr_is_meta(p));
		gc_relink(root, assoc_array_node_to_ptr(node), above->back_pointer, above->parent_slot);
		kfree(above);
	}
}

/* Compresses the whole copy bottom-up: each node after all its children. */
static void gc_compress(aptr **root)
{
	struct assoc_array_node *node, *up;
	aptr *cursor = *root, *meta;
	int slot, up_slot;

descend:
	if (assoc_array_ptr_is_shortcut(cursor))
		cursor = assoc_array_ptr_to_shortcut(cursor)->next_node;
	node = assoc_array_ptr_to_node(cursor);
	slot = 0;

continue_node:
	slot = next_meta_slot(node, slot, &meta);
	if (slot < ASSOC_ARRAY_FAN_OUT) {
		cursor = meta;
		goto descend;
	}
	up = node_above(node, &up_slot);
	gc_compress_node(root, node);
	if (!up)
		return;
	node = up;
	slot = up_slot + 1;
	goto continue_node;
}

extern "C" int assoc_array_gc(struct assoc_array *array, const struct assoc_array_ops *ops,
			      bool (*iterator)(void *object, void *iterator_data), void *iterator_data)
{
	struct assoc_array_edit *edit;
	aptr *new_root = nullptr;
	unsigned long count = 0;

	if (!array->root)
		return 0;
	edit = new_edit(array, ops);
	if (!edit)
		return -ENOMEM;
	if (gc_copy(array->root, ops, iterator, iterator_data, &new_root) < 0) {
		kfree(edit);
		return -ENOMEM;
	}
	gc_compress(&new_root);

	count = assoc_array_ptr_is_shortcut(new_root)
			? assoc_array_ptr_to_node(assoc_array_ptr_to_shortcut(new_root)->next_node)->nr_leaves_on_branch
			: assoc_array_ptr_to_node(new_root)->nr_leaves_on_branch;
	if (!count) {
		/* Nothing kept: the array becomes empty rather than one empty node. */
		destroy_subtree(new_root, nullptr);
		new_root = nullptr;
	}

	edit->set[0].ptr = &array->root;
	edit->set[0].to = new_root;
	edit->excised_subtree = array->root;
	edit->ops_for_excised_subtree = ops;
	assoc_array_apply_edit(edit);
	array->nr_leaves_on_tree = count;
	return 0;
}
EXPORT_SYMBOL(assoc_array_gc);
