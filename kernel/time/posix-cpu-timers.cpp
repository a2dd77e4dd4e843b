// SPDX-License-Identifier: GPL-2.0
/*
 * The CPU-time clocks: a thread's or a process's scheduler runtime, named
 * by a negative clock ID. The profiling and virtual kinds need the split
 * into user and system time, which the CPU-time accounting does not keep
 * yet: they are refused.
 */
#include "posix-timers.h"

#include <norva/errno.h>
#include <norva/jiffies.h>
#include <norva/list.h>
#include <norva/pid.h>
#include <norva/rcupdate.h>
#include <norva/spinlock.h>
#include <norva/sched.h>
#include <norva/sched/task.h>
#include <norva/time.h>

namespace {

/* The task a clock ID names, or NULL: a thread of the caller's process, or a process leader. */
struct task_struct *lookup_task(const pid_t pid, bool thread)
{
	struct task_struct *p;

	if (!pid)
		return current;
	p = find_task_by_vpid(pid);
	if (!p)
		return NULL;
	if (thread)
		return p->tgid == current->tgid ? p : NULL;
	return p->pid == p->tgid ? p : NULL;
}

int check_clock(const clockid_t clock)
{
	if (CPUCLOCK_WHICH(clock) >= CPUCLOCK_MAX)
		return -EINVAL;
	rcu_read_lock();
	struct task_struct *p = lookup_task(CPUCLOCK_PID(clock), CPUCLOCK_PERTHREAD(clock));
	rcu_read_unlock();
	return p ? 0 : -EINVAL;
}

/* The runtime of every thread of p's process. */
u64 thread_group_sched_runtime(struct task_struct *p)
{
	struct task_struct *t;
	u64 sum = 0;

	read_lock(&tasklist_lock);
	list_for_each_entry(t, &init_task.tasks, tasks)
		if (t->tgid == p->tgid && !t->exit_state)
			sum += task_sched_runtime(t);
	read_unlock(&tasklist_lock);
	return sum;
}

int posix_cpu_clock_getres(const clockid_t which_clock, struct timespec64 *tp)
{
	int error = check_clock(which_clock);

	if (!error) {
		tp->tv_sec = 0;
		tp->tv_nsec = CPUCLOCK_WHICH(which_clock) == CPUCLOCK_SCHED ? 1 : TICK_NSEC;
	}
	return error;
}

int posix_cpu_clock_set(const clockid_t clock, const struct timespec64 *tp)
{
	int error = check_clock(clock);

	return error ? error : -EPERM;
}

int posix_cpu_clock_get(const clockid_t clock, struct timespec64 *tp)
{
	const int which = CPUCLOCK_WHICH(clock);
	u64 t;

	if (which >= CPUCLOCK_MAX)
		return -EINVAL;
	/* Only the scheduler's runtime is kept so far. */
	if (which != CPUCLOCK_SCHED)
		return -EINVAL;

	rcu_read_lock();
	struct task_struct *p = lookup_task(CPUCLOCK_PID(clock), CPUCLOCK_PERTHREAD(clock));
	if (!p) {
		rcu_read_unlock();
		return -EINVAL;
	}
	t = CPUCLOCK_PERTHREAD(clock) ? task_sched_runtime(p) : thread_group_sched_runtime(p);
	rcu_read_unlock();
	*tp = ns_to_timespec64((s64)t);
	return 0;
}

#define PROCESS_CLOCK MAKE_PROCESS_CPUCLOCK(0, CPUCLOCK_SCHED)
#define THREAD_CLOCK MAKE_THREAD_CPUCLOCK(0, CPUCLOCK_SCHED)

int process_cpu_clock_getres(const clockid_t which_clock, struct timespec64 *tp)
{
	return posix_cpu_clock_getres(PROCESS_CLOCK, tp);
}

int process_cpu_clock_get(const clockid_t which_clock, struct timespec64 *tp)
{
	return posix_cpu_clock_get(PROCESS_CLOCK, tp);
}

int thread_cpu_clock_getres(const clockid_t which_clock, struct timespec64 *tp)
{
	return posix_cpu_clock_getres(THREAD_CLOCK, tp);
}

int thread_cpu_clock_get(const clockid_t which_clock, struct timespec64 *tp)
{
	return posix_cpu_clock_get(THREAD_CLOCK, tp);
}

} /* namespace */

extern "C" {

const struct k_clock clock_posix_cpu = {
	.clock_getres = posix_cpu_clock_getres,
	.clock_set = posix_cpu_clock_set,
	.clock_get = posix_cpu_clock_get,
};

const struct k_clock clock_process = {
	.clock_getres = process_cpu_clock_getres,
	.clock_get = process_cpu_clock_get,
};

const struct k_clock clock_thread = {
	.clock_getres = thread_cpu_clock_getres,
	.clock_get = thread_cpu_clock_get,
};

} /* extern "C" */
