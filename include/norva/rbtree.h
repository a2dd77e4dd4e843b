/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Red-black trees. The caller owns the nodes and does its own descent:
 * it links a new node with rb_link_node (red, no children) into the empty
 * child slot it found, then calls rb_insert_color to rebalance. The tree
 * never compares keys. The colour lives in bit 0 of the parent word
 * (0 red, 1 black), so a node is three words. A node in no tree has its
 * parent word equal to its own address (RB_CLEAR_NODE).
 *
 * No locks: callers serialise updates. Every child-link change is one
 * aligned word store, so a lockless reader sees the old or the new link.
 */
#ifndef _NORVA_RBTREE_H
#define _NORVA_RBTREE_H

#include <norva/compiler.h>
#include <norva/kernel.h>
#include <norva/stddef.h>
#include <norva/types.h>
#include <asm/barrier.h>

struct rb_node {
	unsigned long __rb_parent_color;
	struct rb_node *rb_right;
	struct rb_node *rb_left;
} __attribute__((aligned(sizeof(long))));

struct rb_root {
	struct rb_node *rb_node;
};

/* A tree that also keeps its first (leftmost) node. */
struct rb_root_cached {
	struct rb_root rb_root;
	struct rb_node *rb_leftmost;
};

static_assert(sizeof(struct rb_node) == 3 * sizeof(long));
static_assert(offsetof(struct rb_root_cached, rb_leftmost) == sizeof(void *));

#define rb_parent(r) ((struct rb_node *)((r)->__rb_parent_color & ~3UL))

#define RB_ROOT (struct rb_root){ NULL }
#define RB_ROOT_CACHED (struct rb_root_cached){ { NULL }, NULL }
#define rb_entry(ptr, type, member) container_of(ptr, type, member)

#define RB_EMPTY_ROOT(root) (READ_ONCE((root)->rb_node) == NULL)
#define RB_EMPTY_NODE(node) ((node)->__rb_parent_color == (unsigned long)(node))
#define RB_CLEAR_NODE(node) ((node)->__rb_parent_color = (unsigned long)(node))

#define rb_first_cached(root) (root)->rb_leftmost

__BEGIN_DECLS
void rb_insert_color(struct rb_node *node, struct rb_root *root);
void rb_erase(struct rb_node *node, struct rb_root *root);
void rb_insert_color_cached(struct rb_node *node, struct rb_root_cached *root, bool leftmost);
void rb_erase_cached(struct rb_node *node, struct rb_root_cached *root);

struct rb_node *rb_next(const struct rb_node *node);
struct rb_node *rb_prev(const struct rb_node *node);
struct rb_node *rb_first(const struct rb_root *root);
struct rb_node *rb_last(const struct rb_root *root);

/* Post-order walk: children before their parent, so nodes may be freed. */
struct rb_node *rb_first_postorder(const struct rb_root *root);
struct rb_node *rb_next_postorder(const struct rb_node *node);

/* victim's place, colour and children go to new_node; keys must be equal. */
void rb_replace_node(struct rb_node *victim, struct rb_node *new_node, struct rb_root *root);
void rb_replace_node_rcu(struct rb_node *victim, struct rb_node *new_node, struct rb_root *root);
void rb_replace_node_cached(struct rb_node *victim, struct rb_node *new_node,
			    struct rb_root_cached *root);
__END_DECLS

/* Links node as the (red) child of parent found by the caller's descent. */
static inline void rb_link_node(struct rb_node *node, struct rb_node *parent,
				struct rb_node **rb_link)
{
	node->__rb_parent_color = (unsigned long)parent;
	node->rb_left = node->rb_right = NULL;
	*rb_link = node;
}

/* As rb_link_node, publishing the node to lockless readers. */
static inline void rb_link_node_rcu(struct rb_node *node, struct rb_node *parent,
				    struct rb_node **rb_link)
{
	node->__rb_parent_color = (unsigned long)parent;
	node->rb_left = node->rb_right = NULL;
	smp_store_release(rb_link, node);
}

#define rb_entry_safe(ptr, type, member)                               \
	({                                                                 \
		__typeof__(ptr) ____ptr = (ptr);                               \
		____ptr ? rb_entry(____ptr, type, member) : NULL;              \
	})

/* Post-order over every entry; pos may be freed in the body. */
#define rbtree_postorder_for_each_entry_safe(pos, n, root, field)                          \
	for (pos = rb_entry_safe(rb_first_postorder(root), __typeof__(*pos), field);          \
	     pos && ({ n = rb_entry_safe(rb_next_postorder(&pos->field), __typeof__(*pos), field); 1; }); \
	     pos = n)

#endif /* _NORVA_RBTREE_H */
