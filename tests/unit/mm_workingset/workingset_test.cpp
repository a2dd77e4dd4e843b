// Working-set detection: the bucket order from the memory size, the shadow
// layout, and refault distances in 14 bits (wrapping as they are stored).
#include <gtest/gtest.h>

extern "C" {
void workingset_test_node(unsigned long ram_pages, unsigned long clock, unsigned long active);
unsigned int workingset_test_bucket_order(void);
unsigned long workingset_test_evict(void);
void workingset_test_tick(unsigned long n);
bool workingset_test_refault(unsigned long shadow);
unsigned long workingset_test_clock(void);
void workingset_test_counts(long *refault, long *activate);
}

namespace {

TEST(Workingset, BucketOrderCoversAllMemoryIn14Bits)
{
	const struct {
		unsigned long ram_pages;
		unsigned int order;
	} cases[] = {
		{1, 0}, {16384, 0}, {16385, 1}, {65536, 2}, {262144, 4}, {262145, 5},
	};
	for (const auto &c : cases) {
		workingset_test_node(c.ram_pages, 0, 0);
		EXPECT_EQ(workingset_test_bucket_order(), c.order) << c.ram_pages << " pages";
	}
}

TEST(Workingset, ShadowHoldsTheClockAfterEviction)
{
	workingset_test_node(4096, 41, 0);
	unsigned long shadow = workingset_test_evict();
	EXPECT_EQ(workingset_test_clock(), 42u); // the eviction ticks the clock
	EXPECT_EQ(shadow & 3, 2u);               // exceptional entry, never a page pointer
	EXPECT_EQ((shadow >> 2) & 0xffff, 0u);   // no memory cgroup
	EXPECT_EQ(shadow >> 18, 42u);
}

TEST(Workingset, RefaultDistances)
{
	const struct {
		unsigned long ram_pages, clock, ticks, active;
		bool activate;
	} cases[] = {
		{4096, 100, 10, 10, true},          // distance 10 fits an active list of 10
		{4096, 100, 11, 10, false},
		{4096, 100, 0, 0, true},            // refault at once: distance 0
		{4096, 100, 16384 + 5, 5, true},    // the distance keeps 14 bits: 16389 reads as 5
		{4096, 0xfffffff0, 20, 20, true},   // the clock wraps between eviction and refault
		{4096, 0xfffffff0, 21, 20, false},
		// Bucket order 4: the stored time drops 4 bits. Evicted at 0x1010, refaulted
		// at 0x1024: distance 20.
		{262144, 0x100f, 20, 20, true},
		{262144, 0x100f, 20, 19, false},
		// Evicted at 0x1011, stored as 0x1010: the distance grows by the dropped bit.
		{262144, 0x1010, 20, 20, false},
		{262144, 0x1010, 20, 21, true},
	};
	for (const auto &c : cases) {
		workingset_test_node(c.ram_pages, c.clock, c.active);
		unsigned long shadow = workingset_test_evict();
		workingset_test_tick(c.ticks);
		EXPECT_EQ(workingset_test_refault(shadow), c.activate)
			<< "clock " << c.clock << " ticks " << c.ticks << " active " << c.active;
		long refaults, activations;
		workingset_test_counts(&refaults, &activations);
		EXPECT_EQ(refaults, 1);
		EXPECT_EQ(activations, c.activate ? 1 : 0);
	}
}

} // namespace
