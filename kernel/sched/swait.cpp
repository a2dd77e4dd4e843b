// SPDX-License-Identifier: GPL-2.0
/* Simple wait queues: a waker unlinks each waiter after waking it. */
#include "sched.h"
#include <norva/export.h>
#include <norva/sched/signal.h>
#include <norva/swait.h>

extern "C" {

void __init_swait_queue_head(struct swait_queue_head *q, const char *name, void *key)
{
	raw_spin_lock_init(&q->lock);
	INIT_LIST_HEAD(&q->task_list);
}
EXPORT_SYMBOL(__init_swait_queue_head);

void swake_up_locked(struct swait_queue_head *q)
{
	struct swait_queue *curr;

	if (list_empty(&q->task_list))
		return;
	curr = list_first_entry(&q->task_list, struct swait_queue, task_list);
	wake_up_process(curr->task);
	list_del_init(&curr->task_list);
}
EXPORT_SYMBOL(swake_up_locked);

void swake_up_one(struct swait_queue_head *q)
{
	nv::guard<raw_spinlock_t, nv::irqsave> g(&q->lock);

	swake_up_locked(q);
}
EXPORT_SYMBOL(swake_up_one);

/* Drops the lock between every two wake-ups; later arrivals stay asleep. */
void swake_up_all(struct swait_queue_head *q)
{
	struct swait_queue *curr;
	LIST_HEAD(tmp);

	raw_spin_lock_irq(&q->lock);
	list_splice_init(&q->task_list, &tmp);
	while (!list_empty(&tmp)) {
		curr = list_first_entry(&tmp, struct swait_queue, task_list);
		wake_up_state(curr->task, ST_NORMAL);
		list_del_init(&curr->task_list);
		if (list_empty(&tmp))
			break;
		raw_spin_unlock_irq(&q->lock);
		raw_spin_lock_irq(&q->lock);
	}
	raw_spin_unlock_irq(&q->lock);
}
EXPORT_SYMBOL(swake_up_all);

void __prepare_to_swait(struct swait_queue_head *q, struct swait_queue *wait)
{
	wait->task = current;
	if (list_empty(&wait->task_list))
		list_add_tail(&wait->task_list, &q->task_list);
}

void prepare_to_swait_exclusive(struct swait_queue_head *q, struct swait_queue *wait, int state)
{
	nv::guard<raw_spinlock_t, nv::irqsave> g(&q->lock);

	__prepare_to_swait(q, wait);
	set_current_state(state);
}
EXPORT_SYMBOL(prepare_to_swait_exclusive);

long prepare_to_swait_event(struct swait_queue_head *q, struct swait_queue *wait, int state)
{
	nv::guard<raw_spinlock_t, nv::irqsave> g(&q->lock);

	if (signal_pending_state(state, current)) {
		list_del_init(&wait->task_list);
		return -ERESTARTSYS;
	}
	__prepare_to_swait(q, wait);
	set_current_state(state);
	return 0;
}
EXPORT_SYMBOL(prepare_to_swait_event);

void __finish_swait(struct swait_queue_head *q, struct swait_queue *wait)
{
	__set_current_state(ST_RUN);
	if (!list_empty(&wait->task_list))
		list_del_init(&wait->task_list);
}

void finish_swait(struct swait_queue_head *q, struct swait_queue *wait)
{
	__set_current_state(ST_RUN);
	if (!list_empty_careful(&wait->task_list)) {
		nv::guard<raw_spinlock_t, nv::irqsave> g(&q->lock);
		list_del_init(&wait->task_list);
	}
}
EXPORT_SYMBOL(finish_swait);

} /* extern "C" */
