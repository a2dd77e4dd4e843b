/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Lists read under RCU: writers serialise among themselves and publish new
 * entries with release stores; readers walk inside rcu_read_lock() and may
 * still see an entry for a grace period after its removal.
 */
#ifndef _NORVA_RCULIST_H
#define _NORVA_RCULIST_H

#include <norva/kernel.h>
#include <norva/list.h>
#include <norva/rcupdate.h>

/* Appends new before head; readers see it whole once they see it at all. */
static inline void list_add_tail_rcu(struct list_head *new_, struct list_head *head)
{
	struct list_head *prev = head->prev;

	new_->next = head;
	new_->prev = prev;
	rcu_assign_pointer(prev->next, new_);
	head->prev = new_;
}

/* Adds new after head (at the front); readers see it whole once they see it at all. */
static inline void list_add_rcu(struct list_head *new_, struct list_head *head)
{
	struct list_head *next = head->next;

	new_->next = next;
	new_->prev = head;
	rcu_assign_pointer(head->next, new_);
	next->prev = new_;
}

/*
 * Unlinks entry; its next pointer stays valid for readers still on it, so
 * it may be freed or reused only after a grace period.
 */
static inline void list_del_rcu(struct list_head *entry)
{
	struct list_head *next = entry->next, *prev = entry->prev;

	next->prev = prev;
	WRITE_ONCE(prev->next, next);
	entry->prev = (struct list_head *)LIST_POISON2;
}

/* Walks the entries; the link is compared before the entry's address is formed. */
#define list_for_each_entry_rcu(pos, head, member)                                   \
	for (struct list_head *__rcu_link = rcu_dereference_raw((head)->next);         \
	     __rcu_link != (head) &&                                                   \
	     ((pos) = list_entry(__rcu_link, __typeof__(*(pos)), member), true);       \
	     __rcu_link = rcu_dereference_raw(__rcu_link->next))

/* Adds n at the head of h; readers see it whole once they see it at all. */
static inline void hlist_add_head_rcu(struct hlist_node *n, struct hlist_head *h)
{
	struct hlist_node *first = h->first;

	n->next = first;
	n->pprev = &h->first;
	rcu_assign_pointer(h->first, n);
	if (first)
		first->pprev = &n->next;
}

/* Adds n just before next; readers see it whole once they see it at all. */
static inline void hlist_add_before_rcu(struct hlist_node *n, struct hlist_node *next)
{
	n->pprev = next->pprev;
	n->next = next;
	rcu_assign_pointer(*n->pprev, n);
	next->pprev = &n->next;
}

/* Adds n just after prev; readers see it whole once they see it at all. */
static inline void hlist_add_behind_rcu(struct hlist_node *n, struct hlist_node *prev)
{
	n->next = prev->next;
	n->pprev = &prev->next;
	rcu_assign_pointer(prev->next, n);
	if (n->next)
		n->next->pprev = &n->next;
}

/*
 * Unlinks n and marks it unhashed; its next pointer stays valid for
 * readers still on it, so it may be freed only after a grace period.
 */
static inline void hlist_del_init_rcu(struct hlist_node *n)
{
	if (!hlist_unhashed(n)) {
		struct hlist_node *next = n->next;
		struct hlist_node **pprev = n->pprev;

		WRITE_ONCE(*pprev, next);
		if (next)
			next->pprev = pprev;
		n->pprev = NULL;
	}
}

/* Walks the entries of an hlist read under RCU. */
#define hlist_for_each_entry_rcu(pos, head, member)                                   \
	for (struct hlist_node *__rcu_node = rcu_dereference_raw((head)->first);         \
	     __rcu_node && ((pos) = hlist_entry(__rcu_node, __typeof__(*(pos)), member), true); \
	     __rcu_node = rcu_dereference_raw(__rcu_node->next))

#endif /* _NORVA_RCULIST_H */
