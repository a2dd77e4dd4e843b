// SPDX-License-Identifier: GPL-2.0
// The inline time-value helpers, compiled as kernel code and handed to the
// tests with host-friendly arguments.
#include <norva/time64.h>

extern "C" {

bool fixture_timespec64_valid(s64 sec, long nsec)
{
	struct timespec64 ts = {sec, nsec};
	return timespec64_valid(&ts);
}

bool fixture_timespec64_valid_settod(s64 sec, long nsec)
{
	struct timespec64 ts = {sec, nsec};
	return timespec64_valid_settod(&ts);
}

s64 fixture_timespec64_to_ns(s64 sec, long nsec)
{
	struct timespec64 ts = {sec, nsec};
	return timespec64_to_ns(&ts);
}

int fixture_timespec64_compare(s64 a_sec, long a_nsec, s64 b_sec, long b_nsec)
{
	struct timespec64 a = {a_sec, a_nsec}, b = {b_sec, b_nsec};
	return timespec64_compare(&a, &b);
}

struct timespec64 fixture_timespec64_sub(struct timespec64 a, struct timespec64 b)
{
	return timespec64_sub(a, b);
}

}
