// SPDX-License-Identifier: GPL-2.0
// The tick counter seen as a clocksource: the only one at early boot and
// the fallback when no hardware counter exists.
#include <norva/clocksource.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/init.h>
#include <norva/jiffies.h>
#include <norva/math64.h>
#include <norva/seqlock.h>

#include "tick-internal.h"

namespace {

// One tick in ns, scaled by 2^JIFFIES_SHIFT: small enough that a 32-bit
// count of ticks times the multiplier never overflows 64 bits.
constexpr u32 JIFFIES_SHIFT = 8;
constexpr u32 NSEC_PER_JIFFY = TICK_NSEC;

u64 jiffies_read(struct clocksource *cs)
{
	return (u64)(u32)jiffies;
}

struct clocksource clocksource_jiffies = {
	.read = jiffies_read,
	.mask = CLOCKSOURCE_MASK(32),
	.mult = NSEC_PER_JIFFY << JIFFIES_SHIFT,
	.shift = JIFFIES_SHIFT,
	.name = "jiffies",
	.rating = 1,
};

struct clocksource refined_jiffies;

int __init init_jiffies_clocksource(void)
{
	return __clocksource_register_scale(&clocksource_jiffies, 1, 0);
}
core_initcall(init_jiffies_clocksource);

} // namespace

/* Guards jiffies_64 (and tick_next_period): the do-timer CPU writes under it. */
DEFINE_SEQLOCK(jiffies_lock);

/* Both halves of jiffies_64 from the same tick: retried while a tick writes. */
extern "C" u64 get_jiffies_64(void)
{
	unsigned int seq;
	u64 ret;

	do {
		seq = read_seqbegin(&jiffies_lock);
		ret = jiffies_64;
	} while (read_seqretry(&jiffies_lock, seq));
	return ret;
}
EXPORT_SYMBOL(get_jiffies_64);

extern "C" struct clocksource *clocksource_default_clock(void)
{
	return &clocksource_jiffies;
}

// A jiffies clocksource for a tick timer that does not run at exactly HZ:
// the multiplier is corrected for the ticks the timer really makes.
extern "C" int register_refined_jiffies(long cycles_per_second)
{
	u64 nsec_per_tick, shift_hz;
	long cycles_per_tick;

	cycles_per_tick = (cycles_per_second + HZ / 2) / HZ;
	// Below half a cycle a tick the timer cannot make ticks at all.
	if (cycles_per_tick <= 0)
		return -EINVAL;

	refined_jiffies = clocksource_jiffies;
	refined_jiffies.name = "refined-jiffies";
	refined_jiffies.rating++;

	shift_hz = div_u64(((u64)cycles_per_second << 8) + cycles_per_tick / 2, cycles_per_tick);
	nsec_per_tick = div_u64(((u64)NSEC_PER_SEC << 8) + (u32)shift_hz / 2, (u32)shift_hz);
	refined_jiffies.mult = ((u32)nsec_per_tick) << JIFFIES_SHIFT;

	__clocksource_register_scale(&refined_jiffies, 1, 0);
	return 0;
}
