/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The timekeeper's state, for the timekeeping core, the user-space time
 * page (update_vsyscall) and the tests; and the latch sequence count that
 * the fast readers and the scheduler clock share.
 */
#ifndef _KERNEL_TIME_TIMEKEEPING_INTERNAL_H
#define _KERNEL_TIME_TIMEKEEPING_INTERNAL_H

#include <norva/compiler.h>
#include <norva/ktime.h>
#include <norva/seqlock.h>
#include <norva/spinlock_types.h>
#include <norva/time64.h>
#include <norva/types.h>

struct clocksource;

/* How one clocksource reading becomes time: ns = (delta * mult + xtime_nsec) >> shift. */
struct tk_read_base {
	struct clocksource *clock;
	u64 mask;
	u64 cycle_last;		/* counter at the last accumulation */
	u32 mult;		/* NTP-steered for tkr_mono, the clocksource's for tkr_raw */
	u32 shift;
	u64 xtime_nsec;		/* ns within the second, << shift */
	ktime_t base;		/* monotonic (raw) ns at the last update, less xtime_nsec */
	u64 base_real;		/* base + offs_real, for the fast real-time reader */
};

struct timekeeper {
	struct tk_read_base tkr_mono;
	struct tk_read_base tkr_raw;
	u64 xtime_sec;			/* real seconds since 1970 */
	unsigned long ktime_sec;	/* monotonic seconds */
	struct timespec64 wall_to_monotonic;	/* real + this = monotonic */
	ktime_t offs_real;		/* -wall_to_monotonic */
	ktime_t offs_boot;		/* time spent suspended */
	ktime_t offs_tai;		/* offs_real + tai_offset s */
	s32 tai_offset;
	unsigned int clock_was_set_seq;
	u8 cs_was_changed_seq;
	ktime_t next_leap_ktime;	/* monotonic; KTIME_MAX when none */
	u64 raw_sec;
	u64 cycle_interval;		/* cycles of one NTP interval */
	u64 xtime_interval;		/* its shifted ns at the current mult */
	s64 xtime_remainder;		/* shifted ns the rounding of cycle_interval loses */
	u64 raw_interval;
	u64 ntp_tick;			/* NTP's tick, shifted ns << ntp_error_shift */
	s64 ntp_error;			/* NTP time less clock time, NTP-scaled */
	u32 ntp_error_shift;
	u32 ntp_err_mult;		/* 1 while mult is raised to catch up with NTP */
	u32 skip_second_overflow;	/* the next second was already handed to NTP */
};

/*
 * A latch: two copies of the data; readers pick the copy the low bit of
 * the count selects, so a reader never waits for the writer, which always
 * writes the copy no reader uses.
 */
static inline unsigned int raw_read_seqcount_latch(const seqcount_t *s)
{
	unsigned int seq = READ_ONCE(s->sequence);

	smp_rmb();
	return seq;
}

static inline void raw_write_seqcount_latch(seqcount_t *s)
{
	smp_wmb();
	WRITE_ONCE(s->sequence, s->sequence + 1);
	smp_wmb();
}

/* Cycles elapsed since last on a counter of the given mask (wrap-safe). */
static inline u64 clocksource_delta(u64 now, u64 last, u64 mask)
{
	return (now - last) & mask;
}

/*
 * The timekeeper's state and updates, shared by the timekeeping core and
 * its suspend and resume (timekeeping_suspend.cpp).
 */
namespace timekeeping_core {

/* The actions of timekeeping_update. */
constexpr unsigned int TK_UPD_CLEAR_NTP = 1;	/* zero ntp_error, reset NTP */
constexpr unsigned int TK_UPD_MIRROR = 2;	/* copy the live timekeeper to the shadow */
constexpr unsigned int TK_UPD_CLOCK_SET = 4;	/* the clock was set */
constexpr unsigned int TK_UPD_ALL = TK_UPD_CLEAR_NTP | TK_UPD_MIRROR | TK_UPD_CLOCK_SET;

struct tk_core_t {
	seqcount_t seq;
	struct timekeeper timekeeper;
};

/* The timekeeper, written under timekeeper_lock inside tk_core.seq. */
extern tk_core_t tk_core;
extern raw_spinlock_t timekeeper_lock;
/* The persistent clock has reported a time. */
extern bool persistent_clock_exists;
/* Set between timekeeping_suspend and timekeeping_resume. */
extern int timekeeping_suspended;

u64 tk_clock_read(const struct tk_read_base *tkr);
struct timespec64 tk_xtime(const struct timekeeper *tk);
/* Accumulates the cycles since the last update into the timekeeper. */
void timekeeping_forward_now(struct timekeeper *tk);
/* Publishes tk (TK_UPD_* actions); the caller holds the lock and the write section. */
void timekeeping_update(struct timekeeper *tk, unsigned int action);
/* Freezes the fast readers at the current time, reading a stand-in clock. */
void halt_fast_timekeeper(const struct timekeeper *tk);
/* Adds delta of sleep to real and boot time. */
void __timekeeping_inject_sleeptime(struct timekeeper *tk, const struct timespec64 *delta);
/* Tells those that follow clock changes that the clock was set. */
void notify_clock_was_set(void);

} // namespace timekeeping_core

__BEGIN_DECLS
/* Counts one sleep in the histogram of sleep lengths and reports it. */
void tk_debug_account_sleep_time(const struct timespec64 *t);
/* The text of the debugfs file "sleep_time" (the file: timekeeping_debugfs.cpp). */
struct seq_file;
int tk_debug_sleep_time_show(struct seq_file *s, void *data);
/*
 * Publishes tk to the user-space time page; with interrupts off, must not
 * sleep. Provided by the user-space time page (vdso).
 */
void update_vsyscall(struct timekeeper *tk);
__END_DECLS

#endif /* _KERNEL_TIME_TIMEKEEPING_INTERNAL_H */
