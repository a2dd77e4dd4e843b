/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The tick counter and its conversions. The tick runs at 250 Hz (4 ms a
 * jiffy); user space counts CPU time in clock ticks of 100 a second.
 * Conversions never fail: they round as documented and saturate.
 */
#ifndef _NORVA_JIFFIES_H
#define _NORVA_JIFFIES_H

#include <norva/compiler.h>
#include <norva/limits.h>
#include <norva/time.h>
#include <norva/types.h>

#define HZ 250
#define USER_HZ 100
#define TICK_NSEC (NSEC_PER_SEC / HZ)		/* 4,000,000 */
#define TICK_USEC (USEC_PER_SEC / HZ)		/* 4,000 */

/* The low word starts 300 s before its wrap so that wrap bugs show early. */
#define INITIAL_JIFFIES ((unsigned long)(unsigned int)(-300 * HZ))

/*
 * The largest usable time-out, about 49.7 days: the conversions saturate
 * here, and wrap-around comparisons stay sound below it.
 */
#define MAX_JIFFY_OFFSET ((LONG_MAX >> 1) - 1)	/* 0x3FFFFFFE */
/*
 * The seconds at which the timespec and timeval conversions saturate: the
 * whole seconds of MAX_JIFFY_OFFSET jiffies, 4,294,967.
 */
#define MAX_SEC_IN_JIFFIES 4294967UL

__BEGIN_DECLS
/* jiffies is the low word of jiffies_64 (the same storage). */
extern u64 jiffies_64;
extern volatile unsigned long jiffies;
/* jiffies_64 read whole (its two words change together only under jiffies_lock). */
u64 get_jiffies_64(void);

unsigned int jiffies_to_msecs(const unsigned long j);
unsigned int jiffies_to_usecs(const unsigned long j);
unsigned long __msecs_to_jiffies(const unsigned int m);
unsigned long __usecs_to_jiffies(const unsigned int u);
unsigned long timespec64_to_jiffies(const struct timespec64 *value);
void jiffies_to_timespec64(const unsigned long jiffies, struct timespec64 *value);
unsigned long timeval_to_jiffies(const struct timeval *value);
void jiffies_to_timeval(const unsigned long jiffies, struct timeval *value);
clock_t jiffies_to_clock_t(unsigned long x);
unsigned long clock_t_to_jiffies(unsigned long x);
u64 jiffies_64_to_clock_t(u64 x);
u64 nsec_to_clock_t(u64 x);
u64 jiffies64_to_nsecs(u64 j);
u64 nsecs_to_jiffies64(u64 n);
unsigned long nsecs_to_jiffies(u64 n);
__END_DECLS

/* Wrap-around comparisons: a is after b when (b - a) is negative. */
#define time_after(a, b) ((long)((b) - (a)) < 0)
#define time_before(a, b) time_after(b, a)
#define time_after_eq(a, b) ((long)((a) - (b)) >= 0)
#define time_before_eq(a, b) time_after_eq(b, a)
#define time_after64(a, b) ((s64)((b) - (a)) < 0)
#define time_before64(a, b) time_after64(b, a)
#define time_after_eq64(a, b) ((s64)((a) - (b)) >= 0)
#define time_before_eq64(a, b) time_after_eq64(b, a)

/* Milliseconds rounded up to jiffies. */
static inline unsigned long msecs_to_jiffies(const unsigned int m) { return __msecs_to_jiffies(m); }
/* Microseconds rounded up to jiffies. */
static inline unsigned long usecs_to_jiffies(const unsigned int u) { return __usecs_to_jiffies(u); }

#endif
