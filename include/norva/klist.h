/* SPDX-License-Identifier: GPL-2.0 */
/*
 * klists: lists whose members are reference-counted, so they can be walked
 * while members are removed. A node's count is 1 for the list plus 1 for
 * each iterator standing on it; a deleted node stays linked (marked dead,
 * skipped by iterators) until its last iterator leaves it. The get and put
 * callbacks run outside the list's lock.
 */
#ifndef _NORVA_KLIST_H
#define _NORVA_KLIST_H

#include <norva/kref.h>
#include <norva/list.h>
#include <norva/spinlock.h>

struct klist_node;

/* Aligned so that bit 0 of a node's owner pointer is free for "dead". */
struct klist {
	spinlock_t k_lock;
	struct list_head k_list;
	void (*get)(struct klist_node *);
	void (*put)(struct klist_node *);
} __attribute__((aligned(sizeof(void *))));

#define KLIST_INIT(_name, _get, _put)                                   \
	{                                                                   \
		.k_lock = __SPIN_LOCK_UNLOCKED(_name.k_lock),                   \
		.k_list = LIST_HEAD_INIT(_name.k_list), .get = _get, .put = _put, \
	}
#define DEFINE_KLIST(_name, _get, _put) struct klist _name = KLIST_INIT(_name, _get, _put)

struct klist_node {
	void *n_klist; /* the owning klist; bit 0 set: dead */
	struct list_head n_node;
	struct kref n_ref;
};

struct klist_iter {
	struct klist *i_klist;
	struct klist_node *i_cur;
};

__BEGIN_DECLS
void klist_init(struct klist *k, void (*get)(struct klist_node *), void (*put)(struct klist_node *));

void klist_add_tail(struct klist_node *n, struct klist *k);
void klist_add_head(struct klist_node *n, struct klist *k);
void klist_add_behind(struct klist_node *n, struct klist_node *pos);
void klist_add_before(struct klist_node *n, struct klist_node *pos);

/* Marks n dead and drops the list's reference. */
void klist_del(struct klist_node *n);
/* As klist_del, then sleeps until no iterator holds n. */
void klist_remove(struct klist_node *n);
/* Non-zero while n belongs to a klist. */
int klist_node_attached(struct klist_node *n);

void klist_iter_init(struct klist *k, struct klist_iter *i);
/* Starts at n, unless n's count already reached 0 (then starts empty). */
void klist_iter_init_node(struct klist *k, struct klist_iter *i, struct klist_node *n);
void klist_iter_exit(struct klist_iter *i);
/* The next (previous) live node, holding a reference on it; or NULL. */
struct klist_node *klist_prev(struct klist_iter *i);
struct klist_node *klist_next(struct klist_iter *i);
__END_DECLS

#endif
