// The address-space core over software page tables: the shape of the VMA
// set under mapping and unmapping (merge, split, the map-count limit), the
// free-range searches with the stack guard gap, stack growth, anon_vma
// sharing across merge, split and fork, copy-on-write and the zero page,
// get_user_pages' forced write, the page-table walker and the break.
#include <gtest/gtest.h>

#include <cerrno>
#include <initializer_list>
#include <vector>

#include "vma_host.h"

namespace {

constexpr unsigned long P = 0x1000;
constexpr unsigned long B = 0x10000000;
constexpr unsigned long RW = FX_PROT_READ | FX_PROT_WRITE;
constexpr unsigned long FIXED = FX_MAP_PRIVATE | FX_MAP_FIXED;
constexpr unsigned long ENOMEM_ADDR = (unsigned long)-ENOMEM;

struct Range {
	unsigned long start, end;
};

std::vector<fx_vma> vmas()
{
	std::vector<fx_vma> v(64);
	v.resize(fx_vmas(v.data(), 64));
	return v;
}

class Vma : public ::testing::Test {
protected:
	void SetUp() override
	{
		fx_init();
		base_pages = fx_pages_used();
		mm = fx_mm_new();
	}
	void TearDown() override
	{
		for (int id : extra)
			fx_exit(id);
		fx_exit(mm);
		// Every page, table and directory page came back.
		EXPECT_EQ(fx_pages_used(), base_pages);
	}
	void expect_ranges(std::initializer_list<Range> want)
	{
		auto got = vmas();
		ASSERT_EQ(got.size(), want.size());
		size_t i = 0;
		for (const Range &r : want) {
			EXPECT_EQ(got[i].start, r.start) << "VMA " << i;
			EXPECT_EQ(got[i].end, r.end) << "VMA " << i;
			i++;
		}
		EXPECT_STREQ(fx_check(), nullptr);
	}
	int mm;
	long base_pages;
	std::vector<int> extra;
};

// One step of a mapping sequence: a fixed private anonymous map, or an unmap.
struct Op {
	bool map;
	unsigned long start, end, prot;
};

struct ShapeCase {
	const char *name;
	std::vector<Op> ops;
	std::vector<Range> want;
};

TEST_F(Vma, MappingSequencesMergeAndSplit)
{
	const ShapeCase cases[] = {
		{"adjacent same protection merges",
		 {{true, B, B + 2 * P, RW}, {true, B + 2 * P, B + 4 * P, RW}},
		 {{B, B + 4 * P}}},
		{"filling the hole exactly joins three into one",
		 {{true, B, B + P, RW}, {true, B + 2 * P, B + 3 * P, RW}, {true, B + P, B + 2 * P, RW}},
		 {{B, B + 3 * P}}},
		{"different protection stays apart",
		 {{true, B, B + P, RW}, {true, B + P, B + 2 * P, FX_PROT_READ}},
		 {{B, B + P}, {B + P, B + 2 * P}}},
		{"unmapping the middle splits",
		 {{true, B, B + 4 * P, RW}, {false, B + P, B + 2 * P, 0}},
		 {{B, B + P}, {B + 2 * P, B + 4 * P}}},
		{"unmapping head and tail shrinks",
		 {{true, B, B + 4 * P, RW}, {false, B, B + P, 0}, {false, B + 3 * P, B + 4 * P, 0}},
		 {{B + P, B + 3 * P}}},
		{"a fixed map of another protection cuts a VMA in three",
		 {{true, B, B + 3 * P, RW}, {true, B + P, B + 2 * P, FX_PROT_READ}},
		 {{B, B + P}, {B + P, B + 2 * P}, {B + 2 * P, B + 3 * P}}},
		{"a fixed map of the same protection merges back into one",
		 {{true, B, B + 3 * P, RW}, {true, B + P, B + 2 * P, RW}},
		 {{B, B + 3 * P}}},
		{"an unmap across a hole removes both",
		 {{true, B, B + P, RW}, {true, B + 2 * P, B + 3 * P, RW}, {false, B, B + 3 * P, 0}},
		 {}},
		{"an unmap of an empty range changes nothing",
		 {{true, B, B + P, RW}, {false, B + 8 * P, B + 9 * P, 0}},
		 {{B, B + P}}},
	};
	for (const ShapeCase &c : cases) {
		SCOPED_TRACE(c.name);
		int id = fx_mm_new();
		for (const Op &op : c.ops) {
			if (op.map)
				ASSERT_EQ(fx_mmap(op.start, op.end - op.start, op.prot, FIXED), op.start);
			else
				ASSERT_EQ(fx_munmap(op.start, op.end - op.start), 0);
			ASSERT_STREQ(fx_check(), nullptr);
		}
		auto got = vmas();
		ASSERT_EQ(got.size(), c.want.size());
		for (size_t i = 0; i < got.size(); i++) {
			EXPECT_EQ(got[i].start, c.want[i].start) << "VMA " << i;
			EXPECT_EQ(got[i].end, c.want[i].end) << "VMA " << i;
			// A private anonymous VMA's offset is its address in pages, through every cut.
			EXPECT_EQ(got[i].pgoff, got[i].start / P) << "VMA " << i;
		}
		fx_exit(id);
		fx_use(mm);
	}
}

TEST_F(Vma, FixedNoReplaceLeavesTheMappingAndBadRangesAreRefused)
{
	ASSERT_EQ(fx_mmap(B, 2 * P, RW, FIXED), B);
	ASSERT_EQ(fx_poke(B, 0x5a), 0);
	EXPECT_EQ(fx_mmap(B + P, P, RW, FX_MAP_PRIVATE | FX_MAP_FIXED_NOREPLACE),
		  (unsigned long)-EEXIST);
	EXPECT_EQ(fx_peek(B), 0x5a);
	expect_ranges({{B, B + 2 * P}});

	EXPECT_EQ(fx_mmap(B, 0, RW, FIXED), (unsigned long)-EINVAL);
	EXPECT_EQ(fx_mmap(0x1000, P, RW, FIXED), (unsigned long)-EINVAL); // below the first user page
	EXPECT_EQ(fx_munmap(B + 1, P), -EINVAL);
	EXPECT_EQ(fx_munmap(B, 0), -EINVAL);
}

TEST_F(Vma, SplitAtTheMapCountLimitIsRefusedButATailCutIsNot)
{
	ASSERT_EQ(fx_mmap(B, 4 * P, RW, FIXED), B);
	ASSERT_EQ(fx_mmap(B + 8 * P, P, FX_PROT_READ, FIXED), B + 8 * P);
	fx_set_max_map_count(2);
	EXPECT_EQ(fx_munmap(B + P, P), -ENOMEM);
	expect_ranges({{B, B + 4 * P}, {B + 8 * P, B + 9 * P}});
	EXPECT_EQ(fx_munmap(B + 3 * P, P), 0);
	expect_ranges({{B, B + 3 * P}, {B + 8 * P, B + 9 * P}});
}

// Free-range search over a fixed set of VMAs.
struct GapCase {
	const char *name;
	int topdown;
	unsigned long length, low, high, align_mask, align_offset;
	unsigned long want;
};

TEST_F(Vma, GapSearchBothWaysWithTheStackGuard)
{
	const unsigned long G = 0x100000; // the 256-page guard
	ASSERT_EQ(fx_insert(0x100000, 0x200000, FX_VM_DATA), 0);
	ASSERT_EQ(fx_insert(0x300000, 0x400000, FX_VM_DATA), 0);
	// A stack at 0x600000: only 0x400000..0x500000 is usable below it.
	ASSERT_EQ(fx_insert(0x600000, 0x700000, FX_VM_DATA | FX_VM_GROWSDOWN), 0);
	ASSERT_STREQ(fx_check(), nullptr);

	const GapCase cases[] = {
		{"exact gap, lowest first", 0, G, 0x10000, 0x800000, 0, 0, 0x200000},
		{"one byte more skips both gaps", 0, G + 1, 0x10000, 0x900000, 0, 0, 0x700000},
		{"guard gap leaves exactly one MiB", 0, G, 0x400000, 0x800000, 0, 0, 0x400000},
		{"guard gap refuses a page more", 0, G + P, 0x400000, 0x7fffff, 0, 0, ENOMEM_ADDR},
		{"top-down takes the highest fit", 1, G, 0x10000, 0x600000, 0, 0, 0x400000},
		{"top-down exact gap between data", 1, G, 0x10000, 0x300000, 0, 0, 0x200000},
		{"top-down one byte more fails", 1, G + 1, 0x10000, 0x300000, 0, 0, ENOMEM_ADDR},
		{"top-down above everything", 1, G, 0x10000, 0x900000, 0, 0, 0x800000},
		{"alignment slack must fit too", 0, G, 0x10000, 0xa00000, 0xfffff, 0x80000, 0x780000},
		{"length plus alignment wraps", 0, ~0ul - 0x1000, 0, ~0ul, 0x10000, 0, ENOMEM_ADDR},
		{"high limit below length", 1, 0x2000, 0, 0x1000, 0, 0, ENOMEM_ADDR},
	};
	for (const GapCase &c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(fx_unmapped_area(c.topdown, c.length, c.low, c.high, c.align_mask,
					   c.align_offset),
			  c.want);
	}
}

TEST_F(Vma, GapSearchOfAnEmptySpaceAndBelowALowStack)
{
	// Empty: the low limit raised to the alignment, or the high limit less the length aligned down.
	EXPECT_EQ(fx_unmapped_area(0, P, 0x11000, 0x100000, 0xffff, 0), 0x20000ul);
	EXPECT_EQ(fx_unmapped_area(1, P, 0x11000, 0x100000, 0xffff, 0), 0xf0000ul);
	// A stack starting below the guard has a start gap of 0: nothing fits below it.
	ASSERT_EQ(fx_insert(0x80000, 0x90000, FX_VM_DATA | FX_VM_GROWSDOWN), 0);
	EXPECT_EQ(fx_unmapped_area(0, P, 0x1000, 0x90000, 0, 0), ENOMEM_ADDR);
	EXPECT_EQ(fx_unmapped_area(1, P, 0x1000, 0x90000, 0, 0), ENOMEM_ADDR);
}

TEST_F(Vma, StackGrowsDownToItsGuardAndNoFurther)
{
	ASSERT_EQ(fx_insert(0x100000, 0x200000, FX_VM_DATA), 0);
	ASSERT_EQ(fx_insert(0x400000, 0x500000, FX_VM_DATA | FX_VM_GROWSDOWN), 0);

	// Within the guard of the mapping below: no growth, a bad address.
	EXPECT_EQ(fx_fault(0x2ff000, 1), FX_BADMAP);
	// Far enough above it: the stack grows to the page and the write is served.
	EXPECT_EQ(fx_poke(0x3f0010, 7), 0);
	auto v = vmas();
	ASSERT_EQ(v.size(), 2u);
	EXPECT_EQ(v[1].start, 0x3f0000ul);
	EXPECT_EQ(v[1].pgoff, 0x3f0ul);
	EXPECT_STREQ(fx_check(), nullptr);

	// The stack limit bounds the size: one page more fits, then no more.
	fx_set_rlimit(FX_RLIMIT_STACK, 0x111000);
	EXPECT_EQ(fx_fault(0x3e0000, 1), FX_BADMAP);
	EXPECT_EQ(fx_fault(0x3ef000, 1), 0u);
}

TEST_F(Vma, AnonVmaIsSharedAcrossMergeAndSplit)
{
	ASSERT_EQ(fx_mmap(B, P, RW, FIXED), B);
	ASSERT_EQ(fx_poke(B, 1), 0);
	struct anon_vma *first = vmas()[0].anon_vma;
	ASSERT_NE(first, nullptr);

	// The neighbour merges in; its pages go to the same anon_vma.
	ASSERT_EQ(fx_mmap(B + P, 2 * P, RW, FIXED), B + P);
	ASSERT_EQ(fx_poke(B + 2 * P, 2), 0);
	auto v = vmas();
	ASSERT_EQ(v.size(), 1u);
	EXPECT_EQ(v[0].anon_vma, first);
	EXPECT_EQ(fx_page_anon_vma(B + 2 * P), first);

	// A cut leaves both halves on the one anon_vma (degree: itself and two VMAs).
	ASSERT_EQ(fx_munmap(B + P, P), 0);
	v = vmas();
	ASSERT_EQ(v.size(), 2u);
	EXPECT_EQ(v[0].anon_vma, first);
	EXPECT_EQ(v[1].anon_vma, first);
	EXPECT_EQ(v[0].chain, 1ul);
	EXPECT_EQ(v[1].chain, 1ul);
	EXPECT_EQ(v[0].degree, 3ul);
}

TEST_F(Vma, ForkThenExitChainsStayBounded)
{
	ASSERT_EQ(fx_mmap(B, P, RW, FIXED), B);
	ASSERT_EQ(fx_poke(B, 1), 0);
	int parent = mm;
	mm = -1;
	std::vector<struct anon_vma *> seen;
	for (int gen = 0; gen < 8; gen++) {
		int child = fx_fork();
		fx_use(parent);
		fx_exit(parent);
		fx_use(child);
		parent = child;
		auto v = vmas();
		ASSERT_EQ(v.size(), 1u);
		// Without reuse each generation adds one link.
		EXPECT_LE(v[0].chain, 3ul) << "generation " << gen;
		// The child's first write records its page with the VMA's anon_vma.
		ASSERT_EQ(fx_poke(B, (unsigned char)gen), 0);
		EXPECT_EQ(fx_page_anon_vma(B), v[0].anon_vma);
		seen.push_back(v[0].anon_vma);
	}
	// At least one generation adopted an anon_vma instead of allocating one.
	bool reused = false;
	for (size_t i = 0; i < seen.size(); i++)
		for (size_t j = 0; j < i; j++)
			reused |= seen[i] == seen[j];
	EXPECT_TRUE(reused);
	mm = parent;
}

TEST_F(Vma, ZeroPageThenPrivatePageThenCopyOnWriteAfterFork)
{
	ASSERT_EQ(fx_mmap(B, 2 * P, RW, FIXED), B);
	long anon_before = fx_node_anon_mapped();

	// A read maps the shared zero page, read-only.
	EXPECT_EQ(fx_fault(B, 0), 0u);
	EXPECT_EQ(fx_pte_pfn(B), fx_zero_pfn());
	EXPECT_FALSE(fx_pte_writable(B));
	EXPECT_EQ(fx_node_anon_mapped(), anon_before);
	// The write replaces it with a private cleared page.
	EXPECT_EQ(fx_fault(B, 1), FX_VM_FAULT_WRITE);
	EXPECT_NE(fx_pte_pfn(B), fx_zero_pfn());
	EXPECT_TRUE(fx_pte_writable(B));
	EXPECT_EQ(fx_peek(B), 0);
	EXPECT_EQ(fx_mapcount(B), 1);
	EXPECT_EQ(fx_node_anon_mapped(), anon_before + 1);
	ASSERT_EQ(fx_poke(B, 0x11), 0);
	unsigned long parent_pfn = fx_pte_pfn(B);

	int child = fx_fork();
	extra.push_back(child);
	// Both sides map the page read-only, counted twice.
	EXPECT_EQ(fx_pte_pfn(B), parent_pfn);
	EXPECT_FALSE(fx_pte_writable(B));
	EXPECT_EQ(fx_mapcount(B), 2);

	// The child's write copies; the parent's page is then mapped once.
	ASSERT_EQ(fx_poke(B, 0x22), 0);
	EXPECT_NE(fx_pte_pfn(B), parent_pfn);
	fx_use(mm);
	EXPECT_FALSE(fx_pte_writable(B));
	EXPECT_EQ(fx_mapcount(B), 1);
	EXPECT_EQ(fx_peek(B), 0x11);

	// The parent's write reuses its page, mapped once, in place: no new page.
	long pages = fx_pages_used();
	EXPECT_EQ(fx_fault(B, 1), FX_VM_FAULT_WRITE);
	EXPECT_EQ(fx_pte_pfn(B), parent_pfn);
	EXPECT_EQ(fx_pages_used(), pages);
	ASSERT_EQ(fx_poke(B, 0x33), 0);
	fx_use(child);
	EXPECT_EQ(fx_peek(B), 0x22);
	// A page never touched before the fork is not copied into the child.
	EXPECT_EQ(fx_pte(B + P), 0ull);
}

TEST_F(Vma, ReverseMapFindsEveryMappingOfAForkedPage)
{
	ASSERT_EQ(fx_mmap(B, P, RW, FIXED), B);
	ASSERT_EQ(fx_poke(B, 1), 0);
	int child = fx_fork();
	extra.push_back(child);
	// The fork's copy is old; the parent's entry is young.
	EXPECT_EQ(fx_page_referenced(B), 1);
	EXPECT_EQ(fx_page_referenced(B), 0);
	// A read fault in the child marks its entry young again.
	EXPECT_EQ(fx_fault(B, 0), 0u);
	EXPECT_EQ(fx_page_referenced(B), 1);
	fx_use(mm);
	EXPECT_EQ(fx_page_referenced(B), 0);
}

TEST_F(Vma, ForcedWriteToReadOnlyPrivateMemoryCopiesAndStaysReadOnly)
{
	ASSERT_EQ(fx_mmap(B, P, FX_PROT_READ, FIXED), B);
	EXPECT_EQ(fx_fault(B, 0), 0u);
	ASSERT_EQ(fx_pte_pfn(B), fx_zero_pfn());
	EXPECT_EQ(fx_fault(B, 1), FX_BADACCESS);

	struct page *page = nullptr;
	EXPECT_EQ(fx_gup(B, FX_FOLL_WRITE, &page), -EFAULT);
	ASSERT_EQ(fx_gup(B, FX_FOLL_WRITE | FX_FOLL_FORCE, &page), 1);
	// The mapping now holds its own copy, and the entry is still read-only.
	EXPECT_EQ(fx_page_pfn(page), fx_pte_pfn(B));
	EXPECT_NE(fx_pte_pfn(B), fx_zero_pfn());
	EXPECT_FALSE(fx_pte_writable(B));
	EXPECT_EQ(fx_mapcount(B), 1);
	fx_put_page(page);
}

TEST_F(Vma, WalkerCallsHolesPerTableAndEntriesInOrder)
{
	std::vector<fx_walk_event> ev(64);
	int n = 0;
	ASSERT_EQ(fx_mmap(B, 3 * P, RW, FIXED), B);
	ASSERT_EQ(fx_poke(B, 1), 0);
	ASSERT_EQ(fx_poke(B + 2 * P, 1), 0);

	EXPECT_EQ(fx_walk(B, B, FX_WALK_PTE, ev.data(), 64, &n), -EINVAL);

	// The gap before the mapping, then each entry of it, empty ones included.
	ASSERT_EQ(fx_walk(B - 2 * P, B + 3 * P, FX_WALK_PTE | FX_WALK_HOLE, ev.data(), 64, &n), 0);
	ASSERT_EQ(n, 4);
	EXPECT_EQ(ev[0].kind, (int)FX_WALK_HOLE);
	EXPECT_EQ(ev[0].addr, B - 2 * P);
	EXPECT_EQ(ev[0].next, B);
	const int kinds[] = {FX_WALK_PTE, FX_WALK_PTE_NONE, FX_WALK_PTE};
	for (int i = 0; i < 3; i++) {
		EXPECT_EQ(ev[1 + i].kind, kinds[i]) << i;
		EXPECT_EQ(ev[1 + i].addr, B + i * P) << i;
	}

	// A gap across the 1 GiB boundary is reported once per top-level entry.
	ASSERT_EQ(fx_walk(0x3ffff000, 0x40001000, FX_WALK_HOLE | FX_WALK_PTE, ev.data(), 64, &n), 0);
	ASSERT_EQ(n, 2);
	EXPECT_EQ(ev[0].next, 0x40000000ul);
	EXPECT_EQ(ev[1].addr, 0x40000000ul);

	// Only pmd_entry: one call for the table, no entries.
	ASSERT_EQ(fx_walk(B, B + 3 * P, FX_WALK_PMD, ev.data(), 64, &n), 0);
	ASSERT_EQ(n, 1);
	EXPECT_EQ(ev[0].kind, (int)FX_WALK_PMD);
	EXPECT_EQ(ev[0].next, B + 3 * P);

	// A raw-frame mapping is not walked: its whole range is one hole, or nothing.
	fx_set_vma_flags(B, FX_VM_PFNMAP);
	ASSERT_EQ(fx_walk(B, B + 3 * P, FX_WALK_PTE | FX_WALK_HOLE, ev.data(), 64, &n), 0);
	ASSERT_EQ(n, 1);
	EXPECT_EQ(ev[0].kind, (int)FX_WALK_HOLE);
	EXPECT_EQ(ev[0].next, B + 3 * P);
	ASSERT_EQ(fx_walk(B, B + 3 * P, FX_WALK_PTE, ev.data(), 64, &n), 0);
	EXPECT_EQ(n, 0);
}

TEST_F(Vma, BreakGrowsShrinksAndKeepsAPageBelowTheNextMapping)
{
	const unsigned long S = 0x20000000;
	fx_set_brk_start(S);
	EXPECT_EQ(fx_brk(0), (long)S);
	EXPECT_EQ(fx_brk(S + 3 * P - 10), (long)(S + 3 * P - 10));
	expect_ranges({{S, S + 3 * P}});
	EXPECT_EQ(fx_brk(S - 1), (long)(S + 3 * P - 10)); // below the start: unchanged
	EXPECT_EQ(fx_brk(S + P), (long)(S + P));
	expect_ranges({{S, S + P}});

	ASSERT_EQ(fx_mmap(S + 5 * P, P, RW, FIXED), S + 5 * P);
	EXPECT_EQ(fx_brk(S + 5 * P - 8), (long)(S + P)); // would touch the next mapping
	EXPECT_EQ(fx_brk(S + 4 * P), (long)(S + 4 * P));
	expect_ranges({{S, S + 4 * P}, {S + 5 * P, S + 6 * P}});
}

} // namespace
