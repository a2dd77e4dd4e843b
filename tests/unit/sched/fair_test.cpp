// Fair-class arithmetic: virtual runtime by weight, slices, placement of
// sleepers and new tasks, the wake-up preemption granularity and the
// tunables' scaling by the number of CPUs.
#include <gtest/gtest.h>

#include "sched_host.h"

extern "C" void sched_feat_enable(int i);
extern "C" void sched_feat_disable(int i);

namespace {

constexpr unsigned long long MS = 1000000;

TEST(Fair, VirtualRuntimeGrowsInverselyToWeight)
{
	fx_boot(1);
	struct Row {
		unsigned long weight;
		unsigned long long ran, gain;
	} rows[] = {
		{1024, MS, MS},
		{2048, MS, MS / 2},
		{512, MS, 2 * MS},
		{88761, 100 * MS, 1153660}, // nice -20: 100 ms * 1024 / 88761, by the inverse
		{15, MS, 68266666},         // nice 19: 1024 / 15 times as fast
	};
	for (const Row &r : rows) {
		fx_fair *f = fx_fair_new();
		cfs_rq *q = fx_fair_cfs(f);
		sched_entity *se = fx_fair_se(f, 0);
		fx_se_set(se, r.weight, fx_cfs_min(q));
		fx_cfs_set_curr(q, se);
		fx_fair_clock(f, 10 * MS);
		fx_se_start(se, 10 * MS);
		fx_fair_clock(f, 10 * MS + r.ran);
		update_curr(q);
		EXPECT_NEAR((double)(fx_se_vruntime(se) - (unsigned long long)(-(1LL << 20))),
			    (double)r.gain, 1.0 + r.gain / 100000.0)
			<< "weight " << r.weight;
	}
}

TEST(Fair, SleeperCreditAndStartDebit)
{
	fx_boot(1);
	fx_fair *f = fx_fair_new();
	cfs_rq *q = fx_fair_cfs(f);
	sched_entity *a = fx_fair_se(f, 0), *b = fx_fair_se(f, 1);
	const unsigned long long min = 100 * MS;
	fx_cfs_set_min(q, min);

	fx_se_set(a, 1024, 10 * MS); // slept long: credited half a latency only
	place_entity(q, a, 0);
	EXPECT_EQ(fx_se_vruntime(a), min - 3 * MS);

	fx_se_set(a, 1024, min - MS); // slept briefly: keeps its own, later, value
	place_entity(q, a, 0);
	EXPECT_EQ(fx_se_vruntime(a), min - MS);

	sched_feat_disable(0); // GENTLE_FAIR_SLEEPERS off: a whole latency
	fx_se_set(a, 1024, 0);
	place_entity(q, a, 0);
	EXPECT_EQ(fx_se_vruntime(a), min - 6 * MS);
	sched_feat_enable(0);

	// A new task starts one virtual slice late, as if already queued:
	// with one other nice-0 entity, half of the 6 ms period.
	fx_cfs_set_queued(q, 1, 1024);
	fx_se_set(b, 1024, 0);
	place_entity(q, b, 1);
	EXPECT_NEAR((double)fx_se_vruntime(b), (double)(min + 3 * MS), 4);
}

TEST(Fair, SlicesShareThePeriod)
{
	fx_boot(1);
	fx_fair *f = fx_fair_new();
	cfs_rq *q = fx_fair_cfs(f);
	sched_entity *se = fx_fair_se(f, 0);
	fx_se_set(se, 1024, 0);
	// Eight queued plus this one: nine > 8, so the period is 9 x 0.75 ms.
	fx_cfs_set_queued(q, 8, 8 * 1024);
	EXPECT_NEAR((double)sched_slice(q, se), 0.75 * MS, 2);
	// Seven plus this one: the 6 ms latency, shared by eight.
	fx_cfs_set_queued(q, 7, 7 * 1024);
	EXPECT_NEAR((double)sched_slice(q, se), 0.75 * MS, 2);
	fx_cfs_set_queued(q, 1, 1024);
	EXPECT_NEAR((double)sched_slice(q, se), 3 * MS, 2);
}

TEST(Fair, WakeUpPreemptionNeedsMoreThanTheGranularity)
{
	fx_boot(1);
	fx_fair *f = fx_fair_new();
	sched_entity *curr = fx_fair_se(f, 0), *se = fx_fair_se(f, 1);
	struct Row {
		long long behind;
		unsigned long weight;
		int want;
	} rows[] = {
		{0, 1024, -1},
		{-5, 1024, -1},
		{(long long)MS, 1024, 0},     // exactly the 1 ms granularity
		{(long long)MS + 1, 1024, 1},
		{(long long)MS + 1, 2048, 1}, // heavier wakee: 0.5 ms of its virtual time
		{(long long)MS / 2 - 2, 2048, 0},
		{(long long)MS / 2 + 1, 2048, 1},
	};
	for (const Row &r : rows) {
		fx_se_set(curr, 1024, 50 * MS + (unsigned long long)r.behind);
		fx_se_set(se, r.weight, 50 * MS);
		EXPECT_EQ(wakeup_preempt_entity(curr, se), r.want) << r.behind << "/" << r.weight;
	}
}

TEST(Fair, TunablesScaleWithOnlineCpus)
{
	struct Row {
		int cpus;
		unsigned scaling;
		unsigned latency, min_gran, wakeup_gran;
	} rows[] = {
		{1, 1, 6000000, 750000, 1000000},
		{2, 1, 12000000, 1500000, 2000000},
		{4, 1, 18000000, 2250000, 3000000},
		{8, 1, 24000000, 3000000, 4000000},
		{4, 0, 6000000, 750000, 1000000}, // no scaling
		{4, 2, 24000000, 3000000, 4000000}, // linear
	};
	for (const Row &r : rows) {
		fx_boot(r.cpus);
		sysctl_sched_tunable_scaling = r.scaling;
		update_sysctl();
		EXPECT_EQ(sysctl_sched_latency, r.latency) << r.cpus << " cpus, scaling " << r.scaling;
		EXPECT_EQ(sysctl_sched_min_granularity, r.min_gran);
		EXPECT_EQ(sysctl_sched_wakeup_granularity, r.wakeup_gran);
		EXPECT_EQ(sched_nr_latency, 8u);
	}
	sysctl_sched_tunable_scaling = 1;
	fx_boot(1);
	update_sysctl();
}

TEST(Fair, FeatureDefaults)
{
	fx_boot(1);
	EXPECT_EQ(sysctl_sched_features, 0x003ED73Bu);
}

} // namespace
