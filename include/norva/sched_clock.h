/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The scheduler clock: fast, monotonic nanoseconds since the counter
 * started, not steered by NTP, readable from any context without a lock.
 * Timer drivers register their counter at boot; the fastest one wins.
 */
#ifndef _NORVA_SCHED_CLOCK_H
#define _NORVA_SCHED_CLOCK_H

#include <norva/compiler.h>
#include <norva/types.h>

/* One conversion record: ns = epoch_ns + ((read() - epoch_cyc) & mask) * mult >> shift. */
struct clock_read_data {
	u64 epoch_ns;
	u64 epoch_cyc;
	u64 sched_clock_mask;
	u64 (*read_sched_clock)(void);
	u32 mult;
	u32 shift;
};

__BEGIN_DECLS
/* Nanoseconds since the counter started; 0 before any counter is registered. */
unsigned long long sched_clock(void);
/* Boot only, interrupts off: a counter of bits width at rate Hz; slower ones are ignored. */
void sched_clock_register(u64 (*read)(void), int bits, unsigned long rate);
/* After the timer drivers ran: the tick fallback and the refresh timer. */
void generic_sched_clock_init(void);
/* System suspend and resume, interrupts off: the clock stands still meanwhile. */
int sched_clock_suspend(void);
void sched_clock_resume(void);
__END_DECLS

#endif /* _NORVA_SCHED_CLOCK_H */
