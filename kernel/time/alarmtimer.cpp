// SPDX-License-Identifier: GPL-2.0
/*
 * Alarm timers: hrtimers on the real-time or boot-time clock that also
 * wake the machine from suspend. While the system runs they fire through
 * their hrtimers; at suspend the earliest one is programmed into a
 * wake-capable RTC device. The POSIX alarm clocks (IDs 8 and 9) and their
 * timers and sleeps exist only once such a device has been chosen. No RTC
 * class registers devices yet, so none is ever chosen: the clocks refuse
 * to be read (-EINVAL) and refuse timers and sleeps (-EOPNOTSUPP).
 */
#include "posix-timers.h"

#include <norva/alarmtimer.h>
#include <norva/capability.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/guard.h>
#include <norva/hrtimer.h>
#include <norva/restart_block.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/spinlock.h>
#include <norva/time.h>
#include <norva/timekeeping.h>
#include <norva/timerqueue.h>

/* An alarm due sooner than this refuses the suspend: it fires normally instead. */
#define ALARM_SUSPEND_MIN_NS (2 * NSEC_PER_SEC)

namespace {

struct alarm_base {
	spinlock_t lock;
	struct timerqueue_head timerqueue __guarded_by(lock);
	ktime_t (*gettime)(void);
	clockid_t base_clockid;
};

ktime_t alarm_get_real(void)
{
	return ktime_get_real();
}

ktime_t alarm_get_boottime(void)
{
	return ktime_get_boottime();
}

struct alarm_base alarm_bases[ALARM_NUMTYPE] = {
	{.lock = __SPIN_LOCK_UNLOCKED(alarm_bases[0].lock), .timerqueue = {RB_ROOT_CACHED},
	 .gettime = alarm_get_real, .base_clockid = CLOCK_REALTIME},
	{.lock = __SPIN_LOCK_UNLOCKED(alarm_bases[1].lock), .timerqueue = {RB_ROOT_CACHED},
	 .gettime = alarm_get_boottime, .base_clockid = CLOCK_BOOTTIME},
};

DEFINE_SPINLOCK(rtcdev_lock);
struct rtc_device *rtcdev __guarded_by(rtcdev_lock);

void alarmtimer_enqueue(struct alarm_base *base, struct alarm *alarm) __must_hold(&base->lock)
{
	if (alarm->state & ALARMTIMER_STATE_ENQUEUED)
		timerqueue_del(&base->timerqueue, &alarm->node);
	timerqueue_add(&base->timerqueue, &alarm->node);
	alarm->state |= ALARMTIMER_STATE_ENQUEUED;
}

void alarmtimer_dequeue(struct alarm_base *base, struct alarm *alarm) __must_hold(&base->lock)
{
	if (!(alarm->state & ALARMTIMER_STATE_ENQUEUED))
		return;
	timerqueue_del(&base->timerqueue, &alarm->node);
	alarm->state &= ~ALARMTIMER_STATE_ENQUEUED;
}

/* The hrtimer's expiry: the user's callback runs without the base lock. */
enum hrtimer_restart alarmtimer_fired(struct hrtimer *timer)
{
	struct alarm *alarm = container_of(timer, struct alarm, timer);
	struct alarm_base *base = &alarm_bases[alarm->type];
	enum alarmtimer_restart restart = ALARMTIMER_NORESTART;
	enum hrtimer_restart ret = HRTIMER_NORESTART;

	{
		nv::guard<spinlock_t, nv::irqsave> g(&base->lock);
		alarmtimer_dequeue(base, alarm);
	}
	if (alarm->function)
		restart = alarm->function(alarm, base->gettime());
	nv::guard<spinlock_t, nv::irqsave> g(&base->lock);
	if (restart != ALARMTIMER_NORESTART) {
		hrtimer_set_expires(&alarm->timer, alarm->node.expires);
		alarmtimer_enqueue(base, alarm);
		ret = HRTIMER_RESTART;
	}
	return ret;
}

enum alarmtimer_type clock2alarm(clockid_t clockid)
{
	return clockid == CLOCK_REALTIME_ALARM ? ALARM_REALTIME : ALARM_BOOTTIME;
}

int alarm_clock_getres(const clockid_t which_clock, struct timespec64 *tp)
{
	if (!alarmtimer_get_rtcdev())
		return -EINVAL;
	tp->tv_sec = 0;
	tp->tv_nsec = hrtimer_resolution;
	return 0;
}

int alarm_clock_get(const clockid_t which_clock, struct timespec64 *tp)
{
	if (!alarmtimer_get_rtcdev())
		return -EINVAL;
	*tp = ns_to_timespec64(alarm_bases[clock2alarm(which_clock)].gettime());
	return 0;
}

/* A POSIX alarm timer's expiry: posix_timer_fn's rules without the one-tick floor. */
enum alarmtimer_restart alarm_handle_timer(struct alarm *alarm, ktime_t now)
{
	struct k_itimer *ptr = container_of(alarm, struct k_itimer, it.alarm.alarmtimer);
	enum alarmtimer_restart result = ALARMTIMER_NORESTART;
	unsigned long flags;
	int si_private = 0;

	spin_lock_irqsave(&ptr->it_lock, flags);
	ptr->it_active = 0;
	if (ptr->it_interval)
		si_private = ++ptr->it_requeue_pending;
	if (posix_timer_event(ptr, si_private) && ptr->it_interval) {
		ptr->it_overrun += (s64)alarm_forward_now(alarm, ptr->it_interval);
		++ptr->it_requeue_pending;
		ptr->it_active = 1;
		result = ALARMTIMER_RESTART;
	}
	spin_unlock_irqrestore(&ptr->it_lock, flags);
	return result;
}

int alarm_timer_create(struct k_itimer *new_timer)
{
	if (!alarmtimer_get_rtcdev())
		return -EOPNOTSUPP;
	if (!capable(CAP_WAKE_ALARM))
		return -EPERM;
	alarm_init(&new_timer->it.alarm.alarmtimer, clock2alarm(new_timer->it_clock), alarm_handle_timer);
	return 0;
}

void alarm_timer_rearm(struct k_itimer *timr)
{
	struct alarm *alarm = &timr->it.alarm.alarmtimer;

	timr->it_overrun += (s64)alarm_forward_now(alarm, timr->it_interval);
	alarm_start(alarm, alarm->node.expires);
}

s64 alarm_timer_forward(struct k_itimer *timr, ktime_t now)
{
	return (s64)alarm_forward(&timr->it.alarm.alarmtimer, now, timr->it_interval);
}

ktime_t alarm_timer_remaining(struct k_itimer *timr, ktime_t now)
{
	return timr->it.alarm.alarmtimer.node.expires - now;
}

int alarm_timer_try_to_cancel(struct k_itimer *timr)
{
	return alarm_try_to_cancel(&timr->it.alarm.alarmtimer);
}

void alarm_timer_arm(struct k_itimer *timr, ktime_t expires, bool absolute, bool sigev_none)
{
	struct alarm *alarm = &timr->it.alarm.alarmtimer;
	struct alarm_base *base = &alarm_bases[alarm->type];

	if (!absolute)
		expires = ktime_add_safe(expires, base->gettime());
	if (sigev_none)
		alarm->node.expires = expires;
	else
		alarm_start(alarm, expires);
}

enum alarmtimer_restart alarmtimer_nsleep_wakeup(struct alarm *alarm, ktime_t now)
{
	struct task_struct *task = static_cast<struct task_struct *>(alarm->data);

	alarm->data = NULL;
	if (task)
		wake_up_process(task);
	return ALARMTIMER_NORESTART;
}

int alarmtimer_do_nsleep(struct alarm *alarm, ktime_t absexp, enum alarmtimer_type type)
{
	alarm->data = current;
	do {
		set_current_state(TASK_INTERRUPTIBLE);
		alarm_start(alarm, absexp);
		if (likely(alarm->data))
			schedule();
		alarm_cancel(alarm);
	} while (alarm->data && !signal_pending(current));
	__set_current_state(TASK_RUNNING);

	if (!alarm->data)
		return 0;
	/* Interrupted. A freezer would record the sleep for suspend here; none is built. */
	return nanosleep_interrupted(absexp - alarm_bases[type].gettime());
}

long alarm_timer_nsleep_restart(struct restart_block *restart)
{
	enum alarmtimer_type type = (enum alarmtimer_type)restart->nanosleep.clockid;
	ktime_t exp = (ktime_t)restart->nanosleep.expires;
	struct alarm alarm;

	alarm_init(&alarm, type, alarmtimer_nsleep_wakeup);
	return alarmtimer_do_nsleep(&alarm, exp, type);
}

int alarm_timer_nsleep(const clockid_t which_clock, int flags, const struct timespec64 *tsreq)
{
	enum alarmtimer_type type = clock2alarm(which_clock);
	struct restart_block *restart = &current->restart_block;
	struct alarm alarm;
	ktime_t exp;
	int ret;

	if (!alarmtimer_get_rtcdev())
		return -EOPNOTSUPP;
	if (flags & ~TIMER_ABSTIME)
		return -EINVAL;
	if (!capable(CAP_WAKE_ALARM))
		return -EPERM;

	alarm_init(&alarm, type, alarmtimer_nsleep_wakeup);
	exp = timespec64_to_ns(tsreq);
	if (flags != TIMER_ABSTIME)
		exp = ktime_add_safe(exp, alarm_bases[type].gettime());
	ret = alarmtimer_do_nsleep(&alarm, exp, type);
	if (ret != -ERESTART_RESTARTBLOCK)
		return ret;
	if (flags == TIMER_ABSTIME)
		return -ERESTARTNOHAND;
	restart->fn = alarm_timer_nsleep_restart;
	restart->nanosleep.clockid = type;
	restart->nanosleep.expires = (u64)exp;
	return ret;
}

} /* namespace */

extern "C" {

const struct k_clock alarm_clock = {
	.clock_getres = alarm_clock_getres,
	.clock_get = alarm_clock_get,
	.timer_create = alarm_timer_create,
	.nsleep = alarm_timer_nsleep,
	.timer_set = common_timer_set,
	.timer_del = common_timer_del,
	.timer_get = common_timer_get,
	.timer_rearm = alarm_timer_rearm,
	.timer_forward = alarm_timer_forward,
	.timer_remaining = alarm_timer_remaining,
	.timer_try_to_cancel = alarm_timer_try_to_cancel,
	.timer_arm = alarm_timer_arm,
};

struct rtc_device *alarmtimer_get_rtcdev(void)
{
	nv::guard<spinlock_t, nv::irqsave> g(&rtcdev_lock);

	return rtcdev;
}
EXPORT_SYMBOL_GPL(alarmtimer_get_rtcdev);

void alarm_init(struct alarm *alarm, enum alarmtimer_type type,
		enum alarmtimer_restart (*function)(struct alarm *, ktime_t))
{
	hrtimer_init(&alarm->timer, alarm_bases[type].base_clockid, HRTIMER_MODE_ABS);
	alarm->timer.function = alarmtimer_fired;
	timerqueue_init(&alarm->node);
	alarm->function = function;
	alarm->type = type;
	alarm->state = ALARMTIMER_STATE_INACTIVE;
}
EXPORT_SYMBOL_GPL(alarm_init);

void alarm_start(struct alarm *alarm, ktime_t start)
{
	struct alarm_base *base = &alarm_bases[alarm->type];
	nv::guard<spinlock_t, nv::irqsave> g(&base->lock);

	alarm->node.expires = start;
	alarmtimer_enqueue(base, alarm);
	hrtimer_start(&alarm->timer, alarm->node.expires, HRTIMER_MODE_ABS);
}
EXPORT_SYMBOL_GPL(alarm_start);

void alarm_start_relative(struct alarm *alarm, ktime_t start)
{
	struct alarm_base *base = &alarm_bases[alarm->type];

	alarm_start(alarm, ktime_add_safe(start, base->gettime()));
}
EXPORT_SYMBOL_GPL(alarm_start_relative);

void alarm_restart(struct alarm *alarm)
{
	struct alarm_base *base = &alarm_bases[alarm->type];
	nv::guard<spinlock_t, nv::irqsave> g(&base->lock);

	hrtimer_set_expires(&alarm->timer, alarm->node.expires);
	hrtimer_restart(&alarm->timer);
	alarmtimer_enqueue(base, alarm);
}
EXPORT_SYMBOL_GPL(alarm_restart);

int alarm_try_to_cancel(struct alarm *alarm)
{
	struct alarm_base *base = &alarm_bases[alarm->type];
	nv::guard<spinlock_t, nv::irqsave> g(&base->lock);
	int ret = hrtimer_try_to_cancel(&alarm->timer);

	if (ret >= 0)
		alarmtimer_dequeue(base, alarm);
	return ret;
}
EXPORT_SYMBOL_GPL(alarm_try_to_cancel);

int alarm_cancel(struct alarm *alarm)
{
	for (;;) {
		int ret = alarm_try_to_cancel(alarm);

		if (ret >= 0)
			return ret;
		cpu_relax();
	}
}
EXPORT_SYMBOL_GPL(alarm_cancel);

u64 alarm_forward(struct alarm *alarm, ktime_t now, ktime_t interval)
{
	ktime_t delta = now - alarm->node.expires;
	u64 overrun = 1;

	if (delta < 0)
		return 0;
	if (unlikely(delta >= interval)) {
		s64 incr = interval;

		overrun = (u64)(delta / incr);
		alarm->node.expires += incr * (s64)overrun;
		if (alarm->node.expires > now)
			return overrun;
		/* One more interval: the expiry must land after now. */
		overrun++;
	}
	alarm->node.expires = ktime_add_safe(alarm->node.expires, interval);
	return overrun;
}
EXPORT_SYMBOL_GPL(alarm_forward);

u64 alarm_forward_now(struct alarm *alarm, ktime_t interval)
{
	struct alarm_base *base = &alarm_bases[alarm->type];

	return alarm_forward(alarm, base->gettime(), interval);
}
EXPORT_SYMBOL_GPL(alarm_forward_now);

ktime_t alarm_expires_remaining(const struct alarm *alarm)
{
	struct alarm_base *base = &alarm_bases[alarm->type];

	return alarm->node.expires - base->gettime();
}
EXPORT_SYMBOL_GPL(alarm_expires_remaining);

/*
 * The suspend operation: the earliest alarm of both bases goes to the RTC.
 * Without a chosen RTC device (the only case so far) there is nothing to
 * program and the suspend goes on.
 */
int alarmtimer_suspend(void)
{
	ktime_t min = 0;

	if (!alarmtimer_get_rtcdev())
		return 0;
	for (int i = 0; i < ALARM_NUMTYPE; i++) {
		struct alarm_base *base = &alarm_bases[i];
		struct timerqueue_node *next;
		ktime_t delta;

		{
			nv::guard<spinlock_t, nv::irqsave> g(&base->lock);
			next = timerqueue_getnext(&base->timerqueue);
		}
		if (!next)
			continue;
		delta = next->expires - base->gettime();
		if (!min || delta < min)
			min = delta;
	}
	if (min == 0)
		return 0;
	/* Programming the RTC needs the RTC class, which is not built. */
	return min < (ktime_t)ALARM_SUSPEND_MIN_NS ? -EBUSY : -ENODEV;
}

int alarmtimer_resume(void)
{
	return 0;
}

} /* extern "C" */
