/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The queue of optimistic spinners: a sleeping lock's contenders queue here
 * (one node per CPU) so that only the queue's head spins on the lock's owner
 * while the others spin on their own node. The kernel is not preemptible,
 * so a CPU has at most one node in use and leaves the queue before it can
 * sleep.
 */
#ifndef _NORVA_OSQ_LOCK_H
#define _NORVA_OSQ_LOCK_H

#include <norva/compiler.h>
#include <norva/types.h>

/* One CPU's place in a spinner queue (the per-CPU variable osq_node). */
struct optimistic_spin_node {
	struct optimistic_spin_node *next, *prev;
	int locked; /* set to 1 by the predecessor when the head passes here */
	int cpu;    /* this CPU's number plus 1 */
};

struct optimistic_spin_queue {
	/* The CPU number plus 1 of the last spinner; 0 = no spinner. */
	atomic_t tail;
};

#define OSQ_UNLOCKED_VAL 0
#define OSQ_LOCK_UNLOCKED { { OSQ_UNLOCKED_VAL } }

static inline void osq_lock_init(struct optimistic_spin_queue *lock)
{
	__atomic_store_n(&lock->tail.counter, OSQ_UNLOCKED_VAL, __ATOMIC_RELAXED);
}

static inline bool osq_is_locked(struct optimistic_spin_queue *lock)
{
	return __atomic_load_n(&lock->tail.counter, __ATOMIC_RELAXED) != OSQ_UNLOCKED_VAL;
}

__BEGIN_DECLS
/*
 * Joins the queue and spins until this CPU is its head (true), or until the
 * CPU needs to reschedule, in which case it leaves the queue (false).
 */
bool osq_lock(struct optimistic_spin_queue *lock);
/* Leaves the head of the queue, passing it to the next spinner if any. */
void osq_unlock(struct optimistic_spin_queue *lock);
__END_DECLS

#endif
