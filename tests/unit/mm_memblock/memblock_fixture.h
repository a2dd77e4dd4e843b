// A test fixture over the kernel's memblock: every test starts from the
// static empty tables, and may back a range of physical memory with host
// memory through the host build's linear map.
#ifndef MM_MEMBLOCK_FIXTURE_H
#define MM_MEMBLOCK_FIXTURE_H

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstring>
#include <ostream>
#include <vector>

#include "host.h"
#include "memblock_host.h"

extern "C" void kfree(const void *p);	/* the host double's slab */

struct Rgn {
	phys_addr_t base, size;
	unsigned flags;
	bool operator==(const Rgn &o) const
	{
		return base == o.base && size == o.size && flags == o.flags;
	}
};

inline std::ostream &operator<<(std::ostream &os, const Rgn &r)
{
	return os << std::hex << "[0x" << r.base << "+0x" << r.size << " f" << r.flags << "]";
}

inline std::vector<Rgn> regions(const memblock_type &t)
{
	std::vector<Rgn> v;
	for (unsigned long i = 0; i < t.cnt; i++)
		v.push_back({t.regions[i].base, t.regions[i].size, (unsigned)t.regions[i].flags});
	return v;
}

inline phys_addr_t sum(const memblock_type &t)
{
	phys_addr_t s = 0;
	for (unsigned long i = 0; i < t.cnt; i++)
		s += t.regions[i].size;
	return s;
}

constexpr phys_addr_t K = 1024, M = 1024 * 1024;
constexpr phys_addr_t RAM = 0x40000000;

class Memblock : public ::testing::Test {
protected:
	static inline memblock_region *memory_init, *reserved_init;

	void SetUp() override
	{
		if (!memory_init) {
			memory_init = memblock.memory.regions;
			reserved_init = memblock.reserved.regions;
		}
		reset_type(memblock.memory, memory_init);
		reset_type(memblock.reserved, reserved_init);
		memblock.bottom_up = false;
		memblock.current_limit = PHYS_ADDR_MAX;
		memblock_debug = 0;
		memblock_can_resize = 0;
		memblock_memory_in_slab = 0;
		memblock_reserved_in_slab = 0;
		system_has_some_mirror = false;
		host_log_clear();
		host_warnings_clear();
	}

	void TearDown() override
	{
		// Tables that grew into kmalloc memory: the next reset drops them.
		if (memblock_memory_in_slab)
			kfree(memblock.memory.regions);
		if (memblock_reserved_in_slab)
			kfree(memblock.reserved.regions);
		memblock_memory_in_slab = 0;
		memblock_reserved_in_slab = 0;
		reset_type(memblock.memory, memory_init);
		reset_type(memblock.reserved, reserved_init);
		if (ram)
			munmap(ram, ram_size);
		ram = nullptr;
	}

	static void reset_type(memblock_type &t, memblock_region *init)
	{
		std::memset(init, 0, sizeof(memblock_region) * INIT_MEMBLOCK_REGIONS);
		t.cnt = 1;
		t.max = INIT_MEMBLOCK_REGIONS;
		t.total_size = 0;
		t.regions = init;
	}

	// Backs physical [base, base + size) with host memory, mapped linearly.
	unsigned char *back_ram(phys_addr_t base, size_t size)
	{
		ram_size = size;
		ram = static_cast<unsigned char *>(
			mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0));
		EXPECT_NE(ram, MAP_FAILED);
		__pv_offset = base - (uint64_t)(uintptr_t)ram;
		return ram;
	}

	void *va(phys_addr_t p) { return ram + (p - ram_phys()); }
	phys_addr_t pa(const void *v) { return (uint64_t)(uintptr_t)v + __pv_offset; }
	phys_addr_t ram_phys() { return (uint64_t)(uintptr_t)ram + __pv_offset; }

	void expect_consistent()
	{
		EXPECT_EQ(memblock.memory.total_size, sum(memblock.memory));
		EXPECT_EQ(memblock.reserved.total_size, sum(memblock.reserved));
	}

	unsigned char *ram = nullptr;
	size_t ram_size = 0;
};


#endif
