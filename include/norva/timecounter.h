/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Nanosecond time on a free-running device counter: a timecounter keeps
 * a 64-bit time that goes on increasing across counter wraps, with the
 * fraction of a nanosecond carried between reads.
 */
#ifndef _NORVA_TIMECOUNTER_H
#define _NORVA_TIMECOUNTER_H

#include <norva/compiler.h>
#include <norva/types.h>

/* The device counter, supplied by its driver. */
struct cyclecounter {
	u64 (*read)(const struct cyclecounter *cc);
	u64 mask;	/* width mask of the counter */
	u32 mult;	/* ns = (cycles * mult) >> shift */
	u32 shift;
};

struct timecounter {
	const struct cyclecounter *cc;
	u64 cycle_last;	/* counter at the last update */
	u64 nsec;	/* time at cycle_last */
	u64 mask;	/* 2^shift - 1: the fraction bits kept in frac */
	u64 frac;	/* fraction of a ns, in units of 2^-shift ns */
};

/* ns of a cycle count, remainder carried in *frac (units 2^-shift ns). */
static inline u64 cyclecounter_cyc2ns(const struct cyclecounter *cc, u64 cycles, u64 mask,
				      u64 *frac)
{
	u64 ns = cycles * cc->mult + *frac;

	*frac = ns & mask;
	return ns >> cc->shift;
}

__BEGIN_DECLS
/* Starts tc at start_tstamp ns from the counter's present value. */
void timecounter_init(struct timecounter *tc, const struct cyclecounter *cc, u64 start_tstamp);
/* Accumulates the cycles since the last update; call more often than the counter wraps. */
u64 timecounter_read(struct timecounter *tc);
/* The time of a counter stamp near the last update, before or after it. */
u64 timecounter_cyc2time(const struct timecounter *tc, u64 cycle_tstamp);
__END_DECLS

#endif
