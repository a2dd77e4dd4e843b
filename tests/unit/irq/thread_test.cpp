// Threaded interrupt handlers over kernel threads that are host threads:
// creation with name, priority and readiness, the one-shot protocol over
// several threads, a shared line with a plain and a threaded action, waking
// from the hard handler and by dev_id, synchronize_irq waiting for a
// running thread, the last run at stop, forced threading and the handling
// of a thread that exits while its action is installed.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "irq_host.h"

extern "C" {
void kd_set_live(bool on);
void kd_fail_next_create(void);
int kd_threads_made(void);
const char *kd_comm(int i);
int kd_policy(int i);
int kd_prio(int i);
int kd_usage(int i);
bool kd_exited(int i);
bool kd_has_exit_hook(int i);
int kd_allowed_calls(int i);

void th_reset(void);
void th_set_hard_ret(int i, int ret);
void th_set_thread_ret(int i, int ret);
void th_gate(int i, bool closed);
int th_entered(int i);
int th_done(int i);
int th_ran_in(int i);
void th_exit_in_thread(int i);
void th_set_forced(bool on);
int th_request(unsigned int irq, int i, bool hard, bool threaded, unsigned long flags);
int th_thread(unsigned int irq, int i, bool secondary);
unsigned long th_thread_flags(unsigned int irq, int i);
unsigned int th_threads_handled(unsigned int irq);
int th_threads_active(unsigned int irq);
void th_synchronize(unsigned int irq);
void th_wake_thread(unsigned int irq, int i);
bool th_free(unsigned int irq, int i);
bool th_run(unsigned int irq, int i, bool secondary);
}

namespace {

constexpr unsigned long IRQ_REQ_PERCPU = 0x400, IRQ_REQ_NO_THREAD = 0x10000;
constexpr unsigned long IRQTF_RUNTHREAD = 1, IRQTF_READY = 1 << 4;
constexpr int POLICY_FIFO = 1;

// Waits up to two seconds for cond; the threads run on their own.
bool eventually(const std::function<bool()> &cond)
{
	for (int i = 0; i < 2000; i++) {
		if (cond())
			return true;
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	return cond();
}

struct Threads : ::testing::Test {
	void SetUp() override
	{
		kt_reset();
		th_reset();
	}
	void TearDown() override { th_reset(); }
};

TEST_F(Threads, RequestCreatesAReadyFifoThreadAndFreeStopsIt)
{
	int irq = kt_line(KT_LEVEL, 0, false, false);
	int before = kd_threads_made();

	ASSERT_EQ(th_request(irq, 0, false, true, IRQ_REQ_ONESHOT), 0);
	int t = th_thread(irq, 0, false);
	ASSERT_EQ(t, before) << "one thread for the action";
	EXPECT_EQ(kd_threads_made(), before + 1);
	EXPECT_EQ(std::string(kd_comm(t)), "irq/" + std::to_string(irq) + "-kt");
	EXPECT_EQ(kd_policy(t), POLICY_FIFO);
	EXPECT_EQ(kd_prio(t), 50);
	EXPECT_TRUE(th_thread_flags(irq, 0) & IRQTF_READY) << "the request returns once the thread runs";
	EXPECT_TRUE(kd_has_exit_hook(t));
	EXPECT_EQ(kd_allowed_calls(t), 1) << "moved to the line's CPUs before handling anything";
	EXPECT_EQ(kd_usage(t), 2) << "the action holds a reference";

	EXPECT_TRUE(th_free(irq, 0));
	EXPECT_TRUE(kd_exited(t));
	EXPECT_FALSE(kd_has_exit_hook(t)) << "a stopped thread cancels its exit hook";
	EXPECT_EQ(kd_usage(t), 1) << "reference dropped after the stop";
}

TEST_F(Threads, ThreadCreationFailureFailsTheRequest)
{
	int irq = kt_line(KT_LEVEL, 0, false, false);

	kd_fail_next_create();
	EXPECT_EQ(th_request(irq, 0, false, true, IRQ_REQ_ONESHOT), E_NOMEM);
	EXPECT_FALSE(th_free(irq, 0)) << "nothing installed";
}


TEST_F(Threads, OneshotLineStaysMaskedUntilTheLastWokenThreadFinished)
{
	int irq = kt_line(KT_LEVEL, 0, false, false);
	kd_set_live(true);
	for (int i : {0, 1})
		ASSERT_EQ(th_request(irq, i, true, true, IRQ_REQ_SHARED | IRQ_REQ_ONESHOT), 0) << i;
	th_gate(0, true);
	th_gate(1, true);
	kt_log_clear();

	kt_fire(irq);
	ASSERT_TRUE(eventually([] { return th_entered(0) == 1 && th_entered(1) == 1; }));
	EXPECT_EQ(std::string(kt_log()), "mask ack H0 H1") << "both woken, line left masked";
	EXPECT_EQ(th_threads_active(irq), 2);

	th_gate(0, false);
	ASSERT_TRUE(eventually([&] { return th_threads_active(irq) == 1; }));
	EXPECT_EQ(std::string(kt_log()), "mask ack H0 H1 T0") << "one thread still runs: still masked";
	EXPECT_NE(kt_oneshot(irq), 0ul);

	th_gate(1, false);
	th_synchronize(irq);
	EXPECT_EQ(std::string(kt_log()), "mask ack H0 H1 T0 T1 unmask") << "the second finisher unmasks";
	EXPECT_EQ(kt_oneshot(irq), 0ul);
	EXPECT_EQ(th_threads_handled(irq), 2u);
	for (int i : {0, 1})
		EXPECT_TRUE(th_free(irq, i));
}

TEST_F(Threads, SharedLineWithAPlainAndAThreadedAction)
{
	int irq = kt_line(KT_FASTEOI, 0, false, false);
	kd_set_live(true);
	th_set_hard_ret(0, IRQ_HANDLED);
	ASSERT_EQ(th_request(irq, 0, true, false, IRQ_REQ_SHARED), 0);
	ASSERT_EQ(th_request(irq, 1, true, true, IRQ_REQ_SHARED), 0);
	EXPECT_EQ(th_thread(irq, 0, false), -1) << "the plain action has no thread";
	int t = th_thread(irq, 1, false);
	ASSERT_GE(t, 0);
	th_gate(1, true);
	kt_log_clear();

	kt_fire(irq);
	EXPECT_EQ(std::string(kt_log()), "H0 H1 eoi") << "both hard handlers, the end of interrupt";
	th_gate(1, false);
	th_synchronize(irq);
	EXPECT_EQ(std::string(kt_log()), "H0 H1 eoi T1") << "then the woken thread";
	EXPECT_EQ(th_ran_in(1), t) << "the thread function runs in the action's thread";
	EXPECT_EQ(th_threads_active(irq), 0);
	EXPECT_TRUE(th_free(irq, 0));
	EXPECT_TRUE(th_free(irq, 1));
}

TEST_F(Threads, HandlerResultsAndWhatTheThreadCounts)
{
	struct Row {
		int hard_ret, thread_ret;
		int thread_runs;
		unsigned int handled;
	} rows[] = {
		{IRQ_WAKE_THREAD, IRQ_HANDLED, 1, 1},
		{IRQ_WAKE_THREAD, IRQ_NONE, 1, 0},
		{IRQ_HANDLED, IRQ_HANDLED, 0, 0}, // the hard handler finished the work itself
	};
	for (const Row &r : rows) {
		int irq = kt_line(KT_EDGE, 0, false, false);
		th_reset();
		kd_set_live(true);
		th_set_hard_ret(0, r.hard_ret);
		th_set_thread_ret(0, r.thread_ret);
		ASSERT_EQ(th_request(irq, 0, true, true, 0), 0);
		kt_fire(irq);
		th_synchronize(irq);
		EXPECT_EQ(th_done(0), r.thread_runs) << "hard " << r.hard_ret << " thread " << r.thread_ret;
		EXPECT_EQ(th_threads_handled(irq), r.handled) << "hard " << r.hard_ret << " thread " << r.thread_ret;
		EXPECT_TRUE(th_free(irq, 0));
	}
}

TEST_F(Threads, WakeByDevIdWakesOnlyTheMatchingAction)
{
	int irq = kt_line(KT_EDGE, 0, false, false);
	ASSERT_EQ(th_request(irq, 0, true, true, IRQ_REQ_SHARED), 0);
	ASSERT_EQ(th_request(irq, 1, true, true, IRQ_REQ_SHARED), 0);

	th_wake_thread(irq, 3); // no action has it
	EXPECT_FALSE(th_thread_flags(irq, 0) & IRQTF_RUNTHREAD);
	EXPECT_FALSE(th_thread_flags(irq, 1) & IRQTF_RUNTHREAD);
	EXPECT_EQ(th_threads_active(irq), 0);

	th_wake_thread(irq, 1);
	EXPECT_FALSE(th_thread_flags(irq, 0) & IRQTF_RUNTHREAD);
	EXPECT_TRUE(th_thread_flags(irq, 1) & IRQTF_RUNTHREAD);
	EXPECT_EQ(th_threads_active(irq), 1);
	th_wake_thread(irq, 1);
	EXPECT_EQ(th_threads_active(irq), 1) << "a second wake of a woken thread counts once";
	EXPECT_TRUE(th_run(irq, 1, false));
	EXPECT_EQ(th_done(1), 1);
	EXPECT_EQ(th_done(0), 0);
	EXPECT_TRUE(th_free(irq, 0));
	EXPECT_TRUE(th_free(irq, 1));
}

TEST_F(Threads, SynchronizeWaitsForARunningThread)
{
	int irq = kt_line(KT_EDGE, 0, false, false);
	kd_set_live(true);
	ASSERT_EQ(th_request(irq, 0, true, true, 0), 0);
	th_gate(0, true);
	kt_fire(irq);
	ASSERT_TRUE(eventually([] { return th_entered(0) == 1; }));

	std::atomic<bool> opened{false};
	std::thread opener([&] {
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
		opened = true;
		th_gate(0, false);
	});
	th_synchronize(irq);
	EXPECT_TRUE(opened) << "returned before the thread could finish";
	EXPECT_EQ(th_done(0), 1);
	opener.join();
	EXPECT_TRUE(th_free(irq, 0));
}

TEST_F(Threads, StopGivesAWokenThreadOneLastRun)
{
	int irq = kt_line(KT_EDGE, 0, false, false);
	ASSERT_EQ(th_request(irq, 0, true, true, 0), 0);
	int t = th_thread(irq, 0, false);
	kt_fire(irq); // stepped mode: woken, not yet run
	EXPECT_EQ(th_done(0), 0);
	EXPECT_TRUE(th_free(irq, 0));
	EXPECT_EQ(th_done(0), 1) << "the pending work ran before the thread stopped";
	EXPECT_TRUE(kd_exited(t));
}

TEST_F(Threads, ForcedThreadingRows)
{
	struct Row {
		const char *what;
		bool hard, threaded;
		unsigned long flags;
		int threads;           // threads made for the request
		bool hard_runs_at_once; // the driver's hard handler runs in the interrupt
	} rows[] = {
		{"hard handler only", true, false, 0, 1, false},
		{"hard handler and thread function", true, true, 0, 2, false},
		{"no-thread request", true, false, IRQ_REQ_NO_THREAD, 0, true},
		{"per-CPU request", true, false, IRQ_REQ_PERCPU, 0, true},
		{"one-shot threaded request", true, true, IRQ_REQ_ONESHOT, 1, true},
	};
	for (const Row &r : rows) {
		int irq = kt_line(KT_EDGE, 0, false, false);
		th_reset();
		th_set_forced(true);
		int before = kd_threads_made();
		ASSERT_EQ(th_request(irq, 0, r.hard, r.threaded, r.flags), 0) << r.what;
		EXPECT_EQ(kd_threads_made() - before, r.threads) << r.what;
		kt_log_clear();
		kt_fire(irq);
		EXPECT_EQ(std::string(kt_log()).find("H0") != std::string::npos, r.hard_runs_at_once) << r.what;
		if (r.threads && !r.hard_runs_at_once) {
			int t = th_thread(irq, 0, false);
			EXPECT_EQ(std::string(kd_comm(t)), "irq/" + std::to_string(irq) + "-kt") << r.what;
			EXPECT_EQ(kd_prio(t), 50) << r.what;
			EXPECT_TRUE(kt_istate(irq) & IRQS_ONESHOT) << r.what << ": forced actions are one-shot";
			ASSERT_TRUE(th_run(irq, 0, false)) << r.what;
			EXPECT_NE(std::string(kt_log()).find("H0"), std::string::npos) << r.what << ": in the thread";
		}
		if (r.threads == 2) {
			int s = th_thread(irq, 0, true);
			ASSERT_GE(s, 0) << r.what;
			EXPECT_EQ(std::string(kd_comm(s)), "irq/" + std::to_string(irq) + "-s-kt") << r.what;
			EXPECT_EQ(kd_prio(s), 49) << r.what;
			// The driver's hard handler asked for its thread: the secondary runs the thread function.
			EXPECT_EQ(th_done(0), 0);
			ASSERT_TRUE(th_run(irq, 0, true)) << r.what;
			EXPECT_EQ(th_done(0), 1) << r.what;
			EXPECT_EQ(th_threads_active(irq), 0) << r.what;
		}
		EXPECT_TRUE(th_free(irq, 0)) << r.what;
	}
}

TEST_F(Threads, ExitingThreadFinishesItsBookkeeping)
{
	int irq = kt_line(KT_LEVEL, 0, false, false);
	kd_set_live(true);
	ASSERT_EQ(th_request(irq, 0, false, true, IRQ_REQ_ONESHOT), 0);
	int t = th_thread(irq, 0, false);
	th_exit_in_thread(0);
	host_log_clear();
	kt_log_clear();

	// The thread function, woken once more during its run, exits before it returns.
	th_gate(0, true);
	kt_fire(irq);
	ASSERT_TRUE(eventually([] { return th_entered(0) == 1; }));
	th_wake_thread(irq, 0);
	th_gate(0, false);
	th_synchronize(irq);
	EXPECT_NE(host_log().find("genirq: exiting task \"" + std::string(kd_comm(t)) + "\" (" +
				  std::to_string(100 + t) + ") is an active IRQ thread (irq " + std::to_string(irq) + ")"),
		  std::string::npos)
		<< host_log();
	EXPECT_EQ(kt_oneshot(irq), 0ul) << "the line is not left masked";
	EXPECT_TRUE(std::string(kt_log()).find("unmask") != std::string::npos) << kt_log();
	EXPECT_TRUE(th_free(irq, 0));
}

} // namespace
