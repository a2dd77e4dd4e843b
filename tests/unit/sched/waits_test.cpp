// Wait queues, completions, counting semaphores, simple wait queues and
// bit/variable waits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host.h"
#include "sched_host.h"

namespace {

std::vector<int> calls;
std::vector<int> flags_seen;

class Waits : public ::testing::Test {
protected:
	void SetUp() override
	{
		fx_boot(1);
		calls.clear();
		flags_seen.clear();
	}
};

int result_of_entry[256];

int record_wake(wait_queue_entry *e, unsigned mode, int wake_flags, void *key)
{
	int i = fx_entry_index(e);
	calls.push_back(i);
	flags_seen.push_back(wake_flags);
	return result_of_entry[i];
}

void fill(wait_queue_head *wq, int non_exclusive, int exclusive, int result)
{
	int n = 0;
	for (int i = 0; i < non_exclusive; i++, n++) {
		result_of_entry[n] = result;
		fx_entry(n, wq, false, record_wake);
	}
	for (int i = 0; i < exclusive; i++, n++) {
		result_of_entry[n] = result;
		fx_entry(n, wq, true, record_wake);
	}
}

TEST_F(Waits, ExclusiveBudget)
{
	struct Row {
		int nr;
		std::vector<int> want;
	} rows[] = {
		// Non-exclusive entries sit in front (the last added first).
		{1, {1, 0, 2}},
		{2, {1, 0, 2, 3}},
		{0, {1, 0, 2, 3, 4}}, // 0 never runs out
	};
	for (const Row &r : rows) {
		wait_queue_head *wq = fx_wq(0);
		calls.clear();
		fill(wq, 2, 3, 1);
		__wake_up(wq, ST_NORMAL, r.nr, nullptr);
		EXPECT_EQ(calls, r.want) << "nr " << r.nr;
	}
}

TEST_F(Waits, NegativeResultStopsTheWalkAndZeroDoesNotSpendBudget)
{
	wait_queue_head *wq = fx_wq(0);
	fill(wq, 0, 4, 0); // none of them wakes: the budget of 1 is not spent
	__wake_up(wq, ST_NORMAL, 1, nullptr);
	EXPECT_EQ(calls, (std::vector<int>{0, 1, 2, 3}));
	calls.clear();
	result_of_entry[1] = -1;
	__wake_up(wq, ST_NORMAL, 0, nullptr);
	EXPECT_EQ(calls, (std::vector<int>{0, 1}));
}

TEST_F(Waits, BookmarkSplitsLongWalksInto65EntryBatches)
{
	struct Row {
		int entries;
		std::vector<int> batches;
	} rows[] = {{200, {65, 65, 65, 5}}, {65, {65}}, {66, {65, 1}}};
	for (const Row &r : rows) {
		wait_queue_head *wq = fx_wq(0);
		fill(wq, r.entries, 0, 0);
		wait_queue_entry *bookmark = fx_bookmark();
		std::vector<int> batches;
		bool more;
		do {
			calls.clear();
			more = fx_wake_batch(wq, bookmark);
			batches.push_back((int)calls.size());
		} while (more && batches.size() < 10);
		EXPECT_EQ(batches, r.batches) << r.entries << " entries";
	}
}

TEST_F(Waits, OtherWakersSkipABookmark)
{
	wait_queue_head *wq = fx_wq(0);
	fill(wq, 70, 0, 0);
	wait_queue_entry *bookmark = fx_bookmark();
	ASSERT_TRUE(fx_wake_batch(wq, bookmark)); // left in the queue
	calls.clear();
	__wake_up(wq, ST_NORMAL, 0, nullptr); // a second waker walks past it
	EXPECT_EQ(calls.size(), 70u);
	EXPECT_EQ(fx_entry_flags(bookmark), (unsigned)WQE_BOOKMARK);
}

TEST_F(Waits, SyncWakeFlagOnlyForOneExclusive)
{
	wait_queue_head *wq = fx_wq(0);
	fill(wq, 1, 0, 1);
	__wake_up_sync_key(wq, ST_NORMAL, 1, nullptr);
	__wake_up_sync_key(wq, ST_NORMAL, 2, nullptr);
	__wake_up_sync_key(nullptr, ST_NORMAL, 1, nullptr); // no queue: nothing
	EXPECT_EQ(flags_seen, (std::vector<int>{1, 0}));
}

TEST_F(Waits, PrepareToWaitEventAndSignals)
{
	struct Row {
		long state;
		int sig;
		long ret;
	} rows[] = {
		{ST_SLEEP, 10, -ERESTARTSYS},
		{ST_DEEP, 10, 0},                        // deep sleeps ignore signals
		{ST_KILLABLE | ST_DEEP, 10, 0},          // killable: only the kill signal
		{ST_KILLABLE | ST_DEEP, 9, -ERESTARTSYS},
		{ST_SLEEP, 0, 0},
	};
	for (const Row &r : rows) {
		wait_queue_head *wq = fx_wq(0);
		wait_queue_entry *e = fx_raw_entry(0);
		init_wait_entry(e, 0);
		fx_signal_slot(-1, 0);
		fx_signal_slot(-1, r.sig);
		EXPECT_EQ(prepare_to_wait_event(wq, e, (int)r.state), r.ret) << r.state << "/" << r.sig;
		EXPECT_EQ(fx_wq_active(wq), r.ret == 0);
		finish_wait(wq, e);
		EXPECT_FALSE(fx_wq_active(wq));
		fx_signal_slot(-1, 0);
	}
}

TEST_F(Waits, PrepareToWaitQueuesOnce)
{
	wait_queue_head *wq = fx_wq(0);
	wait_queue_entry *e = fx_raw_entry(0);
	init_wait_entry(e, 0);
	prepare_to_wait(wq, e, ST_DEEP);
	prepare_to_wait(wq, e, ST_SLEEP);
	calls.clear();
	finish_wait(wq, e);
	EXPECT_FALSE(fx_wq_active(wq));
}

TEST_F(Waits, WaitWokenReturnsAtOnceForAMarkedEntry)
{
	unsigned int flags = ~0u;
	EXPECT_EQ(fx_wait_woken_marked(77, &flags), 77);
	EXPECT_EQ(flags & WQE_WOKEN, 0u);
}

TEST_F(Waits, PollFreeWarnsWhenWaitersStayQueued)
{
	wait_queue_head *wq = fx_wq(0);
	fill(wq, 1, 0, 0); // a waiter whose wake function does not unlink it
	host_warnings_clear();
	__wake_up_pollfree(wq);
	EXPECT_EQ(flags_seen.size(), 1u);
	EXPECT_EQ(host_warnings(), 1);
	fx_entry_remove(wq, fx_raw_entry(0));
	host_warnings_clear();
	__wake_up_pollfree(wq); // empty now: no warning
	EXPECT_EQ(host_warnings(), 0);
}

TEST_F(Waits, CompletionCountsAndSaturates)
{
	completion *x = fx_completion(0);
	EXPECT_FALSE(try_wait_for_completion(x));
	EXPECT_FALSE(completion_done(x));
	complete(x);
	complete(x);
	EXPECT_TRUE(completion_done(x)); // consumes nothing
	EXPECT_EQ(fx_done(x), 2u);
	wait_for_completion(x); // both return at once
	EXPECT_EQ(wait_for_completion_timeout(x, 0), 1u); // a present event wins over a 0 timeout
	EXPECT_FALSE(try_wait_for_completion(x));

	complete_all(x);
	EXPECT_EQ(fx_done(x), 0xffffffffu);
	complete(x);
	EXPECT_EQ(fx_done(x), 0xffffffffu);
	EXPECT_TRUE(try_wait_for_completion(x));
	wait_for_completion(x);
	EXPECT_EQ(fx_done(x), 0xffffffffu);
}

TEST_F(Waits, InterruptedCompletionWaitConsumesNothing)
{
	completion *x = fx_completion(0);
	fx_signal_slot(-1, 10);
	EXPECT_EQ(wait_for_completion_interruptible(x), -ERESTARTSYS);
	EXPECT_FALSE(fx_completion_waiters(x));
	complete(x);
	EXPECT_EQ(wait_for_completion_interruptible(x), 0); // an event beats the signal
	EXPECT_EQ(fx_done(x), 0u);
	fx_signal_slot(-1, 0);
}

std::vector<std::string> order;
completion *shared;
semaphore *sem;

void complete_waiter(void *arg)
{
	wait_for_completion(shared);
	order.push_back(static_cast<const char *>(arg));
	fx_exit();
}

TEST_F(Waits, CompleteWakesTheFirstWaiterAndCompleteAllTheRest)
{
	order.clear();
	shared = fx_completion(0);
	// Each runs (and queues) before the next is made, so they queue in order.
	ASSERT_TRUE(fx_new_kthread(1, "w1", complete_waiter, const_cast<char *>("w1"), 0));
	fx_run_until_idle();
	ASSERT_TRUE(fx_new_kthread(2, "w2", complete_waiter, const_cast<char *>("w2"), 0));
	fx_run_until_idle();
	ASSERT_TRUE(fx_new_kthread(3, "w3", complete_waiter, const_cast<char *>("w3"), 0));
	fx_run_until_idle();
	ASSERT_TRUE(order.empty());
	complete(shared);
	fx_run_until_idle();
	EXPECT_EQ(order, (std::vector<std::string>{"w1"}));
	complete_all(shared);
	fx_run_until_idle();
	EXPECT_EQ(order, (std::vector<std::string>{"w1", "w2", "w3"}));
	EXPECT_EQ(fx_done(shared), 0xffffffffu);
}

int killable_result = 1;
void killable_waiter(void *)
{
	killable_result = wait_for_completion_killable(shared);
	fx_exit();
}

TEST_F(Waits, KillableWaitSleepsThroughOrdinarySignals)
{
	shared = fx_completion(0);
	killable_result = 1;
	ASSERT_TRUE(fx_new_kthread(1, "k", killable_waiter, nullptr, 0));
	fx_run_until_idle();
	fx_signal_slot(1, 10);
	EXPECT_EQ(wake_up_process(fx_task(1)), 1);
	fx_run_until_idle();
	EXPECT_EQ(killable_result, 1); // still waiting
	fx_signal_slot(1, 9);
	wake_up_process(fx_task(1));
	fx_run_until_idle();
	EXPECT_EQ(killable_result, -ERESTARTSYS);
	EXPECT_FALSE(fx_completion_waiters(shared));
}

TEST_F(Waits, DownTrylockHasTheInvertedSense)
{
	struct Row {
		int count, ret;
		unsigned after;
	} rows[] = {{0, 1, 0}, {1, 0, 0}, {2, 0, 1}};
	for (const Row &r : rows) {
		semaphore *s = fx_sem(0, r.count);
		EXPECT_EQ(down_trylock(s), r.ret) << r.count;
		EXPECT_EQ(fx_sem_count(s), r.after);
	}
}

TEST_F(Waits, SemaphoreFailuresDoNotSleepOrQueue)
{
	semaphore *s = fx_sem(0, 0);
	EXPECT_EQ(down_timeout(s, 0), -ETIME);
	fx_signal_slot(-1, 10);
	EXPECT_EQ(down_interruptible(s), -EINTR);
	EXPECT_FALSE(fx_sem_waiters(s));
	up(s);
	EXPECT_EQ(fx_sem_count(s), 1u);
	EXPECT_EQ(down_interruptible(s), 0); // a free unit is taken whatever the signal
	fx_signal_slot(-1, 0);
}

void sem_waiter(void *arg)
{
	down(sem);
	order.push_back(static_cast<const char *>(arg));
	fx_exit();
}

TEST_F(Waits, UpHandsTheUnitToTheFirstWaiter)
{
	order.clear();
	sem = fx_sem(0, 0);
	ASSERT_TRUE(fx_new_kthread(1, "s1", sem_waiter, const_cast<char *>("s1"), 0));
	fx_run_until_idle();
	ASSERT_TRUE(fx_new_kthread(2, "s2", sem_waiter, const_cast<char *>("s2"), 0));
	fx_run_until_idle();
	up(sem);
	EXPECT_EQ(fx_sem_count(sem), 0u); // handed over, not counted
	fx_run_until_idle();
	EXPECT_EQ(order, (std::vector<std::string>{"s1"}));
	EXPECT_TRUE(fx_sem_waiters(sem));
	up(sem);
	fx_run_until_idle();
	EXPECT_EQ(order, (std::vector<std::string>{"s1", "s2"}));
	up(sem);
	EXPECT_EQ(fx_sem_count(sem), 1u);
}

swait_queue_head *swq;
int swait_woken[4];

void swaiter(void *arg)
{
	int id = *static_cast<const int *>(arg);
	fx_swait(swq);
	swait_woken[id] = 1;
	fx_exit();
}

TEST_F(Waits, SimpleWaitQueueWakesFirstOrAll)
{
	swq = fx_swq(0);
	for (int &w : swait_woken)
		w = 0;
	swake_up_one(swq); // empty queue: nothing
	static const int ids[3] = {1, 2, 3};
	for (int i = 0; i < 3; i++) {
		ASSERT_TRUE(fx_new_kthread(ids[i], "sw", swaiter, const_cast<int *>(&ids[i]), 0));
		fx_run_until_idle();
	}
	swake_up_one(swq);
	fx_run_until_idle();
	EXPECT_EQ(swait_woken[1] + swait_woken[2] + swait_woken[3], 1);
	EXPECT_EQ(swait_woken[1], 1); // the first to queue
	swake_up_all(swq);
	fx_run_until_idle();
	EXPECT_EQ(swait_woken[2] + swait_woken[3], 2);
}

unsigned long words[4096];
int bit_done[4];
unsigned long *bit_word[4];

void bit_waiter(void *arg)
{
	int i = *static_cast<const int *>(arg);
	int r = out_of_line_wait_on_bit(bit_word[i], 0, bit_wait, ST_DEEP);
	bit_done[i] = r == 0 ? 1 : r;
	fx_exit();
}

int action_calls;
int count_action(wait_bit_key *, int) { return ++action_calls, 0; }
int clear_and_interrupt(wait_bit_key *key, int)
{
	*static_cast<unsigned long *>(key->flags) &= ~1UL;
	return -EINTR;
}

TEST_F(Waits, BitWakeUpWakesOnlyItsOwnKeyOnASharedQueue)
{
	// Two words whose bit 0 hashes to the same queue.
	int other = 0;
	for (int j = 1; j < 4096 && !other; j++)
		if (bit_waitqueue(&words[j], 0) == bit_waitqueue(&words[0], 0))
			other = j;
	ASSERT_NE(other, 0);
	bit_word[1] = &words[0];
	bit_word[2] = &words[other];
	words[0] = words[other] = 1;
	bit_done[1] = bit_done[2] = 0;
	static const int ids[2] = {1, 2};
	ASSERT_TRUE(fx_new_kthread(1, "b1", bit_waiter, const_cast<int *>(&ids[0]), 0));
	ASSERT_TRUE(fx_new_kthread(2, "b2", bit_waiter, const_cast<int *>(&ids[1]), 0));
	fx_run_until_idle();
	words[other] = 0;
	wake_up_bit(&words[other], 0);
	fx_run_until_idle();
	EXPECT_EQ(bit_done[2], 1);
	EXPECT_EQ(bit_done[1], 0); // same queue, other key: still asleep
	words[0] = 0;
	wake_up_bit(&words[0], 0);
	fx_run_until_idle();
	EXPECT_EQ(bit_done[1], 1);
}

TEST_F(Waits, WaitOnBitEdges)
{
	unsigned long word = 0;
	action_calls = 0;
	// Already clear: no action, nothing left queued.
	EXPECT_EQ(out_of_line_wait_on_bit(&word, 0, count_action, ST_DEEP), 0);
	EXPECT_EQ(action_calls, 0);
	EXPECT_FALSE(fx_wq_active(bit_waitqueue(&word, 0)));
	// The lock form owns the bit when it finds it clear, whatever the action said.
	word = 1;
	EXPECT_EQ(out_of_line_wait_on_bit_lock(&word, 0, clear_and_interrupt, ST_SLEEP), 0);
	EXPECT_EQ(word, 1UL);
	EXPECT_FALSE(fx_wq_active(bit_waitqueue(&word, 0)));
	// A deadline that is now: no sleep.
	jiffies = 5000;
	wait_bit_key key = {&word, 0, 5000};
	EXPECT_EQ(bit_wait_timeout(&key, ST_DEEP), -EAGAIN);
	// A deep sleep never reports -EINTR, even with a signal pending.
	fx_signal_slot(-1, 10);
	EXPECT_EQ(fx_bit_wait_after_wakeup(ST_DEEP), 0);
	EXPECT_EQ(fx_bit_wait_after_wakeup(ST_SLEEP), -EINTR);
	fx_signal_slot(-1, 0);
}

int var_value;
int var_done;
void var_waiter(void *)
{
	fx_wait_var(&var_value, &var_value);
	var_done = 1;
	fx_exit();
}
int var_bit_done;
void var_bit_waiter(void *)
{
	int r = out_of_line_wait_on_bit(bit_word[3], 0, bit_wait, ST_DEEP);
	var_bit_done = r == 0 ? 1 : r;
	fx_exit();
}

TEST_F(Waits, WakeUpVarWakesOnlyVariableWaiters)
{
	// A word whose bit-0 queue is the queue of its own address as a variable.
	unsigned long *w = nullptr;
	for (int j = 0; j < 4096 && !w; j++)
		if (bit_waitqueue(&words[j], 0) == __var_waitqueue(&words[j]))
			w = &words[j];
	if (!w)
		GTEST_SKIP() << "no word shares its bit and variable queue";
	*w = 1;
	bit_word[3] = w;
	var_bit_done = 0;
	ASSERT_TRUE(fx_new_kthread(1, "vb", var_bit_waiter, nullptr, 0));
	fx_run_until_idle();
	wake_up_var(w);
	fx_run_until_idle();
	EXPECT_EQ(var_bit_done, 0); // same address and queue, but a bit waiter
	*w = 0;
	wake_up_bit(w, 0);
	fx_run_until_idle();
	EXPECT_EQ(var_bit_done, 1);

	var_value = 0;
	var_done = 0;
	ASSERT_TRUE(fx_new_kthread(2, "v", var_waiter, nullptr, 0));
	fx_run_until_idle();
	var_value = 1;
	wake_up_var(&var_value);
	fx_run_until_idle();
	EXPECT_EQ(var_done, 1);
}

} // namespace
