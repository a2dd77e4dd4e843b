// Per-CPU reference counts and per-CPU counters, with host threads standing
// for CPUs: the switch to atomic mode and the one release after the grace
// period, the batch fold, exact sums and the dead-CPU fold.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "counters.h"
#include "host.h"

namespace {

std::atomic<int> releases;
std::vector<std::string> events;

void count_release(percpu_ref *) { releases++; }
void log_release(percpu_ref *) { events.push_back("release"); }
void log_confirm(percpu_ref *ref)
{
	// the kill is visible: no new reference can be taken from here on
	events.push_back(t_ref_tryget_live(ref) ? "confirm-live" : "confirm-dead");
}

struct PercpuRefTest : ::testing::Test {
	percpu_ref *ref = nullptr;
	void SetUp() override
	{
		cpus_reset(0xff);
		releases = 0;
		events.clear();
		host_warnings_clear();
		host_log_clear();
		ref = t_ref_new();
	}
	void TearDown() override
	{
		while (host_rcu_pending())
			host_rcu_grace_period();
		percpu_ref_exit(ref);
		kfree(ref);
		EXPECT_EQ(percpu_live(), 0);
	}
};

TEST_F(PercpuRefTest, InitialModes)
{
	const struct {
		unsigned flags;
		unsigned long mode;
		unsigned long count;
	} cases[] = {
		{0, 0, kBias + 1},
		{INIT_ATOMIC, REF_ATOMIC, 1},
		{INIT_DEAD, REF_ATOMIC | REF_DEAD, 0},
		{INIT_ATOMIC | INIT_DEAD, REF_ATOMIC | REF_DEAD, 0},
	};
	for (auto &c : cases) {
		ASSERT_EQ(percpu_ref_init(ref, count_release, c.flags, kGfp), 0);
		EXPECT_EQ(t_ref_flags(ref), c.mode) << c.flags;
		EXPECT_EQ((unsigned long)t_ref_count(ref), c.count) << c.flags;
		EXPECT_EQ(t_ref_is_zero(ref), c.count == 0) << c.flags;
		percpu_ref_exit(ref);
		EXPECT_EQ(t_ref_flags(ref), (unsigned long)(REF_ATOMIC | REF_DEAD));
	}
	EXPECT_EQ(releases, 0);
}

TEST_F(PercpuRefTest, AllocationFailureLeavesNothing)
{
	percpu_alloc_fail(true);
	EXPECT_EQ(percpu_ref_init(ref, count_release, 0, kGfp), -12);
	percpu_alloc_fail(false);
	EXPECT_EQ(percpu_live(), 0);
}

// Gets on one CPU, puts on another: neither CPU's counter is 0, only their
// sum; the kill replaces the bias by that sum after the grace period.
TEST_F(PercpuRefTest, KillReleasesOnceAfterGracePeriod)
{
	ASSERT_EQ(percpu_ref_init(ref, count_release, 0, kGfp), 0);
	for (int i = 0; i < 5; i++)
		on_cpu(0, [&] { t_ref_get(ref); });
	for (int i = 0; i < 5; i++)
		on_cpu(1, [&] { t_ref_put(ref); });
	EXPECT_EQ(t_ref_percpu(ref, 0), 5u);
	EXPECT_EQ(t_ref_percpu(ref, 1), (unsigned long)-5);

	on_cpu(0, [&] { t_ref_kill(ref); });
	EXPECT_EQ(t_ref_flags(ref), (unsigned long)(REF_ATOMIC | REF_DEAD));
	EXPECT_TRUE(t_ref_switching(ref));
	EXPECT_EQ((unsigned long)t_ref_count(ref), kBias + 1) << "the bias and the switch's own reference";
	EXPECT_FALSE(t_ref_tryget_live(ref));
	EXPECT_EQ(releases, 0);

	host_rcu_grace_period();
	EXPECT_EQ(releases, 1);
	EXPECT_EQ(t_ref_count(ref), 0);
	EXPECT_TRUE(t_ref_is_zero(ref));
	EXPECT_FALSE(t_ref_switching(ref));
	EXPECT_FALSE(t_ref_tryget(ref));
	EXPECT_EQ(host_rcu_pending(), 0);
	EXPECT_EQ(releases, 1);
	EXPECT_EQ(host_warnings(), 0);
}

TEST_F(PercpuRefTest, KillAndConfirmOrdering)
{
	ASSERT_EQ(percpu_ref_init(ref, log_release, 0, kGfp), 0);
	on_cpu(2, [&] { t_ref_get(ref); }); // a user still holds one
	on_cpu(2, [&] { percpu_ref_kill_and_confirm(ref, log_confirm); });
	EXPECT_TRUE(events.empty()) << "confirmed only after the grace period";

	host_rcu_grace_period();
	ASSERT_EQ(events.size(), 1u);
	EXPECT_EQ(events[0], "confirm-dead");
	EXPECT_EQ(t_ref_count(ref), 1);

	on_cpu(5, [&] { t_ref_put(ref); });
	ASSERT_EQ(events.size(), 2u);
	EXPECT_EQ(events[1], "release");
}

TEST_F(PercpuRefTest, KillTwiceWarnsAndStillReleasesOnce)
{
	ASSERT_EQ(percpu_ref_init(ref, count_release, 0, kGfp), 0);
	on_cpu(0, [&] { t_ref_get(ref); });
	t_ref_kill(ref);
	host_rcu_grace_period();
	EXPECT_EQ(host_warnings(), 0);
	t_ref_kill(ref); // drops a reference it does not own: the user's
	EXPECT_EQ(host_warnings(), 1);
	EXPECT_NE(host_log().find("percpu_ref_kill_and_confirm called more than once"), std::string::npos);
	EXPECT_EQ(releases, 1);
	EXPECT_EQ(host_rcu_pending(), 0);
}

TEST_F(PercpuRefTest, PutTooManyWarnsAfterSwitch)
{
	ASSERT_EQ(percpu_ref_init(ref, count_release, 0, kGfp), 0);
	on_cpu(3, [&] { t_ref_put(ref); }); // a put nobody got: the count is now 0
	on_cpu(3, [&] { t_ref_put(ref); });  // and -1
	t_ref_kill(ref);
	host_rcu_grace_period();
	EXPECT_EQ(host_warnings(), 1);
	EXPECT_NE(host_log().find("after switching to atomic"), std::string::npos);
}

TEST_F(PercpuRefTest, DeadReferenceReinitialisedToPercpu)
{
	ASSERT_EQ(percpu_ref_init(ref, count_release, INIT_DEAD, kGfp), 0);
	EXPECT_EQ(t_ref_count(ref), 0);
	percpu_ref_reinit(ref);
	EXPECT_EQ(t_ref_flags(ref), 0u);
	EXPECT_EQ((unsigned long)t_ref_count(ref), kBias + 1);
	EXPECT_EQ(host_warnings(), 0);
	for (unsigned cpu = 0; cpu < kCpus; cpu++)
		EXPECT_EQ(t_ref_percpu(ref, cpu), 0u);

	// the per-CPU mode is live again: a kill releases as before
	on_cpu(4, [&] { t_ref_get(ref); });
	on_cpu(6, [&] { t_ref_put(ref); });
	t_ref_kill(ref);
	host_rcu_grace_period();
	EXPECT_EQ(releases, 1);

	// a live reference reinitialised warns
	percpu_ref_reinit(ref);
	EXPECT_EQ(host_warnings(), 0);
	percpu_ref_reinit(ref);
	EXPECT_EQ(host_warnings(), 1);
}

TEST_F(PercpuRefTest, ForcedAtomicAndBack)
{
	ASSERT_EQ(percpu_ref_init(ref, count_release, 0, kGfp), 0);
	on_cpu(1, [&] { t_ref_get(ref); t_ref_get(ref); });
	percpu_ref_switch_to_atomic(ref, nullptr);
	host_rcu_grace_period();
	EXPECT_EQ(t_ref_flags(ref), (unsigned long)REF_ATOMIC);
	EXPECT_EQ(t_ref_count(ref), 3);

	on_cpu(7, [&] { t_ref_put(ref); }); // atomic now: changes count
	EXPECT_EQ(t_ref_count(ref), 2);
	EXPECT_EQ(t_ref_percpu(ref, 7), 0u);

	percpu_ref_switch_to_percpu(ref);
	EXPECT_EQ(t_ref_flags(ref), 0u);
	EXPECT_EQ((unsigned long)t_ref_count(ref), kBias + 2);
	for (unsigned cpu = 0; cpu < kCpus; cpu++)
		EXPECT_EQ(t_ref_percpu(ref, cpu), 0u) << cpu;

	// forced atomic survives a kill-free reinit-style switch: a dead
	// reference never goes back to per-CPU mode
	t_ref_kill(ref);
	host_rcu_grace_period();
	percpu_ref_switch_to_percpu(ref);
	EXPECT_EQ(t_ref_flags(ref), (unsigned long)(REF_ATOMIC | REF_DEAD));
	on_cpu(0, [&] { t_ref_put(ref); t_ref_put(ref); });
	EXPECT_EQ(releases, 1);
}

// A second switch while the first is in progress sleeps until the first one's
// grace period ends, then finds atomic mode and confirms at once.
TEST_F(PercpuRefTest, SecondSwitchWaitsForFirst)
{
	ASSERT_EQ(percpu_ref_init(ref, count_release, 0, kGfp), 0);
	percpu_ref_switch_to_atomic(ref, nullptr);
	std::atomic<bool> confirmed{false};
	static std::atomic<bool> *flag;
	flag = &confirmed;
	std::thread second([&] {
		percpu_ref_switch_to_atomic(ref, [](percpu_ref *) { *flag = true; });
	});
	while (host_sleepers() == 0)
		std::this_thread::yield();
	EXPECT_FALSE(confirmed);
	host_rcu_grace_period();
	second.join();
	EXPECT_TRUE(confirmed);
	EXPECT_EQ(host_rcu_pending(), 0) << "already atomic: no second grace period";
	EXPECT_EQ(t_ref_count(ref), 1);
}

TEST_F(PercpuRefTest, SyncSwitchReturnsAfterGracePeriod)
{
	ASSERT_EQ(percpu_ref_init(ref, count_release, 0, kGfp), 0);
	on_cpu(2, [&] { t_ref_get(ref); });
	std::atomic<bool> done{false};
	std::thread t([&] {
		percpu_ref_switch_to_atomic_sync(ref);
		done = true;
	});
	while (host_sleepers() == 0)
		std::this_thread::yield();
	EXPECT_FALSE(done);
	host_rcu_grace_period();
	t.join();
	EXPECT_EQ(t_ref_count(ref), 2);
}

// Threads on different CPUs take and drop references while the main thread
// kills the reference: release runs once, after the last holder's put.
TEST_F(PercpuRefTest, ThreadsRaceTheKill)
{
	ASSERT_EQ(percpu_ref_init(ref, count_release, 0, kGfp), 0);
	constexpr int kThreads = 4, kRounds = 2000;
	std::atomic<int> holders{0}, started{0};
	std::atomic<bool> finish{false};
	std::vector<std::thread> threads;
	for (int t = 0; t < kThreads; t++)
		threads.emplace_back([&, t] {
			on_cpu(t, [&] { t_ref_get(ref); });
			holders++;
			started++;
			for (int i = 0; i < kRounds || !finish; i++) {
				unsigned a = (t + i) % kCpus, b = (t * 3 + i * 5) % kCpus;
				bool got = false;
				on_cpu(a, [&] { got = t_ref_tryget_live(ref); });
				if (got)
					on_cpu(b, [&] { t_ref_put(ref); });
				on_cpu(b, [&] { t_ref_get(ref); });
				on_cpu(a, [&] { t_ref_put(ref); });
			}
			holders--;
			EXPECT_EQ(releases, 0);
			on_cpu((t + 1) % kCpus, [&] { t_ref_put(ref); });
		});
	while (started < kThreads)
		std::this_thread::yield();
	on_cpu(0, [&] { t_ref_kill(ref); });
	on_cpu(0, [&] { host_rcu_grace_period(); });
	EXPECT_EQ(releases, 0);
	finish = true;
	for (auto &th : threads)
		th.join();
	EXPECT_EQ(releases, 1);
	EXPECT_EQ(t_ref_count(ref), 0);
}

struct PercpuCounterTest : ::testing::Test {
	percpu_counter *fbc = nullptr;
	void SetUp() override
	{
		cpus_reset(0xff);
		fbc = t_counter_new();
		ASSERT_EQ(__percpu_counter_init(fbc, 0, kGfp, nullptr), 0);
	}
	void TearDown() override
	{
		percpu_counter_destroy(fbc);
		EXPECT_FALSE(t_counter_initialized(fbc));
		percpu_counter_destroy(fbc); // a second destroy does nothing
		kfree(fbc);
		EXPECT_EQ(percpu_live(), 0);
	}
};

TEST_F(PercpuCounterTest, FoldsAtTheBatch)
{
	const struct {
		s64 add;
		s64 count, delta; // after the add, on CPU 0
	} steps[] = {
		{31, 0, 31},  {1, 32, 0},    {-31, 32, -31}, {-1, 0, 0},
		{-32, -32, 0}, {100, 68, 0}, {5, 68, 5},     {-36, 68, -31}, {-1, 36, 0},
	};
	for (auto &s : steps) {
		on_cpu(0, [&] { percpu_counter_add_batch(fbc, s.add, 32); });
		EXPECT_EQ(t_counter_read(fbc), s.count) << s.add;
		EXPECT_EQ(t_counter_delta(fbc, 0), s.delta) << s.add;
	}
	EXPECT_EQ(__percpu_counter_sum(fbc), 36);
}

TEST_F(PercpuCounterTest, SetClearsEveryDelta)
{
	for (unsigned cpu = 0; cpu < kCpus; cpu++)
		on_cpu(cpu, [&] { percpu_counter_add_batch(fbc, cpu + 1, 32); });
	EXPECT_EQ(__percpu_counter_sum(fbc), 36);
	percpu_counter_set(fbc, -7);
	EXPECT_EQ(__percpu_counter_sum(fbc), -7);
	for (unsigned cpu = 0; cpu < kCpus; cpu++)
		EXPECT_EQ(t_counter_delta(fbc, cpu), 0);
}

TEST_F(PercpuCounterTest, SumExactAfterThreadsStop)
{
	constexpr int kThreads = 6, kRounds = 5000;
	std::vector<std::thread> threads;
	std::atomic<s64> expected{0};
	for (int t = 0; t < kThreads; t++)
		threads.emplace_back([&, t] {
			s64 mine = 0;
			for (int i = 0; i < kRounds; i++) {
				s64 amount = (i * 7 + t * 13) % 23 - 11;
				on_cpu((t + i) % kCpus, [&] { percpu_counter_add_batch(fbc, amount, 16); });
				mine += amount;
			}
			expected += mine;
		});
	for (auto &th : threads)
		th.join();
	s64 sum = __percpu_counter_sum(fbc);
	EXPECT_EQ(sum, expected.load());
	// the approximate value is within a batch per online CPU
	EXPECT_LE(std::llabs(t_counter_read(fbc) - sum), 16 * (s64)kCpus);
	for (unsigned cpu = 0; cpu < kCpus; cpu++)
		EXPECT_LT(std::abs(t_counter_delta(fbc, cpu)), 16);
}

TEST_F(PercpuCounterTest, CompareNearAndFar)
{
	percpu_counter_set(fbc, 1000);
	on_cpu(3, [&] { percpu_counter_add_batch(fbc, 20, 32); }); // delta only
	// far from rhs: decided from count without the lock (holding it proves
	// that: the host lock aborts when its holder takes it again)
	t_counter_lock(fbc);
	EXPECT_EQ(__percpu_counter_compare(fbc, 0, 32), 1);
	EXPECT_EQ(__percpu_counter_compare(fbc, 2000, 32), -1);
	t_counter_unlock(fbc);
	// near: the exact sum, 1020, decides
	const struct {
		s64 rhs;
		int want;
	} cases[] = {{1019, 1}, {1020, 0}, {1021, -1}, {1000, 1}};
	for (auto &c : cases)
		EXPECT_EQ(__percpu_counter_compare(fbc, c.rhs, 32), c.want) << c.rhs;
}

TEST_F(PercpuCounterTest, DeadCpuFoldsItsDelta)
{
	percpu_counter *other = t_counter_new();
	ASSERT_EQ(__percpu_counter_init(other, 5, kGfp, nullptr), 0);
	on_cpu(3, [&] {
		percpu_counter_add_batch(fbc, 10, 32);
		percpu_counter_add_batch(other, -4, 32);
	});
	set_online(3, false);
	EXPECT_EQ(__percpu_counter_sum(fbc), 0) << "an offline CPU's delta is not summed";
	percpu_counter_cpu_dead(3);
	EXPECT_EQ(t_counter_read(fbc), 10);
	EXPECT_EQ(t_counter_delta(fbc, 3), 0);
	EXPECT_EQ(__percpu_counter_sum(other), 1);
	EXPECT_EQ(percpu_counter_batch, 32);
	percpu_counter_destroy(other);
	kfree(other);
}

TEST_F(PercpuCounterTest, InitFailureAllocatesNothing)
{
	percpu_counter *c = t_counter_new();
	percpu_alloc_fail(true);
	EXPECT_EQ(__percpu_counter_init(c, 1, kGfp, nullptr), -12);
	percpu_alloc_fail(false);
	percpu_counter_destroy(c); // nothing to free
	kfree(c);
}

} // namespace
