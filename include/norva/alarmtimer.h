/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Alarm timers: hrtimers on the real-time or boot-time clock that also
 * wake the machine from suspend through a wake-capable RTC device.
 */
#ifndef _NORVA_ALARMTIMER_H
#define _NORVA_ALARMTIMER_H

#include <norva/compiler.h>
#include <norva/hrtimer.h>
#include <norva/ktime.h>
#include <norva/timerqueue.h>

enum alarmtimer_type {
	ALARM_REALTIME,
	ALARM_BOOTTIME,
	ALARM_NUMTYPE, /* the number of bases */
	ALARM_REALTIME_FREEZER,
	ALARM_BOOTTIME_FREEZER,
};

enum alarmtimer_restart {
	ALARMTIMER_NORESTART,
	ALARMTIMER_RESTART,
};

#define ALARMTIMER_STATE_INACTIVE 0x00
#define ALARMTIMER_STATE_ENQUEUED 0x01

struct alarm {
	struct timerqueue_node node; /* node.expires: absolute on the base's clock */
	struct hrtimer timer;
	enum alarmtimer_restart (*function)(struct alarm *, ktime_t now);
	enum alarmtimer_type type;
	int state;
	void *data;
};

struct rtc_device;

__BEGIN_DECLS
void alarm_init(struct alarm *alarm, enum alarmtimer_type type,
		enum alarmtimer_restart (*function)(struct alarm *, ktime_t));
void alarm_start(struct alarm *alarm, ktime_t start);
void alarm_start_relative(struct alarm *alarm, ktime_t start);
void alarm_restart(struct alarm *alarm);
/* The hrtimer's result: negative while the callback runs. */
int alarm_try_to_cancel(struct alarm *alarm);
int alarm_cancel(struct alarm *alarm);
u64 alarm_forward(struct alarm *alarm, ktime_t now, ktime_t interval);
u64 alarm_forward_now(struct alarm *alarm, ktime_t interval);
ktime_t alarm_expires_remaining(const struct alarm *alarm);
/* The wake-capable RTC device chosen for the alarms, or NULL. */
struct rtc_device *alarmtimer_get_rtcdev(void);
/* The platform suspend and resume operations: the earliest alarm goes to the RTC. */
int alarmtimer_suspend(void);
int alarmtimer_resume(void);
__END_DECLS

#endif /* _NORVA_ALARMTIMER_H */
