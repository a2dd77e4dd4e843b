// SPDX-License-Identifier: GPL-2.0
/* Lock-less list: the compare-and-exchange loops behind <norva/llist.h>. */
#include <norva/llist.h>
#include <norva/export.h>

extern "C" bool llist_add_batch(struct llist_node *new_first, struct llist_node *new_last,
				struct llist_head *head)
{
	struct llist_node *first = READ_ONCE(head->first), *seen;

	for (;;) {
		new_last->next = first;
		seen = cmpxchg(&head->first, first, new_first);
		if (seen == first)
			break;
		first = seen;
	}
	return !first;
}
EXPORT_SYMBOL_GPL(llist_add_batch);

extern "C" struct llist_node *llist_del_first(struct llist_head *head)
{
	struct llist_node *entry = smp_load_acquire(&head->first), *seen, *next;

	for (;;) {
		if (!entry)
			return NULL;
		next = READ_ONCE(entry->next);
		seen = cmpxchg(&head->first, entry, next);
		if (seen == entry)
			return entry;
		entry = seen;
	}
}
EXPORT_SYMBOL_GPL(llist_del_first);

extern "C" struct llist_node *llist_reverse_order(struct llist_node *head)
{
	struct llist_node *new_head = NULL;

	while (head) {
		struct llist_node *tmp = head;
		head = head->next;
		tmp->next = new_head;
		new_head = tmp;
	}
	return new_head;
}
EXPORT_SYMBOL_GPL(llist_reverse_order);
