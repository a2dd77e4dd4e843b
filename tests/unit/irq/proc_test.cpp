// The interrupt table's lines and the spurious report text.
#include <gtest/gtest.h>

#include <cstdio>

#include "irq_host.h"

namespace {

int dev_a, dev_b;

TEST(Proc, TableLineOfASharedLine)
{
	kt_reset();
	int irq = kt_line(KT_FASTEOI, 0, false, false);
	ASSERT_EQ(kt_request(irq, 0, false, IRQ_REQ_SHARED, &dev_a), 0);
	ASSERT_EQ(kt_request(irq, 1, false, IRQ_REQ_SHARED, &dev_b), 0);
	kt_fire(irq);
	kt_fire(irq);

	static char buf[65536];
	std::string text = kt_show_interrupts(buf, sizeof(buf));
	char want[128];
	std::snprintf(want, sizeof(want), "%3d:          2      fake     Edge      kt, kt\n", irq);
	EXPECT_EQ(text.rfind("           CPU0       \n", 0), 0u) << text.substr(0, 40);
	EXPECT_NE(text.find(want), std::string::npos) << text;
	/* Lines without action or count are left out; the last line is the architecture's. */
	EXPECT_EQ(text.find("none"), std::string::npos);
	EXPECT_TRUE(kt_free(irq, &dev_a));
	EXPECT_TRUE(kt_free(irq, &dev_b));
}

TEST(Proc, SpuriousReport)
{
	kt_reset();
	int irq = kt_line(KT_FASTEOI, 0, false, false);
	ASSERT_EQ(kt_request(irq, 0, false, 0, &dev_a), 0);
	kt_set_jiffies(250); /* one second at 250 Hz */
	kt_set_ret(0, IRQ_NONE);
	kt_fire(irq);
	kt_fire(irq);
	kt_set_ret(0, IRQ_HANDLED);
	kt_fire(irq);
	char buf[256];
	EXPECT_STREQ(kt_show_spurious(irq, buf, sizeof(buf)),
		     "count 3\nunhandled 2\nlast_unhandled 1000 ms\n");
	EXPECT_TRUE(kt_free(irq, &dev_a));
}

} // namespace
