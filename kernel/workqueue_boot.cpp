// SPDX-License-Identifier: GPL-2.0
/*
 * Work items before worker threads exist. Queued work waits, in order, on
 * the system queue's list until the workqueue subsystem starts its workers
 * and drains it; cancelling takes an item off the list again.
 */
#include <norva/spinlock.h>
#include <norva/workqueue.h>

struct workqueue_struct {
	spinlock_t lock;
	struct list_head pending;
};

static struct workqueue_struct system_queue = {
	__SPIN_LOCK_UNLOCKED(system_queue.lock),
	LIST_HEAD_INIT(system_queue.pending),
};

extern "C" {
struct workqueue_struct *system_wq = &system_queue;
/* One list holds all work until the workers start; the unbound queue is the same list. */
struct workqueue_struct *system_unbound_wq = &system_queue;
}

extern "C" bool queue_work(struct workqueue_struct *wq, struct work_struct *work)
{
	unsigned long flags;
	bool queued = false;

	spin_lock_irqsave(&wq->lock, flags);
	if (!(atomic_read(&work->data) & 1)) {
		atomic_set(&work->data, atomic_read(&work->data) | 1);
		list_add_tail(&work->entry, &wq->pending);
		queued = true;
	}
	spin_unlock_irqrestore(&wq->lock, flags);
	return queued;
}

/* Nothing runs yet, so a pending item is the only instance to stop. */
extern "C" bool cancel_work_sync(struct work_struct *work)
{
	struct workqueue_struct *wq = system_wq;
	unsigned long flags;
	bool pending;

	spin_lock_irqsave(&wq->lock, flags);
	pending = atomic_read(&work->data) & 1;
	if (pending) {
		list_del_init(&work->entry);
		atomic_set(&work->data, atomic_read(&work->data) & ~1);
	}
	spin_unlock_irqrestore(&wq->lock, flags);
	return pending;
}
