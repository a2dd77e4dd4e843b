// Interrupt polling: queueing once, the budget and the tick limit with
// re-raising, round robin, completion by the poll function, disabling while
// polled, and the move of a dead CPU's instances.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "counters.h"

struct list_head_t {
	list_head_t *next, *prev;
};
struct irq_poll;
typedef int(irq_poll_fn)(irq_poll *, int);
struct irq_poll {
	list_head_t list;
	unsigned long state;
	int weight;
	irq_poll_fn *poll;
};
struct softirq_action;

extern "C" {
extern uint64_t jiffies_64;
void irq_poll_init(irq_poll *iop, int weight, irq_poll_fn *poll_fn);
void irq_poll_sched(irq_poll *iop);
void irq_poll_complete(irq_poll *iop);
void irq_poll_disable(irq_poll *iop);
void irq_poll_enable(irq_poll *iop);
int irq_poll_cpu_dead(unsigned int cpu);
int irq_poll_setup(void);

// The softirq core, as far as these tests need it: the registered handler
// and the raises per CPU.
static void (*handlers[10])(softirq_action *);
static int raises[kCpus];
static unsigned current_cpu;
void open_softirq(int nr, void (*action)(softirq_action *)) { handlers[nr] = action; }
void __raise_softirq_irqoff(unsigned int nr) { raises[current_cpu] += nr == 5; }
void raise_softirq_irqoff(unsigned int nr) { __raise_softirq_irqoff(nr); }

// msleep: counts the sleeps and lets the test run "meanwhile" work.
static int sleeps;
static std::function<void()> while_asleep;
void msleep(unsigned int ms)
{
	sleeps++;
	if (while_asleep)
		while_asleep();
}
}

namespace {

constexpr int kIrqPoll = 5;

struct Inst {
	irq_poll iop;
	const char *name;
	std::function<int(Inst &, int)> behaviour;
};
std::vector<std::string> calls;

int poll_fn(irq_poll *iop, int budget)
{
	Inst *inst = reinterpret_cast<Inst *>(iop);
	calls.push_back(inst->name);
	return inst->behaviour(*inst, budget);
}

struct IrqPollTest : ::testing::Test {
	void SetUp() override
	{
		cpus_reset(0xff);
		for (auto &r : raises)
			r = 0;
		calls.clear();
		sleeps = 0;
		while_asleep = nullptr;
		current_cpu = 0;
		ASSERT_EQ(irq_poll_setup(), 0);
		ASSERT_NE(handlers[kIrqPoll], nullptr);
	}
	void run_softirq(unsigned cpu)
	{
		current_cpu = cpu;
		on_cpu(cpu, [] { handlers[kIrqPoll](nullptr); });
		current_cpu = 0;
	}
	void sched_on(unsigned cpu, Inst &inst)
	{
		current_cpu = cpu;
		on_cpu(cpu, [&] { irq_poll_sched(&inst.iop); });
		current_cpu = 0;
	}
	void init(Inst &inst, const char *name, int weight, std::function<int(Inst &, int)> b)
	{
		inst.name = name;
		inst.behaviour = std::move(b);
		irq_poll_init(&inst.iop, weight, poll_fn);
	}
};

int full(Inst &, int budget) { return budget; }
int drain(Inst &inst, int budget)
{
	irq_poll_complete(&inst.iop);
	return budget / 2;
}

TEST_F(IrqPollTest, ScheduledTwiceRunsOnce)
{
	Inst a;
	init(a, "a", 8, drain);
	EXPECT_EQ(a.iop.state, 0u);
	EXPECT_EQ(a.iop.list.next, &a.iop.list);
	sched_on(0, a);
	sched_on(0, a);
	EXPECT_EQ(raises[0], 1);
	run_softirq(0);
	EXPECT_EQ(calls, std::vector<std::string>{"a"});
	EXPECT_EQ(a.iop.state, 0u);
	EXPECT_EQ((uintptr_t)a.iop.list.next, 0x100u) << "completion poisons the link";

	run_softirq(0); // completed: not polled again until rescheduled
	EXPECT_EQ(calls.size(), 1u);
	sched_on(0, a);
	run_softirq(0);
	EXPECT_EQ(calls.size(), 2u);
	EXPECT_EQ(raises[0], 2) << "no re-raise when everything drained";
}

TEST_F(IrqPollTest, BudgetStopsRoundRobinAndReraises)
{
	Inst a, b;
	init(a, "a", 64, full);
	init(b, "b", 64, full);
	sched_on(0, a);
	sched_on(0, b);
	raises[0] = 0;
	run_softirq(0);
	// 256 / 64 = 4 full-weight polls, alternating
	EXPECT_EQ(calls, (std::vector<std::string>{"a", "b", "a", "b"}));
	EXPECT_EQ(raises[0], 1);
	calls.clear();
	run_softirq(0);
	EXPECT_EQ(calls, (std::vector<std::string>{"a", "b", "a", "b"}));

	// a poll that drains drops out of the rotation; the other keeps going
	a.behaviour = drain;
	calls.clear();
	run_softirq(0);
	EXPECT_EQ(calls, (std::vector<std::string>{"a", "b", "b", "b", "b"}));
}

TEST_F(IrqPollTest, TickEndsTheRun)
{
	Inst a, b;
	init(a, "a", 4, [](Inst &, int w) {
		jiffies_64++; // a tick passes during this poll
		return w;
	});
	init(b, "b", 4, full);
	sched_on(0, a);
	sched_on(0, b);
	raises[0] = 0;
	run_softirq(0);
	EXPECT_EQ(calls, std::vector<std::string>{"a"});
	EXPECT_EQ(raises[0], 1);
	a.behaviour = drain;
	b.behaviour = drain;
	calls.clear();
	run_softirq(0);
	EXPECT_EQ(calls, (std::vector<std::string>{"b", "a"})) << "a was rotated behind b";
}

TEST_F(IrqPollTest, DisableWaitsForThePoller)
{
	Inst a;
	init(a, "a", 4, full);
	sched_on(0, a);
	while_asleep = [&] { run_softirq(0); };
	irq_poll_disable(&a.iop);
	EXPECT_EQ(sleeps, 1) << "one full-weight poll, then the softirq let go";
	EXPECT_EQ(calls, std::vector<std::string>{"a"});
	EXPECT_EQ(a.iop.state, 1u) << "held: scheduled bit set, disable bit clear";

	sched_on(0, a); // held: not queued
	run_softirq(0);
	EXPECT_EQ(calls.size(), 1u);
	irq_poll_enable(&a.iop);
	EXPECT_EQ(a.iop.state, 0u);
	sched_on(0, a);
	a.behaviour = drain;
	run_softirq(0);
	EXPECT_EQ(calls.size(), 2u);

	// an idle instance is taken at once
	irq_poll_disable(&a.iop);
	EXPECT_EQ(sleeps, 1);
	irq_poll_enable(&a.iop);
}

TEST_F(IrqPollTest, DisableWhileDisablingSkipsScheduling)
{
	Inst a;
	init(a, "a", 4, full);
	sched_on(0, a);
	while_asleep = [&] {
		// a device interrupt during the disable must not queue it again
		irq_poll_complete(&a.iop);
		sched_on(0, a);
	};
	irq_poll_disable(&a.iop);
	EXPECT_EQ(sleeps, 1);
	EXPECT_EQ(a.iop.state, 1u);
	irq_poll_enable(&a.iop);
}

TEST_F(IrqPollTest, EnableOfIdleInstanceIsABug)
{
	Inst a;
	init(a, "a", 4, full);
	EXPECT_DEATH(irq_poll_enable(&a.iop), "kernel BUG at lib/irq_poll.cpp");
}

TEST_F(IrqPollTest, DeadCpuInstancesMoveToTheSurvivor)
{
	Inst a, b, c;
	init(a, "a", 4, drain);
	init(b, "b", 4, drain);
	init(c, "c", 4, drain);
	sched_on(0, a);
	sched_on(1, b);
	sched_on(1, c);
	raises[0] = 0;
	current_cpu = 0;
	on_cpu(0, [] { irq_poll_cpu_dead(1); });
	EXPECT_EQ(raises[0], 1);
	run_softirq(1);
	EXPECT_TRUE(calls.empty()) << "the dead CPU's list is empty";
	run_softirq(0);
	EXPECT_EQ(calls, (std::vector<std::string>{"a", "b", "c"}));
}

} // namespace
