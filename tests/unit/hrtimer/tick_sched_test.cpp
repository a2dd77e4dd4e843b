// The one-shot and tickless tick: the jiffies catch-up, the idle stop
// decision, and the restart that accounts the skipped ticks and keeps the
// tick's grid.
#include <gtest/gtest.h>

#include "tick_sched_view.h"

namespace {

constexpr int64_t kMs = 1000000;
constexpr int64_t kTick = 4 * kMs;
constexpr uint64_t kNever = INT64_MAX;
// A tick-grid point well after boot.
constexpr int64_t kGrid = 1000 * kTick;

enum { NOHZ_INACTIVE, NOHZ_LOWRES, NOHZ_HIGHRES };

class TickSched : public ::testing::Test {
protected:
	void SetUp() override { tf_reset(); }

	// Switches at a tick on the grid, then goes idle there.
	static void SwitchAndIdle(bool highres)
	{
		tf_set_now(kGrid);
		tf_set_grid(kGrid);
		tf_tick_switch(highres);
		ASSERT_EQ(tf_nohz_mode(), highres ? NOHZ_HIGHRES : NOHZ_LOWRES);
		tf_idle_enter();
	}
};

TEST_F(TickSched, JiffiesCatchUpKeepsTheGrid)
{
	struct {
		const char *what;
		int64_t since_update;
		unsigned long calls, ticks;
	} rows[] = {
		{"less than a period", kTick - 1, 0, 0},
		{"one period", kTick, 1, 1},
		{"ten periods and a bit", 10 * kTick + 1234567, 1, 10},
		{"three seconds of idle", 3000 * kMs + 1, 1, 750},
	};
	for (auto &r : rows) {
		tf_reset();
		tf_set_grid(kGrid);
		tf_update_jiffies(kGrid + r.since_update);
		EXPECT_EQ(tf_do_timer_calls(), r.calls) << r.what;
		EXPECT_EQ(tf_jiffies(), r.ticks) << r.what;
		if (r.calls)
			EXPECT_EQ(tf_last_ticks(), r.ticks) << r.what;
		// The update time stays on the grid, not at now.
		EXPECT_EQ(tf_last_update(), kGrid + int64_t(r.ticks) * kTick) << r.what;
		EXPECT_EQ(tf_next_period(), tf_last_update() + kTick) << r.what;
	}
}

TEST_F(TickSched, IdleTimeIsUnknownUntilACpuGoesTickless)
{
	EXPECT_EQ(tf_idle_time_us(), ~0ULL);
	// "nohz=off": high resolution, but the tick never stops.
	tf_set_nohz(false);
	tf_set_now(kGrid);
	tf_set_grid(kGrid);
	tf_tick_switch(true);
	EXPECT_EQ(tf_nohz_mode(), NOHZ_INACTIVE);
	EXPECT_EQ(tf_idle_time_us(), ~0ULL);
}

// In high resolution the stopped tick is the sched timer, started at the
// next event or cancelled when there is none.
TEST_F(TickSched, IdleStopFollowsTheNextTimer)
{
	struct {
		const char *what;
		int do_timer_cpu;
		uint64_t next_timer; // from the grid; kNever: none
		uint64_t max_deferment;
		bool stopped;
		uint64_t expires; // from the grid; kNever: never
	} rows[] = {
		{"a timer 2 ms away keeps the tick", 1, 2 * kMs, kNever, false, 0},
		{"a timer 10 ms away stops it until then", 1, 10 * kMs, kNever, true, 10 * kMs},
		{"no timer, no duty: never", 1, kNever, kNever, true, kNever},
		{"the do-timer CPU is bound by timekeeping", 0, kNever, 500 * kMs, true, 500 * kMs},
		{"an earlier timer beats the deferment", 0, 20 * kMs, 500 * kMs, true, 20 * kMs},
	};
	for (auto &r : rows) {
		tf_reset();
		tf_set_do_timer_cpu(r.do_timer_cpu);
		tf_set_max_deferment(r.max_deferment);
		SwitchAndIdle(true);
		tf_set_next_timer(r.next_timer == kNever ? kNever : kGrid + r.next_timer);
		tf_idle_stop();

		EXPECT_EQ(tf_tick_stopped(), r.stopped) << r.what;
		if (!r.stopped) {
			EXPECT_EQ(tf_timer_expires(), 0u) << r.what;
			EXPECT_TRUE(tf_sched_timer_queued()) << r.what;
		} else if (r.expires == kNever) {
			EXPECT_FALSE(tf_sched_timer_queued()) << r.what;
			// No hrtimer left: the device is stopped.
			EXPECT_TRUE(tf_device_stopped()) << r.what;
		} else {
			EXPECT_EQ(tf_sched_timer_expires(), kGrid + int64_t(r.expires)) << r.what;
			EXPECT_EQ(tf_device_next_event(), kGrid + int64_t(r.expires)) << r.what;
		}
		// The do-timer CPU gives the duty up when it stops.
		if (r.stopped && r.do_timer_cpu == 0)
			EXPECT_EQ(tf_do_timer_cpu(), -1) << r.what;
	}
}

TEST_F(TickSched, LowResolutionStopProgramsTheDevice)
{
	tf_set_do_timer_cpu(1);
	SwitchAndIdle(false);
	tf_set_next_timer(kGrid + 40 * kMs);
	tf_idle_stop();
	EXPECT_TRUE(tf_tick_stopped());
	EXPECT_EQ(tf_device_next_event(), kGrid + 40 * kMs);
}

TEST_F(TickSched, RestartAfterLongIdleAccountsTicksOnTheGrid)
{
	for (bool highres : {true, false}) {
		SCOPED_TRACE(highres ? "high resolution" : "low resolution");
		tf_reset();
		tf_set_do_timer_cpu(1);
		SwitchAndIdle(highres);
		tf_idle_stop();
		ASSERT_TRUE(tf_tick_stopped());

		// Three seconds later an interrupt ends the idle period.
		const int64_t now = kGrid + 3000 * kMs + 1 * kMs;
		tf_set_now(now);
		tf_irq_enter();
		EXPECT_EQ(tf_jiffies(), 750u);
		tf_idle_exit();
		EXPECT_FALSE(tf_tick_stopped());
		EXPECT_EQ(tf_idle_ticks(), 750u);
		// The next tick is the first grid point after now.
		EXPECT_EQ(tf_sched_timer_expires(), kGrid + 751 * kTick);
		EXPECT_EQ(tf_device_next_event(), kGrid + 751 * kTick);
		EXPECT_GE(tf_idle_time_us(), 3000000u);
	}
}

} // namespace
