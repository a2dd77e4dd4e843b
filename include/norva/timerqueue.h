/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Timer queues: a red-black tree of 64-bit expiry times whose cached
 * leftmost node is the next (earliest) timer. Equal times queue in the
 * order they were added. Callers serialise.
 */
#ifndef _NORVA_TIMERQUEUE_H
#define _NORVA_TIMERQUEUE_H

#include <norva/ktime.h>
#include <norva/rbtree.h>

struct timerqueue_node {
	struct rb_node node;
	ktime_t expires;
};

struct timerqueue_head {
	struct rb_root_cached rb_root;
};

__BEGIN_DECLS
/* Inserts by expires; true if node is now the earliest. */
bool timerqueue_add(struct timerqueue_head *head, struct timerqueue_node *node);
/* Removes and clears node; true if the queue still holds a node. */
bool timerqueue_del(struct timerqueue_head *head, struct timerqueue_node *node);
/* The next node in expiry order, NULL for NULL or at the end. */
struct timerqueue_node *timerqueue_iterate_next(struct timerqueue_node *node);
__END_DECLS

static inline struct timerqueue_node *timerqueue_getnext(struct timerqueue_head *head)
{
	struct rb_node *leftmost = rb_first_cached(&head->rb_root);
	return leftmost ? rb_entry(leftmost, struct timerqueue_node, node) : NULL;
}

static inline void timerqueue_init(struct timerqueue_node *node) { RB_CLEAR_NODE(&node->node); }

static inline bool timerqueue_node_queued(struct timerqueue_node *node)
{
	return !RB_EMPTY_NODE(&node->node);
}

static inline void timerqueue_init_head(struct timerqueue_head *head)
{
	head->rb_root = RB_ROOT_CACHED;
}

#endif
