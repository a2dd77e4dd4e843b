// SPDX-License-Identifier: GPL-2.0
// The time-of-day system calls and the copies of time values between user
// space and the kernel. User records are 32-bit words: seconds are cut to
// their low 32 bits on the way out (January 2038) and sign-extended on the
// way in.
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/security.h>
#include <norva/spinlock.h>
#include <norva/time.h>
#include <norva/timekeeping.h>
#include <norva/timex.h>
#include <norva/uaccess.h>
#include <asm/vdso.h>

namespace {

/*
 * The zone and the first-setting flag change together under this lock, so
 * a reader never sees half a zone and only one caller warps the clock.
 */
DEFINE_SPINLOCK(sys_tz_lock);
bool tz_first_set = true;

int settime_allowed(const struct timespec64 *ts, const struct timezone *tz)
{
	return security_settime64(ts, tz);
}

struct timezone read_sys_tz(void)
{
	unsigned long flags;
	struct timezone tz;

	spin_lock_irqsave(&sys_tz_lock, flags);
	tz = sys_tz;
	spin_unlock_irqrestore(&sys_tz_lock, flags);
	return tz;
}

} // namespace

extern "C" {

struct timezone sys_tz;
EXPORT_SYMBOL(sys_tz);

int get_timespec64(struct timespec64 *ts, const struct timespec __user *uts)
{
	struct timespec kts;

	if (copy_from_user(&kts, uts, sizeof(kts)))
		return -EFAULT;
	ts->tv_sec = kts.tv_sec;
	ts->tv_nsec = kts.tv_nsec;
	return 0;
}
EXPORT_SYMBOL_GPL(get_timespec64);

int put_timespec64(const struct timespec64 *ts, struct timespec __user *uts)
{
	struct timespec kts = {(__kernel_old_time_t)ts->tv_sec, ts->tv_nsec};

	return copy_to_user(uts, &kts, sizeof(kts)) ? -EFAULT : 0;
}
EXPORT_SYMBOL_GPL(put_timespec64);

int get_itimerspec64(struct itimerspec64 *it, const struct itimerspec __user *uit)
{
	int ret = get_timespec64(&it->it_interval, &uit->it_interval);

	if (ret)
		return ret;
	return get_timespec64(&it->it_value, &uit->it_value);
}
EXPORT_SYMBOL_GPL(get_itimerspec64);

int put_itimerspec64(const struct itimerspec64 *it, struct itimerspec __user *uit)
{
	int ret = put_timespec64(&it->it_interval, &uit->it_interval);

	if (ret)
		return ret;
	return put_timespec64(&it->it_value, &uit->it_value);
}
EXPORT_SYMBOL_GPL(put_itimerspec64);

/* The compatibility layout is the native one on this machine. */
int compat_get_timespec64(struct timespec64 *ts, const struct compat_timespec __user *cts)
{
	return get_timespec64(ts, (const struct timespec __user *)cts);
}
EXPORT_SYMBOL_GPL(compat_get_timespec64);

int compat_put_timespec64(const struct timespec64 *ts, struct compat_timespec __user *cts)
{
	return put_timespec64(ts, (struct timespec __user *)cts);
}
EXPORT_SYMBOL_GPL(compat_put_timespec64);

int get_compat_itimerspec64(struct itimerspec64 *its, const struct compat_itimerspec __user *uits)
{
	return get_itimerspec64(its, (const struct itimerspec __user *)uits);
}
EXPORT_SYMBOL_GPL(get_compat_itimerspec64);

int put_compat_itimerspec64(const struct itimerspec64 *its, struct compat_itimerspec __user *uits)
{
	return put_itimerspec64(its, (struct itimerspec __user *)uits);
}
EXPORT_SYMBOL_GPL(put_compat_itimerspec64);

long sys_gettimeofday(struct timeval __user *tv, struct timezone __user *tz)
{
	if (tv) {
		struct timespec64 now;
		__kernel_old_time_t sec;
		__kernel_suseconds_t usec;

		ktime_get_real_ts64(&now);
		sec = (__kernel_old_time_t)now.tv_sec;
		usec = now.tv_nsec / NSEC_PER_USEC;
		if (copy_to_user(&tv->tv_sec, &sec, sizeof(sec)) ||
		    copy_to_user(&tv->tv_usec, &usec, sizeof(usec)))
			return -EFAULT;
	}
	if (tz) {
		struct timezone ktz = read_sys_tz();

		if (copy_to_user(tz, &ktz, sizeof(ktz)))
			return -EFAULT;
	}
	return 0;
}

int do_sys_settimeofday64(const struct timespec64 *tv, const struct timezone *tz)
{
	unsigned long flags;
	bool first;
	int error;

	if (tv && !timespec64_valid_settod(tv))
		return -EINVAL;

	error = settime_allowed(tv, tz);
	if (error)
		return error;

	if (tz) {
		// More than 15 hours from Greenwich: nothing changes.
		if (tz->tz_minuteswest > 15 * 60 || tz->tz_minuteswest < -15 * 60)
			return -EINVAL;

		spin_lock_irqsave(&sys_tz_lock, flags);
		sys_tz = *tz;
		first = tz_first_set;
		tz_first_set = false;
		spin_unlock_irqrestore(&sys_tz_lock, flags);

		update_vsyscall_tz();
		// A persistent clock that keeps local time: the first zone
		// alone moves the wall clock to UTC, once.
		if (first && !tv) {
			timekeeping_warp_clock();
			return 0;
		}
	}
	if (tv)
		return do_settimeofday64(tv);
	return 0;
}

long sys_settimeofday(struct timeval __user *tv, struct timezone __user *tz)
{
	struct timespec64 new_ts;
	struct timeval user_tv;
	struct timezone new_tz;

	if (tv) {
		if (copy_from_user(&user_tv, tv, sizeof(user_tv)))
			return -EFAULT;
		if (user_tv.tv_sec < 0 || (unsigned long)user_tv.tv_usec >= USEC_PER_SEC)
			return -EINVAL;
		new_ts.tv_sec = user_tv.tv_sec;
		new_ts.tv_nsec = user_tv.tv_usec * NSEC_PER_USEC;
	}
	if (tz) {
		if (copy_from_user(&new_tz, tz, sizeof(new_tz)))
			return -EFAULT;
	}
	return do_sys_settimeofday64(tv ? &new_ts : nullptr, tz ? &new_tz : nullptr);
}

long sys_adjtimex(struct timex __user *txc_p)
{
	struct timex txc;
	int ret;

	if (copy_from_user(&txc, txc_p, sizeof(txc)))
		return -EFAULT;
	ret = do_adjtimex(&txc);
	// The adjustment stands even when the answer cannot be copied back.
	return copy_to_user(txc_p, &txc, sizeof(txc)) ? -EFAULT : ret;
}

} /* extern "C" */
