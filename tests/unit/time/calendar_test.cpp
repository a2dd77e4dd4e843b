// Calendar conversion both ways: known dates around the leap-year rules,
// 1970, 2038, 2100, 2400 and before 1970, and agreement with an
// independent civil-date algorithm over a wide range of days.
#include <gtest/gtest.h>

#include "time_host.h"

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (era arithmetic,
// valid for any year), the reference the kernel's conversions must match.
int64_t days_from_civil(int64_t y, unsigned m, unsigned d)
{
	y -= m <= 2;
	const int64_t era = (y >= 0 ? y : y - 399) / 400;
	const unsigned yoe = (unsigned)(y - era * 400);
	const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
	const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
	return era * 146097 + (int64_t)doe - 719468;
}

bool leap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

struct Date {
	int64_t secs;
	int offset;
	long year; // full year
	int mon, mday, hour, min, sec, wday, yday;
};

const Date dates[] = {
	{0, 0, 1970, 0, 1, 0, 0, 0, 4, 0},
	{-1, 0, 1969, 11, 31, 23, 59, 59, 3, 364},
	{1800, -3600, 1969, 11, 31, 23, 30, 0, 3, 364},
	{86399, 1, 1970, 0, 2, 0, 0, 0, 5, 1},
	{951782400, 0, 2000, 1, 29, 0, 0, 0, 2, 59},
	{951868800, 0, 2000, 2, 1, 0, 0, 0, 3, 60},
	{2147483647, 0, 2038, 0, 19, 3, 14, 7, 2, 18},
	{2147483648LL, 0, 2038, 0, 19, 3, 14, 8, 2, 18},
	{4107542400LL, 0, 2100, 2, 1, 0, 0, 0, 1, 59},
	{4107456000LL, 0, 2100, 1, 28, 0, 0, 0, 0, 58},
	{13574563200LL, 0, 2400, 1, 29, 0, 0, 0, 2, 59},
	{13601001600LL, 0, 2400, 11, 31, 0, 0, 0, 0, 365},
	{-2208988800LL, 0, 1900, 0, 1, 0, 0, 0, 1, 0},
	{-62135596800LL, 0, 1, 0, 1, 0, 0, 0, 1, 0},
	{-2203977600LL, 0, 1900, 1, 28, 0, 0, 0, 3, 58},
	{-2203891200LL, 0, 1900, 2, 1, 0, 0, 0, 4, 59},
};

TEST(Calendar, KnownDates)
{
	for (const Date &d : dates) {
		SCOPED_TRACE(d.secs);
		k_tm tm;
		time64_to_tm(d.secs, d.offset, &tm);
		EXPECT_EQ(tm.tm_year, d.year - 1900);
		EXPECT_EQ(tm.tm_mon, d.mon);
		EXPECT_EQ(tm.tm_mday, d.mday);
		EXPECT_EQ(tm.tm_hour, d.hour);
		EXPECT_EQ(tm.tm_min, d.min);
		EXPECT_EQ(tm.tm_sec, d.sec);
		EXPECT_EQ(tm.tm_wday, d.wday);
		EXPECT_EQ(tm.tm_yday, d.yday);
		if (d.offset == 0 && d.year >= 1)
			EXPECT_EQ(mktime64(d.year, d.mon + 1, d.mday, d.hour, d.min, d.sec), d.secs);
	}
}

TEST(Calendar, MktimeEdges)
{
	EXPECT_EQ(mktime64(1970, 1, 1, 0, 0, 0), 0);
	EXPECT_EQ(mktime64(2000, 3, 1, 0, 0, 0), 951868800);
	// Hour 24 is midnight at the end of the day.
	EXPECT_EQ(mktime64(1999, 12, 31, 24, 0, 0), 946684800);
	EXPECT_EQ(mktime64(2038, 1, 19, 3, 14, 8), 2147483648LL);
	EXPECT_EQ(mktime64(1969, 12, 31, 23, 59, 59), -1);
}

// Every 13th day from year -2000 to 6000 (and its last second) converts to
// the reference date and back.
TEST(Calendar, AgreesWithCivilDates)
{
	const int64_t first = days_from_civil(-2000, 1, 1), last = days_from_civil(6000, 12, 31);
	for (int64_t day = first; day <= last; day += 13) {
		const int64_t secs = day * 86400 + 86399;
		k_tm tm;
		time64_to_tm(secs, 0, &tm);
		const int64_t y = tm.tm_year + 1900;
		ASSERT_EQ(days_from_civil(y, tm.tm_mon + 1, tm.tm_mday), day) << secs;
		ASSERT_EQ(days_from_civil(y, 1, 1) + tm.tm_yday, day) << secs;
		ASSERT_LT(tm.tm_yday, leap(y) ? 366 : 365);
		ASSERT_EQ(tm.tm_wday, (int)(((day + 4) % 7 + 7) % 7)) << secs;
		ASSERT_EQ(tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec, 86399);
		if (y >= 1)
			ASSERT_EQ(mktime64(y, tm.tm_mon + 1, tm.tm_mday, 23, 59, 59), secs);
	}
}

// Offsets move across day, month and year boundaries in both directions.
TEST(Calendar, OffsetsCrossBoundaries)
{
	k_tm tm;
	time64_to_tm(mktime64(2000, 12, 31, 23, 0, 0), 7200, &tm);
	EXPECT_EQ(tm.tm_year, 101);
	EXPECT_EQ(tm.tm_yday, 0);
	EXPECT_EQ(tm.tm_hour, 1);
	time64_to_tm(mktime64(2004, 3, 1, 0, 30, 0), -3600, &tm);
	EXPECT_EQ(tm.tm_mon, 1);
	EXPECT_EQ(tm.tm_mday, 29);
	EXPECT_EQ(tm.tm_hour, 23);
	EXPECT_EQ(tm.tm_min, 30);
}

// The whole 64-bit range converts without overflow, and a day's worth of
// offset either way moves exactly one day.
TEST(Calendar, ExtremeTimesAndOffsets)
{
	for (int64_t secs : {INT64_MAX, INT64_MIN, INT64_MAX - 86400 * 400LL, INT64_MIN + 86400}) {
		k_tm tm;
		time64_to_tm(secs, 0, &tm);
		EXPECT_GE(tm.tm_yday, 0) << secs;
		EXPECT_LE(tm.tm_yday, 365) << secs;
		EXPECT_GE(tm.tm_mday, 1) << secs;
		EXPECT_LE(tm.tm_mday, 31) << secs;
		EXPECT_GE(tm.tm_wday, 0) << secs;
		EXPECT_LE(tm.tm_wday, 6) << secs;
	}
	k_tm a, b;
	time64_to_tm(0, 86400 * 366, &a); // 1971-01-02
	EXPECT_EQ(a.tm_year, 71);
	EXPECT_EQ(a.tm_yday, 1);
	time64_to_tm(0, -86400 * 365, &b); // 1969-01-01
	EXPECT_EQ(b.tm_year, 69);
	EXPECT_EQ(b.tm_yday, 0);
	EXPECT_EQ(b.tm_wday, 3);
}

} // namespace
