// The clock core and the generic register types (clk_kside.cpp).
#include <gtest/gtest.h>

#include <string>

#include "clk_fixture.h"
#include "host.h"

namespace {

constexpr unsigned long MHz = 1000000;
constexpr unsigned long kSetRateParent = 0x4, kIsCritical = 0x800, kIgnoreUnused = 0x8,
			kSetRateGate = 0x1, kSetParentGate = 0x2;
constexpr unsigned long kPre = 1, kPost = 2;

std::string calls() { return ks_calls(); }

// root (100 MHz) -> mid (/2) -> leaf (/1)
struct Tree : ::testing::Test {
	ks_clk *root, *mid, *leaf;
	clk *h;
	void SetUp() override
	{
		host_warnings_clear();
		host_log_clear();
		root = ks_new("root", "", 100 * MHz, 0, 0);
		mid = ks_new("mid", "root", 2, 0, 0);
		leaf = ks_new("leaf", "mid", 1, 0, 0);
		h = ks_handle(leaf);
		ks_calls_clear();
	}
	void TearDown() override
	{
		clk_put(h);
		ks_free(leaf);
		ks_free(mid);
		ks_free(root);
	}
};

TEST_F(Tree, PrepareGoesTopDownAndOnlyOnTheFirstCount)
{
	ASSERT_EQ(clk_prepare(h), 0);
	EXPECT_EQ(calls(), "prepare:root prepare:mid prepare:leaf ");
	ks_calls_clear();
	ASSERT_EQ(clk_prepare(h), 0);
	EXPECT_EQ(calls(), "");
	clk_unprepare(h);
	clk_unprepare(h);
	EXPECT_EQ(calls(), "unprepare:leaf unprepare:mid unprepare:root ");
	EXPECT_EQ(ks_prepare_count(root), 0u);
}

TEST_F(Tree, FailingEnableLeavesEveryCountAsItWas)
{
	ASSERT_EQ(clk_prepare(h), 0);
	ks_set_fail_enable(leaf, 1);
	EXPECT_EQ(clk_enable(h), -5);
	EXPECT_EQ(ks_enable_count(leaf), 0u);
	EXPECT_EQ(ks_enable_count(mid), 0u);
	EXPECT_EQ(ks_enable_count(root), 0u);
	EXPECT_FALSE(ks_hw_on(root));
	clk_unprepare(h);
}

TEST_F(Tree, EnablingAnUnpreparedClockIsRefused)
{
	EXPECT_EQ(clk_enable(h), -108); // -ESHUTDOWN
	EXPECT_NE(host_log().find("Enabling unprepared leaf"), std::string::npos);
	host_warnings_clear();
}

TEST_F(Tree, UnusedPassDisablesChildrenFirstAndSparesCountedOnes)
{
	ks_clk *spare = ks_new("spare", "root", 1, kIgnoreUnused, 0);
	ks_set_hw_on(root, 1);
	ks_set_hw_on(mid, 1);
	ks_set_hw_on(leaf, 1);
	ks_set_hw_on(spare, 1);
	clk *m = ks_handle(mid);
	ASSERT_EQ(clk_prepare(m), 0);
	ASSERT_EQ(clk_enable(m), 0);
	ks_calls_clear();
	ks_disable_unused();
	// leaf: nobody counts it; mid and root are counted; spare is exempt. Without an
	// is_prepared operation the prepare count (0) says leaf is not prepared.
	EXPECT_EQ(calls(), "disable:leaf ");
	EXPECT_FALSE(ks_hw_on(leaf));
	EXPECT_TRUE(ks_hw_on(spare));
	clk_disable(m);
	clk_unprepare(m);
	clk_put(m);
	ks_free(spare);
}

TEST_F(Tree, RateChangePassesUpAndNotifiesTopDown)
{
	// a pass-through leaf with CLK_SET_RATE_PARENT moves mid
	ks_clk *pt = ks_new("pt", "mid", 0, kSetRateParent, 1);
	clk *p = ks_handle(pt);
	clk *m = ks_handle(mid);
	ks_nb *nm = ks_subscribe(m, "mid", 0);
	ks_nb *np = ks_subscribe(p, "pt", 0);
	ks_calls_clear();
	ASSERT_EQ(clk_set_rate(p, 25 * MHz), 0);
	EXPECT_EQ(clk_get_rate(p), 25 * MHz);
	EXPECT_EQ(clk_get_rate(h), 25 * MHz); // mid's other child follows
	std::string c = calls();
	EXPECT_LT(c.find("premid:50000000>25000000"), c.find("prept:50000000>25000000"));
	EXPECT_LT(c.find("prept"), c.find("set_rate:mid"));
	EXPECT_LT(c.find("postmid"), c.find("postpt"));
	// the same rate again changes nothing
	ks_calls_clear();
	ASSERT_EQ(clk_set_rate(p, 25 * MHz), 0);
	EXPECT_EQ(calls(), "");
	ks_unsubscribe(m, nm);
	ks_unsubscribe(p, np);
	clk_put(m);
	clk_put(p);
	ks_free(pt);
}

TEST_F(Tree, AGrandchildVetoAbortsTheWholeSubtree)
{
	clk *m = ks_handle(mid);
	ks_nb *nm = ks_subscribe(m, "mid", 0);
	ks_nb *nl = ks_subscribe(h, "leaf", kPre);
	ks_calls_clear();
	EXPECT_EQ(clk_set_rate(m, 25 * MHz), -16);
	std::string c = calls();
	EXPECT_NE(c.find("abortmid"), std::string::npos);
	EXPECT_NE(c.find("abortleaf"), std::string::npos);
	EXPECT_EQ(c.find("set_rate"), std::string::npos);
	EXPECT_EQ(clk_get_rate(m), 50 * MHz);
	ks_unsubscribe(m, nm);
	ks_unsubscribe(h, nl);
	clk_put(m);
}

TEST_F(Tree, AFailingProviderIsReportedAndTheRateReadBack)
{
	clk *m = ks_handle(mid);
	ks_set_fail_set_rate(mid, 1);
	EXPECT_EQ(clk_set_rate(m, 25 * MHz), -5);
	EXPECT_EQ(clk_get_rate(m), 50 * MHz);
	clk_put(m);
}

TEST_F(Tree, RangesCombineAcrossConsumersAndRefuseOutsiders)
{
	clk *m = ks_handle(mid);
	clk *a = ks_handle(mid);
	clk *b = ks_handle(mid);
	ASSERT_EQ(clk_set_rate(m, 100 * MHz), 0);
	ASSERT_EQ(clk_set_rate_range(a, 100 * MHz, 200 * MHz), 0);
	ASSERT_EQ(clk_set_rate_range(b, 25 * MHz, 100 * MHz), 0);
	EXPECT_EQ(clk_set_rate(m, 50 * MHz), -22);  // below a's minimum
	EXPECT_EQ(clk_get_rate(m), 100 * MHz);
	EXPECT_EQ(clk_set_rate_range(a, 300, 200), -22);
	EXPECT_NE(host_log().find("invalid range [300, 200]"), std::string::npos);
	EXPECT_EQ(clk_set_rate_range(a, 150 * MHz, 200 * MHz), -22); // disjoint from b
	clk_put(a);
	clk_put(b);
	clk_put(m);
}

TEST_F(Tree, ExclusiveClaims)
{
	clk *a = ks_handle(mid);
	clk *b = ks_handle(mid);
	ASSERT_EQ(clk_rate_exclusive_get(a), 0);
	EXPECT_EQ(clk_set_rate(a, 25 * MHz), 0); // the only holder may
	EXPECT_EQ(clk_set_rate(b, 50 * MHz), -16);
	EXPECT_EQ(clk_set_rate_exclusive(b, 10 * MHz), -16);
	ASSERT_EQ(clk_rate_exclusive_get(b), 0);
	EXPECT_EQ(clk_set_rate(a, 50 * MHz), -16);
	clk_rate_exclusive_put(b);
	clk_rate_exclusive_put(a);
	EXPECT_EQ(ks_protect_count(mid), 0u);
	EXPECT_EQ(ks_protect_count(root), 0u);
	clk_put(a);
	clk_put(b);
}

TEST_F(Tree, RateGateProtectsWhilePrepared)
{
	ks_clk *g = ks_new("g", "root", 2, kSetRateGate, 0);
	clk *gh = ks_handle(g);
	ASSERT_EQ(clk_prepare(gh), 0);
	EXPECT_EQ(ks_protect_count(g), 1u);
	EXPECT_EQ(clk_set_rate(gh, 25 * MHz), -16);
	clk_unprepare(gh);
	EXPECT_EQ(ks_protect_count(g), 0u);
	EXPECT_EQ(clk_set_rate(gh, 25 * MHz), 0);
	clk_put(gh);
	ks_free(g);
}

TEST(ClkTree, OrphansAreAdoptedWithCountsAndRates)
{
	ks_clk *crit = ks_new("crit", "late", 4, kIsCritical, 0);
	ASSERT_EQ(ks_err(crit), 0);
	EXPECT_TRUE(ks_orphan(crit));
	EXPECT_EQ(ks_rate(crit), 0u);
	EXPECT_EQ(ks_prepare_count(crit), 1u);
	ks_clk *late = ks_new("late", "", 40 * MHz, 0, 0);
	EXPECT_FALSE(ks_orphan(crit));
	EXPECT_STREQ(ks_parent_name(crit), "late");
	EXPECT_EQ(ks_rate(crit), 10 * MHz);
	EXPECT_EQ(ks_prepare_count(late), 1u);
	EXPECT_EQ(ks_enable_count(late), 1u);
	EXPECT_TRUE(ks_hw_on(late));
	// the last disable of a critical clock warns and keeps it on
	clk *c = ks_handle(crit);
	host_warnings_clear();
	clk_disable(c);
	EXPECT_EQ(ks_enable_count(crit), 1u);
	EXPECT_EQ(host_warnings(), 1);
	host_warnings_clear();
	clk_put(c);
	// unregistering the parent orphans the child again
	ks_free(late);
	EXPECT_TRUE(ks_orphan(crit));
	EXPECT_EQ(ks_parent_name(crit), nullptr);
	host_warnings_clear();
}

TEST(ClkTree, RegistrationChecks)
{
	ks_clk *a = ks_new("dup", "", 1, 0, 0);
	EXPECT_EQ(ks_err(ks_new("dup", "", 1, 0, 0)), -17);
	ks_free(a);
	// several parents and no get_parent
	EXPECT_EQ(ks_err(ks_new("multi", "x,y", 1, 0, 1)), -22);
	EXPECT_NE(host_log().find("must implement .get_parent as it has multi parents"),
		  std::string::npos);
}

TEST(ClkTree, HandlesOnAnUnregisteredClockFailCleanly)
{
	ks_clk *a = ks_new("gone", "", 1, 0, 0);
	clk *h = ks_handle(a);
	ks_free(a);
	EXPECT_EQ(clk_prepare(h), -6); // -ENXIO
	clk_put(h); // the last reference frees the node (AddressSanitizer checks)
}

TEST(ClkTree, ParentSwitchMovesTheCounts)
{
	ks_clk *p0 = ks_new("p0", "", 100 * MHz, 0, 0);
	ks_clk *p1 = ks_new("p1", "", 200 * MHz, 0, 0);
	ks_clk *m = ks_new("sw", "p0,p1", 1, kSetParentGate, 0);
	clk *h = ks_handle(m), *h1 = ks_handle(p1);
	ASSERT_EQ(clk_prepare(h), 0);
	ASSERT_EQ(clk_enable(h), 0);
	EXPECT_EQ(clk_set_parent(h, h1), -16); // gated parent changes while prepared
	clk_disable(h);
	clk_unprepare(h);
	ASSERT_EQ(clk_set_parent(h, h1), 0);
	EXPECT_EQ(clk_get_rate(h), 200 * MHz);
	EXPECT_EQ(ks_prepare_count(p0), 0u);
	clk_put(h1);
	clk_put(h);
	ks_free(m);
	ks_free(p1);
	ks_free(p0);
}

TEST(ClkTree, PhaseAndDuty)
{
	ks_clk *a = ks_new("ph", "", 1, 0, 0);
	clk *h = ks_handle(a);
	const struct { int in, stored; } phases[] = {{-90, 270}, {450, 90}, {720, 0}};
	for (auto &c : phases) {
		ASSERT_EQ(clk_set_phase(h, c.in), 0);
		EXPECT_EQ(ks_phase(a), c.stored) << c.in;
		EXPECT_EQ(clk_get_phase(h), c.stored) << c.in;
	}
	EXPECT_EQ(clk_get_scaled_duty_cycle(h, 100), 50);
	EXPECT_EQ(clk_set_duty_cycle(h, 3, 2), -22);
	EXPECT_EQ(clk_set_duty_cycle(h, 1, 0), -22);
	clk_put(h);
	ks_free(a);
}

// ---- register types ----

struct RegTypes : ::testing::Test {
	clk_hw *parent;
	void SetUp() override
	{
		ks_reg = 0;
		parent = ks_fixed("p100", 100 * MHz);
	}
	void TearDown() override { ks_hw_free(parent, 'r'); }
};

TEST_F(RegTypes, DividerRounding)
{
	enum { ONE = 1, POW2 = 2, HIWORD = 8, CLOSEST = 16, MAX0 = 64 };
	const struct {
		unsigned char width, flags;
		int table;
		unsigned long rate;
		long want;
	} cases[] = {
		{4, 0, -1, 30 * MHz, 25 * MHz},		  // ceil(100/30) = 4
		{4, CLOSEST, -1, 30 * MHz, 33333334},	  // 3 is closer
		{4, 0, -1, 200 * MHz, 100 * MHz},	  // above the parent: divisor 1
		{2, POW2, -1, 33333333, 25 * MHz},	  // parent/3 rounds up to 4
		{2, 0, 0, 33333333, 25 * MHz},		  // table {1,4,8}: 3 -> 4
		{4, 0, -1, 1, 100 * MHz / 16},		  // clamped to the largest divisor
	};
	for (auto &c : cases) {
		clk_hw *d = ks_divider("p100", 0, 0, c.width, c.flags, c.table);
		ASSERT_EQ(ks_hw_err(d), 0);
		EXPECT_EQ(clk_round_rate(ks_hw_clk(d), c.rate), c.want)
			<< "width " << (int)c.width << " flags " << (int)c.flags << " rate " << c.rate;
		ks_hw_free(d, 'd');
	}
}

TEST_F(RegTypes, DividerFieldValues)
{
	// MAX_AT_ZERO, width 3: field 0 is divisor 8; divisor 8 writes 0, divisor 5 writes 5
	ks_reg = 0;
	clk_hw *d = ks_divider("p100", 0, 0, 3, 64, -1);
	EXPECT_EQ(ks_hw_rate(d), 100 * MHz / 8);
	ASSERT_EQ(clk_set_rate(ks_hw_clk(d), 20 * MHz), 0);
	EXPECT_EQ(ks_reg, 5u);
	ASSERT_EQ(clk_set_rate(ks_hw_clk(d), 100 * MHz / 8), 0);
	EXPECT_EQ(ks_reg, 0u);
	ks_hw_free(d, 'd');

	// table: divisor 3 cannot be set; an unmatched field warns and reports the parent rate
	ks_reg = 1;
	d = ks_divider("p100", 0, 4, 2, 0, 0);
	EXPECT_EQ(ks_hw_rate(d), 100 * MHz); // field 0 -> divisor 1
	ks_reg = 3u << 4;
	host_warnings_clear();
	ASSERT_EQ(clk_set_rate(ks_hw_clk(d), 100 * MHz), 0); // recalculated from field 3
	ks_hw_free(d, 'd');
	host_warnings_clear();

	// hi-word mask: shift 12 width 4 registers, width 5 is refused
	d = ks_divider("p100", 0, 12, 4, 8, -1);
	ASSERT_EQ(ks_hw_err(d), 0);
	ASSERT_EQ(clk_set_rate(ks_hw_clk(d), 50 * MHz), 0);
	EXPECT_EQ(ks_reg, 0xf0001000u);
	ks_hw_free(d, 'd');
	EXPECT_EQ(ks_hw_err(ks_divider("p100", 0, 12, 5, 8, -1)), -22);
	EXPECT_NE(host_log().find("divider value exceeds LOWORD field"), std::string::npos);
}

TEST_F(RegTypes, DividerSearchesTheParentWhenAllowed)
{
	// parent is a doubling divider-free node: a fixed-factor child with SET_RATE_PARENT
	// rate x 1 equal to the parent's rate takes divisor 1 without asking the parent
	clk_hw *d = ks_divider("p100", kSetRateParent, 0, 4, 0, -1);
	EXPECT_EQ(clk_round_rate(ks_hw_clk(d), 100 * MHz), (long)(100 * MHz));
	EXPECT_EQ(clk_round_rate(ks_hw_clk(d), 30 * MHz), (long)(25 * MHz));
	ks_hw_free(d, 'd');
}

TEST_F(RegTypes, Gate)
{
	const struct {
		unsigned char bit, flags;
		unsigned int before, on, off;
	} cases[] = {
		{3, 0, 0x101, 0x109, 0x101},		 // other bits kept
		{3, 1, 0x0, 0x0, 0x8},			 // set-to-disable
		{3, 2, 0x0, 0x00080008, 0x00080000},	 // hi-word mask
	};
	for (auto &c : cases) {
		ks_reg = c.before;
		clk_hw *g = ks_gate(c.bit, c.flags);
		clk *h = ks_hw_clk(g);
		ASSERT_EQ(clk_prepare(h), 0);
		ASSERT_EQ(clk_enable(h), 0);
		EXPECT_EQ(ks_reg, c.on) << (int)c.flags;
		if (c.flags != 2)
			EXPECT_EQ(ks_hw_enabled(g), 1);
		clk_disable(h);
		EXPECT_EQ(ks_reg, c.off) << (int)c.flags;
		clk_unprepare(h);
		ks_hw_free(g, 'g');
	}
	EXPECT_EQ(ks_hw_err(ks_gate(16, 2)), -22);
	EXPECT_NE(host_log().find("gate bit exceeds LOWORD field"), std::string::npos);
}

TEST_F(RegTypes, MuxValuesAndIndices)
{
	clk_hw *p200 = ks_fixed("p200", 200 * MHz), *p300 = ks_fixed("p300", 300 * MHz);
	enum { ONE = 1, BIT = 2 };
	const struct {
		unsigned char flags;
		int table;
		unsigned int reg;
		const char *parent; // nullptr: orphan (invalid value)
	} reads[] = {
		{0, 0, 3, nullptr}, {0, 0, 2, "p300"}, {BIT, 0, 0, "p100"}, {BIT, 0, 8, nullptr},
		{BIT, 0, 4, "p300"}, {ONE, 0, 0, "p100"}, {ONE, 0, 2, "p200"}, {0, 1, 9, "p200"},
		{0, 1, 7, nullptr},
	};
	for (auto &c : reads) {
		ks_reg = c.reg;
		clk_hw *m = ks_mux("p100,p200,p300", c.table ? 2 : 3, 0, c.table ? 0xf : 0xf, c.flags,
				   0, c.table);
		ASSERT_EQ(ks_hw_err(m), 0);
		if (c.parent)
			EXPECT_STREQ(ks_hw_parent_name(m), c.parent) << c.reg;
		else
			EXPECT_TRUE(ks_hw_orphan(m)) << c.reg;
		ks_hw_free(m, 'm');
	}
	// writes: index 2 one-hot is 4; index 0 index-one is 1; table index 1 is 9
	ks_reg = 0;
	clk_hw *m = ks_mux("p100,p200,p300", 3, 0, 0xf, BIT, 0, 0);
	ASSERT_EQ(clk_set_parent(ks_hw_clk(m), ks_hw_clk(p300)), 0);
	EXPECT_EQ(ks_reg, 4u);
	ks_hw_free(m, 'm');
	ks_reg = 2;
	m = ks_mux("p100,p200,p300", 3, 0, 0xf, ONE, 0, 0);
	ASSERT_EQ(clk_set_parent(ks_hw_clk(m), ks_hw_clk(parent)), 0);
	EXPECT_EQ(ks_reg, 1u);
	ks_hw_free(m, 'm');
	ks_reg = 5;
	m = ks_mux("p100,p200", 2, 0, 0xf, 0, 0, 1);
	ASSERT_EQ(clk_set_parent(ks_hw_clk(m), ks_hw_clk(p200)), 0);
	EXPECT_EQ(ks_reg, 9u);
	ks_hw_free(m, 'm');
	// hi-word: mask 3 at shift 14 fits, at 15 it does not
	m = ks_mux("p100,p200", 2, 14, 3, 4, 0, 0);
	ASSERT_EQ(ks_hw_err(m), 0);
	ks_hw_free(m, 'm');
	EXPECT_EQ(ks_hw_err(ks_mux("p100,p200", 2, 15, 3, 4, 0, 0)), -22);
	ks_hw_free(p200, 'r');
	ks_hw_free(p300, 'r');
}

TEST_F(RegTypes, MuxPicksAParent)
{
	clk_hw *p200 = ks_fixed("p200", 200 * MHz), *p300 = ks_fixed("p300", 300 * MHz);
	const struct {
		unsigned char flags;
		unsigned long rate;
		long want;
	} cases[] = {
		{0, 250 * MHz, 200 * MHz}, {16, 250 * MHz, 200 * MHz}, {16, 260 * MHz, 300 * MHz},
		{0, 90 * MHz, -22},	   {16, 90 * MHz, 100 * MHz},
	};
	for (auto &c : cases) {
		ks_reg = 0;
		clk_hw *m = ks_mux("p100,p200,p300", 3, 0, 3, c.flags, 0, 0);
		EXPECT_EQ(clk_round_rate(ks_hw_clk(m), c.rate), c.want) << c.rate << " " << (int)c.flags;
		ks_hw_free(m, 'm');
	}
	ks_hw_free(p200, 'r');
	ks_hw_free(p300, 'r');
}

TEST(ClkTypes, CompositeSearchesParentsForTheBestDivisor)
{
	clk_hw *p48 = ks_fixed("p48", 48 * MHz), *p50 = ks_fixed("p50", 50 * MHz);
	clk_hw *c = ks_composite_mux_div("p48,p50", 2, 4, 1);
	ASSERT_EQ(ks_hw_err(c), 0);
	EXPECT_EQ(clk_round_rate(ks_hw_clk(c), 12500000), 12500000);
	ASSERT_EQ(clk_set_rate(ks_hw_clk(c), 12500000), 0);
	EXPECT_STREQ(ks_hw_parent_name(c), "p50");
	EXPECT_EQ(ks_hw_rate(c), 12500000u);
	ks_hw_free(c, 'c');
	EXPECT_EQ(ks_composite_bad_mux(), -22);
	ks_hw_free(p48, 'r');
	ks_hw_free(p50, 'r');
}

TEST_F(RegTypes, FractionalDivider)
{
	clk_hw *fd = ks_fd("p100", 0, 16, 16, 0, 16);
	clk *h = ks_hw_clk(fd);
	EXPECT_EQ(clk_round_rate(h, 1843200), 1843200);
	ASSERT_EQ(clk_set_rate(h, 1843200), 0);
	EXPECT_EQ(ks_reg, (288u << 16) | 15625u);
	EXPECT_EQ(clk_round_rate(h, 1000), 2000); // raised to keep n within 16 bits
	ks_reg = 5u << 16;                       // n = 0
	EXPECT_EQ(clk_round_rate(h, 200 * MHz), (long)(100 * MHz));
	ks_hw_free(fd, 'f');
	ks_reg = 5u << 16;
	fd = ks_fd("p100", 0, 16, 16, 0, 16);
	EXPECT_EQ(ks_hw_rate(fd), 100 * MHz);
	ks_hw_free(fd, 'f');
}

TEST(ClkTypes, MultiplierAndFixedFactor)
{
	clk_hw *p10 = ks_fixed("p10", 10 * MHz);
	ks_reg = 0;
	clk_hw *m = ks_multiplier("p10", 0, 4, 2);
	EXPECT_EQ(clk_round_rate(ks_hw_clk(m), 35 * MHz), (long)(30 * MHz));
	ASSERT_EQ(clk_set_rate(ks_hw_clk(m), 40 * MHz), 0);
	EXPECT_EQ(ks_reg, 4u);
	ks_hw_free(m, 'u');
	clk_hw *ten = ks_fixed("ten", 10);
	clk_hw *f = ks_factor("f34", "ten", 0, 3, 4);
	EXPECT_EQ(ks_hw_rate(f), 7u);
	EXPECT_EQ(clk_round_rate(ks_hw_clk(f), 7), 6);
	ks_hw_free(f, 'x');
	ks_hw_free(ten, 'r');
	ks_hw_free(p10, 'r');
}

} // namespace

namespace {

TEST(Icst, SearchTakesTheSmallestOutputDivider)
{
	unsigned int v, r, s;
	unsigned long hz;
	// 24 MHz reference, 25 MHz: divider 2 (S code 1) puts the VCO at 50 MHz
	ks_icst_vco(1, 24000000, 25000000, &v, &r, &s, &hz);
	EXPECT_EQ(s, 1u);
	EXPECT_EQ(hz, 25000000u);
	// a frequency no divider brings into range keeps the defaults
	ks_icst_vco(1, 24000000, 1000, &v, &r, &s, &hz);
	EXPECT_EQ(v, 519u);
	EXPECT_EQ(r, 129u);
	EXPECT_EQ(s, 1u);
}

TEST(Icst, IntegratorRoundingAndThePciClock)
{
	enum { AP_CM = 1, AP_PCI = 3, CP_CORE = 4, CP_MEM = 5 };
	const struct { int ctype; unsigned long rate; long want; } cases[] = {
		{CP_CORE, 11000000, 12000000}, {CP_CORE, 159600000, 160000000},
		{CP_CORE, 33400000, 33000000}, {CP_MEM, 10300000, 10500000},
		{AP_PCI, 29000000, 33000000},  {AP_PCI, 28900000, 25000000},
	};
	for (auto &c : cases) {
		clk *k = ks_icst_clk(c.ctype, nullptr);
		EXPECT_EQ(clk_round_rate(k, c.rate), c.want) << c.ctype << " " << c.rate;
		ks_icst_free(k);
	}
	ks_icst_regs[0] = 0;
	clk *pci = ks_icst_clk(AP_PCI, nullptr);
	// 30 MHz is neither PCI rate: refused when set directly (rounding first gives 33 MHz)
	ASSERT_EQ(clk_set_rate(pci, 33000000), 0);
	EXPECT_EQ(ks_icst_regs[0], 0x100u);
	EXPECT_EQ(ks_icst_regs[1], 0u); // locked again
	EXPECT_EQ(ks_icst_unlocked_writes(), 1);
	ks_icst_free(pci);
}

} // namespace

namespace {

TEST(GpioClk, GateFollowsTheLogicalLevel)
{
	ks_gpio_set_line(1, 1); // active low, physically high: off
	clk_hw *g = ks_gpio_gate(nullptr);
	ASSERT_EQ(ks_hw_err(g), 0);
	EXPECT_EQ(ks_hw_enabled(g), 0);
	EXPECT_EQ(ks_hw_parent_name(g), nullptr); // no parent: a root
	clk *h = ks_hw_clk(g);
	ASSERT_EQ(clk_prepare(h), 0);
	ASSERT_EQ(clk_enable(h), 0);
	EXPECT_EQ(ks_gpio_line(), 0); // driven low = active
	EXPECT_EQ(ks_hw_enabled(g), 1);
	clk_disable(h);
	EXPECT_EQ(ks_gpio_line(), 1);
	clk_unprepare(h);
	ks_gpio_free(g);
}

TEST(GpioClk, MuxNeedsTwoParentsAndSelectsByTheLine)
{
	clk_hw *a = ks_fixed("ga", 1000), *b = ks_fixed("gb", 2000);
	EXPECT_EQ(ks_hw_err(ks_gpio_mux("ga,gb,gc", 3)), -22);
	EXPECT_NE(host_log().find("mux-clock gmux must have 2 parents"), std::string::npos);
	ks_gpio_set_line(1, 0);
	clk_hw *m = ks_gpio_mux("ga,gb", 2);
	EXPECT_STREQ(ks_hw_parent_name(m), "gb");
	ASSERT_EQ(clk_set_parent(ks_hw_clk(m), ks_hw_clk(a)), 0);
	EXPECT_EQ(ks_gpio_line(), 0);
	EXPECT_EQ(ks_hw_rate(m), 1000u);
	ks_gpio_free(m);
	ks_hw_free(a, 'r');
	ks_hw_free(b, 'r');
}

} // namespace

namespace {

TEST(Clkdev, TheMostSpecificEntryWinsAndNamesAreCut)
{
	clk_hw *e1 = ks_fixed("e1", 1), *e2 = ks_fixed("e2", 2), *e3 = ks_fixed("e3", 3),
	       *e4 = ks_fixed("e4", 4), *e5 = ks_fixed("e5", 5);
	clk_lookup *l[] = {ks_clkdev(e1, nullptr, "u"), ks_clkdev(e2, "b", nullptr),
			   ks_clkdev(e3, "b", "u"), ks_clkdev(e5, "b", "u"),
			   ks_clkdev(e4, nullptr, "device-name-of-25-chars!")};
	const struct { const char *dev, *con, *want; } cases[] = {
		{"u", "b", "e3"},     // both names; the earlier of two equal entries
		{"u", "p", "e1"},     // device only
		{nullptr, "b", "e2"}, // connection only
		{"v", "b", "e2"},
		{"v", "p", "-2"},
		{"device-name-of-25-chars!", nullptr, "-2"}, // stored cut to 19 characters
		{"device-name-of-25-c", nullptr, "e4"},
	};
	for (auto &c : cases)
		EXPECT_STREQ(ks_lookup(c.dev, c.con), c.want) << (c.dev ? c.dev : "-") << "/" << (c.con ? c.con : "-");
	for (auto *x : l)
		ks_clkdev_drop(x);
	for (auto *x : {e1, e2, e3, e4, e5})
		ks_hw_free(x, 'r');
}

TEST(Clkdev, BulkEnableUndoesInReverse)
{
	ks_clk *a = ks_new("ba", "", 1, 0, 0), *b = ks_new("bb", "", 1, 0, 0),
	       *c = ks_new("bc", "", 1, 0, 0);
	clk *ha = ks_handle(a), *hb = ks_handle(b), *hc = ks_handle(c);
	for (clk *h : {ha, hb, hc})
		ASSERT_EQ(clk_prepare(h), 0);
	ks_set_fail_enable(c, 1);
	ks_calls_clear();
	EXPECT_EQ(ks_bulk_enable(ha, hb, hc), -5);
	EXPECT_EQ(calls(), "enable:ba enable:bb enable:bc disable:bb disable:ba ");
	for (clk *h : {ha, hb, hc}) {
		clk_unprepare(h);
		clk_put(h);
	}
	ks_free(a);
	ks_free(b);
	ks_free(c);
}

} // namespace
