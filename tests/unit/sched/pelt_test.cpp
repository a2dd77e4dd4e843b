// Per-entity load tracking: the decay table and accumulation against a
// floating-point model of the same periods, the bound of an always-busy
// source, the fair queue's sums under attach, detach, removal, enqueue
// and dequeue, initial and estimated utilisation, and fork and exit on the
// booted scheduler.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include "pelt_host.h"
#include "sched_host.h"

namespace {

constexpr unsigned long long kMax = 47742;     // sum of an always-busy source
constexpr unsigned long long kPeriodNs = 1 << 20; // 1024 units of 1024 ns
const double kY = std::pow(0.5, 1.0 / 32);

TEST(PeltDecay, TableIsTwoToThe32TimesYToTheN)
{
	for (int n = 0; n < 32; n++) {
		SCOPED_TRACE(n);
		double want = std::ldexp(std::pow(kY, n), 32);
		// Within a few parts in 10^9.
		EXPECT_NEAR((double)runnable_avg_yN_inv[n], std::min(want, 4294967295.0), 3.0);
	}
}

TEST(PeltDecay, MatchesYToTheNAndVanishesAfter63HalfLives)
{
	const unsigned long long vals[] = {1, 1000, 47742, 48887808, 1ull << 40};
	const unsigned long long ns[] = {0, 1, 7, 31, 32, 33, 64, 100, 345, 1000, 2016};
	for (unsigned long long v : vals) {
		for (unsigned long long n : ns) {
			SCOPED_TRACE("v=" + std::to_string(v) + " n=" + std::to_string(n));
			double want = (double)v * std::pow(kY, (double)n);
			double got = (double)decay_load(v, n);
			// One rounding of the shift and one of the product.
			EXPECT_LE(got, want + 1e-6 * want + 1);
			EXPECT_GE(got, want - 1e-6 * want - 2);
		}
		EXPECT_EQ(decay_load(v, 2017), 0u);
		EXPECT_EQ(decay_load(v, 100000), 0u);
	}
	// Each 32 periods halve, up to the table's rounding.
	for (unsigned long long k = 1; k < 8; k++)
		EXPECT_NEAR((double)decay_load(1ull << 30, 32 * k), (double)((1ull << 30) >> k), 1.0);
}

// The full periods between the two ends of a crossing update: what an
// always-busy source gains over them, (47742 - 1024) - 47742 * y^periods.
double full_periods(unsigned long long periods)
{
	return (double)(kMax - 1024) - (double)kMax * std::pow(kY, (double)periods);
}

TEST(PeltDecay, SegmentsOfACrossingUpdate)
{
	struct Row {
		unsigned long long periods;
		unsigned int d1, d3;
	} rows[] = {{1, 1024, 0}, {1, 100, 900}, {2, 1, 1023}, {5, 512, 512}, {40, 1024, 7}, {3000, 800, 3}};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.periods);
		double want = r.d1 * std::pow(kY, (double)r.periods) + full_periods(r.periods) + r.d3;
		EXPECT_NEAR((double)__accumulate_pelt_segments(r.periods, r.d1, r.d3), want, 3.0);
	}
}

// The same accumulation in floating point: a unit of time in period k
// counts y^(K-k) in period K.
struct Reference {
	double load = 0, util = 0;
	unsigned long long last = 0;
	unsigned int contrib = 0;

	void update(unsigned long long now, double load_w, bool running)
	{
		unsigned long long delta = (now - last) >> 10;
		if (!delta)
			return;
		last += delta << 10;
		if (!load_w)
			running = false;
		unsigned long long total = delta + contrib;
		unsigned long long periods = total / 1024;
		double add = (double)delta;
		if (periods) {
			double decay = std::pow(kY, (double)periods);
			load *= decay;
			util *= decay;
			add = (1024 - contrib) * decay + full_periods(periods) + (double)(total % 1024);
		}
		contrib = (unsigned int)(total % 1024);
		load += load_w * add;
		if (running)
			util += add * 1024;
	}
};

TEST(PeltSum, AccumulationAcrossPeriodsFollowsTheFloatingModel)
{
	for (unsigned long weight : {1ul, 1024ul, 88761ul}) {
		SCOPED_TRACE(weight);
		std::mt19937 rng(weight);
		std::uniform_int_distribution<int> kind(0, 9);
		px_avg_reset(0, 0);
		Reference ref;
		unsigned long long now = 0;
		bool runnable = true;
		for (int step = 0; step < 3000; step++) {
			switch (kind(rng)) {
			case 0: now += rng() % 1024; break;                       // below a unit
			case 1: now += kPeriodNs * (1 + rng() % 40); break;        // several periods
			case 2: runnable = !runnable; break;
			default: now += rng() % (3 * kPeriodNs); break;
			}
			unsigned long load = runnable ? weight : 0;
			px_sum(0, now, load, load, runnable);
			ref.update(now, (double)load, runnable);
			px_avg v = px_read(0);
			ASSERT_EQ(v.last_update_time, ref.last);
			ASSERT_EQ(v.period_contrib, ref.contrib);
			// Each crossing rounds down by a few units; older roundings decay.
			ASSERT_NEAR((double)v.load_sum, ref.load, 150.0 * weight) << step;
			ASSERT_NEAR((double)v.util_sum, ref.util, 150.0 * 1024) << step;
			ASSERT_NEAR((double)v.runnable_load_sum, ref.load, 150.0 * weight) << step;
		}
	}
}

TEST(PeltSum, ShortUpdatesKeepTheirRemainderAndBackwardClocksReset)
{
	struct Row {
		unsigned long long now;
		int ret;
		unsigned long long last, load_sum;
		unsigned int contrib, util_sum;
	} rows[] = {
		{1000, 0, 0, 0, 0, 0},        // under 1024 ns: nothing
		{2048, 0, 2048, 2, 2, 2048},  // the first 1000 ns were not lost
		{2048 + 1023, 0, 2048, 2, 2, 2048},
		// 1026 units cross one boundary: 2 * y, then 1022 * y, then 4 (each
		// sum decays on its own scale: 2048 * y rounds to 2004).
		{2048 + (1026ull << 10), 1, 2048 + (1026ull << 10), 1 + 1000 + 4, 4, 2004 + 1004 * 1024},
		{1000, 0, 1000, 1005, 4, 2004 + 1004 * 1024}, // backwards: restart from now, sums kept
	};
	px_avg_reset(0, 0);
	for (const Row &r : rows) {
		SCOPED_TRACE(r.now);
		EXPECT_EQ(px_sum(0, r.now, 1, 1, 1), r.ret);
		px_avg v = px_read(0);
		EXPECT_EQ(v.last_update_time, r.last);
		EXPECT_EQ(v.period_contrib, r.contrib);
		EXPECT_EQ(v.load_sum, r.load_sum);
		EXPECT_EQ(v.util_sum, r.util_sum);
	}
}

TEST(PeltSum, AlwaysBusySourceReachesTheBoundAndNeverPassesIt)
{
	for (unsigned long long step : {1000ull, 3000ull, 100000ull, kPeriodNs, 5000000ull, 33554432ull}) {
		SCOPED_TRACE(step);
		px_avg_reset(0, 0);
		unsigned long long now = 0;
		while (now < 600 * kPeriodNs) {
			now += step;
			if (px_sum(0, now, 1, 1, 1))
				px_avg_compute(0, 1024, 1024);
			px_avg v = px_read(0);
			ASSERT_LE(v.load_sum, kMax);
			ASSERT_LE(v.load_avg, 1024u);
			ASSERT_LE(v.util_avg, 1024u);
		}
		px_avg v = px_read(0);
		// Near the divider: every crossing rounds down by a unit or two, and
		// those roundings settle at about 2 / (1 - y) units.
		EXPECT_GE(v.load_sum, kMax - 1024 + v.period_contrib - 100);
		EXPECT_NEAR((double)v.load_avg, 1024, 2);
		EXPECT_NEAR((double)v.util_avg, 1024, 2);
	}
}

TEST(PeltSum, IdleSumHalvesAfter32PeriodsAndIsGoneAfter2016)
{
	px_avg_reset(0, 0);
	unsigned long long now = 0;
	for (int i = 0; i < 400; i++)
		px_sum(0, now += kPeriodNs / 3, 1024, 1024, 1);
	px_avg busy = px_read(0);
	ASSERT_GT(busy.load_sum, 0u);

	ASSERT_EQ(px_sum(0, now + 32 * kPeriodNs, 0, 0, 0), 1);
	px_avg half = px_read(0);
	EXPECT_NEAR((double)half.load_sum, busy.load_sum / 2.0, 1.0);
	EXPECT_NEAR((double)half.util_sum, busy.util_sum / 2.0, 1.0);
	EXPECT_EQ(half.period_contrib, busy.period_contrib);

	ASSERT_EQ(px_sum(0, now + (32 + 2017) * kPeriodNs, 0, 0, 0), 1);
	px_avg gone = px_read(0);
	EXPECT_EQ(gone.load_sum, 0u);
	EXPECT_EQ(gone.util_sum, 0u);
	EXPECT_EQ(gone.runnable_load_sum, 0u);
}

class PeltQueue : public ::testing::Test {
protected:
	void SetUp() override
	{
		px_hook(false);
		px_queue_reset(10 * kPeriodNs);
	}
	void TearDown() override { px_hook(false); }

	// Task 0 runs on the queue for a while, so the queue has sums of its own.
	void busy_queue()
	{
		px_task_new(0, 1024);
		px_post_init(0);
		px_enqueue(0, 0);
		px_pick(0);
		for (int i = 1; i <= 20; i++) {
			px_clock(10 * kPeriodNs + i * 700000ull);
			px_tick(0);
		}
	}
};

TEST_F(PeltQueue, AttachThenDetachRestoresTheQueueSums)
{
	struct Row {
		unsigned long weight, load_avg, util_avg;
	} rows[] = {{1024, 1024, 0}, {2048, 700, 300}, {15, 15, 1024}, {88761, 50000, 12}};
	busy_queue();
	for (const Row &r : rows) {
		SCOPED_TRACE(r.weight);
		px_avg before = px_cfs();
		ASSERT_GT(before.load_avg, 0u);
		px_task_new(1, r.weight);
		px_avg se = px_se(1);
		se.load_avg = r.load_avg;
		se.util_avg = r.util_avg;
		se.last_update_time = 0;
		px_set_se(1, se);

		px_attach(1);
		px_avg attached = px_cfs(), in = px_se(1);
		EXPECT_EQ(in.last_update_time, before.last_update_time);
		EXPECT_EQ(in.period_contrib, before.period_contrib);
		EXPECT_EQ(attached.load_avg, before.load_avg + r.load_avg);
		EXPECT_EQ(attached.util_avg, before.util_avg + r.util_avg);
		EXPECT_EQ(attached.load_sum, before.load_sum + (unsigned long long)r.weight * in.load_sum);
		EXPECT_EQ(attached.util_sum, before.util_sum + in.util_sum);
		// The entity's sums reproduce its averages over the queue's divider.
		unsigned long long divider = kMax - 1024 + before.period_contrib;
		EXPECT_NEAR((double)r.weight * in.load_sum / divider, (double)r.load_avg, 1.0 * r.weight / divider + 1);

		px_detach(1);
		px_avg after = px_cfs();
		EXPECT_EQ(after.load_avg, before.load_avg);
		EXPECT_EQ(after.load_sum, before.load_sum);
		EXPECT_EQ(after.util_avg, before.util_avg);
		EXPECT_EQ(after.util_sum, before.util_sum);
	}
}

TEST_F(PeltQueue, DetachingMoreThanTheQueueHoldsStopsAtZero)
{
	busy_queue();
	px_avg small = px_cfs();
	small.load_avg = 10;
	small.load_sum = 5;
	small.util_avg = 3;
	small.util_sum = 100;
	px_set_cfs(small);
	px_task_new(1, 1024);
	px_avg se = px_se(1);
	se.load_avg = 900;
	se.load_sum = 40000;
	se.util_avg = 800;
	se.util_sum = 40000 * 800;
	px_set_se(1, se);
	px_detach(1);
	px_avg after = px_cfs();
	EXPECT_EQ(after.load_avg, 0u);
	EXPECT_EQ(after.load_sum, 0u);
	EXPECT_EQ(after.util_avg, 0u);
	EXPECT_EQ(after.util_sum, 0u);
}

TEST_F(PeltQueue, NewTaskUtilisationIsShareOfHalfTheSpareCapacity)
{
	struct Row {
		unsigned long queue_util, queue_load, weight, want;
	} rows[] = {
		{0, 0, 1024, 512},     // idle CPU: half its capacity
		{0, 5000, 15, 512},
		{1023, 1024, 1024, 0}, // cap (1024 - 1023) / 2 = 0: keeps 0
		{1500, 3000, 1024, 0}, // over capacity
		{600, 2047, 1024, 212}, // share 300 above the cap 212
		{400, 4095, 1024, 100}, // share 100 under the cap 312
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.queue_util);
		px_queue_reset(10 * kPeriodNs);
		px_avg q = px_cfs();
		q.util_avg = r.queue_util;
		q.load_avg = r.queue_load;
		q.last_update_time = 10 * kPeriodNs;
		px_set_cfs(q);
		px_task_new(0, r.weight);
		EXPECT_EQ(px_se(0).load_avg, r.weight); // full load from fork
		px_post_init(0);
		EXPECT_EQ(px_se(0).util_avg, r.want);
		EXPECT_EQ(px_cfs().util_avg, r.queue_util + r.want);
	}
}

TEST_F(PeltQueue, EnqueueAndDequeueKeepWeightsAndSumsConsistent)
{
	const unsigned long weights[] = {1024, 335, 3121};
	unsigned long long t = 10 * kPeriodNs;
	unsigned long total = 0;
	for (int i = 0; i < 3; i++) {
		px_task_new(i, weights[i]);
		px_post_init(i);
		px_enqueue(i, 0);
		total += weights[i];
		EXPECT_EQ(px_cfs_runnable_weight(), total);
		EXPECT_EQ(px_cfs_weight(), total);
		EXPECT_EQ(px_nr_running(), (unsigned)(i + 1));
	}
	// Attached at one instant: the queue holds exactly its entities' averages.
	unsigned long load = 0, util = 0;
	for (int i = 0; i < 3; i++) {
		load += px_se(i).load_avg;
		util += px_se(i).util_avg;
	}
	EXPECT_EQ(px_cfs().load_avg, load);
	EXPECT_EQ(px_cfs().util_avg, util);

	px_pick(0);
	px_clock(t += 30 * kPeriodNs);
	px_tick(0);
	px_put(0);
	for (int i = 0; i < 3; i++)
		px_dequeue(i, QF_WAKE_FLAG);
	EXPECT_EQ(px_cfs_runnable_weight(), 0u);
	EXPECT_EQ(px_cfs_weight(), 0u);
	EXPECT_EQ(px_nr_running(), 0u);
	EXPECT_EQ(px_cfs().runnable_load_avg, 0u);
	// Sleepers stay attached: their blocked load decays in the queue.
	EXPECT_GT(px_cfs().load_avg, 0u);
}

TEST_F(PeltQueue, RemovedLoadWaitsForTheOwnersNextUpdate)
{
	px_task_new(0, 1024);
	px_post_init(0);
	px_task_new(1, 2048);
	px_post_init(1);
	px_avg before = px_cfs();
	ASSERT_EQ(before.load_avg, 1024u + 2048u);

	px_dead(0);
	EXPECT_EQ(px_removed_nr(), 1);
	px_avg se0 = px_se(0);
	px_migrate(1, 1);
	EXPECT_EQ(px_removed_nr(), 2);
	EXPECT_EQ(px_se(1).last_update_time, 0u); // attached afresh where it goes
	// Nothing left the queue yet.
	EXPECT_EQ(px_cfs().load_avg, before.load_avg);
	EXPECT_EQ(px_cfs().util_avg, before.util_avg);

	px_update_queue();
	EXPECT_EQ(px_removed_nr(), 0);
	px_avg after = px_cfs();
	EXPECT_LE(after.load_avg, 1u);
	EXPECT_LE(after.util_avg, 1u);
	EXPECT_LE(after.load_sum, 2u * 47742);
	EXPECT_GT(se0.load_avg, 0u);
}

TEST_F(PeltQueue, UtilisationHookHearsRootQueueChangesAndAttaches)
{
	busy_queue();
	px_hook(true);
	px_clock(30 * kPeriodNs);
	px_tick(0);
	EXPECT_GE(px_hook_calls(), 1);
	EXPECT_EQ(px_hook_flags(), 0u);

	// A task arriving with no attachment (migrated) attaches on enqueue.
	px_task_new(1, 1024);
	px_avg se = px_se(1);
	se.util_avg = 100;
	px_set_se(1, se);
	int calls = px_hook_calls();
	px_enqueue(1, QF_WAKE_FLAG);
	EXPECT_GT(px_hook_calls(), calls);
	EXPECT_EQ(px_hook_flags(), 2u); // migration
	EXPECT_NE(px_se(1).last_update_time, 0u);
}

TEST_F(PeltQueue, EstimatedUtilisationLearnsOnlyOutsideTheDeadBand)
{
	struct Row {
		unsigned int enqueued, util;
		bool sleep;
		unsigned int want_ewma, want_enqueued;
	} rows[] = {
		{100, 105, true, 100, 100},  // diff 5
		{100, 109, true, 100, 100},  // diff 9
		{100, 91, true, 100, 100},   // diff -9
		{100, 110, true, 102, 111},  // (400 + 11) / 4
		{100, 80, true, 95, 81},     // (400 - 19) / 4
		{101, 300, true, 100, 101},  // not recomputed since stored
		{100, 300, false, 100, 100}, // not going to sleep
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(std::to_string(r.util) + (r.sleep ? " sleep" : ""));
		px_queue_reset(10 * kPeriodNs);
		px_task_new(0, 1024);
		px_avg se = px_se(0);
		se.est_ewma = 100;
		se.est_enqueued = r.enqueued;
		se.util_avg = r.util;
		px_set_se(0, se);
		px_util_est_enqueue(0);
		unsigned int est = (r.enqueued > 100 ? r.enqueued : 100) | 1;
		EXPECT_EQ(px_cfs().est_enqueued, est);
		px_util_est_dequeue(0, r.sleep);
		EXPECT_EQ(px_cfs().est_enqueued, 0u);
		EXPECT_EQ(px_se(0).est_ewma, r.want_ewma);
		EXPECT_EQ(px_se(0).est_enqueued, r.want_enqueued);
	}
}

TEST_F(PeltQueue, RecomputedAverageClearsTheUnchangedMark)
{
	busy_queue();
	px_avg se = px_se(0);
	se.est_enqueued = 201;
	px_set_se(0, se);
	px_clock(30 * kPeriodNs + 5);
	px_tick(0);
	EXPECT_EQ(px_se(0).est_enqueued, 200u);
	// With the feature off the mark stays.
	px_feature("UTIL_EST", false);
	se = px_se(0);
	se.est_enqueued = 201;
	px_set_se(0, se);
	px_clock(40 * kPeriodNs);
	px_tick(0);
	EXPECT_EQ(px_se(0).est_enqueued, 201u);
}

// Fork and exit through the scheduler itself.
class PeltLifecycle : public ::testing::Test {
protected:
	void SetUp() override { fx_boot(1); }
};

void exit_at_once(void *) { fx_exit(); }

TEST_F(PeltLifecycle, ForkedTasksJoinTheQueueAndExitedOnesLeaveIt)
{
	ASSERT_TRUE(fx_new_kthread(1, "a", exit_at_once, nullptr, 0));
	ASSERT_TRUE(fx_new_kthread(3, "b", exit_at_once, nullptr, 5));
	EXPECT_EQ(fx_nr_running(0), 2u);
	px_avg a = px_slot_se(1), b = px_slot_se(3);
	EXPECT_EQ(a.load_avg, 1024u); // nice 0
	EXPECT_EQ(b.load_avg, 335u);  // nice 5
	EXPECT_EQ(a.util_avg, 512u);  // first on an idle CPU
	EXPECT_GT(b.util_avg, 0u);
	EXPECT_LE(b.util_avg, 256u); // at most half of what the first left
	EXPECT_EQ(px_cpu_runnable_weight(0), 1024u + 335u);
	EXPECT_EQ(px_cpu_cfs(0).load_avg, a.load_avg + b.load_avg);
	EXPECT_EQ(px_cpu_cfs(0).util_avg, a.util_avg + b.util_avg);

	fx_clock += 3000000;
	EXPECT_EQ(fx_run_until_idle(), 0);
	EXPECT_EQ(fx_nr_running(0), 0u);
	EXPECT_EQ(px_cpu_runnable_weight(0), 0u);
	// The first exit's load was folded in by the second task's last dequeue;
	// the second's waits for the next update.
	EXPECT_EQ(px_cpu_removed_nr(0), 1);
	EXPECT_GT(px_cpu_cfs(0).load_avg, 0u);

	px_cpu_fold(0);
	EXPECT_EQ(px_cpu_removed_nr(0), 0);
	EXPECT_LE(px_cpu_cfs(0).load_avg, 1u);
	EXPECT_LE(px_cpu_cfs(0).util_avg, 1u);
}

} // namespace
