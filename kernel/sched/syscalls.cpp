// SPDX-License-Identifier: GPL-2.0
/*
 * Policies and priorities: changing them while the task may be queued or
 * running (dequeue, change, requeue under the task's pi_lock and queue
 * lock), the boost of a priority-inheritance waiter, and the scheduler's
 * system calls with their permission rules. A deadline reservation is
 * admitted only while its root domain's bandwidth allows it.
 */
#include "sched.h"
#include <norva/capability.h>
#include <norva/cred.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/rcupdate.h>
#include <norva/rtmutex.h>
#include <norva/sched/deadline.h>
#include <norva/sched/rt.h>
#include <norva/sched/signal.h>
#include <norva/security.h>
#include <norva/string.h>
#include <norva/sys.h>
#include <norva/time.h>
#include <norva/uaccess.h>
#include <uapi/norva/resource.h>
#include <asm/page.h>

extern "C" {

static inline bool fair_policy(int policy)
{
	return policy == POLICY_NORMAL || policy == POLICY_BATCH;
}

static inline bool valid_policy(int policy)
{
	return policy == POLICY_IDLE || fair_policy(policy) || rt_policy(policy) ||
	       policy == POLICY_DEADLINE;
}

int task_prio(const struct task_struct *p)
{
	return p->prio - MAX_RT_PRIO;
}

/* The priority from the policy alone. */
static int normal_prio(const struct task_struct *p)
{
	if (p->policy == POLICY_DEADLINE)
		return -1;
	if (rt_policy((int)p->policy))
		return MAX_RT_PRIO - 1 - (int)p->rt_priority;
	return p->static_prio;
}

/* prio, raised to the booster's while one waits on a lock p owns. */
static int rt_effective_prio(const struct task_struct *p, int prio)
{
	struct task_struct *pi_task = p->pi_top_task;

	return pi_task ? min(prio, pi_task->prio) : prio;
}

static const struct sched_class *class_of_prio(int prio)
{
	if (dl_prio(prio))
		return &dl_sched_class;
	return rt_prio(prio) ? &rt_sched_class : &fair_sched_class;
}

/* a's deadline entity preempts b's: the governor's special one, or an earlier deadline. */
static bool dl_entity_preempt(const struct sched_dl_entity *a, const struct sched_dl_entity *b)
{
	return (a->flags & ATTR_SPECIAL_DL) || dl_time_before(a->deadline, b->deadline);
}

static void check_class_changed(struct rq *rq, struct task_struct *p,
				const struct sched_class *prev_class, int oldprio)
{
	if (prev_class != p->sched_class) {
		if (prev_class->switched_from)
			prev_class->switched_from(rq, p);
		p->sched_class->switched_to(rq, p);
	} else if (oldprio != p->prio || dl_task(p)) {
		p->sched_class->prio_changed(rq, p, oldprio);
	}
}

/* Under the task's pi_lock; takes only the queue lock. */
void rt_mutex_setprio(struct task_struct *p, struct task_struct *pi_task)
{
	int prio = pi_task ? min(p->normal_prio, pi_task->prio) : p->normal_prio;
	int oldprio, queue_flag = QF_KEEP | QF_MOVE | QF_CLOCK_DONE;
	const struct sched_class *prev_class;
	bool queued, running;
	struct rq_flags rf;
	struct rq *rq;

	if (p->pi_top_task == pi_task && prio == p->prio && !dl_prio(prio))
		return;
	rq = __task_rq_lock(p, &rf);
	rq_lock_held(rq);
	update_rq_clock(rq);
	p->pi_top_task = pi_task;
	if (prio == p->prio && !dl_prio(prio))
		goto out_unlock;
	/* The idle task never blocks on a lock, so it is never boosted. */
	if (p == rq->idle) {
		WARN_ON(p != rq->curr);
		WARN_ON(p->pi_blocked_on);
		goto out_unlock;
	}
	oldprio = p->prio;
	prev_class = p->sched_class;
	queued = task_on_rq_queued(p);
	running = rq->curr == p;
	if (queued)
		p->sched_class->dequeue_task(rq, p, queue_flag);
	if (running)
		p->sched_class->put_prev_task(rq, p);
	if (dl_prio(prio)) {
		if (!dl_prio(p->normal_prio) ||
		    (pi_task && dl_prio(pi_task->prio) && dl_entity_preempt(&pi_task->dl, &p->dl))) {
			p->dl.dl_boosted = 1;
			queue_flag |= QF_REFILL;
		} else {
			p->dl.dl_boosted = 0;
		}
	} else if (rt_prio(prio)) {
		if (dl_prio(oldprio))
			p->dl.dl_boosted = 0;
		if (oldprio < prio)
			queue_flag |= QF_AT_HEAD;
	} else {
		if (dl_prio(oldprio))
			p->dl.dl_boosted = 0;
		if (rt_prio(oldprio))
			p->rt.timeout = 0;
	}
	p->sched_class = class_of_prio(prio);
	p->prio = prio;
	if (queued)
		p->sched_class->enqueue_task(rq, p, queue_flag);
	if (running)
		p->sched_class->set_curr_task(rq);
	check_class_changed(rq, p, prev_class, oldprio);
out_unlock:
	__task_rq_unlock(rq, &rf);
}

static void __setscheduler(struct task_struct *p, const struct sched_attr *attr, bool keep_boost)
{
	int policy = (int)attr->sched_policy;

	if (policy == POLICY_KEEP)
		policy = (int)p->policy;
	p->policy = (unsigned int)policy;
	if (dl_policy(policy))
		__setparam_dl(p, attr);
	else if (fair_policy(policy))
		p->static_prio = NICE_TO_PRIO(attr->sched_nice);
	p->rt_priority = attr->sched_priority;
	p->normal_prio = normal_prio(p);
	set_load_weight(p);
	p->prio = keep_boost ? rt_effective_prio(p, p->normal_prio) : p->normal_prio;
	p->sched_class = class_of_prio(p->prio);
}

/* The caller's effective user is the target's effective or real one. */
static bool check_same_owner(struct task_struct *p)
{
	const struct cred *cred = current_cred(), *pcred;
	bool match;

	rcu_read_lock();
	pcred = __task_cred(p);
	match = uid_eq(cred->euid, pcred->euid) || uid_eq(cred->euid, pcred->uid);
	rcu_read_unlock();
	return match;
}

static int __sched_setscheduler(struct task_struct *p, const struct sched_attr *attr, bool user,
				bool pi)
{
	int newprio = (int)attr->sched_policy == POLICY_DEADLINE
			      ? -1
			      : MAX_RT_PRIO - 1 - (int)attr->sched_priority;
	int policy = (int)attr->sched_policy, oldpolicy = -1, oldprio;
	int queue_flags = QF_KEEP | QF_MOVE | QF_CLOCK_DONE;
	const struct sched_class *prev_class;
	bool queued, running, reset_on_fork;
	struct rq_flags rf;
	struct rq *rq;
	int retval;

	BUG_ON(pi && in_interrupt());
recheck:
	if (policy < 0) {
		reset_on_fork = p->sched_reset_on_fork;
		policy = oldpolicy = (int)p->policy;
	} else {
		reset_on_fork = attr->sched_flags & ATTR_RESET_ON_FORK;
		if (!valid_policy(policy))
			return -EINVAL;
	}
	if (attr->sched_flags & ~(u64)(ATTR_RESET_ON_FORK | ATTR_RECLAIM | ATTR_DL_OVERRUN |
				       ATTR_SPECIAL_DL))
		return -EINVAL;
	if (attr->sched_priority > MAX_RT_PRIO - 1)
		return -EINVAL;
	if (dl_policy(policy) && !__checkparam_dl(attr))
		return -EINVAL;
	/* Real-time exactly when a priority is given. */
	if (rt_policy(policy) != (attr->sched_priority != 0))
		return -EINVAL;

	if (user && !capable(CAP_SYS_NICE)) {
		if (fair_policy(policy) && attr->sched_nice < task_nice(p) &&
		    !can_nice(p, attr->sched_nice))
			return -EPERM;
		if (rt_policy(policy)) {
			unsigned long rlim_rtprio = task_rlimit(p, RLIMIT_RTPRIO);

			if (policy != (int)p->policy && !rlim_rtprio)
				return -EPERM;
			if (attr->sched_priority > p->rt_priority && attr->sched_priority > rlim_rtprio)
				return -EPERM;
		}
		if (policy == POLICY_DEADLINE)
			return -EPERM;
		if (p->policy == POLICY_IDLE && policy != POLICY_IDLE && !can_nice(p, task_nice(p)))
			return -EPERM;
		if (!check_same_owner(p))
			return -EPERM;
		if (p->sched_reset_on_fork && !reset_on_fork)
			return -EPERM;
	}
	if (user) {
		if (attr->sched_flags & ATTR_SPECIAL_DL)
			return -EINVAL;
		retval = security_task_setscheduler(p);
		if (retval)
			return retval;
	}

	rq = task_rq_lock(p, &rf);
	rq_lock_held(rq);
	update_rq_clock(rq);
	if (p == rq->stop) {
		task_rq_unlock(rq, p, &rf);
		return -EINVAL;
	}
	if (policy == (int)p->policy) {
		bool same = true;

		if (fair_policy(policy) && attr->sched_nice != task_nice(p))
			same = false;
		if (rt_policy(policy) && attr->sched_priority != p->rt_priority)
			same = false;
		if (dl_policy(policy) && dl_param_changed(p, attr))
			same = false;
		if (same) {
			p->sched_reset_on_fork = reset_on_fork;
			task_rq_unlock(rq, p, &rf);
			return 0;
		}
	}
	/* A reservation must be able to run on every CPU of its root domain. */
	if (user && rt_bandwidth_enabled() && dl_policy(policy) &&
	    !(attr->sched_flags & ATTR_SPECIAL_DL)) {
		struct root_domain *rd = rq->rd;
		bool no_bw;

		{
			nv::guard<raw_spinlock_t> g(&rd->dl_bw.lock);
			no_bw = rd->dl_bw.bw == 0;
		}
		if (!cpumask_subset(&rd->span, &p->cpus_allowed) || no_bw) {
			task_rq_unlock(rq, p, &rf);
			return -EPERM;
		}
	}
	/* The policy changed under us since the checks: check again. */
	if (oldpolicy != -1 && oldpolicy != (int)p->policy) {
		policy = oldpolicy = -1;
		task_rq_unlock(rq, p, &rf);
		goto recheck;
	}
	if ((dl_policy(policy) || dl_task(p)) && sched_dl_overflow(p, policy, attr)) {
		task_rq_unlock(rq, p, &rf);
		return -EBUSY;
	}
	p->sched_reset_on_fork = reset_on_fork;
	oldprio = p->prio;
	if (pi && rt_effective_prio(p, newprio) == oldprio)
		queue_flags &= ~QF_MOVE;

	queued = task_on_rq_queued(p);
	running = rq->curr == p;
	if (queued)
		p->sched_class->dequeue_task(rq, p, queue_flags);
	if (running)
		p->sched_class->put_prev_task(rq, p);
	prev_class = p->sched_class;
	__setscheduler(p, attr, pi);
	if (queued) {
		/* A task that lost priority goes first among its new equals. */
		if (oldprio < p->prio)
			queue_flags |= QF_AT_HEAD;
		p->sched_class->enqueue_task(rq, p, queue_flags);
	}
	if (running)
		p->sched_class->set_curr_task(rq);
	check_class_changed(rq, p, prev_class, oldprio);
	task_rq_unlock(rq, p, &rf);
	if (pi)
		rt_mutex_adjust_pi(p);
	return 0;
}

static int _sched_setscheduler(struct task_struct *p, int policy, const struct sched_param *param,
			       bool check)
{
	struct sched_attr attr = {};

	attr.sched_policy = (u32)policy;
	attr.sched_priority = (u32)param->sched_priority;
	attr.sched_nice = task_nice(p);
	if (policy != POLICY_KEEP && (policy & POLICY_RESET_ON_FORK)) {
		attr.sched_flags |= ATTR_RESET_ON_FORK;
		attr.sched_policy = (u32)(policy & ~POLICY_RESET_ON_FORK);
	}
	return __sched_setscheduler(p, &attr, check, true);
}

int sched_setscheduler(struct task_struct *p, int policy, const struct sched_param *param)
{
	return _sched_setscheduler(p, policy, param, true);
}
EXPORT_SYMBOL_GPL(sched_setscheduler);

int sched_setscheduler_nocheck(struct task_struct *p, int policy, const struct sched_param *param)
{
	return _sched_setscheduler(p, policy, param, false);
}
EXPORT_SYMBOL_GPL(sched_setscheduler_nocheck);

int sched_setattr(struct task_struct *p, const struct sched_attr *attr)
{
	return __sched_setscheduler(p, attr, true, true);
}
EXPORT_SYMBOL_GPL(sched_setattr);

int sched_setattr_nocheck(struct task_struct *p, const struct sched_attr *attr)
{
	return __sched_setscheduler(p, attr, false, true);
}

/* The task with that ID (0: the caller), with a reference, or NULL. */
static struct task_struct *get_task_by_pid(pid_t pid)
{
	struct task_struct *p;

	rcu_read_lock();
	p = pid ? find_task_by_vpid(pid) : current;
	if (p)
		get_task_struct(p);
	rcu_read_unlock();
	return p;
}

static long do_sched_setscheduler(pid_t pid, int policy, struct sched_param __user *param)
{
	struct sched_param lparam;
	struct task_struct *p;
	int retval;

	if (!param || pid < 0)
		return -EINVAL;
	if (copy_from_user(&lparam, param, sizeof(lparam)))
		return -EFAULT;
	p = get_task_by_pid(pid);
	if (!p)
		return -ESRCH;
	retval = sched_setscheduler(p, policy, &lparam);
	put_task_struct(p);
	return retval;
}

long sys_sched_setscheduler(pid_t pid, int policy, struct sched_param __user *param)
{
	if (policy < 0)
		return -EINVAL;
	return do_sched_setscheduler(pid, policy, param);
}

long sys_sched_setparam(pid_t pid, struct sched_param __user *param)
{
	return do_sched_setscheduler(pid, POLICY_KEEP, param);
}

/*
 * The attribute record as the caller knows it: 0 means the first version;
 * a longer record is accepted when every byte past ours is 0. Too big or
 * too small: our size is written back and -E2BIG returned.
 */
static int sched_copy_attr(struct sched_attr __user *uattr, struct sched_attr *attr)
{
	u32 size;

	if (!access_ok(uattr, SCHED_ATTR_SIZE_VER0))
		return -EFAULT;
	memset(attr, 0, sizeof(*attr));
	if (copy_from_user(&size, &uattr->size, sizeof(size)))
		return -EFAULT;
	if (size > PAGE_SIZE)
		goto err_size;
	if (!size)
		size = SCHED_ATTR_SIZE_VER0;
	if (size < SCHED_ATTR_SIZE_VER0)
		goto err_size;
	if (size > sizeof(*attr)) {
		const unsigned char __user *addr = (const unsigned char __user *)uattr + sizeof(*attr);
		const unsigned char __user *end = (const unsigned char __user *)uattr + size;

		for (; addr < end; addr++) {
			unsigned char val;

			if (copy_from_user(&val, addr, 1))
				return -EFAULT;
			if (val)
				goto err_size;
		}
		size = sizeof(*attr);
	}
	if (copy_from_user(attr, uattr, size))
		return -EFAULT;
	attr->sched_nice = clamp(attr->sched_nice, MIN_NICE, MAX_NICE);
	return 0;
err_size:
	size = sizeof(*attr);
	(void)copy_to_user(&uattr->size, &size, sizeof(size));
	return -E2BIG;
}

long sys_sched_setattr(pid_t pid, struct sched_attr __user *uattr, unsigned int flags)
{
	struct sched_attr attr;
	struct task_struct *p;
	int retval;

	if (!uattr || pid < 0 || flags)
		return -EINVAL;
	retval = sched_copy_attr(uattr, &attr);
	if (retval)
		return retval;
	if ((int)attr.sched_policy < 0)
		return -EINVAL;
	p = get_task_by_pid(pid);
	if (!p)
		return -ESRCH;
	retval = sched_setattr(p, &attr);
	put_task_struct(p);
	return retval;
}

long sys_sched_getscheduler(pid_t pid)
{
	struct task_struct *p;
	long retval;

	if (pid < 0)
		return -EINVAL;
	p = get_task_by_pid(pid);
	if (!p)
		return -ESRCH;
	retval = p->policy;
	if (p->sched_reset_on_fork)
		retval |= POLICY_RESET_ON_FORK;
	put_task_struct(p);
	return retval;
}

long sys_sched_getparam(pid_t pid, struct sched_param __user *param)
{
	struct sched_param lp = {0};
	struct task_struct *p;

	if (!param || pid < 0)
		return -EINVAL;
	p = get_task_by_pid(pid);
	if (!p)
		return -ESRCH;
	if (rt_policy((int)p->policy))
		lp.sched_priority = (int)p->rt_priority;
	put_task_struct(p);
	return copy_to_user(param, &lp, sizeof(lp)) ? -EFAULT : 0;
}

long sys_sched_getattr(pid_t pid, struct sched_attr __user *uattr, unsigned int usize,
		       unsigned int flags)
{
	struct sched_attr attr = {};
	struct task_struct *p;

	if (!uattr || pid < 0 || flags)
		return -EINVAL;
	if (usize > PAGE_SIZE || usize < SCHED_ATTR_SIZE_VER0)
		return -EINVAL;
	p = get_task_by_pid(pid);
	if (!p)
		return -ESRCH;
	attr.size = sizeof(attr);
	attr.sched_policy = p->policy;
	if (p->sched_reset_on_fork)
		attr.sched_flags |= ATTR_RESET_ON_FORK;
	if (task_has_dl_policy(p))
		__getparam_dl(p, &attr);
	else if (rt_policy((int)p->policy))
		attr.sched_priority = p->rt_priority;
	else
		attr.sched_nice = task_nice(p);
	put_task_struct(p);
	if (!access_ok(uattr, usize))
		return -EFAULT;
	return copy_to_user(uattr, &attr, sizeof(attr)) ? -EFAULT : 0;
}

static long sched_setaffinity(pid_t pid, const struct cpumask *in_mask)
{
	struct task_struct *p;
	cpumask_t new_mask;
	long retval;

	p = get_task_by_pid(pid);
	if (!p)
		return -ESRCH;
	retval = -EINVAL;
	if (p->flags & PF_NO_SETAFFINITY)
		goto out;
	if (!check_same_owner(p)) {
		bool allowed;

		rcu_read_lock();
		allowed = ns_capable(__task_cred(p)->user_ns, CAP_SYS_NICE);
		rcu_read_unlock();
		retval = -EPERM;
		if (!allowed)
			goto out;
	}
	retval = security_task_setscheduler(p);
	if (retval)
		goto out;
	/* No CPU sets are built: every possible CPU is in the task's. */
	cpumask_and(&new_mask, in_mask, cpu_possible_mask);
	/* A deadline task keeps every CPU of its root domain while admission is on. */
	if (task_has_dl_policy(p) && rt_bandwidth_enabled()) {
		rcu_read_lock_sched();
		if (!cpumask_subset(&task_rq(p)->rd->span, &new_mask))
			retval = -EBUSY;
		rcu_read_unlock_sched();
		if (retval)
			goto out;
	}
	retval = __set_cpus_allowed_ptr(p, &new_mask, true);
out:
	put_task_struct(p);
	return retval;
}

long sys_sched_setaffinity(pid_t pid, unsigned int len, unsigned long __user *user_mask_ptr)
{
	cpumask_t new_mask;

	/* A short mask sets the CPUs it names; a long one is cut to ours. */
	if (len < sizeof(cpumask_t))
		cpumask_clear(&new_mask);
	else if (len > sizeof(cpumask_t))
		len = sizeof(cpumask_t);
	if (copy_from_user(&new_mask, user_mask_ptr, len))
		return -EFAULT;
	return sched_setaffinity(pid, &new_mask);
}

long sys_sched_getaffinity(pid_t pid, unsigned int len, unsigned long __user *user_mask_ptr)
{
	struct task_struct *p;
	unsigned int retlen;
	cpumask_t mask;

	if (len * 8 < nr_cpu_ids)
		return -EINVAL;
	if (len & (sizeof(unsigned long) - 1))
		return -EINVAL;
	p = get_task_by_pid(pid);
	if (!p)
		return -ESRCH;
	{
		nv::guard<raw_spinlock_t, nv::irqsave> g(&p->pi_lock);
		cpumask_and(&mask, &p->cpus_allowed, cpu_active_mask);
	}
	put_task_struct(p);
	retlen = min_t(unsigned int, len, sizeof(cpumask_t));
	if (copy_to_user(user_mask_ptr, &mask, retlen))
		return -EFAULT;
	return retlen;
}

static void do_sched_yield(void)
{
	struct rq *rq;

	{
		local_irq_disable();
		rq = this_rq();
		rq_guard g(rq);

		if (schedstat_enabled())
			rq->yld_count++;
		current->sched_class->yield_task(rq);
	}
	local_irq_enable();
	schedule();
}

long sys_sched_yield(void)
{
	do_sched_yield();
	return 0;
}

void yield(void)
{
	set_current_state(ST_RUN);
	do_sched_yield();
}
EXPORT_SYMBOL(yield);

/* Gives the rest of the caller's slice to p in the same class: 1, 0, or -ESRCH. */
int yield_to(struct task_struct *p, bool preempt) __no_thread_safety_analysis /* two queue locks, order by address */
{
	struct task_struct *curr = current;
	struct rq *rq, *p_rq;
	unsigned long flags;
	int yielded = 0;

	local_irq_save(flags);
	rq = this_rq();
again:
	p_rq = task_rq(p);
	if (rq->nr_running == 1 && p_rq->nr_running == 1) {
		yielded = -ESRCH;
		goto out_irq;
	}
	double_rq_lock(rq, p_rq);
	if (task_rq(p) != p_rq) {
		double_rq_unlock(rq, p_rq);
		goto again;
	}
	if (!curr->sched_class->yield_to_task || curr->sched_class != p->sched_class ||
	    task_running(p_rq, p) || p->state)
		goto out_unlock;
	yielded = curr->sched_class->yield_to_task(rq, p, preempt);
	if (yielded) {
		if (schedstat_enabled())
			rq->yld_count++;
		if (preempt && rq != p_rq)
			resched_curr(p_rq);
	}
out_unlock:
	double_rq_unlock(rq, p_rq);
out_irq:
	local_irq_restore(flags);
	if (yielded > 0)
		schedule();
	return yielded;
}
EXPORT_SYMBOL_GPL(yield_to);

/* A policy's priority range: rt for the real-time ones, 0 for the others. */
static long priority_bound(int policy, long rt)
{
	switch (policy) {
	case POLICY_FIFO:
	case POLICY_RR:
		return rt;
	case POLICY_DEADLINE:
	case POLICY_NORMAL:
	case POLICY_BATCH:
	case POLICY_IDLE:
		return 0;
	}
	return -EINVAL;
}

long sys_sched_get_priority_max(int policy)
{
	return priority_bound(policy, MAX_USER_RT_PRIO - 1);
}

long sys_sched_get_priority_min(int policy)
{
	return priority_bound(policy, 1);
}

long sys_sched_rr_get_interval(pid_t pid, struct timespec __user *interval)
{
	unsigned int time_slice = 0;
	struct task_struct *p;
	struct timespec64 t;

	if (pid < 0)
		return -EINVAL;
	p = get_task_by_pid(pid);
	if (!p)
		return -ESRCH;
	{
		task_rq_guard g(p);

		rq_lock_held(g.rq);
		if (p->sched_class->get_rr_interval)
			time_slice = p->sched_class->get_rr_interval(g.rq, p);
	}
	put_task_struct(p);
	jiffies_to_timespec64(time_slice, &t);
	return put_timespec64(&t, interval);
}

long sys_nice(int increment)
{
	long nice;
	int retval;

	increment = clamp(increment, -40, 40);
	nice = clamp(task_nice(current) + increment, MIN_NICE, MAX_NICE);
	if (increment < 0 && !can_nice(current, (int)nice))
		return -EPERM;
	retval = security_task_setnice(current, (int)nice);
	if (retval)
		return retval;
	set_user_nice(current, nice);
	return 0;
}

} /* extern "C" */
