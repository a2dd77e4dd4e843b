// Controller probing: parents before children whatever the tree order,
// disabled nodes skipped, a failed controller's children never started;
// and the GIC's register set-up, trigger checks and IPI register writes
// against plain memory standing for its registers.
#include <gtest/gtest.h>

#include "irq_host.h"

extern "C" {
void kp_build(bool fail);
const char *kp_probe(void);
unsigned int kg_dist(unsigned int offset);
void kg_init(unsigned int typer);
unsigned int kg_lines(void);
unsigned int kg_virq(unsigned long hwirq);
int kg_set_type(unsigned long hwirq, unsigned int type);
void kg_raise(unsigned int cpus, unsigned int sgi);
bool kg_sender_registered(void);
}

namespace {

TEST(Probe, ParentsFirstDisabledSkipped)
{
	kt_reset();
	host_log_clear();
	kp_build(false);
	EXPECT_STREQ(kp_probe(), "intc xbar leaf");
	EXPECT_EQ(host_log().find("children remain"), std::string::npos);
}

TEST(Probe, FailedControllerLeavesItsChildren)
{
	kt_reset();
	host_log_clear();
	kp_build(true);
	EXPECT_STREQ(kp_probe(), "intc xbar");
	EXPECT_NE(host_log().find("OF: of_irq_init: children remain, but no parents"), std::string::npos);
}

TEST(Gic, LinesTypesAndSoftwareInterrupts)
{
	kt_reset();
	kg_init(2); /* (2 + 1) * 32 lines */
	EXPECT_EQ(kg_lines(), 96u);
	EXPECT_TRUE(kg_sender_registered());
	EXPECT_NE(kg_virq(95), 0u);
	EXPECT_EQ(kg_virq(96), 0u);
	EXPECT_EQ(kg_dist(0x000), 1u);                  /* distributor on */
	EXPECT_EQ(kg_dist(0x800 + 32), 0x01010101u);    /* SPIs to this CPU */
	EXPECT_EQ(kg_dist(0x400 + 32), 0xa0a0a0a0u);    /* default priority */

	EXPECT_EQ(kg_set_type(40, 2 /* edge falling */), E_INVAL);
	EXPECT_EQ(kg_set_type(40, IRQ_TYPE_EDGE_RISING), 0);
	EXPECT_EQ(kg_dist(0xc00 + 8) >> 16 & 3, 2u);     /* the pair's upper bit: edge */
	EXPECT_EQ(kg_set_type(40, IRQ_TYPE_LEVEL_HIGH), 0);
	EXPECT_EQ(kg_dist(0xc00 + 8) >> 16 & 3, 0u);

	kg_raise(1, 3); /* one CPU: the "this CPU only" filter, whatever the mask */
	EXPECT_EQ(kg_dist(0xf00), 0x02000003u);
	kg_raise(2, 5); /* otherwise the target list of the mask's interfaces */
	EXPECT_EQ(kg_dist(0xf00), 0x00010005u);
}

} // namespace
