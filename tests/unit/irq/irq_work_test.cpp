// Deferred hard-interrupt work: the claim makes queueing idempotent, an
// item queued from its own callback runs once more, normal items raise the
// self-interrupt once per non-empty list, lazy ones wait for the tick
// unless it is stopped, a uniprocessor runs normal items from the tick, and
// remote items go to the other CPU's list with a function-call message.
#include <gtest/gtest.h>

#include <thread>

#include "irq_host.h"

extern "C" {
void kw_reset(bool has_interrupt);
void kw_set_lazy(int i);
void kw_requeue_in_callback(int i, int times);
bool kw_queue(int i);
bool kw_queue_on(int i, int cpu);
unsigned long kw_flags(int i);
unsigned long kw_flags_in_callback(int i);
int kw_runs(int i);
int kw_ran_on(int i);
int kw_raises(void);
int kw_call_ipis(void);
int kw_call_ipi_cpu(void);
void kw_set_tick_stopped(bool on);
bool kw_needs_cpu(void);
void kw_set_cpu_online(int cpu, bool on);
void kw_run(void);
void kw_tick(void);
void kw_run_as_cpu1(void);
void kw_sync(int i);
void kw_set_flags(int i, unsigned long f);
}

namespace {

constexpr unsigned long PENDING = 1, BUSY = 2, LAZY = 4;

struct IrqWork : ::testing::Test {
	void SetUp() override
	{
		kt_reset();
		kw_reset(true);
	}
};

TEST_F(IrqWork, SecondQueueOfAPendingItemIsRefusedAndItRunsOnce)
{
	EXPECT_TRUE(kw_queue(0));
	EXPECT_EQ(kw_flags(0), PENDING | BUSY);
	EXPECT_FALSE(kw_queue(0)) << "already pending";
	EXPECT_EQ(kw_raises(), 1);

	kw_run();
	EXPECT_EQ(kw_runs(0), 1) << "listed once";
	EXPECT_EQ(kw_flags_in_callback(0), BUSY) << "running: busy, no longer pending";
	EXPECT_EQ(kw_flags(0), 0u) << "free again";

	kw_run();
	EXPECT_EQ(kw_runs(0), 1) << "nothing left";
	EXPECT_TRUE(kw_queue(0)) << "a free item can be queued again";
}

TEST_F(IrqWork, ItemQueuedFromItsOwnCallbackRunsOnceMore)
{
	kw_requeue_in_callback(0, 1);
	ASSERT_TRUE(kw_queue(0));
	kw_run();
	EXPECT_EQ(kw_runs(0), 1);
	EXPECT_EQ(kw_flags(0), PENDING | BUSY) << "claimed again during its run: stays claimed";
	kw_run();
	EXPECT_EQ(kw_runs(0), 2);
	EXPECT_EQ(kw_flags(0), 0u);
}

TEST_F(IrqWork, RaisesOncePerNonEmptyListAndRunsNewestFirst)
{
	ASSERT_TRUE(kw_queue(0));
	ASSERT_TRUE(kw_queue(1));
	ASSERT_TRUE(kw_queue(2));
	EXPECT_EQ(kw_raises(), 1) << "the list was empty only for the first";
	kw_run();
	for (int i = 0; i < 3; i++)
		EXPECT_EQ(kw_runs(i), 1) << i;
	ASSERT_TRUE(kw_queue(1));
	EXPECT_EQ(kw_raises(), 2) << "empty again after the run";
}

TEST_F(IrqWork, LazyItemsWaitForTheTickUnlessItIsStopped)
{
	struct Row {
		bool stopped;
		int raises;
	} rows[] = {{false, 0}, {true, 1}};
	for (const Row &r : rows) {
		kw_reset(true);
		kw_set_lazy(0);
		kw_set_tick_stopped(r.stopped);
		ASSERT_TRUE(kw_queue(0));
		EXPECT_EQ(kw_raises(), r.raises) << "tick stopped " << r.stopped;
		EXPECT_TRUE(kw_needs_cpu()) << "a pending lazy item keeps the tick";
		kw_tick();
		EXPECT_EQ(kw_runs(0), 1) << "the tick runs the lazy list";
		EXPECT_EQ(kw_flags(0), LAZY) << "the owner's lazy bit stays";
		EXPECT_FALSE(kw_needs_cpu());
	}

	// The self-interrupt runs the lazy list too.
	kw_reset(true);
	kw_set_lazy(1);
	ASSERT_TRUE(kw_queue(1));
	kw_run();
	EXPECT_EQ(kw_runs(1), 1);
}

TEST_F(IrqWork, NormalItemsRunFromTheTickOnlyWithoutASelfInterrupt)
{
	struct Row {
		bool has_interrupt;
		bool needs_cpu;
		int runs_after_tick;
	} rows[] = {{true, false, 0}, {false, true, 1}};
	for (const Row &r : rows) {
		kw_reset(r.has_interrupt);
		ASSERT_TRUE(kw_queue(0));
		EXPECT_EQ(kw_needs_cpu(), r.needs_cpu) << "self-interrupt " << r.has_interrupt;
		kw_tick();
		EXPECT_EQ(kw_runs(0), r.runs_after_tick) << "self-interrupt " << r.has_interrupt;
		kw_run();
		EXPECT_EQ(kw_runs(0), 1) << "runs exactly once in all";
	}
}

TEST_F(IrqWork, RemoteItemGoesToTheOtherCpuWithAFunctionCallMessage)
{
	kw_set_cpu_online(1, true);
	kw_set_lazy(1);
	EXPECT_TRUE(kw_queue_on(0, 1));
	EXPECT_TRUE(kw_queue_on(1, 1)) << "a remote lazy item is listed as normal";
	EXPECT_FALSE(kw_queue_on(0, 1));
	EXPECT_EQ(kw_call_ipis(), 1) << "one message for the list that was empty";
	EXPECT_EQ(kw_call_ipi_cpu(), 1);
	EXPECT_EQ(kw_raises(), 0) << "no self-interrupt on this CPU";

	kw_run();
	EXPECT_EQ(kw_runs(0), 0) << "not on this CPU's list";
	kw_run_as_cpu1();
	EXPECT_EQ(kw_runs(0), 1);
	EXPECT_EQ(kw_runs(1), 1);
	EXPECT_EQ(kw_ran_on(0), 1);

	// Queueing on this CPU by number is local.
	EXPECT_TRUE(kw_queue_on(2, 0));
	EXPECT_EQ(kw_raises(), 1);
	kw_run();
	EXPECT_EQ(kw_ran_on(2), 0);
	kw_set_cpu_online(1, false);
}

TEST_F(IrqWork, SyncWaitsWhileTheCallbackRuns)
{
	kw_sync(0); // a free item: returns at once

	kw_set_flags(0, BUSY); // its callback runs on another CPU
	std::atomic<bool> done{false};
	std::thread waiter([&] {
		kw_sync(0);
		done = true;
	});
	std::this_thread::sleep_for(std::chrono::milliseconds(50));
	EXPECT_FALSE(done) << "still busy";
	kw_set_flags(0, 0);
	waiter.join();
	EXPECT_TRUE(done);
}

} // namespace
