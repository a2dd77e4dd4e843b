// Wake-up, wake queues, class order and the idle task, with the test's
// thread as CPU 0's idle task and kernel threads switched by the host
// stand-in of the context switch.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "host.h"
#include "sched_host.h"

// What the scheduler printed through the deferred path (it holds its locks then).
static std::string deferred_log;
extern "C" int printk_deferred(const char *fmt, ...)
{
	char buf[256];
	va_list args;
	va_start(args, fmt);
	int n = std::vsnprintf(buf, sizeof(buf), fmt, args);
	va_end(args);
	deferred_log += buf;
	return n;
}

namespace {

class Sched : public ::testing::Test {
protected:
	void SetUp() override { fx_boot(2); }
};

TEST_F(Sched, BootThreadBecomesIdleTaskOfCpu0)
{
	EXPECT_STREQ(fx_current_comm(), "swapper/0");
	EXPECT_TRUE(fx_current_is_idle());
	EXPECT_EQ(idle_cpu(0), 1);
	// Nothing runnable: a pass of the loop picks the idle task again.
	EXPECT_EQ(fx_run_until_idle(), 0);
	fx_yield();
	EXPECT_TRUE(fx_current_is_idle());
}

TEST_F(Sched, StateMaskDecidesWhoIsWoken)
{
	struct Row {
		long state;
		unsigned mask;
		int woken;
		long after;
	} rows[] = {
		{ST_SLEEP, ST_NORMAL, 1, ST_RUN},
		{ST_DEEP, ST_NORMAL, 1, ST_RUN},
		{ST_DEEP, ST_SLEEP, 0, ST_DEEP}, // interruptible-only wake-up
		{ST_KILLABLE | ST_DEEP, ST_NORMAL, 1, ST_RUN},
		{ST_NEW, ST_NORMAL, 0, ST_NEW}, // forked, not yet started
		{ST_STOPPED, ST_NORMAL, 0, ST_STOPPED},
		{ST_STOPPED, ST_STOPPED, 1, ST_RUN},
		{ST_RUN, ST_NORMAL, 0, ST_RUN},
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(std::to_string(r.state) + " mask " + std::to_string(r.mask));
		fx_make_sleeper(1, 0, r.state);
		EXPECT_EQ(fx_wake(1, r.mask), r.woken);
		EXPECT_EQ(fx_state(1), r.after);
		EXPECT_EQ(fx_on_rq(1), r.woken);
		EXPECT_EQ(fx_nr_running(0), (unsigned)r.woken);
		fx_unqueue_slot(1, ST_RUN);
	}
}

TEST_F(Sched, WakingAStillQueuedSleeperOnlyResetsItsState)
{
	fx_make_sleeper(1, 0, ST_SLEEP);
	ASSERT_EQ(fx_wake(1, ST_NORMAL), 1);
	ASSERT_EQ(fx_nr_running(0), 1u);
	// It sets a sleep state again but has not been dequeued yet.
	fx_set_state(1, ST_SLEEP);
	EXPECT_EQ(fx_wake(1, ST_NORMAL), 1);
	EXPECT_EQ(fx_state(1), ST_RUN);
	EXPECT_EQ(fx_nr_running(0), 1u);
	fx_unqueue_slot(1, ST_RUN);
}

TEST_F(Sched, TwoRacingWakersGiveExactlyOneSuccess)
{
	fx_make_idle_slot(2, 1); // CPU 1's idle task, current of the second thread
	fx_become_boot();
	int remote_wins = 0;
	for (int iter = 0; iter < 200; iter++) {
		fx_make_sleeper(1, 0, ST_SLEEP);
		std::atomic<int> go{0};
		int mine = -1, theirs = -1;
		std::thread other([&] {
			fx_become(2);
			go.fetch_add(1);
			while (go.load() < 2) {
			}
			theirs = fx_wake(1, ST_NORMAL);
		});
		while (go.load() < 1) {
		}
		go.fetch_add(1);
		mine = fx_wake(1, ST_NORMAL);
		other.join();
		ASSERT_EQ(mine + theirs, 1) << "iteration " << iter;
		remote_wins += theirs;
		// CPU 1 does not share a cache with CPU 0: its wake-up waits on
		// CPU 0's wake list until CPU 0 takes it.
		if (theirs)
			EXPECT_EQ(fx_state(1), ST_WAKING);
		sched_ttwu_pending();
		EXPECT_TRUE(fx_wake_list_empty(0));
		EXPECT_EQ(fx_state(1), ST_RUN);
		EXPECT_EQ(fx_nr_running(0), 1u);
		fx_unqueue_slot(1, ST_RUN);
	}
	EXPECT_EQ(fx_ipis(0), remote_wins);
}

TEST_F(Sched, RemoteWakeListSendsOneInterruptPerBatch)
{
	fx_make_idle_slot(2, 1);
	fx_become_boot();
	fx_make_sleeper(1, 0, ST_SLEEP);
	fx_make_sleeper(3, 0, ST_DEEP);
	std::thread cpu1([] {
		fx_become(2);
		EXPECT_EQ(fx_wake(1, ST_NORMAL), 1);
		EXPECT_EQ(fx_wake(3, ST_NORMAL), 1);
	});
	cpu1.join();
	EXPECT_EQ(fx_ipis(0), 1);
	EXPECT_EQ(fx_nr_running(0), 0u); // not activated until CPU 0 takes its list
	EXPECT_EQ(idle_cpu(0), 0);       // but CPU 0 is no longer idle
	sched_ttwu_pending();
	EXPECT_EQ(fx_nr_running(0), 2u);
	fx_unqueue_slot(1, ST_RUN);
	fx_unqueue_slot(3, ST_RUN);
}

TEST_F(Sched, WakeQueueTakesOneReferenceAndWakesOnce)
{
	fx_make_sleeper(1, 0, ST_SLEEP);
	fx_make_sleeper(3, 0, ST_SLEEP);
	fx_wake_q_twice(1, 3);
	EXPECT_EQ(fx_state(1), ST_RUN);
	EXPECT_EQ(fx_state(3), ST_RUN);
	EXPECT_EQ(fx_nr_running(0), 2u);
	EXPECT_EQ(fx_usage(1), 1);
	EXPECT_EQ(fx_usage(3), 1);
	EXPECT_EQ(fx_released, 0);
	fx_unqueue_slot(1, ST_RUN);
	fx_unqueue_slot(3, ST_RUN);
}

std::vector<std::string> trace;
completion *ping, *pong;

void player(void *arg)
{
	const char *me = static_cast<const char *>(arg);
	bool first = me[0] == 'A';
	for (int i = 0; i < 5; i++) {
		if (first) {
			trace.push_back(me);
			complete(pong);
			wait_for_completion(ping);
		} else {
			wait_for_completion(pong);
			trace.push_back(me);
			complete(ping);
		}
	}
	fx_exit();
}

TEST_F(Sched, KernelThreadsPingPongThroughCompletions)
{
	trace.clear();
	ping = fx_completion(0);
	pong = fx_completion(1);
	ASSERT_TRUE(fx_new_kthread(1, "B", player, const_cast<char *>("B"), 0));
	ASSERT_TRUE(fx_new_kthread(3, "A", player, const_cast<char *>("A"), 0));
	EXPECT_EQ(fx_run_until_idle(), 0);
	std::vector<std::string> want;
	for (int i = 0; i < 5; i++) {
		want.push_back("A");
		want.push_back("B");
	}
	EXPECT_EQ(trace, want);
	EXPECT_EQ(fx_state(1), ST_DEAD);
	EXPECT_EQ(fx_state(3), ST_DEAD);
	EXPECT_EQ(fx_released, 2); // the switch after each last one drops it
	EXPECT_TRUE(fx_current_is_idle());
}

void note_and_exit(void *arg)
{
	trace.push_back(static_cast<const char *>(arg));
	fx_exit();
}

TEST_F(Sched, StopperRunsBeforeQueuedFairTasks)
{
	trace.clear();
	ASSERT_TRUE(fx_new_kthread(1, "fair", note_and_exit, const_cast<char *>("fair"), -20));
	ASSERT_TRUE(fx_new_stopper(3, note_and_exit, const_cast<char *>("stop")));
	EXPECT_EQ(fx_nr_running(0), 2u);
	EXPECT_EQ(fx_run_until_idle(), 0);
	EXPECT_EQ(trace, (std::vector<std::string>{"stop", "fair"}));
}

completion *resume;
int ins_while_registered, outs_while_registered;

void notified(void *)
{
	preempt_notifier_inc();
	fx_notifier_register();
	wait_for_completion(resume); // switched out once, then in once
	ins_while_registered = fx_notifier_in();
	outs_while_registered = fx_notifier_out();
	fx_notifier_unregister();
	preempt_notifier_dec();
	fx_exit();
}

TEST_F(Sched, PreemptNotifiersSeeEachSwitchOfTheirTask)
{
	resume = fx_completion(0);
	host_warnings_clear();
	ASSERT_TRUE(fx_new_kthread(1, "n", notified, nullptr, 0));
	fx_run_until_idle();
	complete(resume);
	fx_run_until_idle();
	EXPECT_EQ(outs_while_registered, 1);
	EXPECT_EQ(ins_while_registered, 1);
	EXPECT_EQ(host_warnings(), 0);
	// Registering while no user has switched them on warns.
	fx_notifier_register();
	EXPECT_EQ(host_warnings(), 1);
	fx_notifier_unregister();
}

TEST_F(Sched, NohzKickSparesTheCallingCpu)
{
	wake_up_nohz_cpu(0);
	EXPECT_EQ(fx_ipis(0), 0);
	EXPECT_FALSE(fx_need_resched(-1));
	fx_make_idle_slot(2, 1);
	fx_become_boot();
	wake_up_nohz_cpu(1);
	EXPECT_EQ(fx_ipis(1), 1);
	EXPECT_TRUE(fx_need_resched(2));
	wake_up_nohz_cpu(5); // offline: nothing
	EXPECT_EQ(fx_ipis(5), 0);
}

bool tick_tested;
bool resched_after_short_run, resched_after_long_run;

void ticker(void *)
{
	if (!tick_tested) {
		tick_tested = true;
		int me = fx_current_slot();
		// Two nice-0 tasks: the ideal slice is half the 6 ms latency.
		fx_clock += 500000; // below the 0.75 ms minimum granularity
		scheduler_tick();
		resched_after_short_run = fx_need_resched(me);
		fx_clock += 3000000; // now 3.5 ms: past the 3 ms slice
		scheduler_tick();
		resched_after_long_run = fx_need_resched(me);
	}
	fx_exit();
}

TEST_F(Sched, TickPreemptsOnlyAfterTheSlice)
{
	tick_tested = false;
	ASSERT_TRUE(fx_new_kthread(1, "t1", ticker, nullptr, 0));
	ASSERT_TRUE(fx_new_kthread(3, "t2", ticker, nullptr, 0));
	EXPECT_EQ(fx_run_until_idle(), 0);
	EXPECT_TRUE(tick_tested);
	EXPECT_FALSE(resched_after_short_run);
	EXPECT_TRUE(resched_after_long_run);
}

// A task whose only CPU is down is woken on another one with every CPU
// allowed. Only a user process is told, through the deferred path (the
// waker holds pi_lock), and within the shared rate limit of 10 messages.
TEST_F(Sched, FallbackCpuReportsOnlyUserProcessesWithinTheRateLimit)
{
	fx_boot(1);
	fx_printk_ratelimit_reset();
	deferred_log.clear();
	host_log_clear();

	fx_make_stranded(1, 1, false);
	EXPECT_EQ(fx_wake(1, ST_NORMAL), 1);
	EXPECT_EQ(fx_task_cpu(1), 0);
	EXPECT_GT(fx_nr_cpus_allowed(1), 1);
	EXPECT_EQ(deferred_log, "");
	fx_unqueue_slot(1, ST_SLEEP);

	for (int i = 0; i < 12; i++) {
		fx_make_stranded(2, 1, true);
		EXPECT_EQ(fx_wake(2, ST_NORMAL), 1);
		EXPECT_EQ(fx_task_cpu(2), 0);
		fx_unqueue_slot(2, ST_SLEEP);
	}
	std::string line = "process 102 (user) no longer affine to cpu1\n", ten;
	for (int i = 0; i < 10; i++)
		ten += line;
	EXPECT_EQ(deferred_log, ten);
	EXPECT_EQ(host_log().find("no longer affine"), std::string::npos);
}

} // namespace
