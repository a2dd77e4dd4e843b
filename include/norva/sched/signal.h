/* SPDX-License-Identifier: GPL-2.0 */
/* Whether a pending signal interrupts a sleep in a given state. */
#ifndef _NORVA_SCHED_SIGNAL_H
#define _NORVA_SCHED_SIGNAL_H

#include <norva/sched.h>

#define SIGKILL_BIT (1UL << (9 - 1))

static inline int signal_pending(struct task_struct *p)
{
	return test_tsk_thread_flag(p, TIF_SIGPENDING);
}

static inline int __fatal_signal_pending(struct task_struct *p)
{
	return !!(READ_ONCE(p->pending.signal[0]) & SIGKILL_BIT);
}

static inline int fatal_signal_pending(struct task_struct *p)
{
	return signal_pending(p) && __fatal_signal_pending(p);
}

/*
 * A signal interrupts an ST_SLEEP sleep; an ST_KILLABLE one only for the
 * kill signal; any other sleep not at all.
 */
static inline int signal_pending_state(long state, struct task_struct *p)
{
	if (!(state & (ST_SLEEP | ST_KILLABLE)))
		return 0;
	if (!signal_pending(p))
		return 0;
	return (state & ST_SLEEP) || __fatal_signal_pending(p);
}

#endif
