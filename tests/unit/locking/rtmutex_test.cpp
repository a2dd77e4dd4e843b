// Priority-inheritance mutexes under the real scheduler: kernel threads
// block on chains of rt_mutexes, and the test thread (CPU 0's idle task)
// checks the boosts the chain walk gives each owner, their undoing at
// unlock, and the walk's deadlock detection through proxy waiters.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host.h"
#include "mutex_host.h"
#include "rtmutex_host.h"

namespace {

constexpr int kA = 1, kB = 2, kC = 3, kSelf = -1;
constexpr int kNormal = 120; // nice 0
// SCHED_FIFO priority p is kernel priority 99 - p.
constexpr int fifo(int p) { return 99 - p; }

// A holds L1 and waits for its cue; B holds L2 and blocks on L1; C, FIFO
// 50, blocks on L2. The walk from C boosts B and, through B, A; each
// unlock hands the lock on and drops the boost its waiter gave.
TEST(RtMutex, ChainWalkBoostsEachOwnerAndUnlockDropsTheBoost)
{
	fx_boot(1);
	rt_mutex *l1 = rfx_mutex(0), *l2 = rfx_mutex(1);
	completion *cue_a = fx_completion(0), *cue_b = fx_completion(1);
	std::vector<char> order;
	std::function<void()> body_a = [&] {
		rt_mutex_lock(l1);
		wait_for_completion(cue_a);
		rt_mutex_unlock(l1);
		order.push_back('a');
	};
	std::function<void()> body_b = [&] {
		rt_mutex_lock(l2);
		rt_mutex_lock(l1);
		order.push_back('B'); // B has both
		rt_mutex_unlock(l1);
		wait_for_completion(cue_b);
		rt_mutex_unlock(l2);
		order.push_back('b');
	};
	std::function<void()> body_c = [&] {
		rt_mutex_lock(l2);
		order.push_back('C');
		rt_mutex_unlock(l2);
	};

	ASSERT_TRUE(mfx_spawn(kA, &body_a));
	fx_run_until_idle();
	ASSERT_TRUE(mfx_spawn(kB, &body_b));
	fx_run_until_idle();
	EXPECT_EQ(rfx_owner(l1), fx_task(kA));
	EXPECT_TRUE(rfx_has_waiters(l1));
	EXPECT_EQ(rfx_prio(kA), kNormal); // an equal waiter gives nothing

	ASSERT_TRUE(mfx_spawn(kC, &body_c));
	ASSERT_EQ(rfx_set_fifo(kC, 50), 0);
	fx_run_until_idle();
	EXPECT_TRUE(rfx_blocked(kC));
	EXPECT_EQ(rfx_prio(kB), fifo(50));
	EXPECT_EQ(rfx_prio(kA), fifo(50));
	EXPECT_TRUE(rfx_rt_class(kA));
	EXPECT_EQ(rfx_normal_prio(kA), kNormal);

	// A lets go of L1: B takes it and keeps C's boost, A loses it.
	complete(cue_a);
	fx_run_until_idle();
	EXPECT_EQ(rfx_prio(kA), kNormal);
	EXPECT_FALSE(rfx_rt_class(kA));
	EXPECT_EQ(rfx_prio(kB), fifo(50));
	EXPECT_EQ(rfx_owner(l1), nullptr);
	EXPECT_FALSE(rfx_has_waiters(l1));

	// B lets go of L2: C gets it, B is normal again. The kernel does not
	// preempt itself, so C runs once B has finished.
	complete(cue_b);
	fx_run_until_idle();
	EXPECT_EQ(rfx_prio(kB), kNormal);
	EXPECT_EQ(rfx_owner(l2), nullptr);
	EXPECT_EQ(std::string(order.begin(), order.end()), "aBbC");
	EXPECT_EQ(rfx_set_fifo(kC, 0), 0);
}

// The full walk of a proxy waiter reports a cycle and the depth limit as
// -EDEADLK and leaves no waiter behind, also when the waiter is another
// task than the caller (as a requeue's are); a chain within the limit is
// no deadlock.
TEST(RtMutex, FullChainWalkFindsCyclesAndStopsAtTheDepthLimit)
{
	struct Case {
		const char *name;
		bool cycle;     // the test thread holds the lock at the chain's end
		int proxy;      // the proxy waiter's task: the test thread or A
		int depth;      // max_lock_depth
		int expect;
		const char *message;
	} cases[] = {
		{"chain", false, kSelf, 1024, 0, nullptr},
		{"cycle", true, kSelf, 1024, -EDEADLK_, nullptr},
		{"cycle of another task", false, kA, 1024, -EDEADLK_, nullptr},
		{"too deep", false, kSelf, 1, -EDEADLK_, "Maximum lock depth 1 reached task: "},
	};

	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		fx_boot(1);
		host_log_clear();
		rt_mutex *l1 = rfx_mutex(0), *l2 = rfx_mutex(1), *l3 = rfx_mutex(2);
		completion *cue = fx_completion(0);
		// L1 held by A (or the test thread), B holds L2 waiting for L1, C holds L3 waiting for L2.
		std::function<void()> body_a = [&] {
			rt_mutex_lock(l1);
			wait_for_completion(cue);
			rt_mutex_unlock(l1);
		};
		std::function<void()> body_b = [&] {
			rt_mutex_lock(l2);
			rt_mutex_lock(l1);
			rt_mutex_unlock(l1);
			rt_mutex_unlock(l2);
		};
		std::function<void()> body_c = [&] {
			rt_mutex_lock(l3);
			rt_mutex_lock(l2);
			rt_mutex_unlock(l2);
			rt_mutex_unlock(l3);
		};

		if (c.cycle)
			ASSERT_EQ(rt_mutex_trylock(l1), 1);
		else
			ASSERT_TRUE(mfx_spawn(kA, &body_a));
		fx_run_until_idle();
		ASSERT_TRUE(mfx_spawn(kB, &body_b));
		fx_run_until_idle();
		ASSERT_TRUE(mfx_spawn(kC, &body_c));
		fx_run_until_idle();
		ASSERT_TRUE(rfx_blocked(kB) && rfx_blocked(kC));

		max_lock_depth = c.depth;
		EXPECT_EQ(rfx_start_proxy(l3, c.proxy), c.expect);
		max_lock_depth = 1024;
		if (!c.expect)
			rfx_remove_proxy(l3, kSelf);
		EXPECT_FALSE(rfx_blocked(c.proxy)); // removed again
		EXPECT_FALSE(rfx_blocked(kSelf));
		EXPECT_TRUE(rfx_blocked(kB) && rfx_blocked(kC));
		EXPECT_EQ(rfx_owner(l3), fx_task(kC));
		if (c.message)
			EXPECT_NE(host_log().find(c.message), std::string::npos) << host_log();
		else
			EXPECT_EQ(host_log().find("Maximum lock depth"), std::string::npos);

		// Unwinding the chain frees every lock.
		if (c.cycle)
			rt_mutex_unlock(l1);
		else
			complete(cue);
		fx_run_until_idle();
		EXPECT_EQ(rfx_owner(l1), nullptr);
		EXPECT_EQ(rfx_owner(l2), nullptr);
		EXPECT_EQ(rfx_owner(l3), nullptr);
	}
}

// A task blocking on a lock it owns is a deadlock even without a walk.
TEST(RtMutex, ProxyWaiterOnItsOwnLockIsADeadlock)
{
	fx_boot(1);
	rt_mutex *l = rfx_mutex(0);

	ASSERT_EQ(rt_mutex_trylock(l), 1);
	EXPECT_EQ(rfx_start_proxy(l, kSelf), -EDEADLK_);
	EXPECT_FALSE(rfx_blocked(kSelf));
	rt_mutex_unlock(l);
	EXPECT_EQ(rfx_owner(l), nullptr);
}

} // namespace
