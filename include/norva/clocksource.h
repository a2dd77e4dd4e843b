/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Clocksources: free-running counters that timekeeping reads between
 * ticks. Registration links a driver's (usually static) clocksource into a
 * list ordered by rating; the best one, or the one named by the
 * "clocksource=" option, is handed to timekeeping once booting is done.
 * No watchdog exists: clocksources are never checked against each other.
 */
#ifndef _NORVA_CLOCKSOURCE_H
#define _NORVA_CLOCKSOURCE_H

#include <norva/compiler.h>
#include <norva/math64.h>
#include <norva/types.h>

struct module;

/* Architecture data: whether user-space time reading may use the counter. */
struct arch_clocksource_data {
	bool vdso_direct;
};

struct clocksource {
	u64 (*read)(struct clocksource *cs);
	u64 mask;		/* width of the counter */
	u32 mult;		/* ns = (cycles * mult) >> shift */
	u32 shift;
	u64 max_idle_ns;	/* longest time between reads: half the overflow limit */
	u32 maxadj;		/* largest change timekeeping may make to mult: 11 % */
	struct arch_clocksource_data archdata;
	u64 max_cycles;		/* largest delta that converts without overflow */
	const char *name;
	struct list_head list;
	int rating;		/* higher is better */
	int (*enable)(struct clocksource *cs);
	void (*disable)(struct clocksource *cs);
	unsigned long flags;
	void (*suspend)(struct clocksource *cs);
	void (*resume)(struct clocksource *cs);
	void (*mark_unstable)(struct clocksource *cs);
	void (*tick_stable)(struct clocksource *cs);
	struct module *owner;
};

#define CS_FLAG_CONTINUOUS 0x01	/* runs continuously; becomes HRES_VALID */
#define CS_FLAG_HRES_VALID 0x20		/* usable with a one-shot tick */
#define CS_FLAG_UNSTABLE 0x40		/* known bad (consulted by the override only) */
#define CS_FLAG_SUSPEND_NONSTOP 0x80	/* counts through system suspend */

/* A mask of the low bits bits of a counter. */
#define CLOCKSOURCE_MASK(bits) ((u64)((bits) < 64 ? ((1ULL << (bits)) - 1) : ~0ULL))

/* The length of the override name, terminator included. */
#define CS_NAME_LEN 32

/* Nanoseconds of a cycle count; cycles must stay within max_cycles. */
static inline s64 clocksource_cyc2ns(u64 cycles, u32 mult, u32 shift)
{
	return (s64)((cycles * mult) >> shift);
}

__BEGIN_DECLS
/* Registers cs counting freq units of scale Hz (freq 0: cs brings mult and shift). */
int __clocksource_register_scale(struct clocksource *cs, u32 scale, u32 freq);
/* Computes mult, shift, maxadj, max_cycles and max_idle_ns for freq units of scale Hz. */
void __clocksource_update_freq_scale(struct clocksource *cs, u32 scale, u32 freq);
/* 0, or -EBUSY when cs is current and nothing can replace it. */
int clocksource_unregister(struct clocksource *cs);
void clocksource_change_rating(struct clocksource *cs, int rating);
/* The largest shift whose mult converts maxsec seconds of from-Hz cycles to to-Hz in 64 bits. */
void clocks_calc_mult_shift(u32 *mult, u32 *shift, u32 from, u32 to, u32 maxsec);
/* Half the ns that max_cycles (stored if asked) convert to without overflow. */
u64 clocks_calc_max_nsecs(u32 mult, u32 shift, u32 maxadj, u64 mask, u64 *max_cycles);
void clocksource_suspend(void);
void clocksource_resume(void);
void clocksource_start_suspend_timing(struct clocksource *cs, u64 start_cycles);
u64 clocksource_stop_suspend_timing(struct clocksource *cs, u64 cycle_now);
/* No watchdog exists: these do nothing. */
void clocksource_mark_unstable(struct clocksource *cs);
void clocksource_touch_watchdog(void);
/* The tick counter as a clocksource: the fallback and the one at boot. */
struct clocksource *clocksource_default_clock(void);
int register_refined_jiffies(long cycles_per_second);
/* The texts of clocksource0's current_clocksource, unbind_clocksource and available_clocksource. */
ssize_t current_clocksource_show(char *buf);
ssize_t current_clocksource_store(const char *buf, size_t count);
ssize_t unbind_clocksource_store(const char *buf, size_t count);
ssize_t available_clocksource_show(char *buf);
__END_DECLS

static inline int clocksource_register_hz(struct clocksource *cs, u32 hz)
{
	return __clocksource_register_scale(cs, 1, hz);
}

#endif
