/* SPDX-License-Identifier: GPL-2.0 */
/* Time values, their user-space forms and the calendar conversions. */
#ifndef _NORVA_TIME_H
#define _NORVA_TIME_H

#include <norva/time64.h>
#include <uapi/norva/time.h>

/* The compatibility records: the native layout on this 32-bit machine. */
struct compat_timespec {
	s32 tv_sec;
	s32 tv_nsec;
};
struct compat_itimerspec {
	struct compat_timespec it_interval;
	struct compat_timespec it_value;
};
static_assert(sizeof(struct compat_timespec) == sizeof(struct timespec));
static_assert(sizeof(struct compat_itimerspec) == sizeof(struct itimerspec));

/* A broken-down date and time. */
struct tm {
	int tm_sec;	/* 0..59 (60 never produced) */
	int tm_min;	/* 0..59 */
	int tm_hour;	/* 0..23 */
	int tm_mday;	/* 1..31 */
	int tm_mon;	/* 0..11 */
	long tm_year;	/* years since 1900 */
	int tm_wday;	/* 0 Sunday .. 6 */
	int tm_yday;	/* 0..365 */
};

__BEGIN_DECLS

/* A timer set-up step the timer code may leave for after interrupts are on. */
extern void (*late_time_init)(void);
/* The date and time of totalsecs since 1970 shifted by offset seconds. */
void time64_to_tm(time64_t totalsecs, int offset, struct tm *result);

void set_normalized_timespec(struct timespec *ts, time_t sec, s64 nsec);
/* As ns_to_timespec64, keeping the low 32 bits of the seconds. */
struct timespec ns_to_timespec(const s64 nsec);
/* As ns_to_timespec64 with microseconds, truncated. */
struct timeval ns_to_timeval(const s64 nsec);
struct timeval ns_to_kernel_old_timeval(const s64 nsec);
/* Truncates t to a file-system time granularity of gran ns (1..10^9). */
struct timespec timespec_trunc(struct timespec t, unsigned int gran);

/* The system time zone, set by settimeofday. */
extern struct timezone sys_tz;

/* Copies between the user records and the kernel's: 0 or -EFAULT. */
int get_timespec64(struct timespec64 *ts, const struct timespec __user *uts);
int put_timespec64(const struct timespec64 *ts, struct timespec __user *uts);
int get_itimerspec64(struct itimerspec64 *it, const struct itimerspec __user *uit);
int put_itimerspec64(const struct itimerspec64 *it, struct itimerspec __user *uit);
int compat_get_timespec64(struct timespec64 *ts, const struct compat_timespec __user *cts);
int compat_put_timespec64(const struct timespec64 *ts, struct compat_timespec __user *cts);
int get_compat_itimerspec64(struct itimerspec64 *its, const struct compat_itimerspec __user *uits);
int put_compat_itimerspec64(const struct itimerspec64 *its, struct compat_itimerspec __user *uits);

/* Sets the wall clock and/or the zone from kernel copies (either may be null). */
int do_sys_settimeofday64(const struct timespec64 *tv, const struct timezone *tz);
struct timex;
long sys_gettimeofday(struct timeval __user *tv, struct timezone __user *tz);
long sys_settimeofday(struct timeval __user *tv, struct timezone __user *tz);
long sys_adjtimex(struct timex __user *txc_p);
long sys_nanosleep(struct timespec __user *rqtp, struct timespec __user *rmtp);
long sys_clock_settime(const clockid_t which_clock, const struct timespec __user *tp);
long sys_clock_gettime(const clockid_t which_clock, struct timespec __user *tp);
long sys_clock_getres(const clockid_t which_clock, struct timespec __user *tp);
long sys_clock_adjtime(const clockid_t which_clock, struct timex __user *utx);
long sys_clock_nanosleep(const clockid_t which_clock, int flags, const struct timespec __user *rqtp,
			 struct timespec __user *rmtp);
struct sigevent;
struct itimerval;
long sys_timer_create(const clockid_t which_clock, struct sigevent __user *timer_event_spec,
		      timer_t __user *created_timer_id);
long sys_timer_settime(timer_t timer_id, int flags, const struct itimerspec __user *new_setting,
		       struct itimerspec __user *old_setting);
long sys_timer_gettime(timer_t timer_id, struct itimerspec __user *setting);
long sys_timer_getoverrun(timer_t timer_id);
long sys_timer_delete(timer_t timer_id);
long sys_getitimer(int which, struct itimerval __user *value);
long sys_setitimer(int which, struct itimerval __user *value, struct itimerval __user *ovalue);
/* Arms the CPU-time timer of task's group to expire after seconds of CPU time: 0 or an error. */
struct task_struct;
int update_rlimit_cpu(struct task_struct *task, unsigned long rlim_new);
__END_DECLS

#endif
