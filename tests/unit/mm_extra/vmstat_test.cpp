// Memory statistics: the threshold formula, the fold rules on a CPU's
// deltas, refresh and dead-CPU folds, drift marks, events and the names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

struct zone;
struct page;
struct pglist_data;

extern "C" {
void fx_vmstat_reset(const unsigned long *managed, unsigned int ncpus);
void fx_set_cpu(unsigned int cpu);
struct zone *fx_zone(int z);
struct pglist_data *fx_node(void);
void fx_set_watermarks(int z, unsigned long min, unsigned long low, unsigned long high);
unsigned long fx_drift_mark(int z);
int fx_zone_threshold(unsigned int cpu, int z);
void fx_set_zone_threshold(unsigned int cpu, int z, int t);
int fx_node_threshold(unsigned int cpu);
void fx_set_node_threshold(unsigned int cpu, int t);
int fx_zone_delta(unsigned int cpu, int z, int item);
int fx_node_delta(unsigned int cpu, int item);
long fx_zone_raw(int z, int item);
long fx_node_raw(int item);
long fx_global_zone_raw(int item);
long fx_global_node_raw(int item);
void fx_page_in_zone(struct page *page, int z);
unsigned long fx_sizeof_page(void);
unsigned long fx_event(unsigned int cpu, int item);
void fx_count_event(int item, long delta);
void fx_count_zid_alloc(int zid, long delta);

void __mod_zone_page_state(struct zone *zone, int item, long delta);
void __inc_zone_state(struct zone *zone, int item);
void __dec_zone_state(struct zone *zone, int item);
void mod_zone_page_state(struct zone *zone, int item, long delta);
void inc_zone_page_state(struct page *page, int item);
void dec_zone_page_state(struct page *page, int item);
void __mod_node_page_state(struct pglist_data *pgdat, int item, long delta);
void __inc_node_page_state(struct page *page, int item);
void __dec_node_page_state(struct page *page, int item);
unsigned long zone_page_state(struct zone *zone, int item);
unsigned long zone_page_state_snapshot(struct zone *zone, int item);
unsigned long node_page_state(struct pglist_data *pgdat, int item);
int refresh_cpu_vm_stats(void);
void cpu_vm_stats_fold(int cpu);
void refresh_zone_stat_thresholds(void);
void set_pgdat_percpu_threshold(struct pglist_data *pgdat, int (*calc)(struct zone *));
int calculate_normal_threshold(struct zone *zone);
int calculate_pressure_threshold(struct zone *zone);
void all_vm_events(unsigned long *ret);
void vm_events_fold_cpu(int cpu);
extern const char *const vmstat_text[];
}

namespace {
constexpr int kDMA = 0, kNormal = 1, kHigh = 2;
constexpr int NR_FREE_PAGES = 0, NR_ZONE_ACTIVE_ANON = 2, NR_MLOCK = 7, NR_FREE_CMA_PAGES = 12;
constexpr int NR_FILE_PAGES = 14, NR_SHMEM = 18;
constexpr int PGALLOC_DMA = 4, PGALLOC_HIGH = 6, PGFREE = 16, PGFAULT = 20, SWAP_RA_HIT = 77;
constexpr unsigned long kMiB = 256; // pages

// A page descriptor of a given zone, in storage of the kernel's size.
struct test_page {
	std::vector<unsigned char> bytes;
	explicit test_page(int z) : bytes(fx_sizeof_page())
	{
		fx_page_in_zone(get(), z);
	}
	struct page *get() { return (struct page *)bytes.data(); }
};

void reset(std::initializer_list<unsigned long> managed_mib, unsigned int ncpus)
{
	unsigned long managed[4] = {};
	int i = 0;
	for (unsigned long m : managed_mib)
		managed[i++] = m * kMiB;
	fx_vmstat_reset(managed, ncpus);
}

TEST(VmstatThreshold, NormalThresholdRows)
{
	const struct {
		unsigned long zone_mib;
		unsigned int cpus;
		int want;
	} rows[] = {
		{900, 1, 8},      // mem 7, fls 3: 2 x 1 x 4
		{900, 4, 24},     // fls(4) 3: 2 x 3 x 4
		{2048, 8, 48},    // mem 16, fls 5: 2 x 4 x 6
		{127, 1, 2},      // under 128 MiB: mem 0, 2 x 1 x 1
		{128, 2, 8},      // mem 1: 2 x 2 x 2
		{1UL << 21, 8, 125}, // 2 TiB would give 2 x 4 x 15 = 120; one step more caps
		{1UL << 22, 8, 125},
	};
	for (auto &r : rows) {
		reset({0, r.zone_mib}, r.cpus);
		EXPECT_EQ(calculate_normal_threshold(fx_zone(kNormal)), r.want)
			<< r.zone_mib << " MiB, " << r.cpus << " CPUs";
	}
}

TEST(VmstatThreshold, DriftMarkWhenAllCpusCouldHideTheMinWatermark)
{
	const struct {
		unsigned long gap;
		unsigned long want_mark;
	} rows[] = {
		{95, 1200 + 96}, // 4 CPUs x threshold 24 = 96 > 95
		{96, 0},         // equal: tolerated, the mark keeps its value
		{200, 0},
	};
	for (auto &r : rows) {
		reset({0, 900}, 4);
		fx_set_watermarks(kNormal, 1000, 1000 + r.gap, 1200);
		refresh_zone_stat_thresholds();
		EXPECT_EQ(fx_drift_mark(kNormal), r.want_mark) << "gap " << r.gap;
	}
}

TEST(VmstatThreshold, NodeUsesTheLargestZoneThresholdAndOfflineCpusAreLeft)
{
	reset({16, 900, 2048}, 2);
	fx_set_node_threshold(3, 77); // offline CPU: untouched
	fx_set_zone_threshold(3, kNormal, 77);
	refresh_zone_stat_thresholds();
	// 16 MiB: 2 x 2 x 1 = 4; 900 MiB: 2 x 2 x 4 = 16; 2 GiB: mem 16, 2 x 2 x 6 = 24.
	EXPECT_EQ(fx_zone_threshold(0, kDMA), 4);
	EXPECT_EQ(fx_zone_threshold(1, kNormal), 16);
	EXPECT_EQ(fx_zone_threshold(1, kHigh), 24);
	EXPECT_EQ(fx_node_threshold(0), 24);
	EXPECT_EQ(fx_node_threshold(1), 24);
	EXPECT_EQ(fx_node_threshold(3), 77);
	EXPECT_EQ(fx_zone_threshold(3, kNormal), 77);
}

TEST(VmstatThreshold, PressureThresholdOnZonesWithADriftMark)
{
	reset({16, 900, 900}, 4);
	fx_set_watermarks(kDMA, 10, 12, 14);        // gap 2 / 4 CPUs: at least 1
	fx_set_watermarks(kNormal, 1000, 1100, 1200); // gap 100 / 4 = 25
	fx_set_watermarks(kHigh, 0, 4000, 5000);     // gap 4000 / 4 = 1000: at most 125
	EXPECT_EQ(calculate_pressure_threshold(fx_zone(kDMA)), 1);
	EXPECT_EQ(calculate_pressure_threshold(fx_zone(kNormal)), 25);
	EXPECT_EQ(calculate_pressure_threshold(fx_zone(kHigh)), 125);

	refresh_zone_stat_thresholds(); // marks DMA (4 x 6 > 2) only
	ASSERT_NE(fx_drift_mark(kDMA), 0u);
	ASSERT_EQ(fx_drift_mark(kNormal), 0u);
	set_pgdat_percpu_threshold(fx_node(), calculate_pressure_threshold);
	for (unsigned cpu = 0; cpu < 4; cpu++) {
		EXPECT_EQ(fx_zone_threshold(cpu, kDMA), 1);
		EXPECT_EQ(fx_zone_threshold(cpu, kNormal), 24);
	}
	set_pgdat_percpu_threshold(fx_node(), calculate_normal_threshold);
	EXPECT_EQ(fx_zone_threshold(2, kDMA), 6);
}

class VmstatFold : public ::testing::Test {
protected:
	void SetUp() override
	{
		reset({16, 900}, 4);
		for (unsigned cpu = 0; cpu < 4; cpu++) {
			fx_set_zone_threshold(cpu, kNormal, 8);
			fx_set_node_threshold(cpu, 8);
		}
	}
};

TEST_F(VmstatFold, IncrementOverstepsByHalfAThreshold)
{
	struct zone *z = fx_zone(kNormal);
	for (int i = 0; i < 8; i++)
		__inc_zone_state(z, NR_ZONE_ACTIVE_ANON);
	EXPECT_EQ(fx_zone_raw(kNormal, NR_ZONE_ACTIVE_ANON), 0);
	EXPECT_EQ(fx_zone_delta(0, kNormal, NR_ZONE_ACTIVE_ANON), 8);
	__inc_zone_state(z, NR_ZONE_ACTIVE_ANON);
	EXPECT_EQ(fx_zone_raw(kNormal, NR_ZONE_ACTIVE_ANON), 13);
	EXPECT_EQ(fx_global_zone_raw(NR_ZONE_ACTIVE_ANON), 13);
	EXPECT_EQ(fx_zone_delta(0, kNormal, NR_ZONE_ACTIVE_ANON), -4);
	// The next fold comes 12 steps later (from -4 past +8): 1.5 thresholds.
	for (int i = 0; i < 12; i++)
		__inc_zone_state(z, NR_ZONE_ACTIVE_ANON);
	EXPECT_EQ(fx_zone_raw(kNormal, NR_ZONE_ACTIVE_ANON), 13);
	__inc_zone_state(z, NR_ZONE_ACTIVE_ANON);
	EXPECT_EQ(fx_zone_raw(kNormal, NR_ZONE_ACTIVE_ANON), 26);
	EXPECT_EQ(fx_zone_raw(kNormal, NR_ZONE_ACTIVE_ANON) + fx_zone_delta(0, kNormal, NR_ZONE_ACTIVE_ANON), 22);
}

TEST_F(VmstatFold, DecrementOverstepsTheOtherWay)
{
	struct zone *z = fx_zone(kNormal);
	for (int i = 0; i < 9; i++)
		__dec_zone_state(z, NR_MLOCK);
	EXPECT_EQ(fx_zone_raw(kNormal, NR_MLOCK), -13);
	EXPECT_EQ(fx_zone_delta(0, kNormal, NR_MLOCK), 4);
	EXPECT_EQ(zone_page_state(z, NR_MLOCK), 0u); // negative reads as 0
	EXPECT_EQ(zone_page_state_snapshot(z, NR_MLOCK), 0u);
}

TEST_F(VmstatFold, ModFoldsTheWholeDeltaPastTheThreshold)
{
	struct zone *z = fx_zone(kNormal);
	const struct {
		long delta;
		long want_zone, want_diff;
	} steps[] = {
		{8, 0, 8},    // at the threshold: kept
		{1, 9, 0},    // past it: all 9 folded
		{-8, 9, -8},
		{-1, 0, 0},   // -9 folded
		{100, 100, 0}, // one large change folds at once
		{-3, 100, -3},
	};
	for (auto &s : steps) {
		__mod_zone_page_state(z, NR_FREE_PAGES, s.delta);
		EXPECT_EQ(fx_zone_raw(kNormal, NR_FREE_PAGES), s.want_zone) << s.delta;
		EXPECT_EQ(fx_zone_delta(0, kNormal, NR_FREE_PAGES), s.want_diff) << s.delta;
	}
	EXPECT_EQ(fx_global_zone_raw(NR_FREE_PAGES), 100);
	EXPECT_EQ(zone_page_state_snapshot(z, NR_FREE_PAGES), 97u);
}

TEST_F(VmstatFold, ThresholdZeroFoldsEveryUpdate)
{
	fx_set_zone_threshold(0, kNormal, 0);
	struct zone *z = fx_zone(kNormal);
	mod_zone_page_state(z, NR_FREE_CMA_PAGES, 1);
	EXPECT_EQ(fx_zone_raw(kNormal, NR_FREE_CMA_PAGES), 1);
	__inc_zone_state(z, NR_FREE_CMA_PAGES); // overstep of 0
	EXPECT_EQ(fx_zone_raw(kNormal, NR_FREE_CMA_PAGES), 2);
	EXPECT_EQ(fx_zone_delta(0, kNormal, NR_FREE_CMA_PAGES), 0);
}

TEST_F(VmstatFold, PageFormsUseThePagesZoneAndNode)
{
	test_page normal(kNormal), dma(kDMA);
	fx_set_zone_threshold(0, kDMA, 0);
	inc_zone_page_state(dma.get(), NR_MLOCK);
	inc_zone_page_state(normal.get(), NR_MLOCK);
	EXPECT_EQ(fx_zone_raw(kDMA, NR_MLOCK), 1);
	EXPECT_EQ(fx_zone_delta(0, kNormal, NR_MLOCK), 1);
	dec_zone_page_state(normal.get(), NR_MLOCK);
	EXPECT_EQ(fx_zone_delta(0, kNormal, NR_MLOCK), 0);

	for (int i = 0; i < 9; i++)
		__inc_node_page_state(normal.get(), NR_FILE_PAGES);
	EXPECT_EQ(fx_node_raw(NR_FILE_PAGES), 13);
	EXPECT_EQ(fx_global_node_raw(NR_FILE_PAGES), 13);
	EXPECT_EQ(fx_node_delta(0, NR_FILE_PAGES), -4);
	__dec_node_page_state(dma.get(), NR_FILE_PAGES);
	EXPECT_EQ(fx_node_delta(0, NR_FILE_PAGES), -5);
	__mod_node_page_state(fx_node(), NR_SHMEM, -20);
	EXPECT_EQ(fx_node_raw(NR_SHMEM), -20);
	EXPECT_EQ(node_page_state(fx_node(), NR_SHMEM), 0u);
}

TEST_F(VmstatFold, RefreshFoldsOnlyTheRunningCpu)
{
	struct zone *z = fx_zone(kNormal);
	fx_set_cpu(1);
	__mod_zone_page_state(z, NR_FREE_PAGES, 5);
	__mod_zone_page_state(z, NR_MLOCK, -2);
	__mod_node_page_state(fx_node(), NR_SHMEM, 3);
	fx_set_cpu(2);
	__mod_zone_page_state(z, NR_FREE_PAGES, 7);
	EXPECT_EQ(fx_zone_delta(0, kNormal, NR_FREE_PAGES), 0);
	EXPECT_EQ(zone_page_state_snapshot(z, NR_FREE_PAGES), 12u);
	EXPECT_EQ(zone_page_state(z, NR_FREE_PAGES), 0u);

	fx_set_cpu(1);
	EXPECT_EQ(refresh_cpu_vm_stats(), 3); // two zone items and one node item
	EXPECT_EQ(fx_zone_raw(kNormal, NR_FREE_PAGES), 5);
	EXPECT_EQ(fx_zone_raw(kNormal, NR_MLOCK), -2);
	EXPECT_EQ(fx_global_zone_raw(NR_MLOCK), -2);
	EXPECT_EQ(fx_global_node_raw(NR_SHMEM), 3);
	EXPECT_EQ(fx_zone_delta(1, kNormal, NR_FREE_PAGES), 0);
	EXPECT_EQ(fx_zone_delta(2, kNormal, NR_FREE_PAGES), 7);
	EXPECT_EQ(refresh_cpu_vm_stats(), 0); // nothing left on CPU 1

	fx_set_cpu(0);
	cpu_vm_stats_fold(2); // CPU 2 died
	EXPECT_EQ(fx_zone_raw(kNormal, NR_FREE_PAGES), 12);
	EXPECT_EQ(fx_global_zone_raw(NR_FREE_PAGES), 12);
	EXPECT_EQ(fx_zone_delta(2, kNormal, NR_FREE_PAGES), 0);
}

TEST(VmstatEvents, PerCpuSumsFoldAndZoneRuns)
{
	reset({16, 900}, 2);
	fx_count_event(PGFAULT, 3);
	fx_set_cpu(1);
	fx_count_event(PGFAULT, 4);
	fx_count_zid_alloc(kHigh, 2);
	fx_set_cpu(3); // not online: counted, but not summed
	fx_count_event(PGFAULT, 100);
	fx_count_event(SWAP_RA_HIT, 1);

	unsigned long ev[78];
	all_vm_events(ev);
	EXPECT_EQ(ev[PGFAULT], 7u);
	EXPECT_EQ(ev[PGALLOC_HIGH], 2u);
	EXPECT_EQ(ev[PGALLOC_DMA], 0u);
	EXPECT_EQ(ev[SWAP_RA_HIT], 0u);

	fx_set_cpu(0);
	vm_events_fold_cpu(3);
	EXPECT_EQ(fx_event(3, PGFAULT), 0u);
	EXPECT_EQ(fx_event(0, PGFAULT), 103u);
	all_vm_events(ev);
	EXPECT_EQ(ev[PGFAULT], 107u);
	EXPECT_EQ(ev[SWAP_RA_HIT], 1u);
	EXPECT_EQ(ev[PGFREE], 0u);
}

TEST(VmstatNames, TableOrder)
{
	const struct {
		int index;
		const char *name;
	} rows[] = {
		{0, "nr_free_pages"},        {8, "nr_page_table_pages"},
		{12, "nr_free_cma"},         {13, "nr_inactive_anon"},
		{25, "nr_anon_pages"},       {34, "nr_anon_transparent_hugepages"},
		{39, "nr_written"},          {40, ""},
		{41, "nr_dirty_threshold"},  {42, "nr_dirty_background_threshold"},
		{43, "pgpgin"},              {43 + PGFAULT, "pgfault"},
		{43 + 41, "compact_migrate_scanned"}, {43 + 47, "compact_daemon_wake"},
		{119, "swap_ra"},            {120, "swap_ra_hit"},
	};
	for (auto &r : rows)
		EXPECT_STREQ(vmstat_text[r.index], r.name) << r.index;
}
} // namespace
