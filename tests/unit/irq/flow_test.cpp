// Flow handlers against a recording fake chip: the order of mask, ack,
// unmask and eoi around the handlers, for lines that can run, are disabled
// or have no action.
#include <gtest/gtest.h>

#include "irq_host.h"

namespace {

struct Flow : ::testing::Test {
	void SetUp() override { kt_reset(); }
};

int dev_a, dev_b;

TEST_F(Flow, OrderOfChipCallsPerFlow)
{
	struct Case {
		int flow;
		const char *want;
	} cases[] = {
		{KT_LEVEL, "mask ack H0 unmask"},
		{KT_EDGE, "ack H0"},
		{KT_FASTEOI, "H0 eoi"},
		{KT_SIMPLE, "H0"},
		{KT_PERCPU, "ack H0 eoi"},
	};
	for (const Case &c : cases) {
		int irq = kt_line(c.flow, 0, false, false);
		ASSERT_GT(irq, 0);
		ASSERT_EQ(kt_request(irq, 0, false, 0, &dev_a), 0) << c.flow;
		kt_log_clear();
		kt_fire(irq);
		EXPECT_STREQ(kt_log(), c.want) << "flow " << c.flow;
		EXPECT_EQ(kt_kstat_cpu(irq, 0), 1u) << "flow " << c.flow;
		/* The per-CPU flow counts only the CPU, not the line's total. */
		EXPECT_EQ(kt_kstat(irq), c.flow == KT_PERCPU ? 0u : 1u) << "flow " << c.flow;
		kt_free(irq, &dev_a);
	}
}

TEST_F(Flow, DisabledOrActionlessLinesArePendingAndMasked)
{
	int level = kt_line(KT_LEVEL, 0, false, false);
	int edge = kt_line(KT_EDGE, 0, false, false);
	int eoi = kt_line(KT_FASTEOI, 0, false, false);
	int eoi_if_handled = kt_line(KT_FASTEOI, IRQCHIP_EOI_IF_HANDLED, false, false);

	for (int irq : {level, edge, eoi, eoi_if_handled}) {
		kt_log_clear();
		kt_fire(irq); /* no action installed */
		EXPECT_TRUE(kt_istate(irq) & IRQS_PENDING) << irq;
		EXPECT_EQ(kt_kstat(irq), 0u);
	}
	/* Fresh lines start masked: no second mask call. */
	kt_set_status(level, 0, 0);
	kt_log_clear();
	kt_fire(level);
	EXPECT_STREQ(kt_log(), "ack");
	kt_log_clear();
	kt_fire(eoi);
	EXPECT_STREQ(kt_log(), "eoi");
	kt_log_clear();
	kt_fire(eoi_if_handled);
	EXPECT_STREQ(kt_log(), "");
}

TEST_F(Flow, LazyDisableMasksOnTheFirstEventAndEnableReplaysEdges)
{
	int irq = kt_line(KT_EDGE, 0, false, false);
	ASSERT_EQ(kt_request(irq, 0, false, IRQ_TYPE_EDGE_RISING, &dev_a), 0);

	kt_log_clear();
	kt_disable(irq);
	EXPECT_STREQ(kt_log(), ""); /* lazy: the chip is not touched */
	kt_fire(irq);
	EXPECT_STREQ(kt_log(), "mask ack");
	EXPECT_EQ(kt_calls(0), 0);
	EXPECT_TRUE(kt_istate(irq) & IRQS_PENDING);

	kt_log_clear();
	kt_enable(irq);
	EXPECT_STREQ(kt_log(), "unmask");
	EXPECT_TRUE(kt_istate(irq) & IRQS_REPLAY);
	kt_run_softirqs(); /* the resend tasklet replays the edge */
	EXPECT_EQ(kt_calls(0), 1);
	EXPECT_FALSE(kt_istate(irq) & (IRQS_REPLAY | IRQS_PENDING));
	kt_free(irq, &dev_a);
}

TEST_F(Flow, ResendUsesTheChipWhenItCanRetrigger)
{
	int irq = kt_line(KT_EDGE, 0, false, true);
	ASSERT_EQ(kt_request(irq, 0, false, 0, &dev_a), 0);
	kt_disable(irq);
	kt_fire(irq);
	kt_log_clear();
	/* A chip that declines (result 0) leaves it to the tasklet. */
	kt_enable(irq);
	EXPECT_STREQ(kt_log(), "unmask retrigger");
	kt_run_softirqs();
	EXPECT_EQ(kt_calls(0), 1);
	kt_free(irq, &dev_a);
}

TEST_F(Flow, LevelLinesAreNeverReplayed)
{
	int irq = kt_line(KT_LEVEL, 0, false, false);
	ASSERT_EQ(kt_request(irq, 0, false, IRQ_TYPE_LEVEL_HIGH, &dev_a), 0);
	EXPECT_TRUE(kt_settings(irq) & IRQ_LEVEL);
	kt_disable(irq);
	kt_fire(irq);
	EXPECT_TRUE(kt_istate(irq) & IRQS_PENDING);
	kt_enable(irq);
	kt_run_softirqs();
	EXPECT_EQ(kt_calls(0), 0);
	EXPECT_FALSE(kt_istate(irq) & IRQS_PENDING);
	kt_free(irq, &dev_a);
}

TEST_F(Flow, EdgeArrivingWhileHandlersRunIsHandledByTheRunningLoop)
{
	int irq = kt_line(KT_EDGE, 0, false, false);
	ASSERT_EQ(kt_request(irq, 0, false, 0, &dev_a), 0);
	kt_refire_in_handler(0, true);
	kt_log_clear();
	kt_fire(irq);
	/* The second CPU only marks, masks and acks; the first unmasks and runs again. */
	EXPECT_STREQ(kt_log(), "ack H0 cpu1 mask ack unmask H0");
	EXPECT_EQ(kt_calls(0), 2);
	EXPECT_FALSE(kt_istate(irq) & IRQS_PENDING);
	kt_free(irq, &dev_a);
}

TEST_F(Flow, SharedHandlersAllRun)
{
	int irq = kt_line(KT_FASTEOI, 0, false, false);
	ASSERT_EQ(kt_request(irq, 0, false, IRQ_REQ_SHARED, &dev_a), 0);
	ASSERT_EQ(kt_request(irq, 1, false, IRQ_REQ_SHARED, &dev_b), 0);
	kt_set_ret(0, IRQ_HANDLED);
	kt_set_ret(1, IRQ_NONE);
	kt_log_clear();
	kt_fire(irq);
	EXPECT_STREQ(kt_log(), "H0 H1 eoi");
	EXPECT_TRUE(kt_free(irq, &dev_a));
	kt_log_clear();
	kt_fire(irq);
	EXPECT_STREQ(kt_log(), "H1 eoi");
	EXPECT_TRUE(kt_free(irq, &dev_b));
}

TEST_F(Flow, OneshotLevelLineStaysMaskedUntilTheThreadEnds)
{
	int irq = kt_line(KT_LEVEL, 0, false, false);
	ASSERT_EQ(kt_request(irq, -1, true, IRQ_REQ_ONESHOT, &dev_a), 0);
	EXPECT_TRUE(kt_istate(irq) & IRQS_ONESHOT);
	kt_log_clear();
	kt_fire(irq);
	EXPECT_STREQ(kt_log(), "mask ack"); /* primary handler woke the thread; no unmask */
	EXPECT_NE(kt_oneshot(irq), 0ul);
	EXPECT_GE(kt_wakeups(), 1);
	kt_fire(irq); /* fires again while the thread runs: still masked, nothing else */
	EXPECT_TRUE(kt_run_thread(irq, &dev_a));
	EXPECT_EQ(kt_oneshot(irq), 0ul);
	EXPECT_STREQ(kt_log(), "mask ack ack T unmask");
	EXPECT_FALSE(kt_run_thread(irq, &dev_a)); /* woken once, run once */
	kt_free(irq, &dev_a);
}

TEST_F(Flow, OneshotFasteoiWithThreadedEoi)
{
	int irq = kt_line(KT_FASTEOI, IRQCHIP_EOI_THREADED, false, false);
	ASSERT_EQ(kt_request(irq, -1, true, IRQ_REQ_ONESHOT, &dev_a), 0);
	kt_log_clear();
	kt_fire(irq);
	EXPECT_STREQ(kt_log(), "mask");
	EXPECT_TRUE(kt_run_thread(irq, &dev_a));
	EXPECT_STREQ(kt_log(), "mask T eoi unmask");
	kt_free(irq, &dev_a);
}

} // namespace
