/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Augmented red-black trees: each node carries a value computed from its
 * subtree (an interval end, a largest gap), kept exact by callbacks run
 * around rotations and moved nodes. Also the colour and parent helpers
 * shared by the tree code and its augmented users.
 */
#ifndef _NORVA_RBTREE_AUGMENTED_H
#define _NORVA_RBTREE_AUGMENTED_H

#include <norva/compiler.h>
#include <norva/rbtree.h>

struct rb_augment_callbacks {
	/* Recompute node and its ancestors up to, not including, stop. */
	void (*propagate)(struct rb_node *node, struct rb_node *stop);
	/* new_node takes old's augmented value. */
	void (*copy)(struct rb_node *old, struct rb_node *new_node);
	/* After a rotation: new_node gets old's value, old's is recomputed. */
	void (*rotate)(struct rb_node *old, struct rb_node *new_node);
};

__BEGIN_DECLS
void __rb_insert_augmented(struct rb_node *node, struct rb_root *root, bool newleft,
			   struct rb_node **leftmost,
			   void (*augment_rotate)(struct rb_node *old, struct rb_node *new_node));
void __rb_erase_color(struct rb_node *parent, struct rb_root *root,
		      void (*augment_rotate)(struct rb_node *old, struct rb_node *new_node));
__END_DECLS

static inline void rb_insert_augmented(struct rb_node *node, struct rb_root *root,
				       const struct rb_augment_callbacks *augment)
{
	__rb_insert_augmented(node, root, false, NULL, augment->rotate);
}

static inline void rb_insert_augmented_cached(struct rb_node *node, struct rb_root_cached *root,
					      bool newleft, const struct rb_augment_callbacks *augment)
{
	__rb_insert_augmented(node, &root->rb_root, newleft, &root->rb_leftmost, augment->rotate);
}

/*
 * Declares the callbacks of an augmented tree: rbstruct embeds an rb_node
 * rbfield and an rbtype rbaugmented that rbcompute(node) computes from the
 * node and its children's values.
 */
#define RB_DECLARE_CALLBACKS(rbstatic, rbname, rbstruct, rbfield, rbtype, rbaugmented, rbcompute) \
	static inline void rbname##_propagate(struct rb_node *rb, struct rb_node *stop)             \
	{                                                                                           \
		while (rb != stop) {                                                                    \
			rbstruct *node = rb_entry(rb, rbstruct, rbfield);                                   \
			rbtype augmented = rbcompute(node);                                                 \
			if (node->rbaugmented == augmented)                                                 \
				break;                                                                          \
			node->rbaugmented = augmented;                                                      \
			rb = rb_parent(&node->rbfield);                                                     \
		}                                                                                       \
	}                                                                                           \
	static inline void rbname##_copy(struct rb_node *rb_old, struct rb_node *rb_new)            \
	{                                                                                           \
		rbstruct *old = rb_entry(rb_old, rbstruct, rbfield);                                    \
		rbstruct *new_ = rb_entry(rb_new, rbstruct, rbfield);                                   \
		new_->rbaugmented = old->rbaugmented;                                                   \
	}                                                                                           \
	static void rbname##_rotate(struct rb_node *rb_old, struct rb_node *rb_new)                 \
	{                                                                                           \
		rbstruct *old = rb_entry(rb_old, rbstruct, rbfield);                                    \
		rbstruct *new_ = rb_entry(rb_new, rbstruct, rbfield);                                   \
		new_->rbaugmented = old->rbaugmented;                                                   \
		old->rbaugmented = rbcompute(old);                                                      \
	}                                                                                           \
	rbstatic const struct rb_augment_callbacks rbname = {                                       \
		.propagate = rbname##_propagate,                                                        \
		.copy = rbname##_copy,                                                                  \
		.rotate = rbname##_rotate,                                                              \
	};

#define RB_RED 0
#define RB_BLACK 1

#define __rb_parent(pc) ((struct rb_node *)((pc) & ~3UL))
#define __rb_color(pc) ((pc)&1)
#define __rb_is_black(pc) __rb_color(pc)
#define __rb_is_red(pc) (!__rb_color(pc))
#define rb_color(rb) __rb_color((rb)->__rb_parent_color)
#define rb_is_red(rb) __rb_is_red((rb)->__rb_parent_color)
#define rb_is_black(rb) __rb_is_black((rb)->__rb_parent_color)

static inline void rb_set_parent(struct rb_node *rb, struct rb_node *p)
{
	rb->__rb_parent_color = rb_color(rb) | (unsigned long)p;
}

static inline void rb_set_parent_color(struct rb_node *rb, struct rb_node *p, int color)
{
	rb->__rb_parent_color = (unsigned long)p | color;
}

static inline void __rb_change_child(struct rb_node *old, struct rb_node *new_node,
				     struct rb_node *parent, struct rb_root *root)
{
	if (parent) {
		if (parent->rb_left == old)
			WRITE_ONCE(parent->rb_left, new_node);
		else
			WRITE_ONCE(parent->rb_right, new_node);
	} else {
		WRITE_ONCE(root->rb_node, new_node);
	}
}

static inline void __rb_change_child_rcu(struct rb_node *old, struct rb_node *new_node,
					 struct rb_node *parent, struct rb_root *root)
{
	if (parent) {
		if (parent->rb_left == old)
			smp_store_release(&parent->rb_left, new_node);
		else
			smp_store_release(&parent->rb_right, new_node);
	} else {
		smp_store_release(&root->rb_node, new_node);
	}
}

/*
 * Unlinks node, moving its successor into its place when it has two
 * children; returns the node from which the colour fix-up must start, or
 * NULL when none is needed. leftmost (may be NULL) is kept exact.
 */
static __always_inline struct rb_node *
__rb_erase_augmented(struct rb_node *node, struct rb_root *root, struct rb_node **leftmost,
		     const struct rb_augment_callbacks *augment)
{
	struct rb_node *child = node->rb_right;
	struct rb_node *tmp = node->rb_left;
	struct rb_node *parent, *rebalance;
	unsigned long pc;

	if (leftmost && node == *leftmost)
		*leftmost = rb_next(node);

	if (!tmp) {
		/* No left child: the right child (or nothing) takes the place. */
		pc = node->__rb_parent_color;
		parent = __rb_parent(pc);
		__rb_change_child(node, child, parent, root);
		if (child) {
			child->__rb_parent_color = pc;
			rebalance = NULL;
		} else {
			rebalance = __rb_is_black(pc) ? parent : NULL;
		}
		tmp = parent;
	} else if (!child) {
		/* Only a left child: it takes the place and the colour. */
		tmp->__rb_parent_color = pc = node->__rb_parent_color;
		parent = __rb_parent(pc);
		__rb_change_child(node, tmp, parent, root);
		rebalance = NULL;
		tmp = parent;
	} else {
		struct rb_node *successor = child, *child2;

		tmp = child->rb_left;
		if (!tmp) {
			/* The right child is the successor. */
			parent = successor;
			child2 = successor->rb_right;
			augment->copy(node, successor);
		} else {
			/* The leftmost node under the right child: unlink it first. */
			do {
				parent = successor;
				successor = tmp;
				tmp = tmp->rb_left;
			} while (tmp);
			child2 = successor->rb_right;
			WRITE_ONCE(parent->rb_left, child2);
			WRITE_ONCE(successor->rb_right, child);
			rb_set_parent(child, successor);
			augment->copy(node, successor);
			augment->propagate(parent, successor);
		}

		tmp = node->rb_left;
		WRITE_ONCE(successor->rb_left, tmp);
		rb_set_parent(tmp, successor);

		pc = node->__rb_parent_color;
		tmp = __rb_parent(pc);
		__rb_change_child(node, successor, tmp, root);

		if (child2) {
			rb_set_parent_color(child2, parent, RB_BLACK);
			rebalance = NULL;
		} else {
			rebalance = rb_is_black(successor) ? parent : NULL;
		}
		successor->__rb_parent_color = pc;
		tmp = successor;
	}

	augment->propagate(tmp, NULL);
	return rebalance;
}

static __always_inline void rb_erase_augmented(struct rb_node *node, struct rb_root *root,
					       const struct rb_augment_callbacks *augment)
{
	struct rb_node *rebalance = __rb_erase_augmented(node, root, NULL, augment);
	if (rebalance)
		__rb_erase_color(rebalance, root, augment->rotate);
}

static __always_inline void rb_erase_augmented_cached(struct rb_node *node,
						      struct rb_root_cached *root,
						      const struct rb_augment_callbacks *augment)
{
	struct rb_node *rebalance =
		__rb_erase_augmented(node, &root->rb_root, &root->rb_leftmost, augment);
	if (rebalance)
		__rb_erase_color(rebalance, &root->rb_root, augment->rotate);
}

#endif /* _NORVA_RBTREE_AUGMENTED_H */
