// Kthread workers with the real scheduler on one CPU (the test's thread is
// the idle task and lets the worker run until nothing is runnable; the
// fixture's timers fire when the test advances jiffies): items run once
// each, in queuing order; delayed items wait for their time; re-arming,
// flushing and cancelling keep their promises while an item runs or waits.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "host.h"

struct kthread_worker;

extern "C" {
int fx_run_until_idle(void);
void wf_boot(void);
void wf_advance(unsigned long n);
bool wf_task_exists(const char *name);
extern bool wf_fail_threads;

void kw_reset(void);
int kw_log(int *out, int max);
void kw_gate(int i);
void kw_open(int i);
kthread_worker *kw_create(unsigned int flags, int n);
const char *kw_thread_name(kthread_worker *w);
bool kw_has_thread(kthread_worker *w);
void kw_destroy(kthread_worker *w);
void kw_flush(kthread_worker *w);
bool kw_queue(kthread_worker *w, int i);
bool kw_queue_delayed(kthread_worker *w, int i, unsigned long delay);
bool kw_mod_delayed(kthread_worker *w, int i, unsigned long delay);
void kw_flush_item(int i, bool delayed);
bool kw_cancel(int i);
bool kw_cancel_delayed(int i);
bool kw_in_task(void **call);
}

namespace {

std::vector<int> ran()
{
	int buf[64];
	int n = kw_log(buf, 64);
	return std::vector<int>(buf, buf + n);
}

// A call made in a kernel thread of its own; done once it returned.
struct Task {
	std::function<void()> fn;
	bool done = false;
	void *call[2];

	static void entry(void *arg)
	{
		Task *t = static_cast<Task *>(arg);
		t->fn();
		t->done = true;
	}
	explicit Task(std::function<void()> f) : fn(std::move(f))
	{
		call[0] = reinterpret_cast<void *>(&Task::entry);
		call[1] = this;
		EXPECT_TRUE(kw_in_task(call));
	}
};

bool is_err(const void *p) { return reinterpret_cast<unsigned long>(p) >= static_cast<unsigned long>(-4095); }

class KthreadWorker : public ::testing::Test {
protected:
	static void SetUpTestSuite() { wf_boot(); }
	void SetUp() override
	{
		kw_reset();
		host_log_clear();
		host_warnings_clear();
		w = kw_create(0, number++);
		ASSERT_FALSE(is_err(w));
	}
	void TearDown() override
	{
		if (w) {
			Task destroy([this] { kw_destroy(w); });
			fx_run_until_idle();
			EXPECT_TRUE(destroy.done) << "the worker's destruction did not finish";
		}
		EXPECT_EQ(host_warnings(), 0) << host_log();
	}
	kthread_worker *w = nullptr;
	static int number;
};
int KthreadWorker::number;

TEST_F(KthreadWorker, ItemsRunOnceInQueuingOrder)
{
	EXPECT_STREQ(kw_thread_name(w), ("kw/" + std::to_string(number - 1)).c_str());
	EXPECT_TRUE(kw_queue(w, 2));
	EXPECT_TRUE(kw_queue(w, 0));
	EXPECT_TRUE(kw_queue(w, 1));
	EXPECT_FALSE(kw_queue(w, 0)) << "an item already queued";
	fx_run_until_idle();
	EXPECT_EQ(ran(), std::vector<int>({2, 0, 1}));
	EXPECT_TRUE(kw_queue(w, 0)) << "an item that has run may be queued again";
	fx_run_until_idle();
	EXPECT_EQ(ran(), std::vector<int>({2, 0, 1, 0}));
}

TEST_F(KthreadWorker, DelayedItemsWaitForTheirTime)
{
	EXPECT_TRUE(kw_queue_delayed(w, 1, 5));
	EXPECT_FALSE(kw_queue_delayed(w, 1, 1)) << "an item whose timer runs";
	EXPECT_TRUE(kw_queue_delayed(w, 2, 0)) << "no delay";
	fx_run_until_idle();
	EXPECT_EQ(ran(), std::vector<int>({2}));
	wf_advance(4);
	fx_run_until_idle();
	EXPECT_EQ(ran(), std::vector<int>({2}));
	wf_advance(1);
	fx_run_until_idle();
	EXPECT_EQ(ran(), std::vector<int>({2, 1}));
}

TEST_F(KthreadWorker, ReArmingMovesTheTimeOfAPendingItem)
{
	EXPECT_FALSE(kw_mod_delayed(w, 3, 5)) << "a never-queued item is queued, not re-armed";
	wf_advance(4);
	EXPECT_TRUE(kw_mod_delayed(w, 3, 10)) << "a pending item";
	wf_advance(6);
	fx_run_until_idle();
	EXPECT_EQ(ran(), std::vector<int>()) << "ran at its old time";
	wf_advance(4);
	fx_run_until_idle();
	EXPECT_EQ(ran(), std::vector<int>({3}));

	// An item already due, waiting behind a running one, goes back to waiting.
	kw_gate(0);
	EXPECT_TRUE(kw_queue(w, 0));
	fx_run_until_idle();
	EXPECT_TRUE(kw_queue_delayed(w, 4, 0));
	EXPECT_TRUE(kw_mod_delayed(w, 4, 3)) << "an item in the queue";
	kw_open(0);
	fx_run_until_idle();
	EXPECT_EQ(ran(), std::vector<int>({3, 0}));
	wf_advance(3);
	fx_run_until_idle();
	EXPECT_EQ(ran(), std::vector<int>({3, 0, 4}));
	EXPECT_FALSE(kw_mod_delayed(w, 4, 0)) << "an item that has run is queued afresh";
	fx_run_until_idle();
	EXPECT_EQ(ran(), std::vector<int>({3, 0, 4, 4}));
}

TEST_F(KthreadWorker, CancelsLeaveTheItemNeitherPendingNorRunning)
{
	EXPECT_FALSE(kw_cancel(5)) << "a never-queued item";
	kw_gate(0);
	EXPECT_TRUE(kw_queue(w, 0));
	fx_run_until_idle(); // 0 runs and waits on its gate
	EXPECT_TRUE(kw_queue(w, 1));
	EXPECT_TRUE(kw_queue_delayed(w, 2, 5));

	bool queued = true, running = true;
	Task cancel([&] {
		EXPECT_TRUE(kw_cancel(1)) << "a queued item";
		EXPECT_TRUE(kw_cancel_delayed(2)) << "an item whose timer runs";
		running = kw_cancel(0);
	});
	fx_run_until_idle();
	EXPECT_FALSE(cancel.done) << "the cancel of a running item did not wait for it";
	queued = kw_queue(w, 0);
	EXPECT_FALSE(queued) << "queued while its cancel waits";
	kw_open(0);
	fx_run_until_idle();
	EXPECT_TRUE(cancel.done);
	EXPECT_FALSE(running) << "a running item is not pending";
	wf_advance(10);
	fx_run_until_idle();
	EXPECT_EQ(ran(), std::vector<int>({0})) << "a cancelled item ran";
	EXPECT_FALSE(kw_cancel_delayed(2)) << "an item cancelled already";
}

TEST_F(KthreadWorker, FlushesWaitForWhatWasQueuedOrRunning)
{
	Task idle([] { kw_flush_item(6, false); });
	fx_run_until_idle();
	EXPECT_TRUE(idle.done) << "flush of a never-queued item";

	kw_gate(0);
	EXPECT_TRUE(kw_queue(w, 0));
	EXPECT_TRUE(kw_queue(w, 1));
	std::vector<int> at_item_flush, at_worker_flush;
	Task item([&] {
		kw_flush_item(1, false);
		at_item_flush = ran();
	});
	Task running([&] { kw_flush_item(0, false); });
	fx_run_until_idle();
	EXPECT_FALSE(item.done) << "returned while the item before it ran";
	EXPECT_FALSE(running.done) << "returned while the item ran";
	EXPECT_TRUE(kw_queue(w, 2));
	Task worker([&] {
		kw_flush(w);
		at_worker_flush = ran();
	});
	kw_open(0);
	fx_run_until_idle();
	EXPECT_TRUE(item.done && running.done && worker.done);
	ASSERT_GE(at_item_flush.size(), 2u);
	EXPECT_EQ(at_item_flush[1], 1);
	EXPECT_EQ(at_worker_flush, std::vector<int>({0, 1, 2}));

	// An item waiting on its timer is neither queued nor running: nothing to wait for.
	EXPECT_TRUE(kw_queue_delayed(w, 3, 5));
	Task delayed([] { kw_flush_item(3, true); });
	fx_run_until_idle();
	EXPECT_TRUE(delayed.done) << "the flush of an item on its timer waits for ever";
	wf_advance(5);
	fx_run_until_idle();
	EXPECT_EQ(ran(), std::vector<int>({0, 1, 2, 3}));
}

TEST_F(KthreadWorker, DestructionRunsWhatIsQueuedAndEndsTheThread)
{
	std::string name = kw_thread_name(w);
	EXPECT_TRUE(kw_queue(w, 0));
	EXPECT_TRUE(kw_queue(w, 1));
	Task destroy([this] { kw_destroy(w); });
	fx_run_until_idle();
	EXPECT_TRUE(destroy.done);
	EXPECT_EQ(ran(), std::vector<int>({0, 1}));
	EXPECT_FALSE(wf_task_exists(name.c_str()));
	w = nullptr;
}

TEST_F(KthreadWorker, AFailedThreadCreationFreesTheWorker)
{
	long live = host_kmalloc_live();
	wf_fail_threads = true;
	kthread_worker *failed = kw_create(0, 99);
	wf_fail_threads = false;
	EXPECT_TRUE(is_err(failed));
	EXPECT_EQ(reinterpret_cast<long>(failed), -12);
	EXPECT_EQ(host_kmalloc_live(), live);
}

} // namespace
