// Wound/wait mutexes under the real scheduler: contexts of kernel threads
// conflict over shared mutexes, and the younger one is made to back off.
#include <gtest/gtest.h>

#include "mutex_host.h"

namespace {

constexpr int kA = 1, kB = 2, kC = 3;
constexpr int kPending = 1; // a result not yet returned

TEST(WwMutex, RelockUnderTheSameContextIsRefused)
{
	for (bool wait_die : {false, true}) {
		fx_boot(1);
		ww_mutex *w = mfx_ww(0);
		ww_acquire_ctx *ctx = mfx_ctx(0, -1, 1, wait_die);

		EXPECT_EQ(ww_mutex_lock(w, ctx), 0);
		EXPECT_EQ(mfx_ctx_acquired(ctx), 1u);
		EXPECT_EQ(mfx_ww_ctx_of(w), ctx);
		EXPECT_EQ(ww_mutex_lock(w, ctx), -EALREADY_);
		EXPECT_EQ(ww_mutex_lock_interruptible(w, ctx), -EALREADY_);
		EXPECT_EQ(mfx_ctx_acquired(ctx), 1u);
		EXPECT_EQ(mfx_owner(mfx_ww_base(w)), mfx_task_word(-1));

		ww_mutex_unlock(w);
		EXPECT_EQ(mfx_ctx_acquired(ctx), 0u);
		EXPECT_EQ(mfx_ww_ctx_of(w), nullptr);
		EXPECT_EQ(mfx_owner(mfx_ww_base(w)), 0u);

		// Without a context it is a plain mutex.
		EXPECT_EQ(ww_mutex_lock(w, nullptr), 0);
		EXPECT_EQ(mfx_ww_ctx_of(w), nullptr);
		EXPECT_EQ(mfx_owner(mfx_ww_base(w)), mfx_task_word(-1));
		ww_mutex_unlock(w);
		EXPECT_EQ(mfx_owner(mfx_ww_base(w)), 0u);
	}
}

// Wait-die: a younger context that holds a mutex does not queue behind an
// older waiter (it dies at once); one that holds nothing queues.
TEST(WwMutex, WaitDieYoungerHolderDiesAtOnce)
{
	fx_boot(1);
	ww_mutex *w1 = mfx_ww(0), *w2 = mfx_ww(1);
	ww_acquire_ctx *old_ctx = mfx_ctx(0, kA, 1, true);
	ww_acquire_ctx *young = mfx_ctx(1, kB, 2, true);
	ww_acquire_ctx *empty = mfx_ctx(2, kC, 3, true);
	int ra = kPending, rb = kPending, rc = kPending;
	unsigned int b_acquired_at_death = 0;

	std::function<void()> body_a = [&] {
		ra = ww_mutex_lock(w1, old_ctx);
		if (ra == 0)
			ww_mutex_unlock(w1);
	};
	std::function<void()> body_b = [&] {
		EXPECT_EQ(ww_mutex_lock(w2, young), 0);
		rb = ww_mutex_lock(w1, young);
		b_acquired_at_death = mfx_ctx_acquired(young);
		if (rb == 0)
			ww_mutex_unlock(w1);
		ww_mutex_unlock(w2);
	};
	std::function<void()> body_c = [&] {
		rc = ww_mutex_lock(w1, empty);
		if (rc == 0)
			ww_mutex_unlock(w1);
	};

	ASSERT_EQ(ww_mutex_lock(w1, nullptr), 0); // held without a context
	ASSERT_TRUE(mfx_spawn(kA, &body_a));
	fx_run_until_idle();
	ASSERT_TRUE(mfx_spawn(kB, &body_b));
	fx_run_until_idle();
	ASSERT_TRUE(mfx_spawn(kC, &body_c));
	fx_run_until_idle();

	EXPECT_EQ(rb, -EDEADLK_);
	EXPECT_EQ(b_acquired_at_death, 1u); // the failure left the count alone
	EXPECT_EQ(mfx_ctx_acquired(young), 0u);
	EXPECT_EQ(ra, kPending);
	EXPECT_EQ(rc, kPending);
	EXPECT_EQ(mfx_waiters(mfx_ww_base(w1)), 2);

	ww_mutex_unlock(w1);
	fx_run_until_idle();
	EXPECT_EQ(ra, 0);
	EXPECT_EQ(rc, 0);
	EXPECT_EQ(mfx_owner(mfx_ww_base(w1)), 0u);
	EXPECT_EQ(mfx_ctx_acquired(old_ctx), 0u);
	EXPECT_EQ(mfx_ctx_acquired(empty), 0u);
}

// Wound-wait: an older context waiting for a mutex that a younger one holds
// wounds it; the younger one gets -EDEADLK at its next contended wait,
// backs off, and starts again unwounded.
TEST(WwMutex, WoundWaitOlderWaiterWoundsYoungerHolder)
{
	fx_boot(1);
	ww_mutex *w1 = mfx_ww(0), *w2 = mfx_ww(1), *w3 = mfx_ww(2);
	ww_acquire_ctx *old_ctx = mfx_ctx(0, kA, 1, false);
	ww_acquire_ctx *young = mfx_ctx(1, kB, 5, false);
	completion *go = fx_completion(0);
	int ra = kPending, rb = kPending, rb_again = kPending;
	unsigned int acquired_at_backoff = 0, wounded_on_retry = 1;

	std::function<void()> body_b = [&] {
		EXPECT_EQ(ww_mutex_lock(w1, young), 0);
		wait_for_completion(go);
		rb = ww_mutex_lock(w3, young); // contended: the wound is noticed
		acquired_at_backoff = mfx_ctx_acquired(young);
		ww_mutex_unlock(w1);           // back off
		rb_again = ww_mutex_lock(w3, young);
		wounded_on_retry = mfx_ctx_wounded(young);
		if (rb_again == 0)
			ww_mutex_unlock(w3);
	};
	std::function<void()> body_a = [&] {
		EXPECT_EQ(ww_mutex_lock(w2, old_ctx), 0);
		ra = ww_mutex_lock(w1, old_ctx);
		if (ra == 0)
			ww_mutex_unlock(w1);
		ww_mutex_unlock(w2);
	};

	ASSERT_EQ(ww_mutex_lock(w3, nullptr), 0);
	ASSERT_TRUE(mfx_spawn(kB, &body_b));
	fx_run_until_idle(); // B holds w1 and waits for the go
	EXPECT_EQ(mfx_ctx_wounded(young), 0u);

	ASSERT_TRUE(mfx_spawn(kA, &body_a));
	fx_run_until_idle(); // A holds w2 and waits for w1
	EXPECT_EQ(mfx_ctx_wounded(young), 1u);
	EXPECT_EQ(mfx_ctx_wounded(old_ctx), 0u);
	EXPECT_EQ(ra, kPending);

	complete(go);
	fx_run_until_idle();
	EXPECT_EQ(rb, -EDEADLK_);
	EXPECT_EQ(acquired_at_backoff, 1u);
	EXPECT_EQ(ra, 0); // got w1 once B backed off
	EXPECT_EQ(mfx_ctx_acquired(old_ctx), 0u);
	EXPECT_EQ(rb_again, kPending); // queued on w3 with nothing held
	EXPECT_EQ(mfx_owner(mfx_ww_base(w3)), mfx_task_word(-1) | MOF_WAITERS);

	ww_mutex_unlock(w3);
	fx_run_until_idle();
	EXPECT_EQ(rb_again, 0);
	EXPECT_EQ(wounded_on_retry, 0u);
	EXPECT_EQ(mfx_ctx_acquired(young), 0u);
	EXPECT_EQ(mfx_owner(mfx_ww_base(w3)), 0u);
}

} // namespace
