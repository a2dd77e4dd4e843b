// SPDX-License-Identifier: GPL-2.0
/*
 * The NTP clock discipline: a phase-locked loop (and, over long update
 * intervals, a frequency-locked loop) turns the offsets and frequencies an
 * NTP daemon measures into the length of each tick, scaled by 2^32, that
 * the timekeeping core accumulates. Old-style adjtime corrections are
 * slewed at 500 us a second and leap seconds run through a small state
 * machine once a second. All state is written under the timekeeper's lock.
 * While the clock is synchronised, a work item writes it into the RTC
 * about every 11 minutes.
 */
#include <norva/export.h>
#include <norva/errno.h>
#include <norva/init.h>
#include <norva/jiffies.h>
#include <norva/kernel.h>
#include <norva/kstrtox.h>
#include <norva/math64.h>
#include <norva/printk.h>
#include <norva/rtc.h>
#include <norva/time.h>
#include <norva/timekeeping.h>
#include <norva/timex.h>
#include <norva/workqueue.h>

extern "C" {

/* Nominal tick of the 100 Hz user clock (us) and of the kernel clock (ns). */
long tick_usec = USEC_PER_SEC / 100;
unsigned long tick_nsec;

} /* extern "C" */

namespace {

constexpr time64_t SECS_PER_DAY = 86400;
/* With ADJ_ADJTIME: report the remaining adjtime without changing it. */
constexpr unsigned int ADJ_OFFSET_READONLY = 0x2000;

u64 tick_length;		/* this tick's length, ns scaled by 2^32 */
u64 tick_length_base;		/* without the phase and adjtime shares */
int time_state = TIME_OK;	/* leap-second state */
int time_status = STA_UNSYNC;
s64 time_offset;		/* phase left to correct, ns per tick scaled by 2^32 */
long time_constant = 2;		/* PLL time constant */
long time_maxerror = NTP_PHASE_LIMIT;
long time_esterror = NTP_PHASE_LIMIT;
s64 time_freq;			/* frequency offset, ns/s scaled by 2^32 */
time64_t time_reftime;		/* wall-clock second of the last phase update */
long time_adjust;		/* adjtime correction left (us) */
s64 ntp_tick_adj;		/* constant correction of the second (ns scaled by 2^32) */
time64_t ntp_next_leap_sec = TIME64_MAX;

/* Shifts right, rounding toward zero for negative values as for positive. */
s64 ntp_shift_right(s64 value, unsigned int shift)
{
	if (value < 0)
		return -(s64)((u64)-value >> shift);
	return (s64)((u64)value >> shift);
}

s64 scaled(s64 value)
{
	return value * ((s64)1 << NTP_SCALE_SHIFT);
}

bool is_error_status(int status)
{
	return status & (STA_UNSYNC | STA_CLOCKERR);
}

/* Read without the timekeeper's lock by the RTC work. */
bool ntp_synced(void)
{
	return !(READ_ONCE(time_status) & STA_UNSYNC);
}

/* Seconds between two writes of a synchronised clock into the RTC. */
constexpr time64_t SYNC_PERIOD = 659;

void sync_hw_clock(struct work_struct *work);
DECLARE_DELAYED_WORK(sync_work, sync_hw_clock);

/*
 * Queues the next write for the nanosecond the RTC asked for: a period on
 * after a write, within the next second after a miss.
 */
void sched_sync_hw_clock(unsigned long target_nsec, bool fail)
{
	struct timespec64 next;

	ktime_get_real_ts64(&next);
	next.tv_sec = fail ? 0 : SYNC_PERIOD;
	next.tv_nsec = (long)target_nsec - next.tv_nsec;
	if (next.tv_nsec <= 0)
		next.tv_nsec += NSEC_PER_SEC;
	if (next.tv_nsec >= NSEC_PER_SEC) {
		next.tv_sec++;
		next.tv_nsec -= NSEC_PER_SEC;
	}
	queue_delayed_work(system_power_efficient_wq, &sync_work, timespec64_to_jiffies(&next));
}

/* The work: write the time into the RTC; without one that can be set, stop. */
void sync_hw_clock(struct work_struct *)
{
	struct timespec64 now;
	unsigned long target_nsec = 0;

	if (!ntp_synced())
		return;
	ktime_get_real_ts64(&now);
	if (persistent_clock_is_local)
		now.tv_sec -= (time64_t)sys_tz.tz_minuteswest * 60;
	int rc = rtc_set_ntp_time(now, &target_nsec);
	if (rc == -ENODEV)
		return;
	sched_sync_hw_clock(target_nsec, rc != 0);
}

/*
 * The second's length from the nominal tick, the boot-time adjustment and
 * the frequency correction; the change applies to the current tick at once.
 */
void ntp_update_frequency()
{
	u64 second_length = (u64)tick_usec * NSEC_PER_USEC * 100 << NTP_SCALE_SHIFT;
	second_length += ntp_tick_adj;
	second_length += time_freq;

	u64 new_base = div_u64(second_length, NTP_INTERVAL_FREQ);
	tick_nsec = (unsigned long)(new_base >> NTP_SCALE_SHIFT);
	tick_length += new_base - tick_length_base;
	tick_length_base = new_base;
}

s64 clamp_freq(s64 freq)
{
	if (freq > MAXFREQ_SCALED)
		return MAXFREQ_SCALED;
	if (freq < -MAXFREQ_SCALED)
		return -MAXFREQ_SCALED;
	return freq;
}

/* The FLL's frequency share: only over long intervals, or when selected. */
s64 ntp_update_offset_fll(s64 offset64, time64_t secs)
{
	time_status &= ~STA_MODE;
	if (secs < MINSEC || (!(time_status & STA_FLL) && secs <= MAXSEC))
		return 0;
	time_status |= STA_MODE;
	return div64_s64(offset64 * ((s64)1 << (NTP_SCALE_SHIFT - SHIFT_FLL)), secs);
}

/* A measured phase offset: steer the frequency and spread the phase over the ticks. */
void ntp_update_offset(long offset, time64_t now)
{
	if (!(time_status & STA_PLL))
		return;

	if (!(time_status & STA_NANO)) {
		offset = clamp(offset, -USEC_PER_SEC, USEC_PER_SEC);
		offset *= NSEC_PER_USEC;
	}
	offset = clamp(offset, -MAXPHASE, MAXPHASE);

	time64_t secs = (time_status & STA_FREQHOLD) ? 0 : now - time_reftime;
	time_reftime = now;

	s64 offset64 = offset;
	s64 freq_adj = ntp_update_offset_fll(offset64, secs);

	/* The PLL, over at most 2^(3 + time_constant) seconds. */
	time64_t limit = (time64_t)1 << (SHIFT_PLL + 1 + time_constant);
	if (secs > limit)
		secs = limit;
	freq_adj += offset64 * secs * ((s64)1 << (NTP_SCALE_SHIFT - 2 * (SHIFT_PLL + 2 + time_constant)));

	time_freq = clamp_freq(freq_adj + time_freq);
	time_offset = div_s64(scaled(offset64), NTP_INTERVAL_FREQ);
}

void process_adj_status(const struct timex *txc, time64_t now)
{
	if ((time_status & STA_PLL) && !(txc->status & STA_PLL)) {
		/* The daemon lets go of the clock: back to an unsynchronised start. */
		time_state = TIME_OK;
		time_status = STA_UNSYNC;
		ntp_next_leap_sec = TIME64_MAX;
	}
	/* A newly locked PLL measures its first interval from now. */
	if (!(time_status & STA_PLL) && (txc->status & STA_PLL))
		time_reftime = now;

	time_status &= STA_RONLY;
	time_status |= txc->status & ~STA_RONLY;
}

void process_adjtimex_modes(const struct timex *txc, time64_t now, s32 *time_tai)
{
	if (txc->modes & ADJ_STATUS)
		process_adj_status(txc, now);
	if (txc->modes & ADJ_NANO)
		time_status |= STA_NANO;
	if (txc->modes & ADJ_MICRO)
		time_status &= ~STA_NANO;
	if (txc->modes & ADJ_FREQUENCY)
		time_freq = clamp_freq((s64)txc->freq * PPM_SCALE);
	if (txc->modes & ADJ_MAXERROR)
		time_maxerror = txc->maxerror;
	if (txc->modes & ADJ_ESTERROR)
		time_esterror = txc->esterror;
	if (txc->modes & ADJ_TIMECONST) {
		long constant = txc->constant;
		if (!(time_status & STA_NANO))
			constant += 4;
		time_constant = clamp(constant, 0L, (long)MAXTC);
	}
	if ((txc->modes & ADJ_TAI) && txc->constant >= 0 && txc->constant <= MAXTAI)
		*time_tai = txc->constant;
	if (txc->modes & ADJ_OFFSET)
		ntp_update_offset(txc->offset, now);
	if (txc->modes & ADJ_TICK)
		tick_usec = txc->tick;
	if (txc->modes & (ADJ_TICK | ADJ_FREQUENCY | ADJ_OFFSET))
		ntp_update_frequency();
}

} /* namespace */

/* "ntp_tick_adj=N": lengthen (or shorten) every second by N ns. */
extern "C" int __init ntp_tick_adj_setup(char *str)
{
	long long adj;

	/* A value whose scaled form does not fit is as unusable as a malformed one. */
	if (kstrtoll(str, 0, &adj) || adj > S32_MAX || adj < S32_MIN)
		return 1;
	ntp_tick_adj = scaled(adj);
	return 1;
}

__setup("ntp_tick_adj=", ntp_tick_adj_setup);

extern "C" {

void ntp_clear(void)
{
	time_adjust = 0;
	time_status |= STA_UNSYNC;
	time_maxerror = NTP_PHASE_LIMIT;
	time_esterror = NTP_PHASE_LIMIT;

	ntp_update_frequency();

	tick_length = tick_length_base;
	time_offset = 0;
	ntp_next_leap_sec = TIME64_MAX;
}

void __init ntp_init(void)
{
	ntp_clear();
}

void ntp_notify_cmos_timer(void)
{
	if (ntp_synced())
		queue_delayed_work(system_power_efficient_wq, &sync_work, 0);
}

u64 ntp_tick_length(void)
{
	return tick_length;
}

ktime_t ntp_get_next_leap(void)
{
	if (time_state == TIME_INS && (time_status & STA_INS)) {
		if (ntp_next_leap_sec >= KTIME_SEC_MAX)
			return KTIME_MAX;
		return ntp_next_leap_sec * NSEC_PER_SEC;
	}
	return KTIME_MAX;
}

/*
 * Called once for every wall-clock second the timekeeping core completes,
 * with the new second. Returns -1 to insert a leap second (the second
 * repeats), +1 to delete one, else 0.
 */
int second_overflow(time64_t secs)
{
	int leap = 0;

	switch (time_state) {
	case TIME_OK:
		if (time_status & STA_INS) {
			time_state = TIME_INS;
			ntp_next_leap_sec = secs + SECS_PER_DAY - secs % SECS_PER_DAY;
		} else if (time_status & STA_DEL) {
			time_state = TIME_DEL;
			ntp_next_leap_sec = secs + SECS_PER_DAY - (secs + 1) % SECS_PER_DAY;
		}
		break;
	case TIME_INS:
		if (!(time_status & STA_INS)) {
			time_state = TIME_OK;
			ntp_next_leap_sec = TIME64_MAX;
		} else if (secs == ntp_next_leap_sec) {
			leap = -1;
			time_state = TIME_OOP;
			pr_notice("Clock: inserting leap second 23:59:60 UTC\n");
		}
		break;
	case TIME_DEL:
		if (!(time_status & STA_DEL)) {
			time_state = TIME_OK;
			ntp_next_leap_sec = TIME64_MAX;
		} else if (secs == ntp_next_leap_sec) {
			leap = 1;
			ntp_next_leap_sec = TIME64_MAX;
			time_state = TIME_WAIT;
			pr_notice("Clock: deleting leap second 23:59:59 UTC\n");
		}
		break;
	case TIME_OOP:
		ntp_next_leap_sec = TIME64_MAX;
		time_state = TIME_WAIT;
		break;
	case TIME_WAIT:
		if (!(time_status & (STA_INS | STA_DEL)))
			time_state = TIME_OK;
		break;
	}

	/* Without updates the error bound grows until the clock counts as unsynchronised. */
	time_maxerror += MAX_TICKADJ;
	if (time_maxerror > NTP_PHASE_LIMIT) {
		time_maxerror = NTP_PHASE_LIMIT;
		time_status |= STA_UNSYNC;
	}

	/* This second's share of the remaining phase correction. */
	tick_length = tick_length_base;
	s64 delta = ntp_shift_right(time_offset, SHIFT_PLL + time_constant);
	time_offset -= delta;
	tick_length += delta;

	/* The adjtime slew: at most 500 us a second. */
	if (time_adjust > MAX_TICKADJ) {
		time_adjust -= MAX_TICKADJ;
		tick_length += MAX_TICKADJ_SCALED;
	} else if (time_adjust < -MAX_TICKADJ) {
		time_adjust += MAX_TICKADJ;
		tick_length -= MAX_TICKADJ_SCALED;
	} else {
		tick_length += scaled(time_adjust * NSEC_PER_USEC / NTP_INTERVAL_FREQ);
		time_adjust = 0;
	}

	return leap;
}

/*
 * Processes an adjtimex request and fills the answer. ts is the current
 * real time, time_tai the TAI offset (read and, with ADJ_TAI, written).
 * Returns the clock state, TIME_ERROR while the clock is unsynchronised.
 */
int __do_adjtimex(struct timex *txc, const struct timespec64 *ts, s32 *time_tai)
{
	if (txc->modes & ADJ_ADJTIME) {
		long save_adjust = time_adjust;

		if (!(txc->modes & ADJ_OFFSET_READONLY)) {
			time_adjust = txc->offset;
			ntp_update_frequency();
		}
		txc->offset = save_adjust;
	} else {
		if (txc->modes)
			process_adjtimex_modes(txc, ts->tv_sec, time_tai);

		txc->offset = ntp_shift_right(time_offset * NTP_INTERVAL_FREQ, NTP_SCALE_SHIFT);
		if (!(time_status & STA_NANO))
			txc->offset /= NSEC_PER_USEC;
	}

	int result = time_state;
	if (is_error_status(time_status))
		result = TIME_ERROR;

	txc->freq = ntp_shift_right((time_freq >> PPM_SCALE_INV_SHIFT) * PPM_SCALE_INV,
				    NTP_SCALE_SHIFT);
	txc->maxerror = time_maxerror;
	txc->esterror = time_esterror;
	txc->status = time_status;
	txc->constant = time_constant;
	txc->precision = 1;
	txc->tolerance = MAXFREQ_SCALED / PPM_SCALE;
	txc->tick = tick_usec;
	txc->tai = *time_tai;
	txc->ppsfreq = 0;
	txc->jitter = 0;
	txc->shift = 0;
	txc->stabil = 0;
	txc->jitcnt = 0;
	txc->calcnt = 0;
	txc->errcnt = 0;
	txc->stbcnt = 0;

	txc->time.tv_sec = (__kernel_old_time_t)ts->tv_sec;
	txc->time.tv_usec = ts->tv_nsec;
	if (!(time_status & STA_NANO))
		txc->time.tv_usec = ts->tv_nsec / NSEC_PER_USEC;

	/* Show a leap second to callers before the tick has applied it. */
	if (unlikely(ts->tv_sec >= ntp_next_leap_sec)) {
		if (time_state == TIME_INS && (time_status & STA_INS)) {
			result = TIME_OOP;
			txc->tai++;
			txc->time.tv_sec--;
		}
		if (time_state == TIME_DEL && (time_status & STA_DEL)) {
			result = TIME_WAIT;
			txc->tai--;
			txc->time.tv_sec++;
		}
		if (time_state == TIME_OOP && ts->tv_sec == ntp_next_leap_sec)
			result = TIME_WAIT;
	}

	return result;
}

} /* extern "C" */
