// Spurious-interrupt detection: a line whose events nobody handles is
// reported and disabled after more than 99,900 of 100,000; the window
// restarts when unhandled events are far apart.
#include <gtest/gtest.h>

#include "irq_host.h"

namespace {

struct Spurious : ::testing::Test {
	void SetUp() override
	{
		kt_reset();
		host_log_clear();
		kt_set_jiffies(1000);
	}
};

int dev;

/* Fires 100,000 events, the first `unhandled` of which nobody handles. */
void storm(int irq, int unhandled)
{
	kt_set_ret(0, IRQ_NONE);
	for (int i = 0; i < 100000; i++) {
		if (i == unhandled)
			kt_set_ret(0, IRQ_HANDLED);
		kt_fire(irq);
	}
}

TEST_F(Spurious, DisablesAfterMoreThan99900Of100000)
{
	int irq = kt_line(KT_FASTEOI, 0, false, false);
	ASSERT_EQ(kt_request(irq, 0, false, 0, &dev), 0);
	storm(irq, 99901);
	EXPECT_TRUE(kt_istate(irq) & IRQS_SPURIOUS_DISABLED);
	EXPECT_EQ(kt_depth(irq), 1u);
	EXPECT_NE(host_log().find("irq " + std::to_string(irq) +
				  ": nobody cared (try booting with the \"irqpoll\" option)"),
		  std::string::npos);
	EXPECT_NE(host_log().find("handlers:"), std::string::npos);
	EXPECT_NE(host_log().find("Disabling IRQ #" + std::to_string(irq)), std::string::npos);
	EXPECT_TRUE(kt_free(irq, &dev));
}

// Once a line is switched off, a timer runs its handlers every tenth of a
// second (25 jiffies) for good.
TEST_F(Spurious, DisabledLineIsPolledByTheTimer)
{
	int irq = kt_line(KT_FASTEOI, 0, false, false);
	unsigned long expiry = 0;

	ASSERT_EQ(kt_request(irq, 0, false, IRQ_REQ_SHARED, &dev), 0);
	storm(irq, 99901);
	ASSERT_TRUE(kt_istate(irq) & IRQS_SPURIOUS_DISABLED);
	ASSERT_TRUE(kt_timer_armed(&expiry));
	EXPECT_EQ(expiry, 1000u + 25);

	int before = kt_calls(0);
	kt_timer_run();
	EXPECT_EQ(kt_calls(0), before + 1);
	ASSERT_TRUE(kt_timer_armed(&expiry));
	EXPECT_EQ(expiry, 1000u + 25);
	kt_timer_run();
	EXPECT_EQ(kt_calls(0), before + 2);
	EXPECT_TRUE(kt_free(irq, &dev));
	kt_timer_run();
}

TEST_F(Spurious, StaysEnabledAt99900)
{
	int irq = kt_line(KT_FASTEOI, 0, false, false);
	ASSERT_EQ(kt_request(irq, 0, false, 0, &dev), 0);
	storm(irq, 99900);
	EXPECT_FALSE(kt_istate(irq) & IRQS_SPURIOUS_DISABLED);
	EXPECT_EQ(kt_depth(irq), 0u);
	EXPECT_EQ(host_log().find("nobody cared"), std::string::npos);
	EXPECT_TRUE(kt_free(irq, &dev));
}

TEST_F(Spurious, FarApartUnhandledEventsDoNotAccumulate)
{
	int irq = kt_line(KT_FASTEOI, 0, false, false);
	ASSERT_EQ(kt_request(irq, 0, false, 0, &dev), 0);
	kt_set_ret(0, IRQ_NONE);
	for (int i = 0; i < 100000; i++) {
		kt_set_jiffies(1000 + 26ul * (unsigned long)i);
		kt_fire(irq);
	}
	EXPECT_FALSE(kt_istate(irq) & IRQS_SPURIOUS_DISABLED);
	EXPECT_TRUE(kt_free(irq, &dev));
}

TEST_F(Spurious, BogusResultIsReportedNotCounted)
{
	int irq = kt_line(KT_FASTEOI, 0, false, false);
	ASSERT_EQ(kt_request(irq, 0, false, 0, &dev), 0);
	kt_set_ret(0, 7);
	kt_fire(irq);
	EXPECT_NE(host_log().find("irq event " + std::to_string(irq) + ": bogus return value 7"),
		  std::string::npos);
	EXPECT_TRUE(kt_free(irq, &dev));
}

TEST_F(Spurious, UnmappedDomainEventIsCountedAsError)
{
	unsigned int before = kt_err_count();
	EXPECT_EQ(kt_domain_irq(nullptr, 0, true), E_INVAL);
	EXPECT_EQ(kt_err_count(), before + 1);
	EXPECT_NE(host_log().find("unexpected IRQ trap at vector 00"), std::string::npos);
}

} // namespace
