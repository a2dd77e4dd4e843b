// The CPU low-power chain: an empty chain, a refusal rolled back for those
// that accepted before it, exits for everyone, and a system suspend that
// announces the cluster only after the CPU, resuming in the other order.
#include <gtest/gtest.h>

#include <cerrno>

#include "irq_host.h"

namespace {

// Events: 0 enter, 1 enter failed, 2 exit, 3 cluster enter, 4 cluster
// enter failed, 5 cluster exit; a log entry is "<callback><event>".
TEST(CpuPm, EnterRollsBackOnlyThoseThatAccepted)
{
	EXPECT_EQ(cpu_pm_enter(), 0) << "no callbacks";
	EXPECT_EQ(cpu_pm_exit(), 0);

	struct {
		int refuse_at;
		unsigned long event;
		int (*call)(void);
		int result;
		const char *log;
	} cases[] = {
		{-1, 0, cpu_pm_enter, 0, "00 10 20 30 40 "},
		{2, 0, cpu_pm_enter, -EBUSY, "00 10 20 01 11 "},
		{0, 0, cpu_pm_enter, -EBUSY, "00 "},
		{4, 3, cpu_cluster_pm_enter, -EBUSY, "03 13 23 33 43 04 14 24 34 "},
		{-1, 0, cpu_pm_exit, 0, "02 12 22 32 42 "},
		{-1, 0, cpu_cluster_pm_exit, 0, "05 15 25 35 45 "},
	};
	for (const auto &c : cases) {
		kpm_register(5, c.refuse_at, c.event);
		EXPECT_EQ(c.call(), c.result) << c.log;
		EXPECT_STREQ(kpm_log(), c.log);
		kpm_unregister(5);
	}
}

TEST(CpuPm, SystemSuspendAnnouncesTheCpuThenTheCluster)
{
	kpm_register(2, -1, 0);
	EXPECT_EQ(kpm_syscore_suspend(), 0);
	EXPECT_STREQ(kpm_log(), "00 10 03 13 ");
	kpm_syscore_resume();
	EXPECT_STREQ(kpm_log(), "00 10 03 13 05 15 02 12 ");
	kpm_unregister(2);

	// A refusal at the CPU level: no cluster announcement.
	kpm_register(2, 1, 0);
	EXPECT_EQ(kpm_syscore_suspend(), -EBUSY);
	EXPECT_STREQ(kpm_log(), "00 10 01 ");
	kpm_unregister(2);
}

} // namespace
