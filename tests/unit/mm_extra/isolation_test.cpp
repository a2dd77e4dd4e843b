// Pageblock isolation over the real page allocator: isolating a range and
// its undo with the free counts, refusals and their roll-back, the
// isolation test, merging after undo, free-block removal, contiguous-range
// frees, zone contiguity, CMA activation and the bad-page report.
#include <gtest/gtest.h>

#include <string>

#include "host.h"

struct page;
struct zone;

extern "C" {
void fx_zone_reset(bool all_free);
struct zone *fx_normal(void);
void fx_set_hole(unsigned long start_pfn, unsigned long end_pfn);
struct page *fx_pfn_page(unsigned long pfn);
int fx_pageblock_type(unsigned long pfn);
void fx_set_pageblock_type(unsigned long pfn, int mt);
long fx_free_pages(void);
long fx_free_cma_pages(void);
unsigned long fx_nr_isolate_pageblock(void);
unsigned long fx_nr_free(unsigned int order);
unsigned long fx_free_blocks(unsigned int order, int mt);
int fx_page_is_buddy(unsigned long pfn);
unsigned int fx_buddy_order(unsigned long pfn);
int fx_page_count(unsigned long pfn);
void fx_free_range(unsigned long pfn, unsigned long n);
void fx_set_page_flags(unsigned long pfn, unsigned long flags);
void fx_get_page(unsigned long pfn);
void fx_set_page_count(unsigned long pfn, int count);
void fx_free_block(unsigned long pfn, unsigned int order);
void fx_make_movable(unsigned long pfn, unsigned long n);
void fx_clear_mapping(unsigned long pfn);
void fx_set_min_watermark(unsigned long pages);
unsigned long fx_managed_pages(void);
bool fx_zone_contiguous(void);
extern int drains;

int start_isolate_page_range(unsigned long start_pfn, unsigned long end_pfn, unsigned migratetype,
			     bool skip_hwpoisoned_pages);
int undo_isolate_page_range(unsigned long start_pfn, unsigned long end_pfn, unsigned migratetype);
int test_pages_isolated(unsigned long start_pfn, unsigned long end_pfn, bool skip);
bool has_unmovable_pages(struct zone *zone, struct page *page, int count, int migratetype,
			 bool skip);
unsigned long __isolate_free_page(struct page *page, unsigned int order);
void free_contig_range(unsigned long pfn, unsigned int nr_pages);
void init_cma_reserved_pageblock(struct page *page);
struct page *__pageblock_pfn_to_page(unsigned long start_pfn, unsigned long end_pfn,
				     struct zone *zone);
void set_zone_contiguous(struct zone *zone);
}

namespace {
constexpr unsigned long B = 0x40000, PB = 512; // first frame, pageblock
constexpr int UNMOVABLE = 0, MOVABLE = 1, HIGHATOMIC = 3, CMA = 4, ISOLATE = 5;
constexpr unsigned long PG_lru = 1 << 5, PG_reserved = 1 << 11;

std::string plain_log()
{
	std::string out;
	const std::string &log = host_log();
	for (size_t i = 0; i < log.size(); i++) {
		if (log[i] == '\001' && i + 1 < log.size()) {
			i++;
			continue;
		}
		out += log[i];
	}
	return out;
}

class Isolation : public ::testing::Test {
protected:
	void SetUp() override
	{
		host_warnings_clear();
		host_log_clear();
	}
};

TEST_F(Isolation, IsolatingAFreeRangeAndUndoingIt)
{
	fx_zone_reset(true);
	ASSERT_EQ(fx_free_pages(), 4096);
	ASSERT_EQ(fx_free_blocks(11, MOVABLE), 2u);

	ASSERT_EQ(start_isolate_page_range(B, B + 4 * PB, MOVABLE, false), 0);
	for (unsigned long b = 0; b < 8; b++)
		EXPECT_EQ(fx_pageblock_type(B + b * PB), b < 4 ? ISOLATE : MOVABLE) << b;
	EXPECT_EQ(fx_nr_isolate_pageblock(), 4u);
	EXPECT_EQ(fx_free_pages(), 2048); // isolated free pages are not counted
	EXPECT_EQ(fx_free_blocks(11, ISOLATE), 1u);
	EXPECT_EQ(fx_free_blocks(11, MOVABLE), 1u);

	EXPECT_EQ(test_pages_isolated(B, B + 4 * PB, false), 0);
	EXPECT_EQ(test_pages_isolated(B + PB, B + 3 * PB, false), -16); // starts inside a free block
	EXPECT_EQ(test_pages_isolated(B, B + 8 * PB, false), -16);     // not all isolated

	EXPECT_EQ(undo_isolate_page_range(B, B + 4 * PB, MOVABLE), 0);
	for (unsigned long b = 0; b < 8; b++)
		EXPECT_EQ(fx_pageblock_type(B + b * PB), MOVABLE) << b;
	EXPECT_EQ(fx_nr_isolate_pageblock(), 0u);
	EXPECT_EQ(fx_free_pages(), 4096);
	EXPECT_EQ(fx_free_blocks(11, MOVABLE), 2u);
	EXPECT_EQ(fx_free_blocks(11, ISOLATE), 0u);
}

TEST_F(Isolation, RefusalRollsBackThisCallsPageblocksOnly)
{
	fx_zone_reset(false);
	fx_make_movable(B, 8 * PB);
	ASSERT_EQ(start_isolate_page_range(B + 2 * PB, B + 3 * PB, MOVABLE, false), 0);

	// Blocks 0 and 1 are isolated, block 2 already is: all of this call undone.
	EXPECT_EQ(start_isolate_page_range(B, B + 4 * PB, MOVABLE, false), -16);
	EXPECT_EQ(fx_pageblock_type(B), MOVABLE);
	EXPECT_EQ(fx_pageblock_type(B + PB), MOVABLE);
	EXPECT_EQ(fx_pageblock_type(B + 2 * PB), ISOLATE);
	EXPECT_EQ(fx_pageblock_type(B + 3 * PB), MOVABLE);
	EXPECT_EQ(fx_nr_isolate_pageblock(), 1u);

	// Undo gives back only isolated pageblocks, to the type asked for.
	EXPECT_EQ(undo_isolate_page_range(B, B + 4 * PB, UNMOVABLE), 0);
	EXPECT_EQ(fx_pageblock_type(B + 2 * PB), UNMOVABLE);
	EXPECT_EQ(fx_pageblock_type(B + PB), MOVABLE);
	EXPECT_EQ(fx_nr_isolate_pageblock(), 0u);
}

TEST_F(Isolation, UnmovablePagesPreventIsolation)
{
	const struct {
		const char *what;
		unsigned long flags;
		bool unmapped; // in use and neither movable nor on an LRU list
		int block_type, migratetype, want;
	} rows[] = {
		{"movable non-LRU pages only", 0, false, MOVABLE, MOVABLE, 0},
		{"an LRU page", PG_lru, true, MOVABLE, MOVABLE, 0},
		{"a reserved page", PG_reserved, false, MOVABLE, MOVABLE, -16},
		{"an in-use kernel page", 0, true, MOVABLE, MOVABLE, -16},
		{"a CMA pageblock for a CMA request", PG_reserved, true, CMA, CMA, 0},
		{"a CMA pageblock for another request", 0, true, CMA, MOVABLE, -16},
	};
	for (auto &r : rows) {
		fx_zone_reset(false);
		fx_make_movable(B, 8 * PB);
		unsigned long pfn = B + 3 * PB + 77;
		fx_set_page_flags(pfn, r.flags);
		if (r.unmapped)
			fx_clear_mapping(pfn);
		fx_set_pageblock_type(B + 3 * PB, r.block_type);
		EXPECT_EQ(start_isolate_page_range(B + 3 * PB, B + 4 * PB, r.migratetype, false), r.want)
			<< r.what;
		EXPECT_EQ(fx_pageblock_type(B + 3 * PB), r.want ? r.block_type : ISOLATE) << r.what;
	}
}

TEST_F(Isolation, RangeTestNeedsEveryPageFree)
{
	fx_zone_reset(false);
	fx_make_movable(B, 8 * PB);
	ASSERT_EQ(start_isolate_page_range(B + 4 * PB, B + 6 * PB, MOVABLE, false), 0);
	fx_free_range(B + 4 * PB, 2 * PB - 1); // all but the last page
	EXPECT_EQ(fx_free_pages(), 0);        // freed into isolated blocks: not counted
	EXPECT_EQ(test_pages_isolated(B + 4 * PB, B + 6 * PB, false), -16);
	fx_free_range(B + 6 * PB - 1, 1);
	EXPECT_EQ(test_pages_isolated(B + 4 * PB, B + 6 * PB, false), 0);
	// Both pageblocks merged into one order-10 block on the Isolate lists.
	EXPECT_EQ(fx_free_blocks(10, ISOLATE), 1u);
	EXPECT_EQ(fx_free_pages(), 0);

	// A hole in the range is skipped; a range without any valid page is busy.
	fx_set_hole(B + 4 * PB, B + 4 * PB + 16);
	EXPECT_EQ(test_pages_isolated(B + 4 * PB, B + 6 * PB, false), -16); // block 4's head vanished
	fx_set_hole(0, 0);
	EXPECT_EQ(undo_isolate_page_range(B + 4 * PB, B + 6 * PB, MOVABLE), 0);
	EXPECT_EQ(fx_free_pages(), 1024);
}

TEST_F(Isolation, UndoMergesABlockWithItsFreeNeighbour)
{
	fx_zone_reset(false);
	fx_make_movable(B, 8 * PB);
	ASSERT_EQ(start_isolate_page_range(B, B + 2 * PB, MOVABLE, false), 0);
	fx_free_range(B, 4 * PB); // order 10 isolated, order 10 Movable: kept apart
	ASSERT_EQ(fx_free_blocks(10, ISOLATE), 1u);
	ASSERT_EQ(fx_free_blocks(10, MOVABLE), 1u);
	ASSERT_EQ(fx_free_pages(), 1024);

	EXPECT_EQ(undo_isolate_page_range(B, B + 2 * PB, MOVABLE), 0);
	EXPECT_EQ(fx_nr_free(10), 0u);
	EXPECT_EQ(fx_free_blocks(11, MOVABLE), 1u);
	EXPECT_TRUE(fx_page_is_buddy(B));
	EXPECT_EQ(fx_buddy_order(B), 11u);
	EXPECT_EQ(fx_free_pages(), 2048);
	EXPECT_EQ(fx_nr_isolate_pageblock(), 0u);
}

TEST_F(Isolation, TakingAFreeBlockOut)
{
	fx_zone_reset(false);
	fx_free_range(B + 2 * PB, 2 * PB); // an order-10 block at pageblock 2
	fx_free_range(B + 7 * PB, 1);      // and one more free page
	fx_set_pageblock_type(B + 2 * PB, UNMOVABLE);
	fx_set_pageblock_type(B + 3 * PB, CMA);
	ASSERT_EQ(fx_buddy_order(B + 2 * PB), 10u);
	ASSERT_EQ(fx_free_pages(), 1025);

	fx_set_min_watermark(1); // 1025 free pages must exceed min + 1024
	EXPECT_EQ(__isolate_free_page(fx_pfn_page(B + 2 * PB), 10), 0u);
	EXPECT_TRUE(fx_page_is_buddy(B + 2 * PB));

	fx_set_min_watermark(0);
	EXPECT_EQ(__isolate_free_page(fx_pfn_page(B + 2 * PB), 10), 1024u);
	EXPECT_FALSE(fx_page_is_buddy(B + 2 * PB));
	EXPECT_EQ(fx_nr_free(10), 0u);
	EXPECT_EQ(fx_free_pages(), 1);
	EXPECT_EQ(fx_pageblock_type(B + 2 * PB), MOVABLE); // half a pageblock or more
	EXPECT_EQ(fx_pageblock_type(B + 3 * PB), CMA);     // CMA keeps its type

	EXPECT_DEATH(__isolate_free_page(fx_pfn_page(B + 5), 0), "kernel BUG at");
}

TEST_F(Isolation, FreeingAContiguousRangeWarnsAboutPagesStillInUse)
{
	fx_zone_reset(false);
	fx_get_page(B + 1); // a second reference
	free_contig_range(B, 4);
	EXPECT_EQ(host_warnings(), 1);
	EXPECT_NE(plain_log().find("1 pages are still in use!\n"), std::string::npos) << plain_log();
	EXPECT_EQ(fx_page_count(B + 1), 1);
	EXPECT_EQ(fx_free_pages(), 3);
}

TEST_F(Isolation, ZoneContiguity)
{
	fx_zone_reset(true);
	set_zone_contiguous(fx_normal());
	EXPECT_TRUE(fx_zone_contiguous());
	EXPECT_EQ(__pageblock_pfn_to_page(B, B + PB, fx_normal()), fx_pfn_page(B));
	EXPECT_EQ(__pageblock_pfn_to_page(B, B + PB, (struct zone *)((char *)fx_normal() - 1)),
		  nullptr);

	fx_zone_reset(true);
	fx_set_hole(B + 3 * PB - 1, B + 3 * PB); // the last frame of pageblock 2
	EXPECT_EQ(__pageblock_pfn_to_page(B + 2 * PB, B + 3 * PB, fx_normal()), nullptr);
	set_zone_contiguous(fx_normal());
	EXPECT_FALSE(fx_zone_contiguous());
	fx_set_hole(0, 0);
}

TEST_F(Isolation, CmaPageblockActivation)
{
	fx_zone_reset(false);
	for (unsigned long i = 0; i < PB; i++)
		fx_set_page_flags(B + 5 * PB + i, PG_reserved);
	unsigned long managed = fx_managed_pages();
	init_cma_reserved_pageblock(fx_pfn_page(B + 5 * PB));
	EXPECT_EQ(fx_pageblock_type(B + 5 * PB), CMA);
	EXPECT_EQ(fx_free_pages(), 512);
	EXPECT_EQ(fx_free_cma_pages(), 512);
	EXPECT_EQ(fx_free_blocks(9, CMA), 1u);
	EXPECT_EQ(fx_managed_pages(), managed + 512);
	EXPECT_EQ(host_warnings(), 0);
	EXPECT_EQ(plain_log().find("Bad page"), std::string::npos) << plain_log();
}

TEST_F(Isolation, BadPageReportOfAFreedPageWithAFlagSet)
{
	// An order-1 block: its pages are checked as they are freed.
	fx_zone_reset(false);
	fx_set_page_flags(B + 4, PG_lru);
	fx_set_page_count(B + 5, 0);
	fx_free_block(B + 4, 1);
	const std::string log = plain_log();
	EXPECT_NE(log.find("BUG: Bad page state in process fixture  pfn:40004\n"), std::string::npos)
		<< log;
	EXPECT_NE(log.find(" count:0 mapcount:0 mapping:00000000 index:0x0\n"), std::string::npos) << log;
	EXPECT_NE(log.find("flags: 0x40000020(lru)\n"), std::string::npos) << log;
	EXPECT_NE(log.find("page dumped because: PAGE_FLAGS_CHECK_AT_FREE flag(s) set\n"),
		  std::string::npos)
		<< log;
	EXPECT_NE(log.find("bad because of flags: 0x20(lru)\n"), std::string::npos) << log;
	EXPECT_EQ(fx_free_pages(), 0); // the page stays out of circulation
}
} // namespace
