// Boot set-up and hand-over of memory, zonelists and zone selection,
// watermarks, reserves and per-CPU list sizing, and the front ends.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "host.h"
#include "page_fx.h"

using namespace pg;

namespace {

constexpr uint64_t RAM = 0x40000000ull;

struct FrameCache {
	alignas(4) unsigned char bytes[16];
};

TEST(PageBoot, ReleaseUsesTheLargestAlignedBlocks)
{
	Ram ram(8192);
	fx_setup(ram.base(), 8192, 0, 0);
	// Only frames 1 to 8 are free.
	memblock_reserve(RAM, 0x1000);
	memblock_reserve(RAM + 0x9000, 8192ull * 4096 - 0x9000);
	EXPECT_EQ(fx_release(), 8u);
	// Orders 0 (frame 1), 1 (2-3), 2 (4-7) and 0 (8).
	EXPECT_EQ(fx_nr_free(DMA, 0), 2u);
	EXPECT_EQ(fx_nr_free(DMA, 1), 1u);
	EXPECT_EQ(fx_nr_free(DMA, 2), 1u);
	EXPECT_EQ(fx_buddy_order(fx_page(4)), 2u);
	EXPECT_EQ(fx_totalram(), 8u);
	EXPECT_EQ(fx_managed(DMA), 8u);
	// Reserved frames are marked, a one-byte reservation marks its frame.
	EXPECT_TRUE(*fx_flags(fx_page(0)) & PG_reserved);
	EXPECT_TRUE(*fx_flags(fx_page(9)) & PG_reserved);
}

TEST(PageBoot, OneByteReservationMarksItsWholeFrame)
{
	Ram ram(4096);
	fx_setup(ram.base(), 4096, 0, 0);
	memblock_reserve(RAM + 0x5000, 1);
	fx_release();
	EXPECT_TRUE(*fx_flags(fx_page(5)) & PG_reserved);
	EXPECT_FALSE(*fx_flags(fx_page(4)) & PG_reserved);
	EXPECT_FALSE(*fx_flags(fx_page(6)) & PG_reserved);
	EXPECT_FALSE(fx_is_buddy(fx_page(5)));
}

TEST(PageBoot, NomapMemoryIsNeitherReleasedNorCounted)
{
	Ram ram(4096);
	fx_setup(ram.base(), 4096, 0, 0);
	unsigned long all = fx_release();
	fx_setup(ram.base(), 4096, 0, 0);
	memblock_mark_nomap(RAM + 0x100000, 0x10000);
	EXPECT_EQ(fx_release(), all - 16);
}

TEST(PageBoot, HighMemoryIsReleasedByTheArchitectureOnly)
{
	Ram ram(8192 + 4096);
	fx_setup(ram.base(), 8192, 4096, 16);
	unsigned long low = fx_release();
	EXPECT_EQ(fx_managed(DMA), low);
	EXPECT_EQ(fx_managed(HIGHMEM), 4096u);
	EXPECT_EQ(fx_totalhigh(), 4096u);
	EXPECT_EQ(fx_totalram(), low + 4096);
	EXPECT_EQ(fx_free_pages(HIGHMEM), 4096);
	EXPECT_EQ(fx_nr_free(HIGHMEM, 11), 2u);

	// HighMem first for requests that allow it, never for others.
	struct page *h = __alloc_pages_nodemask(GFP_HIGHUSER_MOVABLE, 0, 0, nullptr);
	ASSERT_NE(h, nullptr);
	EXPECT_EQ(fx_zone_of(h), HIGHMEM);
	struct page *l = __alloc_pages_nodemask(GFP_KERNEL, 0, 0, nullptr);
	ASSERT_NE(l, nullptr);
	EXPECT_EQ(fx_zone_of(l), DMA);
	unsigned long a = __get_free_pages(GFP_KERNEL | HIGHMEM_F, 0);
	ASSERT_NE(a, 0u);
	EXPECT_LT(a, (unsigned long)ram.base() + 8192ul * 4096);
}

TEST(PageBoot, ZonelistAndSummaryLine)
{
	Ram ram(8192 + 4096);
	host_log_clear();
	fx_setup(ram.base(), 8192, 4096, 16);
	int idx[5];
	ASSERT_EQ(fx_zonelist(idx, 5), 2);
	EXPECT_EQ(idx[0], HIGHMEM);
	EXPECT_EQ(idx[1], DMA);
	// Before the hand-over: the estimates, low memory less its memory map.
	// Low memory pays for its own descriptors only.
	unsigned long memmap = (8192ul * 36 + 4095) / 4096;
	EXPECT_EQ(fx_managed(DMA), 8192 - memmap);
	EXPECT_EQ(fx_vm_total_pages(), 8192 - memmap + 4096);
	char want[96];
	snprintf(want, sizeof(want), "Built 1 zonelists, mobility grouping on.  Total pages: %lu\n",
		 8192 - memmap + 4096);
	EXPECT_NE(host_log().find(want), std::string::npos) << host_log();
	EXPECT_FALSE(fx_mobility_disabled());
}

TEST(PageBoot, SmallMachineGroupsNoMobility)
{
	Ram ram(3000);
	fx_boot(ram.base(), 3000, 0, 0);
	EXPECT_TRUE(fx_mobility_disabled());
	struct page *p = __alloc_pages_nodemask(GFP_HIGHUSER_MOVABLE, 0, 0, nullptr);
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(fx_pageblock_mt(p), UNMOVABLE);
	fx_set_mobility_disabled(0);
}

TEST(PageBoot, ZoneOfEachModifierCombination)
{
	const struct {
		gfp_t bits;
		int zone;
	} rows[] = {
		{0, NORMAL},
		{GFP_DMA, DMA},
		{HIGHMEM_F, HIGHMEM},
		{GFP_DMA32, NORMAL},
		{MOVABLE_F, NORMAL},
		{MOVABLE_F | GFP_DMA, DMA},
		{MOVABLE_F | HIGHMEM_F, MOVABLE},
		{MOVABLE_F | GFP_DMA32, NORMAL},
		{GFP_DMA | HIGHMEM_F, DMA},
		{GFP_DMA | HIGHMEM_F | GFP_DMA32 | MOVABLE_F, DMA},
	};
	for (auto &r : rows)
		EXPECT_EQ(fx_gfp_zone(r.bits | GFP_KERNEL), r.zone) << r.bits;
}

// Watermarks and reserves

TEST(PageBoot, MinFreeKbytesFollowsLowMemory)
{
	const struct {
		unsigned long pages;
		int kbytes;
	} rows[] = {{65536, 2048}, {4096, 512}, {256, 128}};
	for (auto &r : rows) {
		Ram ram(r.pages);
		fx_boot(ram.base(), r.pages, 0, 0);
		// The square root of 16 x low memory in KiB, counted from the
		// zone size the row names.
		fx_set_managed(DMA, r.pages);
		init_per_zone_wmark_min();
		EXPECT_EQ(*fx_min_free_kbytes(), r.kbytes) << r.pages;
	}
}

TEST(PageBoot, WatermarksOfLowAndHighZones)
{
	Ram ram(4096 + 2048);
	fx_boot(ram.base(), 4096, 2048, 0);
	fx_set_managed(DMA, 262144);
	fx_set_managed(HIGHMEM, 8192);
	*fx_min_free_kbytes() = 2048;
	setup_per_zone_wmarks();
	EXPECT_EQ(fx_watermark(DMA, WMARK_MIN), 512u);
	EXPECT_EQ(fx_watermark(DMA, WMARK_LOW), 774u);
	EXPECT_EQ(fx_watermark(DMA, WMARK_HIGH), 1036u);
	EXPECT_EQ(fx_watermark(HIGHMEM, WMARK_MIN), 32u);
	fx_set_managed(HIGHMEM, 200000);
	setup_per_zone_wmarks();
	EXPECT_EQ(fx_watermark(HIGHMEM, WMARK_MIN), 128u);
	EXPECT_EQ(fx_watermark(HIGHMEM, WMARK_LOW), 128u + 200u);
}

TEST(PageBoot, LowmemReservesAndTotalReserve)
{
	Ram ram(4096 + 2048);
	fx_boot(ram.base(), 4096, 2048, 0);
	fx_set_managed(DMA, 65536);
	fx_set_managed(HIGHMEM, 32768);
	setup_per_zone_lowmem_reserve();
	EXPECT_EQ(fx_lowmem_reserve(DMA, DMA), 0);
	// HighMem requests keep 1/256 of (HighMem + Normal) in DMA.
	EXPECT_EQ(fx_lowmem_reserve(DMA, HIGHMEM), 32768 / 256);
	EXPECT_EQ(fx_lowmem_reserve(DMA, MOVABLE), 32768 / 256);
	// A ratio of 0 removes the reserve and stays 0.
	fx_lowmem_reserve_ratio()[0] = -3;
	setup_per_zone_lowmem_reserve();
	EXPECT_EQ(fx_lowmem_reserve(DMA, HIGHMEM), 0);
	EXPECT_EQ(fx_lowmem_reserve_ratio()[0], 0);
	fx_set_watermarks(DMA, 10, 20, 30);
	fx_set_watermarks(HIGHMEM, 1, 2, 3);
	setup_per_zone_lowmem_reserve();
	EXPECT_EQ(fx_totalreserve(), 33u);
}

TEST(PageBoot, LowmemReserveStopsALowerZoneServingAHigherRequest)
{
	Ram ram(4096 + 512);
	fx_boot(ram.base(), 4096, 512, 0);
	// Use up the high zone.
	while (struct page *p = __alloc_pages_nodemask(GFP_HIGHUSER_MOVABLE | NOWARN, 0, 0, nullptr))
		if (fx_zone_of(p) != HIGHMEM)
			break;
	long free = fx_free_pages(DMA);
	// A reserve of all of DMA's free pages against HighMem requests.
	fx_set_managed(HIGHMEM, (unsigned long)free * 256);
	setup_per_zone_lowmem_reserve();
	EXPECT_EQ(__alloc_pages_nodemask(GFP_HIGHUSER_MOVABLE | NOWARN, 0, 0, nullptr), nullptr);
	EXPECT_NE(__alloc_pages_nodemask(GFP_KERNEL, 0, 0, nullptr), nullptr);
}

TEST(PageBoot, PerCpuListSizing)
{
	Ram ram(1024);
	fx_boot(ram.base(), 1024, 0, 0);
	const struct {
		unsigned long managed;
		int batch;
	} rows[] = {{1023, 0}, {4096, 0}, {16384, 3}, {65536, 15}, {262144, 63}, {1 << 22, 63}};
	for (auto &r : rows) {
		fx_set_managed(DMA, r.managed);
		EXPECT_EQ(zone_batchsize(fx_zone(DMA)), r.batch) << r.managed;
	}
	int high, batch;
	fx_set_managed(DMA, 65536);
	fx_pcp_default(DMA, &high, &batch);
	EXPECT_EQ(high, 90);
	EXPECT_EQ(batch, 15);
	fx_set_managed(DMA, 2048);
	fx_pcp_default(DMA, &high, &batch);
	EXPECT_EQ(high, 0);
	EXPECT_EQ(batch, 1);
}

// Front ends

class Front : public ::testing::Test {
protected:
	Ram ram{8192};
	void SetUp() override { fx_boot(ram.base(), 8192, 0, 16); }
};

TEST_F(Front, ExactAllocationsKeepOnlyWhatTheSizeNeeds)
{
	long free = fx_free_pages(DMA);
	void *a = alloc_pages_exact(5000, GFP_KERNEL);
	ASSERT_NE(a, nullptr);
	EXPECT_EQ(fx_free_pages(DMA), free - 2);
	void *b = alloc_pages_exact(12288, GFP_KERNEL);
	ASSERT_NE(b, nullptr);
	EXPECT_EQ(fx_free_pages(DMA), free - 5);
	free_pages_exact(a, 5000);
	free_pages_exact(b, 12288);
	EXPECT_EQ(fx_free_pages(DMA), free);
}

TEST_F(Front, ZeroedPageAndAddresses)
{
	unsigned long a = __get_free_pages(GFP_KERNEL, 0);
	ASSERT_NE(a, 0u);
	memset((void *)a, 0x5a, 4096);
	free_pages(a, 0);
	unsigned long z = get_zeroed_page(GFP_KERNEL);
	ASSERT_EQ(z, a); // the same page comes back first
	const unsigned char *p = (const unsigned char *)z;
	EXPECT_EQ(std::count(p, p + 4096, 0), 4096);
}

TEST_F(Front, FragmentsComeFromTheEndOfABlock)
{
	alignas(8) unsigned char nc[32] = {};
	ASSERT_LE(fx_sizeof_frag_cache(), sizeof(nc));
	auto *cache = (struct page_frag_cache *)nc;
	char *first = (char *)page_frag_alloc(cache, 2048, GFP_ATOMIC);
	ASSERT_NE(first, nullptr);
	char *va = first - 30720;
	EXPECT_EQ((uintptr_t)va % 32768, 0u);
	for (int i = 2; i <= 16; i++)
		EXPECT_EQ((char *)page_frag_alloc(cache, 2048, GFP_ATOMIC), va + 32768 - 2048 * i);
	// The seventeenth needs a new block: the old one still has fragments out.
	char *next = (char *)page_frag_alloc(cache, 2048, GFP_ATOMIC);
	ASSERT_NE(next, nullptr);
	EXPECT_NE(next - 30720, va);
	// A fragment larger than a page is refused.
	host_warnings_clear();
	EXPECT_EQ(page_frag_alloc(cache, 5000, GFP_ATOMIC), nullptr);
	EXPECT_EQ(host_warnings(), 1);
}

TEST_F(Front, FreeReservedAreaCountsWholePagesOnly)
{
	host_log_clear();
	char *start = (char *)fx_addr(fx_page(2));
	EXPECT_EQ(free_reserved_area(start + 10, start + 100, 0, "test"), 0u);
	EXPECT_EQ(host_log().find("Freeing"), std::string::npos);
	long free = fx_free_pages(DMA);
	unsigned long managed = fx_managed(DMA);
	EXPECT_EQ(free_reserved_area(start + 10, start + 3 * 4096 + 5, 0xcc, "test"), 2u);
	EXPECT_EQ(fx_free_pages(DMA), free + 2);
	EXPECT_EQ(fx_managed(DMA), managed + 2);
	EXPECT_NE(host_log().find("Freeing test memory: 8K\n"), std::string::npos);
	EXPECT_EQ((unsigned char)start[4096 + 17], 0xcc);
}

TEST_F(Front, TotalsAndEstimates)
{
	fx_set_watermarks(DMA, 10, 20, 30);
	EXPECT_EQ(nr_free_buffer_pages(), fx_managed(DMA) - 30);
	EXPECT_EQ(nr_free_pagecache_pages(), fx_managed(DMA) - 30);
	setup_per_zone_lowmem_reserve();
	EXPECT_EQ(si_mem_available(), fx_free_pages(DMA) - (long)fx_totalreserve());
	struct sysinfo info;
	memset(&info, 0xa5, sizeof(info));
	si_meminfo(&info);
	EXPECT_EQ(info.totalram, fx_totalram());
	EXPECT_EQ((long)info.freeram, fx_free_pages(DMA));
	EXPECT_EQ(info.sharedram, 0u);
	EXPECT_EQ(info.bufferram, 0u);
	EXPECT_EQ(info.totalhigh, 0u);
	EXPECT_EQ(info.freehigh, 0u);
	EXPECT_EQ(info.mem_unit, 4096u);
	struct page *p = __alloc_pages_nodemask(GFP_KERNEL, 3, 0, nullptr);
	ASSERT_NE(p, nullptr);
	EXPECT_FALSE(is_free_buddy_page(p));
	__free_pages(p, 3);
	EXPECT_TRUE(is_free_buddy_page(fx_page(fx_index(p) + 5)));
}

TEST_F(Front, LargeSystemHashSizes)
{
	host_log_clear();
	fx_set_nr_pages(65536, 65536);
	unsigned int shift = 0, mask = 0;
	// numentries 0, scale 14, 4-byte buckets on 65536 low pages: 16384.
	void *t = alloc_large_system_hash("Test", 4, 0, 14, 0x1 | 0x4, &shift, &mask, 0, 0);
	ASSERT_NE(t, nullptr);
	EXPECT_EQ(shift, 14u);
	EXPECT_EQ(mask, 16383u);
	EXPECT_NE(host_log().find("Test hash table entries: 16384 (order: 4, 65536 bytes)\n"),
		  std::string::npos)
		<< host_log();
	t = alloc_large_system_hash("Small", 4, 0, 14, 0x1, &shift, nullptr, 0, 4096);
	ASSERT_NE(t, nullptr);
	EXPECT_EQ(shift, 12u);
}

} // namespace
