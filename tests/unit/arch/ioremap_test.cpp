// The ioremap calls: the memory type each one asks for, and physical
// addresses above 4 GiB (LPAE) reaching the page tables whole.
#include <gtest/gtest.h>

#include <cstdint>

using u64 = uint64_t;
using phys_addr_t = u64;
struct mem_type;

// The memory types asked for (enum in asm/mach/map.h).
enum { MT_DEV_SHARED = 0, MT_DEV_CACHED = 2, MT_DEV_WC = 3, MT_UNCACHED = 4 };

extern "C" {
void *ioremap(phys_addr_t phys, size_t size);
void *ioremap_cache(phys_addr_t phys, size_t size);
void *ioremap_wc(phys_addr_t phys, size_t size);
void *pci_remap_cfgspace(phys_addr_t phys, size_t size);
int ioremap_page(unsigned long virt, phys_addr_t phys, const struct mem_type *mtype);
const struct mem_type *get_mem_type(unsigned int type);
void fixture_filled(unsigned long *addr, unsigned long *end, u64 *phys, u64 *prot);
}

struct Filled {
	unsigned long addr, end;
	alignas(8) u64 phys;
	alignas(8) u64 prot;
};

static Filled filled()
{
	Filled f;
	fixture_filled(&f.addr, &f.end, &f.phys, &f.prot);
	return f;
}

TEST(Ioremap, EachCallAsksForItsMemoryType)
{
	struct Row {
		const char *name;
		void *(*fn)(phys_addr_t, size_t);
		unsigned int type;
	} rows[] = {
		{"ioremap", ioremap, MT_DEV_SHARED},
		{"ioremap_cache", ioremap_cache, MT_DEV_CACHED},
		{"ioremap_wc", ioremap_wc, MT_DEV_WC},
		{"pci_remap_cfgspace", pci_remap_cfgspace, MT_UNCACHED},
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.name);
		void *p = r.fn(0x3f001234ULL, 0x2000);
		ASSERT_NE(p, nullptr);
		EXPECT_EQ((uintptr_t)p, 0xe0000234u); // the area plus the offset in the page
		Filled f = filled();
		EXPECT_EQ(f.phys, 0x3f001000ULL);
		EXPECT_EQ(f.end - f.addr, 0x3000u); // offset + size, whole pages
		EXPECT_EQ(f.prot, 0x1000u | r.type);
	}
}

TEST(Ioremap, AddressesAboveFourGigabytesStayWhole)
{
	ASSERT_EQ(ioremap_page(0xf0000000UL, 0x123456000ULL, get_mem_type(MT_DEV_SHARED)), 0);
	Filled f = filled();
	EXPECT_EQ(f.addr, 0xf0000000u);
	EXPECT_EQ(f.end, 0xf0001000u);
	EXPECT_EQ(f.phys, 0x123456000ULL);

	ASSERT_NE(ioremap(0x2c0002010ULL, 16), nullptr);
	EXPECT_EQ(filled().phys, 0x2c0002000ULL);
}
