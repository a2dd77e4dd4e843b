/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Wake queues: tasks to wake once the waker has dropped its lock. A task is
 * in at most one queue; adding it again while it is queued does nothing
 * (the pending wake-up serves both). The list ends with WAKE_Q_TAIL, so a
 * node that is not queued (next NULL) differs from the last one.
 *
 *   DEFINE_WAKE_Q(wq);
 *   spin_lock(&lock); ... wake_q_add(&wq, task); ... spin_unlock(&lock);
 *   wake_up_q(&wq);
 */
#ifndef _NORVA_SCHED_WAKE_Q_H
#define _NORVA_SCHED_WAKE_Q_H

#include <norva/sched.h>

struct wake_q_head {
	struct wake_q_node *first;
	struct wake_q_node **lastp;
};

#define WAKE_Q_TAIL ((struct wake_q_node *)0x01)
#define DEFINE_WAKE_Q(name) struct wake_q_head name = { WAKE_Q_TAIL, &name.first }

static inline void wake_q_init(struct wake_q_head *head)
{
	head->first = WAKE_Q_TAIL;
	head->lastp = &head->first;
}

__BEGIN_DECLS
void wake_q_add(struct wake_q_head *head, struct task_struct *task);
void wake_up_q(struct wake_q_head *head);
__END_DECLS

#endif
