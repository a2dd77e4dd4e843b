// Memory-mapped counters read through their clocksource, and timer_of:
// registers, clock (ticks per jiffy) and interrupt, undone in reverse when
// a step fails.
#include "driver_host.h"

namespace {

TEST(MmioCounter, ReadsUpAndDownCountersOfEachWidth)
{
	const struct {
		unsigned bits;
		bool down, wide;
		uint32_t raw;
		uint64_t want;
	} cases[] = {
		{32, false, true, 0x12345678, 0x12345678},
		{32, true, true, 0x12345678, 0xedcba987},
		{32, true, true, 0, 0xffffffff},
		{24, true, true, 0x00fedcba, 0x012345}, // complement within the mask
		{24, true, true, 0x00ffffff, 0},
		{24, true, true, 0, 0xffffff},
		{16, false, false, 0xbeef, 0xbeef},
		{16, true, false, 0x1234, 0xedcb},
		{16, true, false, 0xffff, 0},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(std::to_string(c.bits) + (c.down ? " down " : " up ") + std::to_string(c.raw));
		alignas(4) uint32_t reg[2] = {0xffffffff, 0xffffffff};
		if (c.wide)
			reg[0] = c.raw;
		else
			*(uint16_t *)reg = (uint16_t)c.raw; // the other half stays all ones
		kd_events_clear();
		ASSERT_EQ(kd_mmio_init(reg, c.bits, c.down, c.wide, 1000000), 0);
		EXPECT_STREQ(kd_events(), "cs:kd/1000000");
		EXPECT_EQ(kd_cs_read(), c.want);
		EXPECT_EQ(kd_cs_mask(), (1ull << c.bits) - 1);
		EXPECT_EQ(kd_cs_rating(), 300);
		EXPECT_TRUE(kd_cs_continuous());
	}
}

TEST(MmioCounter, RefusesWidthsOutside16To64)
{
	uint32_t reg = 0;
	for (unsigned bits : {0u, 15u, 65u}) {
		kd_events_clear();
		EXPECT_EQ(kd_mmio_init(&reg, bits, 0, 1, 1000000), -kEinval) << bits;
		EXPECT_STREQ(kd_events(), "") << bits;
		EXPECT_FALSE(kd_cs_registered());
	}
	EXPECT_EQ(kd_mmio_init(&reg, 64, 0, 1, 1000000), 0);
	EXPECT_EQ(kd_cs_mask(), ~0ull);
}

constexpr unsigned kBase = 1, kClock = 2, kIrq = 4;

class TimerOf : public ::testing::Test {
protected:
	int slots = 0;
	void SetUp() override
	{
		use_tree("cp15");
		kd_events_clear();
		kd_set_irq_error(0);
		host_log_clear();
		slots = mapped_slots();
	}
	void TearDown() override { kd_set_irq_error(0); }
};

TEST_F(TimerOf, InitDoesEveryStepAndCleanupUndoesThem)
{
	const struct {
		const char *node, *clk, *irq_name;
		int percpu, irq;
		unsigned long rate, period; // ticks per jiffy at HZ 250, rounded up
		const char *requested, *freed;
	} cases[] = {
		{"/tof@10000000", "slow", "timer", 0, 37, 32768, 132, "irq:37", "free_irq:37"},
		{"/tof@10000000", "fast", nullptr, 0, 37, 1000000, 4000, "irq:37", "free_irq:37"},
		{"/tofppi@10001000", "slow", "timer", 1, 29, 32768, 132, "percpu_irq:29", "free_percpu_irq:29"},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(std::string(c.node) + " " + c.clk);
		kd_events_clear();
		ASSERT_EQ(kd_timer_of_init(c.node, kBase | kClock | kIrq, c.clk, c.irq_name, c.percpu), 0)
			<< host_log();
		EXPECT_NE(kd_timer_of_base(), nullptr);
		EXPECT_EQ(mapped_slots(), slots + 1);
		EXPECT_EQ(kd_timer_of_rate(), c.rate);
		EXPECT_EQ(kd_timer_of_period(), c.period);
		EXPECT_EQ(kd_timer_of_irq(), c.irq);
		EXPECT_EQ(kd_timer_of_ce_irq(), c.irq);
		EXPECT_STREQ(kd_timer_of_name(), c.node + 1);
		EXPECT_EQ(kd_clk_state(c.node, c.clk), 3);
		EXPECT_STREQ(kd_events(), c.requested);

		kd_timer_of_cleanup();
		EXPECT_EQ(kd_events(), std::string(c.requested) + " " + c.freed);
		EXPECT_EQ(kd_clk_state(c.node, c.clk), 0);
		EXPECT_EQ(kd_timer_of_rate(), 0u);
		EXPECT_EQ(mapped_slots(), slots);
	}
}

TEST_F(TimerOf, AFailingStepUndoesTheOnesBefore)
{
	const char *tof = "/tof@10000000", *noirq = "/tofnoirq@10002000";
	const struct {
		const char *node;
		unsigned flags;
		const char *clk, *irq;
		int irq_error, ret;
		const char *log;
	} cases[] = {
		{tof, kBase | kClock | kIrq, "none", "timer", 0, -kEnoent, "Failed to get clock for /tof@10000000"},
		{tof, kBase | kClock | kIrq, "broken", "timer", 0, -kEinval, "Failed to get clock rate for /tof@10000000"},
		{tof, kBase | kClock | kIrq, "slow", "none", 0, -kEinval, "Failed to get interrupt none for tof@10000000"},
		{tof, kBase | kClock | kIrq, "slow", "timer", -kEbusy, -kEbusy, "Failed to request irq 37 for /tof@10000000"},
		{tof, kClock | kIrq, "slow", "timer", -kEbusy, -kEbusy, "Failed to request irq 37"},
		{tof, kBase | kIrq, nullptr, "timer", -kEbusy, -kEbusy, "Failed to request irq 37"},
		{noirq, kClock | kIrq, nullptr, nullptr, 0, -kEinval, "Failed to map interrupt for /tofnoirq@10002000"},
		{noirq, kBase | kClock | kIrq, nullptr, nullptr, 0, -kEinval, "Failed to map interrupt"},
		{tof, 0, "slow", "timer", 0, -kEinval, nullptr}, // nothing asked for
	};
	for (auto &c : cases) {
		SCOPED_TRACE(std::string(c.node) + " " + std::to_string(c.flags) + " " + (c.clk ? c.clk : "-") +
			     " " + (c.irq ? c.irq : "-"));
		host_log_clear();
		kd_events_clear();
		kd_set_irq_error(c.irq_error);
		EXPECT_EQ(kd_timer_of_init(c.node, c.flags, c.clk, c.irq, 0), c.ret);
		if (c.log)
			EXPECT_NE(host_log().find(c.log), std::string::npos) << host_log();
		EXPECT_EQ(mapped_slots(), slots);
		EXPECT_EQ(kd_timer_of_rate(), 0u);
		for (const char *clk : {"slow", "broken", "fast"})
			EXPECT_EQ(kd_clk_state(tof, clk), 0) << clk;
		EXPECT_EQ(kd_clk_state(noirq, nullptr), 0);
		EXPECT_STREQ(kd_events(), "");
	}
	// With nothing asked for, the bundle is still named after the node.
	EXPECT_STREQ(kd_timer_of_name(), "tof@10000000");
}

} // namespace
