// SPDX-License-Identifier: GPL-2.0
/*
 * Bottom-up merge sort over a table of sorted partial lists: slot k holds a
 * run of about 2^k elements, merged upwards like a binary counter. Runs are
 * NULL-terminated singly linked chains until the final merge restores the
 * prev links and closes the circle through the head.
 */
#include <norva/list_sort.h>
#include <norva/list.h>
#include <norva/export.h>
#include <norva/printk.h>

typedef int (*list_cmp_t)(void *, struct list_head *, struct list_head *);

#define MAX_LIST_LENGTH_BITS 20

/* Merges two NULL-terminated chains; a (the earlier part) wins ties. */
static struct list_head *merge(void *priv, list_cmp_t cmp, struct list_head *a,
			       struct list_head *b)
{
	struct list_head head, *tail = &head;

	while (a && b) {
		if (cmp(priv, a, b) <= 0) {
			tail->next = a;
			a = a->next;
		} else {
			tail->next = b;
			b = b->next;
		}
		tail = tail->next;
	}
	tail->next = a ? a : b;
	return head.next;
}

/* The last merge: restores prev links and closes the circle at head. */
static void merge_and_restore_back_links(void *priv, list_cmp_t cmp, struct list_head *head,
					 struct list_head *a, struct list_head *b)
{
	struct list_head *tail = head;
	u8 count = 0;

	while (a && b) {
		if (cmp(priv, a, b) <= 0) {
			tail->next = a;
			a->prev = tail;
			a = a->next;
		} else {
			tail->next = b;
			b->prev = tail;
			b = b->next;
		}
		tail = tail->next;
	}
	tail->next = a ? a : b;

	do {
		/*
		 * A long remainder is walked only to restore prev links; every
		 * 256th step calls cmp so that one that reschedules keeps
		 * getting the chance. Its result does not matter.
		 */
		if (unlikely(!++count))
			(void)cmp(priv, tail->next, tail->next);
		tail->next->prev = tail;
		tail = tail->next;
	} while (tail->next);

	tail->next = head;
	head->prev = tail;
}

extern "C" void list_sort(void *priv, struct list_head *head, list_cmp_t cmp)
{
	struct list_head *part[MAX_LIST_LENGTH_BITS + 1]; /* the last is a sentinel */
	int lev, max_lev = 0;
	struct list_head *list;

	if (list_empty(head))
		return;

	for (lev = 0; lev <= MAX_LIST_LENGTH_BITS; lev++)
		part[lev] = NULL;

	head->prev->next = NULL;
	list = head->next;

	while (list) {
		struct list_head *cur = list;
		list = list->next;
		cur->next = NULL;

		for (lev = 0; part[lev]; lev++) {
			cur = merge(priv, cmp, part[lev], cur);
			part[lev] = NULL;
		}
		if (lev > max_lev) {
			if (unlikely(lev >= MAX_LIST_LENGTH_BITS)) {
				printk_once(KERN_DEBUG "list too long for efficiency\n");
				lev--;
			}
			max_lev = lev;
		}
		part[lev] = cur;
	}

	for (lev = 0; lev < max_lev; lev++)
		if (part[lev])
			list = merge(priv, cmp, part[lev], list);

	merge_and_restore_back_links(priv, cmp, head, part[max_lev], list);
}
EXPORT_SYMBOL(list_sort);
