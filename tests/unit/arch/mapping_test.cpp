// Kernel mappings from map_desc records: 2 MiB blocks where the type and
// the alignment allow, last-level pages elsewhere, the refusals, and the
// static-area list iotable_init keeps. The physical memory the builder
// allocates tables from is a host buffer (identity linear map).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host.h"
#include "mem_types_host.h"

typedef uint64_t u64;

struct map_desc {
	unsigned long virt, pfn, length;
	unsigned int type;
};

struct list_head {
	list_head *next, *prev;
};

struct static_vm {
	unsigned long addr, size, flags;
	alignas(8) u64 phys_addr;
	const void *caller;
	list_head list;
};

struct processor_table {
	void *before[9];
	void (*set_pte_ext)(u64 *ptep, u64 pte, unsigned int ext);
	unsigned int suspend_size;
	void *after[2];
};

struct tlb_table {
	void *ops[2];
	unsigned long tlb_flags;
};

extern "C" {
void create_mapping(const map_desc *md);
void iotable_init(map_desc *io_desc, int nr);
extern list_head static_vmlist;
extern void *high_memory;
int memblock_add(u64 base, u64 size);
int memblock_remove(u64 base, u64 size);
void memblock_set_current_limit(u64 limit);

extern uint64_t __pv_offset;
extern unsigned long __pv_phys_pfn_offset;
alignas(4096) u64 swapper_pg_dir[4];
processor_table processor;
tlb_table cpu_tlb;
}

namespace {

alignas(4096) u64 pmds[4][512];
alignas(4096) uint8_t ram[64 * 4096];

constexpr unsigned long M = 1024 * 1024;
constexpr int MT_DEV_SHARED = 0, MT_ROM = 11;

// Stores the entry as given; the bit rules of the processor's routine are
// not part of what the builder decides.
void store_pte(u64 *ptep, u64 pte, unsigned int ext) { *ptep = pte; }

u64 &pmd_of(unsigned long va) { return pmds[va >> 30][(va >> 21) & 511]; }

u64 *ptes_of(unsigned long va)
{
	return reinterpret_cast<u64 *>(static_cast<uintptr_t>(pmd_of(va) & 0xfffff000ULL));
}

class Mapping : public ::testing::Test {
protected:
	void SetUp() override
	{
		build_mem_types_once();
		// The identity linear map: physical addresses are host addresses.
		__pv_offset = 0;
		__pv_phys_pfn_offset = 0;
		memset(pmds, 0, sizeof(pmds));
		memset(ram, 0xa5, sizeof(ram));
		for (int i = 0; i < 4; i++)
			swapper_pg_dir[i] = reinterpret_cast<uintptr_t>(pmds[i]) | 3;
		processor.set_pte_ext = store_pte;
		high_memory = reinterpret_cast<void *>(0xD0000000UL);
		memblock_remove(0, ~0ULL);
		memblock_add(reinterpret_cast<uintptr_t>(ram), sizeof(ram));
		memblock_set_current_limit(~0ULL);
		host_log_clear();
	}
};

TEST_F(Mapping, AlignedDeviceRangeUsesBlocks)
{
	const u64 sect = dev_shared()->prot_sect;
	map_desc md = {0xF8000000UL, 0x10000000UL >> 12, 4 * M, MT_DEV_SHARED};

	create_mapping(&md);
	EXPECT_EQ(pmd_of(0xF8000000UL), 0x10000000ULL | sect);
	EXPECT_EQ(pmd_of(0xF8200000UL), 0x10200000ULL | sect);
	EXPECT_EQ(pmd_of(0xF8400000UL), 0u);
	EXPECT_EQ(host_log(), "");
}

TEST_F(Mapping, MisalignmentFallsBackToPagesOnlyWhereNeeded)
{
	const u64 pte = dev_shared()->prot_pte;
	// 4 MiB + 8 KiB: two blocks, then a page table for the last two pages.
	map_desc md = {0xF8000000UL, 0x10000000UL >> 12, 4 * M + 8192, MT_DEV_SHARED};

	create_mapping(&md);
	EXPECT_EQ(pmd_of(0xF8000000UL) & 3, 1u);
	EXPECT_EQ(pmd_of(0xF8200000UL) & 3, 1u);
	ASSERT_EQ(pmd_of(0xF8400000UL) & 3, 3u);
	u64 *ptes = ptes_of(0xF8400000UL);
	EXPECT_EQ(ptes[0], 0x10400000ULL | pte);
	EXPECT_EQ(ptes[1], 0x10401000ULL | pte);
	EXPECT_EQ(ptes[2], 0u) << "the new table starts zeroed";

	// A physical address off the 2 MiB grid: pages for the whole step.
	map_desc odd = {0xF9000000UL, 0x10001000UL >> 12, 2 * M, MT_DEV_SHARED};
	create_mapping(&odd);
	ASSERT_EQ(pmd_of(0xF9000000UL) & 3, 3u);
	ptes = ptes_of(0xF9000000UL);
	EXPECT_EQ(ptes[0], 0x10001000ULL | pte);
	EXPECT_EQ(ptes[511], 0x10200000ULL | pte);
}

TEST_F(Mapping, Refusals)
{
	struct {
		map_desc md;
		const char *warning;
	} cases[] = {
		{{0xF8000000UL, 0x10001000UL >> 12, 2 * M, MT_ROM},
		 "BUG: map for 0x10001000 at 0xf8000000 can not be mapped using pages, ignoring.\n"},
		{{0x10000000UL, 0x10000000UL >> 12, 2 * M, MT_DEV_SHARED},
		 "BUG: not creating mapping for 0x10000000 at 0x10000000 in user region\n"},
	};
	for (auto &c : cases) {
		host_log_clear();
		create_mapping(&c.md);
		EXPECT_NE(host_log().find(c.warning), std::string::npos) << host_log();
		EXPECT_EQ(pmd_of(c.md.virt), 0u);
	}
}

TEST_F(Mapping, OutsideVmallocIsReportedButMapped)
{
	map_desc md = {0xC8000000UL, 0x10000000UL >> 12, 2 * M, MT_DEV_SHARED};

	create_mapping(&md);
	EXPECT_NE(host_log().find("BUG: mapping for 0x10000000 at 0xc8000000 out of vmalloc space\n"),
		  std::string::npos)
		<< host_log();
	EXPECT_EQ(pmd_of(0xC8000000UL) & 3, 1u);
}

TEST_F(Mapping, IotableRecordsSortedStaticAreas)
{
	map_desc io[] = {
		{0xF9000000UL, 0x20000000UL >> 12, 8192, MT_DEV_SHARED},
		{0xF8000000UL, 0x10000000UL >> 12, 100, MT_DEV_SHARED},
	};

	iotable_init(io, 2);
	std::vector<static_vm *> areas;
	for (list_head *n = static_vmlist.next; n != &static_vmlist; n = n->next)
		areas.push_back(reinterpret_cast<static_vm *>(reinterpret_cast<char *>(n) -
							      offsetof(static_vm, list)));
	ASSERT_EQ(areas.size(), 2u);
	EXPECT_EQ(areas[0]->addr, 0xF8000000UL);
	EXPECT_EQ(areas[0]->size, 4096u);
	EXPECT_EQ(areas[0]->phys_addr, 0x10000000u);
	EXPECT_EQ(areas[0]->flags, 0x40000001u);
	EXPECT_EQ(areas[1]->addr, 0xF9000000UL);
	EXPECT_EQ(areas[1]->size, 8192u);
	EXPECT_EQ(areas[1]->phys_addr, 0x20000000u);
	static_vmlist.next = static_vmlist.prev = &static_vmlist;
}

} // namespace
