// The hypervisor console core over a fake back end: console output with
// carriage returns, the SysRq prefix on the console channel, output kept
// while the back end is busy, the poll back-off, and channel indexes past
// the sixteen console slots.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "hvc_host.h"

namespace {

std::string out() { return std::string(hv_out, hv_out_len); }
void out_clear() { hv_out_len = 0; }
void input(const std::string &s)
{
	std::memcpy(hv_in + hv_in_len, s.data(), s.size());
	hv_in_len += (int)s.size();
}

class HvcTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		hv_setup();
		out_clear();
		hv_put_limit = 4096;
		hv_events_clear();
	}
};

TEST_F(HvcTest, ConsoleSlotPrintsCrLfAndTakesSysrqOnItsChannel)
{
	ASSERT_EQ(hv_instantiate(5, 0), 0);
	EXPECT_EQ(hv_console_index(), 0);
	hv_console_write("a\nb\n", 4);
	EXPECT_EQ(out(), "a\r\nb\r\n");
	EXPECT_EQ(hv_instantiate(6, 0), -1);  // the slot is taken
	EXPECT_EQ(hv_instantiate(6, 16), -1); // no such slot

	// The channel behind the console slot gets its index.
	ASSERT_EQ(hv_alloc(5, 16), 0);
	ASSERT_EQ(hv_open(0), 0);
	input("\x0ft\x0f\x0fx");
	hv_poll(0);
	EXPECT_STREQ(hv_events(), "sysrq:t rx:0f rx:78 ");
}

TEST_F(HvcTest, BusyBackEndKeepsOutputAndWakesWritersOnDrain)
{
	int index = hv_alloc(9, 16);
	ASSERT_GT(index, 0);
	ASSERT_EQ(hv_open(index), 0);
	hv_events_clear();

	hv_put_limit = 0;
	EXPECT_EQ(hv_write(index, "0123456789", 10), 10);
	EXPECT_EQ(hv_write_room(index), 6);
	EXPECT_EQ(hv_write(index, "abcdefghij", 10), 6); // what fits
	EXPECT_EQ(hv_write_room(index), 0);
	EXPECT_EQ(out(), "");

	int wakeups = hv_wakeups(index);
	hv_put_limit = 4096;
	hv_poll(index);
	EXPECT_EQ(out(), "0123456789abcdef");
	EXPECT_EQ(hv_write_room(index), 16);
	EXPECT_EQ(hv_wakeups(index), wakeups + 1);
	// Input on a channel other than the console's is data, Ctrl-O included.
	input("\x0ft");
	hv_poll(index);
	EXPECT_STREQ(hv_events(), "rx:0f rx:74 ");
}

TEST_F(HvcTest, IdleSleepsGrowToTwoSecondsAndInputResetsThem)
{
	hv_reset_timeout();
	EXPECT_EQ(hv_next_timeout(), 11u);
	EXPECT_EQ(hv_next_timeout(), 12u);
	unsigned last = 12, steps = 2;
	while (last < 2000 && steps < 1000) {
		unsigned next = hv_next_timeout();
		EXPECT_GT(next, last);
		last = next;
		steps++;
	}
	EXPECT_GE(last, 2000u);
	EXPECT_LT(last, 2000u + 2000u / 64 + 2);
	EXPECT_EQ(hv_next_timeout(), last); // stays there

	int index = hv_alloc(11, 16);
	ASSERT_GE(index, 0);
	ASSERT_EQ(hv_open(index), 0);
	input("z");
	hv_poll(index);
	EXPECT_EQ(hv_next_timeout(), 11u);
}

TEST_F(HvcTest, ChannelsPastTheConsoleSlotsNumberFromSixteen)
{
	// Each channel has its own number: one already in a slot would get that slot again.
	int prev = -1, index;
	unsigned int vtermno = 100;
	while ((index = hv_alloc(vtermno++, 16)) < 16 && vtermno < 200) {
		ASSERT_GE(index, 0);
		EXPECT_GT(index, prev);
		prev = index;
	}
	EXPECT_EQ(prev, 15);
	EXPECT_EQ(index, 16);
	EXPECT_EQ(hv_alloc(vtermno, 16), 17);
}

} // namespace
