// SPDX-License-Identifier: GPL-2.0
/*
 * POSIX timers: the per-process timer objects, their IDs in a hash keyed
 * by (process, ID), the timer system calls, the expiry signal and its
 * re-arm when the signal is dequeued, and the clean-up at exit and exec.
 * Each timer runs on its clock's timer operations.
 *
 * Lock order: a timer's it_lock, then the process's siglock. hash_lock is
 * taken alone. Lookups walk the hash under RCU and check it_signal again
 * under it_lock; timers are freed after a grace period.
 */
#include "posix-timers.h"

#include <norva/bug.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/guard.h>
#include <norva/init.h>
#include <norva/kernel.h>
#include <norva/list.h>
#include <norva/pid.h>
#include <norva/posix-timers.h>
#include <norva/rculist.h>
#include <norva/rcupdate.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/signal.h>
#include <norva/slab.h>
#include <norva/spinlock.h>
#include <norva/string.h>
#include <norva/time.h>
#include <norva/uaccess.h>

#define TIMER_RETRY 1
#define REQUEUE_PENDING 1
#define IT_ID_SET 1
#define IT_ID_NOT_SET 0
#define TIMER_HASH_BITS 9

namespace {

struct kmem_cache *posix_timers_cache;
DEFINE_SPINLOCK(hash_lock);
/* Written under hash_lock; walked under RCU without it. */
struct hlist_head posix_timers_hashtable[1 << TIMER_HASH_BITS];

unsigned int timer_hash(struct signal_struct *sig, unsigned int nr)
{
	return ((u32)(unsigned long)sig ^ nr) * 0x61C88647u >> (32 - TIMER_HASH_BITS);
}

struct k_itimer *__posix_timers_find(struct hlist_head *head, struct signal_struct *sig, timer_t id)
{
	struct k_itimer *timer;

	hlist_for_each_entry_rcu(timer, head, t_hash) {
		if (timer->it_signal == sig && timer->it_id == id)
			return timer;
	}
	return NULL;
}

/* The next free ID of the caller's process, with the timer added under it; -EAGAIN when none is left. */
int posix_timer_add(struct k_itimer *timer)
{
	struct signal_struct *sig = current->signal;
	int first_free_id = READ_ONCE(sig->posix_timer_id);
	int ret = -ENOENT;

	do {
		nv::guard<spinlock_t> g(&hash_lock);
		struct hlist_head *head = &posix_timers_hashtable[timer_hash(sig, (unsigned int)sig->posix_timer_id)];

		if (!__posix_timers_find(head, sig, sig->posix_timer_id)) {
			hlist_add_head_rcu(&timer->t_hash, head);
			ret = sig->posix_timer_id;
		}
		if (++sig->posix_timer_id < 0)
			sig->posix_timer_id = 0;
		if (sig->posix_timer_id == first_free_id && ret == -ENOENT)
			ret = -EAGAIN;
	} while (ret == -ENOENT);
	return ret;
}

void k_itimer_rcu_free(struct rcu_head *head)
{
	struct k_itimer *tmr = container_of(head, struct k_itimer, it.rcu);

	kmem_cache_free(posix_timers_cache, tmr);
}

struct k_itimer *alloc_posix_timer(void)
{
	struct k_itimer *tmr = static_cast<struct k_itimer *>(kmem_cache_zalloc(posix_timers_cache, GFP_KERNEL));

	if (!tmr)
		return NULL;
	tmr->sigq = sigqueue_alloc();
	if (!tmr->sigq) {
		kmem_cache_free(posix_timers_cache, tmr);
		return NULL;
	}
	memset(&tmr->sigq->info, 0, sizeof(tmr->sigq->info));
	spin_lock_init(&tmr->it_lock);
	return tmr;
}

void release_posix_timer(struct k_itimer *tmr, int it_id_set)
{
	if (it_id_set) {
		nv::guard<spinlock_t, nv::irqsave> g(&hash_lock);
		hlist_del_init_rcu(&tmr->t_hash);
	}
	put_pid(tmr->it_pid);
	sigqueue_free(tmr->sigq);
	call_rcu_sched(&tmr->it.rcu, k_itimer_rcu_free);
}

/* The target of a sigevent: a thread of the caller's process, or the process; NULL if invalid. */
struct pid *good_sigevent(sigevent_t *event)
{
	struct pid *pid = current->signal->pids[PIDTYPE_TGID];

	switch (event->sigev_notify) {
	case SIGEV_NONE:
		return pid;
	case SIGEV_SIGNAL | SIGEV_THREAD_ID: {
		struct task_struct *rtn;

		pid = find_vpid(event->_sigev_un._tid);
		rtn = pid_task(pid, PIDTYPE_PID);
		if (!rtn || !same_thread_group(rtn, current))
			return NULL;
		break;
	}
	case SIGEV_SIGNAL:
	case SIGEV_THREAD:
		break;
	default:
		return NULL;
	}
	if (event->sigev_signo <= 0 || event->sigev_signo > SIGRTMAX)
		return NULL;
	return pid;
}

int do_timer_create(clockid_t which_clock, sigevent_t *event, timer_t __user *created_timer_id)
{
	const struct k_clock *kc = clockid_to_kclock(which_clock);
	struct k_itimer *new_timer;
	int error, new_timer_id;
	unsigned long flags;

	if (!kc)
		return -EINVAL;
	if (!kc->timer_create)
		return -EOPNOTSUPP;

	new_timer = alloc_posix_timer();
	if (unlikely(!new_timer))
		return -EAGAIN;

	new_timer_id = posix_timer_add(new_timer);
	if (new_timer_id < 0) {
		release_posix_timer(new_timer, IT_ID_NOT_SET);
		return new_timer_id;
	}

	new_timer->it_id = (timer_t)new_timer_id;
	new_timer->it_clock = which_clock;
	new_timer->kclock = kc;
	new_timer->it_overrun = -1LL;

	if (event) {
		rcu_read_lock();
		new_timer->it_pid = get_pid(good_sigevent(event));
		rcu_read_unlock();
		if (!new_timer->it_pid) {
			error = -EINVAL;
			goto out;
		}
		new_timer->it_sigev_notify = event->sigev_notify;
		new_timer->sigq->info.si_signo = event->sigev_signo;
		new_timer->sigq->info._sifields._timer._sigval = event->sigev_value;
	} else {
		new_timer->it_sigev_notify = SIGEV_SIGNAL;
		new_timer->sigq->info.si_signo = SIGALRM;
		memset(&new_timer->sigq->info._sifields._timer._sigval, 0, sizeof(sigval_t));
		new_timer->sigq->info._sifields._timer._sigval.sival_int = new_timer->it_id;
		new_timer->it_pid = get_pid(current->signal->pids[PIDTYPE_TGID]);
	}
	new_timer->sigq->info.si_tid = new_timer->it_id;
	new_timer->sigq->info.si_code = SI_TIMER;

	if (copy_to_user(created_timer_id, &new_timer_id, sizeof(new_timer_id))) {
		error = -EFAULT;
		goto out;
	}
	error = kc->timer_create(new_timer);
	if (error)
		goto out;

	/* From here on the process's other threads can find the timer. */
	spin_lock_irqsave(&current->sighand->siglock, flags);
	new_timer->it_signal = current->signal;
	list_add(&new_timer->list, &current->signal->posix_timers);
	spin_unlock_irqrestore(&current->sighand->siglock, flags);
	return 0;
out:
	release_posix_timer(new_timer, IT_ID_SET);
	return error;
}

/* The caller's timer of that ID, locked with interrupts saved; NULL if none or being deleted. */
struct k_itimer *lock_timer(timer_t timer_id, unsigned long *flags) __no_thread_safety_analysis
{
	struct signal_struct *sig = current->signal;
	struct k_itimer *timr;

	if ((unsigned long long)timer_id > INT_MAX)
		return NULL;
	rcu_read_lock();
	timr = __posix_timers_find(&posix_timers_hashtable[timer_hash(sig, (unsigned int)timer_id)], sig, timer_id);
	if (timr) {
		spin_lock_irqsave(&timr->it_lock, *flags);
		if (timr->it_signal == sig) {
			rcu_read_unlock();
			return timr;
		}
		spin_unlock_irqrestore(&timr->it_lock, *flags);
	}
	rcu_read_unlock();
	return NULL;
}

void unlock_timer(struct k_itimer *timr, unsigned long flags) __no_thread_safety_analysis
{
	spin_unlock_irqrestore(&timr->it_lock, flags);
}

int timer_delete_hook(struct k_itimer *timer)
{
	const struct k_clock *kc = timer->kclock;

	if (WARN_ON_ONCE(!kc || !kc->timer_del))
		return -EINVAL;
	return kc->timer_del(timer);
}

/* Deletes a timer of an exiting or exec'ing process, whose other threads are gone. */
void itimer_delete(struct k_itimer *timer)
{
	unsigned long flags;

	spin_lock_irqsave(&timer->it_lock, flags);
	while (timer_delete_hook(timer) == TIMER_RETRY) {
		spin_unlock_irqrestore(&timer->it_lock, flags);
		cpu_relax();
		spin_lock_irqsave(&timer->it_lock, flags);
	}
	list_del(&timer->list);
	timer->it_signal = NULL;
	spin_unlock_irqrestore(&timer->it_lock, flags);
	release_posix_timer(timer, IT_ID_SET);
}

int do_timer_gettime(timer_t timer_id, struct itimerspec64 *setting)
{
	const struct k_clock *kc;
	struct k_itimer *timr;
	unsigned long flags;
	int ret = 0;

	timr = lock_timer(timer_id, &flags);
	if (!timr)
		return -EINVAL;
	memset(setting, 0, sizeof(*setting));
	kc = timr->kclock;
	if (WARN_ON_ONCE(!kc || !kc->timer_get))
		ret = -EINVAL;
	else
		kc->timer_get(timr, setting);
	unlock_timer(timr, flags);
	return ret;
}

int do_timer_settime(timer_t timer_id, int flags, struct itimerspec64 *new_spec64,
		     struct itimerspec64 *old_spec64)
{
	const struct k_clock *kc;
	struct k_itimer *timr;
	unsigned long flag;
	int error;

	if (!timespec64_valid(&new_spec64->it_interval) || !timespec64_valid(&new_spec64->it_value))
		return -EINVAL;
	if (old_spec64)
		memset(old_spec64, 0, sizeof(*old_spec64));
retry:
	timr = lock_timer(timer_id, &flag);
	if (!timr)
		return -EINVAL;
	kc = timr->kclock;
	if (WARN_ON_ONCE(!kc || !kc->timer_set))
		error = -EINVAL;
	else
		error = kc->timer_set(timr, flags, new_spec64, old_spec64);
	unlock_timer(timr, flag);
	if (error == TIMER_RETRY) {
		/* The old value was taken on the first try. */
		old_spec64 = NULL;
		cpu_relax();
		goto retry;
	}
	return error;
}

} /* namespace */

extern "C" {

int timer_overrun_to_int(struct k_itimer *timr, int baseval)
{
	s64 sum = timr->it_overrun_last + (s64)baseval;

	return sum > (s64)INT_MAX ? INT_MAX : (int)sum;
}

int posix_timer_event(struct k_itimer *timr, int si_private)
{
	enum pid_type type;
	int ret;

	timr->sigq->info.si_sys_private = si_private;
	type = !(timr->it_sigev_notify & SIGEV_THREAD_ID) ? PIDTYPE_TGID : PIDTYPE_PID;
	ret = send_sigqueue(timr->sigq, timr->it_pid, type);
	/* Positive: the target ignores the signal. */
	return ret > 0;
}

void posixtimer_rearm(struct kernel_siginfo *info)
{
	struct k_itimer *timr;
	unsigned long flags;

	timr = lock_timer(info->si_tid, &flags);
	if (!timr)
		return;
	if (timr->it_interval && timr->it_requeue_pending == info->si_sys_private) {
		timr->kclock->timer_rearm(timr);
		timr->it_active = 1;
		timr->it_overrun_last = timr->it_overrun;
		timr->it_overrun = -1LL;
		++timr->it_requeue_pending;
		info->si_overrun = timer_overrun_to_int(timr, info->si_overrun);
	}
	unlock_timer(timr, flags);
}

int common_timer_set(struct k_itimer *timr, int flags, struct itimerspec64 *new_setting,
		     struct itimerspec64 *old_setting)
{
	const struct k_clock *kc = timr->kclock;
	bool sigev_none;
	ktime_t expires;

	if (old_setting)
		common_timer_get(timr, old_setting);

	/* No running callback may re-arm it now. */
	timr->it_interval = 0;
	if (kc->timer_try_to_cancel(timr) < 0)
		return TIMER_RETRY;

	timr->it_active = 0;
	/* Outdates a queued signal of the timer. */
	timr->it_requeue_pending = (timr->it_requeue_pending + 2) & ~REQUEUE_PENDING;
	timr->it_overrun_last = 0;

	if (!new_setting->it_value.tv_sec && !new_setting->it_value.tv_nsec)
		return 0;

	timr->it_interval = timespec64_to_ns(&new_setting->it_interval);
	expires = timespec64_to_ns(&new_setting->it_value);
	sigev_none = timr->it_sigev_notify == SIGEV_NONE;
	kc->timer_arm(timr, expires, flags & TIMER_ABSTIME, sigev_none);
	timr->it_active = !sigev_none;
	return 0;
}

void common_timer_get(struct k_itimer *timr, struct itimerspec64 *cur_setting)
{
	const struct k_clock *kc = timr->kclock;
	bool sig_none = timr->it_sigev_notify == SIGEV_NONE;
	ktime_t now, remaining, iv = timr->it_interval;
	struct timespec64 ts64;

	if (iv)
		cur_setting->it_interval = ns_to_timespec64(iv);
	else if (!timr->it_active && !sig_none)
		return; /* a fired one-shot timer: all zero */

	kc->clock_get(timr->it_clock, &ts64);
	now = timespec64_to_ns(&ts64);

	/* A periodic timer waiting for its re-arm, or never started, is moved past now. */
	if (iv && ((timr->it_requeue_pending & REQUEUE_PENDING) || sig_none))
		timr->it_overrun += kc->timer_forward(timr, now);

	remaining = kc->timer_remaining(timr, now);
	if (remaining <= 0) {
		/* Expired but its signal not yet delivered: report 1 ns. */
		if (!sig_none)
			cur_setting->it_value.tv_nsec = 1;
	} else {
		cur_setting->it_value = ns_to_timespec64(remaining);
	}
}

int common_timer_del(struct k_itimer *timer)
{
	const struct k_clock *kc = timer->kclock;

	timer->it_interval = 0;
	if (kc->timer_try_to_cancel(timer) < 0)
		return TIMER_RETRY;
	timer->it_active = 0;
	return 0;
}

void exit_itimers(struct signal_struct *sig)
{
	while (!list_empty(&sig->posix_timers))
		itimer_delete(list_first_entry(&sig->posix_timers, struct k_itimer, list));
}

long sys_timer_create(const clockid_t which_clock, struct sigevent __user *timer_event_spec,
		      timer_t __user *created_timer_id)
{
	if (timer_event_spec) {
		sigevent_t event;

		if (copy_from_user(&event, timer_event_spec, sizeof(event)))
			return -EFAULT;
		return do_timer_create(which_clock, &event, created_timer_id);
	}
	return do_timer_create(which_clock, NULL, created_timer_id);
}

long sys_timer_gettime(timer_t timer_id, struct itimerspec __user *setting)
{
	struct itimerspec64 cur_setting;
	int ret = do_timer_gettime(timer_id, &cur_setting);

	if (!ret && put_itimerspec64(&cur_setting, setting))
		ret = -EFAULT;
	return ret;
}

long sys_timer_getoverrun(timer_t timer_id)
{
	struct k_itimer *timr;
	unsigned long flags;
	int overrun;

	timr = lock_timer(timer_id, &flags);
	if (!timr)
		return -EINVAL;
	overrun = timer_overrun_to_int(timr, 0);
	unlock_timer(timr, flags);
	return overrun;
}

long sys_timer_settime(timer_t timer_id, int flags, const struct itimerspec __user *new_setting,
		       struct itimerspec __user *old_setting)
{
	struct itimerspec64 new_spec, old_spec;
	struct itimerspec64 *rtn = old_setting ? &old_spec : NULL;
	int error;

	if (!new_setting)
		return -EINVAL;
	if (get_itimerspec64(&new_spec, new_setting))
		return -EFAULT;
	error = do_timer_settime(timer_id, flags, &new_spec, rtn);
	if (!error && old_setting && put_itimerspec64(&old_spec, old_setting))
		error = -EFAULT;
	return error;
}

long sys_timer_delete(timer_t timer_id)
{
	struct k_itimer *timer;
	unsigned long flags;

retry_delete:
	timer = lock_timer(timer_id, &flags);
	if (!timer)
		return -EINVAL;
	if (timer_delete_hook(timer) == TIMER_RETRY) {
		unlock_timer(timer, flags);
		cpu_relax();
		goto retry_delete;
	}
	spin_lock(&current->sighand->siglock);
	list_del(&timer->list);
	spin_unlock(&current->sighand->siglock);
	/* Waiters on the lock find nothing from here on. */
	timer->it_signal = NULL;
	unlock_timer(timer, flags);
	release_posix_timer(timer, IT_ID_SET);
	return 0;
}

static int __init init_posix_timers(void)
{
	posix_timers_cache = kmem_cache_create("posix_timers_cache", sizeof(struct k_itimer), 0, SLAB_PANIC,
					       NULL);
	return 0;
}
device_initcall(init_posix_timers);

} /* extern "C" */
