// The CPU maps: the priority map's levels and lowest-level search, and the
// deadline heap's order under sets, changes and removals, its free CPUs
// and its search for a CPU with a later deadline.
#include <gtest/gtest.h>

#include "maps_host.h"

namespace {

TEST(CpuPri, FindsTheLowestLevelBelowTheTask)
{
	fx_maps_reset();
	fx_cpupri_set(0, 120);  // level 1: no real-time work
	fx_cpupri_set(1, 50);   // level 51
	fx_cpupri_set(2, 10);   // level 91
	fx_cpupri_set(3, 120);  // level 1
	EXPECT_EQ(fx_cpupri_level_count(1), 2);
	EXPECT_EQ(fx_cpupri_level_count(51), 1);

	unsigned long mask;
	struct Row {
		int prio;
		unsigned long allowed, found, mask;
	} rows[] = {
		{99, 0xf, 1, 0x9},  // level 2 sees only levels 0 and 1
		{99, 0x6, 0, 0},    // ... and not CPUs running real-time work
		{0, 0x6, 1, 0x2},   // level 101 sees every level below: 51 first
		{20, 0x6, 1, 0x2},  // level 81: CPU 1 (51) qualifies, CPU 2 (91) does not
		{60, 0x6, 0, 0},    // level 41: nothing below among CPUs 1 and 2
		{120, 0xf, 0, 0},   // not real-time: only level 0 lies below, empty
		{-1, 0xf, 0, 0},    // a deadline task finds nothing
	};
	for (const Row &r : rows) {
		EXPECT_EQ((unsigned long)fx_cpupri_find(r.prio, r.allowed, &mask), r.found) << r.prio;
		if (r.found)
			EXPECT_EQ(mask, r.mask) << r.prio;
	}
	EXPECT_EQ(fx_cpupri_find(0, 0x6, nullptr), 1);

	// A CPU moves: it leaves its old level; -1 unpublishes it.
	fx_cpupri_set(1, 120);
	EXPECT_EQ(fx_cpupri_level_count(51), 0);
	EXPECT_EQ(fx_cpupri_level_count(1), 3);
	fx_cpupri_set(1, -1);
	fx_cpupri_set(0, -1);
	fx_cpupri_set(3, -1);
	EXPECT_EQ(fx_cpupri_level_count(1), 0);
	EXPECT_EQ(fx_cpupri_find(99, 0xf, &mask), 0);
	fx_cpupri_set(3, 140);  // idle is level 0
	EXPECT_EQ(fx_cpupri_level_count(0), 1);
	EXPECT_EQ(fx_cpupri_find(99, 0xf, &mask), 1);
	EXPECT_EQ(mask, 0x8ul);
}

TEST(CpuDl, HeapKeepsTheLatestDeadlineAtTheRoot)
{
	fx_maps_reset();
	unsigned long long dl;
	EXPECT_EQ(fx_cpudl_max(&dl), -1);
	fx_cpudl_set(0, 100);
	fx_cpudl_set(1, 300);
	fx_cpudl_set(2, 200);
	EXPECT_EQ(fx_cpudl_max(&dl), 1);
	EXPECT_EQ(dl, 300u);
	EXPECT_TRUE(fx_cpudl_consistent());

	// A change moves a CPU up or down; a removal refills from the last slot.
	fx_cpudl_set(0, 400);
	EXPECT_EQ(fx_cpudl_max(&dl), 0);
	fx_cpudl_set(0, 50);
	EXPECT_EQ(fx_cpudl_max(&dl), 1);
	EXPECT_TRUE(fx_cpudl_consistent());
	fx_cpudl_clear(1);
	EXPECT_EQ(fx_cpudl_max(&dl), 2);
	EXPECT_EQ(dl, 200u);
	EXPECT_TRUE(fx_cpudl_consistent());
	fx_cpudl_clear(1);  // not in the heap: nothing changes
	EXPECT_EQ(fx_cpudl_max(&dl), 2);

	// Many CPUs in scrambled order, equal keys among them, then removals.
	const unsigned long long keys[] = {500, 100, 700, 700, 300, 600, 100, 200};
	for (int cpu = 0; cpu < 8; cpu++)
		fx_cpudl_set(cpu, keys[cpu]);
	EXPECT_TRUE(fx_cpudl_consistent());
	fx_cpudl_max(&dl);
	EXPECT_EQ(dl, 700u);
	for (int cpu : {2, 3, 5, 0}) {
		fx_cpudl_clear(cpu);
		EXPECT_TRUE(fx_cpudl_consistent()) << cpu;
	}
	fx_cpudl_max(&dl);
	EXPECT_EQ(dl, 300u);

	// Deadlines compare modulo 2^64: just past the wrap is later.
	fx_maps_reset();
	fx_cpudl_set(0, ~0ull - 10);
	fx_cpudl_set(1, 5);
	EXPECT_EQ(fx_cpudl_max(&dl), 1);
}

TEST(CpuDl, FindPrefersFreeCpusThenTheLatestDeadline)
{
	fx_maps_reset();
	unsigned long mask;
	fx_cpudl_set(0, 100);
	fx_cpudl_set(1, 300);
	fx_cpudl_set(2, 200);

	// No free CPU: the root (CPU 1, 300) takes an earlier deadline only.
	EXPECT_EQ(fx_cpudl_find(250, 0xf, &mask), 1);
	EXPECT_EQ(mask, 0x2ul);
	EXPECT_EQ(fx_cpudl_find(300, 0xf, &mask), 0);
	EXPECT_EQ(fx_cpudl_find(250, 0x5, &mask), 0);  // the root is not allowed
	EXPECT_EQ(fx_cpudl_find(250, 0xf, nullptr), 1);

	// A free CPU the task may use wins, whatever the deadlines.
	fx_cpudl_set_free(3);
	EXPECT_EQ(fx_cpudl_find(1000, 0xf, &mask), 1);
	EXPECT_EQ(mask, 0x8ul);
	// Clearing a CPU makes it free; setting it takes it out again.
	fx_cpudl_clear(2);
	EXPECT_EQ(fx_cpudl_find(1000, 0x5, &mask), 1);
	EXPECT_EQ(mask, 0x4ul);
	fx_cpudl_set(2, 150);
	EXPECT_EQ(fx_cpudl_find(1000, 0x5, &mask), 0);
}

} // namespace
