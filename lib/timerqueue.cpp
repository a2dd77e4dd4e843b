// SPDX-License-Identifier: GPL-2.0
/* Timer queues over a leftmost-cached red-black tree. */
#include <norva/timerqueue.h>
#include <norva/bug.h>
#include <norva/export.h>

extern "C" bool timerqueue_add(struct timerqueue_head *head, struct timerqueue_node *node)
{
	struct rb_node **p = &head->rb_root.rb_root.rb_node;
	struct rb_node *parent = NULL;
	bool leftmost = true;

	/* Make sure we don't add nodes that are already added. */
	WARN_ON_ONCE(!RB_EMPTY_NODE(&node->node));

	while (*p) {
		parent = *p;
		struct timerqueue_node *ptr = rb_entry(parent, struct timerqueue_node, node);
		if (node->expires < ptr->expires) {
			p = &(*p)->rb_left;
		} else {
			/* Equal times go right: behind the ones already queued. */
			p = &(*p)->rb_right;
			leftmost = false;
		}
	}
	rb_link_node(&node->node, parent, p);
	rb_insert_color_cached(&node->node, &head->rb_root, leftmost);
	return leftmost;
}
EXPORT_SYMBOL_GPL(timerqueue_add);

extern "C" bool timerqueue_del(struct timerqueue_head *head, struct timerqueue_node *node)
{
	/*
	 * An empty node is in no tree: erasing it would rewrite its stale
	 * links and whatever they point at. Warn and leave the queue alone.
	 */
	if (!WARN_ON_ONCE(RB_EMPTY_NODE(&node->node))) {
		rb_erase_cached(&node->node, &head->rb_root);
		RB_CLEAR_NODE(&node->node);
	}
	return !RB_EMPTY_ROOT(&head->rb_root.rb_root);
}
EXPORT_SYMBOL_GPL(timerqueue_del);

extern "C" struct timerqueue_node *timerqueue_iterate_next(struct timerqueue_node *node)
{
	struct rb_node *next;

	if (!node)
		return NULL;
	next = rb_next(&node->node);
	if (!next)
		return NULL;
	return container_of(next, struct timerqueue_node, node);
}
EXPORT_SYMBOL_GPL(timerqueue_iterate_next);
