// Reader-writer semaphores under the real scheduler: the count word through
// uncontended use, queueing, grants, downgrade and a killed waiter. The
// test thread (CPU 0's idle task) holds the lock without ever sleeping;
// the waiters are kernel threads.
#include <gtest/gtest.h>

#include <string>

#include "host.h"
#include "rwsem_host.h"

namespace {

constexpr long kWriter = (long)0xffff0001, kWriterQueued = (long)0xfffe0001;
constexpr long kQueuedNoHolder = (long)0xffff0000;

long count(rw_semaphore *s) { return rfx_rwsem_count(s); }

TEST(Rwsem, UncontendedCountsAndOwner)
{
	fx_boot(1);
	rfx_reset();
	rw_semaphore *s = rfx_rwsem(0);

	for (int i = 0; i < 3; i++)
		down_read(s);
	EXPECT_EQ(count(s), 3);
	EXPECT_EQ((unsigned long)rfx_rwsem_owner(s), 1ul);
	EXPECT_EQ(down_write_trylock(s), 0);
	for (int i = 0; i < 3; i++)
		up_read(s);
	EXPECT_EQ(count(s), 0);

	down_write(s);
	EXPECT_EQ(count(s), kWriter);
	EXPECT_EQ(rfx_rwsem_owner(s), rfx_current());
	EXPECT_EQ(down_read_trylock(s), 0);
	EXPECT_EQ(down_write_trylock(s), 0);
	up_write(s);
	EXPECT_EQ(count(s), 0);
	EXPECT_EQ(rfx_rwsem_owner(s), nullptr);
	EXPECT_EQ(down_write_trylock(s), 1);
	up_write(s);
}

// The head run of readers is admitted together and the writer behind them
// keeps the reader after it waiting: entries come R1 R2 | W | R3.
TEST(Rwsem, ReleaseGrantsTheReadersAtTheHeadThenTheWriter)
{
	fx_boot(1);
	rfx_reset();
	rw_semaphore *s = rfx_rwsem(0);
	std::string order;
	std::function<void()> r1 = [&] { down_read(s); order += "1"; up_read(s); };
	std::function<void()> r2 = [&] { down_read(s); order += "2"; up_read(s); };
	std::function<void()> w = [&] { down_write(s); order += "W"; up_write(s); };
	std::function<void()> r3 = [&] { down_read(s); order += "3"; up_read(s); };

	down_write(s);
	std::function<void()> *bodies[] = {&r1, &r2, &w, &r3};
	for (int i = 0; i < 4; i++) {
		ASSERT_TRUE(rfx_spawn(1 + i, bodies[i]));
		fx_run_until_idle(); // each queues before the next
	}
	EXPECT_EQ(count(s), kWriterQueued);
	EXPECT_EQ(order, "");

	up_write(s);
	// R1 and R2 are counted before they run; W and R3 keep the bias.
	EXPECT_EQ(count(s), (long)0xffff0002);
	fx_run_until_idle();
	EXPECT_EQ(order, "12W3");
	EXPECT_EQ(count(s), 0);
}

// A writer holding, one reader queued: the reader's unit is given back
// under the bias; the release grants it at once.
TEST(Rwsem, QueuedReaderIsCountedByTheRelease)
{
	fx_boot(1);
	rfx_reset();
	rw_semaphore *s = rfx_rwsem(0);
	bool in = false;
	std::function<void()> r = [&] { down_read(s); in = true; };

	down_write(s);
	ASSERT_TRUE(rfx_spawn(1, &r));
	fx_run_until_idle();
	EXPECT_EQ(count(s), kWriterQueued);
	up_write(s);
	EXPECT_EQ(count(s), 1);
	fx_run_until_idle();
	EXPECT_TRUE(in);
	EXPECT_EQ(count(s), 1);
	EXPECT_EQ((unsigned long)rfx_rwsem_owner(s), 1ul);
}

// Between a release and the woken writer's run only waiters are counted:
// neither trylock may take the lock past them.
TEST(Rwsem, TrylocksRefuseWhileOnlyWaitersAreCounted)
{
	fx_boot(1);
	rfx_reset();
	rw_semaphore *s = rfx_rwsem(0);
	bool in = false;
	std::function<void()> w = [&] { down_write(s); in = true; up_write(s); };

	down_write(s);
	ASSERT_TRUE(rfx_spawn(1, &w));
	fx_run_until_idle();
	up_write(s);
	EXPECT_EQ(count(s), kQueuedNoHolder);
	EXPECT_EQ(down_read_trylock(s), 0);
	EXPECT_EQ(down_write_trylock(s), 0);
	fx_run_until_idle();
	EXPECT_TRUE(in);
	EXPECT_EQ(count(s), 0);
}

TEST(Rwsem, DowngradeAdmitsQueuedReadersButNotAQueuedWriter)
{
	for (bool writer_first : {false, true}) {
		SCOPED_TRACE(writer_first);
		fx_boot(1);
		rfx_reset();
		rw_semaphore *s = rfx_rwsem(0);
		int readers_in = 0;
		bool w_in = false;
		std::function<void()> r = [&] { down_read(s); readers_in++; };
		std::function<void()> w = [&] { down_write(s); w_in = true; up_write(s); };

		down_write(s);
		if (writer_first) {
			ASSERT_TRUE(rfx_spawn(1, &w));
			fx_run_until_idle();
		}
		for (int i = 0; i < 2; i++) {
			ASSERT_TRUE(rfx_spawn(2 + i, &r));
			fx_run_until_idle();
		}
		downgrade_write(s);
		fx_run_until_idle();
		if (writer_first) {
			EXPECT_EQ(readers_in, 0);
			EXPECT_FALSE(w_in);
			EXPECT_EQ(count(s), kWriter); // our read unit under the bias
			up_read(s);
			fx_run_until_idle();
			EXPECT_TRUE(w_in);
			EXPECT_EQ(readers_in, 2);
			EXPECT_EQ(count(s), 2);
		} else {
			EXPECT_EQ(readers_in, 2);
			EXPECT_EQ(count(s), 3);
		}
	}
}

// A killed waiter leaves nothing held: the only waiter takes the bias with
// it; a writer ahead of readers lets them in as it leaves.
TEST(Rwsem, KilledWaiterRestoresTheCount)
{
	for (bool readers_behind : {false, true}) {
		SCOPED_TRACE(readers_behind);
		fx_boot(1);
		rfx_reset();
		rw_semaphore *s = rfx_rwsem(0);
		int result = 1, readers_in = 0;
		std::function<void()> w = [&] { result = down_write_killable(s); };
		std::function<void()> r = [&] { down_read(s); readers_in++; };

		down_read(s);
		ASSERT_TRUE(rfx_spawn(1, &w));
		fx_run_until_idle();
		EXPECT_EQ(count(s), kWriter); // one reader, the writer queued
		if (readers_behind) {
			ASSERT_TRUE(rfx_spawn(2, &r));
			fx_run_until_idle();
			EXPECT_EQ(readers_in, 0); // behind the writer
		}
		fx_signal_slot(1, 9);
		fx_wake(1, ST_NORMAL | ST_KILLABLE);
		fx_run_until_idle();
		EXPECT_EQ(result, -EINTR);
		EXPECT_EQ(readers_in, readers_behind ? 1 : 0);
		EXPECT_EQ(count(s), readers_behind ? 2 : 1);
	}
}

} // namespace
