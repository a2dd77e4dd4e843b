// SPDX-License-Identifier: GPL-2.0
// Seconds since 1970 to a broken-down proleptic Gregorian date.
#include <norva/export.h>
#include <norva/math64.h>
#include <norva/time.h>

namespace {

constexpr s32 SECS_PER_HOUR = 60 * 60;
constexpr s32 SECS_PER_DAY = SECS_PER_HOUR * 24;

// Days before each month: a common year, then a leap year.
constexpr unsigned short __mon_yday[2][13] = {
	{0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
	{0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
};

// Division rounding toward minus infinity, through the 64-bit divide routine.
s64 floor_div(s64 a, s32 b)
{
	s32 rem;
	s64 q = div_s64_rem(a, b, &rem);
	return rem < 0 ? q - 1 : q;
}

bool divides(s32 b, s64 a)
{
	s32 rem;
	div_s64_rem(a, b, &rem);
	return rem == 0;
}

bool is_leap(s64 year)
{
	return divides(4, year) && (!divides(100, year) || divides(400, year));
}

// Leap days from year 0 up to the end of year y.
s64 leaps_thru_end_of(s64 y)
{
	return floor_div(y, 4) - floor_div(y, 100) + floor_div(y, 400);
}

} // namespace

extern "C" void time64_to_tm(time64_t totalsecs, int offset, struct tm *result)
{
	s32 rem;
	s64 days = div_s64_rem(totalsecs, SECS_PER_DAY, &rem);

	// rem is within one day either side, offset within a few: widen first.
	s64 secs = (s64)rem + offset;
	while (secs < 0) {
		secs += SECS_PER_DAY;
		--days;
	}
	while (secs >= SECS_PER_DAY) {
		secs -= SECS_PER_DAY;
		++days;
	}
	rem = (s32)secs;

	result->tm_hour = rem / SECS_PER_HOUR;
	rem %= SECS_PER_HOUR;
	result->tm_min = rem / 60;
	result->tm_sec = rem % 60;

	// 1970-01-01 was a Thursday.
	s32 wday;
	div_s64_rem(4 + days, 7, &wday);
	result->tm_wday = wday < 0 ? wday + 7 : wday;

	s64 y = 1970;
	while (days < 0 || days >= (is_leap(y) ? 366 : 365)) {
		s64 yg = y + floor_div(days, 365);
		days -= (yg - y) * 365 + leaps_thru_end_of(yg - 1) - leaps_thru_end_of(y - 1);
		y = yg;
	}

	result->tm_year = (long)(y - 1900);
	result->tm_yday = (int)days;

	const unsigned short *ip = __mon_yday[is_leap(y)];
	int m = 11;
	while (days < ip[m])
		--m;
	result->tm_mon = m;
	result->tm_mday = (int)(days - ip[m] + 1);
}
EXPORT_SYMBOL(time64_to_tm);
