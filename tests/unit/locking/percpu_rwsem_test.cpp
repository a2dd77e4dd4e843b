// The reader fast-path gate and the per-CPU reader-writer semaphore under
// the real scheduler: writers and blocked readers are kernel threads, the
// test thread (CPU 0's idle task) reads on the fast path and ends grace
// periods by hand.
#include <gtest/gtest.h>

#include "host.h"
#include "rwsem_host.h"

namespace {

constexpr int kA = 1, kB = 2;

void boot()
{
	fx_boot(2);
	rfx_reset();
}

TEST(RcuSync, TwoWritersWaitForTheOneClosingGracePeriod)
{
	boot();
	rcu_sync *g = rfx_sync(0);
	bool a_in = false, b_in = false;
	std::function<void()> a = [&] { rcu_sync_enter(g); a_in = true; };
	std::function<void()> b = [&] { rcu_sync_enter(g); b_in = true; };

	rfx_gp_hold = 1;
	ASSERT_TRUE(rfx_spawn(kA, &a));
	ASSERT_TRUE(rfx_spawn(kB, &b));
	fx_run_until_idle();
	EXPECT_FALSE(a_in);
	EXPECT_FALSE(b_in);
	EXPECT_EQ(rfx_gp_state(g), GP_PENDING_);
	EXPECT_EQ(rfx_gp_count(g), 2);
	EXPECT_EQ(rfx_gp_waits, 1); // the second writer does not start another

	rfx_gp_release();
	fx_run_until_idle();
	EXPECT_TRUE(a_in);
	EXPECT_TRUE(b_in);
	EXPECT_EQ(rfx_gp_state(g), GP_PASSED_);
	EXPECT_EQ(rfx_gp_waits, 1);

	rcu_sync_exit(g);
	rcu_sync_exit(g);
	EXPECT_EQ(rfx_cbs_pending(), 1); // only the last exit posts
	EXPECT_EQ(rfx_gp_state(g), GP_PASSED_);
	rfx_cbs_run();
	EXPECT_EQ(rfx_gp_state(g), GP_IDLE_);
	EXPECT_EQ(rfx_cb_state(g), CB_IDLE_);
}

// Exits and re-entries before the reopening callback runs: a re-entry costs
// no grace period and keeps the gate shut; a second exit while the callback
// is queued makes it wait one more grace period.
TEST(RcuSync, ReopensOneGracePeriodAfterTheLastExit)
{
	struct Case {
		int cycles;	  // exit/enter pairs before the callback runs
		bool end_inside;  // a writer is still in when it runs
		int runs_to_open; // callback runs until the gate is idle (0: never)
	};
	for (Case c : {Case{0, false, 1}, Case{1, true, 0}, Case{1, false, 2}, Case{2, false, 2}}) {
		SCOPED_TRACE(testing::Message() << c.cycles << " " << c.end_inside);
		boot();
		rcu_sync *g = rfx_sync(0);

		rcu_sync_enter(g);
		EXPECT_EQ(rfx_gp_waits, 1);
		for (int i = 0; i < c.cycles; i++) {
			rcu_sync_exit(g);
			rcu_sync_enter(g);
		}
		if (!c.end_inside)
			rcu_sync_exit(g);
		EXPECT_EQ(rfx_gp_waits, 1);
		EXPECT_EQ(rfx_gp_state(g), GP_PASSED_);
		EXPECT_EQ(rfx_cb_state(g), c.cycles && !c.end_inside ? CB_REPLAY_ : CB_PENDING_);

		int runs = 0;
		while (rfx_cbs_pending()) {
			rfx_cbs_run();
			runs++;
			if (rfx_gp_state(g) != GP_IDLE_)
				continue;
			EXPECT_EQ(runs, c.runs_to_open);
		}
		EXPECT_EQ(rfx_cb_state(g), CB_IDLE_);
		EXPECT_EQ(rfx_gp_state(g), c.runs_to_open ? GP_IDLE_ : GP_PASSED_);
	}
}

TEST(RcuSync, DestructorWaitsForThePendingCallback)
{
	boot();
	rcu_sync *g = rfx_sync(0);
	bool done = false;
	std::function<void()> dtor = [&] { rcu_sync_dtor(g); done = true; };

	rcu_sync_enter(g);
	rcu_sync_exit(g);
	rcu_sync_enter(g);
	rcu_sync_exit(g); // CB_REPLAY: the destructor wants no requeue
	ASSERT_TRUE(rfx_spawn(kA, &dtor));
	fx_run_until_idle();
	EXPECT_FALSE(done);
	rfx_cbs_run();
	EXPECT_EQ(rfx_cbs_pending(), 0);
	fx_run_until_idle();
	EXPECT_TRUE(done);
	EXPECT_EQ(rfx_gp_state(g), GP_IDLE_);
}

TEST(RcuSync, StartedClosedUntilExitAndAGracePeriod)
{
	boot();
	rcu_sync *g = rfx_sync(0);

	rcu_sync_enter_start(g);
	EXPECT_EQ(rfx_gp_state(g), GP_PASSED_);
	EXPECT_EQ(rfx_gp_waits, 0);
	rcu_sync_exit(g);
	EXPECT_EQ(rfx_gp_state(g), GP_PASSED_);
	rfx_cbs_run();
	EXPECT_EQ(rfx_gp_state(g), GP_IDLE_);
}

TEST(PercpuRwsem, FailedSetUpAndDoubleFreeFreeNothingTwice)
{
	boot();
	percpu_rw_semaphore *s = rfx_psem(0);

	rfx_alloc_fails = 1;
	EXPECT_EQ(rfx_psem_init(s), -ENOMEM_);
	EXPECT_FALSE(rfx_psem_allocated(s));
	percpu_free_rwsem(s);
	EXPECT_EQ(rfx_frees, 0);

	rfx_alloc_fails = 0;
	ASSERT_EQ(rfx_psem_init(s), 0);
	percpu_free_rwsem(s);
	percpu_free_rwsem(s);
	EXPECT_EQ(rfx_frees, 1);
	EXPECT_FALSE(rfx_psem_allocated(s));
}

// A reader that leaves on another CPU: the counters read +1 and -1, and the
// writer, summing them, goes in; it closed the gate with one grace period.
TEST(PercpuRwsem, ReaderMovingCpusLeavesASumOfZero)
{
	boot();
	percpu_rw_semaphore *s = rfx_psem(0);
	bool in = false;
	std::function<void()> writer = [&] { percpu_down_write(s); in = true; percpu_up_write(s); };

	ASSERT_EQ(rfx_psem_init(s), 0);
	rfx_psem_down_read(s);
	EXPECT_EQ(rfx_psem_count(s, 0), 1u);
	rfx_as_cpu(1);
	rfx_psem_up_read(s);
	rfx_as_cpu(0);
	EXPECT_EQ(rfx_psem_count(s, 0), 1u);
	EXPECT_EQ(rfx_psem_count(s, 1), 0xffffffffu);
	EXPECT_EQ(rfx_gp_waits, 0); // readers alone never wait for a grace period

	ASSERT_TRUE(rfx_spawn(kA, &writer));
	fx_run_until_idle();
	EXPECT_TRUE(in);
	EXPECT_EQ(rfx_gp_waits, 1);
}

// The writer sleeps until the last reader's exit wakes it; meanwhile a
// second reader cannot try its way in, and one that waits comes in behind
// the writer, counted.
TEST(PercpuRwsem, WriterDrainsReadersAndBlocksNewOnes)
{
	boot();
	percpu_rw_semaphore *s = rfx_psem(0);
	completion *release = fx_completion(0);
	bool w_in = false, w_out = false, r_in = false;
	std::function<void()> writer = [&] {
		percpu_down_write(s);
		w_in = true;
		wait_for_completion(release);
		percpu_up_write(s);
		w_out = true;
	};
	std::function<void()> reader = [&] { rfx_psem_down_read(s); r_in = true; };

	ASSERT_EQ(rfx_psem_init(s), 0);
	rfx_psem_down_read(s);
	ASSERT_TRUE(rfx_spawn(kA, &writer));
	fx_run_until_idle();
	EXPECT_FALSE(w_in); // one reader inside
	EXPECT_EQ(rfx_psem_block(s), 1);

	rfx_psem_up_read(s); // the slow exit: the gate is closed
	fx_run_until_idle();
	EXPECT_TRUE(w_in);

	EXPECT_EQ(rfx_psem_down_read_trylock(s), 0);
	EXPECT_EQ(rfx_psem_count(s, 0), 0u);
	EXPECT_EQ(rfx_psem_count(s, 1), 0u);
	ASSERT_TRUE(rfx_spawn(kB, &reader));
	fx_run_until_idle();
	EXPECT_FALSE(r_in);
	EXPECT_EQ(rfx_psem_count(s, 0), 0u);

	complete(release);
	fx_run_until_idle();
	EXPECT_TRUE(w_out);
	EXPECT_TRUE(r_in);
	EXPECT_EQ(rfx_psem_block(s), 0);
	EXPECT_EQ(rfx_psem_count(s, 0), 1u);

	// Until the gate reopens, readers take the slow path and get in.
	EXPECT_EQ(rfx_gp_state(rfx_psem_rss(s)), GP_PASSED_);
	EXPECT_EQ(rfx_psem_down_read_trylock(s), 1);
	rfx_psem_up_read(s);
	rfx_cbs_run();
	EXPECT_EQ(rfx_gp_state(rfx_psem_rss(s)), GP_IDLE_);
	EXPECT_EQ(rfx_psem_count(s, 0), 1u); // the kernel thread's read, never released
}

} // namespace
