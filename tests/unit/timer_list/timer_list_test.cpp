// The timer list report: its header, one section per online CPU with all
// eight clock bases and their timers, the broadcast section and the tick
// devices, read through the file's iterator.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

extern "C" {
void tl_reset(void);
void tl_set_now(int64_t now);
void tl_queue(int i, int64_t soft, int64_t hard, bool named);
void tl_set_tick_device(int mode);
void tl_set_tick_sched(int nohz_mode, unsigned long idle_calls);
size_t tl_read(long long pos, char *out, size_t size);
}

namespace {

std::string Read(long long pos = 0)
{
	static char buf[65536];
	size_t n = tl_read(pos, buf, sizeof(buf));
	return std::string(buf, n);
}

size_t Count(const std::string &s, const std::string &what)
{
	size_t n = 0;
	for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1))
		n++;
	return n;
}

class TimerList : public ::testing::Test {
protected:
	void SetUp() override { tl_reset(); }
};

TEST_F(TimerList, HeaderAndEmptyBases)
{
	tl_set_now(123456789);
	const std::string text = Read();
	EXPECT_EQ(text.rfind("Timer List Version: v0.8\nHRTIMER_MAX_CLOCK_BASES: 8\n"
			     "now at 123456789 nsecs\n\ncpu: 0\n", 0), 0u)
		<< text.substr(0, 200);
	// Every base is listed, empty ones too.
	for (int i = 0; i < 8; i++)
		EXPECT_NE(text.find(" clock " + std::to_string(i) + ":\n"), std::string::npos) << i;
	EXPECT_EQ(Count(text, "active timers:\n"), 8u);
	EXPECT_EQ(Count(text, "  .resolution: 1 nsecs\n"), 8u);
	EXPECT_NE(text.find("  .index:      7\n"), std::string::npos);
	EXPECT_NE(text.find("  .expires_next   : 9223372036854775807 nsecs\n"), std::string::npos);
	EXPECT_NE(text.find("jiffies: "), std::string::npos);
}

TEST_F(TimerList, TimersInExpiryOrderWithNames)
{
	tl_set_now(1000);
	tl_queue(0, 50000, 60000, true);
	tl_queue(1, 20000, 20000, false);
	const std::string text = Read();

	// Pointers print through the %pK policy: check the shape, then the order.
	const size_t first = text.find(" #0: ");
	const size_t second = text.find(" #1: ");
	ASSERT_NE(first, std::string::npos);
	ASSERT_NE(second, std::string::npos);
	EXPECT_LT(first, second);
	const std::string line0 = text.substr(first, text.find('\n', first) - first);
	const std::string line1 = text.substr(second, text.find('\n', second) - second);
	EXPECT_NE(line0.find(", <"), std::string::npos) << line0 << " (a callback without a symbol)";
	EXPECT_NE(line0.find(">, S:01"), std::string::npos) << line0;
	EXPECT_NE(line1.find(", named_fn, S:01"), std::string::npos) << line1;
	EXPECT_NE(text.find(" # expires at 20000-20000 nsecs [in 19000 to 19000 nsecs]\n"), std::string::npos);
	EXPECT_NE(text.find(" # expires at 50000-60000 nsecs [in 49000 to 59000 nsecs]\n"), std::string::npos);
}

TEST_F(TimerList, BroadcastAndTickDevices)
{
	tl_set_tick_device(1);
	tl_set_tick_sched(2, 17);
	const std::string text = Read();

	EXPECT_NE(text.find("  .nohz_mode      : 2\n"), std::string::npos);
	EXPECT_NE(text.find("  .idle_calls     : 17\n"), std::string::npos);
	// No broadcast device: the name is <NULL> and no device fields follow.
	EXPECT_NE(text.find("Tick Device: mode:     0\nBroadcast device\nClock Event Device: <NULL>\n"
			    "tick_broadcast_mask: 0"),
		  std::string::npos)
		<< text.substr(text.find("Tick Device"));
	EXPECT_NE(text.find("Tick Device: mode:     1\nPer CPU device: 0\nClock Event Device: local\n"
			    " max_delta_ns:   178956969042\n min_delta_ns:   1000\n"
			    " mult:           107374182\n shift:          32\n mode:           3\n"
			    " next_event:     8000000 nsecs\n set_next_event: dev_next_event\n"
			    " shutdown: dev_shutdown\n event_handler:  <"),
		  std::string::npos)
		<< text.substr(text.find("Per CPU device"));
	EXPECT_NE(text.find(" retries:        2\n\n"), std::string::npos);
}

TEST_F(TimerList, NowIsTakenOnlyAtPositionZero)
{
	tl_set_now(5000);
	Read();
	tl_set_now(9000);
	// A read that resumes at the CPU section keeps the time of the first.
	tl_queue(0, 10000, 10000, true);
	const std::string rest = Read(1);
	EXPECT_EQ(rest.rfind("cpu: 0\n", 0), 0u);
	EXPECT_NE(rest.find("[in 5000 to 5000 nsecs]"), std::string::npos);
	EXPECT_NE(Read(0).find("[in 1000 to 1000 nsecs]"), std::string::npos);
}

} // namespace
