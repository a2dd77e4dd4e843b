// The clock discipline: tick length from tick and frequency, the adjtime
// slew, the PLL/FLL phase update, the leap-second state machine and the
// adjtimex answer, driven second by second as the timekeeping core would.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <sys/timex.h>

#include "host.h"
#include "ntp_host.h"

namespace {

// The mode, status and state values are the user ABI: the host C library
// has them too, an independent reference for ours.
constexpr int64_t KTIME_MAX = INT64_MAX;

constexpr uint64_t scaled(uint64_t ns) { return ns << 32; }
// The tick length for a second of this many ns.
constexpr uint64_t tick_of(uint64_t second_ns) { return scaled(second_ns) / 250; }

class Ntp : public ::testing::Test {
protected:
	int32_t tai = 0;
	int64_t now = 1000;

	void SetUp() override
	{
		ASSERT_EQ(ntp_tick_adj_setup(const_cast<char *>("0")), 1);
		// Locking and then releasing the PLL puts the state machine back to OK.
		adjtimex(ADJ_STATUS, [](ntp_request &r) { r.status = STA_PLL; });
		adjtimex(ADJ_STATUS | ADJ_FREQUENCY | ADJ_TIMECONST | ADJ_TICK | ADJ_MICRO,
			 [](ntp_request &r) {
				 r.status = STA_UNSYNC;
				 r.constant = -2; /* 2 in microsecond resolution */
				 r.tick = 10000;
			 });
		ntp_clear();
		host_log_clear();
	}

	template <typename F>
	ntp_answer adjtimex(unsigned modes, F fill, long nsec = 0)
	{
		ntp_request r = {};
		r.modes = modes;
		fill(r);
		return fixture_adjtimex(&r, now, nsec, &tai);
	}
	ntp_answer adjtimex(unsigned modes = 0)
	{
		return adjtimex(modes, [](ntp_request &) {});
	}
	// Status bits as a daemon sets them, with a fresh error bound.
	ntp_answer status(int bits)
	{
		return adjtimex(ADJ_STATUS | ADJ_MAXERROR, [bits](ntp_request &r) {
			r.status = bits;
			r.maxerror = 0;
		});
	}
};

TEST_F(Ntp, StartsUnsynchronisedWithTheNominalTick)
{
	ntp_init();
	EXPECT_EQ(ntp_tick_length(), tick_of(1000000000));
	EXPECT_EQ(tick_nsec, 4000000u);
	EXPECT_EQ(ntp_get_next_leap(), KTIME_MAX);

	ntp_answer a = adjtimex(0, [](ntp_request &) {}, 123456789);
	EXPECT_EQ(a.result, TIME_ERROR);
	EXPECT_EQ(a.status, STA_UNSYNC);
	EXPECT_EQ(a.maxerror, 16000000);
	EXPECT_EQ(a.esterror, 16000000);
	EXPECT_EQ(a.constant, 2);
	EXPECT_EQ(a.precision, 1);
	EXPECT_EQ(a.tolerance, 500 << 16);
	EXPECT_EQ(a.tick, 10000);
	EXPECT_EQ(a.time_sec, 1000);
	EXPECT_EQ(a.time_usec, 123456);
	EXPECT_EQ(a.freq, 0);

	a = adjtimex(ADJ_NANO, [](ntp_request &) {}, 123456789);
	EXPECT_EQ(a.time_usec, 123456789);
	EXPECT_EQ(a.status, STA_UNSYNC | STA_NANO);
}

TEST_F(Ntp, FrequencyIsClampedAndChangesTheTickAtOnce)
{
	struct Row {
		long freq;		/* ppm scaled by 2^16 */
		long read_back;
		unsigned long tick_nsec;
	} rows[] = {
		{100 << 16, 100 << 16, 4000400},
		{600 << 16, 500 << 16, 4002000},
		{-(600 << 16), -(500 << 16), 3998000},
		{0, 0, 4000000},
	};
	for (const Row &row : rows) {
		ntp_answer a = adjtimex(ADJ_FREQUENCY, [&](ntp_request &r) { r.freq = row.freq; });
		EXPECT_EQ(a.freq, row.read_back) << row.freq;
		EXPECT_EQ(tick_nsec, row.tick_nsec) << row.freq;
		EXPECT_EQ(ntp_tick_length(), tick_of(row.tick_nsec * 250)) << row.freq;
	}
}

TEST_F(Ntp, TickLengthFollowsTheUserTick)
{
	ntp_answer a = adjtimex(ADJ_TICK, [](ntp_request &r) { r.tick = 10001; });
	EXPECT_EQ(a.tick, 10001);
	EXPECT_EQ(tick_nsec, 4000400u);
	EXPECT_EQ(ntp_tick_length(), tick_of(1000100000));
}

TEST_F(Ntp, AdjtimeIsSlewedAtFiveHundredMicrosecondsASecond)
{
	const uint64_t base = tick_of(1000000000);
	for (long sign : {1L, -1L}) {
		ntp_answer a = adjtimex(ADJ_OFFSET_SINGLESHOT, [&](ntp_request &r) { r.offset = sign * 1200; });
		EXPECT_EQ(a.offset, 0);
		a = adjtimex(ADJ_OFFSET_SS_READ, [](ntp_request &r) { r.offset = 77; });
		EXPECT_EQ(a.offset, sign * 1200) << "the read-only form changes nothing";

		const int64_t slews_us[] = {500, 500, 200, 0};
		for (int64_t us : slews_us) {
			EXPECT_EQ(second_overflow(++now), 0);
			EXPECT_EQ(ntp_tick_length(), base + sign * (int64_t)scaled(us * 1000 / 250)) << us;
		}
		EXPECT_EQ(adjtimex(ADJ_OFFSET_SS_READ).offset, 0);
	}
}

TEST_F(Ntp, PhaseOffsetSteersThroughThePllOverShortIntervals)
{
	status(STA_PLL);
	adjtimex(ADJ_TIMECONST, [](ntp_request &r) { r.constant = -4; }); /* 0 */
	now += 10;
	ntp_answer a = adjtimex(ADJ_OFFSET, [](ntp_request &r) { r.offset = 1000; });

	EXPECT_EQ(a.result, TIME_OK);
	EXPECT_EQ(a.status & STA_MODE, 0) << "10 s is too short for the FLL";
	EXPECT_EQ(a.offset, 1000);
	// 1 ms over the PLL's 8 s limit at time constant 0: 31.25 ppm.
	EXPECT_EQ(a.freq, 2048000);
	const uint64_t base = (scaled(1000000000) + ((int64_t)1000000 * 8 << 24)) / 250;
	EXPECT_EQ(ntp_tick_length(), base);

	// The phase is spread over the seconds: a quarter of the rest each time.
	EXPECT_EQ(second_overflow(++now), 0);
	EXPECT_EQ(ntp_tick_length(), base + scaled(1000));
	EXPECT_EQ(second_overflow(++now), 0);
	EXPECT_EQ(ntp_tick_length(), base + scaled(750));
	EXPECT_EQ(adjtimex().offset, 2250 * 250 / 1000);
}

TEST_F(Ntp, OffsetIsIgnoredWithoutThePllAndClampedWithIt)
{
	EXPECT_EQ(adjtimex(ADJ_OFFSET, [](ntp_request &r) { r.offset = 2000; }).offset, 0);

	status(STA_PLL);
	EXPECT_EQ(adjtimex(ADJ_OFFSET, [](ntp_request &r) { r.offset = 2000000; }).offset, 500000);
	EXPECT_EQ(adjtimex(ADJ_OFFSET, [](ntp_request &r) { r.offset = -2000000; }).offset, -500000);
}

TEST_F(Ntp, FllJoinsOverLongIntervals)
{
	struct Row {
		int64_t secs;
		int bits;
		bool fll;
	} rows[] = {
		{255, STA_FLL, false}, {256, STA_FLL, true},
		{2048, 0, false},      {2049, 0, true},
		{5000, STA_FLL | STA_FREQHOLD, false},
	};
	for (const Row &row : rows) {
		SetUp();
		status(STA_PLL | row.bits);
		now += row.secs;
		ntp_answer a = adjtimex(ADJ_OFFSET, [](ntp_request &r) { r.offset = 100; });
		EXPECT_EQ((a.status & STA_MODE) != 0, row.fll) << row.secs;
	}

	// Frequency hold: the interval counts as zero, so the frequency stays.
	EXPECT_EQ(adjtimex().freq, 0);
}

TEST_F(Ntp, TimeConstantAndTaiRanges)
{
	struct Row {
		unsigned res;
		long constant, expect;
	} constants[] = {
		{ADJ_MICRO, 11, 10}, {ADJ_MICRO, 3, 7}, {ADJ_MICRO, -5, 0},
		{ADJ_NANO, 11, 10},  {ADJ_NANO, 3, 3},  {ADJ_NANO, -1, 0},
	};
	for (const Row &row : constants) {
		ntp_answer a = adjtimex(row.res | ADJ_TIMECONST, [&](ntp_request &r) { r.constant = row.constant; });
		EXPECT_EQ(a.constant, row.expect) << row.constant;
	}

	struct TaiRow {
		long constant;
		int expect;
	} tais[] = {{37, 37}, {0, 0}, {100000, 100000}, {100001, 100000}, {-1, 100000}};
	for (const TaiRow &row : tais) {
		ntp_answer a = adjtimex(ADJ_TAI, [&](ntp_request &r) { r.constant = row.constant; });
		EXPECT_EQ(a.tai, row.expect) << row.constant;
	}
}

TEST_F(Ntp, MaximumErrorGrowsUntilTheClockIsUnsynchronised)
{
	ntp_answer a = adjtimex(ADJ_STATUS | ADJ_MAXERROR, [](ntp_request &r) {
		r.status = STA_PLL;
		r.maxerror = 15999000;
	});
	EXPECT_EQ(a.result, TIME_OK);
	second_overflow(++now);
	second_overflow(++now);
	a = adjtimex();
	EXPECT_EQ(a.result, TIME_OK);
	EXPECT_EQ(a.maxerror, 16000000);

	second_overflow(++now);
	a = adjtimex();
	EXPECT_EQ(a.result, TIME_ERROR);
	EXPECT_EQ(a.maxerror, 16000000);
	EXPECT_EQ(a.status, STA_PLL | STA_UNSYNC);
}

TEST_F(Ntp, InsertedLeapSecondAtTheNextMidnight)
{
	const int64_t midnight = 17167LL * 86400;
	now = midnight - 43200;
	tai = 36;
	EXPECT_EQ(status(STA_PLL | STA_INS).result, TIME_OK);
	EXPECT_EQ(second_overflow(now + 1), 0);
	EXPECT_EQ(ntp_get_next_leap(), midnight * 1000000000);

	now = midnight - 1;
	EXPECT_EQ(adjtimex().result, TIME_INS);

	// Before the tick applies it, the leap second is already shown.
	now = midnight;
	ntp_answer a = adjtimex();
	EXPECT_EQ(a.result, TIME_OOP);
	EXPECT_EQ(a.tai, 37);
	EXPECT_EQ(a.time_sec, midnight - 1);

	EXPECT_EQ(second_overflow(midnight), -1);
	EXPECT_NE(host_log().find("Clock: inserting leap second 23:59:60 UTC"), std::string::npos);

	// 23:59:60: the clock repeats 23:59:59 and the core has raised the TAI offset.
	now = midnight - 1;
	tai = 37;
	a = adjtimex();
	EXPECT_EQ(a.result, TIME_OOP);
	EXPECT_EQ(a.tai, 37);
	now = midnight;
	EXPECT_EQ(adjtimex().result, TIME_WAIT);

	EXPECT_EQ(second_overflow(midnight), 0);
	EXPECT_EQ(adjtimex().result, TIME_WAIT);
	EXPECT_EQ(ntp_get_next_leap(), KTIME_MAX);

	status(STA_PLL);
	second_overflow(++now);
	EXPECT_EQ(adjtimex().result, TIME_OK);
}

TEST_F(Ntp, DeletedLeapSecondAndCancelledInsertion)
{
	const int64_t last = 17167LL * 86400 - 1; /* 23:59:59 */
	now = last - 43199;
	tai = 37;
	status(STA_PLL | STA_DEL);
	second_overflow(now);
	EXPECT_EQ(ntp_get_next_leap(), KTIME_MAX) << "deletions are not reported";

	now = last;
	ntp_answer a = adjtimex();
	EXPECT_EQ(a.result, TIME_WAIT);
	EXPECT_EQ(a.tai, 36);
	EXPECT_EQ(a.time_sec, last + 1);

	EXPECT_EQ(second_overflow(last), 1);
	EXPECT_NE(host_log().find("Clock: deleting leap second 23:59:59 UTC"), std::string::npos);
	EXPECT_EQ(adjtimex().result, TIME_WAIT);

	// An insertion whose bit is cleared again is forgotten.
	status(STA_PLL | STA_INS);
	second_overflow(++now);	/* wait -> still waiting while INS is set */
	status(STA_PLL);
	second_overflow(++now);	/* wait -> OK */
	status(STA_PLL | STA_INS);
	second_overflow(++now);	/* OK -> insert pending */
	EXPECT_NE(ntp_get_next_leap(), KTIME_MAX);
	status(STA_PLL);
	second_overflow(++now);
	EXPECT_EQ(ntp_get_next_leap(), KTIME_MAX);
	EXPECT_EQ(adjtimex().result, TIME_OK);
}

TEST_F(Ntp, ReleasingThePllResetsTheState)
{
	adjtimex(ADJ_NANO);
	status(STA_PLL | STA_INS);
	second_overflow(++now);
	ASSERT_EQ(adjtimex().result, TIME_INS);

	ntp_answer a = status(STA_UNSYNC);
	EXPECT_EQ(a.result, TIME_ERROR);
	EXPECT_EQ(a.status, STA_UNSYNC) << "read-only bits such as nanosecond mode go too";
	EXPECT_EQ(ntp_get_next_leap(), KTIME_MAX);
	status(STA_PLL);
	EXPECT_EQ(adjtimex().result, TIME_OK);
}

TEST_F(Ntp, TickAdjustmentBootOption)
{
	struct Row {
		const char *value;
		int64_t adj_ns;
	} rows[] = {
		{"1000", 1000}, {"0x3e8", 1000}, {"-0100", -64},
		{"junk", 0},	{"4294967296", 0}, {"-2147483649", 0},
	};
	for (const Row &row : rows) {
		ASSERT_EQ(ntp_tick_adj_setup(const_cast<char *>("0")), 1);
		std::string value = row.value;
		EXPECT_EQ(ntp_tick_adj_setup(value.data()), 1);
		ntp_clear();
		EXPECT_EQ(ntp_tick_length(), (uint64_t)(scaled(1000000000) + row.adj_ns * (1LL << 32)) / 250)
			<< row.value;
	}
}

// The RTC write of a synchronised clock: started by adjtimex, then every
// 659 s at the nanosecond the RTC asks for, at once after a miss, never
// again once no RTC can be set.
TEST_F(Ntp, SynchronisedClockIsWrittenIntoTheRtc)
{
	fixture_rtc_reset();
	ntp_rtc_fixture *fx = fixture_rtc();

	ntp_notify_cmos_timer();
	EXPECT_EQ(fx->queued, 0) << "an unsynchronised clock is not written";

	status(STA_PLL);
	ntp_notify_cmos_timer();
	ntp_notify_cmos_timer();
	ASSERT_EQ(fx->queued, 1) << "queued once, while pending";
	EXPECT_TRUE(fx->queued_on_power_efficient);
	EXPECT_EQ(fx->queued_delay, 0u);

	struct Row {
		long now_nsec;
		int result;
		unsigned long target_nsec;
		unsigned long delay; /* jiffies at HZ 250 */
	} rows[] = {
		{200000000, 0, 500000000, 659 * 250 + 75},   /* written: 659.3 s on */
		{0, 0, 0, 660 * 250},			     /* target now: a whole second later */
		{700000000, -EPROTO, 500000000, 200},	     /* missed: 0.8 s on */
		{100000000, -EIO, 999999999, 225},	     /* failed: 0.899999999 s, rounded up */
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.delay);
		int before = fx->queued;
		fx->real_sec = 5000;
		fx->real_nsec = row.now_nsec;
		fx->rtc_result = row.result;
		fx->rtc_target_nsec = row.target_nsec;
		ASSERT_TRUE(fixture_run_queued_work());
		EXPECT_EQ(fx->rtc_given_sec, 5000);
		EXPECT_EQ(fx->rtc_given_nsec, row.now_nsec);
		ASSERT_EQ(fx->queued, before + 1);
		EXPECT_EQ(fx->queued_delay, row.delay);
	}

	// An RTC that keeps local time gets the zone's offset taken off.
	fx->tz_minuteswest = -60;
	fx->clock_is_local = 1;
	fx->rtc_result = 0;
	ASSERT_TRUE(fixture_run_queued_work());
	EXPECT_EQ(fx->rtc_given_sec, 5000 + 3600);

	// No RTC that can be set ends the cycle; adjtimex starts it again.
	int calls = fx->rtc_calls, queued = fx->queued;
	fx->rtc_result = -ENODEV;
	ASSERT_TRUE(fixture_run_queued_work());
	EXPECT_EQ(fx->rtc_calls, calls + 1);
	EXPECT_EQ(fx->queued, queued);
	EXPECT_FALSE(fixture_run_queued_work());
	ntp_notify_cmos_timer();
	EXPECT_EQ(fx->queued, queued + 1);

	// A clock that lost synchronisation before the work ran is not written.
	status(STA_UNSYNC);
	ASSERT_TRUE(fixture_run_queued_work());
	EXPECT_EQ(fx->rtc_calls, calls + 1);
	EXPECT_EQ(fx->queued, queued + 1);
}

} // namespace
