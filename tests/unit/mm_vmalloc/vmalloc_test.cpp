// vmalloc areas: placement, guard pages, the device-mapping alignment,
// freeing (direct, deferred, bad addresses), the lazy purge threshold,
// vm_map_ram blocks and the congruent area groups of the per-CPU allocator.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host.h"
#include "vm_host.h"

namespace {

class Vmalloc : public ::testing::Test {
protected:
	void SetUp() override
	{
		host_vm_init(4);
		/* Start from nothing waiting for a purge. */
		vm_unmap_aliases();
		host_rcu_grace_period();
		host_log_clear();
		host_warnings_clear();
	}

	void TearDown() override
	{
		vm_unmap_aliases();
		host_rcu_grace_period();
	}

	static bool in_vmalloc(const void *p)
	{
		unsigned long a = (unsigned long)p;
		return a >= host_vmalloc_start() && a < host_vmalloc_end();
	}
};

TEST_F(Vmalloc, OneByteTakesOnePageAndAGuardPage)
{
	char *p = (char *)vmalloc(1);

	ASSERT_NE(p, nullptr);
	EXPECT_TRUE(in_vmalloc(p));
	EXPECT_EQ((unsigned long)p % PAGE, 0u);
	EXPECT_EQ(host_vm_size(p), 2u * PAGE);
	EXPECT_EQ(host_vm_nr_pages(p), 1u);
	EXPECT_EQ(host_vm_flags(p), VM_AREA_ALLOC); /* no longer marked uninitialised */

	/* The mapping is the page the area records; the guard page maps nothing. */
	EXPECT_EQ((const void *)vmalloc_to_page(p), host_vm_page(p, 0));
	EXPECT_EQ(vmalloc_to_page(p + PAGE), nullptr);
	p[0] = 'x';
	p[PAGE - 1] = 'y';
	EXPECT_EQ(((char *)page_address(vmalloc_to_page(p)))[PAGE - 1], 'y');
	vfree(p);
}

TEST_F(Vmalloc, StaticMappingsOfTheStartUpStayBusy)
{
	unsigned long start, end, flags;

	ASSERT_TRUE(host_vmap_area(host_vmalloc_start() + 4096, &start, &end, &flags));
	EXPECT_EQ(start, host_vmalloc_start());
	EXPECT_EQ(end, host_vmalloc_start() + (1ul << 20));
	EXPECT_EQ(flags, VMAP_AREA_VM);
	EXPECT_EQ(host_vm_size((void *)start), 1ul << 20);

	/* Searches from the bottom of the space pass it. */
	struct vm_struct *vm = __get_vm_area(PAGE, 0, host_vmalloc_start(), host_vmalloc_end());
	ASSERT_NE(vm, nullptr);
	EXPECT_GE((unsigned long)host_vm_struct_addr(vm), end);
	free_vm_area(vm);
}

TEST_F(Vmalloc, ConsecutiveAreasAreSeparatedByTheirGuardPages)
{
	char *a = (char *)vmalloc(3 * PAGE);
	char *b = (char *)vmalloc(PAGE);

	ASSERT_NE(a, nullptr);
	ASSERT_NE(b, nullptr);
	EXPECT_EQ(b, a + 4 * PAGE);
	unsigned long start, end, flags;
	ASSERT_TRUE(host_vmap_area((unsigned long)a + 3 * PAGE, &start, &end, &flags));
	EXPECT_EQ(start, (unsigned long)a);
	EXPECT_EQ(end, (unsigned long)b);
	EXPECT_EQ(flags, VMAP_AREA_VM);
	vfree(a);
	vfree(b);
}

TEST_F(Vmalloc, ZeroedAreasReadAsZeroAcrossPages)
{
	unsigned long before = host_pages_used();
	unsigned char *p = (unsigned char *)vzalloc(3 * PAGE + 5);

	ASSERT_NE(p, nullptr);
	EXPECT_EQ(host_vm_nr_pages(p), 4u);
	EXPECT_EQ(host_pages_used() - before, 4u);
	for (unsigned i = 0; i < 4 * PAGE; i++)
		ASSERT_EQ(p[i], 0) << i;
	vfree(p);
	EXPECT_EQ(host_pages_used(), before);
}

TEST_F(Vmalloc, SizesThatCannotBeServedFailWithTheirReport)
{
	EXPECT_EQ(vmalloc(0), nullptr);
	EXPECT_NE(host_log().find("vmalloc: allocation failure: 0 bytes"), std::string::npos);

	/* More pages than the machine has: no address space is taken. */
	char *before = (char *)vmalloc(PAGE);
	vfree(before);
	vm_unmap_aliases();
	host_log_clear();
	EXPECT_EQ(vmalloc(9000ul * PAGE), nullptr);
	EXPECT_NE(host_log().find("vmalloc: allocation failure: 36864000 bytes"), std::string::npos);
}

TEST_F(Vmalloc, PageShortageGivesBackWhatWasTaken)
{
	unsigned long before = host_pages_used();

	host_pages_fail_after(3);
	EXPECT_EQ(vmalloc(8 * PAGE), nullptr);
	host_pages_fail_after(-1);
	EXPECT_NE(host_log().find("vmalloc: allocation failure, allocated 12288 of 36864 bytes"),
		  std::string::npos);
	EXPECT_EQ(host_pages_used(), before);
}

TEST_F(Vmalloc, DeviceReservationsAreAlignedToTheirSize)
{
	struct Row {
		unsigned long size, align;
	} rows[] = {
		{ PAGE, PAGE },	     { 5 * PAGE, 8 * PAGE },    { 100 * 1024, 128 * 1024 },
		{ 256 * 1024, 256 * 1024 }, { 4 * 1024 * 1024, 512 * 1024 },
	};
	for (const Row &r : rows) {
		/* A misaligning neighbour first, so the alignment is not a coincidence. */
		void *pad = vmalloc(PAGE);
		struct vm_struct *vm = get_vm_area(r.size, VM_AREA_IOREMAP);

		ASSERT_NE(vm, nullptr) << r.size;
		EXPECT_EQ((unsigned long)host_vm_struct_addr(vm) % r.align, 0u) << r.size;
		EXPECT_EQ(host_vm_struct_size(vm), ((r.size + PAGE - 1) & ~(PAGE - 1ul)) + PAGE);
		free_vm_area(vm);
		vfree(pad);
	}
}

TEST_F(Vmalloc, UserMappableAreasAreMarkedAndAligned)
{
	void *pad = vmalloc(PAGE);
	char *u = (char *)vmalloc_user(3 * PAGE);

	ASSERT_NE(u, nullptr);
	EXPECT_EQ((unsigned long)u % (4 * PAGE), 0u);
	EXPECT_EQ(host_vm_flags(u), VM_AREA_ALLOC | VM_AREA_USERMAP);
	for (unsigned i = 0; i < 3 * PAGE; i++)
		ASSERT_EQ(u[i], 0);
	vfree(u);
	vfree(pad);
}

TEST_F(Vmalloc, DeviceAreasCanHaveTheirTablesBuiltAhead)
{
	uint64_t *ptes[3];
	struct vm_struct *vm = alloc_vm_area(3 * PAGE, ptes);

	ASSERT_NE(vm, nullptr);
	unsigned long addr = (unsigned long)host_vm_struct_addr(vm);
	EXPECT_EQ(host_vm_flags((void *)addr), VM_AREA_IOREMAP);
	/* One entry per page, consecutive in the table, all still empty. */
	for (int i = 0; i < 3; i++) {
		ASSERT_NE(ptes[i], nullptr);
		EXPECT_EQ(*ptes[i], 0u);
		EXPECT_EQ(((unsigned long)ptes[i] & 0xfff) / 8, ((addr >> 12) + i) & 511);
	}
	EXPECT_EQ(vmalloc_to_page((void *)addr), nullptr);
	free_vm_area(vm);
}

TEST_F(Vmalloc, LargePageArraysLiveInTheVmallocSpace)
{
	void *small = vmalloc(1024 * PAGE);
	void *large = vmalloc(1025 * PAGE);

	ASSERT_NE(small, nullptr);
	ASSERT_NE(large, nullptr);
	EXPECT_FALSE(in_vmalloc(host_vm_pages_array(small)));
	EXPECT_TRUE(in_vmalloc(host_vm_pages_array(large)));
	const void *array = host_vm_pages_array(large);
	EXPECT_EQ(host_vm_flags(array), VM_AREA_ALLOC);
	vfree(small);
	vfree(large);
	/* The array's own area went too. */
	EXPECT_EQ(find_vm_area(array), nullptr);
}

TEST_F(Vmalloc, FreeingChecksTheAddress)
{
	char *p = (char *)vmalloc(2 * PAGE);

	vfree(nullptr);
	EXPECT_EQ(host_warnings(), 0);

	vfree(p + 1);
	EXPECT_NE(host_log().find("Trying to vfree() bad address"), std::string::npos);
	/* An address whose area has gone through the purge. */
	void *gone = vmalloc(PAGE);
	vfree(gone);
	vm_unmap_aliases();
	vfree(gone);
	EXPECT_NE(host_log().find("Trying to vfree() nonexistent vm area"), std::string::npos);
	EXPECT_EQ(host_warnings(), 2);
	unsigned long before = host_pages_used();

	/* Any page-aligned address inside the area frees all of it. */
	vfree(p + PAGE);
	EXPECT_EQ(find_vm_area(p), nullptr);
	EXPECT_EQ(host_pages_used(), before - 2);
	unsigned long start, end, flags;
	ASSERT_TRUE(host_vmap_area((unsigned long)p, &start, &end, &flags));
	EXPECT_EQ(flags, VMAP_AREA_LAZY_FREE);
	EXPECT_EQ(vmalloc_to_page(p), nullptr);
}

TEST_F(Vmalloc, AtomicFreeWaitsForTheWorker)
{
	void *p = vmalloc(PAGE);

	vfree_atomic(p);
	EXPECT_NE(find_vm_area(p), nullptr);
	EXPECT_GE(host_workqueue_pump(10), 1);
	EXPECT_EQ(find_vm_area(p), nullptr);
}

TEST_F(Vmalloc, LazyLimitFollowsTheOnlineCpus)
{
	struct Row {
		unsigned cpus;
		unsigned long pages;
	} rows[] = { { 1, 8192 }, { 2, 16384 }, { 3, 16384 }, { 4, 24576 }, { 7, 24576 }, { 8, 32768 } };
	for (const Row &r : rows) {
		host_vm_init(r.cpus);
		EXPECT_EQ(lazy_max_pages(), r.pages) << r.cpus;
	}
	host_vm_init(4);
}

TEST_F(Vmalloc, PurgeRunsWhenMoreThanTheLimitWaits)
{
	struct vm_struct *big = __get_vm_area(24576ul * PAGE, VM_AREA_NO_GUARD, host_vmalloc_start(),
					      host_vmalloc_end());
	struct vm_struct *one = __get_vm_area(PAGE, VM_AREA_NO_GUARD, host_vmalloc_start(),
					      host_vmalloc_end());
	ASSERT_NE(big, nullptr);
	ASSERT_NE(one, nullptr);
	unsigned long big_addr = (unsigned long)host_vm_struct_addr(big);
	unsigned long one_addr = (unsigned long)host_vm_struct_addr(one);
	unsigned long flushes = host_tlb_flushes();

	free_vm_area(big); /* 24576 pages wait: not more than the limit */
	EXPECT_EQ(host_tlb_flushes(), flushes);
	unsigned long start, end, flags;
	EXPECT_TRUE(host_vmap_area(big_addr, &start, &end, &flags));

	free_vm_area(one); /* 24577 */
	EXPECT_EQ(host_tlb_flushes(), flushes + 1);
	EXPECT_LE(host_tlb_flush_start(), std::min(big_addr, one_addr));
	EXPECT_GE(host_tlb_flush_end(), std::max(big_addr + 24576ul * PAGE, one_addr + PAGE));
	EXPECT_FALSE(host_vmap_area(big_addr, &start, &end, &flags));
	EXPECT_FALSE(host_vmap_area(one_addr, &start, &end, &flags));
}

TEST_F(Vmalloc, AFullRangeIsReusedOnlyAfterAPurge)
{
	unsigned long lo = host_vmalloc_start() + 64ul * 1024 * 1024, hi = lo + 4 * 4 * PAGE;
	std::vector<struct vm_struct *> vms;

	for (int i = 0; i < 4; i++) {
		vms.push_back(__get_vm_area(4 * PAGE, VM_AREA_NO_GUARD, lo, hi));
		ASSERT_NE(vms.back(), nullptr);
	}
	void *freed = host_vm_struct_addr(vms[1]);
	free_vm_area(vms[1]);

	unsigned long flushes = host_tlb_flushes();
	struct vm_struct *again = __get_vm_area(4 * PAGE, VM_AREA_NO_GUARD, lo, hi);
	ASSERT_NE(again, nullptr);
	EXPECT_EQ(host_vm_struct_addr(again), freed);
	EXPECT_EQ(host_tlb_flushes(), flushes + 1);

	/* No room even after a purge: the report and no area. */
	EXPECT_EQ(__get_vm_area(4 * PAGE, VM_AREA_NO_GUARD, lo, hi), nullptr);
	EXPECT_NE(host_log().find("vmap allocation for size 16384 failed: use vmalloc=<size> to increase size"),
		  std::string::npos);
	free_vm_area(again);
	free_vm_area(vms[0]);
	free_vm_area(vms[2]);
	free_vm_area(vms[3]);
}

TEST_F(Vmalloc, VmapMapsTheCallersPages)
{
	struct page *pages[3];
	for (auto &pg : pages)
		pg = __alloc_pages_nodemask(GFP_KERNEL, 0, 0, nullptr);
	for (int i = 0; i < 3; i++)
		std::memset(page_address(pages[i]), 'a' + i, PAGE);

	char *p = (char *)vmap(pages, 3, VM_AREA_MAP, PROT);
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(p[0], 'a');
	EXPECT_EQ(p[2 * PAGE + 7], 'c');
	EXPECT_EQ(host_vm_flags(p), VM_AREA_MAP);
	vunmap(p);
	EXPECT_EQ(vmalloc_to_page(p), nullptr);
	/* The pages are still the caller's. */
	EXPECT_EQ(((char *)page_address(pages[1]))[0], 'b');
	for (auto pg : pages)
		__free_pages(pg, 0);
}

TEST_F(Vmalloc, ReadingAndWritingByAddress)
{
	char *p = (char *)vmalloc(2 * PAGE);
	struct vm_struct *io = get_vm_area(PAGE, VM_AREA_IOREMAP);
	char buf[64];

	ASSERT_NE(p, nullptr);
	std::memset(p, 'v', 2 * PAGE);

	/* From the hole below the area (the guard page before it holds no data). */
	std::memset(buf, 'x', sizeof(buf));
	EXPECT_EQ(vread(buf, p - 16, 32), 32);
	EXPECT_EQ(std::string(buf, 32), std::string(16, '\0') + std::string(16, 'v'));

	/* Across the page boundary of the area, and past its end into its guard page. */
	EXPECT_EQ(vread(buf, p + 2 * PAGE - 8, 16), 16);
	EXPECT_EQ(std::string(buf, 16), std::string(8, 'v') + std::string(8, '\0'));

	/* Nothing at all above the vmalloc space. */
	EXPECT_EQ(vread(buf, (char *)0xffff0000, 16), 0);

	/* Device areas read as zeroes and are not written. */
	char *io_addr = (char *)host_vm_struct_addr(io);
	std::memset(buf, 'x', sizeof(buf));
	EXPECT_EQ(vread(buf, io_addr, 8), 8);
	EXPECT_EQ(std::string(buf, 8), std::string(8, '\0'));
	EXPECT_EQ(vwrite(buf, io_addr, 8), 0);

	std::memcpy(buf, "written!", 8);
	EXPECT_EQ(vwrite(buf, p + PAGE - 4, 8), 8);
	EXPECT_EQ(std::string(p + PAGE - 4, 8), "written!");
	EXPECT_EQ(vwrite(buf, (char *)0xffff0000, 8), 0);

	free_vm_area(io);
	vfree(p);
}

class VmapBlocks : public Vmalloc {
protected:
	struct page *pages[40];

	void SetUp() override
	{
		Vmalloc::SetUp();
		for (auto &pg : pages)
			pg = __alloc_pages_nodemask(GFP_KERNEL, 0, 0, nullptr);
	}
	void TearDown() override
	{
		Vmalloc::TearDown();
		for (auto pg : pages)
			__free_pages(pg, 0);
	}
	static unsigned long block_of(const void *p)
	{
		unsigned long start, end, flags;
		EXPECT_TRUE(host_vmap_area((unsigned long)p, &start, &end, &flags));
		EXPECT_EQ(end - start, 256ul * PAGE);
		EXPECT_EQ(flags, 0ul);
		return start;
	}
};

TEST_F(VmapBlocks, PiecesArePowersOfTwoFromTheBlockBottom)
{
	char *three = (char *)vm_map_ram(pages, 3, -1, PROT);
	ASSERT_NE(three, nullptr);
	unsigned long block = block_of(three);
	EXPECT_EQ(block % (256ul * PAGE), 0u);

	char *one = (char *)vm_map_ram(pages + 3, 1, -1, PROT);
	EXPECT_EQ(one, three + 4 * PAGE);

	std::memset(page_address(pages[2]), 'q', PAGE);
	EXPECT_EQ(three[2 * PAGE + 100], 'q');

	vm_unmap_ram(three, 3);
	vm_unmap_ram(one, 1);
	/* Everything handed out is released, but the rest was never used: fragmented. */
	EXPECT_EQ(block_of(three), block);
	vm_unmap_aliases();
	unsigned long start, end, flags;
	EXPECT_FALSE(host_vmap_area(block, &start, &end, &flags));
}

TEST_F(VmapBlocks, AFullyReleasedBlockGoesAtOnce)
{
	std::vector<char *> pieces;

	/* A new block from its first 32 pages on; eight pieces use it up. */
	for (int i = 0; i < 8; i++) {
		pieces.push_back((char *)vm_map_ram(pages, 32, -1, PROT));
		ASSERT_NE(pieces.back(), nullptr);
	}
	unsigned long block = block_of(pieces[0]);
	for (int i = 0; i < 8; i++)
		EXPECT_EQ((unsigned long)pieces[i], block + i * 32ul * PAGE);

	/* The next piece needs a new block. */
	char *next = (char *)vm_map_ram(pages, 1, -1, PROT);
	EXPECT_NE(block_of(next), block);

	unsigned long flushes = host_tlb_flushes();
	for (char *p : pieces)
		vm_unmap_ram(p, 32);
	/* The block's range waits for the lazy purge; a purge flushes and drops it. */
	EXPECT_EQ(host_tlb_flushes(), flushes);
	vm_unmap_aliases();
	unsigned long start, end, flags;
	EXPECT_FALSE(host_vmap_area(block, &start, &end, &flags));
	vm_unmap_ram(next, 1);
}

TEST_F(VmapBlocks, AliasFlushCoversPiecesOfAFullBlock)
{
	std::vector<char *> pieces;
	for (int i = 0; i < 8; i++) {
		pieces.push_back((char *)vm_map_ram(pages, 32, -1, PROT));
		ASSERT_NE(pieces.back(), nullptr);
	}
	/* The block is used up; releasing one piece leaves it neither free nor fragmented. */
	vm_unmap_ram(pieces[2], 32);
	unsigned long flushes = host_tlb_flushes();
	vm_unmap_aliases();
	EXPECT_EQ(host_tlb_flushes(), flushes + 1);
	EXPECT_LE(host_tlb_flush_start(), (unsigned long)pieces[2]);
	EXPECT_GE(host_tlb_flush_end(), (unsigned long)pieces[2] + 32 * PAGE);
	for (int i = 0; i < 8; i++)
		if (i != 2)
			vm_unmap_ram(pieces[i], 32);
}

TEST_F(VmapBlocks, LongMappingsGetTheirOwnArea)
{
	char *p = (char *)vm_map_ram(pages, 33, -1, PROT);
	ASSERT_NE(p, nullptr);
	unsigned long start, end, flags;
	ASSERT_TRUE(host_vmap_area((unsigned long)p, &start, &end, &flags));
	EXPECT_EQ(end - start, 33ul * PAGE);
	EXPECT_EQ(flags, 0ul);
	EXPECT_EQ(find_vm_area(p), nullptr); /* no vm_struct */
	std::memset(page_address(pages[32]), 'z', PAGE);
	EXPECT_EQ(p[32 * PAGE], 'z');
	vm_unmap_ram(p, 33);
	EXPECT_EQ(vmalloc_to_page(p), nullptr);
}

/* Page counts whose byte size wraps in 32 bits, as a machine above 4 GiB could ask for. */
TEST_F(VmapBlocks, CountsBeyondTheVmallocSpaceAreRefused)
{
	unsigned long ram = totalram_pages;
	totalram_pages = 0x180000; /* 6 GiB */
	for (unsigned count : { 0x100000u, 0x100001u, 0x120000u }) {
		EXPECT_EQ(vmap(pages, count, VM_AREA_MAP, PROT), nullptr) << count;
		EXPECT_EQ(vm_map_ram(pages, count, -1, PROT), nullptr) << count;
	}
	totalram_pages = ram;
}

TEST_F(VmapBlocks, ZeroPagesWarns)
{
	EXPECT_EQ(vm_map_ram(pages, 0, -1, PROT), nullptr);
	EXPECT_EQ(host_warnings(), 1);
}

TEST_F(Vmalloc, CongruentGroupsArePlacedFromTheTop)
{
	const unsigned long K = 1024;
	unsigned long off1[] = { 0 };
	size_t size1[] = { 64 * K };
	struct vm_struct **one = pcpu_get_vm_areas(off1, size1, 1, 64 * K);

	ASSERT_NE(one, nullptr);
	unsigned long top = host_vmalloc_end() & ~(64 * K - 1);
	unsigned long one_start = (unsigned long)host_vm_struct_addr(one[0]);
	unsigned long start, end, flags;
	/* As high as it goes: at the top of the space, or right below a busy range. */
	EXPECT_TRUE(one_start + 64 * K == top ||
		    host_vmap_area(one_start + 64 * K, &start, &end, &flags) ||
		    host_vmap_area(((one_start + 128 * K) & ~(64 * K - 1)) - 1, &start, &end, &flags))
		<< std::hex << one_start;
	EXPECT_EQ(one_start % (64 * K), 0u);
	EXPECT_EQ(host_pcpu_hole(), one_start);

	unsigned long off2[] = { 0, 1024 * K };
	size_t size2[] = { 256 * K, 256 * K };
	struct vm_struct **two = pcpu_get_vm_areas(off2, size2, 2, 256 * K);
	ASSERT_NE(two, nullptr);
	unsigned long a0 = (unsigned long)host_vm_struct_addr(two[0]);
	unsigned long a1 = (unsigned long)host_vm_struct_addr(two[1]);
	EXPECT_EQ(a1 - a0, 1024 * K);
	EXPECT_LE(a1 + 256 * K, one_start); /* below the first group */
	EXPECT_EQ(a0 % (256 * K), 0u);
	EXPECT_EQ(host_vm_flags((void *)a0), VM_AREA_ALLOC);

	pcpu_free_vm_areas(two, 2);
	pcpu_free_vm_areas(one, 1);
}

} // namespace
