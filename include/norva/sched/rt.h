/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Priorities and policies: the real-time test, the boost by a
 * priority-inheritance waiter, and the in-kernel policy setters with the
 * user structures of the scheduling system calls.
 */
#ifndef _NORVA_SCHED_RT_H
#define _NORVA_SCHED_RT_H

#include <norva/jiffies.h>
#include <norva/sched.h>
#include <norva/types.h>

/* The round-robin slice by default: 100 ms in jiffies. */
#define RR_TIMESLICE (100 * HZ / 1000)

/* The classic ABI's priority record. */
struct sched_param {
	int sched_priority;
};
static_assert(sizeof(struct sched_param) == 4);

/* The attribute record of sched_setattr and sched_getattr (48 bytes in this version). */
struct sched_attr {
	u32 size;
	u32 sched_policy;
	u64 sched_flags;
	s32 sched_nice;
	u32 sched_priority;
	u64 sched_runtime;
	u64 sched_deadline;
	u64 sched_period;
};
static_assert(sizeof(struct sched_attr) == 48);
#define SCHED_ATTR_SIZE_VER0 48

#define ATTR_RESET_ON_FORK 0x01
#define ATTR_RECLAIM 0x02
#define ATTR_DL_OVERRUN 0x04
#define ATTR_SPECIAL_DL 0x10000000
#define POLICY_KEEP (-1)
#define POLICY_RESET_ON_FORK 0x40000000
#define MAX_USER_RT_PRIO 100

static inline bool rt_prio(int prio)
{
	return prio < MAX_RT_PRIO;
}

static inline bool rt_task(const struct task_struct *p)
{
	return rt_prio(p->prio);
}

static inline bool rt_policy(int policy)
{
	return policy == POLICY_FIFO || policy == POLICY_RR;
}

__BEGIN_DECLS
/* p's effective priority from its own and pi_task's (NULL: no boost); p's pi_lock held. */
void rt_mutex_setprio(struct task_struct *p, struct task_struct *pi_task);
int sched_setscheduler(struct task_struct *p, int policy, const struct sched_param *param);
int sched_setscheduler_nocheck(struct task_struct *p, int policy, const struct sched_param *param);
int sched_setattr(struct task_struct *p, const struct sched_attr *attr);
int sched_setattr_nocheck(struct task_struct *p, const struct sched_attr *attr);
int task_prio(const struct task_struct *p);
/* Gives the rest of the caller's slice up; yield_to: to p, in p's class. */
void yield(void);
int yield_to(struct task_struct *p, bool preempt);
/* "sched_rr_timeslice_ms" in jiffies. */
extern int sched_rr_timeslice;

long sys_nice(int increment);
long sys_sched_setscheduler(pid_t pid, int policy, struct sched_param __user *param);
long sys_sched_setparam(pid_t pid, struct sched_param __user *param);
long sys_sched_setattr(pid_t pid, struct sched_attr __user *uattr, unsigned int flags);
long sys_sched_getscheduler(pid_t pid);
long sys_sched_getparam(pid_t pid, struct sched_param __user *param);
long sys_sched_getattr(pid_t pid, struct sched_attr __user *uattr, unsigned int size,
		       unsigned int flags);
long sys_sched_setaffinity(pid_t pid, unsigned int len, unsigned long __user *user_mask_ptr);
long sys_sched_getaffinity(pid_t pid, unsigned int len, unsigned long __user *user_mask_ptr);
long sys_sched_yield(void);
long sys_sched_get_priority_max(int policy);
long sys_sched_get_priority_min(int policy);
long sys_sched_rr_get_interval(pid_t pid, struct timespec __user *interval);
__END_DECLS

#endif
