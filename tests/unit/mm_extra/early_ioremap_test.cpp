// Early I/O remapping: window slots, sizes, release checks, protections
// and the chunked copy, over a fixed-map double whose slots read from a
// model of physical memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include <sys/mman.h>

#include "host.h"

extern "C" {
void early_ioremap_setup(void);
void early_ioremap_reset(void);
void *early_ioremap(uint64_t phys_addr, unsigned long size);
void *early_memremap(uint64_t phys_addr, unsigned long size);
void *early_memremap_ro(uint64_t phys_addr, unsigned long size);
void early_iounmap(void *addr, unsigned long size);
void early_memunmap(void *addr, unsigned long size);
int copy_from_early_mem(void *dest, uint64_t src, unsigned long size);
uint64_t pgprot_kernel = 0x0000000000000f1fULL;
}

namespace {
constexpr unsigned long kPage = 4096;
constexpr unsigned kBtmapBegin = 224;
constexpr uint64_t kXN = 1ULL << 54, kRdonly = 1ULL << 58;
// Physical memory [0, 1 MiB) as the windows see it.
std::vector<unsigned char> &phys_mem()
{
	static std::vector<unsigned char> m = [] {
		std::vector<unsigned char> v(1 << 20);
		for (size_t i = 0; i < v.size(); i++)
			v[i] = (unsigned char)(i * 7 + (i >> 12));
		return v;
	}();
	return m;
}

struct fixmap_write {
	unsigned idx;
	uint64_t phys, prot;
};
std::vector<fixmap_write> writes;

// The fixed-map range [0xFFC00000, 0xFFF00000) as host memory.
bool fixmap_range_mapped()
{
	static bool ok = mmap((void *)0xFFC00000UL, 0x300000, PROT_READ | PROT_WRITE,
			      MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0) != MAP_FAILED;
	return ok;
}
} // namespace

// The target's slot address: slot n at 0xFFEFF000 - n pages.
unsigned long fix_virt(unsigned int idx) { return 0xFFEFF000UL - idx * kPage; }

extern "C" void __set_fixmap(unsigned int idx, uint64_t phys, uint64_t prot)
{
	ASSERT_TRUE(fixmap_range_mapped());
	writes.push_back({idx, phys, prot});
	unsigned char *page = (unsigned char *)fix_virt(idx);
	if (prot && phys + kPage <= phys_mem().size())
		memcpy(page, &phys_mem()[phys], kPage);
	else
		memset(page, 0xEE, kPage);
}

namespace {
// Slot 0 starts at 0xFFE1F000, each further one 32 pages higher.
unsigned long slot_base(int slot) { return 0xFFE1F000UL + 0x20000UL * slot; }

class EarlyIoremap : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(fixmap_range_mapped());
		early_ioremap_setup();
		writes.clear();
		host_warnings_clear();
		host_log_clear();
	}
};

TEST_F(EarlyIoremap, SevenWindowsThenTheEighthIsRefused)
{
	void *w[7];
	for (int i = 0; i < 7; i++) {
		w[i] = early_memremap(0x1000 * i + 0x234, 100);
		ASSERT_EQ((unsigned long)w[i], slot_base(i) + 0x234) << "slot " << i;
		EXPECT_EQ(0, memcmp(w[i], &phys_mem()[0x1000 * i + 0x234], 100));
	}
	EXPECT_EQ(host_warnings(), 0);
	EXPECT_EQ(early_memremap(0x9000, 16), nullptr);
	EXPECT_EQ(host_warnings(), 1);
	EXPECT_NE(host_log().find("__early_ioremap(00009000, 00000010) not found slot"), std::string::npos)
		<< host_log();
	for (int i = 0; i < 7; i++)
		early_memunmap(w[i], 100);
	EXPECT_EQ(host_warnings(), 1);
}

TEST_F(EarlyIoremap, WindowSizeLimitCountsTheInPageOffset)
{
	void *full = early_memremap(0x10000, 32 * kPage);
	ASSERT_EQ((unsigned long)full, slot_base(0));
	EXPECT_EQ(writes.size(), 32u);
	// Ascending pages at descending indices from the slot's first index.
	for (unsigned i = 0; i < 32; i++) {
		EXPECT_EQ(writes[i].idx, kBtmapBegin - i);
		EXPECT_EQ(writes[i].phys, 0x10000 + i * kPage);
	}
	EXPECT_EQ(0, memcmp(full, &phys_mem()[0x10000], 32 * kPage));

	// One byte into a page the same size needs 33 pages: refused, and the
	// slot it would have used stays free.
	writes.clear();
	EXPECT_EQ(early_memremap(0x10001, 32 * kPage), nullptr);
	EXPECT_EQ(host_warnings(), 1);
	EXPECT_TRUE(writes.empty());
	void *next = early_memremap(0x20000, 10);
	EXPECT_EQ((unsigned long)next, slot_base(1));
	early_memunmap(next, 10);
	early_memunmap(full, 32 * kPage);
}

TEST_F(EarlyIoremap, ZeroSizeAndWrappingRangesAreRefused)
{
	EXPECT_EQ(early_ioremap(0x1000, 0), nullptr);
	EXPECT_EQ(early_ioremap(~0ULL - 10, 100), nullptr);
	EXPECT_EQ(host_warnings(), 2);
	EXPECT_TRUE(writes.empty());
	void *w = early_ioremap(0x3000, 8);
	EXPECT_EQ((unsigned long)w, slot_base(0));
	early_iounmap(w, 8);
}

TEST_F(EarlyIoremap, ReleaseNeedsTheMappingsAddressAndSize)
{
	void *w = early_ioremap(0x5008, 0x1000); // two pages: 0x5000 and 0x6000
	ASSERT_EQ((unsigned long)w, slot_base(0) + 8);
	writes.clear();

	early_iounmap(w, 0x800);
	EXPECT_EQ(host_warnings(), 1);
	EXPECT_NE(host_log().find("size not consistent 00001000"), std::string::npos) << host_log();
	EXPECT_TRUE(writes.empty());
	// Still held: a new window goes to the next slot.
	void *other = early_ioremap(0x7000, 4);
	EXPECT_EQ((unsigned long)other, slot_base(1));
	early_iounmap(other, 4);

	early_iounmap((char *)w + 4, 0x1000);
	EXPECT_EQ(host_warnings(), 2);
	EXPECT_NE(host_log().find("not found slot"), std::string::npos);

	writes.clear();
	early_iounmap(w, 0x1000);
	ASSERT_EQ(writes.size(), 2u);
	EXPECT_EQ(writes[0].idx, kBtmapBegin);
	EXPECT_EQ(writes[1].idx, kBtmapBegin - 1);
	EXPECT_EQ(writes[0].prot, 0u);
	EXPECT_EQ(host_warnings(), 2);
	EXPECT_EQ((unsigned long)early_ioremap(0x7000, 4), slot_base(0));
	early_iounmap((void *)slot_base(0), 4);
}

TEST_F(EarlyIoremap, ProtectionOfEachKind)
{
	const struct {
		void *(*map)(uint64_t, unsigned long);
		uint64_t prot;
	} cases[] = {
		{early_ioremap, 0x00C0000000000713ULL},
		{early_memremap, pgprot_kernel | kXN},
		{early_memremap_ro, pgprot_kernel | kXN | kRdonly},
	};
	for (auto &c : cases) {
		writes.clear();
		void *w = c.map(0x2000, 16);
		ASSERT_EQ(writes.size(), 1u);
		EXPECT_EQ(writes[0].prot, c.prot);
		early_iounmap(w, 16);
	}
}

TEST_F(EarlyIoremap, CopyGoesThroughWholeWindows)
{
	std::vector<unsigned char> dest(0x30000);
	ASSERT_EQ(copy_from_early_mem(dest.data(), 0x10, 0x30000), 0);
	EXPECT_EQ(0, memcmp(dest.data(), &phys_mem()[0x10], 0x30000));
	// Chunks of 0x1FFF0 (window of 32 pages from 0) and 0x10010 (17 pages
	// from 0x20000), each released again (map then clear).
	std::vector<unsigned> mapped;
	unsigned run = 0;
	for (auto &w : writes) {
		if (w.prot)
			run++;
		else if (run)
			mapped.push_back(run), run = 0;
	}
	EXPECT_EQ(mapped, (std::vector<unsigned>{32, 17}));
	EXPECT_EQ(writes.front().phys, 0u);
	EXPECT_EQ(host_warnings(), 0);
}

TEST_F(EarlyIoremap, CopyWithEveryWindowHeldFailsInsteadOfReadingNull)
{
	void *w[7];
	for (int i = 0; i < 7; i++)
		w[i] = early_memremap(0x1000 * i, 8);
	unsigned char dest[16] = {};
	EXPECT_EQ(copy_from_early_mem(dest, 0x100, sizeof(dest)), -12);
	for (int i = 0; i < 7; i++)
		early_memunmap(w[i], 8);
	EXPECT_EQ(copy_from_early_mem(dest, 0x100, sizeof(dest)), 0);
	EXPECT_EQ(0, memcmp(dest, &phys_mem()[0x100], sizeof(dest)));
}

TEST_F(EarlyIoremap, MappingAfterResetIsFatal)
{
	EXPECT_DEATH(
		{
			early_ioremap_reset();
			early_ioremap(0x1000, 4);
		},
		"kernel BUG at");
}
} // namespace
