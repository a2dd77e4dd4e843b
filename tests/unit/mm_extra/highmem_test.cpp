// The permanent-kmap pool (slot reuse, the flush on wrap, sleeping when
// full, unbalanced unmaps), page addresses, the atomic slots and page
// poisoning through them.
#include <gtest/gtest.h>

#include <cstring>
#include <sys/mman.h>

#include "host.h"

struct page;

extern "C" {
void fx_vmstat_reset(const unsigned long *managed, unsigned int ncpus);
struct page *fx_map_page(unsigned int i, int z);
void fx_set_cpu(unsigned int cpu);
void fx_highmem_reset(void);
int fx_pagefault_disabled(void);
void fx_set_preempt_count(int pc);
unsigned long fx_pkmap_pte_pfn(unsigned int slot);
unsigned long long fx_pkmap_pte(unsigned int slot);
unsigned long fx_page_to_pfn(struct page *page);
void fx_set_free_pages(int z, long n);
extern int fx_tlb_flushes, fx_fixmap_writes, fx_schedules, fx_wakeups;
extern unsigned long fx_tlb_start, fx_tlb_end;
extern unsigned int fx_fixmap_idx;
extern unsigned long long fx_fixmap_phys, fx_fixmap_prot;
extern void (*fx_schedule_hook)(void);
extern long fx_state_at_schedule;

void page_address_init(void);
void *page_address(const struct page *page);
void *kmap_high(struct page *page);
void kunmap_high(struct page *page);
void kmap_flush_unused(void);
struct page *kmap_to_page(void *vaddr);
unsigned int nr_free_highpages(void);
void *kmap(struct page *page);
void kunmap(struct page *page);
void *kmap_atomic(struct page *page);
void __kunmap_atomic(void *kvaddr);
int early_page_poison_param(char *buf);
bool page_poisoning_enabled(void);
void kernel_poison_pages(struct page *page, int numpages, int enable);
}

namespace {
constexpr int kNormal = 1, kHigh = 2, kMovable = 3;
constexpr unsigned long kPage = 4096, kPkmapBase = 0xBFE00000UL;
constexpr unsigned kLowPages = 64; // map entries 0..63 low, the rest high

// The permanent range, the linear map of the fixture's memory map and
// the fixed-map range, as host memory.
bool kernel_ranges_mapped()
{
	static bool ok =
		mmap((void *)kPkmapBase, 0x1200000, PROT_READ | PROT_WRITE,
		     MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0) != MAP_FAILED &&
		mmap((void *)0xFFC00000UL, 0x300000, PROT_READ | PROT_WRITE,
		     MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0) != MAP_FAILED;
	return ok;
}

struct page *high(unsigned i) { return fx_map_page(kLowPages + i, kHigh); }
unsigned long slot_addr(unsigned n) { return kPkmapBase + n * kPage; }

class Kmap : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(kernel_ranges_mapped());
		unsigned long managed[4] = {0, kLowPages, 4096 - kLowPages, 0};
		fx_vmstat_reset(managed, 1);
		for (unsigned i = 0; i < 4096; i++)
			fx_map_page(i, i < kLowPages ? kNormal : kHigh);
		page_address_init();
		fx_highmem_reset();
	}
	void TearDown() override
	{
		// Unused slots go back to free; the pool is shared by the tests.
		kmap_flush_unused();
	}
};

TEST_F(Kmap, SamePageSharesItsSlotAndKeepsItsAddressUntilFlushed)
{
	struct page *p = high(0);
	EXPECT_EQ(page_address(p), nullptr);
	void *a = kmap_high(p);
	void *b = kmap_high(p);
	EXPECT_EQ(a, b);
	EXPECT_EQ(page_address(p), a);
	EXPECT_EQ(kmap_to_page(a), p);
	unsigned slot = ((unsigned long)a - kPkmapBase) / kPage;
	EXPECT_EQ(fx_pkmap_pte_pfn(slot), fx_page_to_pfn(p));
	// Kernel protection with execute-never.
	EXPECT_EQ(fx_pkmap_pte(slot) & 0xfff, 0xf1fu);
	EXPECT_NE(fx_pkmap_pte(slot) & (1ULL << 54), 0u);

	kunmap_high(p);
	kunmap_high(p);
	EXPECT_EQ(page_address(p), a); // count 1: still mapped
	EXPECT_EQ(kmap_high(p), a);   // and taken back
	kunmap_high(p);
	EXPECT_EQ(fx_tlb_flushes, 0);

	kmap_flush_unused();
	EXPECT_EQ(page_address(p), nullptr);
	EXPECT_EQ(fx_pkmap_pte(slot), 0u);
	EXPECT_EQ(fx_tlb_flushes, 1);
	EXPECT_EQ(fx_tlb_start, kPkmapBase);
	EXPECT_EQ(fx_tlb_end, 0xC0000000UL);
	kmap_flush_unused(); // nothing unused: no flush
	EXPECT_EQ(fx_tlb_flushes, 1);
}

TEST_F(Kmap, SearchWrapsToSlotZeroFlushingUnusedSlotsOnce)
{
	// The search continues after the slot examined last: find where it is.
	void *first = kmap_high(high(0));
	unsigned start = ((unsigned long)first - kPkmapBase) / kPage;
	kunmap_high(high(0));
	kmap_flush_unused();
	fx_tlb_flushes = 0;

	// Fill the slots after start up to the end of the range, then 0.
	unsigned n = 0;
	for (unsigned s = start + 1; s < 512; s++, n++)
		ASSERT_EQ((unsigned long)kmap_high(high(1 + n)), slot_addr(s));
	kunmap_high(high(1)); // slot start + 1 becomes unused
	ASSERT_EQ(fx_tlb_flushes, 0);

	struct page *wrap = high(1 + n);
	EXPECT_EQ((unsigned long)kmap_high(wrap), slot_addr(0));
	EXPECT_EQ(fx_tlb_flushes, 1); // the unused slot cleared on the wrap
	EXPECT_EQ(page_address(high(1)), nullptr);
	// The next new page takes the cleared slot when it is reached again.
	for (unsigned s = 1; s < start + 1; s++)
		ASSERT_EQ((unsigned long)kmap_high(high(600 + s)), slot_addr(s));
	EXPECT_EQ((unsigned long)kmap_high(high(1000)), slot_addr(start + 1));
	EXPECT_EQ(fx_tlb_flushes, 1);

	// Release everything taken here.
	for (unsigned i = 2; i <= n; i++)
		kunmap_high(high(i));
	kunmap_high(wrap);
	for (unsigned s = 1; s < start + 1; s++)
		kunmap_high(high(600 + s));
	kunmap_high(high(1000));
}

// While every slot is held, a mapping sleeps until a holder unmaps.
struct page *release_on_schedule;
void release_one() { kunmap_high(release_on_schedule); }

TEST_F(Kmap, FullPoolSleepsUntilASlotIsReleased)
{
	for (unsigned i = 0; i < 512; i++)
		kmap_high(high(i));
	EXPECT_EQ(fx_schedules, 0);
	release_on_schedule = high(100);
	void *held = page_address(high(100));
	fx_schedule_hook = release_one;

	void *got = kmap_high(high(700));
	EXPECT_EQ(fx_schedules, 1);
	EXPECT_EQ(fx_state_at_schedule, 0x0002); // uninterruptible
	EXPECT_EQ(fx_wakeups, 1);                // the count fell to 1 with a waiter
	EXPECT_EQ(got, held);                   // the released slot, after its flush
	EXPECT_EQ(page_address(high(100)), nullptr);
	EXPECT_EQ(page_address(high(700)), got);

	fx_schedule_hook = nullptr;
	for (unsigned i = 0; i < 512; i++)
		if (i != 100)
			kunmap_high(high(i));
	kunmap_high(high(700));
	EXPECT_EQ(fx_wakeups, 1); // no waiter any more
}

TEST_F(Kmap, UnbalancedUnmapsAreFatal)
{
	EXPECT_DEATH(kunmap_high(high(5)), "kernel BUG at");
	kmap_high(high(5));
	kunmap_high(high(5));
	EXPECT_DEATH(kunmap_high(high(5)), "kernel BUG at"); // count would reach 0
	kmap_flush_unused();
}

TEST_F(Kmap, PageAddressesOfLowAndHighPages)
{
	// Low page i is frame 0x40000 + i, linearly at 0xC0000000 + i pages.
	EXPECT_EQ((unsigned long)page_address(fx_map_page(3, kNormal)), 0xC0003000UL);
	EXPECT_EQ((unsigned long)kmap(fx_map_page(3, kNormal)), 0xC0003000UL);
	EXPECT_EQ(kmap_to_page((void *)0xC0003000UL), fx_map_page(3, kNormal));
	kunmap(fx_map_page(3, kNormal));
	EXPECT_EQ(page_address(fx_map_page(200, kMovable)), nullptr);

	void *a = kmap(high(7));
	EXPECT_GE((unsigned long)a, kPkmapBase);
	EXPECT_LT((unsigned long)a, 0xC0000000UL);
	kunmap(high(7));
	EXPECT_EQ(page_address(high(7)), a);

	// Held, so only the context check can refuse the unmap.
	kmap(high(7));
	fx_set_preempt_count(0x10000); // in a hard interrupt
	EXPECT_DEATH(kunmap(high(7)), "kernel BUG at");
	fx_set_preempt_count(0);
	kunmap(high(7));
}

TEST_F(Kmap, FreeHighPagesCountHighAndMovableZones)
{
	fx_set_free_pages(kNormal, 50);
	fx_set_free_pages(kHigh, 300);
	EXPECT_EQ(nr_free_highpages(), 300u);
	unsigned long managed[4] = {0, 64, 1000, 32};
	fx_vmstat_reset(managed, 1);
	fx_set_free_pages(kHigh, 300);
	fx_set_free_pages(kMovable, -5); // negative reads as 0
	EXPECT_EQ(nr_free_highpages(), 300u);
	fx_set_free_pages(kMovable, 7);
	EXPECT_EQ(nr_free_highpages(), 307u);
}

TEST_F(Kmap, AtomicSlotsStackPerCpu)
{
	struct page *a = high(1), *b = high(2);
	void *va = kmap_atomic(a);
	EXPECT_EQ((unsigned long)va, 0xFFEFE000UL);
	EXPECT_EQ(fx_fixmap_idx, 1u);
	EXPECT_EQ(fx_fixmap_phys, (unsigned long long)fx_page_to_pfn(a) << 12);
	EXPECT_EQ(fx_fixmap_prot, 0xf1fULL | (1ULL << 54));
	void *vb = kmap_atomic(b);
	EXPECT_EQ((unsigned long)vb, 0xFFEFD000UL);
	EXPECT_EQ(fx_pagefault_disabled(), 2);
	__kunmap_atomic(vb);
	__kunmap_atomic(va);
	EXPECT_EQ(fx_pagefault_disabled(), 0);
	EXPECT_EQ(fx_fixmap_writes, 2); // popping leaves the entries

	// The slot is reused by the next push.
	EXPECT_EQ((unsigned long)kmap_atomic(b), 0xFFEFE000UL);
	__kunmap_atomic((void *)0xFFEFE123UL);

	// A low page: its linear address, still a fault-disabled section.
	void *low = kmap_atomic(fx_map_page(2, kNormal));
	EXPECT_EQ((unsigned long)low, 0xC0002000UL);
	EXPECT_EQ(fx_pagefault_disabled(), 1);
	__kunmap_atomic(low);
	EXPECT_EQ(fx_pagefault_disabled(), 0);

	// CPU 1's stack starts 16 slots further.
	fx_set_cpu(1);
	EXPECT_EQ((unsigned long)kmap_atomic(a), 0xFFEFF000UL - 17 * kPage);
	__kunmap_atomic((void *)(0xFFEFF000UL - 17 * kPage));
	fx_set_cpu(0);
}

TEST_F(Kmap, AtomicUnmapOfAPermanentAddressReleasesIt)
{
	void *p = kmap_high(high(9));
	__kunmap_atomic((char *)p + 12); // drops the kmap_high reference
	EXPECT_EQ(page_address(high(9)), p);
	EXPECT_DEATH(kunmap_high(high(9)), "kernel BUG at");
}

TEST_F(Kmap, PoisoningFillsFreedPagesOnlyWhenSwitchedOn)
{
	unsigned char *low = (unsigned char *)0xC0005000UL;
	unsigned char *window = (unsigned char *)0xFFEFE000UL;
	memset(low, 0x11, kPage);
	memset(window, 0x22, kPage);

	kernel_poison_pages(fx_map_page(5, kNormal), 1, 0);
	EXPECT_EQ(low[0], 0x11); // off by default
	EXPECT_EQ(early_page_poison_param(nullptr), -22);
	EXPECT_FALSE(page_poisoning_enabled());
	char on[] = "on";
	ASSERT_EQ(early_page_poison_param(on), 0);
	ASSERT_TRUE(page_poisoning_enabled());

	kernel_poison_pages(fx_map_page(5, kNormal), 1, 0);
	for (unsigned i = 0; i < kPage; i++)
		ASSERT_EQ(low[i], 0xaa) << i;
	kernel_poison_pages(high(3), 1, 0);
	EXPECT_EQ(fx_fixmap_phys, (unsigned long long)fx_page_to_pfn(high(3)) << 12);
	for (unsigned i = 0; i < kPage; i++)
		ASSERT_EQ(window[i], 0xaa) << i;
	EXPECT_EQ(fx_pagefault_disabled(), 0);

	// Allocation maps and unmaps without writing.
	memset(window, 0x33, kPage);
	int writes = fx_fixmap_writes;
	kernel_poison_pages(high(3), 2, 1);
	EXPECT_EQ(fx_fixmap_writes, writes + 2);
	EXPECT_EQ(window[100], 0x33);
	char off[] = "0";
	ASSERT_EQ(early_page_poison_param(off), 0);
	EXPECT_FALSE(page_poisoning_enabled());
}
} // namespace
