// Probing the GIC from a device tree: the virtualisation record for KVM
// (only in split EOI mode, only with all its parts), per-CPU register
// copies selected by "cpu-offset", a second GIC refused, and a GIC
// cascaded from another controller delivering through it. The driver
// keeps one GIC per boot, so every probe runs in a fresh child process.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>

#include <sys/wait.h>
#include <unistd.h>

#include "irq_host.h"
#include "mmio.h"

extern "C" {
extern int __boot_cpu_mode;
void kg_build(unsigned dist, unsigned dist_size, unsigned cpu, unsigned cpu_size, int nr_regions, int irq,
	      unsigned cpu_offset);
int kg_of_init(bool cascaded);
const char *kg_chip_name(void);
unsigned int kg_parent_virq(unsigned long hwirq);
const char *kg_parent_log(void);
bool kg_kvm_info(unsigned int *maint_irq, unsigned long long *vctrl, unsigned long long *vctrl_end,
		 unsigned long long *vcpu);
long kg_dist_offset(unsigned int cpu);
long kg_cpu_offset(unsigned int cpu);
void kg_handle_root(void);
int kg_child_calls(void);
int kg_request_spi(unsigned int spi);
void kg_fire_parent(unsigned long hwirq);
bool kg_cascade_refused(unsigned int gic_nr, unsigned int irq);
void kg_two_cpus(unsigned core0, unsigned core1);
}

namespace {

constexpr int SVC = 0x13, HYP = 0x1a;

// Registers as a map; the acknowledge registers hand out queued IDs, then 1023.
struct GicRegs : host_mmio_model {
	std::map<uint64_t, uint32_t> r;
	std::map<uint64_t, std::deque<uint32_t>> ack;
	std::map<uint64_t, int> reads;

	uint32_t read(uint64_t off, unsigned) override
	{
		reads[off]++;
		auto a = ack.find(off);
		if (a != ack.end()) {
			if (a->second.empty())
				return 1023;
			uint32_t v = a->second.front();
			a->second.pop_front();
			return v;
		}
		return r[off];
	}
	void write(uint64_t off, uint32_t v, unsigned) override { r[off] = v; }
};

// A distributor copy at base: 96 lines, this CPU's interface bit in the banked targets.
void dist_copy(GicRegs &d, uint64_t base)
{
	d.r[base + 0x004] = 2;
	d.r[base + 0x800] = 0x01010101;
}

// Runs f in a child process (a fresh driver); fails unless f's checks all
// pass. The child reports its failed checks as any test does.
void in_child(const std::function<void()> &f)
{
	std::fflush(stdout);
	pid_t pid = fork();
	ASSERT_GE(pid, 0);
	if (pid == 0) {
		f();
		std::fflush(stdout);
		std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
	}
	int status = 0;
	ASSERT_EQ(waitpid(pid, &status, 0), pid);
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
}

struct Probe {
	GicRegs dist, cpu;
	Probe(int boot_mode, int nr_regions, int irq)
	{
		__boot_cpu_mode = boot_mode;
		kt_reset();
		host_log_clear();
		host_warnings_clear();
		dist_copy(dist, 0);
		cpu.r[0xfc] = 0x0202043b; /* an ARM GICv2 CPU interface */
		host_mmio_attach(0x2c001000, 0x1000, &dist);
		host_mmio_attach(0x2c002000, 0x2000, &cpu);
		kg_build(0x2c001000, 0x1000, 0x2c002000, 0x2000, nr_regions, irq, 0);
	}
};

TEST(GicProbe, SplitModeHandsTheVirtualInterfaceToKvm)
{
	in_child([] {
		Probe p(HYP, 4, 5);
		ASSERT_EQ(kg_of_init(false), 0);
		EXPECT_STREQ(kg_chip_name(), "GICv2");
		EXPECT_NE(host_log().find("GIC: Using split EOI/Deactivate mode"), std::string::npos);
		unsigned int maint = 0;
		unsigned long long vctrl = 0, vctrl_end = 0, vcpu = 0;
		ASSERT_TRUE(kg_kvm_info(&maint, &vctrl, &vctrl_end, &vcpu));
		EXPECT_NE(maint, 0u);
		EXPECT_EQ(maint, kg_parent_virq(5)); /* the node's interrupt 0, mapped */
		EXPECT_EQ(vctrl, 0x2c004000ull);     /* region 2 */
		EXPECT_EQ(vctrl_end, 0x2c005fffull);
		EXPECT_EQ(vcpu, 0x2c006000ull);      /* region 3 */
	});
}

TEST(GicProbe, NoKvmRecordWithoutSplitModeOrWithoutItsParts)
{
	struct {
		const char *what;
		int mode, regions, irq;
		const char *chip;
	} cases[] = {
		{"entered in SVC mode", SVC, 4, 5, "GIC-0"},
		{"no vcpu region", HYP, 3, 5, "GICv2"},
		{"no maintenance interrupt", HYP, 4, -1, "GICv2"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		in_child([&c] {
			Probe p(c.mode, c.regions, c.irq);
			ASSERT_EQ(kg_of_init(false), 0);
			EXPECT_STREQ(kg_chip_name(), c.chip);
			unsigned int maint;
			unsigned long long a, b, d;
			EXPECT_FALSE(kg_kvm_info(&maint, &a, &b, &d));
		});
	}
}

TEST(GicProbe, ASecondGicIsRefused)
{
	in_child([] {
		Probe p(SVC, 2, -1);
		ASSERT_EQ(kg_of_init(false), 0);
		EXPECT_EQ(host_warnings(), 0);
		EXPECT_EQ(kg_of_init(false), E_INVAL);
		EXPECT_EQ(host_warnings(), 1);
	});
}

// A CPU and its cluster powered down and up again: the registers the
// power-down lost (all but the identification words) come back from the
// copies the driver saved on the way down; a refusal after the GIC saved
// restores this CPU's words at once.
TEST(GicProbe, LowPowerStatesKeepTheRegisters)
{
	in_child([] {
		Probe p(SVC, 2, -1);
		ASSERT_EQ(kg_of_init(false), 0);
		const std::map<uint64_t, uint32_t> state = {
			{0x100, 0x0000ff01}, {0x104, 0x00000030}, {0x108, 0x80000000}, /* set-enable */
			{0x300, 0x00000100}, {0x308, 0x00000001},		       /* set-active */
			{0xc00, 0xaaaaaaaa}, {0xc04, 0x55555555}, {0xc08, 0x00000003}, /* configuration */
			{0xc14, 0xc0000000}, {0x820, 0x01010101}, {0x85c, 0x00000100}, /* targets */
		};
		for (const auto &[off, v] : state)
			p.dist.r[off] = v;

		ASSERT_EQ(cpu_pm_enter(), 0);
		ASSERT_EQ(cpu_cluster_pm_enter(), 0);
		p.dist.r = {{0x004, 2}}; /* only the type register survives */
		p.cpu.r = {{0xfc, 0x0202043b}};
		ASSERT_EQ(cpu_cluster_pm_exit(), 0);
		ASSERT_EQ(cpu_pm_exit(), 0);

		for (const auto &[off, v] : state)
			EXPECT_EQ(p.dist.r[off], v) << std::hex << off;
		EXPECT_EQ(p.dist.r[0x000], 1u) << "distributor on";
		for (uint64_t off = 0x400; off < 0x460; off += 4)
			EXPECT_EQ(p.dist.r[off], 0xa0a0a0a0u) << std::hex << off;
		EXPECT_EQ(p.cpu.r[0x004], 0xf0u) << "priority mask";
		EXPECT_EQ(p.cpu.r[0x000] & 1, 1u) << "CPU interface on";

		/* A later callback refuses the power-down: this CPU's words are set up again at once. */
		p.dist.r[0x400] = 0;
		p.cpu.r[0x004] = 0;
		kpm_register(1, 0, 0);
		EXPECT_EQ(cpu_pm_enter(), E_BUSY);
		kpm_unregister(1);
		EXPECT_EQ(p.dist.r[0x400], 0xa0a0a0a0u);
		EXPECT_EQ(p.cpu.r[0x004], 0xf0u);
		EXPECT_EQ(p.dist.r[0x100], 0x0000ff01u);
	});
}

TEST(GicProbe, CpuOffsetGivesEachCpuItsCopyOfTheRegisters)
{
	in_child([] {
		GicRegs dist, cpu;
		__boot_cpu_mode = SVC;
		kt_reset();
		kg_two_cpus(1, 0); /* CPU 0 is core 1, CPU 1 is core 0 */
		dist_copy(dist, 0);
		dist_copy(dist, 0x2000);
		host_mmio_attach(0x2c010000, 0x4000, &dist);
		host_mmio_attach(0x2c020000, 0x4000, &cpu);
		kg_build(0x2c010000, 0x4000, 0x2c020000, 0x4000, 2, -1, 0x2000);
		ASSERT_EQ(kg_of_init(false), 0);

		EXPECT_EQ(kg_dist_offset(0), 0x2000);
		EXPECT_EQ(kg_cpu_offset(0), 0x2000);
		EXPECT_EQ(kg_dist_offset(1), 0);
		EXPECT_EQ(kg_cpu_offset(1), 0);
		/* The boot CPU programmed core 1's copy only. */
		EXPECT_EQ(dist.r[0x2000], 1u); /* distributor on */
		EXPECT_EQ(dist.r.count(0x0000), 0u);
		EXPECT_EQ(cpu.r[0x2004], 0xf0u); /* priority mask */
		EXPECT_EQ(cpu.r.count(0x0004), 0u);

		cpu.ack[0x200c] = {};
		cpu.ack[0x000c] = {};
		kg_handle_root();
		EXPECT_EQ(cpu.reads[0x200c], 1);
		EXPECT_EQ(cpu.reads[0x000c], 0);
	});
}

TEST(GicProbe, CascadedGicDeliversThroughItsParentsInterrupt)
{
	struct {
		unsigned int id;
		int calls, bad;
	} cases[] = {
		{40, 1, 0},   /* SPI 8: the child's handler */
		{1023, 0, 0}, /* spurious: nothing */
		{20, 0, 1},   /* a PPI can't come through a cascade */
		{1020, 0, 1}, /* a special number */
	};
	in_child([&cases] {
		Probe p(SVC, 2, 5);
		ASSERT_EQ(kg_of_init(true), 0);
		ASSERT_NE(kg_parent_virq(5), 0u);
		ASSERT_EQ(kg_request_spi(8), 0);
		for (const auto &c : cases) {
			SCOPED_TRACE(c.id);
			int calls = kg_child_calls();
			unsigned int errs = kt_err_count();
			p.cpu.ack[0x0c] = {c.id};
			p.cpu.r.erase(0x10);
			kg_fire_parent(5);
			EXPECT_EQ(kg_child_calls() - calls, c.calls);
			EXPECT_EQ(kt_err_count() - errs, (unsigned)c.bad);
			if (c.calls)
				EXPECT_EQ(p.cpu.r[0x10], c.id); /* the child's EOI */
		}
		/* Installing the cascade started the parent line; each event is bracketed on it. */
		EXPECT_STREQ(kg_parent_log(), "unmask mask unmask mask unmask mask unmask mask unmask");
	});
}

TEST(GicProbe, CascadeOfAnotherGicNumberIsRefused)
{
	kt_reset();
	host_warnings_clear();
	int irq = kt_line(KT_LEVEL, 0, false, false);
	ASSERT_GT(irq, 0);
	EXPECT_TRUE(kg_cascade_refused(1, (unsigned)irq));
	EXPECT_EQ(host_warnings(), 1);
}

} // namespace

namespace {

// The CPU interface's region decides split EOI mode after a HYP entry: a
// region under 8 KiB is refused without the force-probe option; a 128 KiB
// region holding the interface twice (aliased over 64 KiB pages) moves the
// base to the second copy, so that its deactivate register is in reach.
TEST(GicProbe, CpuInterfaceRegionSizeDecidesSplitMode)
{
	struct {
		const char *what;
		uint32_t cpu_size;
		bool alias_at_f000;
		const char *chip, *log;
	} cases[] = {
		{"4 KiB region", 0x1000, false, "GIC-0",
		 "GIC: GICv2 detected, but range too small and irqchip.gicv2_force_probe not set"},
		{"8 KiB region", 0x2000, false, "GICv2", "GIC: Using split EOI/Deactivate mode"},
		{"aliased 128 KiB region", 0x20000, true, "GICv2", "GIC: Adjusting CPU interface base to "},
		{"128 KiB region without the alias", 0x20000, false, "GIC-0", nullptr},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		in_child([&c] {
			GicRegs dist, cpu;
			__boot_cpu_mode = HYP;
			kt_reset();
			host_log_clear();
			host_warnings_clear();
			dist_copy(dist, 0);
			cpu.r[0xfc] = 0x0202043b; /* an ARM GICv2 CPU interface */
			if (c.alias_at_f000)
				cpu.r[0xf0fc] = 0x0202043b;
			host_mmio_attach(0x2c001000, 0x1000, &dist);
			host_mmio_attach(0x2c020000, c.cpu_size, &cpu);
			kg_build(0x2c001000, 0x1000, 0x2c020000, c.cpu_size, 2, 5, 0);
			ASSERT_EQ(kg_of_init(false), 0);
			EXPECT_STREQ(kg_chip_name(), c.chip);
			if (c.log)
				EXPECT_NE(host_log().find(c.log), std::string::npos) << host_log();
			if (!strcmp(c.chip, "GIC-0"))
				EXPECT_EQ(host_log().find("split EOI"), std::string::npos);
		});
	}
}

} // namespace
