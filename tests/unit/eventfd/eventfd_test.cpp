// The event counter's kernel interface over fixture files.
#include <gtest/gtest.h>

#include "eventfd_view.h"
#include "host.h"

namespace {

constexpr unsigned long long kMax = ~0ULL;
constexpr unsigned kIn = 0x1, kOut = 0x4, kErr = 0x8, kHup = 0x10;

// Writes stop at 2^64-2; a kernel signal fills up to 2^64-1, which polls as
// an error yet still reads, and resets.
TEST(EventfdSignal, ClampsAtTheTopAndReadsBack)
{
	int fd = evh_create(0, 0);
	ASSERT_GE(fd, 0);
	EXPECT_EQ(evh_write(fd, kMax - 1), 8);
	EXPECT_EQ(evh_poll(fd), kIn);
	EXPECT_EQ(evh_signal(fd, 10), 1u);
	EXPECT_EQ(evh_poll(fd), kIn | kErr);
	EXPECT_EQ(evh_signal(fd, 1), 0u);
	unsigned long long v = 0;
	EXPECT_EQ(evh_read(fd, &v), 8);
	EXPECT_EQ(v, kMax);
	EXPECT_EQ(evh_poll(fd), kOut);
	EXPECT_EQ(evh_signal(fd, 5), 5u);
	EXPECT_EQ(evh_poll(fd), kIn | kOut);
}

// Each change wakes the queue with the key of what it made possible.
TEST(EventfdSignal, WakeKeys)
{
	int fd = evh_create(0, 0);
	evh_hook(fd, -1);
	evh_signal(fd, 2);
	EXPECT_EQ(evh_wakeups(), 1);
	EXPECT_EQ(evh_last_key(), kIn);
	unsigned long long v;
	evh_read(fd, &v);
	EXPECT_EQ(evh_last_key(), kOut);
	evh_write(fd, 0);
	EXPECT_EQ(evh_wakeups(), 3);
	EXPECT_EQ(evh_last_key(), kIn);
	evh_release(fd);
	EXPECT_EQ(evh_last_key(), kHup);
}

// A wake function that signals another counter would nest without bound:
// the inner signal adds nothing and warns.
TEST(EventfdSignal, RefusedInsideAWakeUp)
{
	int a = evh_create(0, 0), b = evh_create(0, 0);
	evh_hook(a, b);
	host_warnings_clear();
	EXPECT_EQ(evh_signal(a, 1), 1u);
	EXPECT_EQ(evh_chain_result(), 0u);
	EXPECT_EQ(host_warnings(), 1);
	EXPECT_EQ(evh_poll(b), kOut);
	// Outside a wake-up the same signal counts.
	EXPECT_EQ(evh_signal(b, 1), 1u);
}

// Detaching a waiter takes the count as a read would, atomically.
TEST(EventfdCtx, RemoveWaitQueueTakesTheCount)
{
	static const struct {
		int flags;
		unsigned initial;
		unsigned long long taken, left;
	} cases[] = { { 0, 5, 5, 0 }, { 1 /* semaphore */, 5, 1, 4 } };
	for (const auto &c : cases) {
		int fd = evh_create(c.initial, c.flags);
		evh_hook(fd, -1);
		unsigned long long cnt = 0;
		EXPECT_EQ(evh_unhook(fd, &cnt), 0);
		EXPECT_EQ(cnt, c.taken);
		evh_write(fd, 0);
		EXPECT_EQ(evh_wakeups(), 0) << "the waiter is still queued";
		unsigned long long v = 0;
		if (c.left) {
			EXPECT_EQ(evh_read(fd, &v), 8);
			EXPECT_EQ(v, 1u);
		} else {
			EXPECT_EQ(evh_read(fd, &v), -11 /* EAGAIN */);
		}
	}
	int empty = evh_create(0, 0);
	evh_hook(empty, -1);
	unsigned long long cnt = 1;
	EXPECT_EQ(evh_unhook(empty, &cnt), -11 /* EAGAIN */);
	EXPECT_EQ(cnt, 0u);
}

// A kernel holder keeps the context after the file's release; the last put frees it.
TEST(EventfdCtx, OutlivesItsFileForAHolder)
{
	int fd = evh_create(0, 0);
	long live = host_kmalloc_live();
	ASSERT_EQ(evh_get(fd), 0);
	evh_release(fd);
	EXPECT_EQ(host_kmalloc_live(), live);
	EXPECT_EQ(evh_signal(fd, 3), 3u);
	evh_put(fd);
	EXPECT_EQ(host_kmalloc_live(), live - 1);
	EXPECT_EQ(evh_fileget_other(), -22 /* EINVAL */);
}

} // namespace
