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
/* Counts t's stop in the group stop; true when t completed it (siglock held). */
bool task_participate_group_stop(struct task_struct *t);
/* Stops current for its tracer; siglock held on entry and return, released while stopped. */
void ptrace_stop(int exit_code, int why, int clear_code, struct kernel_siginfo *info);
/* The job-control trap of a traced task (trap stop or trap notify pending); siglock held. */
void do_jobctl_trap(void);
/* Lets the tracer see signr first: the signal to go on with, 0 when cancelled; siglock held. */
int ptrace_signal(int signr, struct kernel_siginfo *info);
__END_DECLS

#endif
