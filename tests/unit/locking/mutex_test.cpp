// Mutexes under the real scheduler: kernel threads switch through the
// ucontext stand-in while the test thread, CPU 0's idle task, holds and
// releases locks between their runs.
#include <gtest/gtest.h>

#include "host.h"
#include "mutex_host.h"

namespace {

constexpr int kA = 1, kB = 2;

TEST(Mutex, UncontendedLockAndUnlockTouchOnlyTheOwnerWord)
{
	fx_boot(1);
	mutex *m = mfx_mutex(0);
	unsigned long idle = mfx_task_word(-1);

	EXPECT_FALSE(mutex_is_locked(m));
	mutex_lock(m);
	EXPECT_EQ(mfx_owner(m), idle);
	EXPECT_TRUE(mutex_is_locked(m));
	EXPECT_EQ(mutex_trylock(m), 0); // held, even by the caller
	mutex_unlock(m);
	EXPECT_EQ(mfx_owner(m), 0u);
	EXPECT_EQ(mutex_trylock(m), 1);
	EXPECT_EQ(mfx_owner(m), idle);
	mutex_unlock(m);
	EXPECT_EQ(mfx_owner(m), 0u);
}

// The owner word from contention to hand-off: a woken waiter that loses the
// lock to a third party asks for it, and the next unlock passes it over.
TEST(Mutex, StarvedWaiterIsHandedTheLock)
{
	for (int waiters : {1, 2}) {
		SCOPED_TRACE(waiters);
		fx_boot(1);
		mutex *m = mfx_mutex(0);
		unsigned long idle = mfx_task_word(-1), a = mfx_task_word(kA);
		unsigned long seen_by_a = 0, seen_by_b = 0;
		std::function<void()> body_a = [&] {
			mutex_lock(m);
			seen_by_a = mfx_owner(m);
			mutex_unlock(m);
		};
		std::function<void()> body_b = [&] {
			mutex_lock(m);
			seen_by_b = mfx_owner(m);
			mutex_unlock(m);
		};

		mutex_lock(m);
		ASSERT_TRUE(mfx_spawn(kA, &body_a));
		fx_run_until_idle(); // each runs into the mutex before the next starts
		if (waiters == 2) {
			ASSERT_TRUE(mfx_spawn(kB, &body_b));
			fx_run_until_idle();
		}
		EXPECT_EQ(mfx_owner(m), idle | MOF_WAITERS);
		EXPECT_EQ(mfx_waiters(m), waiters);
		EXPECT_EQ(fx_state(kA), ST_DEEP);

		// Released with waiters and no hand-off request: free with the
		// waiters bit, the first waiter woken, and anyone may take it first.
		mutex_unlock(m);
		EXPECT_EQ(mfx_owner(m), MOF_WAITERS);
		EXPECT_EQ(fx_on_rq(kA), 1);
		if (waiters == 2)
			EXPECT_EQ(fx_on_rq(kB), 0); // only the first is woken
		EXPECT_EQ(mutex_trylock(m), 1);
		EXPECT_EQ(mfx_owner(m), idle | MOF_WAITERS);

		// The woken first waiter finds it taken and asks for a hand-off.
		fx_run_until_idle();
		EXPECT_EQ(mfx_owner(m), idle | MOF_WAITERS | MOF_HANDOFF);
		EXPECT_EQ(seen_by_a, 0u);

		mutex_unlock(m);
		EXPECT_EQ(mfx_owner(m), a | MOF_WAITERS | MOF_PICKUP);
		EXPECT_TRUE(mutex_is_locked(m));
		EXPECT_EQ(mutex_trylock(m), 0); // reserved for the waiter
		EXPECT_EQ(mfx_owner(m), a | MOF_WAITERS | MOF_PICKUP);

		fx_run_until_idle();
		EXPECT_EQ(seen_by_a, waiters == 1 ? a : a | MOF_WAITERS);
		if (waiters == 2)
			EXPECT_EQ(seen_by_b, mfx_task_word(kB));
		EXPECT_EQ(mfx_owner(m), 0u);
		EXPECT_EQ(mfx_waiters(m), 0);
	}
}

// Waiters are served in arrival order.
TEST(Mutex, WaitersTakeTurnsInArrivalOrder)
{
	fx_boot(1);
	mutex *m = mfx_mutex(0);
	std::vector<int> order;
	std::function<void()> bodies[3];
	for (int i = 0; i < 3; i++)
		bodies[i] = [&, i] {
			mutex_lock(m);
			order.push_back(i);
			fx_yield(); // others run while this one holds the lock
			mutex_unlock(m);
		};

	mutex_lock(m);
	for (int i = 0; i < 3; i++) {
		ASSERT_TRUE(mfx_spawn(1 + i, &bodies[i]));
		fx_run_until_idle(); // arrives and sleeps before the next starts
	}
	EXPECT_EQ(mfx_waiters(m), 3);
	mutex_unlock(m);
	fx_run_until_idle();
	EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
	EXPECT_EQ(mfx_owner(m), 0u);
}

// Signals: the interruptible form gives up on any, the killable one only on
// the kill signal; either way the waiter leaves and its flags go with it.
TEST(Mutex, SignalsEndInterruptibleAndKillableWaits)
{
	enum Form { kInterruptible, kKillable };
	struct Case {
		Form form;
		int sig;
		bool before; // pending before the call, else sent while it sleeps
		bool ends;   // the wait ends with -EINTR
	} cases[] = {
		{kInterruptible, 10, true, true},  {kInterruptible, 10, false, true},
		{kKillable, 10, true, false},      {kKillable, 10, false, false},
		{kKillable, 9, true, true},        {kKillable, 9, false, true},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << c.form << " sig " << c.sig << " before " << c.before);
		fx_boot(1);
		mutex *m = mfx_mutex(0);
		unsigned long idle = mfx_task_word(-1);
		int result = 1;
		std::function<void()> body = [&] {
			result = c.form == kInterruptible ? mutex_lock_interruptible(m)
							  : mutex_lock_killable(m);
			if (result == 0)
				mutex_unlock(m);
		};

		mutex_lock(m);
		ASSERT_TRUE(mfx_spawn(kA, &body));
		if (c.before)
			fx_signal_slot(kA, c.sig);
		fx_run_until_idle();
		if (!c.before) {
			EXPECT_EQ(result, 1); // asleep on the mutex
			EXPECT_EQ(fx_state(kA), c.form == kInterruptible ? ST_SLEEP : ST_KILLABLE | ST_DEEP);
			fx_signal_slot(kA, c.sig);
			fx_wake(kA, ST_NORMAL | ST_KILLABLE);
			fx_run_until_idle();
		}
		if (c.ends) {
			EXPECT_EQ(result, -EINTR);
			EXPECT_EQ(mfx_owner(m), idle); // untouched, no flags left
			EXPECT_EQ(mfx_waiters(m), 0);
			mutex_unlock(m);
		} else {
			EXPECT_EQ(result, 1); // still waiting
			EXPECT_EQ(fx_state(kA), ST_KILLABLE | ST_DEEP);
			// Woken as the first waiter and still refused: it asked for a hand-off.
			EXPECT_EQ(mfx_owner(m), idle | MOF_WAITERS | (c.before ? 0 : MOF_HANDOFF));
			mutex_unlock(m);
			fx_run_until_idle();
			EXPECT_EQ(result, 0);
		}
		EXPECT_EQ(mfx_owner(m), 0u);
	}
}

// Only the owner may unlock: anyone else is warned about and changes
// nothing, so the owner's waiters are neither woken nor handed the lock.
TEST(Mutex, UnlockByNonOwnerIsWarnedAboutAndIgnored)
{
	struct Case {
		bool held;    // by the idle task, with a waiter behind it
		int unlocker; // slot, or -1 for the idle task
	} cases[] = {{true, kA}, {false, kA}, {false, -1}};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << "held " << c.held << " by " << c.unlocker);
		fx_boot(1);
		mutex *m = mfx_mutex(0);
		unsigned long idle = mfx_task_word(-1);
		bool b_done = false;
		std::function<void()> wrong = [&] { mutex_unlock(m); };
		std::function<void()> waiter = [&] {
			mutex_lock(m);
			b_done = true;
			mutex_unlock(m);
		};

		if (c.held) {
			mutex_lock(m);
			ASSERT_TRUE(mfx_spawn(kB, &waiter));
			fx_run_until_idle();
		}
		unsigned long before = mfx_owner(m);
		host_warnings_clear();
		host_log_clear();
		if (c.unlocker < 0) {
			mutex_unlock(m);
		} else {
			ASSERT_TRUE(mfx_spawn(c.unlocker, &wrong));
			fx_run_until_idle();
		}
		EXPECT_EQ(host_warnings(), 1);
		EXPECT_NE(host_log().find("not held by the caller"), std::string::npos);
		EXPECT_EQ(mfx_owner(m), before);
		if (c.held) {
			EXPECT_EQ(before, idle | MOF_WAITERS);
			EXPECT_FALSE(b_done);
			EXPECT_EQ(fx_on_rq(kB), 0);
			mutex_unlock(m); // the owner's unlock still serves the waiter
			fx_run_until_idle();
			EXPECT_TRUE(b_done);
		}
		EXPECT_EQ(mfx_owner(m), 0u);
	}
}

TEST(Mutex, AtomicDecAndMutexLockTakesTheLockOnlyForTheLastDrop)
{
	struct Case {
		int count, result, after;
	} cases[] = {{5, 0, 4}, {2, 0, 1}, {1, 1, 0}};
	for (const Case &c : cases) {
		fx_boot(1);
		mutex *m = mfx_mutex(0);
		atomic_t cnt = {c.count};
		EXPECT_EQ(atomic_dec_and_mutex_lock(&cnt, m), c.result) << c.count;
		EXPECT_EQ(cnt.counter, c.after) << c.count;
		EXPECT_EQ(mfx_owner(m), c.result ? mfx_task_word(-1) : 0u) << c.count;
		if (c.result)
			mutex_unlock(m);
	}
}

// The I/O form counts its sleep as waiting for I/O and restores the mark.
TEST(Mutex, LockIoSleepsAsIoWait)
{
	fx_boot(1);
	mutex *m = mfx_mutex(0);
	bool done = false;
	std::function<void()> body = [&] {
		mutex_lock_io(m);
		done = true;
		mutex_unlock(m);
	};
	mutex_lock(m);
	ASSERT_TRUE(mfx_spawn(kA, &body));
	fx_run_until_idle();
	EXPECT_EQ(mfx_owner(m), mfx_task_word(-1) | MOF_WAITERS);
	EXPECT_EQ(fx_state(kA), ST_DEEP);
	EXPECT_EQ(nr_iowait(), 1u);
	mutex_unlock(m);
	fx_run_until_idle();
	EXPECT_TRUE(done);
	EXPECT_EQ(nr_iowait(), 0u);
}

} // namespace
