// The time-of-day system calls and the user copies of time values, over a
// stand-in wall clock: the 32-bit user records (seconds cut to 32 bits on
// the way out), the checks of settimeofday, the first zone setting and
// faults in user memory.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "host.h"
#include "time_host.h"

struct k_timezone {
	int tz_minuteswest, tz_dsttime;
};
struct k_itimerspec {
	k_timespec it_interval, it_value;
};
struct itimerspec64 {
	timespec64 it_interval, it_value;
};
// The 128-byte adjtimex record: the fields the stand-in touches, the rest as words.
struct k_timex {
	unsigned int modes;
	long offset, freq;
	long rest[29];
};
static_assert(sizeof(k_timex) == 128);

namespace {

// The wall clock and the services the calls reach.
timespec64 wall;
int settod_calls, settod_result, warps, adjtimex_calls;
bool may_set_time = true;
// Unmapped by another thread while the adjustment runs.
const void *unmap_during_adjtimex;

void reset()
{
	wall = {1000, 500000000};
	settod_calls = settod_result = warps = adjtimex_calls = 0;
	may_set_time = true;
	unmap_during_adjtimex = nullptr;
}

} // namespace

extern "C" {
extern k_timezone sys_tz;

void host_user_fault_range(const void *start, size_t len);
void host_user_fault_clear();

void ktime_get_real_ts64(timespec64 *ts) { *ts = wall; }
int do_settimeofday64(const timespec64 *ts)
{
	settod_calls++;
	if (settod_result)
		return settod_result;
	wall = *ts;
	return 0;
}
// A persistent clock that keeps local time: the zone moves the wall clock to UTC.
void timekeeping_warp_clock(void)
{
	warps++;
	wall.tv_sec += (int64_t)sys_tz.tz_minuteswest * 60;
}
bool capable(int cap) { return cap == 25 && may_set_time; }
// The clock state of an adjustment that sets the frequency and answers "unsynchronised".
int do_adjtimex(k_timex *txc)
{
	adjtimex_calls++;
	if (unmap_during_adjtimex)
		host_user_fault_range(unmap_during_adjtimex, 4);
	if (txc->modes && !may_set_time)
		return -EPERM;
	txc->freq = txc->freq * 2;
	return 5;
}

int get_timespec64(timespec64 *ts, const k_timespec *uts);
int put_timespec64(const timespec64 *ts, k_timespec *uts);
int get_itimerspec64(itimerspec64 *it, const k_itimerspec *uit);
int put_itimerspec64(const itimerspec64 *it, k_itimerspec *uit);
int compat_get_timespec64(timespec64 *ts, const k_timespec *cts);
int compat_put_timespec64(const timespec64 *ts, k_timespec *cts);
int do_sys_settimeofday64(const timespec64 *tv, const k_timezone *tz);
long sys_gettimeofday(k_timeval *tv, k_timezone *tz);
long sys_settimeofday(k_timeval *tv, k_timezone *tz);
long sys_adjtimex(k_timex *txc);
}

namespace {

struct TimeOfDay : ::testing::Test {
	void SetUp() override { reset(); }
	void TearDown() override { host_user_fault_clear(); }
};

TEST_F(TimeOfDay, GettimeofdayCutsSecondsToTheirLow32Bits)
{
	const struct {
		timespec64 wall;
		long sec, usec;
	} rows[] = {
		{{1000, 500000999}, 1000, 500000},
		{{0x7FFFFFFF, 999999999}, INT_MAX, 999999},
		{{0x80000000LL, 0}, INT_MIN, 0},	// 2038-01-19 03:14:08
		{{0x100000005LL, 7000}, 5, 7},
	};
	for (const auto &r : rows) {
		wall = r.wall;
		k_timeval tv = {-1, -1};
		EXPECT_EQ(sys_gettimeofday(&tv, nullptr), 0);
		EXPECT_EQ(tv.tv_sec, r.sec) << r.wall.tv_sec;
		EXPECT_EQ(tv.tv_usec, r.usec) << r.wall.tv_sec;
	}
	EXPECT_EQ(sys_gettimeofday(nullptr, nullptr), 0);
}

TEST_F(TimeOfDay, GettimeofdayFaults)
{
	k_timeval tv = {-1, -1};
	host_user_fault_range(&tv.tv_usec, sizeof(tv.tv_usec));
	EXPECT_EQ(sys_gettimeofday(&tv, nullptr), -EFAULT);
	EXPECT_EQ(tv.tv_sec, 1000) << "the first store stands";
	EXPECT_EQ(tv.tv_usec, -1);

	k_timezone tz = {};
	host_user_fault_range(&tz, sizeof(tz));
	EXPECT_EQ(sys_gettimeofday(nullptr, &tz), -EFAULT);
}

TEST_F(TimeOfDay, SettimeofdayChecksItsRecord)
{
	const struct {
		long sec, usec;
		long want;
	} rows[] = {
		{1500000000, 999999, 0},
		{0, 0, 0},
		{1500000000, 1000000, -EINVAL},
		{1500000000, -1, -EINVAL},	// read as unsigned: too large
		{-1, 0, -EINVAL},
	};
	for (const auto &r : rows) {
		reset();
		k_timeval tv = {r.sec, r.usec};
		EXPECT_EQ(sys_settimeofday(&tv, nullptr), r.want) << r.sec << "." << r.usec;
		if (r.want == 0) {
			EXPECT_EQ(wall.tv_sec, r.sec);
			EXPECT_EQ(wall.tv_nsec, r.usec * 1000);
		} else {
			EXPECT_EQ(settod_calls, 0);
		}
	}

	// Refused by the capability check; no pointers: the verdict alone.
	k_timeval tv = {5, 0};
	may_set_time = false;
	EXPECT_EQ(sys_settimeofday(&tv, nullptr), -EPERM);
	EXPECT_EQ(sys_settimeofday(nullptr, nullptr), -EPERM);
	may_set_time = true;
	EXPECT_EQ(sys_settimeofday(nullptr, nullptr), 0);
	EXPECT_EQ(settod_calls, 0);

	// A record in unmapped memory.
	host_user_fault_range(&tv, sizeof(tv));
	EXPECT_EQ(sys_settimeofday(&tv, nullptr), -EFAULT);
	EXPECT_EQ(settod_calls, 0);
}

TEST_F(TimeOfDay, SettableRangeOfKernelTimes)
{
	const struct {
		timespec64 ts;
		int want;
	} rows[] = {
		{{8277292035LL, 999999999}, 0},
		{{8277292036LL, 0}, -EINVAL},
		{{5, 1000000000}, -EINVAL},
		{{5, -1}, -EINVAL},
	};
	for (const auto &r : rows) {
		reset();
		EXPECT_EQ(do_sys_settimeofday64(&r.ts, nullptr), r.want) << r.ts.tv_sec;
		EXPECT_EQ(settod_calls, r.want == 0 ? 1 : 0);
	}
	// The clock's own refusal is passed on.
	reset();
	settod_result = -EINVAL;
	const timespec64 ts = {5, 0};
	EXPECT_EQ(do_sys_settimeofday64(&ts, nullptr), -EINVAL);
}

// Each case in its own process, where the first-setting flag is still set.
template <class Body> void in_fresh_process(Body body)
{
	EXPECT_EXIT(
		{
			reset();
			exit(body() ? 0 : 1);
		},
		::testing::ExitedWithCode(0), "");
}

TEST_F(TimeOfDay, FirstZoneAloneWarpsTheClockOnce)
{
	in_fresh_process([] {
		k_timezone tz = {-120, 1};
		bool ok = sys_settimeofday(nullptr, &tz) == 0 && warps == 1 &&
			  wall.tv_sec == 1000 - 7200;
		ok = ok && sys_settimeofday(nullptr, &tz) == 0 && warps == 1 &&
		     wall.tv_sec == 1000 - 7200;
		k_timezone back = {};
		ok = ok && sys_gettimeofday(nullptr, &back) == 0 && back.tz_minuteswest == -120 &&
		     back.tz_dsttime == 1;
		return ok;
	});
}

TEST_F(TimeOfDay, FirstZoneWithATimeUsesUpTheFlagWithoutAWarp)
{
	in_fresh_process([] {
		k_timeval tv = {2000, 0};
		k_timezone tz = {60, 0};
		bool ok = sys_settimeofday(&tv, &tz) == 0 && warps == 0 && wall.tv_sec == 2000;
		ok = ok && sys_settimeofday(nullptr, &tz) == 0 && warps == 0 && wall.tv_sec == 2000;
		return ok;
	});
}

TEST_F(TimeOfDay, ZoneBeyondFifteenHoursChangesNothing)
{
	in_fresh_process([] {
		k_timeval tv = {2000, 0};
		k_timezone bad = {901, 0}, west = {-901, 0}, edge = {900, 0};
		bool ok = sys_settimeofday(&tv, &bad) == -EINVAL && sys_settimeofday(&tv, &west) == -EINVAL;
		ok = ok && settod_calls == 0 && sys_tz.tz_minuteswest == 0;
		// The refusals left the first-setting flag alone.
		ok = ok && sys_settimeofday(nullptr, &edge) == 0 && warps == 1;
		return ok;
	});
}

TEST_F(TimeOfDay, AdjtimexCopiesInAndOut)
{
	k_timex txc = {};
	txc.modes = 2;
	txc.freq = 21;
	EXPECT_EQ(sys_adjtimex(&txc), 5);
	EXPECT_EQ(txc.freq, 42) << "the answer is copied back";

	may_set_time = false;
	EXPECT_EQ(sys_adjtimex(&txc), -EPERM);

	// The adjustment is made, but its answer cannot be stored.
	may_set_time = true;
	unmap_during_adjtimex = &txc.rest[28];
	EXPECT_EQ(sys_adjtimex(&txc), -EFAULT);
	unmap_during_adjtimex = nullptr;
	EXPECT_EQ(adjtimex_calls, 3);
	host_user_fault_range(&txc, 4);
	EXPECT_EQ(sys_adjtimex(&txc), -EFAULT);
	EXPECT_EQ(adjtimex_calls, 3) << "nothing read, nothing adjusted";
}

TEST_F(TimeOfDay, TimespecCopies)
{
	k_timespec u = {-5, 123};
	timespec64 k = {};
	EXPECT_EQ(get_timespec64(&k, &u), 0);
	EXPECT_EQ(k.tv_sec, -5) << "sign-extended";
	EXPECT_EQ(k.tv_nsec, 123);

	u = {0x7FFFFFFF, 2000000000};
	EXPECT_EQ(compat_get_timespec64(&k, &u), 0);
	EXPECT_EQ(k.tv_sec, 0x7FFFFFFF);
	EXPECT_EQ(k.tv_nsec, 2000000000) << "copied unchecked";

	k = {0x1FFFFFFFFLL, 9};
	EXPECT_EQ(put_timespec64(&k, &u), 0);
	EXPECT_EQ(u.tv_sec, -1) << "the low 32 bits";
	EXPECT_EQ(u.tv_nsec, 9);
	k = {77, 8};
	EXPECT_EQ(compat_put_timespec64(&k, &u), 0);
	EXPECT_EQ(u.tv_sec, 77);

	host_user_fault_range(&u.tv_nsec, 4);
	EXPECT_EQ(get_timespec64(&k, &u), -EFAULT);
	EXPECT_EQ(put_timespec64(&k, &u), -EFAULT);
}

TEST_F(TimeOfDay, ItimerspecCopiesStopAtTheFirstFault)
{
	k_itimerspec u = {{1, 2}, {3, 4}};
	itimerspec64 k = {};
	EXPECT_EQ(get_itimerspec64(&k, &u), 0);
	EXPECT_EQ(k.it_interval.tv_sec, 1);
	EXPECT_EQ(k.it_value.tv_nsec, 4);

	k = {{10, 20}, {30, 40}};
	host_user_fault_range(&u.it_value, sizeof(u.it_value));
	EXPECT_EQ(put_itimerspec64(&k, &u), -EFAULT);
	EXPECT_EQ(u.it_interval.tv_sec, 10) << "the interval went out first";
	EXPECT_EQ(u.it_value.tv_sec, 3);

	host_user_fault_range(&u.it_interval, sizeof(u.it_interval));
	itimerspec64 got = {{-1, -1}, {-1, -1}};
	EXPECT_EQ(get_itimerspec64(&got, &u), -EFAULT);
	EXPECT_EQ(got.it_value.tv_sec, -1) << "the value was not read";
}

} // namespace
