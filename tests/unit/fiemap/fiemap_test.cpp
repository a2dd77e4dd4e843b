// Extent reports of a block-mapped file through generic_block_fiemap, and
// the fill helper's derived flags and stops.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fiemap_host.h"

namespace {

constexpr uint32_t LAST = 0x1, UNKNOWN = 0x2, DELALLOC = 0x4, ENCODED = 0x8,
		   ENCRYPTED = 0x80, NOT_ALIGNED = 0x100, INLINE = 0x200, TAIL = 0x400,
		   MERGED = 0x1000;
constexpr int K_EBADR = 53, K_EFAULT = 14; // the kernel's numbers
constexpr long H = -1; // a hole

// Five separate runs of device blocks, each two blocks long, with holes between.
const long five_runs[] = { 10, 11, H, 20, 21, H, 30, 31, H, 40, 41, H, 50, 51 };

struct Report {
	int ret;
	unsigned int mapped;
	std::vector<fx_extent> ext;
};

Report walk(const long *map, int n, long long size, unsigned long long start,
	    unsigned long long len, unsigned int max)
{
	fx_set_file(map, n, size, 12);
	Report r;
	r.ext.assign(max ? max : 1, fx_extent{});
	std::memset(r.ext.data(), 0xAA, r.ext.size() * sizeof(fx_extent));
	uint32_t flags = 0;
	r.ret = fx_block_fiemap(start, len, max, max ? r.ext.data() : nullptr, &r.mapped, &flags);
	return r;
}

TEST(BlockFiemap, CountOnlyWritesNothing)
{
	Report r = walk(five_runs, 14, 14 * 4096, 0, ~0ULL, 0);
	EXPECT_EQ(r.ret, 0);
	EXPECT_EQ(r.mapped, 5u);
	EXPECT_EQ(r.ext[0].flags, 0xAAAAAAAAu);
}

TEST(BlockFiemap, ArrayFullStopsWithoutTheLastFlag)
{
	Report r = walk(five_runs, 14, 14 * 4096, 0, ~0ULL, 2);
	EXPECT_EQ(r.ret, 0);
	ASSERT_EQ(r.mapped, 2u);
	EXPECT_EQ(r.ext[0].logical, 0u);
	EXPECT_EQ(r.ext[0].physical, 10u * 4096);
	EXPECT_EQ(r.ext[0].length, 2u * 4096);
	EXPECT_EQ(r.ext[1].logical, 3u * 4096);
	EXPECT_EQ(r.ext[1].physical, 20u * 4096);
	EXPECT_EQ(r.ext[1].flags, MERGED);
	EXPECT_EQ(r.ext[1].reserved64[0], 0u); // records are written zeroed
	EXPECT_EQ(r.ext[1].reserved[2], 0u);
}

TEST(BlockFiemap, WholeFileEndsWithTheLastFlag)
{
	Report r = walk(five_runs, 14, 14 * 4096, 0, ~0ULL, 8);
	EXPECT_EQ(r.ret, 0);
	ASSERT_EQ(r.mapped, 5u);
	for (int i = 0; i < 4; i++)
		EXPECT_EQ(r.ext[i].flags, MERGED) << i;
	EXPECT_EQ(r.ext[4].logical, 12u * 4096);
	EXPECT_EQ(r.ext[4].flags, MERGED | LAST);
}

TEST(BlockFiemap, ShortRangeReportsAtLeastOneBlock)
{
	const long all[] = { 7, 8, 9, 10 };
	Report r = walk(all, 4, 4 * 4096, 0, 1, 4);
	EXPECT_EQ(r.ret, 0);
	ASSERT_EQ(r.mapped, 1u);
	EXPECT_EQ(r.ext[0].logical, 0u);
	EXPECT_GE(r.ext[0].length, 4096u);
	EXPECT_EQ(r.ext[0].physical, 7u * 4096);
}

// The end of the file is found in the same step as a final extent, but
// only after one that trailing holes follow.
TEST(BlockFiemap, TrailingHolesLeaveTheExtentWithoutTheLastFlag)
{
	const long one[] = { 5 };
	Report r = walk(one, 1, 4096, 0, ~0ULL, 4);
	ASSERT_EQ(r.mapped, 1u);
	EXPECT_EQ(r.ext[0].flags, MERGED | LAST);

	const long then_holes[] = { 5, H, H, H };
	r = walk(then_holes, 4, 4 * 4096, 0, ~0ULL, 4);
	ASSERT_EQ(r.mapped, 1u);
	EXPECT_EQ(r.ext[0].flags, MERGED);
}

TEST(BlockFiemap, UnsupportedRequestFlagsAreRefused)
{
	fx_set_file(five_runs, 14, 14 * 4096, 12);
	fx_extent ext[2];
	unsigned int mapped = 0;
	uint32_t flags = 0x2 | 0x1; // attribute data and sync: only sync is supported
	EXPECT_EQ(fx_block_fiemap(0, ~0ULL, 2, ext, &mapped, &flags), -K_EBADR);
	EXPECT_EQ(flags, 0x2u);
	EXPECT_EQ(mapped, 0u);
}

TEST(BlockFiemap, UnwritableArrayGivesEfault)
{
	fx_set_file(five_runs, 14, 14 * 4096, 12);
	fx_extent ext[4];
	unsigned int mapped = 0;
	uint32_t flags = 0;
	host_user_fault_range(&ext[1], sizeof(ext[1]));
	EXPECT_EQ(fx_block_fiemap(0, ~0ULL, 4, ext, &mapped, &flags), -K_EFAULT);
	host_user_fault_clear();
	EXPECT_EQ(mapped, 1u);
}

TEST(FillNextExtent, DerivedFlagsAndStops)
{
	struct Case {
		uint32_t in, stored;
		unsigned int max, before;
		int ret;
	} cases[] = {
		{ DELALLOC, DELALLOC | UNKNOWN, 4, 0, 0 },
		{ ENCRYPTED, ENCRYPTED | ENCODED, 4, 0, 0 },
		{ TAIL, TAIL | NOT_ALIGNED, 4, 0, 0 },
		{ INLINE | LAST, INLINE | NOT_ALIGNED | LAST, 4, 0, 1 },
		{ 0, 0, 4, 3, 1 }, // fills the last slot
	};
	for (const Case &c : cases) {
		fx_extent ext[4] = {};
		unsigned int after = 0;
		EXPECT_EQ(fx_fill(c.max, c.before, c.in, ext, &after), c.ret) << c.in;
		EXPECT_EQ(ext[c.before].flags, c.stored) << c.in;
		EXPECT_EQ(ext[c.before].logical, 4096u);
		EXPECT_EQ(after, c.before + 1);
	}
	// A full array takes nothing more; a count-only request counts.
	unsigned int after = 0;
	EXPECT_EQ(fx_fill(2, 2, 0, nullptr, &after), 1);
	EXPECT_EQ(after, 2u);
	EXPECT_EQ(fx_fill(0, 7, 0, nullptr, &after), 0);
	EXPECT_EQ(after, 8u);
	EXPECT_EQ(fx_fill(0, 7, LAST, nullptr, &after), 1);
}

TEST(CheckFlags, LeavesOnlyTheUnsupported)
{
	uint32_t left = 0;
	EXPECT_EQ(fx_check_flags(0x1, 0x1, &left), 0);
	EXPECT_EQ(fx_check_flags(0x4 | 0x1, 0x1 | 0x4, &left), -K_EBADR);
	EXPECT_EQ(left, 0x4u); // only the two defined request flags can be supported
}

} // namespace
