/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The task freezer: a task the system or its control group is freezing
 * parks in the refrigerator, where it holds no locks, until thawed. User
 * tasks get there from the signal path (a kick sets their signal-pending
 * flag); kernel threads that opt in with set_freezable call try_to_freeze.
 */
#ifndef _NORVA_FREEZER_H
#define _NORVA_FREEZER_H

#include <norva/atomic.h>
#include <norva/compiler.h>
#include <norva/sched.h>

/* Process flags of the freezer. */
#define PF_FREEZER_SKIP 0x40000000U /* sleeps where it counts as frozen */
#define PF_SUSPEND_TASK 0x80000000U /* runs the suspend: never frozen */

/* Thread flag: the OOM killer's victim, which is never frozen. */
#define TIF_MEMDIE 18

__BEGIN_DECLS
extern atomic_t system_freezing_cnt; /* non-zero while any freezing is in effect */
extern bool pm_freezing;             /* system freeze of user tasks */
extern bool pm_nosig_freezing;       /* system freeze of kernel threads too */

bool freezing_slow_path(struct task_struct *p);
/* Parks current while it is freezing; whether it was frozen at all. */
bool __refrigerator(bool check_kthr_stop);
/* Asks p to freeze: a fake signal for a user task, a wake-up for a kernel thread. */
bool freeze_task(struct task_struct *p);
void __thaw_task(struct task_struct *p);
/* A kernel thread opts in to freezing (and may freeze at once). */
bool set_freezable(void);
/* The control-group freezer's say on p. */
bool cgroup_freezing(struct task_struct *task);
__END_DECLS

static inline bool frozen(struct task_struct *p)
{
	return p->flags & PF_FROZEN;
}

static inline bool freezing(struct task_struct *p)
{
	if (likely(!atomic_read(&system_freezing_cnt)))
		return false;
	return freezing_slow_path(p);
}

/* A point where current may freeze: it holds no locks. */
static inline bool try_to_freeze(void)
{
	if (likely(!freezing(current)))
		return false;
	return __refrigerator(false);
}

/* Around a sleep where current counts as frozen: the freezer does not wait for it. */
static inline void freezer_do_not_count(void)
{
	current->flags |= PF_FREEZER_SKIP;
}

static inline void freezer_count(void)
{
	current->flags &= ~PF_FREEZER_SKIP;
	/* Paired with freeze_task's check of the flag: a freeze begun meanwhile is not missed. */
	smp_mb();
	try_to_freeze();
}

static inline void freezable_schedule(void)
{
	freezer_do_not_count();
	schedule();
	freezer_count();
}

#endif /* _NORVA_FREEZER_H */
