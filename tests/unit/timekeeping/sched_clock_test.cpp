// The scheduler clock from boot on, in the order a boot meets it: the
// tick fallback, counters registered at rising rates (a slower one is
// ignored), wrap-arounds of a narrow counter caught by the refresh timer
// on the timer wheel, and suspend. The tests share one clock and run in
// the order written: a registration can never be undone.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "host.h"

extern "C" {
extern uint64_t jiffies_64;
unsigned long long sched_clock(void);
void generic_sched_clock_init(void);
int sched_clock_suspend(void);
void sched_clock_resume(void);
void fixture_sched_clock_register(uint64_t (*read)(void), int bits, unsigned long rate);
void fixture_reset_bases(void);
void fixture_run_timers(void);

static int current_task;
void *get_current(void) { return &current_task; }
// The wheel's and the mutex's neighbours, which one task without a tick never reaches.
void open_softirq(int, void (*)(void *)) {}
int get_nohz_timer_target(void) { return 0; }
void wake_up_nohz_cpu(int) {}
void raise_softirq(unsigned int) { std::abort(); }
void scheduler_tick(void) { std::abort(); }
int wake_up_process(void *) { std::abort(); }
}

namespace {

// Counters the tests move; each reads its own width.
uint64_t narrow_cycles;	// 20 bits at 1 MHz
uint64_t read_narrow() { return narrow_cycles & 0xfffff; }
uint64_t fast_cycles;	// 56 bits at 24 MHz
uint64_t read_fast() { return fast_cycles & ((1ULL << 56) - 1); }
uint64_t slow_cycles;	// 32 bits at 32,768 Hz
uint64_t read_slow() { return slow_cycles & 0xffffffff; }

// One tick of the wheel: jiffies advances, then the expired timers run.
void tick_jiffies(unsigned long n)
{
	for (unsigned long i = 0; i < n; i++) {
		jiffies_64++;
		fixture_run_timers();
	}
}

bool logged(const std::string &text)
{
	return host_log().find(text) != std::string::npos;
}

TEST(SchedClock, ReadsZeroUntilTheTickFallbackTakesOver)
{
	fixture_reset_bases();
	jiffies_64 += 1000;
	EXPECT_EQ(sched_clock(), 0u);

	host_log_clear();
	generic_sched_clock_init();
	EXPECT_TRUE(logged("sched_clock: 32 bits at 250 Hz, resolution 4000000ns, wraps every "))
		<< host_log();
	// From here on, 4 ms a jiffy.
	const unsigned long long t0 = sched_clock();
	tick_jiffies(25);
	EXPECT_EQ(sched_clock() - t0, 100000000u);
}

TEST(SchedClock, NarrowCounterWrapsWithoutLosingTime)
{
	narrow_cycles = 0xff000;	// close to its 20-bit wrap
	const unsigned long long t0 = sched_clock();
	host_log_clear();
	fixture_sched_clock_register(read_narrow, 20, 1000000);
	// Below 4 MHz the rate is given in kHz.
	EXPECT_TRUE(logged("sched_clock: 20 bits at 1000kHz, resolution 1000ns, wraps every "))
		<< host_log();
	// Time continues from the tick counter's value.
	EXPECT_EQ(sched_clock(), t0);

	// Ten seconds in steps of 100 ms, ten wraps of the counter: the
	// refresh timer (every half wrap, about 131 jiffies) keeps the epoch.
	for (int i = 1; i <= 100; i++) {
		narrow_cycles += 100000;
		tick_jiffies(25);
		ASSERT_EQ(sched_clock() - t0, (unsigned long long)i * 100000000) << "step " << i;
	}

	// Without a refresh for longer than a wrap the count falls back: the
	// timer is what keeps the clock whole.
	const unsigned long long t1 = sched_clock();
	narrow_cycles += 1100000;	// 1.1 s, more than the 1.048 s the counter holds
	EXPECT_LT(sched_clock() - t1, 1100000000u);
	narrow_cycles -= 1100000;
}

TEST(SchedClock, FastestCounterWinsAndTimeStaysContinuous)
{
	const struct {
		uint64_t (*read)(void);
		int bits;
		unsigned long rate;
		const char *line;	// nullptr: ignored
	} regs[] = {
		// Slower than the counter in use: ignored.
		{read_slow, 32, 32768, nullptr},
		{read_fast, 56, 24000000,
		 "sched_clock: 56 bits at 24MHz, resolution 41ns, wraps every 4398046511097ns\n"},
		{read_slow, 32, 32768, nullptr},
	};
	fast_cycles = 123456789;
	slow_cycles = 42;
	for (const auto &r : regs) {
		SCOPED_TRACE(r.rate);
		host_log_clear();
		const unsigned long long before = sched_clock();
		fixture_sched_clock_register(r.read, r.bits, r.rate);
		EXPECT_EQ(sched_clock(), before);
		if (r.line)
			EXPECT_TRUE(logged(r.line)) << host_log();
		else
			EXPECT_EQ(host_log(), "");
	}

	// The 24 MHz counter drives the clock; the others do not.
	const unsigned long long t0 = sched_clock();
	slow_cycles += 32768;
	narrow_cycles += 1000;
	EXPECT_EQ(sched_clock(), t0);
	fast_cycles += 24000000;
	// The multiplier is exact to a few parts in 10^9.
	EXPECT_NEAR((double)(sched_clock() - t0), 1e9, 5.0);
}

TEST(SchedClock, StandsStillAcrossSuspend)
{
	fast_cycles += 2400;
	const unsigned long long at_suspend = sched_clock();
	EXPECT_EQ(sched_clock_suspend(), 0);

	fast_cycles += 24000000 * 60ULL;	// a minute asleep
	EXPECT_EQ(sched_clock(), at_suspend);
	tick_jiffies(3);	// no refresh runs while suspended
	EXPECT_EQ(sched_clock(), at_suspend);

	sched_clock_resume();
	EXPECT_EQ(sched_clock(), at_suspend);
	fast_cycles += 240000;	// 10 ms after resume
	EXPECT_NEAR((double)(sched_clock() - at_suspend), 1e7, 1.0);
}

} // namespace
