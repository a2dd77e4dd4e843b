// Timed sleeps on the wheel with a stand-in scheduler that lets ticks
// pass: the remainder after an early wake-up, the bad-value report, the
// sleep lengths of msleep, signals, and the rounding to whole seconds.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "host.h"

extern "C" {
extern uint64_t jiffies_64;
long schedule_timeout(long);
long schedule_timeout_interruptible(long);
long schedule_timeout_uninterruptible(long);
void msleep(unsigned int);
unsigned long msleep_interruptible(unsigned int);
unsigned long __round_jiffies(unsigned long, int);
unsigned long __round_jiffies_relative(unsigned long, int);
unsigned long __round_jiffies_up(unsigned long, int);
unsigned long round_jiffies(unsigned long);
unsigned long round_jiffies_up_relative(unsigned long);

void fixture_reset_bases(void);
void fixture_sleep_reset(void);
void fixture_wake_at(unsigned long);
void fixture_signal_at(unsigned long);
void fixture_signal_now(void);
unsigned long fixture_ticks_slept(void);
int fixture_stack_dumps(void);
long fixture_task_state(void);
void fixture_set_task_state(long);
void open_softirq(int, void (*)(void *)) {}
int get_nohz_timer_target(void) { return 0; }
void wake_up_nohz_cpu(int) {}
}

namespace {

constexpr long FOREVER = 0x7fffffff;
constexpr long RUNNING = 0, INTERRUPTIBLE = 1, UNINTERRUPTIBLE = 2;

class Sleep : public ::testing::Test {
protected:
	void SetUp() override
	{
		jiffies_64 = (uint64_t)(unsigned long)(-300 * 250);
		fixture_reset_bases();
		fixture_sleep_reset();
		host_log_clear();
	}
	static unsigned long now() { return (unsigned long)jiffies_64; }
};

TEST_F(Sleep, TimeoutRunsOutOrReturnsTheRemainder)
{
	EXPECT_EQ(schedule_timeout_uninterruptible(0), 0);
	EXPECT_EQ(fixture_ticks_slept(), 1u) << "an already due timer fires at the next tick";

	fixture_sleep_reset();
	EXPECT_EQ(schedule_timeout_uninterruptible(20), 0);
	EXPECT_EQ(fixture_ticks_slept(), 21u);

	// Woken by a signal after 30 of 100 jiffies: 70 are left.
	fixture_sleep_reset();
	fixture_signal_at(now() + 30);
	EXPECT_EQ(schedule_timeout_interruptible(100), 70);
	EXPECT_EQ(fixture_task_state(), RUNNING);

	// A signal does not end an uninterruptible sleep.
	fixture_sleep_reset();
	fixture_signal_at(now() + 30);
	EXPECT_EQ(schedule_timeout_uninterruptible(100), 0);
}

TEST_F(Sleep, ForeverSleepsWithoutATimer)
{
	fixture_wake_at(now() + 500);
	fixture_set_task_state(UNINTERRUPTIBLE);
	EXPECT_EQ(schedule_timeout(FOREVER), FOREVER);
	EXPECT_EQ(fixture_ticks_slept(), 500u);
}

TEST_F(Sleep, NegativeTimeoutIsReportedAndDoesNotSleep)
{
	fixture_set_task_state(INTERRUPTIBLE);
	EXPECT_EQ(schedule_timeout(-1), 0);
	EXPECT_EQ(fixture_task_state(), RUNNING);
	EXPECT_EQ(fixture_ticks_slept(), 0u);
	EXPECT_EQ(fixture_stack_dumps(), 1);
	EXPECT_NE(host_log().find("schedule_timeout: wrong timeout value ffffffff"), std::string::npos);
}

TEST_F(Sleep, MillisecondSleepsLastAtLeastTheirTime)
{
	struct Row {
		unsigned int msecs;
		unsigned long ticks;	/* rounded up to jiffies, plus one, then the next tick */
	} rows[] = {{0, 2}, {1, 3}, {10, 5}, {40, 12}};
	for (const Row &row : rows) {
		fixture_sleep_reset();
		msleep(row.msecs);
		EXPECT_EQ(fixture_ticks_slept(), row.ticks) << row.msecs;
		EXPECT_GE(fixture_ticks_slept() * 4, row.msecs);
	}

	// A pending signal ends an interruptible sleep at once, with the whole time left.
	for (auto [msecs, left] : {std::pair{1u, 8ul}, {40u, 44ul}}) {
		fixture_sleep_reset();
		fixture_signal_now();
		EXPECT_EQ(msleep_interruptible(msecs), left);
		EXPECT_EQ(fixture_ticks_slept(), 0u);
	}

	fixture_sleep_reset();
	EXPECT_EQ(msleep_interruptible(40), 0u);
	EXPECT_EQ(fixture_ticks_slept(), 12u);
}

TEST_F(Sleep, RoundingToWholeSeconds)
{
	jiffies_64 = 1000;
	struct Row {
		unsigned long j;
		int cpu;
		bool up;
		unsigned long expect;
	} rows[] = {
		{1275, 0, false, 1250}, {1325, 0, false, 1500}, {1275, 0, true, 1500},
		{1010, 0, false, 1010}, {1275, 2, false, 1244}, {1249, 0, false, 1250},
	};
	for (const Row &row : rows) {
		unsigned long got = row.up ? __round_jiffies_up(row.j, row.cpu) : __round_jiffies(row.j, row.cpu);
		EXPECT_EQ(got, row.expect) << row.j << " on CPU " << row.cpu;
	}
	EXPECT_EQ(round_jiffies(1275), 1250u);
	EXPECT_EQ(__round_jiffies_relative(275, 0), 250u);
	EXPECT_EQ(round_jiffies_up_relative(10), 250u);
}

} // namespace
