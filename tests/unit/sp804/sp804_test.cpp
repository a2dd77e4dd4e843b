// SP804 set-up: a clock with a rate registers the clocksource, scheduler
// clock and clock-event device at that rate and leaves the clock running;
// a clock without a rate is refused before anything divides by it, with
// the clock undone.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "host.h"

extern "C" {
void ks_reset(unsigned long rate);
int ks_clocksource(void *regs);
int ks_clockevents(void *regs);
void ks_counts(int out[4]);
unsigned long ks_rate(int which);
int ks_clk_enabled(void);
int ks_clk_prepared(void);
}

namespace {

constexpr int E_INVAL = -22;

TEST(Sp804, ClockWithARateRegistersEverything)
{
	uint32_t regs[8] = {}, event_regs[8] = {};
	int counts[4];

	ks_reset(1000000);
	EXPECT_EQ(ks_clocksource(regs), 0);
	EXPECT_EQ(regs[2], 0xc2u); /* control: enabled, periodic, 32-bit */
	EXPECT_EQ(regs[0], 0xffffffffu);
	EXPECT_EQ(ks_clockevents(event_regs), 0);
	ks_counts(counts);
	EXPECT_EQ(counts[0], 1);
	EXPECT_EQ(counts[1], 1);
	EXPECT_EQ(counts[2], 1);
	EXPECT_EQ(counts[3], 1);
	EXPECT_EQ(ks_rate(0), 1000000u);
	EXPECT_EQ(ks_rate(1), 1000000u);
	EXPECT_EQ(ks_rate(2), 1000000u);
	EXPECT_EQ(ks_clk_enabled(), 2);
}

TEST(Sp804, ClockWithoutARateIsRefused)
{
	uint32_t regs[8] = {}, event_regs[8] = {};
	int counts[4];

	ks_reset(0);
	host_log_clear();
	EXPECT_EQ(ks_clocksource(regs), E_INVAL);
	EXPECT_EQ(ks_clockevents(event_regs), E_INVAL);
	EXPECT_EQ(regs[2], 0u); /* the timer is never started */
	ks_counts(counts);
	for (int c : counts)
		EXPECT_EQ(c, 0);
	EXPECT_EQ(ks_clk_enabled(), 0);
	EXPECT_EQ(ks_clk_prepared(), 0);
	EXPECT_NE(host_log().find("sp804: clock failed to get rate: 0"), std::string::npos);
}

} // namespace
