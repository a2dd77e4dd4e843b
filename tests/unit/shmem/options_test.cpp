// tmpfs mount options: sizes, limits, modes, huge policies and the errors.
#include <gtest/gtest.h>

extern "C" int shmem_test_parse(const char *options, bool remount, unsigned long *max_blocks,
				unsigned long *max_inodes, unsigned int *mode, int *huge);
extern "C" unsigned long totalram_pages;

namespace {

struct Parsed {
	int ret;
	unsigned long blocks, inodes;
	unsigned int mode;
	int huge;
};

Parsed parse(const char *s, bool remount = false)
{
	Parsed p{0, 111, 222, 01777, 0};
	p.ret = shmem_test_parse(s, remount, &p.blocks, &p.inodes, &p.mode, &p.huge);
	return p;
}

TEST(ShmemOptions, Values)
{
	totalram_pages = 1000;
	const struct {
		const char *s;
		unsigned long blocks, inodes;
		unsigned int mode;
		int huge;
	} cases[] = {
		{"size=1m", 256, 222, 01777, 0},
		{"size=4097", 2, 222, 01777, 0},          // rounded up to whole pages
		{"size=50%", 500, 222, 01777, 0},         // of 1000 pages of memory
		{"size=0", 0, 222, 01777, 0},             // unlimited
		{"nr_blocks=10,nr_inodes=2k", 10, 2048, 01777, 0},
		{"mode=755", 111, 222, 0755, 0},
		{"mode=17777", 111, 222, 07777, 0},       // masked to 07777
		{"huge=within_size", 111, 222, 01777, 2},
		{",,size=8k,,", 2, 222, 01777, 0},        // empty options skipped
	};
	for (const auto &c : cases) {
		Parsed p = parse(c.s);
		EXPECT_EQ(p.ret, 0) << c.s;
		EXPECT_EQ(p.blocks, c.blocks) << c.s;
		EXPECT_EQ(p.inodes, c.inodes) << c.s;
		EXPECT_EQ(p.mode, c.mode) << c.s;
		EXPECT_EQ(p.huge, c.huge) << c.s;
	}
}

TEST(ShmemOptions, Errors)
{
	const char *bad[] = {
		"size",          // no value
		"size=12q",      // trailing character
		"size=5%%",      // only one percent sign
		"nr_inodes=1x",
		"mode=8",        // not octal
		"huge=deny",
		"huge=force",
		"colour=blue",   // unknown option
	};
	for (const char *s : bad)
		EXPECT_EQ(parse(s).ret, 1) << s;
}

TEST(ShmemOptions, CommaBeforeALetterEndsTheOption)
{
	Parsed p = parse("nr_inodes=3,mode=700");
	EXPECT_EQ(p.ret, 0);
	EXPECT_EQ(p.inodes, 3u);
	EXPECT_EQ(p.mode, 0700u);
}

TEST(ShmemOptions, RemountIgnoresModeAndOwner)
{
	Parsed p = parse("mode=700,uid=5,gid=6,size=8k", true);
	EXPECT_EQ(p.ret, 0);
	EXPECT_EQ(p.mode, 01777u);
	EXPECT_EQ(p.blocks, 2u);
}

} // namespace
