// The clock system calls: which IDs name clocks, what each reports and
// refuses, and how a sleep request reaches the clock.
#include <gtest/gtest.h>

#include <cerrno>

#include "clocks_view.h"

namespace {

constexpr int kTick = 4000000;
enum { PROF, VIRT, SCHED, FD };

class Clocks : public ::testing::Test {
protected:
	void SetUp() override
	{
		cf_reset();
		cf_set_resolution(1);
	}
};

TEST_F(Clocks, ResolutionAndReadingOfEachId)
{
	struct {
		int id;
		long res_err;
		int32_t res_ns;
		long get_err;
		int32_t sec;
	} rows[] = {
		{0, 0, 1, 0, 1000},
		{1, 0, 1, 0, 1001},
		{2, 0, 1, 0, 5},    // the process: both threads' runtime
		{3, 0, 1, 0, 3},    // this thread's runtime
		{4, 0, 1, 0, 1004},
		{5, 0, kTick, 0, 1005},
		{6, 0, kTick, 0, 1006},
		{7, 0, 1, 0, 1007},
		// The alarm clocks without an RTC device.
		{8, -EINVAL, 0, -EINVAL, 0},
		{9, -EINVAL, 0, -EINVAL, 0},
		{10, -EINVAL, 0, -EINVAL, 0},
		{11, 0, 1, 0, 1011},
		{12, -EINVAL, 0, -EINVAL, 0},
		{16, -EINVAL, 0, -EINVAL, 0},
		{0x7fffffff, -EINVAL, 0, -EINVAL, 0},
	};
	for (auto &r : rows) {
		k_timespec ts = {-1, -1};
		EXPECT_EQ(sys_clock_getres(r.id, &ts), r.res_err) << r.id;
		if (!r.res_err) {
			EXPECT_EQ(ts.tv_sec, 0) << r.id;
			EXPECT_EQ(ts.tv_nsec, r.res_ns) << r.id;
		}
		ts = {-1, -1};
		EXPECT_EQ(sys_clock_gettime(r.id, &ts), r.get_err) << r.id;
		if (!r.get_err)
			EXPECT_EQ(ts.tv_sec, r.sec) << r.id;
		else
			EXPECT_EQ(ts.tv_sec, -1) << r.id << ": written on failure";
	}
}

TEST_F(Clocks, ResolutionFollowsTheHrtimers)
{
	cf_set_resolution(kTick);
	for (int id : {0, 1, 4, 7, 11}) {
		k_timespec ts;
		ASSERT_EQ(sys_clock_getres(id, &ts), 0);
		EXPECT_EQ(ts.tv_nsec, kTick) << id;
	}
	// Without a buffer the clock is still validated.
	EXPECT_EQ(sys_clock_getres(1, nullptr), 0);
	EXPECT_EQ(sys_clock_getres(10, nullptr), -EINVAL);
}

TEST_F(Clocks, CpuClockIds)
{
	struct {
		const char *what;
		int id;
		long err;
		int32_t sec, nsec;
	} rows[] = {
		{"own thread, scheduler kind", cf_make_thread_clock(0, SCHED), 0, 3, 1},
		{"sibling thread by TID", cf_make_thread_clock(301, SCHED), 0, 2, 0},
		{"own process by PID", cf_make_process_clock(300, SCHED), 0, 5, 1},
		// A thread is no process leader.
		{"process clock of a thread", cf_make_process_clock(301, SCHED), -EINVAL, 0, 0},
		{"no such task", cf_make_thread_clock(999, SCHED), -EINVAL, 0, 0},
		// Kind 3 with the thread flag is no descriptor clock, and invalid.
		{"thread clock of kind 3", cf_make_thread_clock(0, FD), -EINVAL, 0, 0},
		// A descriptor clock whose descriptor is not open.
		{"descriptor 3", cf_make_process_clock(3, FD), -EINVAL, 0, 0},
	};
	for (auto &r : rows) {
		k_timespec ts = {-1, -1};
		EXPECT_EQ(sys_clock_gettime(r.id, &ts), r.err) << r.what;
		if (!r.err) {
			EXPECT_EQ(ts.tv_sec, r.sec) << r.what;
			EXPECT_EQ(ts.tv_nsec, r.nsec) << r.what;
		}
	}
	k_timespec ts = {1, 0};
	// CPU clocks cannot be set: through the ID table no setter, by ID -EPERM.
	EXPECT_EQ(sys_clock_settime(2, &ts), -EINVAL);
	EXPECT_EQ(sys_clock_settime(cf_make_thread_clock(0, SCHED), &ts), -EPERM);
}

TEST_F(Clocks, SettingAndAdjusting)
{
	k_timespec ts = {5, 0};
	EXPECT_EQ(sys_clock_settime(0, &ts), 0);
	EXPECT_EQ(cf_settime_calls(), 1);
	for (int id : {1, 4, 5, 6, 7, 8, 10, 11, 12})
		EXPECT_EQ(sys_clock_settime(id, &ts), -EINVAL) << id;
	EXPECT_EQ(cf_settime_calls(), 1);
	static k_timespec unmapped;
	host_user_fault_range(&unmapped, sizeof(unmapped));
	EXPECT_EQ(sys_clock_settime(0, &unmapped), -EFAULT);
	EXPECT_EQ(sys_clock_gettime(1, &unmapped), -EFAULT);
	EXPECT_EQ(sys_clock_getres(1, &unmapped), -EFAULT);
	EXPECT_EQ(sys_clock_nanosleep(1, 0, &unmapped, nullptr), -EFAULT);
	host_user_fault_clear();

	unsigned char tx[128] = {};
	EXPECT_EQ(sys_clock_adjtime(0, tx), 5);
	for (int id : {1, 2, 3, 7, 8, 9, 11})
		EXPECT_EQ(sys_clock_adjtime(id, tx), -EOPNOTSUPP) << id;
	EXPECT_EQ(sys_clock_adjtime(10, tx), -EINVAL);
	EXPECT_EQ(cf_adjtimex_calls(), 1);
}

TEST_F(Clocks, NanosleepChecksAndRecordsTheRemainder)
{
	k_timespec rq = {1, 500}, rm;

	EXPECT_EQ(sys_clock_nanosleep(1, 0, &rq, &rm), 0);
	EXPECT_EQ(cf_sleep_calls(), 1);
	EXPECT_EQ(cf_sleep_mode(), 1); // relative
	EXPECT_EQ(cf_rmtp_type(), 1);  // native remainder
	EXPECT_EQ(cf_rmtp(), &rm);

	// An absolute sleep never reports a remainder.
	EXPECT_EQ(sys_clock_nanosleep(0, 1, &rq, &rm), 0);
	EXPECT_EQ(cf_sleep_mode(), 0);
	EXPECT_EQ(cf_sleep_clock(), 0);
	EXPECT_EQ(cf_rmtp_type(), 0);
	EXPECT_EQ(cf_rmtp(), nullptr);

	struct {
		int id;
		k_timespec rq;
		long err;
	} bad[] = {
		{1, {0, 1000000000}, -EINVAL},
		{1, {0, -1}, -EINVAL},
		{1, {-1, 0}, -EINVAL},
		{10, {0, 1}, -EINVAL},
		// Clocks without a sleep.
		{4, {0, 1}, -EOPNOTSUPP},
		{6, {0, 1}, -EOPNOTSUPP},
		{3, {0, 1}, -EOPNOTSUPP},
		{8, {0, 1}, -EOPNOTSUPP},
	};
	for (auto &b : bad)
		EXPECT_EQ(sys_clock_nanosleep(b.id, 0, &b.rq, nullptr), b.err) << b.id;
	EXPECT_EQ(cf_sleep_calls(), 2);
}

// A descriptor clock reaches the driver while it is registered; reading
// needs no write access, setting does; after unregistration the open file
// is a zombie whose calls fail and whose close still reaches the driver.
TEST_F(Clocks, DynamicClockThroughADescriptor)
{
	const int fd5 = cf_make_process_clock(5, FD);
	k_timespec ts = {9, 0};

	ASSERT_EQ(dc_register(), 0);
	ASSERT_EQ(dc_open_file(0), 0);
	EXPECT_EQ(dc_device_refs_held(), 2);
	ASSERT_EQ(sys_clock_gettime(fd5, &ts), 0);
	EXPECT_EQ(ts.tv_sec, 77);
	EXPECT_EQ(ts.tv_nsec, 7);
	EXPECT_EQ(sys_clock_settime(fd5, &ts), -EACCES);
	EXPECT_EQ(sys_clock_getres(fd5, &ts), -EOPNOTSUPP);
	EXPECT_EQ(dc_ioctl(), -ENOTTY);
	EXPECT_EQ(dc_read(), -EINVAL);
	EXPECT_EQ(dc_poll(), 0u);
	// Not open, or open on something that is no clock.
	EXPECT_EQ(sys_clock_gettime(cf_make_process_clock(6, FD), &ts), -EINVAL);
	EXPECT_EQ(sys_clock_gettime(cf_make_process_clock(7, FD), &ts), -EINVAL);
	EXPECT_EQ(dc_close_file(), 0);
	EXPECT_EQ(dc_releases_seen(), 1);

	ASSERT_EQ(dc_open_file(1), 0);
	ts = {9, 0};
	EXPECT_EQ(sys_clock_settime(fd5, &ts), 0);
	// No sleeping or timers on a descriptor clock.
	EXPECT_EQ(sys_clock_nanosleep(fd5, 0, &ts, nullptr), -EOPNOTSUPP);

	dc_unregister();
	EXPECT_EQ(sys_clock_gettime(fd5, &ts), -ENODEV);
	EXPECT_EQ(sys_clock_settime(fd5, &ts), -ENODEV);
	EXPECT_EQ(dc_poll(), 0x8u); // POLLERR
	EXPECT_EQ(dc_ioctl(), -ENODEV);
	EXPECT_EQ(dc_device_refs_held(), 1);
	EXPECT_EQ(dc_close_file(), 0);
	EXPECT_EQ(dc_releases_seen(), 2);
	EXPECT_EQ(dc_device_refs_held(), 0);
	EXPECT_EQ(dc_readers_held(), 0);
	// A new open of the zombie is refused.
	EXPECT_EQ(dc_open_file(0), -ENODEV);
}

} // namespace
