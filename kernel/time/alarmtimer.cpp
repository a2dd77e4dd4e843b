// SPDX-License-Identifier: GPL-2.0
/*
 * The alarm clocks (real-time and boot-time alarms): timers that also wake
 * the machine from suspend through a wake-capable RTC device. Until such a
 * device is chosen the clocks cannot be read and refuse timers and sleeps.
 * No RTC class registers devices yet, so none is ever chosen.
 */
#include "posix-timers.h"

#include <norva/errno.h>
#include <norva/hrtimer.h>
#include <norva/spinlock.h>
#include <norva/time.h>
#include <norva/timekeeping.h>

struct rtc_device;

namespace {

DEFINE_SPINLOCK(rtcdev_lock);
struct rtc_device *rtcdev __guarded_by(rtcdev_lock);

struct rtc_device *alarmtimer_get_rtcdev(void)
{
	unsigned long flags;
	struct rtc_device *ret;

	spin_lock_irqsave(&rtcdev_lock, flags);
	ret = rtcdev;
	spin_unlock_irqrestore(&rtcdev_lock, flags);
	return ret;
}

ktime_t alarm_clock_base_time(const clockid_t which_clock)
{
	return which_clock == CLOCK_REALTIME_ALARM ? ktime_get_real() : ktime_get_boottime();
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
	*tp = ns_to_timespec64(alarm_clock_base_time(which_clock));
	return 0;
}

/*
 * An alarm sleep programs the RTC to wake a suspended machine: without a
 * chosen RTC device (the only case so far) it is refused.
 */
int alarm_timer_nsleep(const clockid_t which_clock, int flags, const struct timespec64 *tsreq)
{
	return -EOPNOTSUPP;
}

} /* namespace */

extern "C" {

const struct k_clock alarm_clock = {
	.clock_getres = alarm_clock_getres,
	.clock_get = alarm_clock_get,
	.nsleep = alarm_timer_nsleep,
};

} /* extern "C" */
