// Requesting and freeing: sharing rules, one-shot masks, threaded requests
// without a primary handler, disable depth, auto-enable, wake-up counting.
#include <gtest/gtest.h>

#include "irq_host.h"

namespace {

struct Request : ::testing::Test {
	void SetUp() override
	{
		kt_reset();
		host_log_clear();
		host_warnings_clear();
	}
};

int devs[40];

TEST_F(Request, SharingRules)
{
	struct Case {
		unsigned long first, second;
		int want;
		bool logged;
	} cases[] = {
		{IRQ_REQ_SHARED, IRQ_REQ_SHARED, 0, false},
		{IRQ_REQ_SHARED, 0, E_BUSY, true},
		{IRQ_REQ_SHARED, IRQ_REQ_PROBE_SHARED, E_BUSY, false},
		{0, IRQ_REQ_SHARED, E_BUSY, true},
		{IRQ_REQ_SHARED | IRQ_TYPE_EDGE_RISING, IRQ_REQ_SHARED | IRQ_TYPE_LEVEL_HIGH, E_BUSY, true},
		{IRQ_REQ_SHARED, IRQ_REQ_SHARED | IRQ_REQ_ONESHOT, E_BUSY, true},
	};
	for (const Case &c : cases) {
		int irq = kt_line(KT_FASTEOI, 0, false, false);
		host_log_clear();
		ASSERT_EQ(kt_request(irq, 0, false, c.first, &devs[0]), 0);
		EXPECT_EQ(kt_request(irq, 1, false, c.second, &devs[1]), c.want);
		EXPECT_EQ(host_log().find("genirq: Flags mismatch irq") != std::string::npos, c.logged)
			<< host_log();
		if (c.want == 0)
			EXPECT_TRUE(kt_free(irq, &devs[1]));
		EXPECT_TRUE(kt_free(irq, &devs[0]));
		EXPECT_EQ(kt_depth(irq), 1u); /* shut down with the last action */
		EXPECT_TRUE(kt_state(irq) & IRQD_IRQ_MASKED);
	}
}

TEST_F(Request, ThirtyTwoOneshotActionsShareALine)
{
	int irq = kt_line(KT_LEVEL, 0, false, false);
	for (int i = 0; i < 32; i++)
		ASSERT_EQ(kt_request(irq, -1, true, IRQ_REQ_SHARED | IRQ_REQ_ONESHOT, &devs[i]), 0) << i;
	EXPECT_EQ(kt_request(irq, -1, true, IRQ_REQ_SHARED | IRQ_REQ_ONESHOT, &devs[32]), E_BUSY);
	/* A failed request stops the thread it made. */
	EXPECT_EQ(kt_threads_stopped(), 1);
	for (int i = 0; i < 32; i++)
		EXPECT_TRUE(kt_free(irq, &devs[i]));
}

TEST_F(Request, ThreadedWithoutPrimaryHandlerNeedsOneshot)
{
	int plain = kt_line(KT_LEVEL, 0, false, false);
	int safe = kt_line(KT_LEVEL, IRQCHIP_ONESHOT_SAFE, false, false);

	EXPECT_EQ(kt_request(plain, -1, true, 0, &devs[0]), E_INVAL);
	EXPECT_NE(host_log().find("Threaded irq requested with handler=NULL and !ONESHOT for irq"),
		  std::string::npos);
	EXPECT_EQ(kt_request(plain, -1, false, 0, &devs[0]), E_INVAL); /* no handler at all */
	ASSERT_EQ(kt_request(safe, -1, true, IRQ_REQ_ONESHOT, &devs[0]), 0);
	EXPECT_FALSE(kt_istate(safe) & IRQS_ONESHOT); /* the chip needs no masking */
	EXPECT_TRUE(kt_free(safe, &devs[0]));
}

TEST_F(Request, ArgumentChecks)
{
	int irq = kt_line(KT_LEVEL, 0, false, false);
	EXPECT_EQ(kt_request(0x80000000u, 0, false, 0, &devs[0]), E_NOTCONN);
	EXPECT_EQ(kt_request(irq, 0, false, IRQ_REQ_SHARED, nullptr), E_INVAL);
	EXPECT_EQ(kt_request(5000, 0, false, 0, &devs[0]), E_INVAL); /* no descriptor */
	kt_set_status(irq, 0, IRQ_NOREQUEST);
	EXPECT_EQ(kt_request(irq, 0, false, 0, &devs[0]), E_INVAL);
}

TEST_F(Request, DisableDepthNestsAndUnbalancedEnableWarns)
{
	int irq = kt_line(KT_EDGE, 0, false, false);
	ASSERT_EQ(kt_request(irq, 0, false, 0, &devs[0]), 0);
	EXPECT_EQ(kt_depth(irq), 0u);
	kt_disable(irq);
	kt_disable_nosync(irq);
	EXPECT_EQ(kt_depth(irq), 2u);
	kt_fire(irq);
	kt_enable(irq);
	EXPECT_EQ(kt_depth(irq), 1u);
	EXPECT_TRUE(kt_state(irq) & IRQD_IRQ_DISABLED);
	kt_run_softirqs();
	EXPECT_EQ(kt_calls(0), 0);
	kt_enable(irq);
	EXPECT_EQ(kt_depth(irq), 0u);
	EXPECT_FALSE(kt_state(irq) & IRQD_IRQ_DISABLED);
	kt_run_softirqs();
	EXPECT_EQ(kt_calls(0), 1); /* the event that came while disabled */
	int warnings = host_warnings();
	kt_enable(irq);
	EXPECT_EQ(host_warnings(), warnings + 1);
	EXPECT_EQ(kt_depth(irq), 0u);
	EXPECT_TRUE(kt_free(irq, &devs[0]));
}

TEST_F(Request, NoAutoEnableLineStartsAtTheFirstEnable)
{
	int irq = kt_line(KT_FASTEOI, 0, false, false);
	kt_set_status(irq, 0, IRQ_NOAUTOEN);
	ASSERT_EQ(kt_request(irq, 0, false, 0, &devs[0]), 0);
	EXPECT_EQ(kt_depth(irq), 1u);
	EXPECT_FALSE(kt_state(irq) & IRQD_IRQ_STARTED);
	kt_log_clear();
	kt_enable(irq);
	EXPECT_TRUE(kt_state(irq) & IRQD_IRQ_STARTED);
	EXPECT_STREQ(kt_log(), "unmask");
	EXPECT_TRUE(kt_free(irq, &devs[0]));
}

TEST_F(Request, FreeOfAnUnknownCookieWarnsAndReturnsNothing)
{
	int irq = kt_line(KT_FASTEOI, 0, false, false);
	ASSERT_EQ(kt_request(irq, 0, false, 0, &devs[0]), 0);
	int warnings = host_warnings();
	EXPECT_FALSE(kt_free(irq, &devs[1]));
	EXPECT_EQ(host_warnings(), warnings + 1);
	EXPECT_TRUE(kt_free(irq, &devs[0]));
	EXPECT_FALSE(kt_free(irq, &devs[0]));
}

TEST_F(Request, WakeDisableWithoutEnableWarnsAndChangesNothing)
{
	int irq = kt_line(KT_FASTEOI, 0, false, false);
	host_warnings_clear();
	EXPECT_EQ(kt_set_wake(irq, 0), 0);
	EXPECT_EQ(host_warnings(), 1);
	/*
	 * The depth stayed 0: the next enable asks the chip, which here has no
	 * set_wake and does not skip it.
	 */
	EXPECT_EQ(kt_set_wake(irq, 1), -6 /* -ENXIO */);
	EXPECT_FALSE(kt_state(irq) & IRQD_WAKEUP_STATE);
}

TEST_F(Request, TriggerTypeIsAskedOfTheChipOnFirstRequest)
{
	int irq = kt_line(KT_LEVEL, 0, false, false);
	kt_log_clear();
	ASSERT_EQ(kt_request(irq, 0, false, IRQ_TYPE_LEVEL_HIGH, &devs[0]), 0);
	EXPECT_STREQ(kt_log(), "type unmask");
	EXPECT_TRUE(kt_settings(irq) & IRQ_LEVEL);
	EXPECT_TRUE(kt_free(irq, &devs[0]));
}

} // namespace
