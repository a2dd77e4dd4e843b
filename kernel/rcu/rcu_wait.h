/* SPDX-License-Identifier: GPL-2.0 */
/* Waits on a simple wait queue until a condition holds, with a timeout. */
#ifndef _KERNEL_RCU_RCU_WAIT_H
#define _KERNEL_RCU_RCU_WAIT_H

#include <norva/sched.h>
#include <norva/swait.h>

/*
 * Sleep in state until cond() holds or timeout jiffies passed (at once when
 * timeout is 0; MAX_SCHEDULE_TIMEOUT for no limit). Returns the jiffies
 * left (at least 1) when cond() held, else 0. exclusive: woken one at a time.
 */
template <class Cond>
static long rcu_swait_event(struct swait_queue_head *q, int state, long timeout, bool exclusive, Cond cond)
{
	if (cond())
		return timeout ? timeout : 1;
	if (!timeout)
		return 0;
	DECLARE_SWAITQUEUE(w);
	bool met = false;

	for (;;) {
		if (exclusive)
			prepare_to_swait_exclusive(q, &w, state);
		else
			(void)prepare_to_swait_event(q, &w, state);
		if (cond()) {
			met = true;
			break;
		}
		if (!timeout)
			break;
		timeout = schedule_timeout(timeout);
	}
	finish_swait(q, &w);
	if (!met && cond())
		met = true;
	return met ? (timeout ? timeout : 1) : 0;
}

#endif /* _KERNEL_RCU_RCU_WAIT_H */
