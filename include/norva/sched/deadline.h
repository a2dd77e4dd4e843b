/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The deadline policy's priority test and the wrap-safe comparison of
 * run-queue clock instants.
 */
#ifndef _NORVA_SCHED_DEADLINE_H
#define _NORVA_SCHED_DEADLINE_H

#include <norva/sched.h>
#include <norva/types.h>

/* Deadline tasks have priority -1, ahead of every real-time priority. */
#define MAX_DL_PRIO 0

static inline bool dl_prio(int prio)
{
	return prio < MAX_DL_PRIO;
}

static inline bool dl_task(const struct task_struct *p)
{
	return dl_prio(p->prio);
}

static inline bool dl_policy(int policy)
{
	return policy == POLICY_DEADLINE;
}

static inline bool task_has_dl_policy(const struct task_struct *p)
{
	return dl_policy((int)p->policy);
}

/* a is before b, taken modulo 2^64. */
static inline bool dl_time_before(u64 a, u64 b)
{
	return (s64)(a - b) < 0;
}

#endif
