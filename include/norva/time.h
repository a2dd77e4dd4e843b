/* SPDX-License-Identifier: GPL-2.0 */
/* Time values, their user-space forms and the calendar conversions. */
#ifndef _NORVA_TIME_H
#define _NORVA_TIME_H

#include <norva/time64.h>
#include <uapi/norva/time.h>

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
__END_DECLS

#endif
