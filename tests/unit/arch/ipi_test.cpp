// Inter-processor messages: the first registered sender stays, each sender
// names its message and targets, a received message is counted and
// dispatched on its CPU, and unknown ones are reported.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host.h"

struct cpumask;
struct pt_regs;
extern "C" {
void set_smp_cross_call(void (*fn)(const cpumask *, unsigned int));
void smp_send_reschedule(int cpu);
void arch_send_call_function_single_ipi(int cpu);
void handle_IPI(int ipinr, pt_regs *regs);
int register_ipi_completion(void *completion, int cpu);
unsigned long long smp_irq_stat_cpu(unsigned int cpu);
void smp_send_stop(void);
int setup_profiling_timer(unsigned int multiplier);
void set_cpu_online(unsigned int cpu, bool online);

unsigned int fixture_ipi_count(int cpu, int ipi);
int fixture_scheduler_ipis(void);
int fixture_completions(void);
int fixture_irq_depth(void);
pt_regs *fixture_irq_regs(void);
int fixture_irq_work_runs(void);
int fixture_irq_work_depth(void);
int fixture_call_function_runs(void);
int fixture_call_function_depth(void);
int fixture_broadcasts(void);
int fixture_backtraces(void);
void arch_irq_work_raise(void);
}

namespace {

struct Sent {
	unsigned long mask;
	unsigned int ipi;
	bool operator==(const Sent &) const = default;
};
std::vector<Sent> sent, sent_second;

void sender(const cpumask *mask, unsigned int ipi)
{
	sent.push_back({*reinterpret_cast<const unsigned long *>(mask), ipi});
}
void second_sender(const cpumask *mask, unsigned int ipi)
{
	sent_second.push_back({*reinterpret_cast<const unsigned long *>(mask), ipi});
}

// First in the file: no controller has registered its sender yet.
TEST(Ipi, AMessageBeforeAnySenderIsDroppedWithAWarning)
{
	host_log_clear();
	smp_send_reschedule(1);
	EXPECT_NE(host_log().find("sent before an interrupt controller"), std::string::npos);
	EXPECT_TRUE(sent.empty());
}

TEST(Ipi, SendersNameTheirMessageThroughTheFirstRegisteredRoutine)
{
	set_smp_cross_call(sender);
	set_smp_cross_call(second_sender);
	smp_send_reschedule(1);
	arch_send_call_function_single_ipi(3);
	EXPECT_EQ(sent, (std::vector<Sent>{{1UL << 1, 2}, {1UL << 3, 3}}));
	EXPECT_TRUE(sent_second.empty());

	// Only this CPU is online: stopping the others sends nothing and prints nothing.
	sent.clear();
	set_cpu_online(0, true);
	host_log_clear();
	smp_send_stop();
	EXPECT_TRUE(sent.empty());
	EXPECT_EQ(host_log(), "");

	EXPECT_EQ(setup_profiling_timer(1), -22);
}

TEST(Ipi, ReceivedMessagesAreCountedAndDispatched)
{
	pt_regs *regs = reinterpret_cast<pt_regs *>(0x1000);

	handle_IPI(0, regs);
	EXPECT_EQ(fixture_ipi_count(0, 0), 1u) << "a wake-up is only counted";

	handle_IPI(2, regs);
	EXPECT_EQ(fixture_scheduler_ipis(), 1);
	EXPECT_EQ(fixture_ipi_count(0, 2), 1u);

	int completion;
	EXPECT_EQ(register_ipi_completion(&completion, 0), 6);
	handle_IPI(6, regs);
	EXPECT_EQ(fixture_completions(), 1);
	EXPECT_EQ(fixture_irq_depth(), 0) << "entered and left interrupt context";
	EXPECT_EQ(smp_irq_stat_cpu(0), 3u);

	host_log_clear();
	handle_IPI(9, regs);
	EXPECT_NE(host_log().find("CPU0: Unknown IPI message 0x9"), std::string::npos);
	EXPECT_EQ(smp_irq_stat_cpu(0), 3u) << "unknown messages are not counted";
	EXPECT_EQ(fixture_irq_regs(), nullptr) << "the interrupted registers are restored";
}

TEST(Ipi, IrqWorkIsRaisedOnThisCpuAndRunsInInterruptContext)
{
	set_smp_cross_call(sender);
	sent.clear();
	arch_irq_work_raise();
	EXPECT_EQ(sent, (std::vector<Sent>{{1UL << 0, 5}})) << "message 5 to the raising CPU";

	int before = fixture_irq_work_runs();
	handle_IPI(5, nullptr);
	EXPECT_EQ(fixture_irq_work_runs(), before + 1);
	EXPECT_EQ(fixture_irq_work_depth(), 1) << "inside irq_enter/irq_exit";
	EXPECT_EQ(fixture_irq_depth(), 0);
}

TEST(Ipi, CallsBroadcastsAndBacktracesReachTheirReceivers)
{
	handle_IPI(3, nullptr);
	EXPECT_EQ(fixture_call_function_runs(), 1) << "the queued cross-CPU calls run";
	EXPECT_EQ(fixture_call_function_depth(), 1) << "inside irq_enter/irq_exit";
	handle_IPI(1, nullptr);
	EXPECT_EQ(fixture_broadcasts(), 1) << "a broadcast tick";

	unsigned long long counted = smp_irq_stat_cpu(0);
	handle_IPI(7, nullptr);
	EXPECT_EQ(fixture_backtraces(), 1);
	EXPECT_EQ(smp_irq_stat_cpu(0), counted) << "the backtrace request is not counted";
	EXPECT_EQ(fixture_irq_depth(), 0);
}

} // namespace
