// SPDX-License-Identifier: GPL-2.0
/*
 * The POSIX clock system calls: reading, setting, adjusting and sleeping
 * on a clock named by its ID, through the clock's operation table.
 */
#include "posix-timers.h"

#include <norva/errno.h>
#include <norva/hrtimer.h>
#include <norva/jiffies.h>
#include <norva/restart_block.h>
#include <norva/sched.h>
#include <norva/time.h>
#include <norva/timekeeping.h>
#include <norva/timex.h>
#include <norva/uaccess.h>

namespace {

int posix_get_hrtimer_res(clockid_t which_clock, struct timespec64 *tp)
{
	tp->tv_sec = 0;
	tp->tv_nsec = hrtimer_resolution;
	return 0;
}

int posix_get_coarse_res(const clockid_t which_clock, struct timespec64 *tp)
{
	*tp = ns_to_timespec64(TICK_NSEC);
	return 0;
}

int posix_clock_realtime_get(clockid_t which_clock, struct timespec64 *tp)
{
	ktime_get_real_ts64(tp);
	return 0;
}

int posix_clock_realtime_set(const clockid_t which_clock, const struct timespec64 *tp)
{
	return do_sys_settimeofday64(tp, NULL);
}

int posix_clock_realtime_adj(const clockid_t which_clock, struct timex *t)
{
	return do_adjtimex(t);
}

int posix_ktime_get_ts(clockid_t which_clock, struct timespec64 *tp)
{
	ktime_get_ts64(tp);
	return 0;
}

int posix_get_monotonic_raw(clockid_t which_clock, struct timespec64 *tp)
{
	ktime_get_raw_ts64(tp);
	return 0;
}

int posix_get_realtime_coarse(clockid_t which_clock, struct timespec64 *tp)
{
	ktime_get_coarse_real_ts64(tp);
	return 0;
}

int posix_get_monotonic_coarse(clockid_t which_clock, struct timespec64 *tp)
{
	ktime_get_coarse_ts64(tp);
	return 0;
}

int posix_get_boottime(const clockid_t which_clock, struct timespec64 *tp)
{
	*tp = ns_to_timespec64(ktime_get_boottime());
	return 0;
}

int posix_get_tai(clockid_t which_clock, struct timespec64 *tp)
{
	*tp = ns_to_timespec64(ktime_get_clocktai());
	return 0;
}

int common_nsleep(const clockid_t which_clock, int flags, const struct timespec64 *rqtp)
{
	return (int)hrtimer_nanosleep(rqtp, flags & TIMER_ABSTIME ? HRTIMER_MODE_ABS : HRTIMER_MODE_REL,
				      which_clock);
}

/* The hrtimer-based timers of the fixed clocks. */

extern const struct k_clock clock_realtime, clock_monotonic;

enum hrtimer_restart posix_timer_fn(struct hrtimer *timer)
{
	struct k_itimer *timr = container_of(timer, struct k_itimer, it.real.timer);
	enum hrtimer_restart ret = HRTIMER_NORESTART;
	unsigned long flags;
	int si_private = 0;

	spin_lock_irqsave(&timr->it_lock, flags);
	timr->it_active = 0;
	if (timr->it_interval != 0)
		si_private = ++timr->it_requeue_pending;

	if (posix_timer_event(timr, si_private) && timr->it_interval != 0) {
		/* Ignored: re-arm here, at most once per tick for a fast timer. */
		ktime_t now = hrtimer_cb_get_time(timer);

		if (timr->it_interval < (ktime_t)TICK_NSEC)
			now += (ktime_t)TICK_NSEC;
		timr->it_overrun += (s64)hrtimer_forward(timer, now, timr->it_interval);
		ret = HRTIMER_RESTART;
		++timr->it_requeue_pending;
		timr->it_active = 1;
	}
	spin_unlock_irqrestore(&timr->it_lock, flags);
	return ret;
}

int common_timer_create(struct k_itimer *new_timer)
{
	hrtimer_init(&new_timer->it.real.timer, new_timer->it_clock, HRTIMER_MODE_ABS);
	return 0;
}

void common_hrtimer_rearm(struct k_itimer *timr)
{
	struct hrtimer *timer = &timr->it.real.timer;

	timr->it_overrun += (s64)hrtimer_forward(timer, timer->base->get_time(), timr->it_interval);
	hrtimer_restart(timer);
}

s64 common_hrtimer_forward(struct k_itimer *timr, ktime_t now)
{
	return (s64)hrtimer_forward(&timr->it.real.timer, now, timr->it_interval);
}

ktime_t common_hrtimer_remaining(struct k_itimer *timr, ktime_t now)
{
	return hrtimer_get_expires(&timr->it.real.timer) - now;
}

int common_hrtimer_try_to_cancel(struct k_itimer *timr)
{
	return hrtimer_try_to_cancel(&timr->it.real.timer);
}

void common_hrtimer_arm(struct k_itimer *timr, ktime_t expires, bool absolute, bool sigev_none)
{
	struct hrtimer *timer = &timr->it.real.timer;
	enum hrtimer_mode mode = absolute ? HRTIMER_MODE_ABS : HRTIMER_MODE_REL;

	/* A relative real-time timer runs on the monotonic base and must read that clock. */
	if (timr->it_clock == CLOCK_REALTIME)
		timr->kclock = absolute ? &clock_realtime : &clock_monotonic;
	hrtimer_init(timer, timr->it_clock, mode);
	timer->function = posix_timer_fn;
	if (!absolute)
		expires = ktime_add_safe(expires, timer->base->get_time());
	hrtimer_set_expires(timer, expires);
	if (!sigev_none)
		hrtimer_start_expires(timer, HRTIMER_MODE_ABS);
}

#define COMMON_TIMER_OPS                                      \
	.timer_create = common_timer_create,                  \
	.nsleep = common_nsleep,                              \
	.timer_set = common_timer_set,                        \
	.timer_del = common_timer_del,                        \
	.timer_get = common_timer_get,                        \
	.timer_rearm = common_hrtimer_rearm,                  \
	.timer_forward = common_hrtimer_forward,              \
	.timer_remaining = common_hrtimer_remaining,          \
	.timer_try_to_cancel = common_hrtimer_try_to_cancel,  \
	.timer_arm = common_hrtimer_arm

const struct k_clock clock_realtime = {
	.clock_getres = posix_get_hrtimer_res,
	.clock_set = posix_clock_realtime_set,
	.clock_get = posix_clock_realtime_get,
	.clock_adj = posix_clock_realtime_adj,
	COMMON_TIMER_OPS,
};

const struct k_clock clock_monotonic = {
	.clock_getres = posix_get_hrtimer_res,
	.clock_get = posix_ktime_get_ts,
	COMMON_TIMER_OPS,
};

const struct k_clock clock_monotonic_raw = {
	.clock_getres = posix_get_hrtimer_res,
	.clock_get = posix_get_monotonic_raw,
};

const struct k_clock clock_realtime_coarse = {
	.clock_getres = posix_get_coarse_res,
	.clock_get = posix_get_realtime_coarse,
};

const struct k_clock clock_monotonic_coarse = {
	.clock_getres = posix_get_coarse_res,
	.clock_get = posix_get_monotonic_coarse,
};

const struct k_clock clock_tai = {
	.clock_getres = posix_get_hrtimer_res,
	.clock_get = posix_get_tai,
	COMMON_TIMER_OPS,
};

const struct k_clock clock_boottime = {
	.clock_getres = posix_get_hrtimer_res,
	.clock_get = posix_get_boottime,
	COMMON_TIMER_OPS,
};

const struct k_clock *const posix_clocks[] = {
	[CLOCK_REALTIME] = &clock_realtime,
	[CLOCK_MONOTONIC] = &clock_monotonic,
	[CLOCK_PROCESS_CPUTIME_ID] = &clock_process,
	[CLOCK_THREAD_CPUTIME_ID] = &clock_thread,
	[CLOCK_MONOTONIC_RAW] = &clock_monotonic_raw,
	[CLOCK_REALTIME_COARSE] = &clock_realtime_coarse,
	[CLOCK_MONOTONIC_COARSE] = &clock_monotonic_coarse,
	[CLOCK_BOOTTIME] = &clock_boottime,
	[CLOCK_REALTIME_ALARM] = &alarm_clock,
	[CLOCK_BOOTTIME_ALARM] = &alarm_clock,
	[CLOCK_SGI_CYCLE] = NULL,
	[CLOCK_TAI] = &clock_tai,
};
constexpr unsigned int nr_posix_clocks = sizeof(posix_clocks) / sizeof(posix_clocks[0]);

/* An index clamped to the table without a branch the CPU could speculate past. */
unsigned int array_index_nospec(unsigned int index, unsigned int size)
{
	unsigned int mask = (unsigned int)(~(long)(index | (size - 1 - index)) >> 31);

	return index & mask;
}

} /* namespace */

extern "C" {

const struct k_clock *clockid_to_kclock(const clockid_t id)
{
	clockid_t idx = id;

	if (id < 0) {
		return (id & CLOCKFD_MASK) == CLOCKFD ? &clock_posix_dynamic : &clock_posix_cpu;
	}
	if (id >= (clockid_t)nr_posix_clocks)
		return NULL;
	return posix_clocks[array_index_nospec((unsigned int)idx, nr_posix_clocks)];
}

long sys_clock_settime(const clockid_t which_clock, const struct timespec __user *tp)
{
	const struct k_clock *kc = clockid_to_kclock(which_clock);
	struct timespec64 new_tp;

	if (!kc || !kc->clock_set)
		return -EINVAL;
	if (get_timespec64(&new_tp, tp))
		return -EFAULT;
	return kc->clock_set(which_clock, &new_tp);
}

long sys_clock_gettime(const clockid_t which_clock, struct timespec __user *tp)
{
	const struct k_clock *kc = clockid_to_kclock(which_clock);
	struct timespec64 kernel_tp;
	int error;

	if (!kc)
		return -EINVAL;
	error = kc->clock_get(which_clock, &kernel_tp);
	if (!error && put_timespec64(&kernel_tp, tp))
		error = -EFAULT;
	return error;
}

long sys_clock_getres(const clockid_t which_clock, struct timespec __user *tp)
{
	const struct k_clock *kc = clockid_to_kclock(which_clock);
	struct timespec64 rtn_tp;
	int error;

	if (!kc)
		return -EINVAL;
	error = kc->clock_getres(which_clock, &rtn_tp);
	if (!error && tp && put_timespec64(&rtn_tp, tp))
		error = -EFAULT;
	return error;
}

long sys_clock_adjtime(const clockid_t which_clock, struct timex __user *utx)
{
	const struct k_clock *kc = clockid_to_kclock(which_clock);
	struct timex ktx;
	int err;

	if (!kc)
		return -EINVAL;
	if (!kc->clock_adj)
		return -EOPNOTSUPP;
	if (copy_from_user(&ktx, utx, sizeof(ktx)))
		return -EFAULT;
	err = kc->clock_adj(which_clock, &ktx);
	if (err >= 0 && copy_to_user(utx, &ktx, sizeof(ktx)))
		return -EFAULT;
	return err;
}

long sys_clock_nanosleep(const clockid_t which_clock, int flags, const struct timespec __user *rqtp,
			 struct timespec __user *rmtp)
{
	const struct k_clock *kc = clockid_to_kclock(which_clock);
	struct timespec64 t;

	if (!kc)
		return -EINVAL;
	if (!kc->nsleep)
		return -EOPNOTSUPP;
	if (get_timespec64(&t, rqtp))
		return -EFAULT;
	if (!timespec64_valid(&t))
		return -EINVAL;
	/* An absolute sleep has no remainder to report. */
	if (flags & TIMER_ABSTIME)
		rmtp = NULL;
	current->restart_block.nanosleep.type = rmtp ? TT_NATIVE : TT_NONE;
	current->restart_block.nanosleep.rmtp = rmtp;
	return kc->nsleep(which_clock, flags, &t);
}

} /* extern "C" */
