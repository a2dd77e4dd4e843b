// The page dump: its lines for ordinary, slab, compound and poisoned
// descriptors, flag names, the raw words, the reason and the cgroup;
// the empty page-extension table and the migration reason names.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "host.h"

struct page;
struct zone;

extern "C" {
void fx_vmstat_reset(const unsigned long *managed, unsigned int ncpus);
struct page *fx_map_page(unsigned int i, int z);
void fx_page_set(struct page *page, unsigned long flag_bits, int refcount, int mapcount,
		 unsigned long mapping, unsigned long index, unsigned long memcg);
void fx_make_compound(unsigned int i, unsigned int order, int compound_mapcount);
unsigned long fx_sizeof_page(void);
void dump_page(struct page *page, const char *reason);
void *lookup_page_ext(const struct page *page);
extern const char *migrate_reason_names[];
}

namespace {
constexpr int kNormal = 1;
constexpr unsigned long PG_locked = 1, PG_lru = 1 << 5, PG_active = 1 << 6, PG_slab = 1 << 8;
constexpr unsigned long PG_waiters = 1 << 7, PG_mlocked = 1 << 20;

std::string hex(const void *p)
{
	char b[16];
	snprintf(b, sizeof(b), "%08lx", (unsigned long)p);
	return b;
}

// The log without level markers (0x01 and the level character).
std::string plain_log()
{
	std::string out;
	const std::string &log = host_log();
	for (size_t i = 0; i < log.size(); i++) {
		if (log[i] == '\001' && i + 1 < log.size()) {
			i++;
			continue;
		}
		out += log[i];
	}
	return out;
}

class PageDump : public ::testing::Test {
protected:
	void SetUp() override
	{
		unsigned long managed[4] = {0, 4096, 0, 0};
		fx_vmstat_reset(managed, 1);
		host_log_clear();
	}
};

TEST_F(PageDump, OrdinaryPageWithFlagsNamesThemInTableOrder)
{
	struct page *page = fx_map_page(5, kNormal);
	fx_page_set(page, PG_lru | PG_active, 2, 0, 0xc1234560, 0x42, 0);
	dump_page(page, "nonzero mapcount");
	const std::string log = plain_log();
	EXPECT_NE(log.find("page:" + hex(page) +
			   " count:2 mapcount:1 mapping:c1234560 index:0x42\n"),
		  std::string::npos)
		<< log;
	// The zone bits (Normal: bit 30) are shown in the word but not named.
	EXPECT_NE(log.find("flags: 0x40000060(lru|active)\n"), std::string::npos) << log;
	// Nine words: a line of eight, then one.
	EXPECT_NE(log.find("raw: 40000060 00000000 00000000 c1234560 00000042 00000000 00000000 00000002\n"
			   "raw: 00000000\n"),
		  std::string::npos)
		<< log;
	EXPECT_NE(log.find("page dumped because: nonzero mapcount\n"), std::string::npos);
	EXPECT_EQ(log.find("mem_cgroup"), std::string::npos);
}

TEST_F(PageDump, FlagTableOrderAndNoReason)
{
	struct page *page = fx_map_page(6, 0);
	fx_page_set(page, PG_locked | PG_waiters | PG_mlocked, 1, -1, 0, 0, 0xc0ffee00);
	dump_page(page, nullptr);
	const std::string log = plain_log();
	EXPECT_NE(log.find("count:1 mapcount:0 mapping:00000000 index:0x0\n"), std::string::npos) << log;
	EXPECT_NE(log.find("flags: 0x100081(locked|waiters|mlocked)\n"), std::string::npos) << log;
	EXPECT_EQ(log.find("page dumped because"), std::string::npos);
	EXPECT_NE(log.find("page->mem_cgroup:c0ffee00\n"), std::string::npos) << log;
}

TEST_F(PageDump, SlabPageShowsMapcountZero)
{
	struct page *page = fx_map_page(7, kNormal);
	fx_page_set(page, PG_slab, 1, 0x7fff, 0, 0, 0);
	dump_page(page, "slab");
	EXPECT_NE(plain_log().find(" count:1 mapcount:0 "), std::string::npos) << plain_log();
}

TEST_F(PageDump, CompoundTailShowsHeadIndexPlusDistanceAndCompoundMapcount)
{
	for (unsigned i = 16; i < 20; i++)
		fx_map_page(i, kNormal);
	struct page *head = fx_map_page(16, kNormal);
	fx_page_set(head, 0, 1, -1, 0xc0001001, 0x100, 0); // anonymous
	fx_make_compound(16, 2, 2);                         // mapped 3 times as a whole
	struct page *tail = (struct page *)((char *)head + 3 * fx_sizeof_page());
	dump_page(tail, nullptr);
	const std::string log = plain_log();
	// The tail's own mapcount (-1 + 1) plus the whole-block mappings (2 + 1).
	EXPECT_NE(log.find("count:0 mapcount:3 mapping:00000000 index:0x103 compound_mapcount: 3\n"),
		  std::string::npos)
		<< log;
	host_log_clear();
	dump_page(head, nullptr);
	EXPECT_NE(plain_log().find(" compound_mapcount: 3\n"), std::string::npos) << plain_log();
	EXPECT_NE(plain_log().find("(head)"), std::string::npos) << plain_log();
}

TEST_F(PageDump, PoisonedDescriptorIsNotInterpreted)
{
	struct page *page = fx_map_page(9, 0);
	memset(page, 0xff, fx_sizeof_page());
	dump_page(page, "poisoned");
	const std::string log = plain_log();
	EXPECT_NE(log.find("page:" + hex(page) + " is uninitialized and poisoned\n"), std::string::npos)
		<< log;
	EXPECT_EQ(log.find("count:"), std::string::npos);
	EXPECT_EQ(log.find("flags:"), std::string::npos);
	EXPECT_NE(log.find("raw: ffffffff ffffffff"), std::string::npos);
	EXPECT_NE(log.find("page dumped because: poisoned\n"), std::string::npos);
	EXPECT_EQ(log.find("mem_cgroup"), std::string::npos);
}

TEST_F(PageDump, NoPageExtensionsAndReasonNames)
{
	EXPECT_EQ(lookup_page_ext(fx_map_page(0, 0)), nullptr);
	EXPECT_EQ(lookup_page_ext(fx_map_page(4095, kNormal)), nullptr);
	const char *want[] = {"compaction", "memory_failure", "memory_hotplug", "syscall_or_cpuset",
			      "mempolicy_mbind", "numa_misplaced", "cma"};
	for (int i = 0; i < 7; i++)
		EXPECT_STREQ(migrate_reason_names[i], want[i]);
}
} // namespace
