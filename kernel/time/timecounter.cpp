// SPDX-License-Identifier: GPL-2.0
// Nanosecond time on a device counter, across counter wraps.
#include <norva/export.h>
#include <norva/timecounter.h>

extern "C" void timecounter_init(struct timecounter *tc, const struct cyclecounter *cc,
				 u64 start_tstamp)
{
	tc->cc = cc;
	tc->cycle_last = cc->read(cc);
	tc->nsec = start_tstamp;
	tc->mask = (1ULL << cc->shift) - 1;
	tc->frac = 0;
}
EXPORT_SYMBOL_GPL(timecounter_init);

extern "C" u64 timecounter_read(struct timecounter *tc)
{
	const struct cyclecounter *cc = tc->cc;
	u64 now = cc->read(cc);
	u64 delta = (now - tc->cycle_last) & cc->mask;

	tc->cycle_last = now;
	tc->nsec += cyclecounter_cyc2ns(cc, delta, tc->mask, &tc->frac);
	return tc->nsec;
}
EXPORT_SYMBOL_GPL(timecounter_read);

extern "C" u64 timecounter_cyc2time(const struct timecounter *tc, u64 cycle_tstamp)
{
	const struct cyclecounter *cc = tc->cc;
	u64 delta = (cycle_tstamp - tc->cycle_last) & cc->mask;
	u64 frac = tc->frac;

	// More than half the counter's range ahead means the stamp lies behind
	// the last update: count back, taking off the fraction already carried.
	if (delta > cc->mask / 2) {
		delta = (tc->cycle_last - cycle_tstamp) & cc->mask;
		return tc->nsec - ((delta * cc->mult - frac) >> cc->shift);
	}
	return tc->nsec + cyclecounter_cyc2ns(cc, delta, tc->mask, &frac);
}
EXPORT_SYMBOL_GPL(timecounter_cyc2time);
