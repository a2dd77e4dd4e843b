// The PSCI probe against a fake firmware: the device-tree forms, version
// handling, the standard and DT-given function IDs, the error translation,
// the trusted-OS placement, the calling-convention probe, and the SMP
// operations built on it.
#include <gtest/gtest.h>

#include <string>

#include "host.h"
#include "reboot_host.h"

namespace {

const uint32_t kVersion = 0x84000000, kCpuSuspend = 0x84000001, kCpuOff = 0x84000002,
	       kCpuOn = 0x84000003, kAffinityInfo = 0x84000004, kMigrate = 0x84000005,
	       kMigrateInfoType = 0x84000006, kMigrateInfoUpCpu = 0x84000007,
	       kSystemOff = 0x84000008, kSystemReset = 0x84000009, kFeatures = 0x8400000a,
	       kSmcccVersion = 0x80000000;
const int kSmc = 1, kHvc = 2;
const int ENODEV_ = 19, ENXIO_ = 6, EINVAL_ = 22, EOPNOTSUPP_ = 95, EPERM_ = 1;

class Psci : public ::testing::Test {
protected:
	void SetUp() override
	{
		fx_reset();
		fx_set_possible_cpus(4);
		for (unsigned int cpu = 0; cpu < 4; cpu++)
			fx_set_logical_map(cpu, 0x100 + cpu);
		host_log_clear();
	}

	// A 0.2-or-later node over HVC with firmware version ver.
	int probe(uint32_t ver, const char *compatible = "arm,psci-1.0")
	{
		fx_node(compatible, "");
		fx_prop_string("method", "hvc");
		fx_answer(kVersion, ver);
		fx_answer(kMigrateInfoType, 2);
		return psci_dt_init();
	}

	bool logged(const std::string &text) { return host_log().find(text) != std::string::npos; }
};

TEST_F(Psci, Version1ProbeFillsEverythingInOrder)
{
	fx_answer(kFeatures, 0);
	fx_answer(kSmcccVersion, 0x10001);
	ASSERT_EQ(probe(0x00010001), 0);

	EXPECT_EQ(fx_conduit(), kHvc);
	for (int op = 0; op < FX_NR_OPS; op++)
		EXPECT_TRUE(fx_has_op(fx_op(op))) << op;
	EXPECT_TRUE(fx_has_restart_hook());
	EXPECT_TRUE(fx_has_power_off_hook());
	EXPECT_EQ(fx_function_id(0), kCpuSuspend);
	EXPECT_EQ(fx_function_id(1), kCpuOn);
	EXPECT_EQ(fx_function_id(2), kCpuOff);
	EXPECT_EQ(fx_function_id(3), kMigrate);
	EXPECT_EQ(fx_smccc_version(), 1);
	EXPECT_EQ(fx_smccc_1_1_conduit(), kHvc);

	// The firmware was asked in this order, each over HVC.
	const uint32_t order[] = { kVersion, kMigrateInfoType, kFeatures, kSmcccVersion };
	ASSERT_EQ(fx_calls(), 4);
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(fx_call_at(i).a0, order[i]) << i;
		EXPECT_EQ(fx_call_at(i).conduit, kHvc);
	}
	EXPECT_EQ(fx_call_at(2).a1, kSmcccVersion); // PSCI_FEATURES asks about SMCCC_VERSION

	const char *lines[] = { "psci: probing for conduit method from DT.\n",
				"psci: PSCIv1.1 detected in firmware.\n",
				"psci: Using standard PSCI v0.2 function IDs\n",
				"psci: Trusted OS migration not required\n",
				"psci: SMC Calling Convention v1.1\n" };
	size_t pos = 0;
	for (const char *line : lines) {
		size_t at = host_log().find(line, pos);
		ASSERT_NE(at, std::string::npos) << line << host_log();
		pos = at;
	}
}

// Each entry point: the ID it issues and the argument words it passes.
TEST_F(Psci, EntryPointsIssueTheirIdsAndArguments)
{
	ASSERT_EQ(probe(0x00000002), 0);
	struct {
		fx_op op;
		unsigned long a, b;
		fx_call want;
	} rows[] = {
		{ FX_GET_VERSION, 0, 0, { kHvc, kVersion, 0, 0, 0 } },
		{ FX_CPU_SUSPEND, 0x10000, 0x40001000, { kHvc, kCpuSuspend, 0x10000, 0x40001000, 0 } },
		{ FX_CPU_OFF, 0x10000, 0, { kHvc, kCpuOff, 0x10000, 0, 0 } },
		{ FX_CPU_ON, 0x101, 0x40008000, { kHvc, kCpuOn, 0x101, 0x40008000, 0 } },
		{ FX_MIGRATE, 0x102, 0, { kHvc, kMigrate, 0x102, 0, 0 } },
		{ FX_AFFINITY_INFO, 0x103, 1, { kHvc, kAffinityInfo, 0x103, 1, 0 } },
		{ FX_MIGRATE_INFO_TYPE, 0, 0, { kHvc, kMigrateInfoType, 0, 0, 0 } },
	};
	for (const auto &r : rows) {
		int before = fx_calls();
		fx_call_op(r.op, r.a, r.b);
		ASSERT_EQ(fx_calls(), before + 1) << r.op;
		fx_call got = fx_call_at(before);
		EXPECT_EQ(got.conduit, r.want.conduit) << r.op;
		EXPECT_EQ(got.a0, r.want.a0) << r.op;
		EXPECT_EQ(got.a1, r.want.a1) << r.op;
		EXPECT_EQ(got.a2, r.want.a2) << r.op;
		EXPECT_EQ(got.a3, r.want.a3) << r.op;
	}

	// The hooks issue SYSTEM_RESET and SYSTEM_OFF with no arguments.
	int before = fx_calls();
	fx_restart_hook();
	fx_power_off_hook();
	ASSERT_EQ(fx_calls(), before + 2);
	EXPECT_EQ(fx_call_at(before).a0, kSystemReset);
	EXPECT_EQ(fx_call_at(before).a1, 0u);
	EXPECT_EQ(fx_call_at(before + 1).a0, kSystemOff);
}

TEST_F(Psci, TranslatedResultsAndRawResults)
{
	ASSERT_EQ(probe(0x00000002), 0);
	struct {
		long firmware;
		int errno_;
	} table[] = { { 0, 0 },          { -1, -EOPNOTSUPP_ }, { -2, -EINVAL_ }, { -3, -EPERM_ },
		      { -4, -EINVAL_ },  { -5, -EINVAL_ },      { -6, -EINVAL_ }, { -7, -EINVAL_ },
		      { -8, -EINVAL_ },  { -9, -EINVAL_ },      { 1, -EINVAL_ },  { 7, -EINVAL_ } };
	const struct {
		fx_op op;
		uint32_t id;
	} translated[] = { { FX_CPU_SUSPEND, kCpuSuspend }, { FX_CPU_OFF, kCpuOff },
			   { FX_CPU_ON, kCpuOn }, { FX_MIGRATE, kMigrate } };
	for (const auto &t : translated) {
		for (const auto &row : table) {
			fx_answer(t.id, row.firmware);
			EXPECT_EQ(fx_call_op(t.op, 1, 2), row.errno_) << t.op << " " << row.firmware;
		}
	}
	// AFFINITY_INFO and MIGRATE_INFO_TYPE come back as the firmware said.
	for (long raw : { 0L, 1L, 2L, -4L, -2L }) {
		fx_answer(kAffinityInfo, raw);
		fx_answer(kMigrateInfoType, raw);
		EXPECT_EQ(fx_call_op(FX_AFFINITY_INFO, 0x101, 0), raw);
		EXPECT_EQ(fx_call_op(FX_MIGRATE_INFO_TYPE, 0, 0), raw);
	}
}

TEST_F(Psci, Version01TakesOnlyTheIdsTheTreeGives)
{
	fx_node("arm,psci", "");
	fx_prop_string("method", "smc");
	fx_prop_u32("cpu_on", 0x95c1ba60);
	fx_prop_u32("cpu_off", 0x95c1ba61);
	ASSERT_EQ(psci_dt_init(), 0);

	EXPECT_EQ(fx_calls(), 0); // version 0.1 is not asked anything
	EXPECT_TRUE(fx_has_op(FX_CPU_ON));
	EXPECT_TRUE(fx_has_op(FX_CPU_OFF));
	for (fx_op op : { FX_GET_VERSION, FX_CPU_SUSPEND, FX_MIGRATE, FX_AFFINITY_INFO,
			  FX_MIGRATE_INFO_TYPE })
		EXPECT_FALSE(fx_has_op(op)) << op;
	EXPECT_FALSE(fx_has_restart_hook());
	EXPECT_FALSE(fx_has_power_off_hook());
	EXPECT_TRUE(logged("psci: Using PSCI v0.1 Function IDs from DT\n"));

	fx_answer(0x95c1ba60, 0);
	EXPECT_EQ(fx_call_op(FX_CPU_ON, 0x101, 0x40008000), 0);
	EXPECT_EQ(fx_call_at(0).a0, 0x95c1ba60u);
	EXPECT_EQ(fx_call_at(0).conduit, kSmc);
}

TEST_F(Psci, Version01FirmwareBehindA02NodeIsRefused)
{
	EXPECT_EQ(probe(0x00000001, "arm,psci-0.2"), -EINVAL_);
	EXPECT_TRUE(logged("psci: Conflicting PSCI version detected.\n"));
	EXPECT_EQ(fx_conduit(), kHvc); // the conduit stays chosen
	for (int op = 0; op < FX_NR_OPS; op++)
		EXPECT_FALSE(fx_has_op(fx_op(op))) << op;
	EXPECT_FALSE(fx_has_power_off_hook());
}

TEST_F(Psci, Version02AsksNoFeaturesAndHasNoSmccc11)
{
	fx_answer(kFeatures, 0);
	fx_answer(kSmcccVersion, 0x10001);
	ASSERT_EQ(probe(0x00000002, "arm,psci-0.2"), 0);
	EXPECT_EQ(fx_calls_of(kFeatures), 0);
	EXPECT_EQ(fx_calls_of(kSmcccVersion), 0);
	EXPECT_EQ(fx_smccc_1_1_conduit(), 0);
	EXPECT_FALSE(logged("SMC Calling Convention"));
}

TEST_F(Psci, SmcccVersionOtherThan11CountsAs10)
{
	fx_answer(kFeatures, 0);
	fx_answer(kSmcccVersion, 0x10002);
	ASSERT_EQ(probe(0x00010000), 0);
	EXPECT_EQ(fx_smccc_version(), 0);
	EXPECT_EQ(fx_smccc_1_1_conduit(), 0);
	EXPECT_TRUE(logged("psci: SMC Calling Convention v1.0\n"));
}

TEST_F(Psci, SmcccVersionNotAskedWhenFeaturesSaysNo)
{
	fx_answer(kFeatures, -1);
	fx_answer(kSmcccVersion, 0x10001);
	ASSERT_EQ(probe(0x00010000), 0);
	EXPECT_EQ(fx_calls_of(kSmcccVersion), 0);
	EXPECT_EQ(fx_smccc_version(), 0);
	EXPECT_TRUE(logged("psci: SMC Calling Convention v1.0\n"));
}

struct MigrateCase {
	long type;
	long up_cpu; // -1: not to be asked
	int resident;
	const char *line;
};

class PsciMigrate : public Psci, public ::testing::WithParamInterface<MigrateCase> {};

TEST_P(PsciMigrate, TrustedOsPlacement)
{
	const MigrateCase &c = GetParam();

	fx_node("arm,psci-0.2", "");
	fx_prop_string("method", "hvc");
	fx_answer(kVersion, 2);
	fx_answer(kMigrateInfoType, c.type);
	if (c.up_cpu >= 0)
		fx_answer(kMigrateInfoUpCpu, c.up_cpu);
	ASSERT_EQ(psci_dt_init(), 0);
	EXPECT_EQ(fx_calls_of(kMigrateInfoUpCpu), c.up_cpu >= 0 ? 1 : 0);
	EXPECT_EQ(fx_resident_cpu(), c.resident);
	for (int cpu = 0; cpu < 4; cpu++)
		EXPECT_EQ(psci_tos_resident_on(cpu), cpu == c.resident) << cpu;
	EXPECT_TRUE(logged(c.line)) << host_log();
}

INSTANTIATE_TEST_SUITE_P(Types, PsciMigrate, ::testing::Values(
	MigrateCase{ 2, -1, -1, "psci: Trusted OS migration not required\n" },
	MigrateCase{ -1, -1, -1, "psci: MIGRATE_INFO_TYPE not supported.\n" },
	MigrateCase{ 7, -1, -1, "psci: MIGRATE_INFO_TYPE returned unknown type (7)\n" },
	MigrateCase{ 0, 0x102, 2, "psci: Trusted OS resident on physical CPU 0x102\n" },
	MigrateCase{ 1, 0x101, 1, "psci: Trusted OS resident on physical CPU 0x101\n" },
	// An ID no logical CPU has: still the "resident" line, no CPU.
	MigrateCase{ 1, 0x200, -1, "psci: Trusted OS resident on physical CPU 0x200\n" },
	MigrateCase{ 0, 0x01000000, -1,
		     "psci: MIGRATE_INFO_UP_CPU reported invalid physical ID (0x1000000)\n" }));

TEST_F(Psci, MethodMustBeHvcOrSmcExactly)
{
	fx_node("arm,psci-0.2", "");
	EXPECT_EQ(psci_dt_init(), -ENXIO_);
	EXPECT_TRUE(logged("psci: missing \"method\" property\n"));

	fx_reset();
	fx_node("arm,psci-0.2", "");
	fx_prop_string("method", "HVC");
	EXPECT_EQ(psci_dt_init(), -EINVAL_);
	EXPECT_TRUE(logged("psci: invalid \"method\" property: HVC\n"));
	EXPECT_EQ(fx_conduit(), 0);
	EXPECT_EQ(fx_calls(), 0);

	fx_reset();
	fx_node("arm,psci-0.2", "");
	fx_prop_string("method", "smc");
	fx_answer(kVersion, 2);
	EXPECT_EQ(psci_dt_init(), 0);
	EXPECT_EQ(fx_conduit(), kSmc);
	EXPECT_EQ(fx_call_at(0).conduit, kSmc);
}

TEST_F(Psci, NoNodeOrDisabledNodeIsNoFirmware)
{
	EXPECT_EQ(psci_dt_init(), -ENODEV_);
	fx_node("arm,psci-1.0", "disabled");
	fx_prop_string("method", "hvc");
	EXPECT_EQ(psci_dt_init(), -ENODEV_);
	EXPECT_EQ(fx_calls(), 0);
	EXPECT_EQ(fx_conduit(), 0);
	EXPECT_FALSE(fx_has_op(FX_CPU_ON));
}

TEST_F(Psci, SmpBootSecondaryStartsTheCpuByItsHardwareId)
{
	EXPECT_EQ(fx_smp_boot_secondary(1), -ENODEV_);

	ASSERT_EQ(probe(2), 0);
	int before = fx_calls();
	fx_answer(kCpuOn, -4); // ALREADY_ON
	EXPECT_EQ(fx_smp_boot_secondary(2), -EINVAL_);
	EXPECT_EQ(fx_call_at(before).a0, kCpuOn);
	EXPECT_EQ(fx_call_at(before).a1, 0x102u);
	EXPECT_EQ(fx_call_at(before).a2, fx_secondary_entry_phys());

	// An identity-map offset is added, and a sum beyond 32 bits clamps.
	fx_set_idmap_offset(0x100000000ULL);
	fx_smp_boot_secondary(1);
	EXPECT_EQ(fx_call_at(before + 1).a2, 0xffffffffUL);
}

TEST_F(Psci, SmpCpuDisable)
{
	EXPECT_EQ(fx_smp_cpu_disable(1), -EOPNOTSUPP_);
	fx_node("arm,psci-0.2", "");
	fx_prop_string("method", "hvc");
	fx_answer(kVersion, 2);
	fx_answer(kMigrateInfoType, 1);
	fx_answer(kMigrateInfoUpCpu, 0x101);
	ASSERT_EQ(psci_dt_init(), 0);
	EXPECT_EQ(fx_smp_cpu_disable(1), -EPERM_); // the trusted OS lives there
	EXPECT_EQ(fx_smp_cpu_disable(2), 0);
}

TEST_F(Psci, SmpCpuKillPollsAffinityInfo)
{
	EXPECT_EQ(fx_smp_cpu_kill(1), 1); // nothing to ask

	ASSERT_EQ(probe(2), 0);
	fx_answer(kAffinityInfo, 1); // off
	EXPECT_EQ(fx_smp_cpu_kill(3), 1);
	EXPECT_TRUE(logged("CPU3 killed.\n"));
	EXPECT_EQ(fx_call_at(fx_calls() - 1).a1, 0x103u);
	EXPECT_EQ(fx_msleeps(), 0);

	host_log_clear();
	fx_answer(kAffinityInfo, 0); // still on
	int before = fx_calls_of(kAffinityInfo);
	EXPECT_EQ(fx_smp_cpu_kill(3), 0);
	EXPECT_EQ(fx_calls_of(kAffinityInfo) - before, 10);
	EXPECT_EQ(fx_msleeps(), 10);
	EXPECT_TRUE(logged("CPU3 may not have shut down cleanly (AFFINITY_INFO reports 0)\n"));
}

} // namespace
