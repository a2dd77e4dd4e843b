/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Timekeeping: the system clocks (real, monotonic, raw, boot and TAI time)
 * kept from the current clocksource, advanced by the tick and steered by
 * NTP. Writers serialise on the timekeeper's lock with interrupts off;
 * readers never lock: the sequence-count readers retry while a writer is
 * active, the fast readers (suffix _fast_ns) never wait and may be called
 * from any context, including one that interrupted a writer.
 */
#ifndef _NORVA_TIMEKEEPING_H
#define _NORVA_TIMEKEEPING_H

#include <norva/compiler.h>
#include <norva/ktime.h>
#include <norva/time64.h>
#include <norva/types.h>

struct clocksource;
struct notifier_block;
struct timex;

/* The offsets from monotonic time that ktime_get_with_offset adds. */
enum tk_offsets {
	TK_OFFS_REAL,
	TK_OFFS_BOOT,
	TK_OFFS_TAI,
	TK_OFFS_MAX,
};

/* Real and raw time and the change counts, all taken at one counter reading. */
struct system_time_snapshot {
	u64 cycles;
	ktime_t real;
	ktime_t raw;
	unsigned int clock_was_set_seq;
	u8 cs_was_changed_seq;
};

/* A reading of a system counter, captured by a device driver. */
struct system_counterval_t {
	u64 cycles;
	struct clocksource *cs;
};

/* A device's time and the system times of the same instant. */
struct system_device_crosststamp {
	ktime_t device;
	ktime_t sys_realtime;
	ktime_t sys_monoraw;
};

__BEGIN_DECLS
/* Start-up, interrupts off: the persistent clock, the jiffies clocksource. */
void timekeeping_init(void);

/* The tick (caller holds jiffies_lock for writing): advances jiffies_64. */
void do_timer(unsigned long ticks);
/* The tick: accumulates the time elapsed on the clocksource. */
void update_wall_time(void);

/* Makes clock the timekeeping clocksource: 0, or -1 when it did not take over. */
int timekeeping_notify(struct clocksource *clock);
/* Sets real time: 0, or -EINVAL for an invalid time or one before boot. */
int do_settimeofday64(const struct timespec64 *ts);
/* Adds the time zone offset to real time when the zone is not UTC. */
void timekeeping_warp_clock(void);
/* The adjtimex request: the clock state, -EINVAL or -EPERM. */
int do_adjtimex(struct timex *txc);
/* Whether the current clocksource can drive a one-shot tick. */
bool timekeeping_valid_for_hres(void);
/* The longest the current clocksource can go unread, in ns. */
u64 timekeeping_max_deferment(void);
/* Called at every update with (clock was set, timekeeper); called once at registration. */
int pvclock_gtod_register_notifier(struct notifier_block *nb);
int pvclock_gtod_unregister_notifier(struct notifier_block *nb);

/* The persistent clock and the RTC keep local time, not UTC. */
extern int persistent_clock_is_local;

/* The readers: sequence-count protected; must not interrupt a writer. */
ktime_t ktime_get(void);
ktime_t ktime_get_with_offset(enum tk_offsets offs);
ktime_t ktime_get_coarse_with_offset(enum tk_offsets offs);
ktime_t ktime_mono_to_any(ktime_t tmono, enum tk_offsets offs);
ktime_t ktime_get_raw(void);
u32 ktime_get_resolution_ns(void);
void ktime_get_ts64(struct timespec64 *ts);
void ktime_get_real_ts64(struct timespec64 *ts);
void ktime_get_raw_ts64(struct timespec64 *ts);
void ktime_get_coarse_real_ts64(struct timespec64 *ts);
void ktime_get_coarse_ts64(struct timespec64 *ts);
time64_t ktime_get_seconds(void);
time64_t ktime_get_real_seconds(void);
/* Only for a caller holding the timekeeper's lock. */
time64_t __ktime_get_real_seconds(void);
/* The real time at which the system booted. */
void getboottime64(struct timespec64 *ts);
/* For high-resolution timers: monotonic now; offsets refreshed when *cwsseq is stale. */
ktime_t ktime_get_update_offsets_now(unsigned int *cwsseq, ktime_t *offs_real,
				     ktime_t *offs_boot, ktime_t *offs_tai);
void ktime_get_snapshot(struct system_time_snapshot *systime_snapshot);
/* 0, the callback's error, -ENODEV (foreign counter), -EINVAL or -EOVERFLOW. */
int get_device_system_crosststamp(int (*get_time_fn)(ktime_t *device_time,
						      struct system_counterval_t *system_counterval,
						      void *ctx),
				  void *ctx, struct system_time_snapshot *history_begin,
				  struct system_device_crosststamp *xtstamp);

/* The fast readers: any context; may step back by one update. */
u64 ktime_get_mono_fast_ns(void);
u64 ktime_get_raw_fast_ns(void);
u64 ktime_get_boot_fast_ns(void);
u64 ktime_get_real_fast_ns(void);

/*
 * System suspend and resume, interrupts off on the last CPU: the sleep is
 * measured by a counter that runs through suspend, else by the persistent
 * clock, else injected later by the RTC class.
 */
int timekeeping_suspend(void);
void timekeeping_resume(void);
/* The RTC class's measurement of the sleep: real and boot time move on by delta. */
void timekeeping_inject_sleeptime64(const struct timespec64 *delta);
/* Whether the RTC class should leave the resume (sleep already injected) and the suspend alone. */
bool timekeeping_rtc_skipresume(void);
bool timekeeping_rtc_skipsuspend(void);

/* The raw counter for the random-number generator; 0 without a clocksource. */
unsigned long random_get_entropy_fallback(void);
__END_DECLS

static inline ktime_t ktime_get_real(void) { return ktime_get_with_offset(TK_OFFS_REAL); }
static inline ktime_t ktime_get_boottime(void) { return ktime_get_with_offset(TK_OFFS_BOOT); }
static inline ktime_t ktime_get_clocktai(void) { return ktime_get_with_offset(TK_OFFS_TAI); }
static inline ktime_t ktime_get_coarse_real(void) { return ktime_get_coarse_with_offset(TK_OFFS_REAL); }
static inline ktime_t ktime_get_coarse_boottime(void) { return ktime_get_coarse_with_offset(TK_OFFS_BOOT); }
static inline ktime_t ktime_get_coarse_clocktai(void) { return ktime_get_coarse_with_offset(TK_OFFS_TAI); }
static inline ktime_t ktime_mono_to_real(ktime_t mono) { return ktime_mono_to_any(mono, TK_OFFS_REAL); }
static inline u64 ktime_get_ns(void) { return (u64)ktime_get(); }
static inline u64 ktime_get_real_ns(void) { return (u64)ktime_get_real(); }
static inline u64 ktime_get_boot_ns(void) { return (u64)ktime_get_boottime(); }
static inline u64 ktime_get_tai_ns(void) { return (u64)ktime_get_clocktai(); }
static inline u64 ktime_get_raw_ns(void) { return (u64)ktime_get_raw(); }

#endif /* _NORVA_TIMEKEEPING_H */
