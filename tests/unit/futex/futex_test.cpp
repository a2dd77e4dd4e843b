// Futex keys, their hashing and the requeue's accounting on the host:
// kernel threads of the scheduler fixture sleep in futex_wait on words of
// the test's memory, the test thread (CPU 0's idle task) requeues and
// wakes them and reads the buckets' queues and waiter counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <vector>

#include "host.h"
#include "../sched/sched_host.h"
#include "futex_host.h"

namespace {

constexpr unsigned kKeyInode = 1, kKeyMmShared = 2, kBuckets = 16;
constexpr unsigned long kPage = 4096;

alignas(4096) uint32_t page_words[2][1024];

struct Key {
	int ret;
	alignas(8) uint64_t ptr = 0; // the kernel's u64 is 8-aligned
	unsigned long word = 0;
	unsigned int offset = 0;
};

Key key_of(uint32_t *p, bool shared)
{
	Key k;
	k.ret = ffx_key(p, shared, &k.ptr, &k.word, &k.offset);
	return k;
}

unsigned long addr(const void *p) { return (unsigned long)(uintptr_t)p; }

// Private keys are the address space and the page; shared ones follow the
// page: an anonymous page by address space and address, a file page by the
// inode's number and the page index, wherever it is mapped.
TEST(FutexKey, PrivateAnonymousAndFilePages)
{
	fx_boot(1);
	ffx_setup();
	uint32_t *w = &page_words[0][3], *other = &page_words[1][3];

	Key priv = key_of(w, false);
	ASSERT_EQ(priv.ret, 0);
	EXPECT_EQ(priv.word, addr(page_words[0]));
	EXPECT_EQ(priv.offset, 12u); // no type bits
	EXPECT_EQ(key_of((uint32_t *)((char *)w + 1), false).ret, -EINVAL);
	EXPECT_EQ(key_of((uint32_t *)((char *)w + 2), true).ret, -EINVAL);
	EXPECT_EQ(key_of(w, true).ret, -EFAULT); // nothing mapped

	ffx_map(addr(page_words[0]), -1, 0);
	Key anon = key_of(w, true);
	ASSERT_EQ(anon.ret, 0);
	EXPECT_EQ(anon.ptr, priv.ptr);
	EXPECT_EQ(anon.word, priv.word);
	EXPECT_EQ(anon.offset, 12u | kKeyMmShared);
	EXPECT_EQ(ffx_page_count(), 1); // the pin is dropped

	ffx_map(addr(page_words[0]), 0, 7);
	Key file = key_of(w, true);
	ASSERT_EQ(file.ret, 0);
	EXPECT_EQ(file.word, 7u);
	EXPECT_EQ(file.offset, 12u | kKeyInode);
	EXPECT_NE(file.ptr, 0u);
	EXPECT_EQ(ffx_page_count(), 1);

	// The same file page through another address: the same key.
	ffx_map(addr(page_words[1]), 0, 7);
	Key again = key_of(other, true);
	EXPECT_EQ(again.ret, 0);
	EXPECT_EQ(again.ptr, file.ptr);
	EXPECT_EQ(again.word, file.word);
	EXPECT_EQ(again.offset, file.offset);
	// Another inode has its own number.
	ffx_map(addr(page_words[1]), 1, 7);
	Key second = key_of(other, true);
	EXPECT_EQ(second.ret, 0);
	EXPECT_NE(second.ptr, file.ptr);
}

// The offset seeds the hash: the words of one page spread over every
// bucket, none much fuller than its share, and a key always lands alike.
TEST(FutexKey, WordsOfOnePageSpreadOverTheBuckets)
{
	fx_boot(1);
	ffx_setup();
	std::vector<int> count(kBuckets);

	for (uint32_t &w : page_words[0]) {
		int b = ffx_bucket(&w);
		ASSERT_GE(b, 0);
		ASSERT_LT(b, (int)kBuckets);
		EXPECT_EQ(ffx_bucket(&w), b);
		count[b]++;
	}
	for (unsigned b = 0; b < kBuckets; b++) {
		EXPECT_GT(count[b], 0) << b;
		EXPECT_LT(count[b], 3 * 1024 / (int)kBuckets) << b;
	}
}

// Words of the test, one per role: the source u1, a target in another
// bucket, and a bystander sharing u1's bucket.
struct Words {
	uint32_t *u1, *u2, *bystander;
};

Words pick_words()
{
	Words w{&page_words[1][0], nullptr, nullptr};
	int b1 = ffx_bucket(w.u1);
	for (uint32_t &x : page_words[1]) {
		if (&x == w.u1)
			continue;
		if (!w.u2 && ffx_bucket(&x) != b1)
			w.u2 = &x;
		if (!w.bystander && ffx_bucket(&x) == b1)
			w.bystander = &x;
	}
	return w;
}

// Five waiters on u1 and one on a word of the same bucket: requeues move
// only u1's, the count returned is the woken plus the moved, and each
// bucket's waiter count follows its queue.
TEST(FutexRequeue, MovesWaitersAndTheirCountsBetweenBuckets)
{
	fx_boot(1);
	ffx_setup();
	for (auto &w : page_words[1])
		w = 0;
	Words w = pick_words();
	ASSERT_TRUE(w.u2 && w.bystander);
	int b1 = ffx_bucket(w.u1), b2 = ffx_bucket(w.u2);
	constexpr int kWaiters = 5, kBystander = kWaiters + 1;
	std::vector<int> result(kBystander + 1, 1), woken;
	std::vector<std::function<void()>> bodies;
	bodies.reserve(kBystander + 1);
	for (int slot = 1; slot <= kBystander; slot++) {
		uint32_t *word = slot == kBystander ? w.bystander : w.u1;
		bodies.push_back([&, slot, word] {
			result[slot] = ffx_wait(word, 0);
			woken.push_back(slot);
			fx_exit();
		});
		ASSERT_TRUE(fx_new_kthread(slot, "waiter", [](void *f) {
			(*static_cast<std::function<void()> *>(f))();
		}, &bodies.back(), 0));
		ffx_user_ds(slot);
		fx_run_until_idle();
	}
	EXPECT_EQ(ffx_queued(w.u1), kWaiters);
	EXPECT_EQ(ffx_queued(w.bystander), 1);
	EXPECT_EQ(ffx_bucket_waiters(b1), kWaiters + 1);

	// Wake one, move two; a differing value or a negative count moves nothing.
	EXPECT_EQ(ffx_requeue(w.u1, w.u2, 1, 2, 1), -EAGAIN);
	EXPECT_EQ(ffx_requeue(w.u1, w.u2, 1, -1, 0), -EINVAL);
	EXPECT_EQ(ffx_requeue(w.u1, w.u2, -1, 1, 0), -EINVAL);
	EXPECT_EQ(ffx_queued(w.u1), kWaiters);
	EXPECT_EQ(ffx_requeue(w.u1, w.u2, 1, 2, 0), 3);
	fx_run_until_idle();
	EXPECT_EQ(woken, std::vector<int>{1}); // the first to wait
	EXPECT_EQ(result[1], 0);
	EXPECT_EQ(ffx_queued(w.u1), 2);
	EXPECT_EQ(ffx_queued(w.u2), 2);
	EXPECT_EQ(ffx_bucket_waiters(b1), 3); // two of u1's and the bystander
	EXPECT_EQ(ffx_bucket_waiters(b2), 2);

	// The plain requeue moves the rest without waking; then u2's wake wakes
	// all four, and the bystander is still asleep.
	EXPECT_EQ(ffx_requeue(w.u1, w.u2, 0, INT_MAX, -1), 2);
	EXPECT_EQ(ffx_queued(w.u1), 0);
	EXPECT_EQ(ffx_bucket_waiters(b1), 1);
	EXPECT_EQ(ffx_bucket_waiters(b2), 4);
	EXPECT_EQ(ffx_wake(w.u1, INT_MAX), 0);
	EXPECT_EQ(ffx_wake(w.u2, INT_MAX), 4);
	fx_run_until_idle();
	std::sort(woken.begin(), woken.end());
	EXPECT_EQ(woken, (std::vector<int>{1, 2, 3, 4, 5}));
	EXPECT_EQ(ffx_bucket_waiters(b2), 0);
	EXPECT_EQ(ffx_queued(w.bystander), 1);
	EXPECT_EQ(ffx_wake(w.bystander, 1), 1);
	fx_run_until_idle();
	EXPECT_EQ(ffx_bucket_waiters(b1), 0);
	for (int slot = 1; slot <= kBystander; slot++)
		EXPECT_EQ(result[slot], 0) << slot;
}

} // namespace
