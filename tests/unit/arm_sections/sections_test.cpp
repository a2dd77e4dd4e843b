// Section permission records: their bounds from the image, the entries
// each rewrites and how it undoes them, the misaligned-record report, and
// the processors that leave the entries alone.
#include <gtest/gtest.h>

#include "host.h"

extern "C" {
void tx_reset(void);
unsigned long long tx_entry(unsigned long addr);
void tx_apply(int table, int set);
void tx_apply_one(const char *name, unsigned long start, unsigned long end);
unsigned long tx_bound(int table, int i, int end);
extern int tx_arch, tx_flushes;
extern unsigned long host_cr;
extern unsigned long tx_flush_start, tx_flush_end;
}

namespace {

constexpr unsigned long long XN = 1ULL << 54, AP2 = 1ULL << 7, RDONLY = 1ULL << 58;
constexpr unsigned long S = 0x200000;
constexpr int NX = 0, RO = 1;

class Sections : public ::testing::Test {
protected:
	void SetUp() override
	{
		tx_reset();
		host_log_clear();
	}
	// Which of the first 8 sections (0xC0000000..0xC1000000) carry bits.
	static std::string marks(unsigned long long bits)
	{
		std::string s;
		for (int i = 0; i < 8; i++)
			s += (tx_entry(0xC0000000UL + i * S) & bits) == bits ? 'x' : '.';
		return s;
	}
};

TEST_F(Sections, BoundsComeFromTheImage)
{
	tx_apply(NX, 1);
	const struct {
		int table, i;
		unsigned long start, end;
	} rows[] = {
		{NX, 0, 0xC0000000, 0xC0200000}, // pre-text
		{NX, 1, 0xC0800000, 0xC0A00000}, // init
		{NX, 2, 0xC0600000, 0xC0800000}, // rodata from the first whole section
		{RO, 0, 0xC0200000, 0xC0800000}, // text and rodata
	};
	for (const auto &r : rows) {
		EXPECT_EQ(r.start, tx_bound(r.table, r.i, 0)) << r.table << r.i;
		EXPECT_EQ(r.end, tx_bound(r.table, r.i, 1)) << r.table << r.i;
	}
}

TEST_F(Sections, NxCoversAllButTextAndData)
{
	tx_apply(NX, 1);
	// pre-text; text (0xC02, and 0xC04 shared with rodata); rodata; init; data
	EXPECT_EQ("x..xx...", marks(XN));
	EXPECT_EQ(0ULL, tx_entry(0xC0200000UL) & (AP2 | RDONLY));
	EXPECT_EQ(std::string(), host_log());
}

TEST_F(Sections, ReadOnlySetsBothBitsAndUndoClearsThem)
{
	unsigned long long before = tx_entry(0xC0400000UL);
	tx_apply(RO, 1);
	EXPECT_EQ(".xxx....", marks(AP2 | RDONLY));
	EXPECT_EQ(before | AP2 | RDONLY, tx_entry(0xC0400000UL));
	// One flush per section, the whole range covered.
	EXPECT_EQ(3, tx_flushes);
	EXPECT_EQ(0xC0200000UL, tx_flush_start);
	EXPECT_EQ(0xC0800000UL, tx_flush_end);

	tx_apply(RO, 0);
	EXPECT_EQ("........", marks(AP2));
	EXPECT_EQ("........", marks(RDONLY));
	EXPECT_EQ(before, tx_entry(0xC0400000UL));
}

TEST_F(Sections, MisalignedRecordIsReportedAndSkipped)
{
	tx_apply_one("test", 0xC0200000UL, 0xC0300000UL);
	EXPECT_EQ("........", marks(XN));
	EXPECT_NE(std::string::npos,
		  host_log().find("BUG: test section c0200000-c0300000 not aligned to 200000\n"));
	EXPECT_EQ(0, tx_flushes);
}

TEST_F(Sections, OnlyExtendedPageTablesOfV6OnAreChanged)
{
	const struct {
		int arch;
		unsigned long cr;
	} rows[] = {{7 /* ARMv5TEJ */, 1UL << 23}, {9 /* ARMv7 */, 0}};
	for (const auto &r : rows) {
		tx_reset();
		tx_arch = r.arch;
		host_cr = r.cr;
		tx_apply(RO, 1);
		EXPECT_EQ("........", marks(AP2)) << r.arch;
	}
	tx_arch = 9;
}

} // namespace
