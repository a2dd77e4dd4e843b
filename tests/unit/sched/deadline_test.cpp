// Deadline servers and bandwidth: replenishment over an overrun, the
// wake-up overflow test and the revised budget of a constrained task, the
// reclaiming charge rates, and admission against the 0.95 limit.
#include <gtest/gtest.h>

#include "dl_host.h"
#include "sched_host.h"

namespace {

constexpr unsigned long long MS = 1000000;

TEST(Deadline, ReplenishmentPostponesByWholePeriods)
{
	fx_boot(1);
	struct Row {
		long long runtime;
		bool yielded;
		unsigned long long now, deadline, new_deadline;
		long long new_runtime;
		bool on_time;
	} rows[] = {
		// Budget spent exactly: one period on, a full budget.
		{0, false, 95 * MS, 100 * MS, 200 * MS, 10 * MS, true},
		// 25 ms over: -25 -> -15 -> -5 -> +5, three periods on.
		{-25 * (long long)MS, false, 95 * MS, 100 * MS, 400 * MS, 5 * MS, true},
		// A yield forfeits the 4 ms left.
		{4 * (long long)MS, true, 60 * MS, 100 * MS, 200 * MS, 10 * MS, true},
		// Still behind now after postponing: a fresh deadline from now.
		{-5 * (long long)MS, false, 1000 * MS, 100 * MS, 1100 * MS, 10 * MS, false},
	};
	for (const Row &r : rows) {
		fx_dl d = {10 * MS, 100 * MS, 100 * MS, r.runtime, r.deadline, r.yielded};
		EXPECT_EQ(fx_dl_replenish(&d, r.now), r.on_time) << r.runtime;
		EXPECT_EQ(d.deadline, r.new_deadline) << r.runtime;
		EXPECT_EQ(d.runtime, r.new_runtime) << r.runtime;
		EXPECT_FALSE(d.yielded);
	}
}

TEST(Deadline, WakeUpOverflowAndRevisedBudget)
{
	fx_boot(1);
	// Q/D = 10/100: 8 ms left 5 ms before the deadline cannot be served.
	fx_dl d = {10 * MS, 100 * MS, 100 * MS, 8 * (long long)MS, 105 * MS, false};
	EXPECT_TRUE(fx_dl_overflow(&d, 100 * MS));
	// 0.4 ms left in 5 ms is within the bandwidth.
	d.runtime = 400000;
	EXPECT_FALSE(fx_dl_overflow(&d, 100 * MS));

	// D = 50 < P = 100: the deadline stays, the budget is density (0.2) x 5 ms.
	fx_dl c = {10 * MS, 50 * MS, 100 * MS, 8 * (long long)MS, 105 * MS, false};
	fx_dl_revised_wakeup(&c, 100 * MS);
	EXPECT_EQ(c.deadline, 105 * MS);
	EXPECT_NEAR((double)c.runtime, 1e6, 10.0);
}

TEST(Deadline, ReclaimingChargeRates)
{
	const unsigned long long bw = fx_dl_bw(100 * MS, 10 * MS);
	unsigned long long ratio, extra;

	// Alone in a one-CPU domain: charged at 1 - (extra - own), about 0.15.
	fx_boot(1);
	fx_dl_rq(0, &ratio, &extra);
	EXPECT_EQ(ratio, 269u);
	EXPECT_EQ(extra, 996147u);
	ASSERT_TRUE(fx_dl_admit(bw));
	EXPECT_NEAR((double)fx_dl_grub(0, bw, 66700 * 1000ULL), 10.0 * MS, 0.01 * MS);

	// In a two-CPU domain: at its own bandwidth over Umax, about 0.105.
	fx_boot(2);
	ASSERT_TRUE(fx_dl_admit(bw));
	fx_dl_rq(1, &ratio, &extra);
	EXPECT_EQ(extra, 996147u - bw / 2);
	EXPECT_NEAR((double)fx_dl_grub(0, bw, 100 * MS), 10.5 * MS, 0.05 * MS);
}

TEST(Deadline, AdmissionUpToTheLimitPerActiveCpu)
{
	fx_boot(2);
	EXPECT_EQ(fx_dl_limit(), 996147u);
	// Two CPUs carry 2 x 996147: 0.9 + 0.9 + 0.19 fits, 1 unit more does not.
	const unsigned long long big = 943718, rest = 2 * 996147ULL - 2 * 943718;
	EXPECT_TRUE(fx_dl_admit(big));
	EXPECT_TRUE(fx_dl_admit(big));
	EXPECT_FALSE(fx_dl_admit(rest + 1));
	EXPECT_TRUE(fx_dl_admit(rest));
	EXPECT_FALSE(fx_dl_admit(1));
	fx_dl_release(big);
	EXPECT_TRUE(fx_dl_admit(big));

	// No limit: everything is admitted, reclaiming sees the whole CPU.
	sysctl_sched_rt_runtime = -1;
	fx_boot(1);
	unsigned long long ratio, extra;
	fx_dl_rq(0, &ratio, &extra);
	EXPECT_EQ(fx_dl_limit(), ~0ULL);
	EXPECT_EQ(ratio, 256u);
	EXPECT_EQ(extra, 1ULL << 20);
	EXPECT_TRUE(fx_dl_admit(5ULL << 20));
	sysctl_sched_rt_runtime = 950000;
}

} // namespace
