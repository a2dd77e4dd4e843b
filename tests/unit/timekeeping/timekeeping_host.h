// The timekeeping services as the host tests see them, with host types of
// the kernel's layout, and the kernel-side fixture's plain records.
#ifndef TIMEKEEPING_HOST_H
#define TIMEKEEPING_HOST_H

#ifdef __KERNEL__
#include <norva/types.h>
typedef s64 tkh_s64;
typedef u64 tkh_u64;
#else
#include <cstddef>
#include <cstdint>
typedef int64_t tkh_s64 __attribute__((aligned(8)));
typedef uint64_t tkh_u64 __attribute__((aligned(8)));
#endif

// The fields of the last timekeeper published to the user-space time page.
struct tk_published {
	unsigned int mult, raw_mult, shift;
	int tai_offset;
	unsigned int cs_was_changed_seq;
	tkh_u64 cycle_interval;
	tkh_s64 ntp_error;
	tkh_s64 next_leap_ktime;
	tkh_s64 offs_real;
	unsigned int publications;
};

struct tk_adjtimex_request {
	unsigned int modes;
	long offset, freq;
	int status;
	long constant, tick;
	long time_sec, time_usec;
};

struct tk_adjtimex_answer {
	int result;
	long offset, freq;
	int status;
	int tai;
	long time_sec, time_usec;
};

#ifndef __KERNEL__
struct timespec64;
struct clocksource;
struct notifier_block;

struct system_time_snapshot {
	tkh_u64 cycles;
	tkh_s64 real;
	tkh_s64 raw;
	unsigned int clock_was_set_seq;
	uint8_t cs_was_changed_seq;
};
struct system_counterval_t {
	tkh_u64 cycles;
	clocksource *cs;
};
struct system_device_crosststamp {
	tkh_s64 device, sys_realtime, sys_monoraw;
};

enum tk_offsets { TK_OFFS_REAL, TK_OFFS_BOOT, TK_OFFS_TAI, TK_OFFS_MAX };

extern "C" {
struct tk_published fixture_published(void);
struct tk_adjtimex_answer fixture_do_adjtimex(const struct tk_adjtimex_request *req);
void fixture_sched_clock_register(uint64_t (*read)(void), int bits, unsigned long rate);
size_t fixture_sleep_time_text(char *buf, size_t size);
int timekeeping_suspend(void);
void timekeeping_resume(void);
void timekeeping_inject_sleeptime64(const timespec64 *delta);
bool timekeeping_rtc_skipresume(void);
bool timekeeping_rtc_skipsuspend(void);

void timekeeping_init(void);
void do_timer(unsigned long ticks);
void update_wall_time(void);
int timekeeping_notify(clocksource *clock);
int do_settimeofday64(const timespec64 *ts);
bool timekeeping_valid_for_hres(void);
uint64_t timekeeping_max_deferment(void);
int pvclock_gtod_register_notifier(notifier_block *nb);
int pvclock_gtod_unregister_notifier(notifier_block *nb);
int64_t ktime_get(void);
int64_t ktime_get_with_offset(enum tk_offsets offs);
int64_t ktime_get_coarse_with_offset(enum tk_offsets offs);
int64_t ktime_mono_to_any(int64_t tmono, enum tk_offsets offs);
int64_t ktime_get_raw(void);
uint32_t ktime_get_resolution_ns(void);
void ktime_get_ts64(timespec64 *ts);
void ktime_get_real_ts64(timespec64 *ts);
void ktime_get_raw_ts64(timespec64 *ts);
void ktime_get_coarse_real_ts64(timespec64 *ts);
void ktime_get_coarse_ts64(timespec64 *ts);
int64_t ktime_get_seconds(void);
int64_t ktime_get_real_seconds(void);
void getboottime64(timespec64 *ts);
int64_t ktime_get_update_offsets_now(unsigned int *cwsseq, int64_t *offs_real, int64_t *offs_boot,
				     int64_t *offs_tai);
void ktime_get_snapshot(system_time_snapshot *snap);
int get_device_system_crosststamp(int (*get_time_fn)(int64_t *device_time,
						      system_counterval_t *counterval, void *ctx),
				  void *ctx, system_time_snapshot *history_begin,
				  system_device_crosststamp *xtstamp);
uint64_t ktime_get_mono_fast_ns(void);
uint64_t ktime_get_raw_fast_ns(void);
uint64_t ktime_get_boot_fast_ns(void);
uint64_t ktime_get_real_fast_ns(void);
unsigned long random_get_entropy_fallback(void);
unsigned long long sched_clock(void);
}
#endif

#endif
