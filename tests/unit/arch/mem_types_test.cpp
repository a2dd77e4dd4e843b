// Memory types, default protections and the cache-policy options, built as
// on an SMP ARMv7 processor with extended page tables and TEX remap, from
// the block bits of the boot page tables.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "host.h"
#include "mem_types_host.h"

typedef uint64_t u64;

extern "C" {
int early_cachepolicy(char *p);
int early_nocache(char *p);
int early_nowrite(char *p);
extern unsigned int cachepolicy;
extern u64 initial_pmd_value;
extern u64 pgprot_user, pgprot_kernel, pgprot_s2, pgprot_s2_device, pgprot_hyp_device;
u64 protection_map[16]; // the mmap code's table, not linked here

// The processor the table is built for.
unsigned long host_cr = 0x30c5387d; // MMU, caches, XP (23), TRE (28), AFE
int cpu_architecture(void) { return 9; }
}

namespace {

// Entry bits, spelled out independently of the kernel's names.
constexpr u64 VALID = 3, BLOCK = 1, TABLE = 3;
constexpr u64 idx(int n) { return u64(n) << 2; }
constexpr u64 USER = 1 << 6, SH = 3 << 8, AF = 1 << 10;
constexpr u64 PXN = 1ULL << 53, XN = 1ULL << 54, DIRTY = 1ULL << 55, RDONLY = 1ULL << 58;

class MemTypes : public ::testing::Test {
protected:
	void SetUp() override
	{
		build_mem_types_once();
		host_log_clear();
	}
};

struct Final {
	unsigned int type;
	u64 pte, sect, l1;
};

TEST_F(MemTypes, FinalTableOnSmpArmv7)
{
	const Final table[] = {
		{0, VALID | idx(4) | SH | AF | XN | DIRTY, BLOCK | idx(0) | SH | AF | XN, TABLE},
		{1, VALID | idx(4) | AF | XN | DIRTY, BLOCK | AF | XN, TABLE},
		{2, VALID | idx(3) | SH | AF | XN | DIRTY, BLOCK | idx(3) | SH | AF | XN, TABLE},
		{3, VALID | idx(1) | SH | AF | XN | DIRTY, BLOCK | idx(1) | SH | AF | XN, TABLE},
		{4, VALID | AF | XN | DIRTY, BLOCK | AF | XN, TABLE},
		{5, AF, BLOCK | idx(3) | AF | XN, 0},
		{6, AF, 0, 0},
		{7, VALID | idx(7) | SH | AF | DIRTY | RDONLY, 0, TABLE},
		{8, VALID | idx(7) | USER | SH | AF | DIRTY | RDONLY, 0, TABLE},
		{9, VALID | idx(7) | SH | AF | DIRTY, BLOCK | idx(7) | SH | AF, TABLE},
		{10, VALID | idx(7) | SH | AF | XN | DIRTY, BLOCK | idx(7) | SH | AF | XN, TABLE},
		{11, AF, BLOCK | idx(7) | AF, 0},
		{12, VALID | idx(1) | SH | AF | DIRTY, BLOCK | idx(1) | SH | AF, TABLE},
		{13, VALID | AF | XN | DIRTY, BLOCK | AF | XN, TABLE},
		{14, VALID | AF | DIRTY, 0, TABLE},
		{15, VALID | AF | XN | DIRTY, BLOCK | SH | AF | XN, TABLE},
		{16, VALID | idx(7) | SH | AF | XN | DIRTY, 0, TABLE},
	};
	for (const Final &f : table) {
		const mem_type *mt = get_mem_type(f.type);
		ASSERT_NE(mt, nullptr) << f.type;
		EXPECT_EQ(mt->prot_pte, f.pte) << "prot_pte of type " << f.type;
		EXPECT_EQ(mt->prot_sect, f.sect) << "prot_sect of type " << f.type;
		EXPECT_EQ(mt->prot_l1, f.l1) << "prot_l1 of type " << f.type;
		EXPECT_EQ(mt->prot_pte_s2, f.type == 0 ? VALID | idx(1) | SH | AF | XN | DIRTY : 0)
			<< "prot_pte_s2 of type " << f.type;
	}
	EXPECT_EQ(get_mem_type(17), nullptr);
}

TEST_F(MemTypes, DerivedProtections)
{
	EXPECT_EQ(pgprot_user, VALID | idx(7) | SH | AF | PXN);
	EXPECT_EQ(pgprot_kernel, VALID | idx(7) | SH | AF | DIRTY);
	EXPECT_EQ(pgprot_s2, VALID | (u64(0xf) << 2) | SH | AF);
	EXPECT_EQ(pgprot_s2_device, get_mem_type(0)->prot_pte_s2);
	EXPECT_EQ(pgprot_hyp_device, get_mem_type(0)->prot_pte);
	for (u64 p : protection_map)
		EXPECT_EQ(p & (idx(7) | SH | PXN), idx(7) | SH | PXN);
}

TEST_F(MemTypes, BootTablesSelectWriteAllocAndPrintThePolicy)
{
	EXPECT_EQ(cachepolicy, 4u);
	EXPECT_EQ(initial_pmd_value, kBootBlockFlags);
	// Shareable write-allocate boot tables need no forcing on SMP.
	EXPECT_EQ(mem_types_build_log().find("Forcing"), std::string::npos) << mem_types_build_log();
	EXPECT_NE(mem_types_build_log().find("Memory policy: Data cache writealloc\n"), std::string::npos)
		<< mem_types_build_log();
}

// Each option: the text given, and what the log must then contain, in order.
struct OptionCase {
	int (*handler)(char *);
	const char *arg;
	const char *expect[3];
};

TEST_F(MemTypes, PolicyOptionsOnArmv7ChangeNothing)
{
	const OptionCase cases[] = {
		{early_cachepolicy, "writeback",
		 {"Only cachepolicy=writealloc supported on ARMv6 and later\n"}},
		{early_cachepolicy, "bogus",
		 {"ERROR: unknown or unsupported cache policy\n",
		  "Only cachepolicy=writealloc supported on ARMv6 and later\n"}},
		{early_nocache, "",
		 {"nocache is deprecated; use cachepolicy=buffered\n",
		  "Only cachepolicy=writealloc supported on ARMv6 and later\n"}},
		{early_nowrite, "",
		 {"nowb is deprecated; use cachepolicy=uncached\n",
		  "Only cachepolicy=writealloc supported on ARMv6 and later\n"}},
	};
	for (const OptionCase &c : cases) {
		char arg[32];
		strcpy(arg, c.arg);
		host_log_clear();
		EXPECT_EQ(c.handler(arg), 0);
		size_t at = 0;
		for (const char *want : c.expect) {
			if (!want)
				break;
			size_t pos = host_log().find(want, at);
			EXPECT_NE(pos, std::string::npos) << c.arg << ": " << want << " in " << host_log();
			at = pos == std::string::npos ? at : pos;
		}
		EXPECT_EQ(cachepolicy, 4u) << c.arg;
	}
}

TEST_F(MemTypes, NamingThePolicyInForceIsSilent)
{
	char arg[] = "writealloc";
	EXPECT_EQ(early_cachepolicy(arg), 0);
	EXPECT_EQ(host_log(), "");
	EXPECT_EQ(cachepolicy, 4u);
}

} // namespace
