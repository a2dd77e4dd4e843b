/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Bit-locked hash lists: an hlist whose head word carries a spin lock in
 * bit 0, so a large table of buckets costs one word per bucket. Node
 * addresses are at least 2-byte aligned, so bit 0 of a real pointer is
 * always clear. Readers under RCU may walk a bucket without the lock.
 */
#ifndef _NORVA_LIST_BL_H
#define _NORVA_LIST_BL_H

#include <asm/bitops.h>
#include <asm/barrier.h>
#include <norva/compiler.h>
#include <norva/preempt.h>
#include <norva/container_of.h>
#include <norva/types.h>

#define LIST_BL_LOCKMASK 1UL

struct hlist_bl_head {
	struct hlist_bl_node *first;
};

struct hlist_bl_node {
	struct hlist_bl_node *next, **pprev;
};

#define INIT_HLIST_BL_HEAD(ptr) ((ptr)->first = NULL)

static inline void INIT_HLIST_BL_NODE(struct hlist_bl_node *h)
{
	h->next = NULL;
	h->pprev = NULL;
}

static inline bool hlist_bl_unhashed(const struct hlist_bl_node *h) { return !h->pprev; }

static inline struct hlist_bl_node *hlist_bl_first(struct hlist_bl_head *h)
{
	return (struct hlist_bl_node *)((unsigned long)READ_ONCE(h->first) & ~LIST_BL_LOCKMASK);
}

/* Replaces the first node, keeping the lock bit as it is. */
static inline void hlist_bl_set_first(struct hlist_bl_head *h, struct hlist_bl_node *n)
{
	WRITE_ONCE(h->first, (struct hlist_bl_node *)((unsigned long)n |
						      ((unsigned long)h->first & LIST_BL_LOCKMASK)));
}

static inline bool hlist_bl_empty(const struct hlist_bl_head *h)
{
	return !((unsigned long)READ_ONCE(h->first) & ~LIST_BL_LOCKMASK);
}

static inline void hlist_bl_add_head(struct hlist_bl_node *n, struct hlist_bl_head *h)
{
	struct hlist_bl_node *first = hlist_bl_first(h);

	n->next = first;
	if (first)
		first->pprev = &n->next;
	n->pprev = &h->first;
	hlist_bl_set_first(h, n);
}

static inline void __hlist_bl_del(struct hlist_bl_node *n)
{
	struct hlist_bl_node *next = n->next;
	struct hlist_bl_node **pprev = n->pprev;

	/* pprev may be the head word: keep its lock bit. */
	WRITE_ONCE(*pprev, (struct hlist_bl_node *)((unsigned long)next |
						    ((unsigned long)*pprev & LIST_BL_LOCKMASK)));
	if (next)
		next->pprev = pprev;
}

static inline void hlist_bl_del_init(struct hlist_bl_node *n)
{
	if (!hlist_bl_unhashed(n)) {
		__hlist_bl_del(n);
		INIT_HLIST_BL_NODE(n);
	}
}

/* Makes a node look hashed without putting it on any list. */
static inline void hlist_bl_add_fake(struct hlist_bl_node *n) { n->pprev = &n->next; }

/* The bucket lock: bit 0 of the head word, held with preemption off. */
static inline void hlist_bl_lock(struct hlist_bl_head *b)
{
	preempt_disable();
	while (test_and_set_bit_lock(0, (volatile unsigned long *)b)) {
		preempt_enable();
		while (READ_ONCE(*(unsigned long *)b) & LIST_BL_LOCKMASK)
			cpu_relax();
		preempt_disable();
	}
}

static inline void hlist_bl_unlock(struct hlist_bl_head *b)
{
	clear_bit_unlock(0, (volatile unsigned long *)b);
	preempt_enable();
}

static inline bool hlist_bl_is_locked(struct hlist_bl_head *b)
{
	return READ_ONCE(*(unsigned long *)b) & LIST_BL_LOCKMASK;
}

#define hlist_bl_entry(ptr, type, member) container_of(ptr, type, member)

/* Walks a bucket; under RCU or with the bucket locked. */
#define hlist_bl_for_each_entry(tpos, pos, head, member)                               \
	for (pos = hlist_bl_first(head);                                                \
	     pos && ({ tpos = hlist_bl_entry(pos, __typeof__(*tpos), member); 1; });     \
	     pos = READ_ONCE(pos->next))

#define hlist_bl_for_each_entry_rcu hlist_bl_for_each_entry

#endif /* _NORVA_LIST_BL_H */
