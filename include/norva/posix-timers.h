/* SPDX-License-Identifier: GPL-2.0 */
/*
 * What the rest of the kernel calls of the POSIX timers, the CPU-time
 * timers and the interval timers: the process and thread set-up at fork,
 * the tick's check, the clean-up at exit and exec, the re-arm on dequeue
 * and the CPU-time limit.
 */
#ifndef _NORVA_POSIX_TIMERS_H
#define _NORVA_POSIX_TIMERS_H

#include <norva/compiler.h>
#include <norva/hrtimer.h>
#include <norva/list.h>
#include <norva/types.h>

struct task_struct;
struct signal_struct;
struct task_cputime;
struct kernel_siginfo;
struct itimerval;

__BEGIN_DECLS
/* A new thread's CPU timers (none) and a new process's (its CPU-time limit armed). */
void posix_cpu_timers_init(struct task_struct *tsk);
void posix_cpu_timers_init_group(struct signal_struct *sig);
/* The tick's check of the interrupted task's CPU timers and limits (interrupts off). */
void run_posix_cpu_timers(struct task_struct *tsk);
/* Unlinks the timers of a reaped thread, or of its whole process (siglock held). */
void posix_cpu_timers_exit(struct task_struct *tsk);
void posix_cpu_timers_exit_group(struct task_struct *tsk);
/* Sets a process-wide profiling (0) or virtual (1) expiry; siglock held. */
void set_process_cpu_timer(struct task_struct *tsk, unsigned int clock_idx, u64 *newval, u64 *oldval);
/* The process's CPU totals, starting process-wide accounting if it is off. */
void thread_group_cputimer(struct task_struct *tsk, struct task_cputime *times);

/* The re-arm of a periodic timer whose signal was dequeued (siglock not held). */
void posixtimer_rearm(struct kernel_siginfo *info);
/* Deletes every POSIX timer of the process: at its exit and at exec. */
void exit_itimers(struct signal_struct *sig);

/* The interval timers. */
enum hrtimer_restart it_real_fn(struct hrtimer *timer);
int do_getitimer(int which, struct itimerval *value);
int do_setitimer(int which, struct itimerval *value, struct itimerval *ovalue);
__END_DECLS

#endif /* _NORVA_POSIX_TIMERS_H */
