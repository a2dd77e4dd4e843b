/* SPDX-License-Identifier: GPL-2.0 */
/*
 * RCU callback lists. An rcu_cblist is a plain list with a tail pointer and
 * counts, the carrier that moves callbacks between lists. An rcu_segcblist
 * is one singly linked list cut into four consecutive segments by tail
 * pointers, one segment per stage of a callback's life:
 *
 *   RCU_DONE_TAIL       grace period over, ready to invoke
 *   RCU_WAIT_TAIL       waiting for grace period gp_seq[RCU_WAIT_TAIL]
 *   RCU_NEXT_READY_TAIL waiting for grace period gp_seq[RCU_NEXT_READY_TAIL]
 *   RCU_NEXT_TAIL       no grace period assigned yet
 *
 * Callbacks move between stages by moving the boundaries, never by being
 * relinked, so a list invokes its callbacks in the order they were queued.
 * The owner serialises every operation (interrupts off on the owning CPU,
 * plus the leaf node lock for the grace-period operations); only len is
 * read by other CPUs, which is why every store to it is a single store.
 * A list whose tails[RCU_NEXT_TAIL] is NULL is disabled.
 */
#ifndef _NORVA_RCU_SEGCBLIST_H
#define _NORVA_RCU_SEGCBLIST_H

#include <norva/compiler.h>
#include <norva/limits.h>
#include <norva/types.h>

struct rcu_cblist {
	struct rcu_head *head;
	struct rcu_head **tail; /* &head when empty, never NULL */
	long len;
	long len_lazy;
};

#define RCU_CBLIST_INITIALIZER(n) { .head = NULL, .tail = &(n).head, .len = 0, .len_lazy = 0 }

#define RCU_DONE_TAIL 0
#define RCU_WAIT_TAIL 1
#define RCU_NEXT_READY_TAIL 2
#define RCU_NEXT_TAIL 3
#define RCU_CBLIST_NSEGS 4

struct rcu_segcblist {
	struct rcu_head *head;
	struct rcu_head **tails[RCU_CBLIST_NSEGS];
	unsigned long gp_seq[RCU_CBLIST_NSEGS]; /* segments 1 and 2 only, while non-empty */
	long len;
	long len_lazy;
};

/* Wrap-safe order of 32-bit sequence numbers: a precedes b. */
#define ULONG_CMP_GE(a, b) (ULONG_MAX / 2 >= (unsigned long)((a) - (b)))
#define ULONG_CMP_LT(a, b) (ULONG_MAX / 2 < (unsigned long)((a) - (b)))

static inline bool rcu_segcblist_empty(struct rcu_segcblist *rsclp) { return !rsclp->head; }
static inline long rcu_segcblist_n_cbs(struct rcu_segcblist *rsclp) { return READ_ONCE(rsclp->len); }
static inline long rcu_segcblist_n_lazy_cbs(struct rcu_segcblist *rsclp) { return rsclp->len_lazy; }
static inline long rcu_segcblist_n_nonlazy_cbs(struct rcu_segcblist *rsclp)
{
	return rsclp->len - rsclp->len_lazy;
}
static inline bool rcu_segcblist_is_enabled(struct rcu_segcblist *rsclp)
{
	return !!rsclp->tails[RCU_NEXT_TAIL];
}
/* No callback follows segment seg. */
static inline bool rcu_segcblist_restempty(struct rcu_segcblist *rsclp, int seg)
{
	return !*rsclp->tails[seg];
}
static inline bool rcu_segcblist_segempty(struct rcu_segcblist *rsclp, int seg)
{
	if (seg == RCU_DONE_TAIL)
		return &rsclp->head == rsclp->tails[RCU_DONE_TAIL];
	return rsclp->tails[seg - 1] == rsclp->tails[seg];
}

__BEGIN_DECLS
void rcu_cblist_init(struct rcu_cblist *rclp);
struct rcu_head *rcu_cblist_dequeue(struct rcu_cblist *rclp);
void rcu_cblist_dequeued_lazy(struct rcu_cblist *rclp);

void rcu_segcblist_init(struct rcu_segcblist *rsclp);
void rcu_segcblist_disable(struct rcu_segcblist *rsclp);
bool rcu_segcblist_ready_cbs(struct rcu_segcblist *rsclp);
bool rcu_segcblist_pend_cbs(struct rcu_segcblist *rsclp);
struct rcu_head *rcu_segcblist_first_cb(struct rcu_segcblist *rsclp);
struct rcu_head *rcu_segcblist_first_pend_cb(struct rcu_segcblist *rsclp);
void rcu_segcblist_enqueue(struct rcu_segcblist *rsclp, struct rcu_head *rhp, bool lazy);
/* Queue rhp behind the newest callback, sharing its grace period; false
 * (rhp untouched) when the list has no callback. */
bool rcu_segcblist_entrain(struct rcu_segcblist *rsclp, struct rcu_head *rhp, bool lazy);
void rcu_segcblist_extract_count(struct rcu_segcblist *rsclp, struct rcu_cblist *rclp);
void rcu_segcblist_extract_done_cbs(struct rcu_segcblist *rsclp, struct rcu_cblist *rclp);
void rcu_segcblist_extract_pend_cbs(struct rcu_segcblist *rsclp, struct rcu_cblist *rclp);
void rcu_segcblist_insert_count(struct rcu_segcblist *rsclp, struct rcu_cblist *rclp);
void rcu_segcblist_insert_done_cbs(struct rcu_segcblist *rsclp, struct rcu_cblist *rclp);
void rcu_segcblist_insert_pend_cbs(struct rcu_segcblist *rsclp, struct rcu_cblist *rclp);
/* Move every waiting segment whose grace period seq has completed to done. */
void rcu_segcblist_advance(struct rcu_segcblist *rsclp, unsigned long seq);
/* Give grace period seq to the callbacks without one; true when it did. */
bool rcu_segcblist_accelerate(struct rcu_segcblist *rsclp, unsigned long seq);
/* Move all of src into dst (src's done stay done, ahead of dst's); src is reinitialised. */
void rcu_segcblist_merge(struct rcu_segcblist *dst_rsclp, struct rcu_segcblist *src_rsclp);
__END_DECLS

#endif /* _NORVA_RCU_SEGCBLIST_H */
