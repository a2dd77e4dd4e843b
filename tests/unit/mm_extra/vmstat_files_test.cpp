// The statistics files' text over the real allocator's zone: buddyinfo,
// pagetypeinfo, zoneinfo (empty zones included), vmstat lines, and the
// unusable and fragmentation indices with their printed form.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

struct seq_operations;
struct zone;

extern "C" {
void fx_zone_reset(bool all_free);
struct zone *fx_normal(void);
void fx_free_range(unsigned long pfn, unsigned long n);
void fx_name_zones(void);
void fx_set_watermarks(unsigned long min, unsigned long low, unsigned long high);
void fx_count_events(int item, long n);
long fx_seq_read(const struct seq_operations *op, long long pos, char *buf, size_t size);
int fragmentation_index(struct zone *zone, unsigned int order);
extern const struct seq_operations fragmentation_op, pagetypeinfo_op, vmstat_op, zoneinfo_op,
	unusable_op, extfrag_op;
}

namespace {
constexpr unsigned long B = 0x40000;

std::string read_file(const struct seq_operations *op, long long pos = 0)
{
	std::vector<char> buf(1 << 16);
	long n = fx_seq_read(op, pos, buf.data(), buf.size());
	EXPECT_GE(n, 0);
	return std::string(buf.data(), n > 0 ? n : 0);
}

std::vector<std::string> lines(const std::string &s)
{
	std::vector<std::string> out;
	std::istringstream in(s);
	for (std::string l; std::getline(in, l);)
		out.push_back(l);
	return out;
}

// 1024 free order-0 pages that cannot merge: every other frame of 2048.
void sparse_free_zone()
{
	fx_zone_reset(false);
	fx_name_zones();
	for (unsigned long i = 0; i < 2048; i += 2)
		fx_free_range(B + i, 1);
}

TEST(VmstatFiles, BuddyinfoOfTwoMaxOrderBlocks)
{
	fx_zone_reset(true);
	fx_name_zones();
	EXPECT_EQ(read_file(&fragmentation_op),
		  "Node 0, zone   Normal      0      0      0      0      0      0      0      0      0"
		  "      0      0      2 \n");
}

TEST(VmstatFiles, PagetypeinfoCountsListsAndPageblocks)
{
	fx_zone_reset(true);
	fx_name_zones();
	auto l = lines(read_file(&pagetypeinfo_op));
	ASSERT_GE(l.size(), 13u);
	EXPECT_EQ(l[0], "Page block order: 9");
	EXPECT_EQ(l[1], "Pages per block:  512");
	EXPECT_EQ(l[2], "");
	// The 42-character title padded to 43, a blank, then "%6d " per order.
	EXPECT_EQ(l[3], "Free pages count per migrate type at order       0      1      2      3      4"
			"      5      6      7      8      9     10     11 ");
	EXPECT_EQ(l[4], "Node    0, zone   Normal, type    Unmovable      0      0      0      0"
			"      0      0      0      0      0      0      0      0 ");
	EXPECT_EQ(l[5], "Node    0, zone   Normal, type      Movable      0      0      0      0"
			"      0      0      0      0      0      0      0      2 ");
	EXPECT_EQ(l[9], "Node    0, zone   Normal, type      Isolate      0      0      0      0"
			"      0      0      0      0      0      0      0      0 ");
	EXPECT_EQ(l[10], "");
	EXPECT_EQ(l[11], "Number of blocks type     Unmovable      Movable  Reclaimable   HighAtomic"
			 "          CMA      Isolate ");
	EXPECT_EQ(l[12], "Node 0, zone   Normal            0            8            0            0"
			 "            0            0 ");
}

TEST(VmstatFiles, ZoneinfoShowsEmptyZonesBriefly)
{
	fx_zone_reset(true);
	fx_name_zones();
	fx_set_watermarks(10, 12, 14);
	const std::string text = read_file(&zoneinfo_op);
	// The empty Movable zone: sizes, watermarks and protection, nothing more.
	const std::string movable = "Node 0, zone  Movable\n"
				    "  pages free     0\n"
				    "        min      0\n"
				    "        low      0\n"
				    "        high     0\n"
				    "        spanned  0\n"
				    "        present  0\n"
				    "        managed  0\n"
				    "        protection: (0, 0, 0, 0)\n";
	ASSERT_GE(text.size(), movable.size());
	EXPECT_EQ(text.substr(text.size() - movable.size()), movable) << text;
	EXPECT_EQ(text.rfind("Node 0, zone      DMA\n  pages free     0\n", 0), 0u) << text;

	// The Normal zone, the first populated one, carries the node's counters.
	size_t normal = text.find("Node 0, zone   Normal\n  per-node stats\n      nr_inactive_anon 0\n");
	ASSERT_NE(normal, std::string::npos) << text;
	EXPECT_NE(text.find("      nr_written   0\n  pages free     4096\n        min      10\n"
			    "        low      12\n        high     14\n        spanned  4096\n"
			    "        present  4096\n        managed  4096\n"
			    "        protection: (0, 0, 7, 7)\n      nr_free_pages 4096\n"),
		  std::string::npos)
		<< text;
	EXPECT_EQ(text.find("nr_indirectly"), std::string::npos);
	EXPECT_NE(text.find("      nr_free_cma  0\n  pagesets\n    cpu: 0\n              count: 0\n"
			    "              high:  0\n              batch: 1\n  vm stats threshold: 0\n"
			    "  node_unreclaimable:  0\n  start_pfn:           262144\n"),
		  std::string::npos)
		<< text;
}

TEST(VmstatFiles, VmstatLinesInTableOrder)
{
	fx_zone_reset(true);
	fx_count_events(0, 7);   // pgpgin: 512-byte units, shown halved
	fx_count_events(20, 5);  // pgfault
	auto l = lines(read_file(&vmstat_op));
	ASSERT_EQ(l.size(), 120u);
	EXPECT_EQ(l[0], "nr_free_pages 4096");
	EXPECT_EQ(l[40], "nr_dirty_threshold 0");
	EXPECT_EQ(l[42], "pgpgin 3");
	EXPECT_EQ(l[42 + 20], "pgfault 5");
	EXPECT_EQ(l[119], "swap_ra_hit 0");
	EXPECT_EQ(read_file(&vmstat_op, 121), "");
	EXPECT_EQ(read_file(&vmstat_op, 120), "swap_ra_hit 0\n");
}

TEST(VmstatFiles, FragmentationOfScatteredSinglePages)
{
	sparse_free_zone();
	ASSERT_EQ(fragmentation_index(fx_normal(), 0), -1000);
	for (unsigned order = 1; order < 12; order++)
		EXPECT_EQ(fragmentation_index(fx_normal(), order),
			  1000 - (1000 + 1024000 / (1 << order)) / 1024)
			<< order;
	EXPECT_EQ(fragmentation_index(fx_normal(), 1), 500);

	EXPECT_EQ(read_file(&unusable_op),
		  "Node 0, zone   Normal 0.000 1.000 1.000 1.000 1.000 1.000 1.000 1.000 1.000 1.000 "
		  "1.000 1.000 \n");
	EXPECT_EQ(read_file(&extfrag_op),
		  "Node 0, zone   Normal -1.000 0.500 0.750 0.875 0.937 0.968 0.984 0.992 0.996 0.998 "
		  "0.999 0.999 \n");
}

TEST(VmstatFiles, FragmentationWithoutFreeMemory)
{
	fx_zone_reset(false);
	fx_name_zones();
	EXPECT_EQ(fragmentation_index(fx_normal(), 3), 0);
	EXPECT_EQ(read_file(&unusable_op).substr(0, 34), "Node 0, zone   Normal 1.000 1.000 ");
}
} // namespace
