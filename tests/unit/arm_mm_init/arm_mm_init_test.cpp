// The architecture's memory set-up: the DMA limit, the boot reservations
// and the initial RAM disk, zone sizing, and the printed memory layout.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../mm_memblock/memblock_fixture.h"

#include <cstdarg>

uint64_t __pv_offset;
unsigned long __pv_phys_pfn_offset;

// Logged text is formatted by the kernel's own engine (the printk double
// uses it when the program contains it).
extern "C" int norva_vsnprintf(char *buf, size_t size, const char *fmt, va_list args);
__attribute__((used)) static int (*const kernel_format)(char *, size_t, const char *,
							 va_list) = norva_vsnprintf;
extern "C" unsigned long cr_alignment;
unsigned long cr_alignment;

extern "C" {
extern char fixture_image[];
extern void *high_memory;
extern char fixture_events[256];
const void *fixture_machine(uint64_t dma_zone_size, void (*reserve)(void));

void setup_dma_zone(const void *mdesc);
void arm_memblock_init(const void *mdesc);
phys_addr_t arm_memblock_steal(phys_addr_t size, phys_addr_t align);
void bootmem_init(void);
void mem_init(void);
void mem_init_print_layout(void);
void arm_zone_sizes(unsigned long min, unsigned long max_low, unsigned long max_high,
		    unsigned long *zone_size, unsigned long *zhole_size);
int early_initrd(char *p);
int pfn_valid(unsigned long pfn);
unsigned long __clear_cr(unsigned long mask);
int parse_tag_initrd(const void *tag);
int parse_tag_initrd2(const void *tag);

extern uint64_t phys_initrd_start;
extern unsigned long phys_initrd_size;
extern unsigned long initrd_start, initrd_end;
extern phys_addr_t arm_dma_zone_size, arm_dma_limit;
extern unsigned long arm_dma_pfn_limit;
extern bool arm_memblock_steal_permitted;
extern unsigned long min_low_pfn, max_low_pfn, max_pfn, max_mapnr;

// The page allocator's and the contiguous allocator's entry points, which
// the set-up calls when they are linked in: here they record their calls.
void free_area_init_node(int nid, unsigned long *zones_size, unsigned long node_start_pfn,
			 unsigned long *zholes_size);
unsigned long free_all_bootmem(void);
void mem_init_print_info(const char *str);
void dma_contiguous_reserve(phys_addr_t limit);
}

namespace {

constexpr phys_addr_t KERNEL_PHYS = RAM + 0x208000; // where the image is loaded
std::vector<unsigned long> init_node_args;
phys_addr_t cma_limit;

void event(const char *name)
{
	std::strcat(fixture_events, name);
	std::strcat(fixture_events, " ");
}

class ArmMmInit : public Memblock {
protected:
	void SetUp() override
	{
		Memblock::SetUp();
		// The image's linear address maps to its load address.
		__pv_offset = KERNEL_PHYS - (uint64_t)(uintptr_t)fixture_image;
		__pv_phys_pfn_offset = RAM >> 12;
		phys_initrd_start = 0;
		phys_initrd_size = 0;
		initrd_start = initrd_end = 0;
		arm_dma_zone_size = 0;
		arm_dma_limit = 0;
		arm_memblock_steal_permitted = true;
		fixture_events[0] = 0;
		init_node_args.clear();
		cma_limit = 0;
	}

	// The linear address of a physical one, as the kernel computes it.
	static unsigned long lin(phys_addr_t p) { return (uint32_t)p - (uint32_t)__pv_offset; }
};

using ArmMmInitDeathTest = ArmMmInit;

} // namespace

extern "C" void free_area_init_node(int nid, unsigned long *zones_size,
				    unsigned long node_start_pfn, unsigned long *zholes_size)
{
	event("free_area_init_node");
	init_node_args = {(unsigned long)nid, node_start_pfn};
	for (int i = 0; i < 4; i++)
		init_node_args.push_back(zones_size[i]);
	for (int i = 0; i < 4; i++)
		init_node_args.push_back(zholes_size[i]);
}

extern "C" unsigned long free_all_bootmem(void)
{
	event("free_all_bootmem");
	return 0;
}

// The page allocator's side of the high-memory release.
extern "C" struct page *mem_map;
struct page *mem_map;
extern "C" void free_highmem_page(struct page *page)
{
	event("free_highmem_page");
}

extern "C" void mem_init_print_info(const char *str)
{
	event(str ? "print_info(str)" : "print_info(NULL)");
}

extern "C" void dma_contiguous_reserve(phys_addr_t limit)
{
	event("cma");
	cma_limit = limit;
}

namespace {

TEST_F(ArmMmInit, DmaZoneFromTheDescriptor)
{
	setup_dma_zone(fixture_machine(64 * M, nullptr));
	EXPECT_EQ(arm_dma_zone_size, 64 * M);
	EXPECT_EQ(arm_dma_limit, 0x43ffffffu);
	EXPECT_EQ(arm_dma_pfn_limit, 0x43fffu);

	arm_dma_zone_size = 0;
	setup_dma_zone(fixture_machine(0, nullptr));
	EXPECT_EQ(arm_dma_zone_size, 0u);
	EXPECT_EQ(arm_dma_limit, 0xffffffffu);
	EXPECT_EQ(arm_dma_pfn_limit, 0xfffffu);
}

TEST_F(ArmMmInit, InitrdOptionAndTags)
{
	char no_size[] = "0x48000000";
	EXPECT_EQ(early_initrd(no_size), 0);
	EXPECT_EQ(phys_initrd_start, 0u);
	EXPECT_EQ(phys_initrd_size, 0u);

	char with_size[] = "0x48000000,4M";
	EXPECT_EQ(early_initrd(with_size), 0);
	EXPECT_EQ(phys_initrd_start, 0x48000000u);
	EXPECT_EQ(phys_initrd_size, 4 * M);

	// {size in words, tag, start, size}
	const uint32_t initrd2[] = {4, 0x54420005, 0x4a000000, 0x1000};
	EXPECT_EQ(parse_tag_initrd2(initrd2), 0);
	EXPECT_EQ(phys_initrd_start, 0x4a000000u);
	EXPECT_EQ(phys_initrd_size, 0x1000u);
	EXPECT_EQ(host_log(), "");

	// The old tag gives a linear address, converted to physical.
	const uint32_t initrd[] = {4, 0x54410005, (uint32_t)lin(RAM + 0x3000000), 0x2000};
	EXPECT_EQ(parse_tag_initrd(initrd), 0);
	EXPECT_EQ(phys_initrd_start, RAM + 0x3000000);
	EXPECT_EQ(phys_initrd_size, 0x2000u);
	EXPECT_EQ(host_log(), "\0014ATAG_INITRD is deprecated; please update your bootloader.\n");
}

void machine_reserve()
{
	event("machine");
	// Stealing is allowed from the machine's hook.
	EXPECT_EQ(arm_memblock_steal(M, M), RAM + 255 * M);
}

TEST_F(ArmMmInit, ReservationsInOrder)
{
	memblock_add(RAM, 256 * M);
	setup_dma_zone(fixture_machine(0, machine_reserve));
	arm_memblock_init(fixture_machine(0, machine_reserve));

	EXPECT_STREQ(fixture_events, "pgd machine fdt fdt-reserved cma ");
	EXPECT_EQ(cma_limit, 0xffffffffu);
	// The kernel image from its first byte (the head section before
	// _stext included) to _end, merged with the page tables just below
	// it; the device tree's ranges.
	EXPECT_EQ(regions(memblock.reserved),
		  (std::vector<Rgn>{{0x40203000, 0x5000 + 0x32000, 0},
				    {0x48000000, 0x2000, 0},
				    {0x4f000000, 0x100000, 0}}));
	// The stolen megabyte is gone from memory and not reserved.
	EXPECT_EQ(regions(memblock.memory), (std::vector<Rgn>{{RAM, 255 * M, 0}}));
	EXPECT_FALSE(arm_memblock_steal_permitted);
	EXPECT_EQ(host_log(), "");
	EXPECT_EQ(initrd_start, 0u);
}

TEST_F(ArmMmInitDeathTest, StealingAfterTheReservationsIsABug)
{
	memblock_add(RAM, 256 * M);
	arm_memblock_init(fixture_machine(0, nullptr));
	EXPECT_DEATH(arm_memblock_steal(M, M), "kernel BUG at arch/arm/mm/init.cpp:[0-9]+!");
}

TEST_F(ArmMmInit, InitrdFromTheDeviceTreeReservesWholePages)
{
	memblock_add(RAM, 256 * M);
	const phys_addr_t start = RAM + 0x1000800;
	initrd_start = lin(start);
	initrd_end = initrd_start + 0x2000;
	arm_memblock_init(fixture_machine(0, nullptr));

	EXPECT_EQ(phys_initrd_start, start);
	EXPECT_EQ(phys_initrd_size, 0x2000u);
	EXPECT_EQ(initrd_start, lin(start));
	EXPECT_EQ(initrd_end, lin(start) + 0x2000);
	EXPECT_EQ(regions(memblock.reserved)[1], (Rgn{RAM + 0x1000000, 0x3000, 0}));
	EXPECT_EQ(host_log(), "");
}

TEST_F(ArmMmInit, InitrdFromOptionsWinsOverTheDeviceTree)
{
	memblock_add(RAM, 256 * M);
	initrd_start = lin(RAM + 0x1000000);
	initrd_end = initrd_start + 0x2000;
	phys_initrd_start = RAM + 0x2000000;
	phys_initrd_size = 0x5000;
	arm_memblock_init(fixture_machine(0, nullptr));
	EXPECT_EQ(initrd_start, lin(RAM + 0x2000000));
	EXPECT_EQ(initrd_end, lin(RAM + 0x2000000) + 0x5000);
	EXPECT_EQ(regions(memblock.reserved)[1], (Rgn{RAM + 0x2000000, 0x5000, 0}));
}

TEST_F(ArmMmInit, BadInitrdIsDropped)
{
	const struct {
		phys_addr_t start;
		unsigned long size;
		const char *log;
	} cases[] = {
		{0x90000000, 4 * M,
		 "\0013INITRD: 0x90000000+0x00400000 is not a memory region - disabling initrd\n"},
		{RAM + 256 * M - 0x1000, 0x1001,
		 "\0013INITRD: 0x4ffff000+0x00002000 is not a memory region - disabling initrd\n"},
		{KERNEL_PHYS + 0x10000, 0x800,
		 "\0013INITRD: 0x40218000+0x00001000 overlaps in-use memory region - disabling initrd\n"},
	};
	for (auto &c : cases) {
		SetUp();
		memblock_add(RAM, 256 * M);
		phys_initrd_start = c.start;
		phys_initrd_size = c.size;
		arm_memblock_init(fixture_machine(0, nullptr));
		EXPECT_EQ(host_log(), c.log);
		EXPECT_EQ(initrd_start, 0u);
		EXPECT_EQ(initrd_end, 0u);
		// Only the kernel, the page tables and the device tree's ranges.
		EXPECT_EQ(memblock.reserved.cnt, 3u);
	}
}

TEST_F(ArmMmInit, DumpsMemblockWhenDebugging)
{
	memblock_add(RAM, 256 * M);
	memblock_debug = 1;
	arm_memblock_init(fixture_machine(0, nullptr));
	const std::string &log = host_log();
	size_t dump = log.find("\0016MEMBLOCK configuration:\n");
	ASSERT_NE(dump, std::string::npos);
	EXPECT_EQ(log.substr(dump),
		  "\0016MEMBLOCK configuration:\n"
		  "\0016 memory size = 0x0000000010000000 reserved size = 0x0000000000139000\n"
		  "\0016 memory.cnt  = 0x1\n"
		  "\0016 memory[0x0]\t[0x0000000040000000-0x000000004fffffff], 0x0000000010000000 bytes flags: 0x0\n"
		  "\0016 reserved.cnt  = 0x3\n"
		  "\0016 reserved[0x0]\t[0x0000000040203000-0x0000000040239fff], 0x0000000000037000 bytes flags: 0x0\n"
		  "\0016 reserved[0x1]\t[0x0000000048000000-0x0000000048001fff], 0x0000000000002000 bytes flags: 0x0\n"
		  "\0016 reserved[0x2]\t[0x000000004f000000-0x000000004f0fffff], 0x0000000000100000 bytes flags: 0x0\n");
	// Each reservation was logged first, with its inclusive range.
	EXPECT_EQ(log.find("\0016memblock_reserve: [0x0000000040208000-0x0000000040239fff] "), 0u);
}

TEST_F(ArmMmInit, PfnValidFollowsMappedMemory)
{
	memblock_add(RAM, 16 * M);
	memblock_add(0x100000000ull, 16 * M); // above 4 GiB
	memblock_mark_nomap(RAM + 8 * M, M);
	const struct {
		unsigned long pfn;
		int valid;
	} cases[] = {
		{0x40000, 1}, {0x3ffff, 0}, {0x407ff, 1}, {0x40800, 0}, {0x408ff, 0},
		{0x40900, 1}, {0x40fff, 1}, {0x41000, 0}, {0x100000, 1}, {0x100fff, 1}, {0x101000, 0},
	};
	for (auto &c : cases)
		EXPECT_EQ(pfn_valid(c.pfn), c.valid) << std::hex << c.pfn;
}

TEST_F(ArmMmInit, ClearCrUpdatesTheSavedValue)
{
	cr_alignment = 0x10c5387d;
	EXPECT_EQ(__clear_cr(0x2), 0x10c5387du);
	EXPECT_EQ(__clear_cr(0x1 | 0x4), 0x10c53878u);
	EXPECT_EQ(cr_alignment, 0x10c53878u);
}

// Zone sizing

TEST_F(ArmMmInit, ZoneSizesAndHoles)
{
	struct Case {
		const char *what;
		std::vector<std::pair<phys_addr_t, phys_addr_t>> banks;
		phys_addr_t limit, dma_zone;
		std::vector<unsigned long> sizes, holes;
	} cases[] = {
		{"256M", {{RAM, 256 * M}}, RAM + 256 * M, 0, {0x10000, 0, 0, 0}, {0, 0, 0, 0}},
		{"1G: highmem above 768M", {{RAM, 1024 * M}}, RAM + 768 * M, 0,
		 {0x30000, 0, 0x10000, 0}, {0, 0, 0, 0}},
		{"two banks with a hole", {{0x80000000, 256 * M}, {0xa0000000, 256 * M}}, 0xb0000000, 0,
		 {0x30000, 0, 0, 0}, {0x10000, 0, 0, 0}},
		{"hole in highmem", {{RAM, 768 * M}, {RAM + 1024 * M, 256 * M}}, RAM + 768 * M, 0,
		 {0x30000, 0, 0x20000, 0}, {0, 0, 0x10000, 0}},
		{"64M DMA zone", {{RAM, 128 * M}, {RAM + 192 * M, 64 * M}}, RAM + 256 * M, 64 * M,
		 {0x4000, 0xc000, 0, 0}, {0, 0x4000, 0, 0}},
		{"DMA zone covering low memory", {{RAM, 256 * M}}, RAM + 256 * M, 512 * M,
		 {0x10000, 0, 0, 0}, {0, 0, 0, 0}},
		// A sliver of less than one frame above low memory holds no frame.
		{"sub-frame region", {{RAM, 256 * M}, {RAM + 512 * M + 0x800, 0x400}}, RAM + 256 * M, 0,
		 {0x10000, 0, 0x10000, 0}, {0, 0, 0x10000, 0}},
	};
	for (auto &c : cases) {
		SetUp();
		for (auto [b, s] : c.banks)
			memblock_add(b, s);
		arm_dma_zone_size = c.dma_zone;
		memblock_set_current_limit(c.limit);
		unsigned long min = (unsigned long)((memblock_start_of_DRAM() + 0xfff) >> 12);
		unsigned long max_low = (unsigned long)(c.limit >> 12);
		unsigned long max_high = (unsigned long)(memblock_end_of_DRAM() >> 12);
		unsigned long sizes[4], holes[4];
		arm_zone_sizes(min, max_low, max_high, sizes, holes);
		EXPECT_EQ(std::vector<unsigned long>(sizes, sizes + 4), c.sizes) << c.what;
		EXPECT_EQ(std::vector<unsigned long>(holes, holes + 4), c.holes) << c.what;
	}
}

TEST_F(ArmMmInit, BootmemInitRecordsLimitsAndBuildsTheNode)
{
	memblock_add(RAM, 1024 * M);
	memblock_set_current_limit(RAM + 768 * M);
	bootmem_init();
	EXPECT_EQ(memblock_can_resize, 1);
	EXPECT_EQ(min_low_pfn, 0x40000u);
	EXPECT_EQ(max_low_pfn, 0x70000u);
	EXPECT_EQ(max_pfn, 0x80000u);
	EXPECT_EQ(init_node_args, (std::vector<unsigned long>{0, 0x40000, 0x30000, 0, 0x10000, 0, 0,
							      0, 0, 0}));
}

// mem_init and the layout

TEST_F(ArmMmInit, MemInitHandsOverThenPrints)
{
	memblock_add(RAM, 256 * M);
	memblock_set_current_limit(RAM + 256 * M);
	bootmem_init();
	high_memory = (void *)0xd0000000;
	fixture_events[0] = 0;
	mem_init();
	EXPECT_EQ(max_mapnr, 0x10000u);
	EXPECT_STREQ(fixture_events, "free_all_bootmem print_info(NULL) ");
	EXPECT_NE(host_log().find("\0015Virtual kernel memory layout:\n"), std::string::npos);
}

std::vector<std::string> lines(const std::string &s)
{
	std::vector<std::string> v;
	size_t pos = 0, nl;
	while ((nl = s.find('\n', pos)) != std::string::npos) {
		v.push_back(s.substr(pos, nl - pos));
		pos = nl + 1;
	}
	return v;
}

TEST_F(ArmMmInit, LayoutLinesForEachBoard)
{
	// RAM size and base; the end of the linear map the page-table set-up
	// derives from them (at most 768 MiB of low memory); the lines.
	const struct {
		const char *board;
		phys_addr_t base, size;
		unsigned long high_memory;
		const char *vmalloc, *lowmem;
	} cases[] = {
		{"virt -m 256M", 0x40000000, 256 * M, 0xd0000000,
		 "    vmalloc : 0xd0800000 - 0xff800000   ( 752 MB)",
		 "    lowmem  : 0xc0000000 - 0xd0000000   ( 256 MB)"},
		{"virt -m 1G", 0x40000000, 1024 * M, 0xf0000000,
		 "    vmalloc : 0xf0800000 - 0xff800000   ( 240 MB)",
		 "    lowmem  : 0xc0000000 - 0xf0000000   ( 768 MB)"},
		{"vexpress-a15 -m 128M", 0x80000000, 128 * M, 0xc8000000,
		 "    vmalloc : 0xc8800000 - 0xff800000   ( 880 MB)",
		 "    lowmem  : 0xc0000000 - 0xc8000000   ( 128 MB)"},
		{"vexpress-a15 -m 1G", 0x80000000, 1024 * M, 0xf0000000,
		 "    vmalloc : 0xf0800000 - 0xff800000   ( 240 MB)",
		 "    lowmem  : 0xc0000000 - 0xf0000000   ( 768 MB)"},
		// The vmalloc area starts 8 MiB above, rounded down to 8 MiB.
		{"100M", 0x40000000, 100 * M, 0xc6400000,
		 "    vmalloc : 0xc6800000 - 0xff800000   ( 912 MB)",
		 "    lowmem  : 0xc0000000 - 0xc6400000   ( 100 MB)"},
	};
	for (auto &c : cases) {
		host_log_clear();
		high_memory = (void *)c.high_memory;
		mem_init_print_layout();
		auto l = lines(host_log());
		ASSERT_EQ(l.size(), 11u) << c.board;
		EXPECT_EQ(l[0], "\0015Virtual kernel memory layout:") << c.board;
		EXPECT_EQ(l[1], "    vector  : 0xffff0000 - 0xffff1000   (   4 kB)") << c.board;
		EXPECT_EQ(l[2], "    fixmap  : 0xffc00000 - 0xfff00000   (3072 kB)") << c.board;
		EXPECT_EQ(l[3], c.vmalloc) << c.board;
		EXPECT_EQ(l[4], c.lowmem) << c.board;
		EXPECT_EQ(l[5], "    pkmap   : 0xbfe00000 - 0xc0000000   (   2 MB)") << c.board;
		EXPECT_EQ(l[6], "    modules : 0xbf000000 - 0xbfe00000   (  14 MB)") << c.board;
		// The section bounds go through plain %p, which prints "(ptrval)"
		// until the pointer-hashing key is filled; sizes are KiB rounded up.
		EXPECT_EQ(l[7], "      .text : 0x(ptrval) - 0x(ptrval)   (  73 kB)");
		EXPECT_EQ(l[8], "      .init : 0x(ptrval) - 0x(ptrval)   (  32 kB)");
		EXPECT_EQ(l[9], "      .data : 0x(ptrval) - 0x(ptrval)   (  33 kB)");
		EXPECT_EQ(l[10], "       .bss : 0x(ptrval) - 0x(ptrval)   (   7 kB)");
	}
}

} // namespace
