// Pushing a domain level onto an allocated interrupt and popping it off
// again: the levels, the reverse maps of both domains, the free walk and
// the refusals; and whether MSI domains are isolated by remapping.
#include <gtest/gtest.h>

#include "irq_host.h"

extern "C" {
void kpp_setup(void);
void kpp_top_fail(int err);
const char *kpp_log(void);
void kpp_log_clear(void);
int kpp_alloc_base(void);
int kpp_push(int which, int virq);
int kpp_pop(int which, int virq);
void kpp_free(unsigned int virq);
int kpp_outer(unsigned int virq, unsigned long *hwirq);
int kpp_depth(unsigned int virq);
const char *kpp_outer_chip(unsigned int virq);
unsigned int kpp_find(int which, unsigned long hwirq);
bool kpp_tree_points_at_level(int which, unsigned long hwirq, unsigned int virq);
int kpp_request(unsigned int virq);
void kpp_free_irq(unsigned int virq);
void kpp_msi_stack(unsigned int parent_flags, unsigned int child_flags);
void kpp_msi_remove(void);
bool kpp_check_msi_remap(void);
bool kpp_child_is_msi_remap(void);
bool kpp_none_is_msi_remap(void);
}

namespace {

enum { BASE, TOP, FLAT };

struct PushPop : ::testing::Test {
	void SetUp() override
	{
		kt_reset();
		kpp_setup();
		host_warnings_clear();
	}
};

TEST_F(PushPop, PushAddsTheOuterLevelAndPopRestoresTheBase)
{
	int virq = kpp_alloc_base();
	ASSERT_GT(virq, 0);
	unsigned long base_hw = 1000 + virq, top_hw = 2000 + virq, hw;
	ASSERT_EQ(kpp_outer(virq, &hw), BASE);
	ASSERT_TRUE(kpp_tree_points_at_level(BASE, base_hw, virq));

	kpp_log_clear();
	ASSERT_EQ(kpp_push(TOP, virq), 0);
	EXPECT_STREQ(kpp_log(), "alloc-top");
	EXPECT_EQ(kpp_depth(virq), 2);
	EXPECT_EQ(kpp_outer(virq, &hw), TOP);
	EXPECT_EQ(hw, top_hw);
	EXPECT_STREQ(kpp_outer_chip(virq), "top");
	EXPECT_EQ(kpp_find(TOP, top_hw), (unsigned)virq);
	/* The base level moved one down; its tree entry followed it. */
	EXPECT_EQ(kpp_find(BASE, base_hw), (unsigned)virq);
	EXPECT_TRUE(kpp_tree_points_at_level(BASE, base_hw, virq));

	kpp_log_clear();
	ASSERT_EQ(kpp_pop(TOP, virq), 0);
	EXPECT_STREQ(kpp_log(), "free-top"); /* the base level is not freed by a pop */
	EXPECT_EQ(kpp_depth(virq), 1);
	EXPECT_EQ(kpp_outer(virq, &hw), BASE);
	EXPECT_EQ(hw, base_hw);
	EXPECT_STREQ(kpp_outer_chip(virq), "base");
	EXPECT_EQ(kpp_find(TOP, top_hw), 0u);
	EXPECT_TRUE(kpp_tree_points_at_level(BASE, base_hw, virq));
	EXPECT_EQ(host_warnings(), 0);

	kpp_log_clear();
	kpp_free(virq);
	EXPECT_STREQ(kpp_log(), "free-base");
	EXPECT_EQ(kpp_find(BASE, base_hw), 0u);
	EXPECT_FALSE(kt_desc_exists(virq));
}

TEST_F(PushPop, FailedPushLeavesTheInterruptAsItWas)
{
	int virq = kpp_alloc_base();
	ASSERT_GT(virq, 0);
	unsigned long hw;

	kpp_top_fail(E_NOMEM);
	EXPECT_EQ(kpp_push(TOP, virq), E_NOMEM);
	EXPECT_EQ(kpp_depth(virq), 1);
	EXPECT_EQ(kpp_outer(virq, &hw), BASE);
	EXPECT_EQ(hw, 1000ul + virq);
	EXPECT_STREQ(kpp_outer_chip(virq), "base");
	EXPECT_EQ(kpp_find(TOP, 2000ul + virq), 0u);
	EXPECT_TRUE(kpp_tree_points_at_level(BASE, 1000ul + virq, virq));
	kpp_free(virq);
}

TEST_F(PushPop, Refusals)
{
	int virq = kpp_alloc_base();
	ASSERT_GT(virq, 0);
	unsigned int unused = 8000;

	EXPECT_EQ(kpp_push(TOP, (int)unused), E_INVAL);  /* no descriptor */
	EXPECT_EQ(kpp_pop(TOP, (int)unused), E_INVAL);
	EXPECT_EQ(kpp_push(BASE, virq), E_INVAL);        /* base's parent is not the outer domain */
	EXPECT_EQ(host_warnings(), 0);
	EXPECT_EQ(kpp_push(FLAT, virq), E_INVAL);        /* not hierarchical */
	EXPECT_EQ(host_warnings(), 1);
	EXPECT_EQ(kpp_pop(BASE, virq), E_INVAL);         /* the only level */
	EXPECT_EQ(host_warnings(), 2);
	EXPECT_EQ(kpp_pop(TOP, virq), E_INVAL);          /* top has no level here */
	EXPECT_EQ(host_warnings(), 3);

	ASSERT_EQ(kpp_request(virq), 0);
	EXPECT_EQ(kpp_push(TOP, virq), E_BUSY);
	EXPECT_EQ(kpp_depth(virq), 1);
	kpp_free_irq(virq);
	ASSERT_EQ(kpp_push(TOP, virq), 0);
	ASSERT_EQ(kpp_request(virq), 0);
	EXPECT_EQ(kpp_pop(TOP, virq), E_BUSY);
	EXPECT_EQ(kpp_depth(virq), 2);
	kpp_free_irq(virq);
	EXPECT_EQ(kpp_pop(TOP, virq), 0);
	kpp_free(virq);
}

TEST(MsiRemap, AnMsiDomainWithoutRemappingBelowItBreaksIsolation)
{
	constexpr unsigned int MSI = 1 << 4, REMAP = 1 << 5;
	struct {
		unsigned int parent, child;
		bool isolated, child_remap;
	} cases[] = {
		{0, 0, true, false},         /* no MSI domain at all */
		{REMAP, MSI, true, true},    /* remapped by the parent */
		{0, MSI | REMAP, true, true}, /* remaps itself */
		{0, MSI, false, false},      /* nothing remaps */
	};

	kt_reset();
	EXPECT_FALSE(kpp_none_is_msi_remap());
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::Message() << "parent " << c.parent << " child " << c.child);
		kpp_msi_stack(c.parent, c.child);
		EXPECT_EQ(kpp_check_msi_remap(), c.isolated);
		EXPECT_EQ(kpp_child_is_msi_remap(), c.child_remap);
		kpp_msi_remove();
		EXPECT_TRUE(kpp_check_msi_remap());
	}
}

} // namespace
