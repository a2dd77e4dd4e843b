// Huge-page reservation arithmetic: the region operations of a
// reservation map (what a range lacks, recording it, merging, splitting,
// giving up a prepared add, counting) and their allocation failures, and
// the subpool rows (the maximum, the minimum held in the global pool, and
// what each call asks the pool to take or give back).
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <utility>
#include <vector>

#include "hugetlb_host.h"

namespace {

using Regions = std::vector<std::pair<long, long>>;

Regions regions(resv_map *m)
{
	long pairs[32];
	int n = fx_regions(m, pairs, 16);
	Regions r;

	for (int i = 0; i < n && i < 16; i++)
		r.emplace_back(pairs[2 * i], pairs[2 * i + 1]);
	return r;
}

class ResvMap : public ::testing::Test {
protected:
	void SetUp() override { m = fx_resv_alloc(); ASSERT_NE(m, nullptr); }
	void TearDown() override { fx_resv_put(m); }
	// A prepared and recorded range, as a reservation makes it.
	long reserve(long f, long t)
	{
		long chg = region_chg(m, f, t);
		long add = region_add(m, f, t);
		EXPECT_EQ(chg, add) << "[" << f << ", " << t << ")";
		return add;
	}
	resv_map *m = nullptr;
};

// Each row: a range prepared and added to the map the previous rows left.
TEST_F(ResvMap, ChangesAndAddsMergeRanges)
{
	struct Row {
		long f, t, chg;
		Regions after;
	} rows[] = {
		{0, 2, 2, {{0, 2}}},
		{2, 4, 2, {{0, 4}}},		   /* adjacent: one region */
		{8, 9, 1, {{0, 4}, {8, 9}}},	   /* apart: a second one */
		{1, 3, 0, {{0, 4}, {8, 9}}},	   /* inside: nothing new */
		{3, 10, 5, {{0, 10}}},		   /* bridging: the two merge */
		{12, 14, 2, {{0, 10}, {12, 14}}},
	};
	for (const Row &r : rows) {
		EXPECT_EQ(region_chg(m, r.f, r.t), r.chg) << "[" << r.f << ", " << r.t << ")";
		EXPECT_GE(fx_region_cache_count(m), fx_adds_in_progress(m));
		EXPECT_EQ(region_add(m, r.f, r.t), r.chg);
		EXPECT_EQ(regions(m), r.after) << "after [" << r.f << ", " << r.t << ")";
		EXPECT_EQ(fx_adds_in_progress(m), 0);
	}
	EXPECT_EQ(region_count(m, 0, 20), 12);
	EXPECT_EQ(region_count(m, 9, 13), 2);
	EXPECT_EQ(region_count(m, 10, 12), 0);
}

TEST_F(ResvMap, AbortLeavesAnEmptyPlaceholderThatDeletionRemoves)
{
	reserve(0, 2);
	EXPECT_EQ(region_chg(m, 5, 7), 2);
	EXPECT_EQ(regions(m), (Regions{{0, 2}, {5, 5}}));
	region_abort(m, 5, 7);
	EXPECT_EQ(fx_adds_in_progress(m), 0);
	EXPECT_EQ(region_count(m, 0, 10), 2);
	/* A later add over the placeholder's place still records the range. */
	EXPECT_EQ(region_chg(m, 5, 6), 1);
	EXPECT_EQ(region_add(m, 5, 6), 1);
	EXPECT_EQ(regions(m), (Regions{{0, 2}, {5, 6}}));
	EXPECT_EQ(region_chg(m, 8, 9), 1);
	region_abort(m, 8, 9);
	EXPECT_EQ(region_del(m, 8, 9), 0);
	EXPECT_EQ(regions(m), (Regions{{0, 2}, {5, 6}}));
}

TEST_F(ResvMap, DeletionCutsAndSplits)
{
	reserve(0, 10);
	reserve(20, 30);
	EXPECT_EQ(region_del(m, 4, 6), 2); /* the middle of a region: split */
	EXPECT_EQ(regions(m), (Regions{{0, 4}, {6, 10}, {20, 30}}));
	EXPECT_EQ(region_del(m, 8, 25), 7); /* an end, then a start */
	EXPECT_EQ(regions(m), (Regions{{0, 4}, {6, 8}, {25, 30}}));
	EXPECT_EQ(region_del(m, 0, 4), 4); /* a whole region */
	EXPECT_EQ(regions(m), (Regions{{6, 8}, {25, 30}}));
	/* To the end never allocates, even when every allocation would fail. */
	host_kmalloc_fail_next(100);
	EXPECT_EQ(region_del(m, 0, LONG_MAX), 7);
	host_kmalloc_fail_next(0);
	EXPECT_TRUE(regions(m).empty());
}

TEST_F(ResvMap, AllocationFailuresLeaveTheMapUnchanged)
{
	reserve(0, 10);
	/* A new range needs a placeholder descriptor. */
	host_kmalloc_fail_next(1);
	EXPECT_EQ(region_chg(m, 20, 21), -ENOMEM);
	host_kmalloc_fail_next(0);
	EXPECT_EQ(fx_adds_in_progress(m), 0);
	EXPECT_EQ(regions(m), (Regions{{0, 10}}));

	/* A split with no spare descriptor beyond those promised to adds in progress. */
	EXPECT_EQ(region_chg(m, 30, 31), 1); /* holds the one spare */
	host_kmalloc_fail_next(1);
	EXPECT_EQ(region_del(m, 4, 6), -ENOMEM);
	host_kmalloc_fail_next(0);
	EXPECT_EQ(regions(m), (Regions{{0, 10}, {30, 30}}));
	/* The prepared add still succeeds from its spare. */
	EXPECT_EQ(region_add(m, 30, 31), 1);
	EXPECT_EQ(region_del(m, 4, 6), 2);
	EXPECT_EQ(regions(m), (Regions{{0, 4}, {6, 10}, {30, 31}}));
}

class Subpool : public ::testing::Test {
protected:
	void SetUp() override
	{
		fx_global_resv = 0;
		fx_pool_pages = -1;
	}
};

TEST_F(Subpool, TheMaximumRefusesWithoutChangingTheCount)
{
	hugepage_subpool *s = fx_subpool_new(4, -1);

	ASSERT_NE(s, nullptr);
	EXPECT_EQ(hugepage_subpool_get_pages(s, 3), 3);
	EXPECT_EQ(hugepage_subpool_get_pages(s, 2), -ENOMEM);
	EXPECT_EQ(fx_subpool_used(s), 3);
	EXPECT_EQ(hugepage_subpool_put_pages(s, 3), 3);
	EXPECT_EQ(fx_subpool_used(s), 0);
	hugepage_put_subpool(s);
	EXPECT_EQ(fx_global_resv, 0);
	/* No subpool: every count passes through. */
	EXPECT_EQ(hugepage_subpool_get_pages(nullptr, 5), 5);
	EXPECT_EQ(hugepage_subpool_put_pages(nullptr, 5), 5);
}

TEST_F(Subpool, TheMinimumIsHeldGloballyAndUsedFirst)
{
	hugepage_subpool *s = fx_subpool_new(10, 2);

	ASSERT_NE(s, nullptr);
	EXPECT_EQ(fx_global_resv, 2); /* taken at creation */
	EXPECT_EQ(hugepage_subpool_get_pages(s, 1), 0);
	EXPECT_EQ(fx_subpool_rsv(s), 1);
	EXPECT_EQ(hugepage_subpool_get_pages(s, 2), 1); /* one from the minimum, one global */
	EXPECT_EQ(fx_subpool_rsv(s), 0);
	/* Giving back below the minimum keeps up to the minimum for the subpool. */
	EXPECT_EQ(hugepage_subpool_put_pages(s, 3), 1);
	EXPECT_EQ(fx_subpool_rsv(s), 2);
	EXPECT_EQ(fx_subpool_used(s), 0);
	/* The last reference gives the minimum back. */
	hugepage_put_subpool(s);
	EXPECT_EQ(fx_global_resv, 0);
}

TEST_F(Subpool, AnUnreservableMinimumFailsCreation)
{
	fx_pool_pages = 1;
	EXPECT_EQ(fx_subpool_new(-1, 2), nullptr);
	EXPECT_EQ(fx_global_resv, 0);
}

} // namespace
