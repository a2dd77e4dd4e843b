// The buddy allocator: splitting and merging, the per-CPU lists, watermark
// tests, migrate-type fallback and stealing, the high-order atomic reserve,
// bad-page reports, and a randomised run against a model.
#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "host.h"
#include "page_fx.h"

using namespace pg;

namespace {

// 32 MiB of low memory (8192 pages), the first 16 pages reserved.
class PageAlloc : public ::testing::Test {
protected:
	static constexpr unsigned long kLow = 8192;
	Ram ram{kLow};

	void SetUp() override
	{
		fx_boot(ram.base(), kLow, 0, 16);
		host_log_clear();
		host_warnings_clear();
	}

	std::vector<unsigned long> free_per_order(int z = DMA)
	{
		std::vector<unsigned long> v;
		for (unsigned o = 0; o < MAX_ORDER; o++)
			v.push_back(fx_nr_free(z, o));
		return v;
	}
};

TEST_F(PageAlloc, BootHandsOverEveryFreeFrame)
{
	// The lists, the zone counter, the managed count and the total agree.
	EXPECT_EQ(fx_listed_pages(DMA), (unsigned long)fx_free_pages(DMA));
	EXPECT_EQ(fx_managed(DMA), fx_totalram());
	EXPECT_EQ((unsigned long)fx_free_pages(DMA), fx_totalram());
	// Everything but the 16 reserved pages and the memory map's own pages.
	EXPECT_GT(fx_totalram(), kLow - 16 - 80);
	EXPECT_LT(fx_totalram(), kLow - 16);
	// Blocks of 2048 frames that nothing touches come out whole.
	EXPECT_GE(fx_nr_free(DMA, 11), 2u);
	EXPECT_TRUE(*fx_flags(fx_page(0)) & PG_reserved);
	EXPECT_FALSE(*fx_flags(fx_page(2048)) & PG_reserved);
}

TEST_F(PageAlloc, SplitBlockFreedPageByPageMergesBack)
{
	auto before = free_per_order();
	struct page *p = __alloc_pages_nodemask(GFP_KERNEL, 11, 0, nullptr);
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(fx_index(p) % 2048, 0u);
	EXPECT_EQ(fx_nr_free(DMA, 11), before[11] - 1);
	split_page(p, 11);

	// Through per-CPU lists that hold up to 31 pages, in a shuffled order.
	fx_set_pcp(DMA, 31, 7);
	std::vector<unsigned> order(2048);
	for (unsigned i = 0; i < 2048; i++)
		order[i] = i;
	std::mt19937 rng(11);
	std::shuffle(order.begin(), order.end(), rng);
	for (unsigned i : order)
		__free_pages(fx_page(fx_index(p) + i), 0);
	EXPECT_GT(fx_pcp_count(DMA), 0);
	drain_local_pages(nullptr);
	EXPECT_EQ(fx_pcp_count(DMA), 0);
	EXPECT_EQ(free_per_order(), before);
	EXPECT_TRUE(fx_is_buddy(p));
	EXPECT_EQ(fx_buddy_order(p), 11u);
}

TEST_F(PageAlloc, IsolatedPageblockStopsMergingAtItsBoundary)
{
	struct page *p = __alloc_pages_nodemask(GFP_KERNEL | MOVABLE_F, 11, 0, nullptr);
	ASSERT_NE(p, nullptr);
	unsigned long base = fx_index(p);
	// The third of its four pageblocks is isolated.
	fx_set_pageblock_mt(fx_page(base + 1024), ISOLATE);
	fx_set_isolated(DMA, 1);
	long free = fx_free_pages(DMA);
	split_page(p, 11);
	for (unsigned i = 0; i < 2048; i++)
		__free_pages(fx_page(base + i), 0);
	// Isolated pages are not counted free.
	EXPECT_EQ(fx_free_pages(DMA), free + 1536);
	// The two Movable pageblocks on the left join; the others stop at 512.
	ASSERT_TRUE(fx_is_buddy(fx_page(base)));
	EXPECT_EQ(fx_buddy_order(fx_page(base)), 10u);
	ASSERT_TRUE(fx_is_buddy(fx_page(base + 1024)));
	EXPECT_EQ(fx_buddy_order(fx_page(base + 1024)), 9u);
	EXPECT_EQ(fx_list_len(DMA, 9, ISOLATE), 1u);
	ASSERT_TRUE(fx_is_buddy(fx_page(base + 1536)));
	EXPECT_EQ(fx_buddy_order(fx_page(base + 1536)), 9u);
}

TEST_F(PageAlloc, BlocksSplitFromTheLowEndAndPerCpuRefillAscends)
{
	fx_set_pcp(DMA, 64, 8);
	struct page *a = __alloc_pages_nodemask(GFP_KERNEL, 0, 0, nullptr);
	ASSERT_NE(a, nullptr);
	// One refill took batch pages; seven are left on the list.
	EXPECT_EQ(fx_pcp_count(DMA), 7);
	for (int i = 1; i < 8; i++) {
		struct page *b = __alloc_pages_nodemask(GFP_KERNEL, 0, 0, nullptr);
		ASSERT_NE(b, nullptr);
		EXPECT_EQ(fx_index(b), fx_index(a) + i);
	}
	EXPECT_EQ(fx_pcp_count(DMA), 0);
}

TEST_F(PageAlloc, BootPagesetsSendEveryFreeStraightBack)
{
	long free = fx_free_pages(DMA);
	struct page *a = __alloc_pages_nodemask(GFP_KERNEL, 0, 0, nullptr);
	ASSERT_NE(a, nullptr);
	EXPECT_EQ(fx_free_pages(DMA), free - 1);
	EXPECT_EQ(fx_pcp_count(DMA), 0);
	__free_pages(a, 0);
	EXPECT_EQ(fx_free_pages(DMA), free);
	EXPECT_EQ(fx_pcp_count(DMA), 0);
}

TEST_F(PageAlloc, OrderAboveElevenFailsWithOneWarning)
{
	EXPECT_EQ(__alloc_pages_nodemask(GFP_KERNEL, 12, 0, nullptr), nullptr);
	EXPECT_EQ(host_warnings(), 1);
	EXPECT_EQ(__alloc_pages_nodemask(GFP_KERNEL | NOWARN, 12, 0, nullptr), nullptr);
	EXPECT_EQ(host_warnings(), 1);
}

TEST_F(PageAlloc, FreeingDropsOneReferenceAndIgnoresAddressZero)
{
	struct page *p = __alloc_pages_nodemask(GFP_KERNEL, 2, 0, nullptr);
	ASSERT_NE(p, nullptr);
	long free = fx_free_pages(DMA);
	fx_get_page(p);
	__free_pages(p, 2);
	EXPECT_EQ(fx_refcount(p), 1);
	EXPECT_EQ(fx_free_pages(DMA), free);
	free_pages(0, 2);
	__free_pages(p, 2);
	EXPECT_EQ(fx_free_pages(DMA), free + 4);
}

TEST_F(PageAlloc, CompoundAndZeroedBlocks)
{
	struct page *p = __alloc_pages_nodemask(GFP_KERNEL | COMP | ZERO, 3, 0, nullptr);
	ASSERT_NE(p, nullptr);
	EXPECT_TRUE(*fx_flags(p) & PG_head);
	EXPECT_EQ(fx_compound_order(p), 3u);
	for (unsigned i = 1; i < 8; i++) {
		struct page *t = fx_page(fx_index(p) + i);
		EXPECT_EQ(fx_compound_head(t), (unsigned long)p + 1);
		EXPECT_EQ(fx_refcount(t), 0);
		if (i > 1)
			EXPECT_EQ(fx_mapping(t), 0x400u);
	}
	const unsigned char *mem = (const unsigned char *)fx_addr(p);
	EXPECT_EQ(std::count(mem, mem + 8 * 4096, 0), 8 * 4096);
	long free = fx_free_pages(DMA);
	__free_pages(p, 3);
	EXPECT_EQ(fx_free_pages(DMA), free + 8);
	// The tails are plain again.
	EXPECT_EQ(fx_compound_head(fx_page(fx_index(p) + 5)), 0u);
}

TEST_F(PageAlloc, PageFreedOnAnLruListIsReportedAndKept)
{
	struct page *p = __alloc_pages_nodemask(GFP_KERNEL, 0, 0, nullptr);
	ASSERT_NE(p, nullptr);
	long free = fx_free_pages(DMA);
	*fx_flags(p) |= PG_lru;
	__free_pages(p, 0);
	const std::string &log = host_log();
	char want[64];
	snprintf(want, sizeof(want), "BUG: Bad page state in process fixture  pfn:%05lx\n",
		 RAM_PFN + fx_index(p));
	EXPECT_NE(log.find(want), std::string::npos) << log;
	EXPECT_NE(log.find("PAGE_FLAGS_CHECK_AT_FREE flag(s) set"), std::string::npos) << log;
	EXPECT_NE(log.find("bad because of flags: 0x20(lru)\n"), std::string::npos) << log;
	EXPECT_TRUE(test_taint(5));
	// It is not freed.
	EXPECT_EQ(fx_free_pages(DMA), free);
	EXPECT_FALSE(fx_is_buddy(p));
}

TEST_F(PageAlloc, BadPageFoundAtAllocationIsDropped)
{
	// A free block that carries a flag is reported and never handed out,
	// from the per-CPU lists (order 0) and from the free lists alike.
	for (unsigned order : {0u, 2u}) {
		SCOPED_TRACE(order);
		host_log_clear();
		struct page *p = __alloc_pages_nodemask(GFP_KERNEL, order, 0, nullptr);
		ASSERT_NE(p, nullptr);
		__free_pages(p, order);
		*fx_flags(p) |= PG_referenced;
		long free = fx_free_pages(DMA);
		std::set<struct page *> got;
		for (int i = 0; i < 64; i++)
			if (struct page *q = __alloc_pages_nodemask(GFP_KERNEL, order, 0, nullptr))
				got.insert(q);
		EXPECT_EQ(got.count(p), 0u);
		EXPECT_NE(host_log().find("PAGE_FLAGS_CHECK_AT_PREP flag set"), std::string::npos);
		// It left the free count with the others: it is lost, not free.
		EXPECT_EQ(fx_free_pages(DMA), free - (long)(got.size() + 1) * (1L << order));
	}
}

// Watermarks

TEST_F(PageAlloc, HighOrderWatermarkNeedsABlockOfThatOrder)
{
	// Take everything as single pages, then give back every other one.
	std::vector<struct page *> pages;
	while (struct page *p = __alloc_pages_nodemask(GFP_KERNEL | NOWARN, 0, 0, nullptr))
		pages.push_back(p);
	EXPECT_EQ(fx_free_pages(DMA), 0);
	std::sort(pages.begin(), pages.end());
	for (size_t i = 0; i < pages.size(); i += 2)
		__free_pages(pages[i], 0);
	long free = fx_free_pages(DMA);
	EXPECT_GT(free, 1000);
	EXPECT_TRUE(fx_watermark_ok(DMA, 0, 100, DMA, 0));
	EXPECT_FALSE(fx_watermark_ok(DMA, 1, 100, DMA, 0));
	EXPECT_FALSE(fx_watermark_ok(DMA, 3, 100, DMA, 0));
	EXPECT_EQ(__alloc_pages_nodemask(GFP_KERNEL | NOWARN, 3, 0, nullptr), nullptr);
	// One free pair makes order 1 pass.
	__free_pages(pages[1], 0);
	EXPECT_TRUE(fx_watermark_ok(DMA, 1, 100, DMA, 0));
}

TEST_F(PageAlloc, WatermarkReductions)
{
	// Exactly 1000 pages free.
	while (fx_free_pages(DMA) > 1000)
		ASSERT_NE(__alloc_pages_nodemask(GFP_KERNEL, 0, 0, nullptr), nullptr);
	ASSERT_EQ(fx_free_pages(DMA), 1000);
	// The test passes while free exceeds the reduced mark.
	const struct {
		unsigned long mark;
		unsigned flags;
		bool ok;
	} rows[] = {
		{999, 0, true},		     {1000, 0, false},
		{1998, PGA_HIGH, true},	     {1999, PGA_HIGH, false},	// halved
		{1332, HARDER, true},	     {1333, HARDER, false},	// less a quarter
		{1998, OOM, true},	     {1999, OOM, false},	// halved
		{2664, PGA_HIGH | HARDER, true}, {2665, PGA_HIGH | HARDER, false}, // 3/8 off
		{3996, PGA_HIGH | OOM, true}, {3997, PGA_HIGH | OOM, false},	// a quarter left
	};
	for (auto &r : rows)
		EXPECT_EQ(fx_watermark_ok(DMA, 0, r.mark, DMA, r.flags), r.ok)
			<< r.mark << " flags " << r.flags;
	// Order 1 subtracts one page first.
	EXPECT_FALSE(fx_watermark_ok(DMA, 1, 999, DMA, 0));
	EXPECT_TRUE(fx_watermark_ok(DMA, 1, 998, DMA, 0));
}

TEST_F(PageAlloc, FastPathSkipsAZoneBelowItsLowWatermark)
{
	long free = fx_free_pages(DMA);
	fx_set_watermarks(DMA, free / 2, free + 10, free + 20);
	EXPECT_EQ(__alloc_pages_nodemask(GFP_KERNEL, 0, 0, nullptr), nullptr);
	// Ignoring the watermarks succeeds and marks the page.
	struct page *p = fx_alloc_flags(GFP_KERNEL, 0, NO_WATERMARKS);
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(fx_page_index(p), ~0ul);
	// The min watermark still admits the request.
	p = fx_alloc_flags(GFP_KERNEL, 0, WMARK_MIN);
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(fx_page_index(p), 0u);
}

// Migrate types

TEST_F(PageAlloc, EveryPageblockStartsMovable)
{
	for (unsigned long i = 0; i < kLow; i += 512)
		EXPECT_EQ(fx_pageblock_mt(fx_page(i)), MOVABLE_MT) << i;
}

TEST_F(PageAlloc, UnmovableRequestStealsTheLargestBlockAndConvertsItsPageblock)
{
	auto before = free_per_order();
	struct page *p = __alloc_pages_nodemask(GFP_KERNEL, 0, 0, nullptr);
	ASSERT_NE(p, nullptr);
	// An order-11 block was claimed: its four pageblocks became Unmovable.
	EXPECT_EQ(fx_nr_free(DMA, 11), before[11] - 1);
	unsigned long base = fx_index(p) & ~2047ul;
	for (unsigned long b = 0; b < 4; b++)
		EXPECT_EQ(fx_pageblock_mt(fx_page(base + b * 512)), UNMOVABLE);
	// The rest of the block sits on the Unmovable lists, split.
	EXPECT_EQ(fx_list_len(DMA, 10, UNMOVABLE), 1u);
	EXPECT_EQ(fx_list_len(DMA, 0, UNMOVABLE), 1u);
}

// Takes every free page, largest blocks first; returns the blocks.
static std::vector<std::pair<struct page *, unsigned>> take_all(gfp_t gfp)
{
	std::vector<std::pair<struct page *, unsigned>> blocks;
	for (int o = 11; o >= 0; o--)
		while (fx_nr_free(DMA, o))
			if (struct page *p = __alloc_pages_nodemask(gfp | NOWARN, o, 0, nullptr))
				blocks.push_back({p, (unsigned)o});
	return blocks;
}

TEST_F(PageAlloc, MovableRequestTakesTheSmallestUnmovableBlockWithoutConverting)
{
	auto blocks = take_all(GFP_HIGHUSER_MOVABLE);
	ASSERT_EQ(fx_free_pages(DMA), 0);
	for (unsigned long i = 0; i < kLow; i += 512)
		fx_set_pageblock_mt(fx_page(i), UNMOVABLE);
	// Free memory: one order-3 block and one single page, both Unmovable.
	struct page *eight = nullptr, *single = nullptr;
	for (auto &b : blocks) {
		if (!eight && b.second == 11) {
			eight = b.first;
			split_page(b.first, 11);
			for (unsigned i = 0; i < 8; i++)
				__free_pages(fx_page(fx_index(eight) + i), 0);
			single = fx_page(fx_index(eight) + 100);
			__free_pages(single, 0);
		}
	}
	ASSERT_NE(eight, nullptr);
	ASSERT_EQ(fx_list_len(DMA, 3, UNMOVABLE), 1u);
	ASSERT_EQ(fx_list_len(DMA, 0, UNMOVABLE), 1u);

	struct page *m = __alloc_pages_nodemask(GFP_HIGHUSER_MOVABLE, 0, 0, nullptr);
	EXPECT_EQ(m, single);
	EXPECT_EQ(fx_pageblock_mt(single), UNMOVABLE);
	EXPECT_EQ(fx_list_len(DMA, 3, UNMOVABLE), 1u);
}

TEST_F(PageAlloc, OrderTenFallbackConvertsBothPageblocks)
{
	auto blocks = take_all(GFP_HIGHUSER_MOVABLE);
	struct page *b = nullptr;
	for (auto &blk : blocks)
		if (blk.second == 11) {
			b = blk.first;
			break;
		}
	ASSERT_NE(b, nullptr);
	__free_pages(b, 11);
	struct page *half = __alloc_pages_nodemask(GFP_HIGHUSER_MOVABLE, 10, 0, nullptr);
	ASSERT_EQ(half, b);
	ASSERT_EQ(fx_list_len(DMA, 10, MOVABLE_MT), 1u);

	struct page *u = __alloc_pages_nodemask(GFP_KERNEL, 10, 0, nullptr);
	ASSERT_NE(u, nullptr);
	EXPECT_EQ(fx_index(u), fx_index(b) + 1024);
	EXPECT_EQ(fx_pageblock_mt(u), UNMOVABLE);
	EXPECT_EQ(fx_pageblock_mt(fx_page(fx_index(u) + 512)), UNMOVABLE);
	EXPECT_EQ(fx_pageblock_mt(b), MOVABLE_MT);
}

TEST_F(PageAlloc, ReclaimableRequestsUseTheirOwnType)
{
	EXPECT_EQ(fx_gfp_migratetype(GFP_KERNEL), UNMOVABLE);
	EXPECT_EQ(fx_gfp_migratetype(GFP_KERNEL | MOVABLE_F), MOVABLE_MT);
	EXPECT_EQ(fx_gfp_migratetype(GFP_KERNEL | RECLAIMABLE_F), RECLAIMABLE);
	struct page *p = __alloc_pages_nodemask(GFP_KERNEL | RECLAIMABLE_F, 0, 0, nullptr);
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(fx_pageblock_mt(p), RECLAIMABLE);
	fx_set_mobility_disabled(1);
	EXPECT_EQ(fx_gfp_migratetype(GFP_KERNEL | MOVABLE_F), UNMOVABLE);
	fx_set_mobility_disabled(0);
}

// The high-order atomic reserve

class HighAtomic : public ::testing::Test {
protected:
	// 100,000 managed pages: the reserve stops at 1000 + 512 pages.
	static constexpr unsigned long kPages = 100000 + 16 + 880;
	Ram ram{kPages};
	void SetUp() override { fx_boot(ram.base(), kPages, 0, 16); }
};

TEST_F(HighAtomic, ReservesAtMostThreePageblocks)
{
	fx_set_managed(DMA, 100000);
	const int flags = WMARK_MIN | HARDER | PGA_HIGH;
	std::vector<unsigned long> seen;
	for (int i = 0; i < 2000; i++) {
		struct page *p = fx_alloc_flags(GFP_ATOMIC, 2, flags);
		ASSERT_NE(p, nullptr);
		unsigned long r = fx_reserved_highatomic(DMA);
		if (seen.empty() || seen.back() != r)
			seen.push_back(r);
	}
	EXPECT_EQ(seen, (std::vector<unsigned long>{512, 1024, 1536}));
}

TEST_F(HighAtomic, OnlyHarderRequestsReachTheReserve)
{
	const int flags = WMARK_MIN | HARDER | PGA_HIGH;
	struct page *p = fx_alloc_flags(GFP_ATOMIC, 2, flags);
	ASSERT_NE(p, nullptr);
	ASSERT_EQ(fx_reserved_highatomic(DMA), 512u);
	EXPECT_EQ(fx_pageblock_mt(p), HIGHATOMIC);
	// Exhaust every list but the HighAtomic ones.
	while (__alloc_pages_nodemask(GFP_KERNEL | NOWARN, 0, 0, nullptr))
		;
	EXPECT_EQ(__alloc_pages_nodemask(GFP_ATOMIC | NOWARN, 2, 0, nullptr), nullptr);
	struct page *q = fx_alloc_flags(GFP_ATOMIC, 2, WMARK_MIN | NO_WATERMARKS | HARDER);
	ASSERT_NE(q, nullptr);
	EXPECT_EQ(fx_pageblock_mt(q), HIGHATOMIC);
}

TEST_F(HighAtomic, UnreserveKeepsTheLastPageblockUnlessForced)
{
	const int flags = WMARK_MIN | HARDER | PGA_HIGH;
	ASSERT_NE(fx_alloc_flags(GFP_ATOMIC, 2, flags), nullptr);
	ASSERT_EQ(fx_reserved_highatomic(DMA), 512u);
	EXPECT_FALSE(fx_unreserve_highatomic(GFP_KERNEL, 0));
	EXPECT_EQ(fx_reserved_highatomic(DMA), 512u);
	EXPECT_TRUE(fx_unreserve_highatomic(GFP_KERNEL, 1));
	EXPECT_EQ(fx_reserved_highatomic(DMA), 0u);
	EXPECT_EQ(fx_list_len(DMA, 2, HIGHATOMIC) + fx_list_len(DMA, 3, HIGHATOMIC), 0u);
}

// A randomised run against a model of which frames are handed out.

TEST_F(PageAlloc, RandomAllocFreeAgainstAModel)
{
	fx_set_pcp(DMA, 48, 8);
	auto before = free_per_order();
	long free0 = fx_free_pages(DMA) + fx_pcp_count(DMA);
	std::mt19937 rng(2026);
	std::map<unsigned long, unsigned> live; // first frame -> order
	std::set<unsigned long> frames;
	const gfp_t types[] = {GFP_KERNEL, GFP_KERNEL | MOVABLE_F, GFP_KERNEL | RECLAIMABLE_F};

	for (int step = 0; step < 20000; step++) {
		bool alloc = live.empty() || (rng() % 100) < 55;
		if (alloc) {
			unsigned order = rng() % 5 == 0 ? rng() % 6 : 0;
			struct page *p = __alloc_pages_nodemask(types[rng() % 3] | NOWARN, order, 0, nullptr);
			if (!p)
				continue;
			unsigned long f = fx_index(p);
			ASSERT_EQ(f % (1ul << order), 0u) << "misaligned block";
			for (unsigned long i = 0; i < (1ul << order); i++)
				ASSERT_TRUE(frames.insert(f + i).second) << "frame handed out twice: " << f + i;
			live[f] = order;
		} else {
			auto it = live.begin();
			std::advance(it, rng() % live.size());
			for (unsigned long i = 0; i < (1ul << it->second); i++)
				frames.erase(it->first + i);
			__free_pages(fx_page(it->first), it->second);
			live.erase(it);
		}
		ASSERT_EQ(fx_free_pages(DMA) + fx_pcp_count(DMA) + (long)frames.size(), free0);
	}
	for (auto &b : live)
		__free_pages(fx_page(b.first), b.second);
	drain_local_pages(nullptr);
	EXPECT_EQ(fx_free_pages(DMA), free0);
	EXPECT_EQ(fx_listed_pages(DMA), (unsigned long)free0);
	EXPECT_EQ(free_per_order(), before);
}

} // namespace
