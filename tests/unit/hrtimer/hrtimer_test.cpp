// The high-resolution timer core: expiry arithmetic, the queues' order,
// clock bases and offsets, the low-resolution tick, the switch to high
// resolution and the interrupt's hang handling.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host.h"
#include "hrtimer_view.h"

namespace {

constexpr int64_t kMs = 1000000;

class Hrtimer : public ::testing::Test {
protected:
	void SetUp() override
	{
		hf_reset();
		host_log_clear();
		host_warnings_clear();
	}

	static std::vector<int> Fired()
	{
		int out[64];
		int n = hf_fired(out, 64);
		return std::vector<int>(out, out + n);
	}

	// Switches the CPU to high resolution at a tick.
	static void GoHighRes()
	{
		hf_allow_switch(true);
		hf_run_queues();
		ASSERT_TRUE(hf_hres_active());
	}
};

TEST(HrtimerArith, AddSafeSaturatesOnlyOnOverflow)
{
	const int64_t max = hf_ktime_max;
	struct {
		int64_t a, b, want;
	} rows[] = {
		{1, 2, 3},
		{max - 3, 3, max},
		{max - 3, 10, max},
		{max, max, max},
		{10, max, max},
		// A negative operand that does not overflow is an ordinary sum.
		{5, -1, 4},
		{-5, 3, -2},
		{100 * kMs, -40 * kMs, 60 * kMs},
	};
	for (auto &r : rows)
		EXPECT_EQ(hf_add_safe(r.a, r.b), r.want) << r.a << " + " << r.b;
}

TEST(HrtimerArith, DivnsAnyDivisor)
{
	struct {
		int64_t kt, div, want;
	} rows[] = {
		{10, 3, 3},
		{-10, 3, -3},
		{0, 7, 0},
		{12 * 1000000000LL, 4 * kMs, 3000},
		// Divisors of 2^32 and more are shifted down with the dividend.
		{1LL << 40, 1LL << 33, 128},
		{16000000000LL, 5000000000LL, 3},
	};
	for (auto &r : rows)
		EXPECT_EQ(hf_divns(r.kt, r.div), r.want) << r.kt << " / " << r.div;
}

TEST_F(Hrtimer, ForwardCountsIntervalsAndLandsAfterNow)
{
	struct {
		const char *what;
		int64_t expires, now, interval;
		uint64_t want_orun;
		int64_t want_expires;
	} rows[] = {
		{"three intervals past gives four", 100 * kMs, 130 * kMs, 10 * kMs, 4, 140 * kMs},
		{"before the expiry", 100 * kMs, 99 * kMs, 10 * kMs, 0, 100 * kMs},
		{"exactly at the expiry", 100 * kMs, 100 * kMs, 10 * kMs, 1, 110 * kMs},
		{"inside the first interval", 100 * kMs, 105 * kMs, 10 * kMs, 1, 110 * kMs},
		{"an interval beyond 32 bits", 0, 16000000000LL, 5000000000LL, 4, 20000000000LL},
		{"1 ns in low resolution uses one tick", 0, 1, 1, 1, hf_low_res_nsec},
	};
	for (auto &r : rows) {
		hf_timer_init(0, hf_clock_monotonic, hf_mode_abs);
		hf_set_expires(0, r.expires - 7, r.expires);
		EXPECT_EQ(hf_forward(0, r.now, r.interval), r.want_orun) << r.what;
		EXPECT_EQ(hf_expires(0), r.want_expires) << r.what;
		// The soft expiry moves by the same amount.
		EXPECT_EQ(hf_softexpires(0), r.want_expires - 7) << r.what;
	}
}

TEST_F(Hrtimer, ForwardRefusesAQueuedTimer)
{
	hf_timer_init(0, hf_clock_monotonic, hf_mode_abs);
	hf_start(0, 100 * kMs, 0, hf_mode_abs);
	EXPECT_EQ(hf_forward(0, 200 * kMs, 10 * kMs), 0u);
	EXPECT_EQ(hf_expires(0), 100 * kMs);
	EXPECT_EQ(host_warnings(), 1);
}

TEST_F(Hrtimer, ClockIdsChooseTheBase)
{
	struct {
		int clock, mode, want_base;
	} rows[] = {
		{hf_clock_monotonic, hf_mode_abs, 0},
		{hf_clock_realtime, hf_mode_abs, 1},
		// A relative sleep on the real clock must not follow clock changes.
		{hf_clock_realtime, hf_mode_rel, 0},
		{hf_clock_boottime, hf_mode_abs, 2},
		{hf_clock_tai, hf_mode_rel, 3},
		{hf_clock_boottime, hf_mode_abs | hf_mode_soft, 6},
		{hf_clock_realtime, hf_mode_rel | hf_mode_soft, 4},
	};
	for (auto &r : rows) {
		hf_timer_init(0, r.clock, r.mode);
		EXPECT_EQ(hf_base_index(0), r.want_base) << "clock " << r.clock << " mode " << r.mode;
	}
	EXPECT_EQ(host_warnings(), 0);

	hf_timer_init(0, 5, hf_mode_abs);
	EXPECT_EQ(hf_base_index(0), 0);
	EXPECT_NE(host_log().find("Invalid clockid 5. Using MONOTONIC"), std::string::npos);
}

TEST_F(Hrtimer, EqualExpiriesRunInStartOrder)
{
	for (int id : {3, 1, 2, 4})
		hf_timer_init(id, hf_clock_monotonic, hf_mode_abs);
	hf_start(3, 10 * kMs, 0, hf_mode_abs);
	hf_start(1, 10 * kMs, 0, hf_mode_abs);
	hf_start(2, 10 * kMs, 0, hf_mode_abs);
	hf_start(4, 5 * kMs, 0, hf_mode_abs);

	hf_set_now(9 * kMs);
	hf_run_queues();
	EXPECT_EQ(Fired(), std::vector<int>({4}));
	hf_set_now(10 * kMs);
	hf_run_queues();
	EXPECT_EQ(Fired(), std::vector<int>({3, 1, 2}));
	for (int id : {1, 2, 3, 4})
		EXPECT_FALSE(hf_active(id));
}

TEST_F(Hrtimer, SoftExpiryLetsATimerRunEarly)
{
	hf_timer_init(0, hf_clock_monotonic, hf_mode_abs);
	hf_start(0, 10 * kMs, 4 * kMs, hf_mode_abs);
	EXPECT_EQ(hf_expires(0), 14 * kMs);
	hf_set_now(10 * kMs - 1);
	hf_run_queues();
	EXPECT_TRUE(Fired().empty());
	hf_set_now(10 * kMs);
	hf_run_queues();
	EXPECT_EQ(Fired(), std::vector<int>({0}));
}

TEST_F(Hrtimer, RelativeStartAddsTheClocksTimeAndSaturates)
{
	hf_set_now(50 * kMs);
	hf_timer_init(0, hf_clock_monotonic, hf_mode_rel);
	hf_start(0, 20 * kMs, 0, hf_mode_rel);
	EXPECT_EQ(hf_expires(0), 70 * kMs);
	EXPECT_EQ(hf_remaining(0), 20 * kMs);

	hf_timer_init(1, hf_clock_monotonic, hf_mode_abs);
	hf_start(1, hf_ktime_max - 5, 1000, hf_mode_abs);
	EXPECT_EQ(hf_expires(1), hf_ktime_max);
	EXPECT_EQ(hf_softexpires(1), hf_ktime_max - 5);
}

TEST_F(Hrtimer, RealTimeTimersFollowTheOffset)
{
	hf_set_offsets(100 * kMs, 0, 0);
	hf_timer_init(0, hf_clock_realtime, hf_mode_abs);
	hf_start(0, 130 * kMs, 0, hf_mode_abs);
	// Real time 130 ms is monotonic 30 ms.
	hf_run_queues();
	EXPECT_EQ(hf_next_event(), uint64_t(30 * kMs));

	// An absolute real time before the offset is due at once, not negative.
	hf_timer_init(1, hf_clock_realtime, hf_mode_abs);
	hf_start(1, 40 * kMs, 0, hf_mode_abs);
	EXPECT_EQ(hf_next_event(), 0u);
	hf_run_queues();
	EXPECT_EQ(Fired(), std::vector<int>({1}));

	// The clock is set forward: the timer is due now.
	hf_set_now(10 * kMs);
	hf_set_offsets(125 * kMs, 0, 0);
	hf_run_queues();
	EXPECT_EQ(Fired(), std::vector<int>({0}));
}

TEST_F(Hrtimer, ClockWasSetReprogramsForTheNewOffset)
{
	GoHighRes();
	hf_set_offsets(100 * kMs, 0, 0);
	hf_clock_was_set();
	hf_timer_init(0, hf_clock_realtime, hf_mode_abs);
	hf_start(0, 150 * kMs, 0, hf_mode_abs);
	EXPECT_EQ(hf_programmed(), 50 * kMs);

	hf_set_offsets(140 * kMs, 0, 0);
	hf_clock_was_set();
	EXPECT_EQ(hf_programmed(), 10 * kMs);
}

TEST_F(Hrtimer, CallbackRestartingItselfStaysQueuedOnce)
{
	GoHighRes();
	hf_timer_init(0, hf_clock_monotonic, hf_mode_abs);
	// Starts itself at now + 5 ms, then asks for a restart as well.
	hf_timer_behaviour(0, 1, 5 * kMs, 0, 1);
	hf_start(0, 1 * kMs, 0, hf_mode_abs);
	hf_set_now(1 * kMs);
	hf_interrupt();
	EXPECT_EQ(Fired(), std::vector<int>({0}));
	EXPECT_TRUE(hf_queued(0));
	EXPECT_EQ(hf_expires(0), 6 * kMs);
	EXPECT_EQ(hf_programmed(), 6 * kMs);

	// Dequeued once, it is gone: nothing is left to run.
	EXPECT_EQ(hf_try_to_cancel(0), 1);
	EXPECT_EQ(hf_try_to_cancel(0), 0);
	EXPECT_EQ(hf_next_event_without(5), uint64_t(hf_ktime_max));
	hf_set_now(20 * kMs);
	hf_interrupt();
	EXPECT_TRUE(Fired().empty());
}

TEST_F(Hrtimer, CancelWhileTheCallbackRunsIsRefused)
{
	hf_timer_init(0, hf_clock_monotonic, hf_mode_abs);
	hf_start(0, 1 * kMs, 0, hf_mode_abs);
	hf_set_now(1 * kMs);
	hf_run_queues();
	EXPECT_EQ(hf_cb_try_cancel(0), -1);
	EXPECT_EQ(hf_fires(0), 1);
	EXPECT_EQ(hf_cancel(0), 0);
}

TEST_F(Hrtimer, LowResolutionUntilTheSwitch)
{
	hf_timer_init(0, hf_clock_monotonic, hf_mode_abs);
	hf_start(0, 10 * kMs, 0, hf_mode_abs);
	// In low resolution the tick runs the queues; the device is left alone.
	EXPECT_EQ(hf_program_calls(), 0);
	EXPECT_EQ(hf_next_event(), uint64_t(10 * kMs));
	EXPECT_EQ(hf_resolution(), hf_low_res_nsec);

	// "highres=off": the tick never offers the switch.
	hf_set_hres_enabled(false);
	hf_allow_switch(true);
	hf_run_queues();
	EXPECT_FALSE(hf_hres_active());

	hf_set_hres_enabled(true);
	hf_run_queues();
	EXPECT_TRUE(hf_hres_active());
	EXPECT_EQ(hf_resolution(), 1u);
	EXPECT_EQ(hf_highres_switches(), 1);
	// The device now carries the earliest timer; the wheel no longer sees it.
	EXPECT_EQ(hf_programmed(), 10 * kMs);
	EXPECT_EQ(hf_next_event(), uint64_t(hf_ktime_max));
	EXPECT_EQ(hf_next_event_without(1), uint64_t(10 * kMs));
	EXPECT_EQ(hf_next_event_without(0), uint64_t(hf_ktime_max));
}

TEST_F(Hrtimer, SoftTimersRunInTheSoftirq)
{
	hf_timer_init(0, hf_clock_monotonic, hf_mode_rel | hf_mode_soft);
	hf_start(0, 2 * kMs, 0, hf_mode_rel | hf_mode_soft);
	hf_set_now(1 * kMs);
	hf_run_queues();
	EXPECT_EQ(hf_softirq_raised(), 0);
	hf_set_now(2 * kMs);
	hf_run_queues();
	EXPECT_EQ(hf_softirq_raised(), 1);
	EXPECT_TRUE(Fired().empty());
	hf_run_softirq();
	EXPECT_EQ(Fired(), std::vector<int>({0}));
}

TEST_F(Hrtimer, StartingTheFirstTimerProgramsTheDevice)
{
	GoHighRes();
	hf_timer_init(0, hf_clock_monotonic, hf_mode_abs);
	hf_timer_init(1, hf_clock_monotonic, hf_mode_abs);
	hf_start(0, 20 * kMs, 0, hf_mode_abs);
	EXPECT_EQ(hf_programmed(), 20 * kMs);
	int calls = hf_program_calls();
	// A later timer leaves the device alone.
	hf_start(1, 30 * kMs, 0, hf_mode_abs);
	EXPECT_EQ(hf_program_calls(), calls);
	// Restarting the first timer reprograms once.
	hf_start(0, 25 * kMs, 0, hf_mode_abs);
	EXPECT_EQ(hf_program_calls(), calls + 1);
	EXPECT_EQ(hf_programmed(), 25 * kMs);
	// Removing it programs the next one.
	EXPECT_EQ(hf_cancel(0), 1);
	EXPECT_EQ(hf_programmed(), 30 * kMs);
}

// The callback takes longer than its period: each pass leaves an expiry in
// the past, so after three passes the interrupt gives up for a while.
TEST_F(Hrtimer, HangAfterThreePassesDelaysTheNextEvent)
{
	struct {
		int64_t callback_takes;
		int64_t want_delta, want_delay;
	} rows[] = {
		{2 * kMs, 6 * kMs, 6 * kMs},
		{50 * kMs, 150 * kMs, 100 * kMs},
	};
	bool first = true;
	for (auto &r : rows) {
		hf_reset();
		host_log_clear();
		GoHighRes();
		hf_timer_init(0, hf_clock_monotonic, hf_mode_abs);
		hf_timer_behaviour(0, 1, 1 * kMs, r.callback_takes, 0);
		hf_start(0, 1 * kMs, 0, hf_mode_abs);
		hf_set_now(1 * kMs);
		hf_interrupt();

		EXPECT_EQ(Fired().size(), 3u);
		EXPECT_EQ(hf_nr_retries(), 3u);
		EXPECT_EQ(hf_nr_hangs(), 1u);
		EXPECT_TRUE(hf_hang_detected());
		EXPECT_EQ(hf_max_hang_time(), unsigned(r.want_delta));
		EXPECT_EQ(hf_programmed(), hf_now() + r.want_delay);
		EXPECT_TRUE(hf_program_forced());
		// Logged at the first hang since boot only (no other test hangs).
		std::string msg = "hrtimer: interrupt took " + std::to_string(r.want_delta) + " ns";
		EXPECT_EQ(host_log().find(msg) != std::string::npos, first) << msg;
		first = false;

		// While the hang is worked off, new timers leave the device alone.
		int calls = hf_program_calls();
		hf_timer_init(1, hf_clock_monotonic, hf_mode_abs);
		hf_start(1, hf_now() + 1, 0, hf_mode_abs);
		EXPECT_EQ(hf_program_calls(), calls);

		// The next interrupt that keeps up clears it.
		hf_cancel(0);
		hf_set_now(hf_now() + r.want_delay);
		hf_interrupt();
		EXPECT_FALSE(hf_hang_detected());
		EXPECT_EQ(Fired(), std::vector<int>({1}));
	}
}

} // namespace
