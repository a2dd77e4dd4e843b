// "reboot=": the mode letters, the CPU forms and their bound, later
// elements overriding earlier ones.
#include <gtest/gtest.h>

#include <string>

#include "host.h"
#include "reboot_host.h"

namespace {

enum { COLD, WARM, HARD, SOFT, GPIO };
const int kUnchanged = -100;
const char kCpuError[] = "Ignoring the CPU number in reboot= option";

struct SetupCase {
	const char *option;
	unsigned int possible;
	int mode; // kUnchanged: as before the option
	int cpu;
	bool cpu_error;
};

class RebootSetup : public ::testing::TestWithParam<SetupCase> {};

TEST_P(RebootSetup, ModeAndCpu)
{
	const SetupCase &c = GetParam();
	std::string option = c.option;

	fx_set_possible_cpus(c.possible);
	reboot_mode = HARD;
	reboot_cpu = 0;
	host_log_clear();
	EXPECT_EQ(reboot_setup(option.data()), 1);
	EXPECT_EQ(reboot_mode, c.mode == kUnchanged ? HARD : c.mode) << c.option;
	EXPECT_EQ(reboot_cpu, c.cpu) << c.option;
	EXPECT_EQ(host_log().find(kCpuError) != std::string::npos, c.cpu_error) << host_log();
}

INSTANTIATE_TEST_SUITE_P(Elements, RebootSetup, ::testing::Values(
	SetupCase{ "w", 1, WARM, 0, false },
	SetupCase{ "c", 1, COLD, 0, false },
	SetupCase{ "g", 1, GPIO, 0, false },
	SetupCase{ "warm", 1, WARM, 0, false },   // only the first character counts
	SetupCase{ "w,h", 1, HARD, 0, false },    // later elements win
	SetupCase{ "h,c", 1, COLD, 0, false },
	SetupCase{ "s", 2, SOFT, 0, false },
	SetupCase{ "smp", 2, SOFT, 0, false },    // "smp" without a digit is the soft mode
	SetupCase{ "sm1", 2, SOFT, 0, false },
	SetupCase{ "s1", 2, kUnchanged, 1, false },
	SetupCase{ "smp1", 2, kUnchanged, 1, false },
	SetupCase{ "s2", 2, kUnchanged, 0, true }, // not below the possible CPUs
	SetupCase{ "s0x3", 4, kUnchanged, 3, false }, // automatic base
	SetupCase{ "s07", 8, kUnchanged, 7, false },
	SetupCase{ "s010", 8, kUnchanged, 0, true },  // octal 8
	SetupCase{ "s4294967295", 8, kUnchanged, 0, true },
	SetupCase{ "s1,w", 2, WARM, 1, false },
	SetupCase{ "b,a,k,t,e,p,f,x,", 1, kUnchanged, 0, false }));

TEST(RebootSetupMessage, NamesTheCpuAndTheLimit)
{
	std::string option = "s2";

	fx_set_possible_cpus(2);
	host_log_clear();
	reboot_setup(option.data());
	EXPECT_NE(host_log().find("reboot: Ignoring the CPU number in reboot= option. CPU 2 exceeds "
				  "possible cpu number 2\n"),
		  std::string::npos)
		<< host_log();
}

} // namespace
