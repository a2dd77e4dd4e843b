// SPDX-License-Identifier: GPL-2.0
/*
 * For host tests whose kernel objects take mutexes that are never
 * contended (one task, no scheduler linked): the services only the mutex's
 * contended paths call. Reaching any of them means a mutex was contended,
 * which such a test cannot serve: that is a BUG.
 */
#include <norva/bug.h>
#include <norva/osq_lock.h>
#include <norva/sched.h>
#include <norva/sched/wake_q.h>

extern "C" {

void schedule_preempt_disabled(void) { BUG(); }
void wake_q_add(struct wake_q_head *head, struct task_struct *task) { BUG(); }
void wake_up_q(struct wake_q_head *head) { BUG(); }
bool osq_lock(struct optimistic_spin_queue *lock) { BUG(); }
void osq_unlock(struct optimistic_spin_queue *lock) { BUG(); }

/* A sleep counted as I/O: the single task never sleeps, so nothing to mark. */
int io_schedule_prepare(void) { return 0; }
void io_schedule_finish(int token) {}

} /* extern "C" */
