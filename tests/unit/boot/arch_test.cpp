// Processor decode, memory banks, tag lists, the resource tree and early options.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "boot_env.h"
#include "host.h"

/* ---- Services the code under test calls, done simply. ---- */

std::vector<std::pair<uint64_t, uint64_t>> g_banks;
std::vector<unsigned char> g_seed;
static int g_removes;

void reset_banks()
{
	g_banks.clear();
	g_removes = 0;
}

static struct boot_blocks {
	std::vector<void *> blocks;
	~boot_blocks()
	{
		for (void *p : blocks)
			free(p);
	}
} g_boot_blocks;

void *boot_alloc(size_t size)
{
	void *p = calloc(1, size);

	if (p)
		g_boot_blocks.blocks.push_back(p);
	return p;
}

extern "C" {
uint64_t __pv_offset = 0;
unsigned long __pv_phys_pfn_offset = 0x40000; /* RAM at 0x40000000 */
char boot_command_line[1024];
unsigned long initrd_start, initrd_end;
int initrd_below_start_ok;
int root_mountflags = 1;
uint32_t ROOT_DEV;
unsigned int system_rev, system_serial_low, system_serial_high;
unsigned int __machine_arch_type;
unsigned int nr_cpu_ids = 8;
bool g_possible[8];
const void *g_smp_ops;

int memblock_add(uint64_t base, uint64_t size)
{
	g_banks.emplace_back(base, size);
	return 0;
}
std::vector<std::pair<uint64_t, uint64_t>> g_reserved, g_removed;
int memblock_reserve(uint64_t base, uint64_t size)
{
	g_reserved.emplace_back(base, size);
	return 0;
}
int memblock_free(uint64_t base, uint64_t size) { return 0; }
/* Top-down: the highest aligned block below max_addr. */
uint64_t __memblock_alloc_base(uint64_t size, uint64_t align, uint64_t max_addr)
{
	if (max_addr == ~0ULL)
		max_addr = 0x80000000;
	return (max_addr - size) & ~(align - 1);
}
uint64_t memblock_alloc(uint64_t size, uint64_t align) { return __memblock_alloc_base(size, align, ~0ULL); }
int memblock_remove(uint64_t base, uint64_t size)
{
	g_removed.emplace_back(base, size);
	g_removes++;
	g_banks.clear();
	return 0;
}
uint64_t memblock_start_of_DRAM(void) { return g_banks.empty() ? 0 : g_banks.front().first; }
uint64_t memblock_end_of_DRAM(void)
{
	return g_banks.empty() ? 0 : g_banks.back().first + g_banks.back().second;
}
uint64_t memblock_phys_mem_size(void)
{
	uint64_t t = 0;
	for (auto &b : g_banks)
		t += b.second;
	return t;
}
int memblock_mark_hotplug(uint64_t, uint64_t) { return 0; }
void *memblock_virt_alloc_try_nid(uint64_t size, uint64_t, uint64_t, uint64_t, int)
{
	return boot_alloc(size);
}
void add_bootloader_randomness(const void *buf, unsigned int size)
{
	g_seed.assign((const unsigned char *)buf, (const unsigned char *)buf + size);
}
int printk(const char *fmt, ...);
void early_print(const char *fmt, ...)
{
	char buf[256];
	va_list ap;
	va_start(ap, fmt);
	vsnprintf(buf, sizeof(buf), fmt, ap);
	va_end(ap);
	printk("%s", buf);
}
void smp_set_ops(const void *ops) { g_smp_ops = ops; }
void set_cpu_possible(unsigned int cpu, bool p) { g_possible[cpu] = p; }

/* The descriptor table is in machines.cpp; its DT fix-up counts its calls. */
extern int boot_test_fixups;
const char *boot_test_machine_name(const void *m);
}

/* ---- The kernel's interfaces under test. ---- */

struct arm_id_regs {
	uint32_t midr, id_mmfr0, id_isar0, id_isar3, id_isar4, id_isar5, ctr, icache_ccsidr;
};
struct mpidr_hash {
	uint32_t mask, shift_aff[3], bits;
};
struct tagtable {
	uint32_t tag;
	int (*parse)(const void *);
};
struct resource {
	uint64_t start, end;
	const char *name;
	unsigned long flags, desc;
	struct resource *parent, *sibling, *child;
};

extern "C" {
int arm_architecture_from_id(uint32_t midr, uint32_t mmfr0);
void arm_hwcaps_from_id(const arm_id_regs *r, unsigned int *hwcap, unsigned int *hwcap2);
unsigned int arm_cacheid_from_id(uint32_t ctr, uint32_t ccsidr);
const char *arm_cache_data_str(unsigned int);
const char *arm_cache_insn_str(unsigned int);
void arm_logical_map_init(uint32_t *map, unsigned int n, uint32_t mpidr);
void arm_mpidr_hash_compute(mpidr_hash *h, const uint32_t *map, unsigned int n);
int arm_add_memory(uint64_t start, uint64_t size);
int early_mem(char *p);
int parse_tag_core(const void *), parse_tag_mem32(const void *), parse_tag_cmdline(const void *),
	parse_tag_serialnr(const void *), parse_tag_revision(const void *);
void arm_parse_tag_list(void *tags);
const void *setup_machine_tags(uint64_t atags, unsigned int nr);
const void *setup_machine_fdt(uint64_t dt_phys);
size_t atags_copy_length(const unsigned char *copy, size_t size);
extern unsigned char atags_copy[1536];
extern char default_command_line[];
int request_resource(resource *root, resource *n);
int insert_resource(resource *parent, resource *n);
char *parse_args(const char *doing, char *args, const void *params, unsigned num, short min,
		 short max, void *arg, int (*unknown)(char *, char *, const char *, void *));
}

/* The handler table as the linker would lay it out. */
extern "C" const tagtable __tagtable_begin[] = {
	{0x54410009, parse_tag_cmdline}, {0x54410007, parse_tag_revision},
	{0x54410006, parse_tag_serialnr}, {0x54410002, parse_tag_mem32},
	{0x54410001, parse_tag_core},
};
asm(".globl __tagtable_end\n.set __tagtable_end, __tagtable_begin + 40\n");

/* ---- Processor decode. ---- */

TEST(CpuDecode, Cortex_A15_Capabilities)
{
	/* qemu's Cortex-A15 r2p1. */
	arm_id_regs a15 = {0x412fc0f1, 0x10201105, 0x02101110, 0x10112111, 0x10011142,
			   0x00000000, 0x8444c004, 0x701fe00a};
	unsigned int hw = 1 /* swp */ | 2, hw2 = 0;
	arm_hwcaps_from_id(&a15, &hw, &hw2);
	EXPECT_EQ(hw & ((1 << 17) | (1 << 18)), (1u << 17) | (1u << 18)); /* idiva, idivt */
	EXPECT_TRUE(hw & (1 << 20));                                      /* lpae */
	EXPECT_FALSE(hw & 1);                                             /* swp cleared */
	EXPECT_EQ(hw2, 0u);
	EXPECT_EQ(arm_architecture_from_id(a15.midr, a15.id_mmfr0), 9);
	EXPECT_EQ(arm_architecture_from_id(0x41069265, a15.id_mmfr0), 0); /* no ID scheme */

	unsigned int cid = arm_cacheid_from_id(a15.ctr, a15.icache_ccsidr);
	EXPECT_STREQ(arm_cache_data_str(cid), "PIPT / VIPT nonaliasing");
	EXPECT_STREQ(arm_cache_insn_str(cid), "PIPT");
}

TEST(CpuDecode, FieldTable)
{
	const struct {
		uint32_t isar0, isar3, isar4, isar5, mmfr0;
		unsigned int hw, hw2;
	} rows[] = {
		/* divide field 1: Thumb only; negative (8..15) fields count as absent. */
		{0x01000000, 0, 0, 0, 0x4, 1u | 1u << 18, 0},
		{0x0f000000, 0, 0, 0xf0, 0x4, 1, 0},
		/* ID_ISAR3 sync 1 with ID_ISAR4 3: swp cleared; 1 with 2: kept. */
		{0, 0x1000, 0x00300000, 0, 0x3, 0, 0},
		{0, 0x1000, 0x00200000, 0, 0x3, 1, 0},
		{0, 0x2000, 0, 0, 0x5, 1u << 20, 0},
		/* crypto: aes 1, pmull+aes 2, sha1, sha2, crc32. */
		{0, 0, 0, 0x00011110, 0x3, 1, 0x1f & ~2u},
		{0, 0, 0, 0x00011120, 0x3, 1, 0x1f},
	};
	for (auto &r : rows) {
		arm_id_regs regs = {0x412fc0f1, r.mmfr0, r.isar0, r.isar3, r.isar4, r.isar5, 0, 0};
		unsigned int hw = 1, hw2 = 0;
		arm_hwcaps_from_id(&regs, &hw, &hw2);
		EXPECT_EQ(hw, r.hw) << std::hex << r.isar0 << " " << r.isar3 << " " << r.isar4;
		EXPECT_EQ(hw2, r.hw2) << std::hex << r.isar5;
	}
}

TEST(CpuDecode, CacheIdentification)
{
	/* ASID-tagged instruction cache; a 32 KiB 2-way cache (16 KiB a way) aliases. */
	unsigned int cid = arm_cacheid_from_id(0x84444003, 0x000fe019);
	EXPECT_STREQ(arm_cache_insn_str(cid), "VIVT ASID tagged");
	cid = arm_cacheid_from_id(0x84448003, (255u << 13) | 1); /* 256 sets x 32 B */
	EXPECT_STREQ(arm_cache_insn_str(cid), "VIPT aliasing");
	cid = arm_cacheid_from_id(0x84448003, (127u << 13) | 0); /* 128 sets x 16 B */
	EXPECT_STREQ(arm_cache_insn_str(cid), "VIPT nonaliasing");
	EXPECT_STREQ(arm_cache_insn_str(arm_cacheid_from_id(0x1d192992, 0)), "unknown");
}

TEST(CpuDecode, LogicalMapAndMpidrHash)
{
	uint32_t map[8];
	arm_logical_map_init(map, 8, 0x1);
	EXPECT_EQ(std::vector<uint32_t>(map, map + 4), (std::vector<uint32_t>{1, 0, 2, 3}));

	const uint32_t two_clusters[4] = {0x0, 0x1, 0x100, 0x101};
	mpidr_hash h{};
	arm_mpidr_hash_compute(&h, two_clusters, 4);
	EXPECT_EQ(h.mask, 0x101u);
	EXPECT_EQ(h.bits, 2u);
	EXPECT_EQ(h.shift_aff[0], 0u);
	EXPECT_EQ(h.shift_aff[1], 7u);

	host_log_clear();
	const uint32_t sparse[2] = {0x0, 0x80};
	arm_mpidr_hash_compute(&h, sparse, 2);
	EXPECT_EQ(h.shift_aff[0], 7u);
	EXPECT_EQ(h.bits, 1u);
	EXPECT_EQ(host_log().find("Large number"), std::string::npos);
	const uint32_t wide[2] = {0x0, 0x10303};
	arm_mpidr_hash_compute(&h, wide, 2);
	EXPECT_NE(host_log().find("Large number of MPIDR hash buckets detected\n"), std::string::npos);
}

/* ---- Memory banks. ---- */

TEST(MemoryBanks, AddMemoryRounding)
{
	const struct {
		uint64_t start, size;
		int ret;
		uint64_t bank_start, bank_size;
	} rows[] = {
		{0x40000000, 0x10000000, 0, 0x40000000, 0x10000000},
		{0x40000100, 0x2000, 0, 0x40001000, 0x1000},
		{0x40000100, 0x800, -22, 0, 0},     /* less than a page once aligned */
		{0x3ff00000, 0x200000, 0, 0x40000000, 0x100000},
		{0x30000000, 0x10000000, -22, 0, 0}, /* ends exactly at PHYS */
		{0x40000000, 0xfff, -22, 0, 0},
	};
	for (auto &r : rows) {
		reset_banks();
		EXPECT_EQ(arm_add_memory(r.start, r.size), r.ret) << std::hex << r.start;
		if (r.ret == 0) {
			ASSERT_EQ(g_banks.size(), 1u);
			EXPECT_EQ(g_banks[0].first, r.bank_start);
			EXPECT_EQ(g_banks[0].second, r.bank_size);
		} else {
			EXPECT_TRUE(g_banks.empty());
		}
	}
	host_log_clear();
	reset_banks();
	arm_add_memory(0x3ff00000, 0x200000);
	EXPECT_NE(host_log().find("Ignoring memory below PHYS_OFFSET: 0x3ff00000-0x40000000"),
		  std::string::npos);
}

TEST(MemoryBanks, MemOptionsReplaceAutomaticBanks)
{
	reset_banks();
	memblock_add(0x40000000, 0x40000000);
	char a[] = "256M@0x80000000", b[] = "256M@0xA0000000", c[] = "64M";
	EXPECT_EQ(early_mem(a), 0);
	EXPECT_EQ(early_mem(b), 0);
	EXPECT_EQ(g_removes, 1);
	std::vector<std::pair<uint64_t, uint64_t>> want = {{0x80000000, 0x10000000},
							   {0xA0000000, 0x10000000}};
	EXPECT_EQ(g_banks, want);
	/* Without a start the bank begins at PHYS; only the first option removes. */
	EXPECT_EQ(early_mem(c), 0);
	EXPECT_EQ(g_removes, 1);
	EXPECT_EQ(g_banks.back(), (std::pair<uint64_t, uint64_t>(0x40000000, 0x4000000)));
}

/* ---- Tag lists. ---- */

static std::vector<uint32_t> tag_list(std::initializer_list<std::vector<uint32_t>> tags)
{
	std::vector<uint32_t> words;
	for (auto &t : tags)
		words.insert(words.end(), t.begin(), t.end());
	words.insert(words.end(), {0, 0});
	words.resize(1536 / 4 + 16);
	return words;
}

TEST(TagList, ParsesCoreMemSerialRevisionCmdline)
{
	reset_banks();
	host_log_clear();
	root_mountflags = 1;
	char cmd[12] = "root=/dev/x";
	std::vector<uint32_t> cmdtag = {2 + 3, 0x54410009};
	uint32_t w[3];
	memcpy(w, cmd, 12);
	cmdtag.insert(cmdtag.end(), w, w + 3);
	auto list = tag_list({{5, 0x54410001, 0, 4096, 0x0802},
			      {4, 0x54410002, 0x08000000, 0x40000000},
			      {4, 0x54410006, 0x1234, 0x5678},
			      {3, 0x54410007, 0x42},
			      {3, 0x5441aaaa, 0},
			      cmdtag});
	arm_parse_tag_list(list.data());
	EXPECT_EQ(root_mountflags, 0);
	EXPECT_EQ(ROOT_DEV, (8u << 20) | 2u);
	EXPECT_EQ(g_banks, (std::vector<std::pair<uint64_t, uint64_t>>{{0x40000000, 0x08000000}}));
	EXPECT_EQ(system_serial_low, 0x1234u);
	EXPECT_EQ(system_serial_high, 0x5678u);
	EXPECT_EQ(system_rev, 0x42u);
	EXPECT_STREQ(default_command_line, "root=/dev/x");
	EXPECT_NE(host_log().find("Ignoring unrecognised tag 0x5441aaaa\n"), std::string::npos);
	EXPECT_EQ(memcmp(atags_copy, list.data(), 1536), 0);

	/* With banks known, mem tags are squashed; a size-2 core tag changes nothing. */
	root_mountflags = 1;
	ROOT_DEV = 7;
	auto again = tag_list({{2, 0x54410001}, {4, 0x54410002, 0x1000000, 0x50000000}});
	arm_parse_tag_list(again.data());
	EXPECT_EQ(g_banks.size(), 1u);
	EXPECT_EQ(root_mountflags, 1);
	EXPECT_EQ(ROOT_DEV, 7u);
}

TEST(TagList, LongAndUnterminatedCommandLines)
{
	std::vector<uint32_t> big = {2 + 500, 0x54410009};
	big.resize(2 + 500, 0x61616161); /* 2,000 'a's and no NUL */
	auto list = tag_list({{2, 0x54410001}, big});
	arm_parse_tag_list(list.data());
	EXPECT_EQ(strlen(default_command_line), 1023u);

	std::vector<uint32_t> small = {2 + 1, 0x54410009, 0x64636261}; /* "abcd", no NUL */
	auto list2 = tag_list({{2, 0x54410001}, small, {3, 0x54410007, 0x62626262}});
	arm_parse_tag_list(list2.data());
	EXPECT_STREQ(default_command_line, "abcd");
}

TEST(TagList, SavedCopyMustEndInside)
{
	auto list = tag_list({{5, 0x54410001, 1, 4096, 0xff}, {4, 0x54410002, 0x1000, 0x40000000}});
	const unsigned char *p = (const unsigned char *)list.data();
	EXPECT_EQ(atags_copy_length(p, 1536), (5u + 4u + 2u) * 4);
	/* Not starting with a core tag: nothing to export. */
	std::vector<uint32_t> none = {4, 0x54410002, 0, 0, 0, 0};
	EXPECT_EQ(atags_copy_length((const unsigned char *)none.data(), 24), 0u);
	/* A tag that runs past the copy, and a list with no end inside it. */
	auto huge = tag_list({{5, 0x54410001, 1, 4096, 0xff}, {1000, 0x54410009}});
	EXPECT_EQ(atags_copy_length((const unsigned char *)huge.data(), 1536), 0u);
	std::vector<uint32_t> endless(1536 / 4, 0);
	for (size_t i = 0; i + 1 < endless.size(); i += 2) {
		endless[i] = 2;
		endless[i + 1] = i ? 0x54410007 : 0x54410001;
	}
	EXPECT_EQ(atags_copy_length((const unsigned char *)endless.data(), 1536), 0u);
}

// The saved copy is the list through its end tag, the rest zeroed: a short
// list is not read past its end, and nothing of an earlier list remains.
TEST(TagList, SavedCopyIsTheListThenZeros)
{
	std::vector<uint32_t> earlier = tag_list({{2, 0x54410001}, {3, 0x54410007, 1}});
	std::fill(earlier.begin() + 7, earlier.end(), 0xaaaaaaaau);
	arm_parse_tag_list(earlier.data());

	std::vector<uint32_t> exact = {2, 0x54410001, 3, 0x54410007, 0x42, 0, 0};
	arm_parse_tag_list(exact.data());
	EXPECT_EQ(system_rev, 0x42u);
	EXPECT_EQ(memcmp(atags_copy, exact.data(), exact.size() * 4), 0);
	size_t nonzero = 0;
	for (size_t i = exact.size() * 4; i < sizeof(atags_copy); i++)
		nonzero += atags_copy[i] != 0;
	EXPECT_EQ(nonzero, 0u);
	EXPECT_EQ(atags_copy_length(atags_copy, sizeof(atags_copy)), exact.size() * 4);
}

TEST(MachineSelection, DeviceTreeFirstThenTagList)
{
	EXPECT_EQ(setup_machine_fdt(0), nullptr);
	auto blob = load_dtb("imx6");
	auto bad = blob;
	bad[4] ^= 0x80; /* total size */
	EXPECT_EQ(setup_machine_fdt((uintptr_t)bad.data()), nullptr);

	/* Root "fsl,imx6q", "fsl,imx6dl": the Quad/DualLite record, score 1, wins over 2. */
	reset_banks();
	host_log_clear();
	__machine_arch_type = 0x8e0;
	boot_command_line[0] = 0;
	EXPECT_STREQ(boot_test_machine_name(setup_machine_fdt((uintptr_t)blob.data())),
		     "Freescale i.MX6 Quad/DualLite");
	EXPECT_EQ(boot_test_fixups, 1);
	EXPECT_EQ(__machine_arch_type, 0xFFFFFFFFu);
	EXPECT_NE(host_log().find("OF: fdt: Machine model: Freescale i.MX6 Quad SABRE"),
		  std::string::npos);
	EXPECT_STREQ(boot_command_line, "console=ttymxc0");
	EXPECT_EQ(g_banks, (std::vector<std::pair<uint64_t, uint64_t>>{{0x40000000, 0x10000000}}));

	/* Tag lists: only r1 = 0xFFFFFFFF finds a descriptor, the first with that number. */
	EXPECT_EQ(setup_machine_tags(0, 0x8e0), nullptr);
	reset_banks();
	host_log_clear();
	std::vector<uint32_t> cmdtag = {2 + 2, 0x54410009, 0x3d6d656d, 0x4d3436}; /* "mem=64M" */
	auto list = tag_list({{2, 0x54410001}, {4, 0x54410002, 0x01000000, 0x40000000}, cmdtag});
	const void *m = setup_machine_tags((uintptr_t)list.data(), 0xFFFFFFFF);
	ASSERT_NE(m, nullptr);
	EXPECT_STREQ(boot_test_machine_name(m), "Versatile Express");
	EXPECT_NE(host_log().find("Machine: Versatile Express\n"), std::string::npos);
	EXPECT_STREQ(boot_command_line, "mem=64M");
	EXPECT_EQ(g_banks, (std::vector<std::pair<uint64_t, uint64_t>>{{0x40000000, 0x01000000}}));

	/* Boot data that is no tag list: the warning and the built-in list (16 MiB at PHYS). */
	reset_banks();
	host_log_clear();
	std::vector<uint32_t> junk(16, 0xdeadbeef);
	default_command_line[0] = 0; /* a fresh boot's built-in line */
	ASSERT_NE(setup_machine_tags((uintptr_t)junk.data(), 0xFFFFFFFF), nullptr);
	EXPECT_NE(host_log().find("Warning: Neither atags nor dtb found\n"), std::string::npos);
	EXPECT_EQ(g_banks, (std::vector<std::pair<uint64_t, uint64_t>>{{0x40000000, 0x01000000}}));
	EXPECT_STREQ(boot_command_line, "");
}

/* ---- Resource tree. ---- */

TEST(Resources, RequestAndInsert)
{
	resource root = {0, 0xffffffff, "root"};
	resource ram = {0x40000000, 0x4fffffff, "System RAM"};
	resource code = {0x40208000, 0x40ffffff, "Kernel code"};
	resource data = {0x41000000, 0x411fffff, "Kernel data"};
	resource overlap = {0x4f000000, 0x50ffffff, "bad"};
	resource inverted = {0x10, 0x0, "inverted"};
	EXPECT_EQ(request_resource(&root, &ram), 0);
	EXPECT_EQ(request_resource(&root, &overlap), -16);
	EXPECT_EQ(request_resource(&root, &inverted), -16);
	EXPECT_EQ(insert_resource(&ram, &code), 0);
	EXPECT_EQ(insert_resource(&ram, &data), 0);
	EXPECT_EQ(ram.child, &code);
	EXPECT_EQ(code.sibling, &data);
	EXPECT_EQ(data.parent, &ram);

	/* Inserting a range that covers existing children adopts them. */
	resource image = {0x40200000, 0x412fffff, "image"};
	EXPECT_EQ(insert_resource(&root, &image), 0);
	EXPECT_EQ(image.parent, &ram);
	EXPECT_EQ(image.child, &code);
	EXPECT_EQ(code.parent, &image);
	EXPECT_EQ(data.parent, &image);
	EXPECT_EQ(ram.child, &image);
	resource straddle = {0x41100000, 0x41400000, "straddle"};
	EXPECT_EQ(insert_resource(&root, &straddle), -16);
}

/* ---- Early option splitting. ---- */

static std::vector<std::string> g_words;
static int record_word(char *param, char *val, const char *doing, void *arg)
{
	g_words.push_back(std::string(param) + (val ? "=" + std::string(val) : ""));
	return 0;
}

TEST(EarlyParams, SplitsQuotesAndStopsAtDoubleDash)
{
	char line[] = "  mem=256M@0x80000000 quiet \"dyndbg=file x +p\" name=\"a b\" -- init arg";
	g_words.clear();
	char *rest = parse_args("early options", line, nullptr, 0, 0, 0, nullptr, record_word);
	EXPECT_EQ(g_words, (std::vector<std::string>{"mem=256M@0x80000000", "quiet",
						     "dyndbg=file x +p", "name=a b"}));
	ASSERT_NE(rest, nullptr);
	EXPECT_STREQ(rest, "init arg");
}

/* ---- The early-option pass over boot_command_line. ---- */

struct obs_kernel_param {
	const char *str;
	int (*setup_func)(char *);
	int early;
};

static std::vector<std::string> g_early;
static int early_quiet(char *val)
{
	g_early.push_back("quiet");
	return 0;
}
static int early_loglevel(char *val)
{
	g_early.push_back(std::string("loglevel=") + (val ? val : "(none)"));
	return val && *val >= '0' && *val <= '9' ? 0 : -22;
}
static int early_con(char *val)
{
	g_early.push_back(std::string("earlycon=") + (val ? val : "(none)"));
	return 0;
}
static int early_dash(char *val)
{
	g_early.push_back("dash");
	return 0;
}
static int late_root(char *val)
{
	g_early.push_back("late");
	return 1;
}

extern "C" void parse_early_param(void);
extern "C" const obs_kernel_param __setup_start[] = {
	{"quiet", early_quiet, 1},   {"loglevel", early_loglevel, 1}, {"earlycon", early_con, 0},
	{"root=", late_root, 0},      {"mem", early_mem, 1},         {"early-dash", early_dash, 1},
	{"obsolete", nullptr, 1},    {"gone", nullptr, 0},
};
asm(".globl __setup_end\n.set __setup_end, __setup_start + 96\n");

TEST(EarlyParams, RunsEarlyHandlersOnceInLineOrder)
{
	reset_banks();
	host_log_clear();
	strcpy(boot_command_line,
	       "root=/dev/vda loglevel=x quiet obsolete early_dash console=ttyAMA0 mem=64M@0x48000000 loglevel=7");
	parse_early_param();
	/* Dashes and underscores compare equal; ordinary options do not run early. */
	EXPECT_EQ(g_early, (std::vector<std::string>{"loglevel=x", "quiet", "dash", "earlycon=ttyAMA0",
						     "loglevel=7"}));
	EXPECT_NE(host_log().find("Malformed early option 'loglevel'\n"), std::string::npos);
	EXPECT_EQ(g_banks, (std::vector<std::pair<uint64_t, uint64_t>>{{0x48000000, 0x4000000}}));
	/* The early parse works on its own copy and runs once. */
	EXPECT_STREQ(boot_command_line, "root=/dev/vda loglevel=x quiet obsolete early_dash "
					"console=ttyAMA0 mem=64M@0x48000000 loglevel=7");
	parse_early_param();
	EXPECT_EQ(g_early.size(), 5u);
}

/* ---- The full parse: ordinary options, then init's words. ---- */

extern "C" {
extern const char *argv_init[];
extern const char *envp_init[];
extern const char *panic_later, *panic_param;
extern char *static_command_line;
void parse_boot_args(void);
}

static std::vector<std::string> vec(const char **v)
{
	std::vector<std::string> out;
	for (; *v; v++)
		out.push_back(*v);
	return out;
}

TEST(BootArgs, OptionsRunAndTheRestGoesToInit)
{
	g_early.clear();
	host_log_clear();
	char line[] = "root=/dev/vda quiet gone foo.bar=1 single HOME=/root LANG=C LANG=de "
		      "msg=\"a b\" -- extra x=y";
	static_command_line = line;
	parse_boot_args();

	EXPECT_EQ(g_early, (std::vector<std::string>{"late"})) << "only the ordinary option runs";
	EXPECT_NE(host_log().find("Parameter gone is obsolete, ignored\n"), std::string::npos);
	EXPECT_EQ(vec(argv_init), (std::vector<std::string>{"init", "single", "extra", "x=y"}));
	EXPECT_EQ(vec(envp_init), (std::vector<std::string>{"HOME=/root", "TERM=norva", "LANG=de", "msg=a b"}))
		<< "a later value replaces an earlier one; quotes are removed";
	EXPECT_EQ(panic_later, nullptr);

	// 32 words fit after the name; the 33rd is the overflow.
	for (int i = 1; i < 34; i++)
		argv_init[i] = nullptr;
	std::string many;
	for (int i = 0; i < 34; i++)
		many += "w" + std::to_string(i) + " ";
	std::vector<char> buf(many.begin(), many.end());
	buf.push_back('\0');
	static_command_line = buf.data();
	parse_boot_args();
	EXPECT_STREQ(argv_init[32], "w31");
	EXPECT_EQ(argv_init[33], nullptr);
	EXPECT_STREQ(panic_later, "init");
	EXPECT_STREQ(panic_param, "w32");
}

/* ---- Reserved memory from the blob. ---- */

extern "C" {
bool early_init_dt_verify(void *params);
bool early_init_dt_scan(void *params);
void early_init_fdt_reserve_self(void);
void early_init_fdt_scan_reserved_mem(void);
}

TEST(ReservedMem, ReservationBlockBlobAndReservedMemoryNode)
{
	auto blob = load_dtb("rmem", 0);
	ASSERT_TRUE(early_init_dt_scan(blob.data()));
	g_reserved.clear();
	g_removed.clear();
	host_log_clear();
	early_init_fdt_reserve_self();
	early_init_fdt_scan_reserved_mem();

	using R = std::vector<std::pair<uint64_t, uint64_t>>;
	EXPECT_EQ(g_reserved, (R{{(uintptr_t)blob.data(), blob.size()},
				 {0x48000000, 0x1000},
				 {0x4d000000, 0x1000},
				 {0x4e000000, 0x2000}}));
	/* no-map leaves the memory map; the reusable pool is 8 MiB aligned in its range. */
	EXPECT_EQ(g_removed, (R{{0x4c000000, 0x100000}}));
	const std::string &log = host_log();
	EXPECT_NE(log.find("OF: reserved mem: invalid size property in 'badsize' node.\n"),
		  std::string::npos);
	EXPECT_EQ(log.find("failed to allocate memory for node 'pool'"), std::string::npos);
	EXPECT_EQ(log.find("OVERLAP"), std::string::npos);
}
