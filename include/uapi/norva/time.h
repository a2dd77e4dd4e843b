/* SPDX-License-Identifier: GPL-2.0 WITH user-space exception */
/*
 * Time records as user space sees them on this 32-bit ABI: every field is a
 * 32-bit little-endian word, so seconds end in January 2038.
 */
#ifndef _UAPI_NORVA_TIME_H
#define _UAPI_NORVA_TIME_H

typedef long __kernel_old_time_t;
typedef long __kernel_suseconds_t;

struct timespec {
	__kernel_old_time_t tv_sec;	/* seconds */
	long tv_nsec;			/* nanoseconds */
};

struct timeval {
	__kernel_old_time_t tv_sec;	/* seconds */
	__kernel_suseconds_t tv_usec;	/* microseconds */
};

struct itimerspec {
	struct timespec it_interval;	/* period */
	struct timespec it_value;	/* first expiry */
};

struct timezone {
	int tz_minuteswest;		/* minutes west of Greenwich */
	int tz_dsttime;			/* stored and returned only */
};

/* Clock ids. */
#define CLOCK_REALTIME 0
#define CLOCK_MONOTONIC 1
#define CLOCK_PROCESS_CPUTIME_ID 2
#define CLOCK_THREAD_CPUTIME_ID 3
#define CLOCK_MONOTONIC_RAW 4
#define CLOCK_REALTIME_COARSE 5
#define CLOCK_MONOTONIC_COARSE 6
#define CLOCK_BOOTTIME 7
#define CLOCK_REALTIME_ALARM 8
#define CLOCK_BOOTTIME_ALARM 9
#define CLOCK_SGI_CYCLE 10 /* never supported */
#define CLOCK_TAI 11
#define MAX_CLOCKS 16

/* clock_nanosleep and timer_settime: the time is absolute. */
#define TIMER_ABSTIME 0x01

/* Interval timers. */
#define ITIMER_REAL 0
#define ITIMER_VIRTUAL 1
#define ITIMER_PROF 2

struct itimerval {
	struct timeval it_interval;	/* period */
	struct timeval it_value;	/* first expiry */
};

#ifdef __cplusplus
static_assert(sizeof(struct itimerval) == 16 && __builtin_offsetof(struct itimerval, it_value) == 8);
static_assert(sizeof(long) == 4, "the user time records are 32-bit words");
static_assert(sizeof(struct timespec) == 8 && __builtin_offsetof(struct timespec, tv_nsec) == 4);
static_assert(sizeof(struct timeval) == 8 && __builtin_offsetof(struct timeval, tv_usec) == 4);
static_assert(sizeof(struct itimerspec) == 16 && __builtin_offsetof(struct itimerspec, it_value) == 8);
static_assert(sizeof(struct timezone) == 8 && __builtin_offsetof(struct timezone, tz_dsttime) == 4);
#endif

#endif
