// The early scans of a boot blob, machine matching and unflattening.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "boot_env.h"
#include "host.h"
#include "of_host.h"

extern "C" {
#include <libfdt.h>
}


extern "C" {
extern void *initial_boot_params;
extern int dt_root_addr_cells, dt_root_size_cells;
extern uint32_t of_fdt_crc32;
extern struct device_node *of_root;
extern char boot_command_line[];
extern unsigned long initrd_start, initrd_end;
extern int initrd_below_start_ok;
bool early_init_dt_verify(void *params);
bool early_init_dt_scan(void *params);
int of_scan_flat_dt(int (*it)(unsigned long, const char *, int, void *), void *data);
int early_init_dt_scan_chosen(unsigned long, const char *, int, void *);
const void *of_flat_dt_match_machine(const void *, const void *(*)(const char *const **));
int of_fdt_is_compatible(const void *blob, unsigned long node, const char *compat);
void *__unflatten_device_tree(const void *blob, struct device_node *dad,
			      struct device_node **mynodes, void *(*)(uint64_t, uint64_t), bool);
const void *of_get_property(const struct device_node *np, const char *name, int *lenp);
struct device_node *of_find_node_by_path(const char *path);
void unflatten_device_tree(void);
void arm_dt_build_cpu_map(uint32_t boot_mpidr);
uint64_t of_flat_dt_translate_address(unsigned long node);
int early_init_dt_scan_chosen_stdout(void);
extern uint32_t __cpu_logical_map[8];
}

std::vector<unsigned char> load_dtb(const char *name, size_t extra)
{
	std::string path = std::string(BOOT_DTB_DIR) + "/" + name + ".dtb";
	std::ifstream f(path, std::ios::binary);
	std::vector<unsigned char> v((std::istreambuf_iterator<char>(f)), {});
	EXPECT_FALSE(v.empty()) << path;
	v.resize(v.size() + extra);
	fdt_open_into(v.data(), v.data(), v.size());
	return v;
}

class FdtScan : public ::testing::Test {
protected:
	void SetUp() override
	{
		reset_banks();
		host_log_clear();
		boot_command_line[0] = 0;
		initrd_start = initrd_end = 0;
		initrd_below_start_ok = 0;
		g_seed.clear();
	}
};

TEST_F(FdtScan, VerifyRejectsMissingAndCorruptBlobs)
{
	auto blob = load_dtb("scan");
	initial_boot_params = nullptr;
	EXPECT_FALSE(early_init_dt_verify(nullptr));
	auto bad = blob;
	bad[0] ^= 0xff; /* magic */
	EXPECT_FALSE(early_init_dt_verify(bad.data()));
	EXPECT_EQ(initial_boot_params, nullptr);
	EXPECT_TRUE(early_init_dt_verify(blob.data()));
	EXPECT_EQ(initial_boot_params, blob.data());
}

TEST_F(FdtScan, ChosenRootAndMemoryNodes)
{
	auto blob = load_dtb("scan");
	ASSERT_TRUE(early_init_dt_scan(blob.data()));

	/* The chosen node at depth 1 wins; the nested one is not taken. */
	EXPECT_STREQ(boot_command_line, "console=ttyAMA0 root=/dev/ram");
	EXPECT_EQ(initrd_start, 0x48000000UL);
	EXPECT_EQ(initrd_end, 0x48100000UL);
	EXPECT_EQ(initrd_below_start_ok, 1);

	/* The seed went to the pool and is gone from the blob. */
	EXPECT_EQ(g_seed, std::vector<unsigned char>({1, 2, 3, 4, 5, 6, 7, 8}));
	int chosen = fdt_path_offset(blob.data(), "/chosen");
	EXPECT_EQ(fdt_getprop(blob.data(), chosen, "rng-seed", nullptr), nullptr);
	EXPECT_NE(fdt_getprop(blob.data(), chosen, "bootargs", nullptr), nullptr);

	EXPECT_EQ(dt_root_addr_cells, 2);
	EXPECT_EQ(dt_root_size_cells, 2);

	/* Size-0 entries and the trailing partial entry are skipped; usable-memory wins. */
	std::vector<std::pair<uint64_t, uint64_t>> want = {
		{0x40000000, 0x10000000}, {0x100000000ULL, 0x100000}, {0x80000000, 0x01000000}};
	EXPECT_EQ(g_banks, want);
	EXPECT_NE(of_fdt_crc32, 0u);
}

TEST_F(FdtScan, DefaultCellsAndBankTrimming)
{
	auto blob = load_dtb("defaults");
	strcpy(boot_command_line, "kept");
	ASSERT_TRUE(early_init_dt_scan(blob.data()));

	EXPECT_EQ(dt_root_addr_cells, 1);
	EXPECT_EQ(dt_root_size_cells, 1);
	/* chosen@0 without bootargs and with only one initrd end leaves both alone. */
	EXPECT_STREQ(boot_command_line, "kept");
	EXPECT_EQ(initrd_start, 0UL);
	EXPECT_EQ(initrd_below_start_ok, 0);

	/*
	 * PHYS is 0x40000000: 0x40000100+0x2000 loses its partial first page and
	 * its tail; 0x3ff00000+2M is cut to start at PHYS; 0x30000000 is below it;
	 * 0x40000800+0x400 is smaller than the rest of its page.
	 */
	std::vector<std::pair<uint64_t, uint64_t>> want = {{0x40001000, 0x1000},
							   {0x40000000, 0x100000}};
	EXPECT_EQ(g_banks, want);
	const std::string &log = host_log();
	EXPECT_NE(log.find("OF: fdt: Ignoring memory range 0x3ff00000 - 0x40000000"), std::string::npos);
	EXPECT_NE(log.find("OF: fdt: Ignoring memory block 0x30000000 - 0x30001000"), std::string::npos);
	EXPECT_NE(log.find("OF: fdt: Ignoring memory block 0x40000800 - 0x40000c00"), std::string::npos);
}

// Root cell counts no address or size can be read with are refused with a
// message; the scans go on with 1 and end (a sum of 0 never advanced, a huge
// one read far past the property).
TEST_F(FdtScan, BadRootCellCountsAreRefused)
{
	struct Row {
		const char *name;
		uint32_t value;
	};
	for (Row r : {Row{"#address-cells", 0}, Row{"#size-cells", 0}, Row{"#address-cells", 5},
		      Row{"#size-cells", 0x40000000}, Row{"#address-cells", 0xffffffff}}) {
		SCOPED_TRACE(std::string(r.name) + " " + std::to_string(r.value));
		reset_banks();
		host_log_clear();
		auto blob = load_dtb("defaults");
		ASSERT_EQ(fdt_setprop_u32(blob.data(), 0, r.name, r.value), 0);
		if (r.value == 0) // both 0: no count at all
			ASSERT_EQ(fdt_setprop_u32(blob.data(), 0, "#address-cells", 0), 0);
		ASSERT_TRUE(early_init_dt_scan(blob.data()));
		EXPECT_EQ(dt_root_addr_cells, 1);
		EXPECT_EQ(dt_root_size_cells, 1);
		EXPECT_NE(host_log().find("OF: fdt: invalid " + std::string(r.name) + " " +
					  std::to_string((int)r.value) + " in the root node, using 1"),
			  std::string::npos)
			<< host_log();
		EXPECT_EQ(g_banks.size(), 2u);
	}
}

TEST_F(FdtScan, LongBootargsAreCutTo1023Characters)
{
	auto blob = load_dtb("scan", 8192);
	std::string longline(2000, 'x');
	int chosen = fdt_path_offset(blob.data(), "/chosen");
	ASSERT_EQ(fdt_setprop_string(blob.data(), chosen, "bootargs", longline.c_str()), 0);
	/* An unterminated value is read no further than its length. */
	ASSERT_TRUE(early_init_dt_verify(blob.data()));
	of_scan_flat_dt(early_init_dt_scan_chosen, boot_command_line);
	EXPECT_EQ(strlen(boot_command_line), 1023u);

	ASSERT_EQ(fdt_setprop(blob.data(), chosen, "bootargs", "abcdef", 3), 0);
	of_scan_flat_dt(early_init_dt_scan_chosen, boot_command_line);
	EXPECT_STREQ(boot_command_line, "ab");
}

/* A machine table walked by the matcher. */
struct fake_mach {
	const char *const *compat;
};
static const char *const compat_first[] = {"norva,board-b", nullptr};
static const char *const compat_second[] = {"nothing", "NORVA,BOARD-A", nullptr};
static const char *const compat_none[] = {"nothing", nullptr};
static const fake_mach *g_table;
static size_t g_table_len, g_table_pos;

static const void *next_fake(const char *const **match)
{
	if (g_table_pos >= g_table_len)
		return nullptr;
	*match = g_table[g_table_pos].compat;
	return &g_table[g_table_pos++];
}

TEST_F(FdtScan, MachineMatchPrefersEarliestCompatibleThenTableOrder)
{
	auto blob = load_dtb("scan");
	ASSERT_TRUE(early_init_dt_verify(blob.data()));
	EXPECT_EQ(of_fdt_is_compatible(blob.data(), 0, "norva,board-a"), 2);
	EXPECT_EQ(of_fdt_is_compatible(blob.data(), 0, "Norva,Board-B"), 1);
	EXPECT_EQ(of_fdt_is_compatible(blob.data(), 0, "norva,board"), 0);

	fake_mach dflt = {nullptr};
	const fake_mach table[] = {{compat_second}, {compat_first}, {compat_first}, {compat_none}};
	g_table = table;
	g_table_len = 4;
	g_table_pos = 0;
	EXPECT_EQ(of_flat_dt_match_machine(&dflt, next_fake), &table[1]);
	EXPECT_NE(host_log().find("OF: fdt: Machine model: Test board\n"), std::string::npos);

	/* Nothing matches: the default record. */
	g_table = &table[3];
	g_table_len = 1;
	g_table_pos = 0;
	EXPECT_EQ(of_flat_dt_match_machine(&dflt, next_fake), &dflt);
	g_table_pos = 0;
	EXPECT_EQ(of_flat_dt_match_machine(nullptr, next_fake), nullptr);
	EXPECT_NE(host_log().find("'norva,board-b' "), std::string::npos);
	EXPECT_NE(host_log().find("'norva,board-a' "), std::string::npos);
}

static void *host_dt_alloc(uint64_t size, uint64_t align)
{
	return boot_alloc(size);
}

static std::vector<std::string> child_names(const device_node *np)
{
	std::vector<std::string> names;
	for (const device_node *c = np->child; c; c = c->sibling)
		names.push_back(c->full_name);
	return names;
}

TEST(FdtUnflatten, NamesPhandlesAndChildOrder)
{
	auto blob = load_dtb("tree");
	device_node *root = nullptr;
	ASSERT_NE(__unflatten_device_tree(blob.data(), nullptr, &root, host_dt_alloc, false), nullptr);
	ASSERT_NE(root, nullptr);

	int len = 0;
	EXPECT_STREQ((const char *)of_get_property(root, "name", &len), "");
	EXPECT_EQ(len, 1);
	EXPECT_EQ(child_names(root),
		  (std::vector<std::string>{"cpus", "ethernet@4a100000", "uart@9000000", "parent"}));

	device_node *eth = root->child->sibling;
	EXPECT_STREQ((const char *)of_get_property(eth, "name", &len), "ethernet");
	EXPECT_EQ(len, 9);
	EXPECT_STREQ(eth->name, "ethernet");
	EXPECT_STREQ(eth->type, "<NULL>");
	EXPECT_EQ(eth->phandle, 5u); /* the first of norva,phandle and phandle */
	EXPECT_EQ(eth->sibling->phandle, 9u); /* ibm,phandle always wins */
	EXPECT_EQ(child_names(eth->sibling->sibling),
		  (std::vector<std::string>{"first", "second", "third"}));
	EXPECT_EQ(root->child->child->parent, root->child);
}

TEST(FdtUnflatten, DeepNestingStopsAtDepth63WithOneWarning)
{
	std::vector<unsigned char> buf(1 << 16);
	ASSERT_EQ(fdt_create_empty_tree(buf.data(), buf.size()), 0);
	int node = 0;
	for (int i = 1; i <= 70; i++) {
		node = fdt_add_subnode(buf.data(), node, "n");
		ASSERT_GE(node, 0);
	}
	host_warnings_clear();
	device_node *root = nullptr;
	ASSERT_NE(__unflatten_device_tree(buf.data(), nullptr, &root, host_dt_alloc, true), nullptr);
	int depth = 0;
	for (device_node *np = root; np->child; np = np->child)
		depth++;
	EXPECT_EQ(depth, 63);
	EXPECT_EQ(host_warnings(), 1);
	EXPECT_TRUE(root->_flags & (1UL << 2)); /* detached */

	auto bad = load_dtb("tree");
	bad[0] = 0;
	EXPECT_EQ(__unflatten_device_tree(bad.data(), nullptr, &root, host_dt_alloc, false), nullptr);
}

TEST(FdtCpuMap, LogicalMapFromCpuNodes)
{
	auto blob = load_dtb("tree");
	ASSERT_TRUE(early_init_dt_verify(blob.data()));
	unflatten_device_tree();
	ASSERT_NE(of_find_node_by_path("/cpus"), nullptr);

	/* reg 0x100, 0 (two cells, type "CPU"), 0x101 with the boot CPU at 0. */
	arm_dt_build_cpu_map(0x80000000);
	EXPECT_EQ(__cpu_logical_map[0], 0x0u);
	EXPECT_EQ(__cpu_logical_map[1], 0x100u);
	EXPECT_EQ(__cpu_logical_map[2], 0x101u);

	/* Duplicate reg values: warning, and the map stays as it was. */
	auto dup = load_dtb("dupcpu");
	ASSERT_TRUE(early_init_dt_verify(dup.data()));
	unflatten_device_tree();
	host_warnings_clear();
	arm_dt_build_cpu_map(0);
	EXPECT_EQ(host_warnings(), 1);
	EXPECT_EQ(__cpu_logical_map[1], 0x100u);
}

TEST(FdtAddress, FirstRegThroughEveryBusRanges)
{
	auto blob = load_dtb("scan");
	ASSERT_TRUE(early_init_dt_verify(blob.data()));
	auto at = [&](const char *path) {
		int off = fdt_path_offset(blob.data(), path);
		EXPECT_GE(off, 0) << path;
		return of_flat_dt_translate_address(off);
	};
	EXPECT_EQ(at("/soc/bus@1000/uart@100"), 0x10001100ULL);
	/* No "ranges" on a bus, or an address outside every range: the bad address. */
	EXPECT_EQ(at("/soc/noranges/dev@0"), ~0ULL);
	EXPECT_EQ(at("/soc/outside@0"), ~0ULL);
	EXPECT_EQ(at("/soc/top/dev@fffffffff0001000"), 0x11001000ULL);
	host_log_clear();
	EXPECT_EQ(at("/soc/hugesize/dev@0"), ~0ULL);
	EXPECT_NE(host_log().find("OF: fdt: Bad cell count for dev@0\n"), std::string::npos) << host_log();
	host_log_clear();
	EXPECT_EQ(at("/soc"), ~0ULL);
	EXPECT_NE(host_log().find("OF: fdt: warning: device tree node 'soc' has no address.\n"),
		  std::string::npos);
}

/* The early-console table as the linker lays it out, and a recording starter. */
struct earlycon_id {
	char name[15];
	char name_term;
	char compatible[128];
	int (*setup)(void *device, const char *options);
};
static const earlycon_id con_byname = {"uart", 0, "", nullptr};
static const earlycon_id con_sbsa = {"sbsa", 0, "arm,sbsa-uart", nullptr};
static const earlycon_id con_pl011 = {"pl011", 0, "arm,pl011", nullptr};
extern "C" const earlycon_id *const __earlycon_table[] = {&con_byname, &con_sbsa, &con_pl011};
asm(".globl __earlycon_table_end\n.set __earlycon_table_end, __earlycon_table + 12\n");

static const earlycon_id *g_con;
static unsigned long g_con_node;
static std::string g_con_options;
extern "C" int of_setup_earlycon(const earlycon_id *match, unsigned long node, const char *options)
{
	g_con = match;
	g_con_node = node;
	g_con_options = options ? options : "(none)";
	return 42;
}

TEST(FdtEarlycon, StdoutPathThroughAliasWithOptions)
{
	auto blob = load_dtb("scan");
	ASSERT_TRUE(early_init_dt_verify(blob.data()));
	g_con = nullptr;
	EXPECT_EQ(early_init_dt_scan_chosen_stdout(), 42);
	EXPECT_EQ(g_con, &con_pl011);
	EXPECT_EQ(g_con_node, (unsigned long)fdt_path_offset(blob.data(), "/soc/bus@1000/uart@100"));
	EXPECT_EQ(g_con_options, "115200n8");

	/* The vendor-prefixed name, a full path, no options. */
	int chosen = fdt_path_offset(blob.data(), "/chosen");
	ASSERT_EQ(fdt_delprop(blob.data(), chosen, "stdout-path"), 0);
	ASSERT_EQ(fdt_setprop_string(blob.data(), chosen, "norva,stdout-path", "/soc/bus@1000/uart@100"), 0);
	EXPECT_EQ(early_init_dt_scan_chosen_stdout(), 42);
	EXPECT_EQ(g_con_options, "(none)");

	/* A missing node: warning and 0; a node no driver accepts: -ENODEV. */
	host_log_clear();
	ASSERT_EQ(fdt_setprop_string(blob.data(), chosen, "norva,stdout-path", "/nosuch:9600"), 0);
	EXPECT_EQ(early_init_dt_scan_chosen_stdout(), 0);
	EXPECT_NE(host_log().find("OF: fdt: earlycon: stdout-path /nosuch not found\n"), std::string::npos);
	ASSERT_EQ(fdt_setprop_string(blob.data(), chosen, "norva,stdout-path", "/soc"), 0);
	EXPECT_EQ(early_init_dt_scan_chosen_stdout(), -19);

	auto none = load_dtb("tree");
	ASSERT_TRUE(early_init_dt_verify(none.data()));
	EXPECT_EQ(early_init_dt_scan_chosen_stdout(), -2);
}
