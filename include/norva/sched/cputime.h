/* SPDX-License-Identifier: GPL-2.0 */
/*
 * CPU time of tasks and thread groups. The tick samples user and system
 * time (utime, stime); the scheduler measures the precise runtime
 * (sum_exec_runtime). The adjusted times split the runtime between user
 * and system time in proportion to the samples and never go backwards:
 * they are what times, getrusage, wait and /proc report.
 */
#ifndef _NORVA_SCHED_CPUTIME_H
#define _NORVA_SCHED_CPUTIME_H

#include <norva/atomic.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>

__BEGIN_DECLS
/* The sums over tsk's whole thread group: exited threads' and every live thread's. */
void thread_group_cputime(struct task_struct *tsk, struct task_cputime *times);
/* Scales curr into the monotonic pair kept in prev and returns it. */
void cputime_adjust(struct task_cputime *curr, struct prev_cputime *prev, u64 *ut, u64 *st);
void task_cputime_adjusted(struct task_struct *p, u64 *ut, u64 *st);
void thread_group_cputime_adjusted(struct task_struct *p, u64 *ut, u64 *st);
/* stime * rtime / total without 64-bit overflow: exact while the remainder's product fits, close beyond. */
u64 scale_stime(u64 stime, u64 rtime, u64 total);
__END_DECLS

static inline void prev_cputime_init(struct prev_cputime *prev)
{
	prev->utime = prev->stime = 0;
	raw_spin_lock_init(&prev->lock);
}

/* The process's CPU timer adds time only while process-wide timing runs and tsk is not released. */
static inline struct thread_group_cputimer *get_running_cputimer(struct task_struct *tsk)
{
	struct thread_group_cputimer *cputimer = &tsk->signal->cputimer;

	if (!READ_ONCE(cputimer->running))
		return NULL;
	if (unlikely(!tsk->sighand))
		return NULL;
	return cputimer;
}

static inline void account_group_user_time(struct task_struct *tsk, u64 cputime)
{
	struct thread_group_cputimer *cputimer = get_running_cputimer(tsk);

	if (cputimer)
		atomic64_add((s64)cputime, &cputimer->cputime_atomic.utime);
}

static inline void account_group_system_time(struct task_struct *tsk, u64 cputime)
{
	struct thread_group_cputimer *cputimer = get_running_cputimer(tsk);

	if (cputimer)
		atomic64_add((s64)cputime, &cputimer->cputime_atomic.stime);
}

static inline void account_group_exec_runtime(struct task_struct *tsk, u64 ns)
{
	struct thread_group_cputimer *cputimer = get_running_cputimer(tsk);

	if (cputimer)
		atomic64_add((s64)ns, &cputimer->cputime_atomic.sum_exec_runtime);
}

#endif /* _NORVA_SCHED_CPUTIME_H */
