// The generic timer driver: a node without a counter frequency is refused
// before any registration (CP15 and frame paths), the interrupt and
// register set chosen (virtual, or physical after a HYP entry or when the
// node says so), the banner for the rate, and CNTKCTL with the event
// stream.
#include "driver_host.h"

namespace {

constexpr int kHyp = 0x1a, kSvc = 0x13, kMismatch = (int)0x80000000;
constexpr uint32_t kEnable = 1, kItMask = 2;

// The registrations of a CP15 node whose timer uses the interrupts irqs at rate.
std::string cp15_events(std::vector<int> irqs, uint32_t rate)
{
	std::string r, s = std::to_string(rate);
	for (int irq : irqs)
		r += "percpu_irq:" + std::to_string(irq) + " ";
	r += "ce:arch_sys_timer/" + s + "/" + std::to_string(irqs[0]);
	for (int irq : irqs)
		r += " enable_percpu:" + std::to_string(irq) + "/8";
	return r + " cs:arch_sys_counter/" + s + " sched_clock:56/" + s + " delay:" + s;
}

class ArchTimer : public ::testing::Test {
protected:
	void SetUp() override
	{
		use_tree("cp15");
		kd_arch_reset();
		host_cp15_timer_reset();
		host_cp15_timer_write(HOST_CP15_CNTP_CTL, kEnable);
		host_cp15_timer_write(HOST_CP15_CNTV_CTL, kEnable);
		host_log_clear();
	}
	void TearDown() override { kd_arch_reset(); }
};

TEST_F(ArchTimer, NodeWithoutFrequencyIsRefusedAndALaterNodeStillComesUp)
{
	host_cp15_timer_write(HOST_CP15_CNTFRQ, 0);
	EXPECT_EQ(kd_arch_cp15_init("/norate"), -kEinval);
	EXPECT_STREQ(kd_events(), "");
	EXPECT_EQ(kd_arch_rate(), 0u);
	EXPECT_EQ(host_cp15_timer_read(HOST_CP15_CNTV_CTL), kEnable); // never touched
	EXPECT_EQ(host_cp15_timer_read(HOST_CP15_CNTKCTL), 0u);
	EXPECT_EQ(kd_hwcap(), 0u);
	EXPECT_NE(host_log().find("arch_timer: frequency not available\n"), std::string::npos) << host_log();

	// The refusal left no CP15 timer behind: the next node is not skipped.
	host_cp15_timer_write(HOST_CP15_CNTFRQ, 24000000);
	EXPECT_EQ(kd_arch_cp15_init("/norate"), 0);
	EXPECT_EQ(kd_events(), cp15_events({27}, 24000000));
	EXPECT_EQ(host_log().find("multiple nodes"), std::string::npos);

	// Now one is up: a further node is skipped without registering anything.
	kd_events_clear();
	EXPECT_EQ(kd_arch_cp15_init("/rate"), 0);
	EXPECT_STREQ(kd_events(), "");
	EXPECT_NE(host_log().find("arch_timer: multiple nodes in dt, skipping\n"), std::string::npos);
	EXPECT_EQ(kd_arch_rate(), 24000000u);
}

TEST_F(ArchTimer, NodeFrequencyWinsOverTheRegister)
{
	const struct {
		uint32_t cntfrq;
	} cases[] = {{0}, {24000000}};
	for (auto &c : cases) {
		SetUp();
		host_cp15_timer_write(HOST_CP15_CNTFRQ, c.cntfrq);
		EXPECT_EQ(kd_arch_cp15_init("/rate"), 0) << c.cntfrq;
		EXPECT_EQ(kd_arch_rate(), 62500000u) << c.cntfrq;
		EXPECT_EQ(kd_events(), cp15_events({27}, 62500000)) << c.cntfrq;
	}
}

TEST_F(ArchTimer, InterruptAndRegistersFollowTheEntryModeAndTheNode)
{
	const struct {
		const char *node;
		int boot_mode;
		bool virt;
		std::vector<int> irqs;
	} cases[] = {
		{"/rate", kSvc, true, {27}},
		{"/rate", kHyp, false, {29, 30}},		// physical, with the non-secure twin
		{"/rate", kHyp | kMismatch, true, {27}},	// HYP not usable
		{"/notfw", kSvc, false, {29, 30}},
		{"/novirt", kSvc, false, {29, 30}},
		{"/edge", kSvc, true, {27}},		// enabled level low all the same
	};
	for (auto &c : cases) {
		SCOPED_TRACE(std::string(c.node) + " mode " + std::to_string(c.boot_mode));
		SetUp();
		kd_set_boot_mode(c.boot_mode);
		host_cp15_timer_write(HOST_CP15_CNTFRQ, 24000000);
		host_cp15_timer_write(HOST_CP15_CNTVCT, 0x111111111ull);
		host_cp15_timer_write(HOST_CP15_CNTPCT, 0x222222222ull);
		ASSERT_EQ(kd_arch_cp15_init(c.node), 0) << host_log();
		uint32_t rate = kd_arch_rate();
		EXPECT_EQ(kd_events(), cp15_events(c.irqs, rate));
		EXPECT_EQ(kd_ce_irq(), c.irqs[0]);
		EXPECT_NE(host_log().find(std::string("MHz (") + (c.virt ? "virt" : "phys") + ")."),
			  std::string::npos) << host_log();

		// The counter and the comparator are the chosen set's; the other is untouched.
		int ctl = c.virt ? HOST_CP15_CNTV_CTL : HOST_CP15_CNTP_CTL;
		int other = c.virt ? HOST_CP15_CNTP_CTL : HOST_CP15_CNTV_CTL;
		EXPECT_EQ(kd_arch_count(), c.virt ? 0x111111111ull : 0x222222222ull);
		EXPECT_EQ(host_cp15_timer_read(ctl), 0u); // shut down at set-up
		host_cp15_timer_write(ctl, kItMask);
		EXPECT_EQ(kd_ce_next_event(1000), 0);
		EXPECT_EQ(host_cp15_timer_read(ctl + 1), 1000u);
		EXPECT_EQ(host_cp15_timer_read(ctl), kEnable);
		EXPECT_EQ(host_cp15_timer_read(other), kEnable);
		EXPECT_EQ(host_cp15_timer_read(other + 1), 0u);
		bool edge = !strcmp(c.node, "/edge");
		EXPECT_EQ(host_log().find("WARNING: Invalid trigger for IRQ27, assuming level low\n") !=
				  std::string::npos, edge) << host_log();
	}
}

TEST_F(ArchTimer, BannerAndEventStreamFollowTheRate)
{
	const struct {
		uint32_t rate;
		const char *mhz;
		uint32_t trigger;
	} cases[] = {
		{62500000, "62.50", 12}, {24000000, "24.00", 10}, {19200000, "19.20", 10},
		{100000000, "100.00", 12}, {1000000, "1.00", 6},  {32768, "0.03", 0},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.rate);
		SetUp();
		host_cp15_timer_write(HOST_CP15_CNTFRQ, c.rate);
		host_cp15_timer_write(HOST_CP15_CNTKCTL, 0x3ff); // every user access, another trigger
		ASSERT_EQ(kd_arch_cp15_init("/norate"), 0);
		EXPECT_NE(host_log().find(std::string("\x01" "6arch_timer: cp15 timer(s) running at ") + c.mhz +
					  "MHz (virt).\n"),
			  std::string::npos) << host_log();
		// User space keeps the virtual count only; EVNTDIR stays; the stream runs.
		EXPECT_EQ(host_cp15_timer_read(HOST_CP15_CNTKCTL), 0x00eu | c.trigger << 4);
		EXPECT_EQ(kd_hwcap(), 1u << 21);
		EXPECT_TRUE(kd_arch_evtstrm());
	}
}

// Control frame at 0x2a810000 (0x2a830000), its timer frame at 0x2a820000 (0x2a840000).
class ArchTimerFrames : public ::testing::Test {
protected:
	regs ctl, frame;
	int slots = 0;

	void SetUp() override
	{
		use_tree("frames");
		kd_arch_reset();
		host_log_clear();
		slots = mapped_slots();
	}
	void attach(uint64_t ctl_base, uint32_t cnttidr, uint32_t cntfrq)
	{
		ctl.value[0x08 / 4] = cnttidr;
		frame.value[0x10 / 4] = cntfrq;
		frame.value[0x2c / 4] = kEnable; // CNTP_CTL
		frame.value[0x3c / 4] = kEnable; // CNTV_CTL
		host_mmio_attach(ctl_base, 0x1000, &ctl);
		host_mmio_attach(ctl_base + 0x10000, 0x1000, &frame);
	}
	void TearDown() override
	{
		kd_arch_reset();
		host_mmio_detach(&ctl);
		host_mmio_detach(&frame);
	}
};

TEST_F(ArchTimerFrames, FrameWithoutFrequencyIsRefusedBeforeAnyRegistration)
{
	attach(0x2a810000, 1u << 1, 0);
	EXPECT_EQ(kd_arch_mem_init("/timer@2a810000"), -kEinval);
	EXPECT_STREQ(kd_events(), "");
	EXPECT_EQ(kd_arch_rate(), 0u);
	EXPECT_EQ(mapped_slots(), slots); // nothing left mapped
	EXPECT_EQ(frame.value[0x3c / 4], kEnable);
	EXPECT_NE(host_log().find("arch_timer: frequency not available\n"), std::string::npos) << host_log();

	// The frame was not reserved: it comes up once it has a rate.
	frame.value[0x10 / 4] = 50000000;
	EXPECT_EQ(kd_arch_mem_init("/timer@2a810000"), 0) << host_log();
	EXPECT_EQ(kd_arch_rate(), 50000000u);
}

TEST_F(ArchTimerFrames, FrameComesUpOnTheGrantedTimerAtItsRate)
{
	const struct {
		const char *node;
		uint64_t base;
		uint32_t cnttidr, cntfrq;
		bool virt;
		uint32_t rate;
	} cases[] = {
		{"/timer@2a810000", 0x2a810000, 1u << 1, 50000000, true, 50000000},
		{"/timer@2a810000", 0x2a810000, 0, 50000000, false, 50000000}, // no virtual timer in frame 0
		{"/timer@2a830000", 0x2a830000, 1u << 1, 0, true, 24000000},   // the node's rate
		{"/timer@2a830000", 0x2a830000, 1u << 1, 50000000, true, 24000000},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(std::string(c.node) + " " + std::to_string(c.cnttidr) + " " + std::to_string(c.cntfrq));
		SetUp();
		attach(c.base, c.cnttidr, c.cntfrq);
		frame.value[0x08 / 4] = 0x345678; // CNTVCT
		frame.value[0x0c / 4] = 0x12;
		ASSERT_EQ(kd_arch_mem_init(c.node), 0) << host_log();

		std::string s = std::to_string(c.rate), irq = c.virt ? "58" : "57";
		EXPECT_EQ(kd_events(), "ce:arch_mem_timer/" + s + "/" + irq + " irq:" + irq +
					       " cs:arch_sys_counter/" + s + " sched_clock:56/" + s + " delay:" + s);
		EXPECT_NE(host_log().find(std::string("arch_timer: mmio timer(s) running at ") +
					  (c.rate == 50000000 ? "50.00" : "24.00") + "MHz (" +
					  (c.virt ? "virt" : "phys") + ").\n"),
			  std::string::npos) << host_log();
		EXPECT_EQ(kd_arch_count(), 0x1200345678ull);
		EXPECT_EQ(frame.value[(c.virt ? 0x3c : 0x2c) / 4], 0u); // the chosen timer shut down
		EXPECT_EQ(frame.value[(c.virt ? 0x2c : 0x3c) / 4], kEnable);
		EXPECT_EQ(mapped_slots(), slots + 1); // the frame stays mapped, the control frame not
		TearDown();
	}
}

} // namespace
