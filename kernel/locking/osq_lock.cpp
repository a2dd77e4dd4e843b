// SPDX-License-Identifier: GPL-2.0
/*
 * The queue of optimistic spinners (MCS-style): each CPU spins on its own
 * node until its predecessor passes the head on, so only the head of the
 * queue polls the contended lock. A spinner that must reschedule unlinks
 * its node; the queue's tail holds a CPU code (number plus 1), so 0 means
 * empty.
 */
#include <norva/atomic.h>
#include <norva/osq_lock.h>
#include <norva/percpu.h>
#include <norva/sched.h>

/* Each CPU's node; a non-preemptible CPU spins in at most one queue at once. */
DEFINE_PER_CPU(struct optimistic_spin_node, osq_node);

static inline int encode_cpu(int cpu)
{
	return cpu + 1;
}

static inline struct optimistic_spin_node *decode_cpu(int code)
{
	return per_cpu_ptr(&osq_node, code - 1);
}

/*
 * Waits until this node's successor is known or this node is the last,
 * then detaches it: returns the successor (taken out of node->next), or
 * none when the tail was moved back to prev (none: the queue is emptied).
 */
static struct optimistic_spin_node *osq_wait_next(struct optimistic_spin_queue *lock,
						  struct optimistic_spin_node *node,
						  struct optimistic_spin_node *prev)
{
	int curr = encode_cpu(smp_processor_id());
	int old = prev ? prev->cpu : OSQ_UNLOCKED_VAL;
	struct optimistic_spin_node *next;

	for (;;) {
		if (atomic_read(&lock->tail) == curr &&
		    atomic_cmpxchg_acquire(&lock->tail, curr, old) == curr)
			return NULL;
		if (READ_ONCE(node->next)) {
			next = xchg(&node->next, (struct optimistic_spin_node *)NULL);
			if (next)
				return next;
		}
		cpu_relax();
	}
}

extern "C" {

bool osq_lock(struct optimistic_spin_queue *lock)
{
	int cpu = smp_processor_id();
	struct optimistic_spin_node *node = per_cpu_ptr(&osq_node, cpu);
	struct optimistic_spin_node *prev, *next;
	int curr = encode_cpu(cpu);
	int old;

	node->locked = 0;
	node->next = NULL;
	node->cpu = curr;

	old = atomic_xchg(&lock->tail, curr);
	if (old == OSQ_UNLOCKED_VAL)
		return true;

	prev = decode_cpu(old);
	node->prev = prev;
	/* The node is complete before the predecessor can reach it. */
	smp_wmb();
	WRITE_ONCE(prev->next, node);

	while (!READ_ONCE(node->locked)) {
		if (need_resched())
			goto unqueue;
		cpu_relax();
	}
	return true;

unqueue:
	/*
	 * Step one: unlink from the predecessor, unless it is passing the head
	 * on to us right now. A predecessor that leaves itself rewrites our
	 * prev, so it is re-read on every round.
	 */
	for (;;) {
		if (READ_ONCE(prev->next) == node &&
		    cmpxchg(&prev->next, node, (struct optimistic_spin_node *)NULL) == node)
			break;
		if (smp_load_acquire(&node->locked))
			return true;
		cpu_relax();
		prev = READ_ONCE(node->prev);
	}

	/* Step two: find our successor, or move the tail back to prev. */
	next = osq_wait_next(lock, node, prev);
	if (!next)
		return false;

	/* Step three: link prev and the successor to each other. */
	WRITE_ONCE(next->prev, prev);
	WRITE_ONCE(prev->next, next);
	return false;
}

void osq_unlock(struct optimistic_spin_queue *lock)
{
	int cpu = smp_processor_id();
	struct optimistic_spin_node *node, *next;
	int curr = encode_cpu(cpu);

	/* Fast path: no successor. */
	if (likely(atomic_cmpxchg_release(&lock->tail, curr, OSQ_UNLOCKED_VAL) == curr))
		return;

	node = per_cpu_ptr(&osq_node, cpu);
	next = xchg(&node->next, (struct optimistic_spin_node *)NULL);
	if (next) {
		WRITE_ONCE(next->locked, 1);
		return;
	}

	next = osq_wait_next(lock, node, NULL);
	if (next)
		WRITE_ONCE(next->locked, 1);
}

} /* extern "C" */
