/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The NTP clock discipline: the length of each tick the timekeeping core
 * accumulates, the once-a-second phase, adjtime and leap-second work, and
 * the processing of adjtimex requests. Every entry point except the RTC
 * work is called with the timekeeper's lock held.
 */
#ifndef _NORVA_TIMEX_H
#define _NORVA_TIMEX_H

#include <norva/compiler.h>
#include <norva/ktime.h>
#include <norva/time64.h>
#include <norva/types.h>
#include <uapi/norva/timex.h>

/* Fixed-point scale of the tick length and frequency: 2^32. */
#define NTP_SCALE_SHIFT		32
/* Ticks a second of the kernel clock. */
#define NTP_INTERVAL_FREQ	250
#define NTP_INTERVAL_LENGTH	(NSEC_PER_SEC / NTP_INTERVAL_FREQ)

#define SHIFT_PLL	2	/* PLL loop gain */
#define SHIFT_FLL	2	/* FLL loop gain */
#define MAXTC		10	/* largest time constant */
#define MINSEC		256	/* the FLL may be used from this many s between updates */
#define MAXSEC		2048	/* and is used above this many */
#define MAXPHASE	500000000L	/* largest phase offset accepted (ns) */
#define MAXFREQ		500000	/* largest frequency correction (ns/s) */
#define MAXFREQ_SCALED	((s64)MAXFREQ << NTP_SCALE_SHIFT)
#define NTP_PHASE_LIMIT	16000000L	/* largest maximum error (us) */
#define MAX_TICKADJ	500L	/* largest adjtime slew (us/s) */
#define MAX_TICKADJ_SCALED \
	((s64)(MAX_TICKADJ * NSEC_PER_USEC / NTP_INTERVAL_FREQ) << NTP_SCALE_SHIFT)
/* ppm scaled by 2^16 to ns/s scaled by 2^32, and back. */
#define PPM_SCALE		((s64)NSEC_PER_USEC << (NTP_SCALE_SHIFT - 16))
#define PPM_SCALE_INV_SHIFT	19
#define PPM_SCALE_INV		34359739LL
#define MAXTAI			100000

__BEGIN_DECLS
extern long tick_usec;
extern unsigned long tick_nsec;

void ntp_init(void);
void ntp_clear(void);
u64 ntp_tick_length(void);
ktime_t ntp_get_next_leap(void);
int second_overflow(time64_t secs);
int __do_adjtimex(struct timex *txc, const struct timespec64 *ts, s32 *time_tai);
/*
 * After an adjtimex request, outside the timekeeper's lock: while the clock
 * is synchronised, start the periodic write of the time into the RTC.
 */
void ntp_notify_cmos_timer(void);
__END_DECLS

#endif /* _NORVA_TIMEX_H */
