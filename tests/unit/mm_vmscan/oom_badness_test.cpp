// The OOM badness score: pages plus oom_score_adj thousandths of memory,
// never 0 for an eligible process; and its per-mille form.
#include <gtest/gtest.h>

extern "C" {
unsigned long oom_badness_points_test(unsigned long pages, long adj, unsigned long totalpages);
unsigned long oom_badness_per_mille_test(unsigned long points, unsigned long totalpages);
}

namespace {

TEST(OomBadness, AdjustmentStepsAreThousandthsOfMemory)
{
	const struct {
		unsigned long pages;
		long adj;
		unsigned long totalpages, points;
	} cases[] = {
		{1000, 0, 32768, 1000},
		{0, 1000, 32768, 32 * 1000},    // totalpages / 1000 first: 32 per step
		{1000, 1000, 32768, 33000},
		{5000, -100, 32768, 5000 - 3200},
		{100, -999, 32768, 1},          // far below 0: still 1
		{0, 0, 32768, 1},               // nothing resident: 1, not 0
		{3200, -100, 32768, 1},         // exactly 0: 1
		{100, 500, 999, 100},           // under 1000 pages one step is worth 0
	};
	for (const auto &c : cases)
		EXPECT_EQ(oom_badness_points_test(c.pages, c.adj, c.totalpages), c.points)
			<< c.pages << " pages, adj " << c.adj << " of " << c.totalpages;
}

TEST(OomBadness, PerMilleOfTotalPages)
{
	EXPECT_EQ(oom_badness_per_mille_test(16384, 32768), 500u);
	EXPECT_EQ(oom_badness_per_mille_test(1, 32768), 0u);
	EXPECT_EQ(oom_badness_per_mille_test(32768 + 32000, 32768), 1976u); // adj 1000 exceeds 1000
}

} // namespace
