/* SPDX-License-Identifier: GPL-2.0 */
/* The kernel's 64-bit time values and their arithmetic. */
#ifndef _NORVA_TIME64_H
#define _NORVA_TIME64_H

#include <norva/compiler.h>
#include <norva/ktime.h>
#include <norva/types.h>

#define MSEC_PER_SEC 1000L
#define USEC_PER_MSEC 1000L
#define NSEC_PER_USEC 1000L
#define NSEC_PER_MSEC 1000000L
#define USEC_PER_SEC 1000000L
#define NSEC_PER_SEC 1000000000L
#define FSEC_PER_SEC 1000000000000000LL

#define TIME64_MAX ((s64)~((u64)1 << 63))
#define TIME64_MIN (-TIME64_MAX - 1)

/*
 * The latest second settimeofday accepts: the last whole second of a
 * ktime_t less 30 years of 365 days, so uptime can still be added.
 */
#define TIME_UPTIME_SEC_MAX (30LL * 365 * 24 * 3600)
#define TIME_SETTOD_SEC_MAX (KTIME_SEC_MAX - TIME_UPTIME_SEC_MAX)

struct timespec64 {
	time64_t tv_sec;	/* seconds */
	long tv_nsec;		/* nanoseconds, 0..999,999,999 when normalised */
};

struct itimerspec64 {
	struct timespec64 it_interval;
	struct timespec64 it_value;
};

__BEGIN_DECLS
/* Stores sec and nsec with nsec brought into 0..999,999,999. */
void set_normalized_timespec64(struct timespec64 *ts, time64_t sec, s64 nsec);
/* Splits signed nanoseconds; the remainder is never negative. */
struct timespec64 ns_to_timespec64(s64 nsec);
/* Sum that saturates at the largest (or smallest) representable time. */
struct timespec64 timespec64_add_safe(struct timespec64 lhs, struct timespec64 rhs);
/* Seconds since 1970-01-01 00:00:00 UTC of a broken-down date (month 1-12). */
time64_t mktime64(unsigned int year, unsigned int mon, unsigned int day, unsigned int hour,
		  unsigned int min, unsigned int sec);
__END_DECLS

static inline int timespec64_equal(const struct timespec64 *a, const struct timespec64 *b)
{
	return a->tv_sec == b->tv_sec && a->tv_nsec == b->tv_nsec;
}

/* Negative, zero or positive as lhs is before, at or after rhs. */
static inline int timespec64_compare(const struct timespec64 *lhs, const struct timespec64 *rhs)
{
	if (lhs->tv_sec < rhs->tv_sec)
		return -1;
	if (lhs->tv_sec > rhs->tv_sec)
		return 1;
	return lhs->tv_nsec - rhs->tv_nsec;
}

/* A time of day: seconds not negative, nanoseconds normalised. */
static inline bool timespec64_valid(const struct timespec64 *ts)
{
	return ts->tv_sec >= 0 && (unsigned long)ts->tv_nsec < NSEC_PER_SEC;
}

/* A time the wall clock may be set to. */
static inline bool timespec64_valid_settod(const struct timespec64 *ts)
{
	return timespec64_valid(ts) && ts->tv_sec < TIME_SETTOD_SEC_MAX;
}

static inline struct timespec64 timespec64_add(struct timespec64 lhs, struct timespec64 rhs)
{
	struct timespec64 ts;
	set_normalized_timespec64(&ts, lhs.tv_sec + rhs.tv_sec, (s64)lhs.tv_nsec + rhs.tv_nsec);
	return ts;
}

static inline struct timespec64 timespec64_sub(struct timespec64 lhs, struct timespec64 rhs)
{
	struct timespec64 ts;
	set_normalized_timespec64(&ts, lhs.tv_sec - rhs.tv_sec, (s64)lhs.tv_nsec - rhs.tv_nsec);
	return ts;
}

/* Nanoseconds of a time, saturating at the ktime_t limits. */
static inline s64 timespec64_to_ns(const struct timespec64 *ts)
{
	if (ts->tv_sec >= KTIME_SEC_MAX)
		return KTIME_MAX;
	if (ts->tv_sec <= KTIME_SEC_MIN)
		return KTIME_MIN;
	return ts->tv_sec * NSEC_PER_SEC + ts->tv_nsec;
}

#endif
