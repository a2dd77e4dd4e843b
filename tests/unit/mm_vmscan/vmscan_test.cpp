// Reclaim policy: how a priority's scan is split between the lists, when an
// active list is aged, and list sizes limited to the zones a request may
// reclaim from.
#include <gtest/gtest.h>

extern "C" {
void vmscan_test_node(const unsigned long dma[4], const unsigned long normal[4],
		      unsigned long free_pages, unsigned long high_wmark, long swap_pages);
void vmscan_test_recent(unsigned long scanned_anon, unsigned long rotated_anon,
			unsigned long scanned_file, unsigned long rotated_file);
void vmscan_test_recent_get(unsigned long out[4]);
void vmscan_test_refaults(unsigned long activations, bool snapshot);
void vmscan_test_swappiness(int swappiness);
void vmscan_test_scan_count(int priority, int reclaim_idx, bool may_swap, unsigned long nr[4],
			    unsigned long *lru_pages);
bool vmscan_test_inactive_is_low(bool file, int reclaim_idx);
unsigned long vmscan_test_lru_size(int lru, int zone_idx);
}

namespace {

enum { INACTIVE_ANON, ACTIVE_ANON, INACTIVE_FILE, ACTIVE_FILE };
const unsigned long none[4] = {0, 0, 0, 0};

// Lists in zone Normal only: anonymous 4000 + 4000, file 1000 inactive and
// 4000 active (so the file inactive list is low and rule 5 does not pick
// SCAN_FILE), plenty free (no cache trap), swap present.
void fract_node(long swap = 1000)
{
	const unsigned long normal[4] = {4000, 4000, 1000, 4000};

	vmscan_test_node(none, normal, 100000, 100, swap);
	vmscan_test_refaults(0, true);
}

TEST(ScanCount, SwappinessSixtyWeighs60And140Of201)
{
	unsigned long nr[4], lru_pages;

	fract_node();
	vmscan_test_scan_count(2, 3, true, nr, &lru_pages);
	// Priority 2: sizes >> 2 are 1000, 1000, 250, 1000; then x 60/201 or x 140/201.
	EXPECT_EQ(nr[INACTIVE_ANON], 1000u * 60 / 201);
	EXPECT_EQ(nr[ACTIVE_ANON], 1000u * 60 / 201);
	EXPECT_EQ(nr[INACTIVE_FILE], 250u * 140 / 201);
	EXPECT_EQ(nr[ACTIVE_FILE], 1000u * 140 / 201);
	EXPECT_EQ(lru_pages, 13000u);
}

TEST(ScanCount, RecentRotationsShiftTheSplitAndOldHistoryIsHalved)
{
	unsigned long nr[4], lru_pages, recent[4];

	fract_node();
	// 3000 scanned anonymous pages exceed a quarter of 8000: halved to 1500/499.
	// ap = 60 * 1501 / 500 = 180; fp = 140 * 1 / 1 = 140; denominator 321.
	vmscan_test_recent(3000, 999, 0, 0);
	vmscan_test_scan_count(2, 3, true, nr, &lru_pages);
	vmscan_test_recent_get(recent);
	EXPECT_EQ(recent[0], 1500u);
	EXPECT_EQ(recent[1], 499u);
	EXPECT_EQ(nr[INACTIVE_ANON], 1000u * 180 / 321);
	EXPECT_EQ(nr[ACTIVE_FILE], 1000u * 140 / 321);

	// File pages that keep being referenced (rotated) lose scan share.
	fract_node();
	vmscan_test_recent(0, 0, 1000, 999);
	vmscan_test_scan_count(2, 3, true, nr, &lru_pages);
	// fp = 140 * 1001 / 1000 = 140; 1000 of 5000 file pages is not over a quarter.
	EXPECT_EQ(nr[ACTIVE_FILE], 1000u * 140 / 201);
}

TEST(ScanCount, BalanceModes)
{
	unsigned long nr[4], lru_pages;

	// No swap: only the file lists, and only they count in lru_pages.
	fract_node(0);
	vmscan_test_scan_count(2, 3, true, nr, &lru_pages);
	EXPECT_EQ(nr[INACTIVE_ANON], 0u);
	EXPECT_EQ(nr[ACTIVE_ANON], 0u);
	EXPECT_EQ(nr[INACTIVE_FILE], 250u);
	EXPECT_EQ(nr[ACTIVE_FILE], 1000u);
	EXPECT_EQ(lru_pages, 5000u);

	// may_swap clear: the same, even with swap.
	fract_node();
	vmscan_test_scan_count(2, 3, false, nr, &lru_pages);
	EXPECT_EQ(nr[INACTIVE_ANON], 0u);
	EXPECT_EQ(nr[INACTIVE_FILE], 250u);

	// Priority 0 with swappiness: every list whole.
	fract_node();
	vmscan_test_scan_count(0, 3, true, nr, &lru_pages);
	EXPECT_EQ(nr[INACTIVE_ANON], 4000u);
	EXPECT_EQ(nr[INACTIVE_FILE], 1000u);

	// Priority 0 with swappiness 0 is no SCAN_EQUAL: anonymous lists weigh 0.
	fract_node();
	vmscan_test_swappiness(0);
	vmscan_test_scan_count(0, 3, true, nr, &lru_pages);
	EXPECT_EQ(nr[INACTIVE_ANON], 0u);
	EXPECT_EQ(nr[ACTIVE_FILE], 4000u * 200 / 201);

	// A file inactive list that is not low and large enough: file only.
	const unsigned long big_file[4] = {4000, 4000, 8000, 4000};
	vmscan_test_node(none, big_file, 100000, 100, 1000);
	vmscan_test_refaults(0, true);
	vmscan_test_scan_count(2, 3, true, nr, &lru_pages);
	EXPECT_EQ(nr[INACTIVE_ANON], 0u);
	EXPECT_EQ(nr[INACTIVE_FILE], 2000u);
	EXPECT_EQ(lru_pages, 12000u);

	// The cache trap: file + free at or below the high watermarks turns to anonymous pages.
	const unsigned long small_file[4] = {4000, 4000, 100, 100};
	vmscan_test_node(none, small_file, 50, 150, 1000);
	vmscan_test_refaults(0, true);
	vmscan_test_scan_count(2, 3, true, nr, &lru_pages);
	EXPECT_EQ(nr[INACTIVE_ANON], 1000u);
	EXPECT_EQ(nr[INACTIVE_FILE], 0u);
	EXPECT_EQ(lru_pages, 8000u);
}

TEST(ScanCount, SmallListsWaitForLowerPriorities)
{
	unsigned long nr[4], lru_pages;
	const unsigned long normal[4] = {0, 0, 4095, 0};

	vmscan_test_node(none, normal, 100000, 100, 0);
	vmscan_test_refaults(0, true);
	vmscan_test_scan_count(12, 3, true, nr, &lru_pages);
	EXPECT_EQ(nr[INACTIVE_FILE], 0u);
	vmscan_test_scan_count(11, 3, true, nr, &lru_pages);
	EXPECT_EQ(nr[INACTIVE_FILE], 1u);
}

TEST(LruSize, LimitedToTheReclaimableZones)
{
	const unsigned long dma[4] = {10, 20, 30, 40};
	const unsigned long normal[4] = {1, 2, 3, 4};

	vmscan_test_node(dma, normal, 0, 0, 0);
	EXPECT_EQ(vmscan_test_lru_size(INACTIVE_FILE, 3), 33u);
	EXPECT_EQ(vmscan_test_lru_size(INACTIVE_FILE, 1), 33u);
	EXPECT_EQ(vmscan_test_lru_size(INACTIVE_FILE, 0), 30u);
	EXPECT_EQ(vmscan_test_lru_size(ACTIVE_FILE, 0), 40u);
}

TEST(InactiveIsLow, RatioFromTheSizeInGiB)
{
	const struct {
		unsigned long inactive, active;
		bool file, swap, low;
	} cases[] = {
		{100, 101, true, false, true},      // under 1 GiB: ratio 1
		{100, 100, true, false, false},
		{100, 100000, false, false, false}, // anonymous without swap: never low
		{100, 101, false, true, true},
		{60000, 210000, true, false, true}, // 1 GiB: ratio 3, 180000 < 210000
		{70000, 200000, true, false, false},// 210000 is not below 200000
		{0, 0, true, false, false},
	};
	for (const auto &c : cases) {
		unsigned long normal[4] = {0, 0, 0, 0};
		normal[c.file ? INACTIVE_FILE : INACTIVE_ANON] = c.inactive;
		normal[c.file ? ACTIVE_FILE : ACTIVE_ANON] = c.active;
		vmscan_test_node(none, normal, 0, 0, c.swap ? 1000 : 0);
		vmscan_test_refaults(0, true);
		EXPECT_EQ(vmscan_test_inactive_is_low(c.file, 3), c.low)
			<< c.inactive << "/" << c.active << (c.file ? " file" : " anon");
	}
}

TEST(InactiveIsLow, RefaultSinceTheSnapshotEndsFileProtection)
{
	const unsigned long normal[4] = {0, 0, 100000, 1};

	vmscan_test_node(none, normal, 0, 0, 0);
	vmscan_test_refaults(5, true);
	EXPECT_FALSE(vmscan_test_inactive_is_low(true, 3));
	vmscan_test_refaults(6, false); // one activation by refault since the snapshot
	EXPECT_TRUE(vmscan_test_inactive_is_low(true, 3));
	vmscan_test_refaults(6, true); // the next request's snapshot restores it
	EXPECT_FALSE(vmscan_test_inactive_is_low(true, 3));
}

} // namespace
