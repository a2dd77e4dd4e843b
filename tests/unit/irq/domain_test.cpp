// Interrupt domains: linear and tree reverse maps, on-demand mapping,
// names from device-tree paths, specifier translation with trigger types,
// and hierarchical allocation, rollback and activation.
#include <gtest/gtest.h>

#include "irq_host.h"

extern "C" {
const char *kd_log(void);
void kd_log_clear(void);
void *kd_linear(unsigned int size);
void *kd_tree(void);
void kd_remove(void *d);
void kd_set_map_result(int r);
unsigned int kd_create_mapping(void *d, unsigned long hw);
unsigned int kd_find_mapping(void *d, unsigned long hw);
void kd_dispose(unsigned int virq);
int kd_associate(void *d, unsigned int virq, unsigned long hw);
unsigned int kd_mapcount(void *d);
const char *kd_name(void *d);
void kd_set_bus_token(void *d, int token);
void kd_set_default(void *d);
void *kd_default(void);
unsigned int kd_trigger(unsigned int virq);
void *kd_dt_node(int which);
void *kd_linear_on_node(void *node, unsigned int size);
unsigned int kd_of_mapping(void *node, int count, unsigned int a, unsigned int b, unsigned int c);
int kd_gic_translate(int count, unsigned int a, unsigned int b, unsigned int c, unsigned long *hwirq,
		     unsigned int *type);
void kd_hierarchy(void);
void kd_fail_level(int lvl);
void kd_activate_fail_level(int lvl);
int kd_h_alloc(unsigned int nr);
void kd_h_free(unsigned int virq, unsigned int nr);
unsigned int kd_h_mapcount(int lvl);
unsigned int kd_h_find(int lvl, unsigned long hw);
int kd_h_depth(unsigned int virq);
int kd_activate(unsigned int virq);
void kd_deactivate(unsigned int virq);
}

namespace {

struct Domain : ::testing::Test {
	void SetUp() override
	{
		kt_reset();
		kd_log_clear();
		kd_set_map_result(0);
		kd_fail_level(-1);
		kd_activate_fail_level(-1);
		host_log_clear();
		host_warnings_clear();
	}
};

TEST_F(Domain, LinearRejectsHwirqsPastItsSize)
{
	void *d = kd_linear(32);
	int virq = kt_alloc_descs(-1, 1, 1);
	ASSERT_GT(virq, 0);
	EXPECT_EQ(kd_associate(d, virq, 32), E_INVAL);
	EXPECT_EQ(host_warnings(), 1);
	EXPECT_EQ(kd_associate(d, virq, 31), 0);
	EXPECT_EQ(kd_find_mapping(d, 31), (unsigned)virq);
	EXPECT_EQ(kd_associate(d, virq, 30), E_INVAL); /* already associated */
	EXPECT_FALSE(kt_settings(virq) & IRQ_NOREQUEST);
	kd_dispose(virq);
	EXPECT_EQ(kd_find_mapping(d, 31), 0u);
	EXPECT_FALSE(kt_desc_exists(virq));
	kd_remove(d);
}

TEST_F(Domain, CreateMappingTwiceGivesTheSameNumber)
{
	void *d = kd_linear(16);
	unsigned int a = kd_create_mapping(d, 5);
	int nr = kt_nr_irqs();
	ASSERT_NE(a, 0u);
	EXPECT_EQ(kd_create_mapping(d, 5), a);
	EXPECT_EQ(kt_nr_irqs(), nr);
	EXPECT_EQ(kd_mapcount(d), 1u);
	kd_dispose(a);
	EXPECT_EQ(kd_mapcount(d), 0u);
	kd_remove(d);
}

TEST_F(Domain, TreeTakesAnyHwirq)
{
	void *d = kd_tree();
	unsigned int a = kd_create_mapping(d, 0xfedcba98ul);
	ASSERT_NE(a, 0u);
	EXPECT_EQ(kd_find_mapping(d, 0xfedcba98ul), a);
	EXPECT_EQ(kd_find_mapping(d, 0xfedcba99ul), 0u);
	kd_dispose(a);
	EXPECT_EQ(kd_find_mapping(d, 0xfedcba98ul), 0u);
	kd_remove(d);
}

TEST_F(Domain, MapRefusalLeavesTheNumberFree)
{
	void *d = kd_linear(8);
	kd_set_map_result(-1 /* -EPERM */);
	EXPECT_EQ(kd_create_mapping(d, 3), 0u);
	EXPECT_EQ(kd_find_mapping(d, 3), 0u);
	EXPECT_EQ(host_log().find("didn't like"), std::string::npos); /* -EPERM is silent */
	kd_set_map_result(-5);
	EXPECT_EQ(kd_create_mapping(d, 3), 0u);
	EXPECT_NE(host_log().find("didn't like hwirq-0x3"), std::string::npos);
	kd_remove(d);
}

TEST_F(Domain, NamesFromDevicePathAndBusToken)
{
	void *d = kd_linear_on_node(kd_dt_node(0), 8);
	EXPECT_STREQ(kd_name(d), ":soc:gpio");
	kd_set_bus_token(d, 2);
	EXPECT_STREQ(kd_name(d), ":soc:gpio-2");
	void *anon = kd_linear(4);
	EXPECT_EQ(std::string(kd_name(anon)).rfind("unknown-", 0), 0u);
	kd_set_default(anon);
	kd_remove(anon);
	EXPECT_EQ(kd_default(), nullptr); /* removing the default clears it */
	kd_remove(d);
}

TEST_F(Domain, SpecifierTriggerTypes)
{
	void *node = kd_dt_node(0);
	void *d = kd_linear_on_node(node, 16);
	unsigned int v = kd_of_mapping(node, 2, 4, IRQ_TYPE_EDGE_RISING, 0);
	ASSERT_NE(v, 0u);
	EXPECT_EQ(kd_trigger(v), IRQ_TYPE_EDGE_RISING);
	EXPECT_EQ(kd_of_mapping(node, 2, 4, 0, 0), v);                   /* type none: the same */
	EXPECT_EQ(kd_of_mapping(node, 2, 4, IRQ_TYPE_EDGE_RISING, 0), v); /* same type */
	EXPECT_EQ(kd_of_mapping(node, 2, 4, IRQ_TYPE_LEVEL_HIGH, 0), 0u); /* mismatch */
	EXPECT_NE(host_log().find("irq: type mismatch, failed to map hwirq-4 for /soc/gpio!"),
		  std::string::npos);
	kd_dispose(v);
	kd_remove(d);
}

TEST_F(Domain, GicTranslatesDeviceTreeCells)
{
	struct Case {
		int count;
		unsigned int a, b, c;
		int ret;
		unsigned long hwirq;
		unsigned int type;
	} cases[] = {
		{3, 0, 5, 4, 0, 37, IRQ_TYPE_LEVEL_HIGH},
		{3, 1, 13, 8, 0, 29, 8},
		{3, 1, 11, 0xf04, 0, 27, 4},
		{2, 0, 5, 0, E_INVAL, 0, 0},
	};
	for (const Case &c : cases) {
		unsigned long hw = 0;
		unsigned int type = 0;
		EXPECT_EQ(kd_gic_translate(c.count, c.a, c.b, c.c, &hw, &type), c.ret);
		if (c.ret == 0) {
			EXPECT_EQ(hw, c.hwirq);
			EXPECT_EQ(type, c.type);
		}
	}
}

TEST_F(Domain, HierarchyAllocatesEveryLevelAndRollsBack)
{
	kd_hierarchy();
	int virq = kd_h_alloc(2);
	ASSERT_GT(virq, 0);
	EXPECT_STREQ(kd_log(), "alloc2 alloc1 alloc0");
	EXPECT_EQ(kd_h_depth(virq), 3);
	EXPECT_EQ(kd_h_find(0, 1), (unsigned)virq + 1);
	EXPECT_EQ(kd_h_find(2, 201), (unsigned)virq + 1);
	EXPECT_EQ(kd_h_mapcount(1), 2u);
	kd_log_clear();
	kd_h_free(virq, 2);
	EXPECT_STREQ(kd_log(), "free2 free1 free0 free2 free1 free0"); /* one walk per virq */
	EXPECT_EQ(kd_h_mapcount(0), 0u);
	EXPECT_FALSE(kt_desc_exists(virq));

	kd_fail_level(2); /* the outermost fails after its parents succeeded */
	host_rcu_grace_period();
	long live = host_kmalloc_live();
	EXPECT_LT(kd_h_alloc(1), 0);
	EXPECT_EQ(kd_h_mapcount(0), 0u);
	EXPECT_EQ(kd_h_mapcount(2), 0u);
	EXPECT_EQ(kd_h_find(0, 0), 0u);
	host_rcu_grace_period();
	EXPECT_EQ(host_kmalloc_live(), live); /* no level data or descriptor left */
}

TEST_F(Domain, ActivationInnerFirstOnceAndUndoneOnFailure)
{
	kd_hierarchy();
	int virq = kd_h_alloc(1);
	ASSERT_GT(virq, 0);
	kd_log_clear();
	EXPECT_EQ(kd_activate(virq), 0);
	EXPECT_EQ(kd_activate(virq), 0);
	EXPECT_STREQ(kd_log(), "act0 act1 act2");
	kd_log_clear();
	kd_deactivate(virq);
	EXPECT_STREQ(kd_log(), "deact2 deact1 deact0");

	kd_activate_fail_level(2);
	kd_log_clear();
	EXPECT_NE(kd_activate(virq), 0);
	EXPECT_STREQ(kd_log(), "act0 act1 act2 deact1 deact0");
	kd_h_free(virq, 1);
}

} // namespace
