// Timer start-up: the probe over a device tree, register addresses through
// bus ranges and their mappings, fixed clocks and the event-stream divider.
#include "archtimer_host.h"

namespace {

TEST_F(Timers, ProbeInitialisesEachAvailableNodeOnceAndLogsFailures)
{
	// "both" fits two rows: the one of its first (more specific) string wins;
	// "off" is disabled; "bad" fails and is logged, the probe goes on.
	EXPECT_STREQ(kt_probe(), "v8:both bad:bad v7:okay");
	EXPECT_NE(host_log().find("Failed to initialize '/bad': -22"), std::string::npos) << host_log();
	EXPECT_EQ(host_log().find("no matching timers found"), std::string::npos);
}

TEST_F(Timers, AddressesTranslateThroughEveryBus)
{
	const struct {
		const char *path;
		int index;
		int ret;
		uint64_t start, end;
	} cases[] = {
		{"/soc/timer@10000", 0, 0, 0x1c010000, 0x1c010fff},
		{"/soc/timer@10000", 1, 0, 0x1c011000, 0x1c01101f},
		{"/soc/timer@10000", 2, -kEinval, 0, 0},		// no third entry
		{"/soc/sub/dev@1,400", 0, 0, 0x1c100400, 0x1c1004ff}, // 2 cells, two levels
		{"/soc/sub/out@2,0", 0, -kEinval, 0, 0},		// outside the ranges
		{"/soc/flat/same@1f0000", 0, 0, 0x1c1f0000, 0x1c1f00ff}, // empty ranges: identity
		{"/island/dev@1000", 0, -kEinval, 0, 0},		// no ranges on the way up
	};
	for (auto &c : cases) {
		uint64_t start = 0, end = 0;
		EXPECT_EQ(kt_resource(c.path, c.index, &start, &end), c.ret) << c.path << " " << c.index;
		if (c.ret == 0) {
			EXPECT_EQ(start, c.start) << c.path;
			EXPECT_EQ(end, c.end) << c.path;
		}
	}
}

TEST_F(Timers, MappedRegistersAreTheTranslatedOnes)
{
	regs bank;
	bank.value[1] = 0xcafe0004; // offset 4 of the second range, at 0x1c011004
	host_mmio_attach(0x1c011000, 0x20, &bank);

	void *p = kt_iomap("/soc/timer@10000", 1);
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(host_mmio_read((char *)p + 4, 4), 0xcafe0004u);
	kt_iounmap(p);
	host_mmio_detach(&bank);
	EXPECT_EQ(kt_iomap("/island/dev@1000", 0), nullptr);
}

TEST_F(Timers, RequestAndMapRefusesABusyRegion)
{
	void *p = nullptr, *q = nullptr;

	ASSERT_EQ(kt_request_and_map("/soc/sub/dev@1,400", 0, "kt", &p), 0);
	EXPECT_NE(p, nullptr);
	EXPECT_EQ(kt_request_and_map("/soc/sub/dev@1,400", 0, "kt", &q), -kEbusy);
	EXPECT_EQ(kt_request_and_map("/soc/sub/dev@1,400", 1, "kt", &q), -kEinval);
	EXPECT_EQ(kt_request_and_map("/island/dev@1000", 0, "kt", &q), -kEinval);
}

TEST(Counters, EventStreamTriggerIsTheNearestPowerOfTwo)
{
	const struct {
		uint32_t rate;
		int trigger;
	} cases[] = {
		{24000000, 10}, // div 1200: top bit 10, bit 9 clear
		{19200000, 10}, // div 960: top bit 9, bit 8 set -> rounds up
		{19999, 0},	// div 0
		{20000, 0},	// div 1: top bit 0
		{62500000, 12}, // div 3125: top bit 11, bit 10 set
		{0xffffffffu, 15}, // clamped
	};
	for (auto &c : cases)
		EXPECT_EQ(kt_evtstrm_trigger(c.rate), c.trigger) << c.rate;
}

TEST_F(Timers, ClocksAreFoundByIndexAndName)
{
	const struct {
		const char *name;
		int index;
		long want;
	} cases[] = {
		{nullptr, 0, 1000000}, {nullptr, 1, 32768}, {"slow", 0, 32768},
		{"apb", 0, 1000000},   {nullptr, 3, -kEnoent}, {"none", 0, -kEnoent},
	};
	for (auto &c : cases)
		EXPECT_EQ(kt_clk_rate("/soc/timer@10000", c.name, c.index), c.want)
			<< (c.name ? c.name : "index ") << c.index;
	EXPECT_EQ(kt_clk_count("/soc/timer@10000"), 3);
	EXPECT_EQ(kt_clk_count("/bad"), 0);
}

TEST(ProbeWithoutTimers, ReportsCriticallyAndCallsNothing)
{
	static std::vector<unsigned char> blob = load_dtb("notimers");
	ASSERT_EQ(kt_load_tree(blob.data()), 0);
	host_log_clear();
	EXPECT_STREQ(kt_probe(), "");
	EXPECT_NE(host_log().find("\x01" "2timer_probe: no matching timers found\n"), std::string::npos)
		<< host_log();
}

} // namespace
