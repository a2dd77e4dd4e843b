// SPDX-License-Identifier: GPL-2.0
/*
 * The timekeeping core: real, monotonic, raw, boot and TAI time from the
 * current clocksource. The tick accumulates elapsed cycles into shifted
 * nanoseconds on a shadow copy, steering its own multiplier to follow the
 * tick length NTP asks for, and publishes the result with one copy inside
 * the tk_core write section. Readers retry on its sequence count; the fast
 * readers use two latched copies of the read bases instead. System suspend
 * and resume are in timekeeping_suspend.cpp.
 */
#define pr_fmt(fmt) "timekeeping: " fmt

#include <clocksource/time.h>

#include <norva/bug.h>
#include <norva/capability.h>
#include <norva/clocksource.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/hrtimer.h>
#include <norva/init.h>
#include <norva/irqflags.h>
#include <norva/jiffies.h>
#include <norva/kernel.h>
#include <norva/log2.h>
#include <norva/math64.h>
#include <norva/module.h>
#include <norva/notifier.h>
#include <norva/printk.h>
#include <norva/sched/loadavg.h>
#include <norva/sched_clock.h>
#include <norva/seqlock.h>
#include <norva/spinlock.h>
#include <norva/stop_machine.h>
#include <norva/string.h>
#include <norva/time.h>
#include <norva/timekeeping.h>
#include <norva/timex.h>

#include "tick-internal.h"
#include "timekeeping_internal.h"

extern "C" {
/* Set by the first settimeofday that warps the clock: the RTC keeps local time. */
int persistent_clock_is_local;
}

namespace timekeeping_core {

enum timekeeping_adv_mode {
	TK_ADV_TICK,	/* from the tick: only when a whole interval passed */
	TK_ADV_FREQ,	/* after a frequency change: always */
};

/* The adjtimex mode bit that keeps a single-shot adjustment read-only. */
constexpr unsigned int ADJ_OFFSET_READONLY = 0x2000;

struct tk_fast {
	seqcount_t seq;
	struct tk_read_base base[2];
};

tk_core_t tk_core;
struct timekeeper shadow_timekeeper;
DEFINE_RAW_SPINLOCK(timekeeper_lock);
tk_fast tk_fast_mono;
tk_fast tk_fast_raw;
struct notifier_block *pvclock_gtod_chain;
bool persistent_clock_exists;
int timekeeping_suspended;

/* While suspended the fast readers read this stand-in, frozen at suspend. */
u64 cycles_at_suspend;

u64 dummy_clock_read(struct clocksource *cs)
{
	return cycles_at_suspend;
}

struct clocksource dummy_clock = {
	.read = dummy_clock_read,
	.name = "dummy clock",
};
struct tk_read_base tkr_dummy;

u64 tk_clock_read(const struct tk_read_base *tkr)
{
	struct clocksource *clock = READ_ONCE(tkr->clock);

	return clock->read(clock);
}

/* Shifted-out nanoseconds since the last update, plus the stored fraction. */
u64 timekeeping_delta_to_ns(const struct tk_read_base *tkr, u64 delta)
{
	return (delta * tkr->mult + tkr->xtime_nsec) >> tkr->shift;
}

u64 timekeeping_get_ns(const struct tk_read_base *tkr)
{
	u64 delta = clocksource_delta(tk_clock_read(tkr), tkr->cycle_last, tkr->mask);

	return timekeeping_delta_to_ns(tkr, delta);
}

u64 timekeeping_cycles_to_ns(const struct tk_read_base *tkr, u64 cycles)
{
	return timekeeping_delta_to_ns(tkr, clocksource_delta(cycles, tkr->cycle_last, tkr->mask));
}

/* floor(log2(v)), -1 for 0. */
int floor_log2(u64 v)
{
	return v ? ilog2(v) : -1;
}

struct timespec64 tk_xtime(const struct timekeeper *tk)
{
	struct timespec64 ts;

	ts.tv_sec = (time64_t)tk->xtime_sec;
	ts.tv_nsec = (long)(tk->tkr_mono.xtime_nsec >> tk->tkr_mono.shift);
	return ts;
}

void tk_normalize_xtime(struct timekeeper *tk)
{
	while (tk->tkr_mono.xtime_nsec >= ((u64)NSEC_PER_SEC << tk->tkr_mono.shift)) {
		tk->tkr_mono.xtime_nsec -= (u64)NSEC_PER_SEC << tk->tkr_mono.shift;
		tk->xtime_sec++;
	}
	while (tk->tkr_raw.xtime_nsec >= ((u64)NSEC_PER_SEC << tk->tkr_raw.shift)) {
		tk->tkr_raw.xtime_nsec -= (u64)NSEC_PER_SEC << tk->tkr_raw.shift;
		tk->raw_sec++;
	}
}

void tk_set_xtime(struct timekeeper *tk, const struct timespec64 *ts)
{
	tk->xtime_sec = (u64)ts->tv_sec;
	tk->tkr_mono.xtime_nsec = (u64)ts->tv_nsec << tk->tkr_mono.shift;
}

void tk_xtime_add(struct timekeeper *tk, const struct timespec64 *ts)
{
	tk->xtime_sec += (u64)ts->tv_sec;
	tk->tkr_mono.xtime_nsec += (u64)ts->tv_nsec << tk->tkr_mono.shift;
	tk_normalize_xtime(tk);
}

ktime_t timespec64_to_ktime(struct timespec64 ts)
{
	return timespec64_to_ns(&ts);
}

void tk_set_wall_to_mono(struct timekeeper *tk, struct timespec64 wtm)
{
	struct timespec64 tmp;

	// offs_real must always mirror wall_to_monotonic.
	set_normalized_timespec64(&tmp, -tk->wall_to_monotonic.tv_sec, -(s64)tk->wall_to_monotonic.tv_nsec);
	WARN_ON_ONCE(tk->offs_real != timespec64_to_ktime(tmp));
	tk->wall_to_monotonic = wtm;
	set_normalized_timespec64(&tmp, -wtm.tv_sec, -(s64)wtm.tv_nsec);
	tk->offs_real = timespec64_to_ktime(tmp);
	tk->offs_tai = tk->offs_real + (ktime_t)tk->tai_offset * NSEC_PER_SEC;
}

void __timekeeping_set_tai_offset(struct timekeeper *tk, s32 tai_offset)
{
	tk->tai_offset = tai_offset;
	tk->offs_tai = tk->offs_real + (ktime_t)tai_offset * NSEC_PER_SEC;
}

/* Makes clock the clocksource of tk and derives the interval values. */
void tk_setup_internals(struct timekeeper *tk, struct clocksource *clock)
{
	struct clocksource *old_clock;
	u64 interval, ntpinterval, tmp;

	++tk->cs_was_changed_seq;
	old_clock = tk->tkr_mono.clock;
	tk->tkr_mono.clock = clock;
	tk->tkr_mono.mask = clock->mask;
	tk->tkr_mono.cycle_last = tk_clock_read(&tk->tkr_mono);
	tk->tkr_raw.clock = clock;
	tk->tkr_raw.mask = clock->mask;
	tk->tkr_raw.cycle_last = tk->tkr_mono.cycle_last;

	// The cycles of one NTP interval, rounded to the nearest.
	ntpinterval = (u64)NTP_INTERVAL_LENGTH << clock->shift;
	tmp = div_u64(ntpinterval + clock->mult / 2, clock->mult);
	interval = tmp ? tmp : 1;
	tk->cycle_interval = interval;
	tk->xtime_interval = interval * clock->mult;
	tk->xtime_remainder = (s64)(ntpinterval - tk->xtime_interval);
	tk->raw_interval = interval * clock->mult;

	// Keep the fractions of a second when the new clock scales differently.
	if (old_clock) {
		int shift_change = (int)clock->shift - (int)old_clock->shift;

		if (shift_change < 0) {
			tk->tkr_mono.xtime_nsec >>= -shift_change;
			tk->tkr_raw.xtime_nsec >>= -shift_change;
		} else {
			tk->tkr_mono.xtime_nsec <<= shift_change;
			tk->tkr_raw.xtime_nsec <<= shift_change;
		}
	}
	tk->tkr_mono.shift = clock->shift;
	tk->tkr_raw.shift = clock->shift;

	tk->ntp_error = 0;
	tk->ntp_error_shift = NTP_SCALE_SHIFT - clock->shift;
	tk->ntp_tick = ntpinterval << tk->ntp_error_shift;
	tk->tkr_mono.mult = clock->mult;
	tk->tkr_raw.mult = clock->mult;
	tk->ntp_err_mult = 0;
	tk->skip_second_overflow = 0;
}

/* Accumulates the cycles since the last update without waiting for a tick. */
void timekeeping_forward_now(struct timekeeper *tk)
{
	u64 cycle_now = tk_clock_read(&tk->tkr_mono);
	u64 delta = clocksource_delta(cycle_now, tk->tkr_mono.cycle_last, tk->tkr_mono.mask);

	tk->tkr_mono.cycle_last = cycle_now;
	tk->tkr_raw.cycle_last = cycle_now;
	tk->tkr_mono.xtime_nsec += delta * tk->tkr_mono.mult;
	tk->tkr_raw.xtime_nsec += delta * tk->tkr_raw.mult;
	tk_normalize_xtime(tk);
}

void tk_update_leap_state(struct timekeeper *tk)
{
	tk->next_leap_ktime = ntp_get_next_leap();
	if (tk->next_leap_ktime != KTIME_MAX)
		tk->next_leap_ktime -= tk->offs_real;
}

void tk_update_ktime_data(struct timekeeper *tk)
{
	u64 seconds = tk->xtime_sec + (u64)tk->wall_to_monotonic.tv_sec;
	u32 nsec = (u32)tk->wall_to_monotonic.tv_nsec;

	tk->tkr_mono.base = (ktime_t)(seconds * NSEC_PER_SEC + nsec);
	// The seconds-only reader counts a second once the fraction completes it.
	nsec += (u32)(tk->tkr_mono.xtime_nsec >> tk->tkr_mono.shift);
	if (nsec >= NSEC_PER_SEC)
		seconds++;
	tk->ktime_sec = (unsigned long)seconds;
	tk->tkr_raw.base = (ktime_t)(tk->raw_sec * NSEC_PER_SEC);
}

void update_fast_timekeeper(const struct tk_read_base *tkr, tk_fast *tkf)
{
	raw_write_seqcount_latch(&tkf->seq);
	tkf->base[0] = *tkr;
	raw_write_seqcount_latch(&tkf->seq);
	tkf->base[1] = *tkr;
}

void pvclock_gtod_notify(struct timekeeper *tk, bool was_set)
{
	for (struct notifier_block *nb = pvclock_gtod_chain; nb; nb = nb->next)
		nb->notifier_call(nb, was_set, tk);
}

/* Publishes tk (inside the write section) to readers, listeners and the fast copies. */
void timekeeping_update(struct timekeeper *tk, unsigned int action)
{
	if (action & TK_UPD_CLEAR_NTP) {
		tk->ntp_error = 0;
		ntp_clear();
	}
	tk_update_leap_state(tk);
	tk_update_ktime_data(tk);

	update_vsyscall(tk);
	pvclock_gtod_notify(tk, action & TK_UPD_CLOCK_SET);

	tk->tkr_mono.base_real = (u64)(tk->tkr_mono.base + tk->offs_real);
	update_fast_timekeeper(&tk->tkr_mono, &tk_fast_mono);
	update_fast_timekeeper(&tk->tkr_raw, &tk_fast_raw);

	if (action & TK_UPD_CLOCK_SET)
		tk->clock_was_set_seq++;
	// Last, so that nothing done after it is lost to the next tick.
	if (action & TK_UPD_MIRROR)
		memcpy(&shadow_timekeeper, &tk_core.timekeeper, sizeof(tk_core.timekeeper));
}

void notify_clock_was_set(void)
{
	clock_was_set();
}

/* Carries whole seconds into xtime_sec, letting NTP process each one. */
unsigned int accumulate_nsecs_to_secs(struct timekeeper *tk)
{
	u64 nsecps = (u64)NSEC_PER_SEC << tk->tkr_mono.shift;
	unsigned int clock_set = 0;

	while (tk->tkr_mono.xtime_nsec >= nsecps) {
		int leap;

		tk->tkr_mono.xtime_nsec -= nsecps;
		tk->xtime_sec++;

		// A second the multiplier adjustment stepped back over was
		// already reported to NTP.
		if (unlikely(tk->skip_second_overflow)) {
			tk->skip_second_overflow = 0;
			continue;
		}

		leap = second_overflow((time64_t)tk->xtime_sec);
		if (unlikely(leap)) {
			struct timespec64 ts = {.tv_sec = leap, .tv_nsec = 0};

			tk->xtime_sec += (u64)(s64)leap;
			tk_set_wall_to_mono(tk, timespec64_sub(tk->wall_to_monotonic, ts));
			__timekeeping_set_tai_offset(tk, tk->tai_offset - leap);
			clock_set = TK_UPD_CLOCK_SET;
		}
	}
	return clock_set;
}

/* Consumes one chunk of cycle_interval << shift cycles, if offset holds it. */
u64 logarithmic_accumulation(struct timekeeper *tk, u64 offset, unsigned int shift,
			     unsigned int *clock_set)
{
	u64 interval = tk->cycle_interval << shift;
	u64 snsec_per_sec;

	if (offset < interval)
		return offset;

	offset -= interval;
	tk->tkr_mono.cycle_last += interval;
	tk->tkr_raw.cycle_last += interval;

	tk->tkr_mono.xtime_nsec += tk->xtime_interval << shift;
	*clock_set |= accumulate_nsecs_to_secs(tk);

	tk->tkr_raw.xtime_nsec += tk->raw_interval << shift;
	snsec_per_sec = (u64)NSEC_PER_SEC << tk->tkr_raw.shift;
	while (tk->tkr_raw.xtime_nsec >= snsec_per_sec) {
		tk->tkr_raw.xtime_nsec -= snsec_per_sec;
		tk->raw_sec++;
	}

	// What NTP wanted this chunk to last, less what the clock counted;
	// unsigned arithmetic wraps like the signed error it feeds.
	u64 error = (u64)tk->ntp_error;
	error += tk->ntp_tick << shift;
	error -= (tk->xtime_interval + (u64)tk->xtime_remainder) << (tk->ntp_error_shift + shift);
	tk->ntp_error = (s64)error;

	return offset;
}

/* Changes mult by mult_adj so that time already elapsed in this interval stays put. */
void timekeeping_apply_adjustment(struct timekeeper *tk, s64 offset, s32 mult_adj)
{
	s64 interval = (s64)tk->cycle_interval;

	if (mult_adj == 0) {
		return;
	} else if (mult_adj == -1) {
		interval = -interval;
		offset = -offset;
	} else if (mult_adj != 1) {
		interval *= mult_adj;
		offset *= mult_adj;
	}

	if (mult_adj > 0 && tk->tkr_mono.mult + (u32)mult_adj < (u32)mult_adj) {
		WARN_ON_ONCE(1);
		return;
	}

	tk->tkr_mono.mult += (u32)mult_adj;
	tk->xtime_interval += (u64)interval;
	tk->tkr_mono.xtime_nsec -= (u64)offset;
}

void timekeeping_adjust(struct timekeeper *tk, s64 offset)
{
	u64 ntp_tl = ntp_tick_length();
	u32 mult;

	// Divide only when NTP changed the tick length.
	if (likely(tk->ntp_tick == ntp_tl)) {
		mult = tk->tkr_mono.mult - tk->ntp_err_mult;
	} else {
		tk->ntp_tick = ntp_tl;
		mult = (u32)div64_u64((tk->ntp_tick >> tk->ntp_error_shift) - (u64)tk->xtime_remainder,
				      tk->cycle_interval);
	}

	// Run a little fast while the clock lags NTP.
	tk->ntp_err_mult = tk->ntp_error > 0 ? 1 : 0;
	mult += tk->ntp_err_mult;

	timekeeping_apply_adjustment(tk, offset, (s32)(mult - tk->tkr_mono.mult));

	struct clocksource *clock = tk->tkr_mono.clock;
	if (unlikely(clock->maxadj &&
		     (abs((s64)tk->tkr_mono.mult - (s64)clock->mult) > (s64)clock->maxadj))) {
		printk_once(KERN_WARNING "Adjusting %s more than 11%% (%ld vs %ld)\n", clock->name,
			    (long)tk->tkr_mono.mult, (long)(clock->mult + clock->maxadj));
	}

	// The adjustment may have moved the fraction below zero: borrow a
	// second that NTP has already seen.
	if (unlikely((s64)tk->tkr_mono.xtime_nsec < 0)) {
		tk->tkr_mono.xtime_nsec += (u64)NSEC_PER_SEC << tk->tkr_mono.shift;
		tk->xtime_sec--;
		tk->skip_second_overflow = 1;
	}
}

void timekeeping_advance(enum timekeeping_adv_mode mode)
{
	struct timekeeper *real_tk = &tk_core.timekeeper;
	struct timekeeper *tk = &shadow_timekeeper;
	unsigned int clock_set = 0;
	unsigned long flags;
	u64 offset;
	int shift, maxshift;

	raw_spin_lock_irqsave(&timekeeper_lock, flags);

	if (unlikely(timekeeping_suspended))
		goto out;

	offset = clocksource_delta(tk_clock_read(&tk->tkr_mono), tk->tkr_mono.cycle_last,
				   tk->tkr_mono.mask);
	if (offset < real_tk->cycle_interval && mode == TK_ADV_TICK)
		goto out;

	// A long tickless stretch goes in power-of-two chunks, largest first,
	// as large as the NTP error arithmetic allows.
	shift = floor_log2(offset) - floor_log2(tk->cycle_interval);
	shift = max(0, shift);
	maxshift = (64 - (floor_log2(ntp_tick_length()) + 1)) - 1;
	shift = min(shift, maxshift);
	while (offset >= tk->cycle_interval) {
		offset = logarithmic_accumulation(tk, offset, (unsigned int)shift, &clock_set);
		if (offset < tk->cycle_interval << shift)
			shift--;
	}

	timekeeping_adjust(tk, (s64)offset);
	clock_set |= accumulate_nsecs_to_secs(tk);

	write_seqcount_begin(&tk_core.seq);
	timekeeping_update(tk, clock_set);
	memcpy(real_tk, tk, sizeof(*tk));
	write_seqcount_end(&tk_core.seq);
out:
	raw_spin_unlock_irqrestore(&timekeeper_lock, flags);
	// The tick runs in interrupt context: listeners are told later.
	if (clock_set)
		clock_was_set_delayed();
}

int change_clocksource(void *data)
{
	struct timekeeper *tk = &tk_core.timekeeper;
	struct clocksource *new_clock = (struct clocksource *)data;
	unsigned long flags;

	raw_spin_lock_irqsave(&timekeeper_lock, flags);
	write_seqcount_begin(&tk_core.seq);

	timekeeping_forward_now(tk);
	// A built-in clocksource has no owner to pin.
	if (!new_clock->owner || (try_module_get && try_module_get(new_clock->owner))) {
		if (!new_clock->enable || new_clock->enable(new_clock) == 0) {
			struct clocksource *old = tk->tkr_mono.clock;

			tk_setup_internals(tk, new_clock);
			if (old->disable)
				old->disable(old);
			if (old->owner && module_put)
				module_put(old->owner);
		} else if (new_clock->owner && module_put) {
			module_put(new_clock->owner);
		}
	}
	timekeeping_update(tk, TK_UPD_ALL);

	write_seqcount_end(&tk_core.seq);
	raw_spin_unlock_irqrestore(&timekeeper_lock, flags);
	return 0;
}

/* Whether ts may become real time: not negative, normalised, far from the ktime limit. */
bool valid_settod(const struct timespec64 *ts)
{
	return timespec64_valid_settod(ts);
}

/* Adds ts to real time, keeping monotonic time. */
int __timekeeping_inject_offset(struct timekeeper *tk, const struct timespec64 *ts)
{
	struct timespec64 tmp;

	timekeeping_forward_now(tk);
	tmp = timespec64_add(tk_xtime(tk), *ts);
	if (timespec64_compare(&tk->wall_to_monotonic, ts) > 0 || !valid_settod(&tmp))
		return -EINVAL;
	tk_xtime_add(tk, ts);
	tk_set_wall_to_mono(tk, timespec64_sub(tk->wall_to_monotonic, *ts));
	return 0;
}

int timekeeping_inject_offset(const struct timespec64 *ts)
{
	struct timekeeper *tk = &tk_core.timekeeper;
	unsigned long flags;
	int ret;

	if (ts->tv_nsec < 0 || ts->tv_nsec >= NSEC_PER_SEC)
		return -EINVAL;

	raw_spin_lock_irqsave(&timekeeper_lock, flags);
	write_seqcount_begin(&tk_core.seq);
	ret = __timekeeping_inject_offset(tk, ts);
	// Published even on failure: time was forwarded.
	timekeeping_update(tk, TK_UPD_ALL);
	write_seqcount_end(&tk_core.seq);
	raw_spin_unlock_irqrestore(&timekeeper_lock, flags);

	notify_clock_was_set();
	return ret;
}

/* The checks of an adjtimex request before anything changes. */
int timekeeping_validate_timex(const struct timex *txc)
{
	bool may_set_time = capable(CAP_SYS_TIME);

	if (txc->modes & ADJ_ADJTIME) {
		// Single-shot adjustments come only with the offset bit.
		if (!(txc->modes & ADJ_OFFSET))
			return -EINVAL;
		if (!(txc->modes & ADJ_OFFSET_READONLY) && !may_set_time)
			return -EPERM;
	} else {
		if (txc->modes && !may_set_time)
			return -EPERM;
		if ((txc->modes & ADJ_TICK) && (txc->tick < 9000 || txc->tick > 11000))
			return -EINVAL;
	}

	if (txc->modes & ADJ_SETOFFSET) {
		if (!may_set_time)
			return -EPERM;
		if (txc->time.tv_usec < 0)
			return -EINVAL;
		if (txc->modes & ADJ_NANO) {
			if (txc->time.tv_usec >= NSEC_PER_SEC)
				return -EINVAL;
		} else if (txc->time.tv_usec >= USEC_PER_SEC) {
			return -EINVAL;
		}
	}
	return 0;
}

/* Evaluates read on the live timekeeper until no writer interfered. */
template <typename Read>
auto tk_read(Read read)
{
	const struct timekeeper *tk = &tk_core.timekeeper;
	unsigned int seq;
	decltype(read(tk)) value;

	do {
		seq = read_seqcount_begin(&tk_core.seq);
		value = read(tk);
	} while (read_seqcount_retry(&tk_core.seq, seq));
	return value;
}

struct timespec64 normalized(time64_t sec, s64 nsec)
{
	struct timespec64 ts;

	set_normalized_timespec64(&ts, sec, nsec);
	return ts;
}

u64 fast_read(tk_fast *tkf, bool real)
{
	const struct tk_read_base *tkr;
	unsigned int seq;
	u64 now;

	do {
		seq = raw_read_seqcount_latch(&tkf->seq);
		tkr = tkf->base + (seq & 1);
		now = (real ? tkr->base_real : (u64)tkr->base) + timekeeping_get_ns(tkr);
	} while (read_seqcount_retry(&tkf->seq, seq));
	return now;
}

ktime_t tk_offset(const struct timekeeper *tk, enum tk_offsets offs)
{
	switch (offs) {
	case TK_OFFS_REAL:
		return tk->offs_real;
	case TK_OFFS_BOOT:
		return tk->offs_boot;
	case TK_OFFS_TAI:
		return tk->offs_tai;
	default:
		return 0;
	}
}

/* a * mul / div with a 96-bit intermediate product. */
u64 mul_u64_u32_div(u64 a, u32 mul, u32 div)
{
	u64 hi = (a >> 32) * mul;
	u64 lo = (a & 0xffffffffULL) * mul;
	u32 rem;

	hi += lo >> 32;
	lo &= 0xffffffffULL;
	u64 q_hi = div_u64_rem(hi, div, &rem);
	u64 q_lo = div_u64(((u64)rem << 32) | lo, div);
	return (q_hi << 32) + q_lo;
}

/* Whether test lies strictly between before and after, allowing one counter wrap. */
bool cycle_between(u64 before, u64 test, u64 after)
{
	if (test > before && test < after)
		return true;
	if (test < before && before > after)
		return true;
	return false;
}

/* base * mult / div without overflow; -EOVERFLOW when the parts do not fit. */
int scale64_check_overflow(u64 mult, u64 div, u64 *base)
{
	u64 tmp, rem;

	tmp = div64_u64_rem(*base, div, &rem);
	if (((int)sizeof(u64) * 8 - floor_log2(mult) - 1 < floor_log2(tmp) + 1 && tmp) ||
	    ((int)sizeof(u64) * 8 - floor_log2(mult) - 1 < floor_log2(rem) + 1 && rem))
		return -EOVERFLOW;
	tmp *= mult;
	rem = div64_u64(rem * mult, div);
	*base = tmp + rem;
	return 0;
}

/* Interpolates the system times of cycles from the history to the interval start. */
int adjust_historical_crosststamp(struct system_time_snapshot *history, u64 partial_history_cycles,
				  u64 total_history_cycles, bool discontinuity,
				  struct system_device_crosststamp *ts)
{
	struct timekeeper *tk = &tk_core.timekeeper;
	u64 corr_raw, corr_real;
	bool interp_forward;
	int ret;

	if (total_history_cycles == 0 || partial_history_cycles == 0)
		return 0;

	// From the nearer end.
	interp_forward = partial_history_cycles > total_history_cycles / 2;
	partial_history_cycles = interp_forward ? total_history_cycles - partial_history_cycles
						: partial_history_cycles;

	corr_raw = (u64)(ts->sys_monoraw - history->raw);
	ret = scale64_check_overflow(partial_history_cycles, total_history_cycles, &corr_raw);
	if (ret)
		return ret;

	// The clock was set meanwhile: derive the real-time share from the raw one.
	if (discontinuity) {
		corr_real = mul_u64_u32_div(corr_raw, tk->tkr_mono.mult, tk->tkr_raw.mult);
	} else {
		corr_real = (u64)(ts->sys_realtime - history->real);
		ret = scale64_check_overflow(partial_history_cycles, total_history_cycles, &corr_real);
		if (ret)
			return ret;
	}

	if (interp_forward) {
		ts->sys_monoraw = history->raw + (ktime_t)corr_raw;
		ts->sys_realtime = history->real + (ktime_t)corr_real;
	} else {
		ts->sys_monoraw -= (ktime_t)corr_raw;
		ts->sys_realtime -= (ktime_t)corr_real;
	}
	return 0;
}

/* Points the fast readers at the time of this moment until resume. */
void halt_fast_timekeeper(const struct timekeeper *tk)
{
	const struct tk_read_base *tkr = &tk->tkr_mono;

	tkr_dummy = *tkr;
	cycles_at_suspend = tk_clock_read(tkr);
	tkr_dummy.clock = &dummy_clock;
	tkr_dummy.base_real = (u64)(tkr->base + tk->offs_real);
	update_fast_timekeeper(&tkr_dummy, &tk_fast_mono);

	tkr = &tk->tkr_raw;
	tkr_dummy = *tkr;
	tkr_dummy.clock = &dummy_clock;
	update_fast_timekeeper(&tkr_dummy, &tk_fast_raw);
}

/* A sleep length: not negative, normalised, within a ktime_t. */
bool timespec64_valid_strict(const struct timespec64 *ts)
{
	return timespec64_valid(ts) && ts->tv_sec < KTIME_SEC_MAX;
}

/* Real and boot time move on by the sleep; monotonic time does not. */
void __timekeeping_inject_sleeptime(struct timekeeper *tk, const struct timespec64 *delta)
{
	if (!timespec64_valid_strict(delta)) {
		printk_deferred(KERN_WARNING "__timekeeping_inject_sleeptime: Invalid sleep delta value!\n");
		return;
	}
	tk_xtime_add(tk, delta);
	tk_set_wall_to_mono(tk, timespec64_sub(tk->wall_to_monotonic, *delta));
	tk->offs_boot += timespec64_to_ktime(*delta);
	tk_debug_account_sleep_time(delta);
}

void read_persistent_wall_and_boot_offset(struct timespec64 *wall_time,
					  struct timespec64 *boot_offset)
{
	read_persistent_clock64(wall_time);
	*boot_offset = ns_to_timespec64((s64)sched_clock());
}

} // namespace timekeeping_core

using namespace timekeeping_core;

extern "C" void __init timekeeping_init(void)
{
	struct timekeeper *tk = &tk_core.timekeeper;
	struct clocksource *clock;
	unsigned long flags;
	struct timespec64 wall_time, boot_offset, wall_to_mono;

	read_persistent_wall_and_boot_offset(&wall_time, &boot_offset);
	if (timespec64_valid_settod(&wall_time) && timespec64_to_ns(&wall_time) > 0) {
		persistent_clock_exists = true;
	} else if (timespec64_to_ns(&wall_time) != 0) {
		pr_warn("Persistent clock returned invalid value");
		wall_time = {0, 0};
	}

	// Monotonic time starts at the scheduler clock, unless that would put boot before 1970.
	if (timespec64_compare(&wall_time, &boot_offset) < 0)
		boot_offset = {0, 0};
	wall_to_mono = timespec64_sub(boot_offset, wall_time);

	raw_spin_lock_irqsave(&timekeeper_lock, flags);
	write_seqcount_begin(&tk_core.seq);
	ntp_init();

	clock = clocksource_default_clock();
	if (clock->enable)
		clock->enable(clock);
	tk_setup_internals(tk, clock);

	tk_set_xtime(tk, &wall_time);
	tk->raw_sec = 0;
	tk->tkr_raw.xtime_nsec = 0;
	tk_set_wall_to_mono(tk, wall_to_mono);
	timekeeping_update(tk, TK_UPD_MIRROR | TK_UPD_CLOCK_SET);

	write_seqcount_end(&tk_core.seq);
	raw_spin_unlock_irqrestore(&timekeeper_lock, flags);
}

extern "C" void do_timer(unsigned long ticks)
{
	jiffies_64 += ticks;
	calc_global_load(ticks);
}

extern "C" void update_wall_time(void)
{
	timekeeping_advance(TK_ADV_TICK);
}

extern "C" int timekeeping_notify(struct clocksource *clock)
{
	struct timekeeper *tk = &tk_core.timekeeper;

	if (tk->tkr_mono.clock == clock)
		return 0;
	stop_machine(change_clocksource, clock, NULL);
	tick_clock_notify();
	return tk->tkr_mono.clock == clock ? 0 : -1;
}

extern "C" int do_settimeofday64(const struct timespec64 *ts)
{
	struct timekeeper *tk = &tk_core.timekeeper;
	struct timespec64 ts_delta, xt;
	unsigned long flags;
	int ret = 0;

	if (!timespec64_valid_settod(ts))
		return -EINVAL;

	raw_spin_lock_irqsave(&timekeeper_lock, flags);
	write_seqcount_begin(&tk_core.seq);

	timekeeping_forward_now(tk);
	xt = tk_xtime(tk);
	set_normalized_timespec64(&ts_delta, ts->tv_sec - xt.tv_sec, (s64)ts->tv_nsec - xt.tv_nsec);

	// The new real time would lie before boot.
	if (timespec64_compare(&tk->wall_to_monotonic, &ts_delta) > 0) {
		ret = -EINVAL;
	} else {
		tk_set_wall_to_mono(tk, timespec64_sub(tk->wall_to_monotonic, ts_delta));
		tk_set_xtime(tk, ts);
	}

	// Refused or not, the time was forwarded: NTP is reset, and the
	// clock-set count and the listeners hear of it.
	timekeeping_update(tk, TK_UPD_ALL);
	write_seqcount_end(&tk_core.seq);
	raw_spin_unlock_irqrestore(&timekeeper_lock, flags);

	notify_clock_was_set();
	return ret;
}
EXPORT_SYMBOL(do_settimeofday64);

extern "C" void timekeeping_warp_clock(void)
{
	if (sys_tz.tz_minuteswest != 0) {
		struct timespec64 adjust;

		persistent_clock_is_local = 1;
		adjust.tv_sec = (time64_t)sys_tz.tz_minuteswest * 60;
		adjust.tv_nsec = 0;
		timekeeping_inject_offset(&adjust);
	}
}

extern "C" int do_adjtimex(struct timex *txc)
{
	struct timekeeper *tk = &tk_core.timekeeper;
	struct timespec64 ts;
	unsigned long flags;
	s32 orig_tai, tai;
	int ret;

	ret = timekeeping_validate_timex(txc);
	if (ret)
		return ret;

	if (txc->modes & ADJ_SETOFFSET) {
		struct timespec64 delta;

		delta.tv_sec = txc->time.tv_sec;
		delta.tv_nsec = txc->time.tv_usec;
		if (!(txc->modes & ADJ_NANO))
			delta.tv_nsec *= 1000;
		ret = timekeeping_inject_offset(&delta);
		if (ret)
			return ret;
	}

	ktime_get_real_ts64(&ts);

	raw_spin_lock_irqsave(&timekeeper_lock, flags);
	write_seqcount_begin(&tk_core.seq);

	orig_tai = tai = tk->tai_offset;
	ret = __do_adjtimex(txc, &ts, &tai);
	if (tai != orig_tai) {
		__timekeeping_set_tai_offset(tk, tai);
		timekeeping_update(tk, TK_UPD_MIRROR | TK_UPD_CLOCK_SET);
	}
	tk_update_leap_state(tk);

	write_seqcount_end(&tk_core.seq);
	raw_spin_unlock_irqrestore(&timekeeper_lock, flags);

	// The new multiplier applies before the caller reads the clock again.
	if (txc->modes & (ADJ_FREQUENCY | ADJ_TICK))
		timekeeping_advance(TK_ADV_FREQ);
	if (tai != orig_tai)
		notify_clock_was_set();
	ntp_notify_cmos_timer();
	return ret;
}

extern "C" bool timekeeping_valid_for_hres(void)
{
	return tk_read([](const struct timekeeper *tk) {
		return (tk->tkr_mono.clock->flags & CS_FLAG_HRES_VALID) != 0;
	});
}

extern "C" u64 timekeeping_max_deferment(void)
{
	return tk_read([](const struct timekeeper *tk) { return tk->tkr_mono.clock->max_idle_ns; });
}

extern "C" int pvclock_gtod_register_notifier(struct notifier_block *nb)
{
	struct timekeeper *tk = &tk_core.timekeeper;
	struct notifier_block **link;
	unsigned long flags;

	raw_spin_lock_irqsave(&timekeeper_lock, flags);
	// By priority, higher first; equal priorities in registration order.
	for (link = &pvclock_gtod_chain; *link && (*link)->priority >= nb->priority;
	     link = &(*link)->next)
		;
	nb->next = *link;
	*link = nb;
	pvclock_gtod_notify(tk, true);
	raw_spin_unlock_irqrestore(&timekeeper_lock, flags);
	return 0;
}
EXPORT_SYMBOL_GPL(pvclock_gtod_register_notifier);

extern "C" int pvclock_gtod_unregister_notifier(struct notifier_block *nb)
{
	struct notifier_block **link;
	unsigned long flags;
	int ret = -ENOENT;

	raw_spin_lock_irqsave(&timekeeper_lock, flags);
	for (link = &pvclock_gtod_chain; *link; link = &(*link)->next) {
		if (*link == nb) {
			*link = nb->next;
			ret = 0;
			break;
		}
	}
	raw_spin_unlock_irqrestore(&timekeeper_lock, flags);
	return ret;
}
EXPORT_SYMBOL_GPL(pvclock_gtod_unregister_notifier);

/* Readers. */

extern "C" ktime_t ktime_get(void)
{
	WARN_ON(timekeeping_suspended);
	return tk_read([](const struct timekeeper *tk) {
		return tk->tkr_mono.base + (ktime_t)timekeeping_get_ns(&tk->tkr_mono);
	});
}
EXPORT_SYMBOL_GPL(ktime_get);

extern "C" u32 ktime_get_resolution_ns(void)
{
	WARN_ON(timekeeping_suspended);
	return tk_read([](const struct timekeeper *tk) { return tk->tkr_mono.mult >> tk->tkr_mono.shift; });
}
EXPORT_SYMBOL_GPL(ktime_get_resolution_ns);

extern "C" ktime_t ktime_get_with_offset(enum tk_offsets offs)
{
	WARN_ON(timekeeping_suspended);
	return tk_read([offs](const struct timekeeper *tk) {
		return tk->tkr_mono.base + tk_offset(tk, offs) + (ktime_t)timekeeping_get_ns(&tk->tkr_mono);
	});
}
EXPORT_SYMBOL_GPL(ktime_get_with_offset);

extern "C" ktime_t ktime_get_coarse_with_offset(enum tk_offsets offs)
{
	WARN_ON(timekeeping_suspended);
	return tk_read([offs](const struct timekeeper *tk) {
		return tk->tkr_mono.base + tk_offset(tk, offs) +
		       (ktime_t)(tk->tkr_mono.xtime_nsec >> tk->tkr_mono.shift);
	});
}
EXPORT_SYMBOL_GPL(ktime_get_coarse_with_offset);

extern "C" ktime_t ktime_mono_to_any(ktime_t tmono, enum tk_offsets offs)
{
	return tk_read([tmono, offs](const struct timekeeper *tk) { return tmono + tk_offset(tk, offs); });
}
EXPORT_SYMBOL_GPL(ktime_mono_to_any);

extern "C" ktime_t ktime_get_raw(void)
{
	return tk_read([](const struct timekeeper *tk) {
		return tk->tkr_raw.base + (ktime_t)timekeeping_get_ns(&tk->tkr_raw);
	});
}
EXPORT_SYMBOL_GPL(ktime_get_raw);

extern "C" void ktime_get_ts64(struct timespec64 *ts)
{
	WARN_ON(timekeeping_suspended);
	*ts = tk_read([](const struct timekeeper *tk) {
		return normalized((time64_t)tk->xtime_sec + tk->wall_to_monotonic.tv_sec,
				  (s64)timekeeping_get_ns(&tk->tkr_mono) + tk->wall_to_monotonic.tv_nsec);
	});
}
EXPORT_SYMBOL_GPL(ktime_get_ts64);

extern "C" void ktime_get_real_ts64(struct timespec64 *ts)
{
	WARN_ON(timekeeping_suspended);
	*ts = tk_read([](const struct timekeeper *tk) {
		return normalized((time64_t)tk->xtime_sec, (s64)timekeeping_get_ns(&tk->tkr_mono));
	});
}
EXPORT_SYMBOL(ktime_get_real_ts64);

extern "C" void ktime_get_raw_ts64(struct timespec64 *ts)
{
	*ts = tk_read([](const struct timekeeper *tk) {
		return normalized((time64_t)tk->raw_sec, (s64)timekeeping_get_ns(&tk->tkr_raw));
	});
}
EXPORT_SYMBOL(ktime_get_raw_ts64);

extern "C" void ktime_get_coarse_real_ts64(struct timespec64 *ts)
{
	*ts = tk_read([](const struct timekeeper *tk) { return tk_xtime(tk); });
}
EXPORT_SYMBOL(ktime_get_coarse_real_ts64);

extern "C" void ktime_get_coarse_ts64(struct timespec64 *ts)
{
	*ts = tk_read([](const struct timekeeper *tk) {
		struct timespec64 now = tk_xtime(tk);
		return normalized(now.tv_sec + tk->wall_to_monotonic.tv_sec,
				  (s64)now.tv_nsec + tk->wall_to_monotonic.tv_nsec);
	});
}
EXPORT_SYMBOL(ktime_get_coarse_ts64);

extern "C" time64_t ktime_get_seconds(void)
{
	WARN_ON(timekeeping_suspended);
	return (time64_t)READ_ONCE(tk_core.timekeeper.ktime_sec);
}
EXPORT_SYMBOL_GPL(ktime_get_seconds);

// Two 32-bit halves: read under the count.
extern "C" time64_t ktime_get_real_seconds(void)
{
	return tk_read([](const struct timekeeper *tk) { return (time64_t)tk->xtime_sec; });
}
EXPORT_SYMBOL_GPL(ktime_get_real_seconds);

extern "C" time64_t __ktime_get_real_seconds(void)
{
	return (time64_t)tk_core.timekeeper.xtime_sec;
}

/*
 * Both offsets are 64-bit: on this 32-bit machine they are read under the
 * count, so that a clock set meanwhile cannot give a torn boot time.
 */
extern "C" void getboottime64(struct timespec64 *ts)
{
	*ts = ns_to_timespec64(
		tk_read([](const struct timekeeper *tk) { return tk->offs_real - tk->offs_boot; }));
}
EXPORT_SYMBOL_GPL(getboottime64);

extern "C" ktime_t ktime_get_update_offsets_now(unsigned int *cwsseq, ktime_t *offs_real,
						ktime_t *offs_boot, ktime_t *offs_tai)
{
	return tk_read([&](const struct timekeeper *tk) {
		ktime_t base = tk->tkr_mono.base + (ktime_t)timekeeping_get_ns(&tk->tkr_mono);

		if (*cwsseq != tk->clock_was_set_seq) {
			*cwsseq = tk->clock_was_set_seq;
			*offs_real = tk->offs_real;
			*offs_boot = tk->offs_boot;
			*offs_tai = tk->offs_tai;
		}
		// A leap second is due but the tick has not applied it yet.
		if (unlikely(base >= tk->next_leap_ktime))
			*offs_real = tk->offs_real - NSEC_PER_SEC;
		return base;
	});
}

extern "C" void ktime_get_snapshot(struct system_time_snapshot *systime_snapshot)
{
	WARN_ON_ONCE(timekeeping_suspended);
	*systime_snapshot = tk_read([](const struct timekeeper *tk) {
		struct system_time_snapshot snap;
		u64 now = tk_clock_read(&tk->tkr_mono);

		snap.cycles = now;
		snap.real = tk->tkr_mono.base + tk->offs_real +
			    (ktime_t)timekeeping_cycles_to_ns(&tk->tkr_mono, now);
		snap.raw = tk->tkr_raw.base + (ktime_t)timekeeping_cycles_to_ns(&tk->tkr_raw, now);
		snap.clock_was_set_seq = tk->clock_was_set_seq;
		snap.cs_was_changed_seq = tk->cs_was_changed_seq;
		return snap;
	});
}
EXPORT_SYMBOL_GPL(ktime_get_snapshot);

extern "C" int get_device_system_crosststamp(
	int (*get_time_fn)(ktime_t *device_time, struct system_counterval_t *sys_counterval, void *ctx),
	void *ctx, struct system_time_snapshot *history_begin,
	struct system_device_crosststamp *xtstamp)
{
	struct system_counterval_t system_counterval;
	struct timekeeper *tk = &tk_core.timekeeper;
	u64 cycles, now, interval_start;
	unsigned int clock_was_set_seq = 0;
	ktime_t base_real, base_raw;
	u64 nsec_real, nsec_raw;
	u8 cs_was_changed_seq = 0;
	unsigned int seq;
	bool do_interp;
	int ret;

	do {
		seq = read_seqcount_begin(&tk_core.seq);
		ret = get_time_fn(&xtstamp->device, &system_counterval, ctx);
		if (ret)
			return ret;

		// The captured cycles must belong to the clock timekeeping reads.
		if (tk->tkr_mono.clock != system_counterval.cs)
			return -ENODEV;
		cycles = system_counterval.cycles;

		// Older than this interval: the history interpolates it.
		now = tk_clock_read(&tk->tkr_mono);
		interval_start = tk->tkr_mono.cycle_last;
		if (!cycle_between(interval_start, cycles, now)) {
			clock_was_set_seq = tk->clock_was_set_seq;
			cs_was_changed_seq = tk->cs_was_changed_seq;
			cycles = interval_start;
			do_interp = true;
		} else {
			do_interp = false;
		}

		base_real = tk->tkr_mono.base + tk->offs_real;
		base_raw = tk->tkr_raw.base;
		nsec_real = timekeeping_cycles_to_ns(&tk->tkr_mono, cycles);
		nsec_raw = timekeeping_cycles_to_ns(&tk->tkr_raw, cycles);
	} while (read_seqcount_retry(&tk_core.seq, seq));

	xtstamp->sys_realtime = base_real + (ktime_t)nsec_real;
	xtstamp->sys_monoraw = base_raw + (ktime_t)nsec_raw;

	if (do_interp) {
		u64 partial_history_cycles, total_history_cycles;
		bool discontinuity;

		if (!history_begin || !cycle_between(history_begin->cycles, system_counterval.cycles, cycles) ||
		    history_begin->cs_was_changed_seq != cs_was_changed_seq)
			return -EINVAL;
		partial_history_cycles = cycles - system_counterval.cycles;
		total_history_cycles = cycles - history_begin->cycles;
		discontinuity = history_begin->clock_was_set_seq != clock_was_set_seq;

		ret = adjust_historical_crosststamp(history_begin, partial_history_cycles,
						    total_history_cycles, discontinuity, xtstamp);
		if (ret)
			return ret;
	}
	return 0;
}
EXPORT_SYMBOL_GPL(get_device_system_crosststamp);

extern "C" u64 ktime_get_mono_fast_ns(void)
{
	return fast_read(&tk_fast_mono, false);
}
EXPORT_SYMBOL_GPL(ktime_get_mono_fast_ns);

extern "C" u64 ktime_get_raw_fast_ns(void)
{
	return fast_read(&tk_fast_raw, false);
}
EXPORT_SYMBOL_GPL(ktime_get_raw_fast_ns);

/*
 * The boot offset is 64 bits wide, which this 32-bit machine reads in two
 * halves: it is checked against the sequence count so that it is not torn,
 * but only a bounded number of times, since this reader must not wait for
 * a writer it may have interrupted.
 */
extern "C" u64 ktime_get_boot_fast_ns(void)
{
	const seqcount_t *s = &tk_core.seq;
	ktime_t offs;

	for (int tries = 0; tries < 1000; tries++) {
		unsigned int seq = raw_read_seqcount_latch(s);

		offs = READ_ONCE(tk_core.timekeeper.offs_boot);
		if (!(seq & 1) && !read_seqcount_retry(s, seq))
			break;
		cpu_relax();
	}
	return ktime_get_mono_fast_ns() + (u64)offs;
}
EXPORT_SYMBOL_GPL(ktime_get_boot_fast_ns);

extern "C" u64 ktime_get_real_fast_ns(void)
{
	return fast_read(&tk_fast_mono, true);
}
EXPORT_SYMBOL_GPL(ktime_get_real_fast_ns);

extern "C" unsigned long random_get_entropy_fallback(void)
{
	struct tk_read_base *tkr = &tk_core.timekeeper.tkr_mono;
	struct clocksource *clock = READ_ONCE(tkr->clock);

	if (unlikely(timekeeping_suspended || !clock))
		return 0;
	return (unsigned long)clock->read(clock);
}
EXPORT_SYMBOL_GPL(random_get_entropy_fallback);
