// SPDX-License-Identifier: GPL-2.0
// The tick counter; conversions between jiffies, clock ticks and the
// usual time units, and the calendar-to-seconds conversion. The
// conversions are pure; their rounding and saturation are their contract.
#include <norva/bug.h>
#include <norva/export.h>
#include <norva/jiffies.h>
#include <norva/math64.h>
#include <norva/time.h>

namespace {

// timespec64/timeval to jiffies in one 64-bit fixed-point step:
// sec * (HZ << SEC_JIFFIE_SC) plus ns * (HZ << (NSEC_JIFFIE_SC + SEC_JIFFIE_SC)) / 10^9
// rounded, then shifted down.
constexpr int SEC_JIFFIE_SC = 24;
constexpr int NSEC_JIFFIE_SC = 29;
constexpr u64 SEC_CONVERSION = 0xFA000000ULL;	/* 250 << 24 */
constexpr u64 NSEC_CONVERSION = 0x8637BD06ULL;	/* 2^53 / 4,000,000, rounded */
static_assert(SEC_CONVERSION == (u64)HZ << SEC_JIFFIE_SC);
static_assert(NSEC_CONVERSION == ((1ULL << (NSEC_JIFFIE_SC + SEC_JIFFIE_SC)) + TICK_NSEC - 1) / TICK_NSEC);

unsigned long jiffies_of(u64 sec, long nsec)
{
	// The nanoseconds are rounded up to whole jiffies; a negative count is
	// sign-extended into the unsigned product as the conversion defines.
	u64 nsec_part = ((u64)(s64)(nsec + TICK_NSEC - 1) * NSEC_CONVERSION) >> NSEC_JIFFIE_SC;
	return (unsigned long)((sec * SEC_CONVERSION + nsec_part) >> SEC_JIFFIE_SC);
}

// The two user clock-tick conversion constants.
constexpr u32 NSEC_PER_CLOCK_T = NSEC_PER_SEC / USER_HZ;	/* 10,000,000 */
static_assert(TICK_NSEC * HZ == NSEC_PER_SEC && NSEC_PER_CLOCK_T * USER_HZ == NSEC_PER_SEC);
// clock_t values from here on would pass 32 bits once scaled to jiffies.
constexpr unsigned long CLOCK_T_JIFFIES_LIMIT = 1717986900UL;	/* 0x66666654 */

} // namespace

// Starts 300 s before the low word wraps; the tick code advances it.
extern "C" {
u64 jiffies_64 = INITIAL_JIFFIES;
#ifndef NORVA_HOST
// The low word of jiffies_64 on this little-endian machine: same storage.
extern volatile unsigned long jiffies __attribute__((alias("jiffies_64")));
#endif
}
#ifdef NORVA_HOST
// The same alias made by the assembler: AddressSanitizer would register a
// C-level alias as a 4-byte global of its own and poison the high word of
// jiffies_64 under it.
asm(".globl jiffies\n\t.type jiffies, %object\n\t.size jiffies, 4\n\t"
    ".set jiffies, jiffies_64");
#endif
EXPORT_SYMBOL(jiffies_64);
EXPORT_SYMBOL(jiffies);

extern "C" unsigned int jiffies_to_msecs(const unsigned long j)
{
	return (unsigned int)j * (MSEC_PER_SEC / HZ);
}
EXPORT_SYMBOL(jiffies_to_msecs);

extern "C" unsigned int jiffies_to_usecs(const unsigned long j)
{
	return (unsigned int)j * TICK_USEC;
}
EXPORT_SYMBOL(jiffies_to_usecs);

extern "C" unsigned long __msecs_to_jiffies(const unsigned int m)
{
	if ((int)m < 0)
		return MAX_JIFFY_OFFSET;
	return (m + (MSEC_PER_SEC / HZ) - 1) / (MSEC_PER_SEC / HZ);
}
EXPORT_SYMBOL(__msecs_to_jiffies);

extern "C" unsigned long __usecs_to_jiffies(const unsigned int u)
{
	if (u > jiffies_to_usecs(MAX_JIFFY_OFFSET))
		return MAX_JIFFY_OFFSET;
	return (u + TICK_USEC - 1) / TICK_USEC;
}
EXPORT_SYMBOL(__usecs_to_jiffies);

extern "C" unsigned long timespec64_to_jiffies(const struct timespec64 *value)
{
	u64 sec = (u64)value->tv_sec;

	if (sec >= MAX_SEC_IN_JIFFIES)
		return MAX_SEC_IN_JIFFIES * HZ;
	return jiffies_of(sec, value->tv_nsec);
}
EXPORT_SYMBOL(timespec64_to_jiffies);

extern "C" void jiffies_to_timespec64(const unsigned long jiffies, struct timespec64 *value)
{
	u32 rem;

	value->tv_sec = (time64_t)div_u64_rem((u64)jiffies * TICK_NSEC, NSEC_PER_SEC, &rem);
	value->tv_nsec = rem;
}
EXPORT_SYMBOL(jiffies_to_timespec64);

extern "C" unsigned long timeval_to_jiffies(const struct timeval *value)
{
	unsigned long sec = (unsigned long)value->tv_sec;

	if (sec >= MAX_SEC_IN_JIFFIES)
		return MAX_SEC_IN_JIFFIES * HZ;
	return jiffies_of(sec, value->tv_usec * NSEC_PER_USEC);
}
EXPORT_SYMBOL(timeval_to_jiffies);

extern "C" void jiffies_to_timeval(const unsigned long jiffies, struct timeval *value)
{
	u32 rem;

	value->tv_sec = (long)div_u64_rem((u64)jiffies * TICK_NSEC, NSEC_PER_SEC, &rem);
	value->tv_usec = rem / NSEC_PER_USEC;
}
EXPORT_SYMBOL(jiffies_to_timeval);

extern "C" clock_t jiffies_to_clock_t(unsigned long x)
{
	return (clock_t)div_u64((u64)x * TICK_NSEC, NSEC_PER_CLOCK_T);
}
EXPORT_SYMBOL(jiffies_to_clock_t);

extern "C" unsigned long clock_t_to_jiffies(unsigned long x)
{
	if (x >= CLOCK_T_JIFFIES_LIMIT)
		return ~0UL;
	return (unsigned long)div_u64((u64)x * HZ, USER_HZ);
}
EXPORT_SYMBOL(clock_t_to_jiffies);

extern "C" u64 jiffies_64_to_clock_t(u64 x)
{
	return div_u64(x * TICK_NSEC, NSEC_PER_CLOCK_T);
}
EXPORT_SYMBOL(jiffies_64_to_clock_t);

extern "C" u64 nsec_to_clock_t(u64 x)
{
	return div_u64(x, NSEC_PER_CLOCK_T);
}

extern "C" u64 jiffies64_to_nsecs(u64 j)
{
	return j * TICK_NSEC;
}
EXPORT_SYMBOL(jiffies64_to_nsecs);

extern "C" u64 nsecs_to_jiffies64(u64 n)
{
	return div_u64(n, TICK_NSEC);
}
EXPORT_SYMBOL(nsecs_to_jiffies64);

extern "C" unsigned long nsecs_to_jiffies(u64 n)
{
	return (unsigned long)nsecs_to_jiffies64(n);
}
EXPORT_SYMBOL_GPL(nsecs_to_jiffies);

// Gauss's method with March as month 1, so the leap day ends the year.
extern "C" time64_t mktime64(unsigned int year0, unsigned int mon0, unsigned int day,
			     unsigned int hour, unsigned int min, unsigned int sec)
{
	unsigned int mon = mon0, year = year0;

	mon -= 2;
	if ((int)mon <= 0) {
		mon += 12;
		year -= 1;
	}
	u64 days = (u64)(year / 4 - year / 100 + year / 400 + 367 * mon / 12 + day) +
		   (u64)year * 365 - 719499;
	return (time64_t)(((days * 24 + hour) * 60 + min) * 60 + sec);
}
EXPORT_SYMBOL(mktime64);

extern "C" void set_normalized_timespec64(struct timespec64 *ts, time64_t sec, s64 nsec)
{
	while (nsec >= NSEC_PER_SEC) {
		nsec -= NSEC_PER_SEC;
		++sec;
	}
	while (nsec < 0) {
		nsec += NSEC_PER_SEC;
		--sec;
	}
	ts->tv_sec = sec;
	ts->tv_nsec = (long)nsec;
}
EXPORT_SYMBOL(set_normalized_timespec64);

extern "C" void set_normalized_timespec(struct timespec *ts, time_t sec, s64 nsec)
{
	struct timespec64 t;

	set_normalized_timespec64(&t, sec, nsec);
	ts->tv_sec = (time_t)t.tv_sec;
	ts->tv_nsec = t.tv_nsec;
}
EXPORT_SYMBOL(set_normalized_timespec);

extern "C" struct timespec64 ns_to_timespec64(s64 nsec)
{
	struct timespec64 ts = {0, 0};
	s32 rem;

	if (!nsec)
		return ts;
	ts.tv_sec = div_s64_rem(nsec, NSEC_PER_SEC, &rem);
	if (rem < 0) {
		ts.tv_sec--;
		rem += NSEC_PER_SEC;
	}
	ts.tv_nsec = rem;
	return ts;
}
EXPORT_SYMBOL(ns_to_timespec64);

extern "C" struct timespec ns_to_timespec(const s64 nsec)
{
	struct timespec64 t = ns_to_timespec64(nsec);
	return {(time_t)t.tv_sec, t.tv_nsec};
}
EXPORT_SYMBOL(ns_to_timespec);

extern "C" struct timeval ns_to_timeval(const s64 nsec)
{
	struct timespec64 t = ns_to_timespec64(nsec);
	return {(time_t)t.tv_sec, t.tv_nsec / NSEC_PER_USEC};
}
EXPORT_SYMBOL(ns_to_timeval);

extern "C" struct timeval ns_to_kernel_old_timeval(const s64 nsec)
{
	return ns_to_timeval(nsec);
}
EXPORT_SYMBOL(ns_to_kernel_old_timeval);

// Saturates only when the seconds really overflow: a sum with a negative
// operand is smaller than the other operand without being an overflow.
extern "C" struct timespec64 timespec64_add_safe(struct timespec64 lhs, struct timespec64 rhs)
{
	struct timespec64 res;
	time64_t sec;

	if (__builtin_add_overflow(lhs.tv_sec, rhs.tv_sec, &sec))
		goto saturate;
	if (lhs.tv_nsec + rhs.tv_nsec >= NSEC_PER_SEC && sec == TIME64_MAX)
		goto saturate;
	if (lhs.tv_nsec + rhs.tv_nsec < 0 && sec == TIME64_MIN)
		goto saturate;
	set_normalized_timespec64(&res, sec, (s64)lhs.tv_nsec + rhs.tv_nsec);
	return res;
saturate:
	res.tv_sec = lhs.tv_sec < 0 ? TIME64_MIN : TIME64_MAX;
	res.tv_nsec = 0;
	return res;
}

extern "C" struct timespec timespec_trunc(struct timespec t, unsigned int gran)
{
	if (gran == 1)
		return t;
	if (gran == NSEC_PER_SEC) {
		t.tv_nsec = 0;
	} else if (gran > 1 && gran < NSEC_PER_SEC) {
		t.tv_nsec -= t.tv_nsec % gran;
	} else {
		WARN(1, "illegal file time granularity: %u", gran);
	}
	return t;
}
EXPORT_SYMBOL(timespec_trunc);
