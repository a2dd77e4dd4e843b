// memblock: the region tables, the range cursors, the finders and
// allocators, table doubling and the memory-limit operations.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "host.h"
#include "memblock_fixture.h"

uint64_t __pv_offset;
unsigned long __pv_phys_pfn_offset;

// Whether the slab allocator is up; its allocator is the host double's.
static bool slab_up;
extern "C" bool slab_is_available(void) { return slab_up; }

namespace {

using MemblockDeathTest = Memblock;

// Table operations

struct AddCase {
	const char *what;
	std::vector<std::pair<phys_addr_t, phys_addr_t>> adds;
	std::vector<Rgn> want;
};

TEST_F(Memblock, AddMergesAndOrders)
{
	const AddCase cases[] = {
		{"adjacent", {{0x1000, 0x1000}, {0x2000, 0x1000}}, {{0x1000, 0x2000, 0}}},
		{"adjacent below", {{0x2000, 0x1000}, {0x1000, 0x1000}}, {{0x1000, 0x2000, 0}}},
		{"overlap low", {{0x2000, 0x2000}, {0x1000, 0x2000}}, {{0x1000, 0x3000, 0}}},
		{"overlap high", {{0x1000, 0x2000}, {0x2000, 0x3000}}, {{0x1000, 0x4000, 0}}},
		{"nested", {{0x1000, 0x4000}, {0x2000, 0x1000}}, {{0x1000, 0x4000, 0}}},
		{"identical", {{0x1000, 0x4000}, {0x1000, 0x4000}}, {{0x1000, 0x4000, 0}}},
		{"covering", {{0x2000, 0x1000}, {0x1000, 0x4000}}, {{0x1000, 0x4000, 0}}},
		{"bridge", {{0x1000, 0x1000}, {0x3000, 0x1000}, {0x1800, 0x2000}}, {{0x1000, 0x3000, 0}}},
		{"bridge three", {{0x1000, 0x1000}, {0x3000, 0x1000}, {0x5000, 0x1000}, {0x1000, 0x5000}},
		 {{0x1000, 0x5000, 0}}},
		{"sorted",
		 {{0x5000, 0x1000}, {0x1000, 0x1000}, {0x3000, 0x1000}},
		 {{0x1000, 0x1000, 0}, {0x3000, 0x1000, 0}, {0x5000, 0x1000, 0}}},
		{"zero size", {{0x1000, 0x1000}, {0x8000, 0}}, {{0x1000, 0x1000, 0}}},
		{"wraps", {{PHYS_ADDR_MAX - 0xfff, 0x10000}}, {{PHYS_ADDR_MAX - 0xfff, 0xfff, 0}}},
	};
	for (const auto &c : cases) {
		SetUp();
		for (auto [base, size] : c.adds)
			EXPECT_EQ(memblock_add(base, size), 0) << c.what;
		EXPECT_EQ(regions(memblock.memory), c.want) << c.what;
		expect_consistent();
		EXPECT_EQ(host_warnings(), 0) << c.what;
	}
}

TEST_F(Memblock, AddKeepsExistingFlagsAndWarnsOnMismatch)
{
	memblock_add_range(&memblock.memory, 0x2000, 0x1000, 0, MEMBLOCK_HOTPLUG);
	// Touching ranges with different flags stay apart.
	EXPECT_EQ(memblock_add(0x3000, 0x1000), 0);
	EXPECT_EQ(regions(memblock.memory),
		  (std::vector<Rgn>{{0x2000, 0x1000, MEMBLOCK_HOTPLUG}, {0x3000, 0x1000, 0}}));
	EXPECT_EQ(host_warnings(), 0);

	// A plain range around the hot-pluggable one fills only the gap below it.
	EXPECT_EQ(memblock_add(0x1000, 0x2800), 0);
	EXPECT_EQ(regions(memblock.memory),
		  (std::vector<Rgn>{{0x1000, 0x1000, 0}, {0x2000, 0x1000, MEMBLOCK_HOTPLUG},
				    {0x3000, 0x1000, 0}}));
	EXPECT_EQ(host_warnings(), 1);
	expect_consistent();
}

TEST_F(Memblock, AddNodeAcceptsAnyNodeAndReportsNodeZero)
{
	EXPECT_EQ(memblock_add_node(0x10000, 0x1000, 5), 0);
	uint64_t i = 0;
	phys_addr_t s = 1, e = 1;
	int nid = -7;
	__next_mem_range(&i, NUMA_NO_NODE, MEMBLOCK_NONE, &memblock.memory, nullptr, &s, &e, &nid);
	EXPECT_EQ(s, 0x10000u);
	EXPECT_EQ(e, 0x11000u);
	EXPECT_EQ(nid, 0);
}

TEST_F(Memblock, RemoveSplitsAndEmpties)
{
	memblock_add(0x10000, 0x10000);
	memblock_add(0x30000, 0x10000);

	EXPECT_EQ(memblock_remove(0x14000, 0x2000), 0);
	EXPECT_EQ(regions(memblock.memory),
		  (std::vector<Rgn>{{0x10000, 0x4000, 0}, {0x16000, 0xa000, 0}, {0x30000, 0x10000, 0}}));

	// Across a hole: the tail of one region and the head of the next.
	EXPECT_EQ(memblock_remove(0x18000, 0x1a000), 0);
	EXPECT_EQ(regions(memblock.memory),
		  (std::vector<Rgn>{{0x10000, 0x4000, 0}, {0x16000, 0x2000, 0}, {0x32000, 0xe000, 0}}));
	expect_consistent();

	// A range that touches nothing changes nothing.
	EXPECT_EQ(memblock_remove(0x50000, 0x1000), 0);
	EXPECT_EQ(memblock.memory.cnt, 3u);

	EXPECT_EQ(memblock_remove(0, PHYS_ADDR_MAX), 0);
	EXPECT_EQ(regions(memblock.memory), (std::vector<Rgn>{{0, 0, 0}}));
	EXPECT_EQ(memblock.memory.total_size, 0u);
	EXPECT_EQ(host_warnings(), 0);

	// The emptied table takes a new range as region 0.
	EXPECT_EQ(memblock_add(0x9000, 0x1000), 0);
	EXPECT_EQ(regions(memblock.memory), (std::vector<Rgn>{{0x9000, 0x1000, 0}}));
}

TEST_F(Memblock, FreeOfUnreservedRangeIsHarmless)
{
	memblock_reserve(0x5000, 0x1000);
	EXPECT_EQ(memblock_free(0x9000, 0x1000), 0);
	EXPECT_EQ(regions(memblock.reserved), (std::vector<Rgn>{{0x5000, 0x1000, 0}}));
	__memblock_free_early(0x5000, 0x800);
	EXPECT_EQ(regions(memblock.reserved), (std::vector<Rgn>{{0x5800, 0x800, 0}}));
}

TEST_F(Memblock, FlagsSplitExactlyAndMergeBack)
{
	memblock_add(RAM, 16 * M);
	EXPECT_EQ(memblock_mark_nomap(RAM + 4 * M, M), 0);
	EXPECT_EQ(regions(memblock.memory),
		  (std::vector<Rgn>{{RAM, 4 * M, 0}, {RAM + 4 * M, M, MEMBLOCK_NOMAP},
				    {RAM + 5 * M, 11 * M, 0}}));
	EXPECT_TRUE(memblock_is_memory(RAM + 4 * M));
	EXPECT_FALSE(memblock_is_map_memory(RAM + 4 * M));
	EXPECT_TRUE(memblock_is_map_memory(RAM + 4 * M - 1));
	EXPECT_TRUE(memblock_is_map_memory(RAM + 5 * M));

	// A range crossing into a touching region with other flags is not "memory".
	EXPECT_FALSE(memblock_is_region_memory(RAM + 3 * M, 2 * M));
	EXPECT_TRUE(memblock_is_region_memory(RAM, 4 * M));
	EXPECT_FALSE(memblock_is_region_memory(RAM + 15 * M, 2 * M));

	EXPECT_EQ(memblock_clear_nomap(RAM + 4 * M, M), 0);
	EXPECT_EQ(regions(memblock.memory), (std::vector<Rgn>{{RAM, 16 * M, 0}}));

	// Flags combine; clearing one keeps the other.
	memblock_mark_hotplug(RAM, 8 * M);
	memblock_mark_nomap(RAM + 6 * M, 4 * M);
	EXPECT_EQ(regions(memblock.memory),
		  (std::vector<Rgn>{{RAM, 6 * M, MEMBLOCK_HOTPLUG},
				    {RAM + 6 * M, 2 * M, MEMBLOCK_HOTPLUG | MEMBLOCK_NOMAP},
				    {RAM + 8 * M, 2 * M, MEMBLOCK_NOMAP},
				    {RAM + 10 * M, 6 * M, 0}}));
	memblock_clear_hotplug(RAM, 16 * M);
	EXPECT_EQ(regions(memblock.memory),
		  (std::vector<Rgn>{{RAM, 6 * M, 0}, {RAM + 6 * M, 4 * M, MEMBLOCK_NOMAP},
				    {RAM + 10 * M, 6 * M, 0}}));

	EXPECT_FALSE(system_has_some_mirror);
	memblock_mark_mirror(RAM, M);
	EXPECT_TRUE(system_has_some_mirror);
	expect_consistent();
}

// Queries

TEST_F(Memblock, PointQueriesAgreeWithLinearScan)
{
	// 40 regions of varying size with gaps between them.
	std::vector<Rgn> in;
	phys_addr_t base = 0x100000;
	for (int i = 0; i < 40; i++) {
		phys_addr_t size = 0x1000 * (1 + i % 5);
		in.push_back({base, size, 0});
		memblock_reserve(base, size);
		base += size + 0x1000 * (1 + i % 3);
	}
	ASSERT_EQ(memblock.reserved.cnt, 40u);
	for (phys_addr_t a = 0xff000; a < base + 0x2000; a += 0x800) {
		bool inside = false;
		for (auto &r : in)
			inside |= a >= r.base && a < r.base + r.size;
		EXPECT_EQ(memblock_is_reserved(a), inside) << std::hex << a;
	}
	EXPECT_TRUE(memblock_is_region_reserved(in[3].base + in[3].size - 1, 0x10));
	EXPECT_FALSE(memblock_is_region_reserved(in[3].base + in[3].size, 0x1000));
	EXPECT_FALSE(memblock_is_region_reserved(0, 0x100000));
	EXPECT_TRUE(memblock_is_region_reserved(0, 0x100001));
}

TEST_F(Memblock, SizesAndExtent)
{
	memblock_add(RAM + 0x800, 2 * M);
	memblock_add(RAM + 4 * M, 3 * M + 0x800);
	memblock_reserve(RAM + M, 0x3000);
	EXPECT_EQ(memblock_phys_mem_size(), 5 * M + 0x800);
	EXPECT_EQ(memblock_reserved_size(), 0x3000u);
	EXPECT_EQ(memblock_start_of_DRAM(), RAM + 0x800);
	EXPECT_EQ(memblock_end_of_DRAM(), RAM + 7 * M + 0x800);

	// Whole pages only: the first region loses its partial first page.
	const unsigned long ram_pfn = RAM >> 12;
	EXPECT_EQ(memblock_mem_size(~0UL), 2 * M - 0x1000 + 3 * M);
	EXPECT_EQ(memblock_mem_size(ram_pfn + 1), 0u);
	EXPECT_EQ(memblock_mem_size(ram_pfn + 0x100), 0xff000u);
	EXPECT_EQ(memblock_mem_size(ram_pfn + 0x500), 2 * M - 0x1000 + M);
}

// Range cursors

std::vector<std::pair<phys_addr_t, phys_addr_t>> walk(memblock_type *a, memblock_type *b, int nid,
						       memblock_flags flags, bool rev)
{
	std::vector<std::pair<phys_addr_t, phys_addr_t>> v;
	phys_addr_t s, e;
	uint64_t i = rev ? CURSOR_END : 0;
	for (int guard = 0; guard < 1000; guard++) {
		if (rev)
			__next_mem_range_rev(&i, nid, flags, a, b, &s, &e, nullptr);
		else
			__next_mem_range(&i, nid, flags, a, b, &s, &e, nullptr);
		if (i == CURSOR_END)
			break;
		v.push_back({s, e});
	}
	return v;
}

TEST_F(Memblock, CursorsWalkRangesAndFreeGaps)
{
	memblock_add(0x10000, 0x10000);
	memblock_add(0x30000, 0x10000);
	memblock_mark_nomap(0x38000, 0x8000);
	memblock_reserve(0x8000, 0xa000);  // covers the start of the first region
	memblock_reserve(0x14000, 0x1000); // inside the first
	memblock_reserve(0x1f000, 0x12000); // tail of first to inside the second
	using V = std::vector<std::pair<phys_addr_t, phys_addr_t>>;

	EXPECT_EQ(walk(&memblock.memory, nullptr, NUMA_NO_NODE, MEMBLOCK_NONE, false),
		  (V{{0x10000, 0x20000}, {0x30000, 0x38000}}));
	EXPECT_EQ(walk(&memblock.memory, nullptr, NUMA_NO_NODE, MEMBLOCK_NOMAP, false),
		  (V{{0x10000, 0x20000}, {0x30000, 0x38000}, {0x38000, 0x40000}}));

	const V free_ranges{{0x12000, 0x14000}, {0x15000, 0x1f000}, {0x31000, 0x38000}};
	EXPECT_EQ(walk(&memblock.memory, &memblock.reserved, NUMA_NO_NODE, MEMBLOCK_NONE, false),
		  free_ranges);
	EXPECT_EQ(walk(&memblock.memory, &memblock.reserved, NUMA_NO_NODE, MEMBLOCK_NONE, true),
		  V(free_ranges.rbegin(), free_ranges.rend()));
	EXPECT_EQ(walk(&memblock.memory, nullptr, NUMA_NO_NODE, MEMBLOCK_NONE, true),
		  (V{{0x30000, 0x38000}, {0x10000, 0x20000}}));

	// Node 0 is this system's only node; another node has nothing.
	EXPECT_EQ(walk(&memblock.memory, &memblock.reserved, 0, MEMBLOCK_NONE, false), free_ranges);
	EXPECT_TRUE(walk(&memblock.memory, &memblock.reserved, 3, MEMBLOCK_NONE, false).empty());
	// Mirrored memory only: none here.
	EXPECT_TRUE(walk(&memblock.memory, nullptr, NUMA_NO_NODE, MEMBLOCK_MIRROR, false).empty());

	// MAX_NUMNODES warns once and means any node.
	EXPECT_EQ(walk(&memblock.memory, &memblock.reserved, MAX_NUMNODES, MEMBLOCK_NONE, false),
		  free_ranges);
	walk(&memblock.memory, &memblock.reserved, MAX_NUMNODES, MEMBLOCK_NONE, false);
	EXPECT_EQ(host_warnings(), 1);

	// Null outputs are accepted.
	uint64_t i = 0;
	__next_mem_range(&i, NUMA_NO_NODE, MEMBLOCK_NONE, &memblock.memory, &memblock.reserved,
			 nullptr, nullptr, nullptr);
	EXPECT_NE(i, CURSOR_END);

	V res;
	phys_addr_t s, e;
	for (i = 0, __next_reserved_mem_region(&i, &s, &e); i != CURSOR_END;
	     __next_reserved_mem_region(&i, &s, &e))
		res.push_back({s, e});
	EXPECT_EQ(res, (V{{0x8000, 0x11fff}, {0x14000, 0x14fff}, {0x1f000, 0x30fff}}));
}

TEST_F(Memblock, CursorOverEmptyReservedGivesAllMemory)
{
	memblock_add(0x10000, 0x1000);
	memblock_add(0x20000, 0x1000);
	using V = std::vector<std::pair<phys_addr_t, phys_addr_t>>;
	EXPECT_EQ(walk(&memblock.memory, &memblock.reserved, NUMA_NO_NODE, MEMBLOCK_NONE, false),
		  (V{{0x10000, 0x11000}, {0x20000, 0x21000}}));
	EXPECT_EQ(walk(&memblock.memory, &memblock.reserved, NUMA_NO_NODE, MEMBLOCK_NONE, true),
		  (V{{0x20000, 0x21000}, {0x10000, 0x11000}}));
}

// Finding and allocating

TEST_F(Memblock, TopDownAndBottomUpPlacement)
{
	memblock_add(RAM, 16 * M);
	phys_addr_t a = memblock_alloc(0x4000, 0x1000);
	phys_addr_t b = memblock_alloc(0x4000, 0x1000);
	EXPECT_EQ(a, RAM + 16 * M - 0x4000);
	EXPECT_EQ(b, a - 0x4000);

	memblock.bottom_up = true;
	phys_addr_t c = memblock_alloc(0x4000, 0x1000);
	phys_addr_t d = memblock_alloc(0x4000, 0x1000);
	EXPECT_EQ(c, RAM);
	EXPECT_EQ(d, RAM + 0x4000);
	EXPECT_EQ(regions(memblock.reserved),
		  (std::vector<Rgn>{{RAM, 0x8000, 0}, {RAM + 16 * M - 0x8000, 0x8000, 0}}));
}

TEST_F(Memblock, AlignmentAndFirstPage)
{
	memblock_add(0, 64 * K);
	memblock.bottom_up = true;
	// The first page of physical memory is never handed out.
	EXPECT_EQ(memblock_alloc(0x100, 0x100), 0x1000u);
	// Alignment 0 means 64 bytes.
	phys_addr_t p = memblock_alloc(100, 0);
	EXPECT_EQ(p, 0x1100u);
	p = memblock_alloc(100, 0);
	EXPECT_EQ(p, 0x1180u);
	EXPECT_EQ(memblock_alloc(0x10, 0x4000), 0x4000u);
	memblock.bottom_up = false;
	EXPECT_EQ(memblock_alloc(0x10, 0x4000), 0xc000u);
	EXPECT_EQ(memblock_alloc(0x1, 0x8000), 0x8000u);
	// Top-down with alignment 0: rounded down to 64.
	EXPECT_EQ(memblock_alloc(100, 0), 0xff80u);
	expect_consistent();
}

TEST_F(Memblock, LimitsAndRanges)
{
	memblock_add(RAM, 256 * M);
	memblock_set_current_limit(RAM + 64 * M);
	EXPECT_EQ(memblock_get_current_limit(), RAM + 64 * M);
	EXPECT_EQ(memblock_alloc(M, M), RAM + 63 * M);
	EXPECT_EQ(__memblock_alloc_base(M, M, RAM + 32 * M), RAM + 31 * M);
	EXPECT_EQ(memblock_alloc_base(M, M, 0xFFFFFFFFFFFFFFFFull), RAM + 255 * M);
	EXPECT_EQ(memblock_alloc_range(M, M, RAM + 8 * M, RAM + 10 * M, MEMBLOCK_NONE), RAM + 9 * M);
	EXPECT_EQ(memblock_alloc_range(M, M, RAM + 9 * M, RAM + 10 * M, MEMBLOCK_NONE), 0u);
	EXPECT_EQ(memblock_find_in_range(RAM + 9 * M, RAM + 11 * M, M, M), RAM + 10 * M);
	// The finder does not reserve.
	EXPECT_EQ(memblock_find_in_range(RAM + 9 * M, RAM + 11 * M, M, M), RAM + 10 * M);
	EXPECT_EQ(memblock_alloc_nid(M, M, 0), RAM + 62 * M);
	EXPECT_EQ(memblock_alloc_try_nid(M, M, NUMA_NO_NODE), RAM + 61 * M);
	EXPECT_EQ(memblock_alloc_base_nid(M, M, RAM + 4 * M, NUMA_NO_NODE, MEMBLOCK_NONE), RAM + 3 * M);

	// NOMAP memory is never allocated.
	memblock_mark_nomap(RAM, 64 * M);
	EXPECT_EQ(__memblock_alloc_base(M, M, RAM + 64 * M), 0u);
}

TEST_F(Memblock, ExhaustionReturnsZero)
{
	memblock_add(RAM, 64 * K);
	memblock_reserve(RAM, 60 * K);
	EXPECT_EQ(memblock_find_in_range(0, PHYS_ADDR_MAX, 8 * K, 4 * K), 0u);
	EXPECT_EQ(__memblock_alloc_base(8 * K, 4 * K, PHYS_ADDR_MAX), 0u);
	EXPECT_EQ(memblock_alloc_nid(8 * K, 4 * K, NUMA_NO_NODE), 0u);
	// Exactly the rest still fits.
	EXPECT_EQ(__memblock_alloc_base(4 * K, 4 * K, PHYS_ADDR_MAX), RAM + 60 * K);
	EXPECT_EQ(memblock_phys_mem_size(), memblock_reserved_size());
	EXPECT_EQ(__memblock_alloc_base(1, 1, PHYS_ADDR_MAX), 0u);
}

TEST_F(MemblockDeathTest, PanickingAllocatorsReport)
{
	memblock_add(RAM, 64 * K);
	EXPECT_DEATH(memblock_alloc(M, 4 * K), "ERROR: Failed to allocate .* bytes below");
	EXPECT_DEATH(memblock_alloc_try_nid(M, 4 * K, 0), "ERROR: Failed to allocate .* bytes below");
	EXPECT_DEATH(memblock_virt_alloc_try_nid(M, 4 * K, 0, 0, NUMA_NO_NODE),
		     "memblock_virt_alloc_try_nid: Failed to allocate 1048576 bytes align=0x1000 nid=-1");
}

TEST_F(Memblock, VirtualAllocatorsClearAndFallBack)
{
	back_ram(RAM, 4 * M);
	memblock_add(RAM, 4 * M);
	memset(ram, 0xaa, 4 * M);

	// min_addr above all free memory is dropped.
	void *p = memblock_virt_alloc_try_nid(0x2000, 0x1000, RAM + 8 * M, 0, NUMA_NO_NODE);
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(pa(p), RAM + 4 * M - 0x2000);
	EXPECT_TRUE(memblock_is_region_reserved(pa(p), 0x2000));
	std::vector<unsigned char> zero(0x2000, 0);
	EXPECT_EQ(memcmp(p, zero.data(), 0x2000), 0);

	// A node other than the only one falls back to any node.
	void *q = memblock_virt_alloc_try_nid_nopanic(0x1000, 0x1000, 0, 0, 3);
	ASSERT_NE(q, nullptr);
	EXPECT_EQ(pa(q), RAM + 4 * M - 0x3000);
	EXPECT_EQ(static_cast<unsigned char *>(q)[0x800], 0);

	// The raw form leaves the contents.
	unsigned char *r = static_cast<unsigned char *>(
		memblock_virt_alloc_try_nid_raw(0x1000, 0x1000, 0, 0, NUMA_NO_NODE));
	ASSERT_NE(r, nullptr);
	EXPECT_EQ(r[0], 0xaa);

	// max_addr above current_limit is lowered to it.
	memblock_set_current_limit(RAM + 2 * M);
	void *s = memblock_virt_alloc_try_nid_raw(0x1000, 0, 0, PHYS_ADDR_MAX, NUMA_NO_NODE);
	EXPECT_EQ(pa(s), RAM + 2 * M - 0x1000);

	EXPECT_EQ(memblock_virt_alloc_try_nid_nopanic(8 * M, 0, 0, 0, NUMA_NO_NODE), nullptr);
	EXPECT_EQ(memblock_virt_alloc_try_nid_raw(8 * M, 0, 0, 0, NUMA_NO_NODE), nullptr);
}

TEST_F(Memblock, MirrorRequirementIsDropped)
{
	memblock_add(RAM, 16 * M);
	memblock_mark_mirror(RAM, M);
	// Mirrored memory is preferred while it lasts.
	EXPECT_EQ(memblock_find_in_range(0, 0, 0x1000, 0x1000), RAM + M - 0x1000);
	EXPECT_EQ(host_log().find("mirrored"), std::string::npos);
	EXPECT_EQ(memblock_find_in_range(0, 0, 2 * M, 0x1000), RAM + 14 * M);
	EXPECT_NE(host_log().find("Could not allocate"), std::string::npos);
	host_log_clear();
	// memblock_alloc_nid drops it silently.
	EXPECT_EQ(memblock_alloc_nid(2 * M, 0x1000, NUMA_NO_NODE), RAM + 14 * M);
	EXPECT_EQ(host_log(), "");
}

// Growing the tables

TEST_F(Memblock, TableIsFixedUntilResizeIsAllowed)
{
	memblock_add(RAM, 64 * M);
	for (int i = 0; i < 128; i++)
		ASSERT_EQ(memblock_reserve(RAM + i * 0x2000, 0x1000), 0);
	auto before = regions(memblock.reserved);
	EXPECT_EQ(memblock_reserve(RAM + 128 * 0x2000, 0x1000), -ENOMEM);
	EXPECT_EQ(regions(memblock.reserved), before);
	// Splitting a region needs room too.
	EXPECT_EQ(memblock_free(RAM + 0x400, 0x100), -ENOMEM);
	EXPECT_EQ(regions(memblock.reserved), before);
	// Adding inside an existing region needs no room.
	EXPECT_EQ(memblock_reserve(RAM + 0x100, 0x100), 0);
	EXPECT_EQ(host_log().find("Failed to double"), std::string::npos);
	EXPECT_EQ(memblock.reserved.regions, reserved_init);
}

TEST_F(Memblock, ReservedTableDoublesIntoReservedPages)
{
	back_ram(RAM, 8 * M);
	memblock_add(RAM, 8 * M);
	memblock_allow_resize();
	for (int i = 0; i < 128; i++)
		ASSERT_EQ(memblock_reserve(RAM + i * 0x2000, 0x1000), 0);
	ASSERT_EQ(memblock.reserved.max, 128u);

	ASSERT_EQ(memblock_reserve(RAM + 128 * 0x2000, 0x1000), 0);
	EXPECT_EQ(memblock.reserved.max, 256u);
	EXPECT_NE(memblock.reserved.regions, reserved_init);
	phys_addr_t arr = pa(memblock.reserved.regions);
	EXPECT_EQ(arr % 0x1000, 0u);
	// 256 records of 24 bytes, rounded up to whole pages, reserved as one region.
	EXPECT_EQ(arr, RAM + 8 * M - 0x2000);
	EXPECT_EQ(memblock.reserved.regions[memblock.reserved.cnt - 1].base, arr);
	EXPECT_EQ(memblock.reserved.regions[memblock.reserved.cnt - 1].size, 0x2000u);
	// 129 small reservations plus the array's.
	EXPECT_EQ(memblock.reserved.cnt, 130u);
	EXPECT_EQ(memblock.reserved.regions[0].base, RAM);
	EXPECT_EQ(memblock.reserved.regions[128].base, RAM + 128 * 0x2000);
	expect_consistent();

	// The next doubling returns the previous array's pages.
	for (int i = 129; i < 256; i++)
		ASSERT_EQ(memblock_reserve(RAM + i * 0x2000, 0x1000), 0);
	EXPECT_EQ(memblock.reserved.max, 512u);
	phys_addr_t arr2 = pa(memblock.reserved.regions);
	EXPECT_EQ(arr2, arr - 0x3000);
	EXPECT_FALSE(memblock_is_region_reserved(arr, 0x2000));
	EXPECT_TRUE(memblock_is_region_reserved(arr2, 0x3000));
	expect_consistent();
}

TEST_F(Memblock, DoubledArrayAvoidsTheRangeBeingReserved)
{
	back_ram(RAM, 8 * M);
	memblock_add(RAM, 8 * M);
	memblock_allow_resize();
	for (int i = 0; i < 128; i++)
		ASSERT_EQ(memblock_reserve(RAM + i * 0x2000, 0x1000), 0);
	// The 129th reservation is the top of memory: the array must go below it.
	ASSERT_EQ(memblock_reserve(RAM + 4 * M, 4 * M), 0);
	phys_addr_t arr = pa(memblock.reserved.regions);
	EXPECT_LT(arr + 0x2000, RAM + 4 * M + 1);
	EXPECT_EQ(arr, RAM + 4 * M - 0x2000);
	expect_consistent();
}

TEST_F(Memblock, MemoryTableDoubles)
{
	back_ram(RAM, 2 * M);
	memblock_add(RAM, 2 * M);
	memblock_set_current_limit(RAM + 2 * M);
	memblock_allow_resize();
	for (int i = 1; i <= 128; i++)
		ASSERT_EQ(memblock_add(RAM + i * 4 * M, M), 0) << i;
	EXPECT_EQ(memblock.memory.max, 256u);
	EXPECT_EQ(memblock.memory.cnt, 129u);
	EXPECT_EQ(pa(memblock.memory.regions), RAM + 2 * M - 0x2000);
	EXPECT_TRUE(memblock_is_region_reserved(RAM + 2 * M - 0x2000, 0x2000));
	expect_consistent();
}

TEST_F(Memblock, FailedDoublingReportsAndKeepsTable)
{
	memblock_add(RAM, 128 * 0x2000);
	memblock_allow_resize();
	for (int i = 0; i < 128; i++)
		ASSERT_EQ(memblock_reserve(RAM + i * 0x2000, 0x1000), 0);
	auto before = regions(memblock.reserved);
	// Free gaps are single pages: no room for a two-page array.
	EXPECT_EQ(memblock_reserve(RAM + 128 * 0x2000 + 0x1000, 0x1000), -ENOMEM);
	EXPECT_EQ(regions(memblock.reserved), before);
	EXPECT_NE(host_log().find("\0013memblock: Failed to double reserved array from 128 to 256 entries !\n"),
		  std::string::npos);
}

TEST_F(Memblock, AfterSlabTablesGrowIntoKmallocMemory)
{
	back_ram(RAM, 8 * M);
	memblock_add(RAM, 8 * M);
	memblock_allow_resize();
	for (int i = 0; i < 128; i++)
		ASSERT_EQ(memblock_reserve(RAM + i * 0x2000, 0x1000), 0);
	long live = host_kmalloc_live();
	slab_up = true;
	ASSERT_EQ(memblock_reserve(RAM + 128 * 0x2000, 0x1000), 0);
	EXPECT_EQ(memblock.reserved.max, 256u);
	EXPECT_EQ(memblock_reserved_in_slab, 1);
	EXPECT_EQ(host_kmalloc_live(), live + 1);
	// A kmalloc array is not reserved: only the 129 ranges are.
	EXPECT_EQ(memblock.reserved.cnt, 129u);

	// The next doubling frees the previous kmalloc array.
	for (int i = 129; i < 257; i++)
		ASSERT_EQ(memblock_reserve(RAM + i * 0x2000, 0x1000), 0);
	EXPECT_EQ(memblock.reserved.max, 512u);
	EXPECT_EQ(host_kmalloc_live(), live + 1);
	expect_consistent();

	// Boot allocations now come from kmalloc, zeroed, with one warning.
	unsigned char *p = static_cast<unsigned char *>(
		memblock_virt_alloc_try_nid_raw(100, 0, 0, 0, NUMA_NO_NODE));
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(p[99], 0);
	EXPECT_EQ(host_warnings(), 1);
	void *q = memblock_virt_alloc_try_nid(100, 0, 0, 0, NUMA_NO_NODE);
	EXPECT_NE(q, nullptr);
	EXPECT_EQ(host_warnings(), 1);
	EXPECT_EQ(memblock.reserved.cnt, 257u);
	// The two blocks are the caller's, plain kmalloc blocks; the fixture
	// frees the table.
	kfree(p);
	kfree(q);
	EXPECT_EQ(host_kmalloc_live(), live + 1);
	slab_up = false;
}

// Memory limits

TEST_F(Memblock, MemLimitRemoveMapKeepsNomapAbove)
{
	memblock_add(RAM, 256 * M);
	memblock_mark_nomap(RAM + 240 * M, 8 * M);
	memblock_reserve(RAM + 16 * M, M);
	memblock_reserve(RAM + 200 * M, M);
	memblock_mem_limit_remove_map(128 * M);
	EXPECT_EQ(regions(memblock.memory),
		  (std::vector<Rgn>{{RAM, 128 * M, 0}, {RAM + 240 * M, 8 * M, MEMBLOCK_NOMAP}}));
	EXPECT_EQ(regions(memblock.reserved), (std::vector<Rgn>{{RAM + 16 * M, M, 0}}));
	expect_consistent();
}

TEST_F(Memblock, EnforceMemoryLimitCountsAcrossRegions)
{
	memblock_add(RAM, 64 * M);
	memblock_add(RAM + 128 * M, 64 * M);
	memblock_mark_nomap(RAM + 180 * M, 4 * M);
	memblock_reserve(RAM + 150 * M, 20 * M);
	memblock_enforce_memory_limit(96 * M);
	EXPECT_EQ(regions(memblock.memory), (std::vector<Rgn>{{RAM, 64 * M, 0}, {RAM + 128 * M, 32 * M, 0}}));
	EXPECT_EQ(regions(memblock.reserved), (std::vector<Rgn>{{RAM + 150 * M, 10 * M, 0}}));

	// A limit at or above all memory changes nothing, and 0 means none.
	auto before = regions(memblock.memory);
	memblock_enforce_memory_limit(1024 * M);
	memblock_enforce_memory_limit(0);
	memblock_mem_limit_remove_map(1024 * M);
	EXPECT_EQ(regions(memblock.memory), before);
}

TEST_F(Memblock, CapMemoryRange)
{
	memblock_add(RAM, 64 * M);
	memblock_add(RAM + 128 * M, 64 * M);
	memblock_mark_nomap(RAM, M);
	memblock_reserve(RAM + 2 * M, M);
	memblock_reserve(RAM + 30 * M, 4 * M);
	memblock_reserve(RAM + 130 * M, M);
	memblock_cap_memory_range(RAM + 32 * M, 100 * M);
	EXPECT_EQ(regions(memblock.memory),
		  (std::vector<Rgn>{{RAM, M, MEMBLOCK_NOMAP}, {RAM + 32 * M, 32 * M, 0},
				    {RAM + 128 * M, 4 * M, 0}}));
	EXPECT_EQ(regions(memblock.reserved),
		  (std::vector<Rgn>{{RAM + 32 * M, 2 * M, 0}, {RAM + 130 * M, M, 0}}));
	expect_consistent();

	// A range holding no memory leaves only NOMAP memory.
	memblock_cap_memory_range(RAM + 80 * M, M);
	EXPECT_EQ(regions(memblock.memory), (std::vector<Rgn>{{RAM, M, MEMBLOCK_NOMAP}}));
}

TEST_F(Memblock, TrimMemoryKeepsTotalsRight)
{
	memblock_add(0x10800, 0x3000);	// trims to [0x11000, 0x13000)
	memblock_add(0x20800, 0x400);	// vanishes
	memblock_add(0x30000, 0x2000);	// already aligned
	memblock_add(0x40000, 0x1800);	// trims to [0x40000, 0x41000)
	memblock_trim_memory(0x1000);
	EXPECT_EQ(regions(memblock.memory),
		  (std::vector<Rgn>{{0x11000, 0x2000, 0}, {0x30000, 0x2000, 0}, {0x40000, 0x1000, 0}}));
	expect_consistent();

	memblock_trim_memory(0x100000);
	EXPECT_EQ(regions(memblock.memory), (std::vector<Rgn>{{0, 0, 0}}));
	EXPECT_EQ(memblock.memory.total_size, 0u);
}

// The "mem" boot option as the architecture applies it: the first one drops
// every bank found so far, each one then adds its bank.
TEST_F(Memblock, MemOptionReplacesBanks)
{
	struct {
		const char *what;
		std::vector<std::pair<phys_addr_t, phys_addr_t>> opts;
		std::vector<Rgn> want;
	} cases[] = {
		{"mem=128M", {{128 * M, RAM}}, {{RAM, 128 * M, 0}}},
		{"mem=64M@0x40000000 mem=64M@0x50000000",
		 {{64 * M, RAM}, {64 * M, RAM + 256 * M}},
		 {{RAM, 64 * M, 0}, {RAM + 256 * M, 64 * M, 0}}},
		{"mem=1G (more than the board has)", {{1024 * M, RAM}}, {{RAM, 1024 * M, 0}}},
	};
	for (auto &c : cases) {
		SetUp();
		memblock_add(RAM, 256 * M);
		memblock_add(RAM + 512 * M, 256 * M);
		bool first = true;
		for (auto [size, start] : c.opts) {
			if (first) {
				phys_addr_t lo = memblock_start_of_DRAM();
				EXPECT_EQ(memblock_remove(lo, memblock_end_of_DRAM() - lo), 0);
				first = false;
			}
			EXPECT_EQ(memblock_add(start, size), 0);
		}
		EXPECT_EQ(regions(memblock.memory), c.want) << c.what;
	}
}

// Debug output

TEST_F(Memblock, DumpAndDebugLines)
{
	memblock_add(RAM, M);
	memblock_reserve(RAM, 0x1000);
	EXPECT_EQ(host_log(), "");
	__memblock_dump_all();
	const std::string &log = host_log();
	EXPECT_EQ(log.find("\0016MEMBLOCK configuration:\n"), 0u);
	EXPECT_NE(log.find("\0016 memory.cnt  = 0x1\n"), std::string::npos);
	EXPECT_NE(log.find("\0016 reserved.cnt  = 0x1\n"), std::string::npos);
	EXPECT_NE(log.find("\0016 memory["), std::string::npos);
	EXPECT_NE(log.find("\0016 reserved["), std::string::npos);
	EXPECT_NE(log.find(" bytes flags: "), std::string::npos);

	host_log_clear();
	memblock_debug = 1;
	memblock_reserve(RAM + 0x4000, 0x1000);
	memblock_free(RAM + 0x4000, 0x1000);
	memblock_add(RAM + 2 * M, M);
	memblock_remove(RAM + 2 * M, M);
	EXPECT_NE(host_log().find("\0016memblock_reserve: ["), std::string::npos);
	EXPECT_NE(host_log().find("\0016   memblock_free: ["), std::string::npos);
	EXPECT_NE(host_log().find("\0016memblock_add: ["), std::string::npos);
	EXPECT_NE(host_log().find("\0016memblock_remove: ["), std::string::npos);
}

} // namespace
