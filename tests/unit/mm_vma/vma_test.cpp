// The address-space core over software page tables: the shape of the VMA
// set under mapping and unmapping (merge, split, the map-count limit), the
// free-range searches with the stack guard gap, stack growth, anon_vma
// sharing across merge, split and fork, copy-on-write and the zero page,
// get_user_pages' forced write, the page-table walker, the break, and
// the in-place changes: mprotect's splits, merges and entry rewrites, and
// mremap's shrink, growth and moves.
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

// One mprotect step over a mapping set: its result and the VMAs after it.
struct ProtStep {
	unsigned long start, len, prot;
	long ret;
};

struct ProtCase {
	const char *name;
	std::vector<Op> maps;
	std::vector<ProtStep> steps;
	std::vector<Range> want;
	std::vector<unsigned long> rights; // VM_READ|VM_WRITE|VM_EXEC of each VMA
};

TEST_F(Vma, MprotectSplitsMergesAndRefuses)
{
	constexpr unsigned long R = FX_PROT_READ;
	const ProtCase cases[] = {
		{"the middle makes three", {{true, B, B + 4 * P, RW}}, {{B + P, 2 * P, R, 0}},
		 {{B, B + P}, {B + P, B + 3 * P}, {B + 3 * P, B + 4 * P}}, {RW, R, RW}},
		{"restoring the middle merges back into one", {{true, B, B + 4 * P, RW}},
		 {{B + P, 2 * P, R, 0}, {B + P, 2 * P, RW, 0}}, {{B, B + 4 * P}}, {RW}},
		{"the head moves the boundary to a new VMA", {{true, B, B + 4 * P, RW}},
		 {{B, P, R, 0}}, {{B, B + P}, {B + P, B + 4 * P}}, {R, RW}},
		{"the tail joins the next VMA of those rights", {{true, B, B + 3 * P, RW}},
		 {{B + 2 * P, P, R, 0}, {B + P, P, R, 0}}, {{B, B + P}, {B + P, B + 3 * P}}, {RW, R}},
		{"the head joins the VMA before", {{true, B, B + 3 * P, RW}},
		 {{B, P, R, 0}, {B + P, P, R, 0}}, {{B, B + 2 * P}, {B + 2 * P, B + 3 * P}}, {R, RW}},
		// A read-only private mapping is not charged, so its flags differ from a written one's.
		{"an uncharged neighbour does not merge",
		 {{true, B, B + 2 * P, RW}, {true, B + 2 * P, B + 3 * P, R}}, {{B + P, P, R, 0}},
		 {{B, B + P}, {B + P, B + 2 * P}, {B + 2 * P, B + 3 * P}}, {RW, R, R}},
		{"a range over two VMAs makes them one",
		 {{true, B, B + 2 * P, RW}, {true, B + 2 * P, B + 3 * P, R}}, {{B, 3 * P, RW, 0}},
		 {{B, B + 3 * P}}, {RW}},
		{"a length is rounded up to whole pages", {{true, B, B + 4 * P, RW}},
		 {{B, P + 1, R, 0}}, {{B, B + 2 * P}, {B + 2 * P, B + 4 * P}}, {R, RW}},
		{"a hole: the part before it changes, then ENOMEM",
		 {{true, B, B + P, RW}, {true, B + 2 * P, B + 3 * P, RW}}, {{B, 3 * P, R, -ENOMEM}},
		 {{B, B + P}, {B + 2 * P, B + 3 * P}}, {R, RW}},
		{"refusals change nothing", {{true, B, B + 2 * P, RW}},
		 {{B + 1, P, R, -EINVAL},
		  {B, 0, R, 0},
		  {B, P, R | FX_PROT_GROWSUP, -EINVAL},
		  {B, P, R | FX_PROT_GROWSUP | FX_PROT_GROWSDOWN, -EINVAL},
		  {B, P, R | FX_PROT_GROWSDOWN, -EINVAL}, // not a stack
		  {B, P, 0x10, -EINVAL},
		  {B + 4 * P, P, R, -ENOMEM},  // nothing mapped there
		  {B - P, 2 * P, R, -ENOMEM},  // starts in a hole
		  {B, ~0ul - B, R, -ENOMEM}},  // wraps
		 {{B, B + 2 * P}}, {RW}},
	};
	for (const ProtCase &c : cases) {
		SCOPED_TRACE(c.name);
		int id = fx_mm_new();
		for (const Op &op : c.maps)
			ASSERT_EQ(fx_mmap(op.start, op.end - op.start, op.prot, FIXED), op.start);
		for (const ProtStep &st : c.steps)
			EXPECT_EQ(fx_mprotect(st.start, st.len, st.prot), st.ret);
		auto got = vmas();
		ASSERT_EQ(got.size(), c.want.size());
		for (size_t i = 0; i < got.size(); i++) {
			EXPECT_EQ(got[i].start, c.want[i].start) << "VMA " << i;
			EXPECT_EQ(got[i].end, c.want[i].end) << "VMA " << i;
			EXPECT_EQ(got[i].flags & 7, c.rights[i]) << "VMA " << i;
			EXPECT_EQ(got[i].pgoff, got[i].start / P) << "VMA " << i;
		}
		EXPECT_STREQ(fx_check(), nullptr);
		fx_exit(id);
		fx_use(mm);
	}
}

TEST_F(Vma, MprotectRewritesPresentEntriesAndKeepsTheData)
{
	ASSERT_EQ(fx_mmap(B, 2 * P, RW, FIXED), B);
	ASSERT_EQ(fx_poke(B, 0x42), 0);
	ASSERT_TRUE(fx_pte_writable(B));
	unsigned long pfn = fx_pte_pfn(B), flushes = fx_tlb_flushes();

	ASSERT_EQ(fx_mprotect(B, 2 * P, FX_PROT_READ), 0);
	EXPECT_FALSE(fx_pte_writable(B));
	EXPECT_EQ(fx_pte_pfn(B), pfn);
	EXPECT_EQ(fx_fault(B, 1), FX_BADACCESS);
	EXPECT_EQ(fx_tlb_flushes(), flushes + 1);

	// No access at all: even a read is refused; the page stays.
	ASSERT_EQ(fx_mprotect(B, 2 * P, 0), 0);
	EXPECT_EQ(fx_fault(B, 0), FX_BADACCESS);
	EXPECT_EQ(fx_pte_pfn(B), pfn);

	// Writable again: private entries start read-only, and the write fault
	// reuses the page, which is this mapping's own already.
	ASSERT_EQ(fx_mprotect(B, 2 * P, RW), 0);
	EXPECT_EQ(fx_peek(B), 0x42);
	EXPECT_FALSE(fx_pte_writable(B));
	long pages = fx_pages_used();
	ASSERT_EQ(fx_poke(B, 0x43), 0);
	EXPECT_EQ(fx_pte_pfn(B), pfn);
	EXPECT_EQ(fx_pages_used(), pages);

	// A range without present entries changes no entry and flushes nothing.
	flushes = fx_tlb_flushes();
	ASSERT_EQ(fx_mprotect(B + P, P, FX_PROT_READ), 0);
	EXPECT_EQ(fx_tlb_flushes(), flushes);
	EXPECT_TRUE(fx_pte_writable(B));
}

TEST_F(Vma, MprotectChargesAReadOnlyPrivateRangeOnceWhenItBecomesWritable)
{
	ASSERT_EQ(fx_mmap(B, 2 * P, FX_PROT_READ, FIXED), B);
	EXPECT_FALSE(vmas()[0].flags & FX_VM_ACCOUNT);
	fx_set_commit_limit(0);
	EXPECT_EQ(fx_mprotect(B, 2 * P, RW), -ENOMEM);
	EXPECT_EQ(vmas()[0].flags & 7, FX_PROT_READ);
	fx_set_commit_limit(-1);
	ASSERT_EQ(fx_mprotect(B, 2 * P, RW), 0);
	EXPECT_TRUE(vmas()[0].flags & FX_VM_ACCOUNT);
	// Read-only and writable again: the charge stays, nothing more is asked.
	fx_set_commit_limit(0);
	ASSERT_EQ(fx_mprotect(B, 2 * P, FX_PROT_READ), 0);
	EXPECT_EQ(fx_mprotect(B, 2 * P, RW), 0);
}

TEST_F(Vma, MprotectGrowsDownToTheStackStart)
{
	ASSERT_EQ(fx_insert(0x400000, 0x410000, FX_VM_DATA | FX_VM_GROWSDOWN), 0);
	ASSERT_EQ(fx_mprotect(0x40f000, P, FX_PROT_READ | FX_PROT_GROWSDOWN), 0);
	expect_ranges({{0x400000, 0x410000}});
	EXPECT_EQ(vmas()[0].flags & 7, FX_PROT_READ);
	// The range must reach into the stack.
	EXPECT_EQ(fx_mprotect(0x300000, P, RW | FX_PROT_GROWSDOWN), -ENOMEM);
}

struct RemapCase {
	const char *name;
	std::vector<Op> maps;
	unsigned long addr, old_len, new_len, flags, new_addr;
	unsigned long ret;
	std::vector<Range> want;
};

TEST_F(Vma, MremapShrinksGrowsMovesAndRefuses)
{
	constexpr unsigned long MAY = FX_MREMAP_MAYMOVE, FIX = FX_MREMAP_FIXED;
	const unsigned long C = 2 * B;
	const RemapCase cases[] = {
		{"shrinking unmaps the tail", {{true, B, B + 4 * P, RW}}, B, 4 * P, P, 0, 0, B,
		 {{B, B + P}}},
		{"the same length returns the address", {{true, B, B + P, RW}}, B, 3 * P, 3 * P, 0, 0,
		 B, {{B, B + P}}},
		{"growing into free space stays in place", {{true, B, B + P, RW}}, B, P, 3 * P, 0, 0,
		 B, {{B, B + 3 * P}}},
		{"growing blocked by the next VMA", {{true, B, B + P, RW}, {true, B + P, B + 2 * P, 0}},
		 B, P, 2 * P, 0, 0, ENOMEM_ADDR, {{B, B + P}, {B + P, B + 2 * P}}},
		{"a fixed move replaces the destination", {{true, B, B + 2 * P, RW}, {true, C, C + P, 0}},
		 B, 2 * P, 3 * P, MAY | FIX, C, C, {{C, C + 3 * P}}},
		{"a fixed move that shrinks", {{true, B, B + 4 * P, RW}}, B, 4 * P, P, MAY | FIX, C, C,
		 {{C, C + P}}},
		{"moving part of a VMA leaves both sides", {{true, B, B + 3 * P, RW}}, B + P, P, P,
		 MAY | FIX, C, C, {{B, B + P}, {B + 2 * P, B + 3 * P}, {C, C + P}}},
		{"fixed without may-move", {{true, B, B + P, RW}}, B, P, P, FIX, C, (unsigned long)-EINVAL,
		 {{B, B + P}}},
		{"overlapping fixed ranges", {{true, B, B + 2 * P, RW}}, B, 2 * P, 2 * P, MAY | FIX,
		 B + P, (unsigned long)-EINVAL, {{B, B + 2 * P}}},
		{"unknown flags", {{true, B, B + P, RW}}, B, P, 2 * P, 4, 0, (unsigned long)-EINVAL,
		 {{B, B + P}}},
		{"an unaligned address", {{true, B, B + P, RW}}, B + 8, P, 2 * P, 0, 0,
		 (unsigned long)-EINVAL, {{B, B + P}}},
		{"a new length of 0", {{true, B, B + P, RW}}, B, P, 0, 0, 0, (unsigned long)-EINVAL,
		 {{B, B + P}}},
		{"duplicating a private mapping", {{true, B, B + P, RW}}, B, 0, P, MAY, 0,
		 (unsigned long)-EINVAL, {{B, B + P}}},
		{"nothing mapped at the address", {{true, B, B + P, RW}}, B + 4 * P, P, 2 * P, MAY, 0,
		 (unsigned long)-EFAULT, {{B, B + P}}},
		{"an old range beyond the VMA", {{true, B, B + P, RW}}, B, 2 * P, 3 * P, MAY, 0,
		 (unsigned long)-EFAULT, {{B, B + P}}},
	};
	for (const RemapCase &c : cases) {
		SCOPED_TRACE(c.name);
		int id = fx_mm_new();
		for (const Op &op : c.maps)
			ASSERT_EQ(fx_mmap(op.start, op.end - op.start, op.prot, FIXED), op.start);
		unsigned long total = fx_total_vm();
		unsigned long ret = fx_mremap(c.addr, c.old_len, c.new_len, c.flags, c.new_addr);
		EXPECT_EQ(ret, c.ret);
		auto got = vmas();
		ASSERT_EQ(got.size(), c.want.size());
		unsigned long pages = 0;
		for (size_t i = 0; i < got.size(); i++) {
			EXPECT_EQ(got[i].start, c.want[i].start) << "VMA " << i;
			EXPECT_EQ(got[i].end, c.want[i].end) << "VMA " << i;
			pages += (got[i].end - got[i].start) / P;
		}
		EXPECT_EQ(fx_total_vm(), pages);
		if (ret == ENOMEM_ADDR || ret > ~0ul - 4096)
			EXPECT_EQ(fx_total_vm(), total);
		EXPECT_STREQ(fx_check(), nullptr);
		fx_exit(id);
		fx_use(mm);
	}
}

TEST_F(Vma, MremapMovesThePagesWithTheirContents)
{
	ASSERT_EQ(fx_mmap(B, 2 * P, RW, FIXED), B);
	ASSERT_EQ(fx_mmap(B + 2 * P, P, FX_PROT_READ, FIXED), B + 2 * P);
	ASSERT_EQ(fx_poke(B, 0x5a), 0);
	ASSERT_EQ(fx_poke(B + P + 7, 0xa5), 0);
	unsigned long pfn = fx_pte_pfn(B);

	// Blocked behind: ENOMEM without may-move, a new place with it.
	EXPECT_EQ(fx_mremap(B, 2 * P, 4 * P, 0, 0), ENOMEM_ADDR);
	unsigned long to = fx_mremap(B, 2 * P, 4 * P, FX_MREMAP_MAYMOVE, 0);
	ASSERT_LT(to, ~0ul - 4096);
	ASSERT_NE(to, B);
	// The same frames at the new place, nothing left at the old one, no page copied.
	EXPECT_EQ(fx_pte_pfn(to), pfn);
	EXPECT_EQ(fx_peek(to), 0x5a);
	EXPECT_EQ(fx_peek(to + P + 7), 0xa5);
	EXPECT_EQ(fx_pte(B), 0ull);
	EXPECT_EQ(fx_fault(B, 0), FX_BADMAP);
	EXPECT_EQ(fx_mapcount(to), 1);
	EXPECT_EQ(fx_page_anon_vma(to), vmas()[1].anon_vma);
	// The grown part is fresh memory, and the moved range still copies on write after fork.
	EXPECT_EQ(fx_poke(to + 3 * P, 1), 0);
	int child = fx_fork();
	extra.push_back(child);
	ASSERT_EQ(fx_poke(to, 0x77), 0);
	fx_use(mm);
	EXPECT_EQ(fx_peek(to), 0x5a);
	EXPECT_STREQ(fx_check(), nullptr);
}

TEST_F(Vma, MremapNearTheMapCountLimitMovesNothing)
{
	ASSERT_EQ(fx_mmap(B, 2 * P, RW, FIXED), B);
	ASSERT_EQ(fx_poke(B, 9), 0);
	fx_set_max_map_count(4);
	EXPECT_EQ(fx_mremap(B, 2 * P, 2 * P, FX_MREMAP_MAYMOVE | FX_MREMAP_FIXED, 2 * B),
		  ENOMEM_ADDR);
	expect_ranges({{B, B + 2 * P}});
	EXPECT_EQ(fx_peek(B), 9);
}

TEST_F(Vma, RawFramesAreSpecialEntriesAndAPrivateRemapMustCoverTheMapping)
{
	const unsigned long PFN = 0x90000; // device memory, outside RAM
	ASSERT_EQ(fx_mmap(B, 4 * P, RW, FIXED), B);
	// Private writable: only the whole mapping may be remapped.
	EXPECT_EQ(fx_remap_pfn(B, PFN, 2 * P), -EINVAL);
	ASSERT_EQ(fx_remap_pfn(B, PFN, 4 * P - 100), 0); // the size is rounded up
	auto v = vmas();
	ASSERT_EQ(v.size(), 1u);
	EXPECT_EQ(v[0].pgoff, PFN);
	EXPECT_TRUE(v[0].flags & FX_VM_PFNMAP);
	EXPECT_TRUE(v[0].flags & FX_VM_IO);
	for (unsigned long i = 0; i < 4; i++) {
		EXPECT_EQ(fx_pte_pfn(B + i * P), PFN + i) << i;
		// Special: no page descriptor, so no map count and no anon_vma.
		EXPECT_EQ(fx_mapcount(B + i * P), -2) << i;
	}
	unsigned long pfn = 0;
	EXPECT_EQ(fx_follow_pfn(B + 2 * P + 5, &pfn), 0);
	EXPECT_EQ(pfn, PFN + 2);
	// The get_user_pages walk refuses raw frames.
	struct page *page = nullptr;
	EXPECT_EQ(fx_gup(B, 0, &page), -EFAULT);
	// Unmapping drops the entries without touching any page.
	long pages = fx_pages_used();
	EXPECT_EQ(fx_munmap(B, 4 * P), 0);
	EXPECT_LE(fx_pages_used(), pages);

	// An anonymous mapping has no frame to follow.
	ASSERT_EQ(fx_mmap(B, P, RW, FIXED), B);
	ASSERT_EQ(fx_poke(B, 1), 0);
	EXPECT_EQ(fx_follow_pfn(B, &pfn), -EINVAL);
}

TEST_F(Vma, AnInsertedPageIsMappedOnceAndNeverOverwritten)
{
	ASSERT_EQ(fx_mmap(B, 2 * P, RW, FIXED), B);
	struct page *page = nullptr;
	ASSERT_EQ(fx_insert_new_page(B + P, &page), 0);
	EXPECT_TRUE(vmas()[0].flags & FX_VM_MIXEDMAP);
	EXPECT_EQ(fx_pte_pfn(B + P), fx_page_pfn(page));
	EXPECT_EQ(fx_mapcount(B + P), 1);
	EXPECT_EQ(fx_page_count(page), 2);
	EXPECT_EQ(fx_insert_new_page(B + P, &page), -EBUSY);
	EXPECT_EQ(fx_insert_new_page(B - P, &page), -EFAULT); // below the VMA found
	// The unmap drops the mapping's reference; the driver keeps its own.
	EXPECT_EQ(fx_munmap(B, 2 * P), 0);
	EXPECT_EQ(fx_page_count(page), 1);
	EXPECT_EQ(fx_mapcount(B + P), -2);
	fx_put_page(page);
}

TEST_F(Vma, ApplyToPageRangeCreatesTablesAndVisitsEveryEntry)
{
	// Across a 2 MiB boundary: two tables, every entry once, in its own table.
	const unsigned long A = B + 0x200000 - 3 * P;
	long pages = fx_pages_used();
	EXPECT_EQ(fx_apply_count(A, 6 * P), 6);
	EXPECT_GE(fx_pages_used(), pages + 2);
	EXPECT_EQ(fx_apply_count(A, 0), -EINVAL);
	// Tables are freed with the mappings of the range.
	ASSERT_EQ(fx_mmap(A, 6 * P, RW, FIXED), A);
	EXPECT_EQ(fx_munmap(A, 6 * P), 0);
}

TEST_F(Vma, AllLocksTakeASharedAnonVmaOnce)
{
	// A cut leaves two VMAs on one anon_vma: its lock is taken once and released.
	ASSERT_EQ(fx_mmap(B, 3 * P, RW, FIXED), B);
	ASSERT_EQ(fx_poke(B, 1), 0);
	ASSERT_EQ(fx_poke(B + 2 * P, 1), 0);
	ASSERT_EQ(fx_munmap(B + P, P), 0);
	auto v = vmas();
	ASSERT_EQ(v.size(), 2u);
	ASSERT_EQ(v[0].anon_vma, v[1].anon_vma);
	int locked = 0;
	EXPECT_EQ(fx_take_all_locks(B, &locked), 0);
	EXPECT_TRUE(locked);
}

} // namespace
