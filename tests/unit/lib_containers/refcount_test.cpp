// Reference counts (saturation, the one warning per site, dec-and-lock),
// lockrefs (fast and locked paths, with host threads), spin locks and the
// atomic helpers they stand on.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "containers.h"
#include "host.h"
#include "sched_double.h"

static refcount_t rc(u32 v)
{
	refcount_t r;
	r.refs.counter = (int)v;
	return r;
}
static u32 val(const refcount_t &r) { return (u32)r.refs.counter; }

static bool logged(const char *text) { return host_log().find(text) != std::string::npos; }

struct RefcountTest : ::testing::Test {
	void SetUp() override
	{
		host_log_clear();
		host_warnings_clear();
	}
};

TEST_F(RefcountTest, IncrementRules)
{
	refcount_t r = rc(0);
	refcount_inc_checked(&r);
	EXPECT_EQ(val(r), 0u);
	EXPECT_TRUE(logged("refcount_t: increment on 0; use-after-free.\n"));

	r = rc(0xFFFFFFFE);
	refcount_inc_checked(&r);
	EXPECT_EQ(val(r), 0xFFFFFFFFu);
	EXPECT_TRUE(logged("refcount_t: saturated; leaking memory.\n"));
	int warnings = host_warnings();
	refcount_inc_checked(&r); // saturated: silent, unchanged
	EXPECT_EQ(val(r), 0xFFFFFFFFu);
	EXPECT_EQ(host_warnings(), warnings);

	r = rc(5);
	EXPECT_TRUE(refcount_inc_not_zero_checked(&r));
	EXPECT_EQ(val(r), 6u);
	r = rc(0);
	EXPECT_FALSE(refcount_inc_not_zero_checked(&r));
	EXPECT_EQ(val(r), 0u);
}

TEST_F(RefcountTest, AdditionSaturatesInsteadOfWrapping)
{
	refcount_t r = rc(0xFFFFFFFE);
	refcount_add_checked(2, &r);
	EXPECT_EQ(val(r), 0xFFFFFFFFu);
	EXPECT_TRUE(logged("refcount_t: saturated; leaking memory.\n"));

	r = rc(0x80000000u);
	EXPECT_TRUE(refcount_add_not_zero_checked(0x90000000u, &r)); // would wrap
	EXPECT_EQ(val(r), 0xFFFFFFFFu);
	EXPECT_TRUE(refcount_add_not_zero_checked(7, &r)); // saturated stays
	EXPECT_EQ(val(r), 0xFFFFFFFFu);

	r = rc(0);
	EXPECT_FALSE(refcount_add_not_zero_checked(3, &r));
	refcount_add_checked(3, &r);
	EXPECT_EQ(val(r), 0u);
	EXPECT_TRUE(logged("refcount_t: addition on 0; use-after-free.\n"));
}

TEST_F(RefcountTest, SubtractionRules)
{
	refcount_t r = rc(1);
	EXPECT_TRUE(refcount_dec_and_test_checked(&r));
	EXPECT_EQ(val(r), 0u);
	EXPECT_FALSE(refcount_dec_and_test_checked(&r));
	EXPECT_EQ(val(r), 0u);
	EXPECT_TRUE(logged("refcount_t: underflow; use-after-free.\n"));

	r = rc(0xFFFFFFFF);
	EXPECT_FALSE(refcount_dec_and_test_checked(&r));
	EXPECT_EQ(val(r), 0xFFFFFFFFu);
	EXPECT_FALSE(refcount_sub_and_test_checked(100, &r));
	EXPECT_EQ(val(r), 0xFFFFFFFFu);

	r = rc(3);
	EXPECT_FALSE(refcount_sub_and_test_checked(4, &r)); // below zero: unchanged
	EXPECT_EQ(val(r), 3u);
	EXPECT_TRUE(refcount_sub_and_test_checked(3, &r));

	host_log_clear();
	r = rc(1);
	refcount_dec_checked(&r);
	EXPECT_EQ(val(r), 0u);
	EXPECT_TRUE(logged("refcount_t: decrement hit 0; leaking memory.\n"));
	r = rc(2);
	host_log_clear();
	refcount_dec_checked(&r);
	EXPECT_EQ(val(r), 1u);
	EXPECT_EQ(host_log(), "");
}

TEST_F(RefcountTest, EachSiteWarnsOnce)
{
	for (int i = 0; i < 3; i++) {
		refcount_t r = rc(0);
		refcount_inc_checked(&r);
	}
	// The increment site's warning fired on its first misuse (here or in an
	// earlier test) and never again.
	EXPECT_LE(host_warnings(), 1);
	host_warnings_clear();
	refcount_t r = rc(0);
	refcount_inc_checked(&r);
	EXPECT_EQ(host_warnings(), 0);
}

TEST_F(RefcountTest, DecIfOneAndDecNotOne)
{
	refcount_t r = rc(1);
	EXPECT_TRUE(refcount_dec_if_one(&r));
	EXPECT_EQ(val(r), 0u);
	r = rc(2);
	EXPECT_FALSE(refcount_dec_if_one(&r));
	EXPECT_EQ(val(r), 2u);

	EXPECT_TRUE(refcount_dec_not_one(&r));
	EXPECT_EQ(val(r), 1u);
	EXPECT_FALSE(refcount_dec_not_one(&r));
	EXPECT_EQ(val(r), 1u);
	r = rc(0xFFFFFFFF);
	EXPECT_TRUE(refcount_dec_not_one(&r));
	EXPECT_EQ(val(r), 0xFFFFFFFFu);
	r = rc(0);
	EXPECT_TRUE(refcount_dec_not_one(&r));
	EXPECT_EQ(val(r), 0u);
	EXPECT_TRUE(logged("refcount_t: underflow; use-after-free.\n"));
}

TEST_F(RefcountTest, DecAndLockTakesTheLockOnlyForTheLastReference)
{
	spinlock_t lock{0};
	refcount_t r = rc(3);
	EXPECT_FALSE(refcount_dec_and_lock(&r, &lock));
	EXPECT_EQ(lock.slock, 0u); // never touched
	EXPECT_EQ(val(r), 2u);
	r = rc(1);
	EXPECT_TRUE(refcount_dec_and_lock(&r, &lock));
	EXPECT_EQ(val(r), 0u);
	EXPECT_TRUE(t_spin_is_locked(&lock));
	t_spin_unlock(&lock);

	unsigned long flags = 0;
	r = rc(1);
	EXPECT_TRUE(refcount_dec_and_lock_irqsave(&r, &lock, &flags));
	EXPECT_TRUE(t_irqs_disabled());
	t_spin_unlock_irqrestore(&lock, flags);
	EXPECT_FALSE(t_irqs_disabled());

	mutex *m = host_mutex_new();
	r = rc(2);
	EXPECT_FALSE(refcount_dec_and_mutex_lock(&r, m));
	EXPECT_TRUE(host_mutex_trylock(m)); // was not held
	mutex_unlock(m);
	EXPECT_TRUE(refcount_dec_and_mutex_lock(&r, m));
	EXPECT_FALSE(host_mutex_trylock(m)); // held for the caller
	mutex_unlock(m);
	host_mutex_delete(m);

	atomic_t a{2};
	EXPECT_EQ(_atomic_dec_and_lock(&a, &lock), 0);
	EXPECT_EQ(lock.slock & 0xFFFF, lock.slock >> 16);
	EXPECT_EQ(_atomic_dec_and_lock(&a, &lock), 1);
	EXPECT_EQ(a.counter, 0);
	EXPECT_TRUE(t_spin_is_locked(&lock));
	t_spin_unlock(&lock);
	a.counter = 1;
	EXPECT_EQ(_atomic_dec_and_lock_irqsave(&a, &lock, &flags), 1);
	t_spin_unlock_irqrestore(&lock, flags);
}

TEST(RefcountThreads, ConcurrentGetsAndPutsReleaseOnce)
{
	refcount_t r = rc(1);
	std::atomic<int> zero_hits{0};
	std::vector<std::thread> pool;
	for (int t = 0; t < 4; t++)
		pool.emplace_back([&] {
			for (int i = 0; i < 20000; i++) {
				refcount_inc_checked(&r);
				if (refcount_dec_and_test_checked(&r))
					zero_hits++;
			}
		});
	for (auto &th : pool)
		th.join();
	EXPECT_EQ(zero_hits.load(), 0);
	EXPECT_TRUE(refcount_dec_and_test_checked(&r));
}

// Spin locks and atomics

TEST(SpinLock, TicketsAndInterruptState)
{
	spinlock_t l{0};
	EXPECT_FALSE(t_spin_is_locked(&l));
	EXPECT_TRUE(t_spin_trylock(&l));
	EXPECT_EQ(l.slock, 0x00010000u); // next ticket 1, serving 0
	EXPECT_FALSE(t_spin_trylock(&l));
	t_spin_unlock(&l);
	EXPECT_EQ(l.slock, 0x00010001u);
	EXPECT_FALSE(t_spin_is_locked(&l));

	EXPECT_FALSE(t_irqs_disabled());
	unsigned long outer = t_spin_lock_irqsave(&l);
	EXPECT_TRUE(t_irqs_disabled());
	spinlock_t l2{0};
	unsigned long inner = t_spin_lock_irqsave(&l2);
	t_spin_unlock_irqrestore(&l2, inner);
	EXPECT_TRUE(t_irqs_disabled()); // the inner restore keeps them off
	t_spin_unlock_irqrestore(&l, outer);
	EXPECT_FALSE(t_irqs_disabled());
}

TEST(SpinLock, ExcludesOtherThreads)
{
	spinlock_t l{0};
	long counter = 0;
	std::vector<std::thread> pool;
	for (int t = 0; t < 4; t++)
		pool.emplace_back([&] {
			for (int i = 0; i < 3000; i++) {
				t_spin_lock(&l);
				long c = counter;
				std::atomic_signal_fence(std::memory_order_seq_cst);
				counter = c + 1;
				t_spin_unlock(&l);
			}
		});
	for (auto &th : pool)
		th.join();
	EXPECT_EQ(counter, 12000);
	EXPECT_FALSE(t_spin_is_locked(&l));
}

TEST(Atomic, ConditionalAndWideOperations)
{
	atomic_t v{5};
	EXPECT_EQ(t_atomic_fetch_add_unless(&v, 1, 5), 5); // equal to u: unchanged
	EXPECT_EQ(v.counter, 5);
	EXPECT_EQ(t_atomic_fetch_add_unless(&v, 2, 0), 5);
	EXPECT_EQ(v.counter, 7);
	atomic_t z{0};
	EXPECT_EQ(t_atomic_dec_if_positive(&z), -1);
	EXPECT_EQ(z.counter, 0);
	EXPECT_EQ(t_atomic_dec_if_positive(&v), 6);
	EXPECT_EQ(t_atomic_fetch_andnot(0x2, &v), 6);
	EXPECT_EQ(v.counter, 4);
	EXPECT_EQ(t_atomic_xchg(&v, 9), 4);

	atomic64_t w{0xFFFFFFFFLL};
	EXPECT_EQ(t_atomic64_add_return(1, &w), 0x100000000LL);
	u64 x = 0x1234567800000001ULL;
	EXPECT_EQ(t_cmpxchg64(&x, 1, 2), 0x1234567800000001ULL); // low half alone does not match
	EXPECT_EQ(x, 0x1234567800000001ULL);
	EXPECT_EQ(t_cmpxchg64(&x, 0x1234567800000001ULL, 2), 0x1234567800000001ULL);
	EXPECT_EQ(x, 2u);
	u16 h = 7;
	EXPECT_EQ(t_cmpxchg16(&h, 7, 9), 7);
	EXPECT_EQ(h, 9);
}

// Lockrefs

static lockref lr(int count)
{
	lockref l;
	l.lock_count = 0;
	l.count = count;
	return l;
}

TEST(LockRef, FastPathRules)
{
	lockref l = lr(0);
	lockref_get(&l);
	EXPECT_EQ(l.count, 1);
	EXPECT_EQ(lockref_get_not_zero(&l), 1);
	EXPECT_EQ(l.count, 2);
	EXPECT_EQ(lockref_put_not_zero(&l), 1);
	EXPECT_EQ(lockref_put_not_zero(&l), 0); // count 1 stays
	EXPECT_EQ(l.count, 1);
	EXPECT_EQ(lockref_put_return(&l), 0);
	EXPECT_EQ(l.count, 0);
	EXPECT_EQ(lockref_put_return(&l), -1);
	EXPECT_EQ(lockref_get_not_zero(&l), 0);
	EXPECT_EQ(l.count, 0);
	EXPECT_EQ(l.lock.slock, 0u); // no path took the lock

	EXPECT_EQ(lockref_get_or_lock(&l), 0); // count 0: returns holding the lock
	EXPECT_TRUE(t_spin_is_locked(&l.lock));
	lockref_mark_dead(&l);
	EXPECT_EQ(l.count, -128);
	t_spin_unlock(&l.lock);
	EXPECT_EQ(lockref_get_not_dead(&l), 0);
	EXPECT_EQ(lockref_get_not_zero(&l), 0);
	EXPECT_EQ(l.count, -128);

	l = lr(1);
	EXPECT_EQ(lockref_put_or_lock(&l), 0);
	EXPECT_TRUE(t_spin_is_locked(&l.lock));
	EXPECT_EQ(l.count, 1);
	t_spin_unlock(&l.lock);
	l.count = 3;
	EXPECT_EQ(lockref_put_or_lock(&l), 1);
	EXPECT_EQ(lockref_get_or_lock(&l), 1);
	EXPECT_EQ(l.count, 3);
}

TEST(LockRefDeath, MarkDeadWithoutTheLockIsABug)
{
	lockref l = lr(1);
	EXPECT_DEATH(lockref_mark_dead(&l), "kernel BUG at .*lockref");
}

TEST(LockRef, HeldLockForcesTheSlowPath)
{
	lockref l = lr(4);
	t_spin_lock(&l.lock);
	EXPECT_EQ(lockref_put_return(&l), -1); // another CPU holds the lock
	EXPECT_EQ(l.count, 4);

	// The other operations wait for the lock, then apply their rule under it.
	std::atomic<bool> done{false};
	std::thread t([&] {
		lockref_get(&l);
		EXPECT_EQ(lockref_get_not_dead(&l), 1);
		done = true;
	});
	for (int i = 0; i < 1000 && !done; i++)
		std::this_thread::yield();
	EXPECT_FALSE(done.load());
	EXPECT_EQ(l.count, 4);
	t_spin_unlock(&l.lock);
	t.join();
	EXPECT_EQ(l.count, 6);
}

TEST(LockRef, ConcurrentFastAndLockedUpdatesKeepTheCount)
{
	lockref l = lr(1);
	std::vector<std::thread> pool;
	for (int t = 0; t < 4; t++)
		pool.emplace_back([&, t] {
			for (int i = 0; i < 20000; i++) {
				if (t == 0) {
					// A locked holder changes the count under the lock.
					t_spin_lock(&l.lock);
					l.count++;
					t_spin_unlock(&l.lock);
					EXPECT_EQ(lockref_put_not_zero(&l), 1);
				} else {
					lockref_get(&l);
					if (lockref_put_return(&l) < 0)
						EXPECT_EQ(lockref_put_not_zero(&l), 1);
				}
			}
		});
	for (auto &th : pool)
		th.join();
	EXPECT_EQ(l.count, 1);
	EXPECT_FALSE(t_spin_is_locked(&l.lock));
}
