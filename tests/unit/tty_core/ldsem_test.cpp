// The line-discipline semaphore with host threads as tasks: writer
// preference, grants to queued readers, timeouts decided by the test.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

struct task_struct;
struct ld_semaphore;

extern "C" {
void ldfx_become(int n);
struct task_struct *ldfx_task(int n);
struct ld_semaphore *ldfx_sem_new(void);
int ldfx_count(struct ld_semaphore *sem);
unsigned int ldfx_wait_readers(struct ld_semaphore *sem);
int ldfx_task_refs(int n);

int ldsem_down_read(struct ld_semaphore *sem, long timeout);
int ldsem_down_read_trylock(struct ld_semaphore *sem);
int ldsem_down_write(struct ld_semaphore *sem, long timeout);
int ldsem_down_write_trylock(struct ld_semaphore *sem);
void ldsem_up_read(struct ld_semaphore *sem);
void ldsem_up_write(struct ld_semaphore *sem);
}

namespace {

constexpr long kForever = 0x7fffffffL;
constexpr long kFiveSeconds = 1250;
constexpr int kWriteHeld = -0xFFFF;

// The sleep service: a task sleeps until woken, or until the test expires it.
struct Sleeper {
	bool woken = false;
	bool expired = false;
	bool sleeping = false;
};

std::mutex g_lock;
std::condition_variable g_changed;
std::map<task_struct *, Sleeper> g_sleepers;

template <typename Pred> void wait_for(Pred pred)
{
	std::unique_lock<std::mutex> l(g_lock);
	g_changed.wait(l, pred);
}

bool sleeping(int n) { return g_sleepers[ldfx_task(n)].sleeping; }

void expire(int n)
{
	std::lock_guard<std::mutex> l(g_lock);
	g_sleepers[ldfx_task(n)].expired = true;
	g_changed.notify_all();
}

} // namespace

extern "C" long ldsem_host_sleep(task_struct *task, long timeout)
{
	std::unique_lock<std::mutex> l(g_lock);
	Sleeper &s = g_sleepers[task];
	s.sleeping = true;
	g_changed.notify_all();
	g_changed.wait(l, [&] { return s.woken || (s.expired && timeout != kForever); });
	s.sleeping = false;
	g_changed.notify_all();
	if (s.woken) {
		s.woken = false;
		return timeout;
	}
	s.expired = false;
	return 0;
}

extern "C" void ldsem_host_wake(task_struct *task)
{
	std::lock_guard<std::mutex> l(g_lock);
	g_sleepers[task].woken = true;
	g_changed.notify_all();
}

namespace {

class LdsemTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		{
			std::lock_guard<std::mutex> l(g_lock);
			g_sleepers.clear();
		}
		sem = ldfx_sem_new();
		ldfx_become(0);
	}

	// A task on its own thread; result holds the lock call's result once it returned.
	struct Task {
		std::thread thread;
		std::atomic<int> result{-1};
		std::atomic<bool> release{false};
	};

	void start(Task &t, int n, bool write, long timeout)
	{
		t.thread = std::thread([this, &t, n, write, timeout] {
			ldfx_become(n);
			int r = write ? ldsem_down_write(sem, timeout) : ldsem_down_read(sem, timeout);
			{
				std::lock_guard<std::mutex> l(g_lock);
				t.result = r;
				g_changed.notify_all();
			}
			if (r == 1) {
				wait_for([&] { return t.release.load(); });
				if (write)
					ldsem_up_write(sem);
				else
					ldsem_up_read(sem);
			}
		});
	}

	void let_go(Task &t)
	{
		{
			std::lock_guard<std::mutex> l(g_lock);
			t.release = true;
			g_changed.notify_all();
		}
		t.thread.join();
	}

	struct ld_semaphore *sem = nullptr;
};

TEST_F(LdsemTest, ReaderQueuesBehindWaitingWriterAndIsGrantedAfterIt)
{
	Task writer, reader;

	ASSERT_EQ(ldsem_down_read(sem, kForever), 1);
	start(writer, 1, true, kForever);
	wait_for([] { return sleeping(1); });

	// Only a reader holds the lock, yet the new reader waits behind the writer.
	start(reader, 2, false, kForever);
	wait_for([this] { return sleeping(2) && ldfx_wait_readers(sem) == 1; });
	EXPECT_EQ(ldsem_down_read_trylock(sem), 0);
	EXPECT_EQ(ldfx_task_refs(2), 2); // the queued reader holds its task

	ldsem_up_read(sem);
	wait_for([&] { return writer.result == 1; });
	EXPECT_EQ(reader.result, -1);
	EXPECT_EQ(ldfx_wait_readers(sem), 1u);

	let_go(writer);
	wait_for([&] { return reader.result == 1; });
	EXPECT_EQ(ldfx_count(sem), 1); // one active reader, nobody waiting
	EXPECT_EQ(ldfx_wait_readers(sem), 0u);
	EXPECT_EQ(ldfx_task_refs(2), 1);
	let_go(reader);
	EXPECT_EQ(ldfx_count(sem), 0);
}

TEST_F(LdsemTest, WriterThatTimesOutGrantsTheReadersItHeldBack)
{
	Task writer, r1, r2;

	ASSERT_EQ(ldsem_down_read(sem, kForever), 1); // never released while the writer waits
	start(writer, 1, true, kFiveSeconds);
	wait_for([] { return sleeping(1); });
	start(r1, 2, false, kForever);
	start(r2, 3, false, kForever);
	wait_for([this] { return sleeping(2) && sleeping(3) && ldfx_wait_readers(sem) == 2; });

	expire(1);
	writer.thread.join();
	EXPECT_EQ(writer.result, 0);
	wait_for([&] { return r1.result == 1 && r2.result == 1; });
	EXPECT_EQ(ldfx_count(sem), 3); // three readers hold it, no wait bias left
	EXPECT_EQ(ldfx_wait_readers(sem), 0u);

	let_go(r1);
	let_go(r2);
	ldsem_up_read(sem);
	EXPECT_EQ(ldfx_count(sem), 0);
	EXPECT_EQ(ldsem_down_write_trylock(sem), 1);
	ldsem_up_write(sem);
}

TEST_F(LdsemTest, ReaderTimingOutBehindAWriterGivesBackItsWait)
{
	Task reader;

	ASSERT_EQ(ldsem_down_write(sem, kForever), 1);
	EXPECT_EQ(ldfx_count(sem), kWriteHeld);
	start(reader, 1, false, kFiveSeconds);
	wait_for([this] { return sleeping(1) && ldfx_wait_readers(sem) == 1; });

	expire(1);
	reader.thread.join();
	EXPECT_EQ(reader.result, 0);
	EXPECT_EQ(ldfx_count(sem), kWriteHeld);
	EXPECT_EQ(ldfx_wait_readers(sem), 0u);
	EXPECT_EQ(ldfx_task_refs(1), 1);
	ldsem_up_write(sem);
	EXPECT_EQ(ldfx_count(sem), 0);
}

TEST_F(LdsemTest, TrylocksFailAgainstTheOtherSide)
{
	ASSERT_EQ(ldsem_down_read_trylock(sem), 1);
	EXPECT_EQ(ldsem_down_write_trylock(sem), 0);
	ASSERT_EQ(ldsem_down_read_trylock(sem), 1); // readers share
	ldsem_up_read(sem);
	ldsem_up_read(sem);

	ASSERT_EQ(ldsem_down_write_trylock(sem), 1);
	EXPECT_EQ(ldsem_down_read_trylock(sem), 0);
	EXPECT_EQ(ldsem_down_write_trylock(sem), 0);
	ldsem_up_write(sem);
	EXPECT_EQ(ldfx_count(sem), 0);
}

TEST_F(LdsemTest, WriterReleaseWakesTheNextWriterBeforeReaders)
{
	Task w2, reader;

	ASSERT_EQ(ldsem_down_write(sem, kForever), 1);
	start(w2, 1, true, kForever);
	wait_for([] { return sleeping(1); });
	start(reader, 2, false, kForever);
	wait_for([this] { return sleeping(2) && ldfx_wait_readers(sem) == 1; });

	ldsem_up_write(sem);
	wait_for([&] { return w2.result == 1; });
	EXPECT_EQ(reader.result, -1);
	let_go(w2);
	wait_for([&] { return reader.result == 1; });
	let_go(reader);
	EXPECT_EQ(ldfx_count(sem), 0);
}

} // namespace
