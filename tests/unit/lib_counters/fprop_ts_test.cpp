// Floating proportions (period aging of the global and the lazily aged
// locals, fractions, the capped increment) and the text-search registry
// with its linear front end.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "counters.h"

struct fprop_global;
struct fprop_local_percpu;
struct fprop_local_single;
struct ts_ops;
struct ts_config;
struct ts_state {
	unsigned int offset;
	char cb[40];
};

extern "C" {
fprop_global *t_fprop_global(void);
fprop_local_percpu *t_fprop_percpu(void);
fprop_local_single *t_fprop_single(void);
s64 t_fprop_global_events(fprop_global *p);
unsigned int t_fprop_global_period(fprop_global *p);
s64 t_fprop_percpu_events(fprop_local_percpu *pl);
unsigned long t_fprop_single_events(fprop_local_single *pl);

int fprop_global_init(fprop_global *p, unsigned gfp);
void fprop_global_destroy(fprop_global *p);
bool fprop_new_period(fprop_global *p, int periods);
int fprop_local_init_single(fprop_local_single *pl);
void __fprop_inc_single(fprop_global *p, fprop_local_single *pl);
void fprop_fraction_single(fprop_global *p, fprop_local_single *pl, unsigned long *num,
			   unsigned long *den);
int fprop_local_init_percpu(fprop_local_percpu *pl, unsigned gfp);
void fprop_local_destroy_percpu(fprop_local_percpu *pl);
void __fprop_inc_percpu(fprop_global *p, fprop_local_percpu *pl);
void __fprop_inc_percpu_max(fprop_global *p, fprop_local_percpu *pl, int max_frac);
void fprop_fraction_percpu(fprop_global *p, fprop_local_percpu *pl, unsigned long *num,
			   unsigned long *den);

extern ts_ops t_brute_ops, t_nomem_ops, t_brute_again_ops, t_nofind_ops, t_module_ops;
extern int t_brute_finishes, t_brute_destroys;
long t_err(const void *p);
void t_ts_set_finish(ts_config *conf);
unsigned int t_ts_next(ts_config *conf, ts_state *state);
const void *t_ts_pattern(ts_config *conf);
unsigned int t_ts_pattern_len(ts_config *conf);
int t_ts_flags(ts_config *conf);
int textsearch_register(ts_ops *ops);
int textsearch_unregister(ts_ops *ops);
ts_config *textsearch_prepare(const char *algo, const void *pattern, unsigned int len, unsigned gfp,
			      int flags);
void textsearch_destroy(ts_config *conf);
unsigned int textsearch_find_continuous(ts_config *conf, ts_state *state, const void *data,
					unsigned int len);
}

namespace {

constexpr int kEnoent = -2, kEnomem = -12, kEexist = -17, kEinval = -22;

struct FpropTest : ::testing::Test {
	fprop_global *p = nullptr;
	fprop_local_percpu *a = nullptr, *b = nullptr;
	void SetUp() override
	{
		cpus_reset(0xff);
		p = t_fprop_global();
		a = t_fprop_percpu();
		b = t_fprop_percpu();
		ASSERT_EQ(fprop_global_init(p, kGfp), 0);
		ASSERT_EQ(fprop_local_init_percpu(a, kGfp), 0);
		ASSERT_EQ(fprop_local_init_percpu(b, kGfp), 0);
	}
	void TearDown() override
	{
		fprop_local_destroy_percpu(a);
		fprop_local_destroy_percpu(b);
		fprop_global_destroy(p);
		kfree(a);
		kfree(b);
		kfree(p);
		EXPECT_EQ(percpu_live(), 0);
	}
	void events(fprop_local_percpu *pl, int n)
	{
		for (int i = 0; i < n; i++)
			on_cpu(i % kCpus, [&] { __fprop_inc_percpu(p, pl); });
	}
};

TEST_F(FpropTest, NoEventsNoPeriod)
{
	EXPECT_EQ(t_fprop_global_events(p), 1);
	EXPECT_FALSE(fprop_new_period(p, 1));
	EXPECT_EQ(t_fprop_global_period(p), 0u);
	EXPECT_EQ(t_fprop_global_events(p), 1);
	unsigned long num = 7, den = 7;
	fprop_fraction_percpu(p, a, &num, &den);
	EXPECT_EQ(num, 0u);
	EXPECT_EQ(den, 1u) << "never a zero denominator";
}

TEST_F(FpropTest, PeriodHalvesGlobalAndLocalAtNextUse)
{
	events(a, 100);
	events(b, 200);
	EXPECT_EQ(t_fprop_global_events(p), 301);
	EXPECT_TRUE(fprop_new_period(p, 1));
	EXPECT_EQ(t_fprop_global_period(p), 1u);
	EXPECT_EQ(t_fprop_global_events(p), 150);
	EXPECT_EQ(t_fprop_percpu_events(a), 100) << "aged only when touched";

	unsigned long num, den;
	fprop_fraction_percpu(p, a, &num, &den);
	EXPECT_EQ(t_fprop_percpu_events(a), 50);
	// both sides are the approximate reads: within a batch per CPU
	EXPECT_LE(num, 50u);
	EXPECT_LE(num, den);
	EXPECT_LE(std::abs((long)den - 150), 32L * (long)kCpus);

	// several periods at once: shift by each; 64 or more take everything
	const struct {
		int periods;
		bool aged;
		s64 global;
		unsigned period;
	} steps[] = {{2, true, 37, 3}, {5, true, 1, 8}, {1, false, 1, 8}};
	for (auto &s : steps) {
		EXPECT_EQ(fprop_new_period(p, s.periods), s.aged) << s.periods;
		EXPECT_EQ(t_fprop_global_events(p), s.global) << s.periods;
		EXPECT_EQ(t_fprop_global_period(p), s.period) << s.periods;
	}
	events(b, 9);
	EXPECT_TRUE(fprop_new_period(p, 64));
	EXPECT_EQ(t_fprop_global_events(p), 0);
}

TEST_F(FpropTest, LongIdleLocalIsReset)
{
	events(a, 100);
	events(b, 1000);
	for (int i = 0; i < 40; i++) {
		events(b, 10); // keeps the global count above 1
		ASSERT_TRUE(fprop_new_period(p, 1));
	}
	EXPECT_EQ(t_fprop_percpu_events(a), 100);
	unsigned long num = 1, den = 0;
	fprop_fraction_percpu(p, a, &num, &den);
	EXPECT_EQ(t_fprop_percpu_events(a), 0);
	EXPECT_EQ(num, 0u);
	EXPECT_GT(den, 0u);
}

TEST_F(FpropTest, SingleLocalAgesByShifting)
{
	fprop_local_single *s = t_fprop_single();
	fprop_local_init_single(s);
	for (int i = 0; i < 96; i++)
		__fprop_inc_single(p, s);
	fprop_new_period(p, 3); // 97 -> 97 - (97 - 12) = 12
	EXPECT_EQ(t_fprop_global_events(p), 12);
	unsigned long num, den;
	fprop_fraction_single(p, s, &num, &den);
	EXPECT_EQ(t_fprop_single_events(s), 12u);
	EXPECT_EQ(num, 12u);
	EXPECT_EQ(den, 12u) << "the approximate global read may lag: the fraction is capped at 1";
	kfree(s);
}

TEST_F(FpropTest, CappedIncrement)
{
	// on one CPU the approximate reads lag by less than a batch (32) each
	for (int i = 0; i < 300; i++)
		__fprop_inc_percpu(p, b);
	for (int i = 0; i < 400; i++)
		__fprop_inc_percpu_max(p, a, 256); // while a's share is at most a quarter
	s64 got = t_fprop_percpu_events(a);
	s64 total = t_fprop_global_events(p);
	EXPECT_EQ(total, 301 + got);
	EXPECT_GT(got, 50);
	EXPECT_LE(got * 1024, total * 256 + 1024 * 64) << got << " of " << total;

	// 1024 or more: every event counts
	s64 before = t_fprop_percpu_events(b);
	for (int i = 0; i < 50; i++)
		__fprop_inc_percpu_max(p, b, 1024);
	EXPECT_EQ(t_fprop_percpu_events(b), before + 50);
}

TEST_F(FpropTest, InitFailure)
{
	fprop_global *g = t_fprop_global();
	percpu_alloc_fail(true);
	EXPECT_EQ(fprop_global_init(g, kGfp), kEnomem);
	percpu_alloc_fail(false);
	kfree(g);
}

struct TextsearchTest : ::testing::Test {
	void SetUp() override
	{
		t_brute_finishes = t_brute_destroys = 0;
		ASSERT_EQ(textsearch_register(&t_brute_ops), 0);
	}
	void TearDown() override { EXPECT_EQ(textsearch_unregister(&t_brute_ops), 0); }
};

TEST_F(TextsearchTest, RegistryRules)
{
	EXPECT_EQ(textsearch_register(&t_brute_again_ops), kEexist);
	EXPECT_EQ(textsearch_register(&t_nofind_ops), kEinval);
	EXPECT_EQ(textsearch_unregister(&t_brute_again_ops), kEnoent) << "never registered";
	EXPECT_EQ(textsearch_register(&t_nomem_ops), 0);
	EXPECT_EQ(textsearch_unregister(&t_nomem_ops), 0);
	EXPECT_EQ(textsearch_unregister(&t_nomem_ops), kEnoent);
}

TEST_F(TextsearchTest, PrepareErrors)
{
	const struct {
		const char *algo;
		unsigned len;
		int flags;
		long want;
	} cases[] = {
		{"brute", 0, 0, kEinval},
		{"unknown", 3, 0, kEnoent},
		{"unknown", 3, 1, kEnoent},   // autoload: no module can provide it
		{"brut", 3, 0, kEnoent},      // exact names only
		{"inmodule", 3, 0, kEnoent},  // its module reference cannot be taken
		{"nomem", 3, 0, kEnomem},     // the algorithm's own error
	};
	ASSERT_EQ(textsearch_register(&t_nomem_ops), 0);
	ASSERT_EQ(textsearch_register(&t_module_ops), 0);
	for (auto &c : cases)
		EXPECT_EQ(t_err(textsearch_prepare(c.algo, "abc", c.len, kGfp, c.flags)), c.want)
			<< c.algo << " " << c.len;
	textsearch_unregister(&t_nomem_ops);
	textsearch_unregister(&t_module_ops);
}

TEST_F(TextsearchTest, FindsInALinearBuffer)
{
	ts_config *conf = textsearch_prepare("brute", "needle", 6, kGfp, 2);
	ASSERT_EQ(t_err(conf), 0);
	EXPECT_EQ(t_ts_flags(conf), 2) << "ignore-case reaches the algorithm";
	EXPECT_EQ(t_ts_pattern_len(conf), 6u);
	EXPECT_EQ(memcmp(t_ts_pattern(conf), "needle", 6), 0);
	t_ts_set_finish(conf);

	const std::string hay = "hay needle hay needle";
	ts_state st;
	const struct {
		std::string text;
		unsigned want;
	} cases[] = {{hay, 4}, {"needle", 0}, {"needl", UINT_MAX}, {"", UINT_MAX}, {"xneedle", 1}};
	for (auto &c : cases)
		EXPECT_EQ(textsearch_find_continuous(conf, &st, c.text.data(), c.text.size()), c.want) << c.text;
	EXPECT_EQ(t_brute_finishes, 5) << "finish after every search";

	textsearch_find_continuous(conf, &st, hay.data(), hay.size());
	EXPECT_EQ(t_ts_next(conf, &st), 15u) << "the next match from the state's offset";
	EXPECT_EQ(t_ts_next(conf, &st), UINT_MAX);

	textsearch_destroy(conf);
	EXPECT_EQ(t_brute_destroys, 1);
}

} // namespace
