// The vmalloc-size option and the low-memory bounds over the kernel's
// memblock, with RAM starting at 0x40000000 as on the virt board.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "host.h"

typedef uint64_t phys_addr_t;

extern "C" {
int early_vmalloc(char *arg);
void adjust_lowmem_bounds(void);
extern void *vmalloc_min;
extern void *high_memory;
extern phys_addr_t arm_lowmem_limit;
int memblock_add(phys_addr_t base, phys_addr_t size);
int memblock_remove(phys_addr_t base, phys_addr_t size);
bool memblock_is_map_memory(phys_addr_t addr);
bool memblock_is_memory(phys_addr_t addr);
phys_addr_t memblock_get_current_limit(void);
void memblock_set_current_limit(phys_addr_t limit);

// The linear-map offset the entry code records; each fixture sets its own.
uint64_t __pv_offset;
unsigned long __pv_phys_pfn_offset;
bool slab_is_available(void) { return false; }
}

namespace {

constexpr phys_addr_t M = 1024 * 1024, RAM = 0x40000000;

class Lowmem : public ::testing::Test {
protected:
	void SetUp() override
	{
		// RAM at 0x40000000, as the entry code records it.
		__pv_offset = 0xffffffff80000000ULL;
		__pv_phys_pfn_offset = 0x40000;
		memblock_remove(0, ~0ULL);
		memblock_set_current_limit(~0ULL);
		vmalloc_min = (void *)0xF0000000UL;
		host_log_clear();
	}
};

TEST_F(Lowmem, VmallocOptionLimits)
{
	struct {
		const char *arg;
		unsigned long min;
		const char *warning;
	} cases[] = {
		{"8M", 0xFF800000UL - 16 * M, "vmalloc area too small, limiting to 16MB\n"},
		{"16M", 0xFF800000UL - 16 * M, nullptr},
		{"256M", 0xFF800000UL - 256 * M, nullptr},
		{"984M", 0xFF800000UL - 984 * M, nullptr},
		{"2G", 0xFF800000UL - 984 * M, "vmalloc area is too big, limiting to 984MB\n"},
		// Beyond 32 bits: still too big, not wrapped into "too small".
		{"5G", 0xFF800000UL - 984 * M, "vmalloc area is too big, limiting to 984MB\n"},
	};
	for (auto &c : cases) {
		char arg[16];
		strcpy(arg, c.arg);
		host_log_clear();
		EXPECT_EQ(early_vmalloc(arg), 0);
		EXPECT_EQ((unsigned long)vmalloc_min, c.min) << c.arg;
		if (c.warning)
			EXPECT_NE(host_log().find(c.warning), std::string::npos) << c.arg << host_log();
		else
			EXPECT_EQ(host_log(), "") << c.arg;
	}
}

TEST_F(Lowmem, AllOfSmallRamIsLowMemory)
{
	memblock_add(RAM, 256 * M);
	adjust_lowmem_bounds();
	EXPECT_EQ(arm_lowmem_limit, RAM + 256 * M);
	EXPECT_EQ((unsigned long)high_memory, 0xD0000000UL);
	EXPECT_EQ(memblock_get_current_limit(), RAM + 256 * M);
}

TEST_F(Lowmem, LargeRamStopsAtTheVmallocArea)
{
	memblock_add(RAM, 2048 * M);
	adjust_lowmem_bounds();
	// The default vmalloc area starts at 0xF0000000: 768 MiB of linear map.
	EXPECT_EQ(arm_lowmem_limit, RAM + 768 * M);
	EXPECT_EQ((unsigned long)high_memory, 0xF0000000UL);
	EXPECT_EQ(memblock_get_current_limit(), RAM + 768 * M);
}

TEST_F(Lowmem, BankOffA2MiBBoundaryLosesItsHead)
{
	memblock_add(RAM + 3 * M, 64 * M);
	adjust_lowmem_bounds();
	EXPECT_FALSE(memblock_is_map_memory(RAM + 3 * M));
	EXPECT_FALSE(memblock_is_map_memory(RAM + 4 * M - 1));
	EXPECT_TRUE(memblock_is_map_memory(RAM + 4 * M));
	EXPECT_TRUE(memblock_is_memory(RAM + 3 * M));
	EXPECT_EQ(arm_lowmem_limit, RAM + 67 * M);
	// Allocations stay below the last whole block.
	EXPECT_EQ(memblock_get_current_limit(), RAM + 66 * M);
}

TEST_F(Lowmem, MisalignedSecondBankLimitsAllocations)
{
	memblock_add(RAM, 64 * M);
	memblock_add(RAM + 128 * M + 1 * M, 32 * M);
	adjust_lowmem_bounds();
	EXPECT_EQ(arm_lowmem_limit, RAM + 161 * M);
	EXPECT_EQ(memblock_get_current_limit(), RAM + 128 * M);
}

} // namespace
