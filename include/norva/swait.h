/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Simple wait queues: waiters that all behave alike, a raw lock, and a
 * wake-up of either the first waiter or all of them. swake_up_all() must
 * be called with interrupts enabled.
 */
#ifndef _NORVA_SWAIT_H
#define _NORVA_SWAIT_H

#include <norva/list.h>
#include <norva/sched.h>
#include <norva/spinlock.h>

struct swait_queue_head {
	raw_spinlock_t lock;
	struct list_head task_list;
};

struct swait_queue {
	struct task_struct *task;
	struct list_head task_list;
};

#define __SWAIT_QUEUE_HEAD_INITIALIZER(name) \
	{ .lock = __RAW_SPIN_LOCK_UNLOCKED(name.lock), .task_list = { &(name).task_list, &(name).task_list } }
#define DECLARE_SWAIT_QUEUE_HEAD(name) struct swait_queue_head name = __SWAIT_QUEUE_HEAD_INITIALIZER(name)
#define DECLARE_SWAITQUEUE(name) \
	struct swait_queue name = { current, { &(name).task_list, &(name).task_list } }

__BEGIN_DECLS
void __init_swait_queue_head(struct swait_queue_head *q, const char *name, void *key);
void prepare_to_swait_exclusive(struct swait_queue_head *q, struct swait_queue *wait, int state);
long prepare_to_swait_event(struct swait_queue_head *q, struct swait_queue *wait, int state);
void __prepare_to_swait(struct swait_queue_head *q, struct swait_queue *wait);
void finish_swait(struct swait_queue_head *q, struct swait_queue *wait);
void __finish_swait(struct swait_queue_head *q, struct swait_queue *wait);
void swake_up_locked(struct swait_queue_head *q);
void swake_up_one(struct swait_queue_head *q);
void swake_up_all(struct swait_queue_head *q);
__END_DECLS

#define init_swait_queue_head(q) __init_swait_queue_head((q), #q, NULL)

static inline int swait_active(struct swait_queue_head *wq)
{
	return !list_empty(&wq->task_list);
}

#endif
