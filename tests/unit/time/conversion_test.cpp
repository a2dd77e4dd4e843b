// Jiffies and unit conversions at their rounding points and limits, the
// normalising helpers and the time-value splits.
#include <gtest/gtest.h>

#include <climits>

#include "time_host.h"
#include "host.h"

namespace {

constexpr unsigned long MAX_JIFFY_OFFSET = 0x3FFFFFFE;
constexpr unsigned long MAX_SEC_JIFFIES = 0x3FFFFFB6; // 4,294,967 s * 250

TEST(Jiffies, StartsFiveMinutesBeforeTheLowWordWraps)
{
	EXPECT_EQ(jiffies_64, 0x00000000FFFEDB08ULL);
	EXPECT_EQ((const volatile void *)&jiffies, (const void *)&jiffies_64);
	EXPECT_EQ(jiffies, 0xFFFEDB08UL);
	EXPECT_EQ(0UL - jiffies, 300UL * 250);
}

TEST(Jiffies, ToMillisecondsAndMicroseconds)
{
	EXPECT_EQ(jiffies_to_msecs(1), 4u);
	EXPECT_EQ(jiffies_to_msecs(250), 1000u);
	EXPECT_EQ(jiffies_to_msecs(0x40000000), 0u); // wraps
	EXPECT_EQ(jiffies_to_usecs(1), 4000u);
	EXPECT_EQ(jiffies_to_usecs(MAX_JIFFY_OFFSET), 4294959296u);
}

TEST(Jiffies, FromMillisecondsAndMicrosecondsRoundUp)
{
	const struct {
		unsigned int in;
		unsigned long ms, us;
	} cases[] = {
		{0, 0, 0},
		{1, 1, 1},
		{4, 1, 1},
		{5, 2, 1},
		{4000, 1000, 1},
		{4001, 1001, 2},
		{0x7FFFFFFF, 0x20000000, 536871},
		{0x80000000, MAX_JIFFY_OFFSET, 536871},
		{4294959296u, MAX_JIFFY_OFFSET, 1073740},
		{4294959297u, MAX_JIFFY_OFFSET, MAX_JIFFY_OFFSET},
		{UINT_MAX, MAX_JIFFY_OFFSET, MAX_JIFFY_OFFSET},
	};
	for (const auto &c : cases) {
		EXPECT_EQ(__msecs_to_jiffies(c.in), c.ms) << c.in;
		EXPECT_EQ(__usecs_to_jiffies(c.in), c.us) << c.in;
	}
}

TEST(Jiffies, FromTimespecAndTimeval)
{
	const struct {
		int64_t sec;
		long nsec;
		unsigned long j;
	} cases[] = {
		{0, 0, 0},
		{0, 1, 1},
		{0, 4000000, 1},
		{0, 4000001, 2},
		{1, 1, 251},
		{1, 999999999, 500},
		{4294966, 999999999, 4294966UL * 250 + 250},
		{4294967, 0, MAX_SEC_JIFFIES},
		{-1, 0, MAX_SEC_JIFFIES},
		{INT64_MAX, 999999999, MAX_SEC_JIFFIES},
	};
	for (const auto &c : cases) {
		timespec64 ts = {c.sec, c.nsec};
		EXPECT_EQ(timespec64_to_jiffies(&ts), c.j) << c.sec << "." << c.nsec;
		// The same instant as a timeval whenever it fits one.
		if (c.nsec % 1000 == 0 && c.sec >= INT32_MIN && c.sec <= INT32_MAX) {
			k_timeval tv = {(long)c.sec, c.nsec / 1000};
			EXPECT_EQ(timeval_to_jiffies(&tv), c.j) << c.sec;
		}
	}
	k_timeval tv = {0, 3999};
	EXPECT_EQ(timeval_to_jiffies(&tv), 1u);
	tv = {0, 4001};
	EXPECT_EQ(timeval_to_jiffies(&tv), 2u);
}

TEST(Jiffies, ToTimespecAndTimeval)
{
	timespec64 ts;
	k_timeval tv;
	jiffies_to_timespec64(251, &ts);
	EXPECT_EQ(ts.tv_sec, 1);
	EXPECT_EQ(ts.tv_nsec, 4000000);
	jiffies_to_timespec64(ULONG_MAX, &ts);
	EXPECT_EQ(ts.tv_sec, 17179869);
	EXPECT_EQ(ts.tv_nsec, 180000000);
	jiffies_to_timeval(ULONG_MAX, &tv);
	EXPECT_EQ(tv.tv_sec, 17179869);
	EXPECT_EQ(tv.tv_usec, 180000);
	// Round trip of every saturation-free value is exact in jiffies.
	for (unsigned long j : {0ul, 1ul, 249ul, 250ul, 12345678ul, MAX_SEC_JIFFIES - 1}) {
		jiffies_to_timespec64(j, &ts);
		EXPECT_EQ(timespec64_to_jiffies(&ts), j);
		jiffies_to_timeval(j, &tv);
		EXPECT_EQ(timeval_to_jiffies(&tv), j);
	}
}

TEST(Jiffies, ClockTicks)
{
	EXPECT_EQ(jiffies_to_clock_t(1), 0);
	EXPECT_EQ(jiffies_to_clock_t(5), 2);
	EXPECT_EQ(jiffies_to_clock_t(ULONG_MAX), (long)1717986918UL);
	EXPECT_EQ(clock_t_to_jiffies(1), 2u);
	EXPECT_EQ(clock_t_to_jiffies(3), 7u);
	EXPECT_EQ(clock_t_to_jiffies(1717986899), 4294967247u);
	EXPECT_EQ(clock_t_to_jiffies(0x66666654), ULONG_MAX);
	EXPECT_EQ(jiffies_64_to_clock_t(5), 2u);
	EXPECT_EQ(jiffies_64_to_clock_t(1ULL << 40), (1ULL << 41) / 5);
	EXPECT_EQ(nsec_to_clock_t(19999999), 1u);
	EXPECT_EQ(nsec_to_clock_t(UINT64_MAX), UINT64_MAX / 10000000);
}

TEST(Jiffies, Nanoseconds)
{
	EXPECT_EQ(jiffies64_to_nsecs(1), 4000000u);
	EXPECT_EQ(jiffies64_to_nsecs(1ULL << 40), (1ULL << 40) * 4000000);
	EXPECT_EQ(nsecs_to_jiffies64(3999999), 0u);
	EXPECT_EQ(nsecs_to_jiffies64(4000000), 1u);
	EXPECT_EQ(nsecs_to_jiffies64(UINT64_MAX), UINT64_MAX / 4000000);
	EXPECT_EQ(nsecs_to_jiffies((5ULL << 32) * 4000000 + 7 * 4000000), 7u);
}

TEST(TimeValues, Normalise)
{
	timespec64 ts;
	set_normalized_timespec64(&ts, 5, 2999999999LL);
	EXPECT_EQ(ts.tv_sec, 7);
	EXPECT_EQ(ts.tv_nsec, 999999999);
	set_normalized_timespec64(&ts, 5, -1);
	EXPECT_EQ(ts.tv_sec, 4);
	EXPECT_EQ(ts.tv_nsec, 999999999);
	set_normalized_timespec64(&ts, 0, -2000000000LL);
	EXPECT_EQ(ts.tv_sec, -2);
	EXPECT_EQ(ts.tv_nsec, 0);
	k_timespec t;
	set_normalized_timespec(&t, 1, 1000000000);
	EXPECT_EQ(t.tv_sec, 2);
	EXPECT_EQ(t.tv_nsec, 0);
}

TEST(TimeValues, SplitNanoseconds)
{
	const struct {
		int64_t ns, sec;
		long nsec;
	} cases[] = {
		{0, 0, 0},
		{-1, -1, 999999999},
		{1, 0, 1},
		{-1000000000LL, -1, 0},
		{-1000000001LL, -2, 999999999},
		{INT64_MAX, 9223372036LL, 854775807},
		{INT64_MIN, -9223372037LL, 145224192},
	};
	for (const auto &c : cases) {
		timespec64 ts = ns_to_timespec64(c.ns);
		EXPECT_EQ(ts.tv_sec, c.sec) << c.ns;
		EXPECT_EQ(ts.tv_nsec, c.nsec) << c.ns;
	}
	k_timespec t = ns_to_timespec(5000000000LL * 1000000000LL);
	EXPECT_EQ(t.tv_sec, (long)(int32_t)(uint32_t)5000000000LL); // low 32 bits
	k_timeval tv = ns_to_timeval(-1);
	EXPECT_EQ(tv.tv_sec, -1);
	EXPECT_EQ(tv.tv_usec, 999999);
	tv = ns_to_timeval(1999);
	EXPECT_EQ(tv.tv_usec, 1);
}

TEST(TimeValues, AddSafeSaturatesOnlyOnOverflow)
{
	const struct {
		timespec64 a, b, sum;
	} cases[] = {
		{{5, 0}, {-1, 0}, {4, 0}},
		{{-5, 0}, {3, 500000000}, {-2, 500000000}},
		{{1, 600000000}, {1, 600000000}, {3, 200000000}},
		{{INT64_MAX, 0}, {1, 0}, {INT64_MAX, 0}},
		{{INT64_MAX, 500000000}, {0, 500000000}, {INT64_MAX, 0}},
		{{INT64_MAX - 1, 500000000}, {0, 500000000}, {INT64_MAX, 0}},
		{{INT64_MIN, 0}, {-1, 0}, {INT64_MIN, 0}},
	};
	for (const auto &c : cases) {
		timespec64 r = timespec64_add_safe(c.a, c.b);
		EXPECT_EQ(r.tv_sec, c.sum.tv_sec) << c.a.tv_sec << " + " << c.b.tv_sec;
		EXPECT_EQ(r.tv_nsec, c.sum.tv_nsec) << c.a.tv_sec << " + " << c.b.tv_sec;
	}
}

TEST(TimeValues, TruncateToGranularity)
{
	const k_timespec t = {7, 123456789};
	EXPECT_EQ(timespec_trunc(t, 1).tv_nsec, 123456789);
	EXPECT_EQ(timespec_trunc(t, 1000).tv_nsec, 123456000);
	EXPECT_EQ(timespec_trunc(t, 999999999).tv_nsec, 0);
	EXPECT_EQ(timespec_trunc(t, 1000000000).tv_nsec, 0);
	EXPECT_EQ(timespec_trunc(t, 1000000000).tv_sec, 7);
	host_warnings_clear();
	host_log_clear();
	for (unsigned int bad : {0u, 1000000001u}) {
		k_timespec r = timespec_trunc(t, bad);
		EXPECT_EQ(r.tv_sec, 7);
		EXPECT_EQ(r.tv_nsec, 123456789);
	}
	EXPECT_EQ(host_warnings(), 2);
	EXPECT_NE(host_log().find("illegal file time granularity: 1000000001"), std::string::npos);
}

extern "C" {
bool fixture_timespec64_valid(int64_t sec, long nsec);
bool fixture_timespec64_valid_settod(int64_t sec, long nsec);
int64_t fixture_timespec64_to_ns(int64_t sec, long nsec);
int fixture_timespec64_compare(int64_t a_sec, long a_nsec, int64_t b_sec, long b_nsec);
struct timespec64 fixture_timespec64_sub(struct timespec64 a, struct timespec64 b);
}

TEST(TimeValues, Validity)
{
	EXPECT_TRUE(fixture_timespec64_valid(0, 0));
	EXPECT_TRUE(fixture_timespec64_valid(INT64_MAX, 999999999));
	EXPECT_FALSE(fixture_timespec64_valid(-1, 0));
	EXPECT_FALSE(fixture_timespec64_valid(0, 1000000000));
	EXPECT_FALSE(fixture_timespec64_valid(0, -1)); // nanoseconds compared unsigned
	// The wall clock may be set up to 30 years short of the ktime_t limit.
	EXPECT_TRUE(fixture_timespec64_valid_settod(8277292035LL, 999999999));
	EXPECT_FALSE(fixture_timespec64_valid_settod(8277292036LL, 0));
	EXPECT_FALSE(fixture_timespec64_valid_settod(5, 1000000000));
}

TEST(TimeValues, NanosecondsAndOrder)
{
	EXPECT_EQ(fixture_timespec64_to_ns(-1, 999999999), -1);
	EXPECT_EQ(fixture_timespec64_to_ns(9223372035LL, 999999999), 9223372035999999999LL);
	EXPECT_EQ(fixture_timespec64_to_ns(9223372036LL, 0), INT64_MAX); // saturates
	EXPECT_EQ(fixture_timespec64_to_ns(-9223372037LL, 0), INT64_MIN);
	EXPECT_LT(fixture_timespec64_compare(1, 5, 1, 6), 0);
	EXPECT_GT(fixture_timespec64_compare(2, 0, 1, 999999999), 0);
	EXPECT_EQ(fixture_timespec64_compare(3, 3, 3, 3), 0);
	timespec64 d = fixture_timespec64_sub({1, 0}, {0, 1});
	EXPECT_EQ(d.tv_sec, 0);
	EXPECT_EQ(d.tv_nsec, 999999999);
}

} // namespace
