// Softirqs and tasklets: pending bits, priority order, the pass limit,
// bottom-half nesting, and tasklets that are disabled or killed.
#include <gtest/gtest.h>

#include "irq_host.h"

extern "C" {
const char *ks_log(void);
void ks_reset(void);
void ks_reraise(int nr, int times);
void ks_tick_every_run(bool on);
unsigned int ks_pending(void);
void ks_clear_pending(void);
void ks_raise(int nr);
void ks_raise_irqoff_in_irq(int nr);
void ks_bh_disable(void);
void ks_bh_enable(void);
int ks_preempt_count(void);
void ks_do_softirq(void);
void ks_tasklet_init(int i);
void ks_tasklet_schedule(int i);
void ks_tasklet_hi_schedule(int i);
void ks_tasklet_disable(int i);
void ks_tasklet_enable(int i);
unsigned long ks_tasklet_state(int i);
void ks_tasklet_kill(int i);
}

namespace {

enum { HI = 0, TIMER = 1, NET_TX = 2, NET_RX = 3, BLOCK = 4, TASKLET = 6 };

struct Softirq : ::testing::Test {
	void SetUp() override
	{
		kt_reset();
		ks_clear_pending();
		ks_reset();
		kt_set_jiffies(5000);
	}
};

TEST_F(Softirq, RaisedBitsRunLowestFirstOnIrqExit)
{
	ks_bh_disable(); /* keep them pending while raising */
	ks_raise(BLOCK);
	ks_raise(NET_RX);
	ks_raise(TIMER);
	EXPECT_EQ(ks_pending(), (1u << BLOCK) | (1u << NET_RX) | (1u << TIMER));
	ks_bh_enable(); /* the last enable runs them */
	EXPECT_STREQ(ks_log(), "TIMER NET_RX BLOCK");
	EXPECT_EQ(ks_pending(), 0u);

	ks_reset();
	ks_raise_irqoff_in_irq(NET_TX);
	EXPECT_STREQ(ks_log(), "NET_TX");
	EXPECT_EQ(ks_preempt_count(), 0);
}

TEST_F(Softirq, BottomHalfDisableNests)
{
	ks_bh_disable();
	ks_bh_disable();
	EXPECT_EQ(ks_preempt_count(), 0x400);
	ks_raise(TIMER);
	ks_bh_enable();
	EXPECT_STREQ(ks_log(), ""); /* still disabled once */
	EXPECT_EQ(ks_preempt_count(), 0x200);
	ks_do_softirq();              /* in softirq context: does nothing */
	EXPECT_STREQ(ks_log(), "");
	ks_bh_enable();
	EXPECT_STREQ(ks_log(), "TIMER");
	EXPECT_EQ(ks_preempt_count(), 0);
}

TEST_F(Softirq, SelfRaisingSoftirqStopsAfterTenPasses)
{
	ks_reraise(TIMER, 100);
	ks_raise_irqoff_in_irq(TIMER);
	std::string log = ks_log();
	int runs = 0;
	for (size_t p = 0; (p = log.find("TIMER", p)) != std::string::npos; p++)
		runs++;
	EXPECT_EQ(runs, 10);
	EXPECT_EQ(ks_pending(), 1u << TIMER); /* left for the thread */
}

TEST_F(Softirq, PassesStopAtTheNextJiffy)
{
	ks_reraise(TIMER, 100);
	ks_tick_every_run(true);
	ks_raise_irqoff_in_irq(TIMER);
	EXPECT_STREQ(ks_log(), "TIMER");
	EXPECT_EQ(ks_pending(), 1u << TIMER);
}

TEST_F(Softirq, TaskletsRunInOrderAndHiFirst)
{
	ks_tasklet_init(0);
	ks_tasklet_init(1);
	ks_tasklet_init(2);
	ks_bh_disable();
	ks_tasklet_schedule(0);
	ks_tasklet_schedule(1);
	ks_tasklet_schedule(1); /* queued once */
	ks_tasklet_hi_schedule(2);
	ks_bh_enable();
	EXPECT_STREQ(ks_log(), "t2 t0 t1");
	EXPECT_EQ(ks_tasklet_state(1), 0ul);
}

TEST_F(Softirq, DisabledTaskletStaysQueuedUntilEnabled)
{
	ks_tasklet_init(3);
	ks_tasklet_disable(3);
	ks_bh_disable();
	ks_tasklet_schedule(3);
	ks_bh_enable();
	EXPECT_STREQ(ks_log(), "");
	EXPECT_EQ(ks_tasklet_state(3), 1ul); /* still scheduled */
	EXPECT_EQ(ks_pending(), 1u << TASKLET);
	ks_tasklet_enable(3);
	ks_do_softirq();
	EXPECT_STREQ(ks_log(), "t3");
	ks_tasklet_kill(3);
	EXPECT_EQ(ks_tasklet_state(3), 0ul);
}

} // namespace
