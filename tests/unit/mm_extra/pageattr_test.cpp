// Page attributes of module and vmalloc mappings: the bits each call
// changes, the area checks, unaligned starts and table allocation failure.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include "host.h"

extern "C" {
void fx_page_tables_reset(void);
unsigned long long fx_kernel_pte(unsigned long addr);
void fx_set_kernel_pte(unsigned long addr, unsigned long long v);
extern bool fx_pte_alloc_fails;
extern int fx_pte_allocs, fx_tlb_flushes;
extern unsigned long fx_tlb_start, fx_tlb_end;
int set_memory_ro(unsigned long addr, int numpages);
int set_memory_rw(unsigned long addr, int numpages);
int set_memory_x(unsigned long addr, int numpages);
int set_memory_nx(unsigned long addr, int numpages);
}

namespace {
constexpr unsigned long kPage = 4096, kModules = 0xBF000000UL;
constexpr unsigned long long kRdonly = 1ULL << 58, kXN = 1ULL << 54;
constexpr unsigned long long kEntry = 0x40123000ULL | 0xf1f; // a present page

bool linear_map_mapped()
{
	static bool ok = mmap((void *)0xC0000000UL, 0x1000000, PROT_READ | PROT_WRITE,
			      MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0) != MAP_FAILED ||
			 errno == EEXIST;
	return ok;
}

class PageAttr : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(linear_map_mapped());
		fx_page_tables_reset();
		for (unsigned i = 0; i < 8; i++)
			fx_set_kernel_pte(kModules + i * kPage, kEntry);
		fx_tlb_flushes = 0;
		host_warnings_clear();
	}
};

TEST_F(PageAttr, EachCallChangesItsBitOnExactlyTheRange)
{
	const struct {
		int (*fn)(unsigned long, int);
		unsigned long long before, after;
	} rows[] = {
		{set_memory_ro, kEntry, kEntry | kRdonly},
		{set_memory_rw, kEntry | kRdonly | kXN, kEntry | kXN},
		{set_memory_nx, kEntry, kEntry | kXN},
		{set_memory_x, kEntry | kXN | kRdonly, kEntry | kRdonly},
	};
	for (auto &r : rows) {
		for (unsigned i = 0; i < 8; i++)
			fx_set_kernel_pte(kModules + i * kPage, r.before);
		fx_tlb_flushes = 0;
		EXPECT_EQ(r.fn(kModules + 2 * kPage, 3), 0);
		for (unsigned i = 0; i < 8; i++)
			EXPECT_EQ(fx_kernel_pte(kModules + i * kPage), i >= 2 && i < 5 ? r.after : r.before)
				<< "page " << i;
		EXPECT_EQ(fx_tlb_flushes, 1);
		EXPECT_EQ(fx_tlb_start, kModules + 2 * kPage);
		EXPECT_EQ(fx_tlb_end, kModules + 5 * kPage);
	}
	EXPECT_EQ(host_warnings(), 0);
}

TEST_F(PageAttr, RangesOutsideOneAreaAreRefusedUnchanged)
{
	const struct {
		unsigned long addr;
		int pages;
	} refused[] = {
		{0xBFDFF000UL, 2},    // module area into the pkmap range
		{0xBEFFF000UL, 2},    // starts below the module area
		{0xC0000000UL, 1},    // the linear map
		{0xFF7FF000UL, 2},    // vmalloc area past its end
		{0xFFFFF000UL, 2},    // wraps round
	};
	for (auto &r : refused) {
		EXPECT_EQ(set_memory_ro(r.addr, r.pages), -22) << std::hex << r.addr;
	}
	EXPECT_EQ(fx_tlb_flushes, 0);
	for (unsigned i = 0; i < 8; i++)
		EXPECT_EQ(fx_kernel_pte(kModules + i * kPage), kEntry);
	// The last page of the module area is inside it (its table is made).
	EXPECT_EQ(set_memory_ro(0xBFDFF000UL, 1), 0);
	EXPECT_EQ(fx_kernel_pte(0xBFDFF000UL), kRdonly);
}

TEST_F(PageAttr, ZeroPagesChangeNothingUnlessTheStartIsUnaligned)
{
	EXPECT_EQ(set_memory_ro(kModules, 0), 0);
	EXPECT_EQ(fx_tlb_flushes, 0);
	EXPECT_EQ(fx_kernel_pte(kModules), kEntry);
	// An unaligned start covers its page (and warns once).
	EXPECT_EQ(set_memory_ro(kModules + 0x10, 0), 0);
	EXPECT_EQ(fx_kernel_pte(kModules), kEntry | kRdonly);
	EXPECT_EQ(fx_kernel_pte(kModules + kPage), kEntry);
	EXPECT_EQ(host_warnings(), 1);
}

TEST_F(PageAttr, MissingTablesAreAllocatedOrTheCallFails)
{
	const unsigned long vaddr = 0xC1800000UL; // vmalloc start for 16 MiB of low memory
	fx_pte_alloc_fails = true;
	EXPECT_EQ(set_memory_nx(vaddr, 2), -12);
	EXPECT_EQ(fx_pte_allocs, 1);
	fx_pte_alloc_fails = false;
	EXPECT_EQ(set_memory_nx(vaddr, 2), 0);
	EXPECT_EQ(fx_pte_allocs, 2); // one table covers both pages
	EXPECT_EQ(fx_kernel_pte(vaddr + kPage), kXN);
}
} // namespace
