// Shrinker calls: the share a priority asks for, batches, the deferred
// count, the half-cache cap on a backlog, small caches and early stops.
#include <gtest/gtest.h>
#include <vector>

extern "C" {
int shrinker_test_register(long batch, int seeks);
void shrinker_test_unregister(void);
bool shrinker_test_prepared(void);
void shrinker_test_cache(unsigned long freeable, unsigned long scanned_divisor, int stop_at);
unsigned long shrinker_test_shrink(int priority);
long shrinker_test_deferred(void);
int shrinker_test_requests(const unsigned long **requests);
unsigned long shrinker_test_slabs_scanned(void);
}

namespace {

std::vector<unsigned long> requests()
{
	const unsigned long *r;
	int n = shrinker_test_requests(&r);
	return std::vector<unsigned long>(r, r + n);
}

struct Shrinker : ::testing::Test {
	void SetUp() override { ASSERT_EQ(shrinker_test_register(100, 2), 0); }
	void TearDown() override { shrinker_test_unregister(); }
};

TEST_F(Shrinker, ShareOfAPriorityInBatches)
{
	// (1000 >> 0) * 4 / 2 = 2000: twice the cache, twenty batches of 100.
	shrinker_test_cache(1000, 1, -1);
	unsigned long before = shrinker_test_slabs_scanned();
	EXPECT_EQ(shrinker_test_shrink(0), 2000u);
	EXPECT_EQ(requests(), std::vector<unsigned long>(20, 100));
	EXPECT_EQ(shrinker_test_deferred(), 0);
	EXPECT_EQ(shrinker_test_slabs_scanned() - before, 2000u);

	// At priority 12 the share of 1000 objects is 0: nothing is scanned or deferred.
	shrinker_test_cache(1000, 1, -1);
	EXPECT_EQ(shrinker_test_shrink(12), 0u);
	EXPECT_TRUE(requests().empty());
	EXPECT_EQ(shrinker_test_deferred(), 0);

	// (10000 >> 4) * 4 / 2 = 1250: twelve batches, the 50 left over are deferred.
	shrinker_test_cache(10000, 1, -1);
	EXPECT_EQ(shrinker_test_shrink(4), 1200u);
	EXPECT_EQ(requests().size(), 12u);
	EXPECT_EQ(shrinker_test_deferred(), 50);
}

TEST_F(Shrinker, DeferredWorkIsCappedAtHalfTheCache)
{
	// The third scan stops: 200 of 2000 scanned, 1800 deferred.
	shrinker_test_cache(1000, 1, 2);
	EXPECT_EQ(shrinker_test_shrink(0), 200u);
	EXPECT_EQ(shrinker_test_deferred(), 1800);

	// No new pressure (priority 12): the backlog asks for at most half the
	// cache, 500; the rest stays deferred.
	shrinker_test_cache(1000, 1, -1);
	EXPECT_EQ(shrinker_test_shrink(12), 500u);
	EXPECT_EQ(requests(), std::vector<unsigned long>(5, 100));
	EXPECT_EQ(shrinker_test_deferred(), 1300);

	// An empty count consumes nothing of the backlog.
	shrinker_test_cache(0, 1, -1);
	EXPECT_EQ(shrinker_test_shrink(0), 0u);
	EXPECT_EQ(shrinker_test_deferred(), 1300);
}

TEST_F(Shrinker, SmallCachesAndLoweredScanCounts)
{
	// A cache smaller than a batch is scanned once for all the pressure asks.
	shrinker_test_cache(30, 1, -1);
	EXPECT_EQ(shrinker_test_shrink(0), 60u);
	EXPECT_EQ(requests(), std::vector<unsigned long>({60}));
	EXPECT_EQ(shrinker_test_deferred(), 0);

	// The shrinker looks at half of each request: only what it looked at counts.
	shrinker_test_cache(1000, 2, -1);
	EXPECT_EQ(shrinker_test_shrink(0), 1950u);
	EXPECT_EQ(requests().size(), 39u);
	EXPECT_EQ(shrinker_test_deferred(), 50);
}

TEST(ShrinkerRegistration, UnregisterReleasesTheDeferredCount)
{
	ASSERT_EQ(shrinker_test_register(0, 2), 0);
	EXPECT_TRUE(shrinker_test_prepared());
	// Batch 0 means 128: (1000 * 4 / 2) = 2000 is fifteen batches of 128, 80 left.
	shrinker_test_cache(1000, 1, -1);
	EXPECT_EQ(shrinker_test_shrink(0), 1920u);
	EXPECT_EQ(shrinker_test_deferred(), 80);
	shrinker_test_unregister();
	EXPECT_FALSE(shrinker_test_prepared());
	shrinker_test_unregister(); // a second time does nothing
	shrinker_test_cache(1000, 1, -1);
	EXPECT_EQ(shrinker_test_shrink(0), 0u);
	EXPECT_TRUE(requests().empty());
}

} // namespace
