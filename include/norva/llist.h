/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Lock-less singly linked lists: a NULL-terminated stack. Any number of
 * producers may add concurrently; removing single entries (llist_del_first)
 * must be serialised among consumers, because an entry removed and added
 * again between another consumer's read and exchange would be lost.
 * Removing the whole list (llist_del_all) may run concurrently with all.
 */
#ifndef _NORVA_LLIST_H
#define _NORVA_LLIST_H

#include <norva/atomic.h>
#include <norva/kernel.h>

struct llist_head {
	struct llist_node *first;
};

struct llist_node {
	struct llist_node *next;
};

#define LLIST_HEAD_INIT(name) { NULL }
#define LLIST_HEAD(name) struct llist_head name = LLIST_HEAD_INIT(name)

static inline void init_llist_head(struct llist_head *list) { list->first = NULL; }

#define llist_entry(ptr, type, member) container_of(ptr, type, member)
#define member_address_is_nonnull(ptr, member) ((uintptr_t)(ptr) + offsetof(__typeof__(*(ptr)), member) != 0)

#define llist_for_each(pos, node) for ((pos) = (node); pos; (pos) = (pos)->next)
#define llist_for_each_safe(pos, n, node) \
	for ((pos) = (node); (pos) && ((n) = (pos)->next, true); (pos) = (n))
#define llist_for_each_entry(pos, node, member)                                \
	for ((pos) = llist_entry((node), __typeof__(*(pos)), member);              \
	     member_address_is_nonnull(pos, member);                               \
	     (pos) = llist_entry((pos)->member.next, __typeof__(*(pos)), member))
#define llist_for_each_entry_safe(pos, n, node, member)                        \
	for (pos = llist_entry((node), __typeof__(*pos), member);                  \
	     member_address_is_nonnull(pos, member) &&                             \
	     (n = llist_entry(pos->member.next, __typeof__(*n), member), true);    \
	     pos = n)

static inline bool llist_empty(const struct llist_head *head) { return READ_ONCE(head->first) == NULL; }

static inline struct llist_node *llist_next(struct llist_node *node) { return node->next; }

__BEGIN_DECLS
/* Links new_first..new_last in front; returns true if the list was empty. */
bool llist_add_batch(struct llist_node *new_first, struct llist_node *new_last,
		     struct llist_head *head);
/* Removes and returns the first entry, or NULL. One consumer at a time. */
struct llist_node *llist_del_first(struct llist_head *head);
/* Reverses a chain; returns its new first node. */
struct llist_node *llist_reverse_order(struct llist_node *head);
__END_DECLS

static inline bool llist_add(struct llist_node *new_node, struct llist_head *head)
{
	return llist_add_batch(new_node, new_node, head);
}

/* Takes every entry at once (newest first); safe against everything. */
static inline struct llist_node *llist_del_all(struct llist_head *head)
{
	return xchg(&head->first, (struct llist_node *)NULL);
}

#endif
