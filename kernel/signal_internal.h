/* SPDX-License-Identifier: GPL-2.0 */
/* What the signal files share among themselves: the group stop and its notifications. */
#ifndef _KERNEL_SIGNAL_INTERNAL_H
#define _KERNEL_SIGNAL_INTERNAL_H

#include <norva/signal.h>

/* The group's owed child notifications. */
#define SIGNAL_CLD_MASK (SIGNAL_CLD_STOPPED | SIGNAL_CLD_CONTINUED)
#define SIGNAL_STOP_MASK (SIGNAL_CLD_MASK | SIGNAL_STOP_STOPPED | SIGNAL_STOP_CONTINUED)

__BEGIN_DECLS
/* Starts or joins a group stop (siglock held); true once stopped and woken, siglock released. */
bool do_signal_stop(int signr);
/* The stop or continue report of tsk to its parent; tasklist_lock held for reading. */
void do_notify_parent_cldstop(struct task_struct *tsk, bool for_ptracer, int why);
/* Replaces the group's stop bits (mask 0x33) with flags. */
void signal_set_stop_flags(struct signal_struct *sig, unsigned int flags);
__END_DECLS

#endif
