// The scatterlist pools and chained tables built from them.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "page_arena.h"
#include "sg_types.h"

extern "C" {
// Sleeping is not part of these tests: every allocation is atomic.
void schedule(void) { abort(); }
long schedule_timeout(long) { abort(); }
long io_schedule_timeout(long) { abort(); }
int try_to_wake_up(void *, unsigned int, int) { abort(); }
}

namespace {

size_t array_entries(scatterlist *a) { return malloc_usable_size(a) / sizeof(scatterlist); }

class SgPool : public ::testing::Test {
protected:
	void SetUp() override
	{
		live_ = host_kmalloc_live();
		ASSERT_EQ(sg_pool_init(), 0);
	}
	void TearDown() override
	{
		sg_pool_exit(); // aborts if a pool's cache still has objects out
		EXPECT_EQ(host_kmalloc_live(), live_);
	}
	long live_;
};

TEST_F(SgPool, FirstChunkServesUpTo128)
{
	scatterlist first[128];
	sg_table t;
	long live = host_kmalloc_live();
	t.sgl = first;
	ASSERT_EQ(sg_alloc_table_chained(&t, 128, first), 0);
	EXPECT_EQ(host_kmalloc_live(), live) << "nothing allocated";
	EXPECT_EQ(t.nents, 128u);
	EXPECT_TRUE(sg_is_last(&first[127]));
	sg_free_table_chained(&t, true);

	t.sgl = first;
	ASSERT_EQ(sg_alloc_table_chained(&t, 129, first), 0);
	EXPECT_EQ(t.sgl, first);
	EXPECT_EQ(t.orig_nents, 129u);
	ASSERT_TRUE(sg_is_chain(&first[127]));
	scatterlist *second = (scatterlist *)(first[127].page_link & ~3ul);
	EXPECT_GE(array_entries(second), 8u);
	EXPECT_LT(array_entries(second), 16u) << "two entries come from the 8-entry pool";
	EXPECT_TRUE(sg_is_last(&second[1]));
	sg_free_table_chained(&t, true);
	EXPECT_EQ(host_kmalloc_live(), live);
}

TEST_F(SgPool, PoolSizes)
{
	struct {
		int nents;
		size_t min_entries;
	} cases[] = {{1, 8}, {8, 8}, {9, 16}, {16, 16}, {17, 32}, {100, 128}, {128, 128}};
	for (auto &c : cases) {
		sg_table t;
		ASSERT_EQ(sg_alloc_table_chained(&t, c.nents, nullptr), 0);
		EXPECT_GE(array_entries(t.sgl), c.min_entries) << c.nents;
		EXPECT_LT(array_entries(t.sgl), 2 * c.min_entries) << c.nents;
		sg_free_table_chained(&t, false);
	}
	sg_table t;
	ASSERT_EQ(sg_alloc_table_chained(&t, 300, nullptr), 0);
	EXPECT_EQ(sg_nents(t.sgl), 300);
	sg_free_table_chained(&t, false);
	EXPECT_DEATH(sg_alloc_table_chained(&t, 0, nullptr), "kernel BUG");
}

TEST_F(SgPool, ReservesCarryAtomicAllocationsThenFail)
{
	long live = host_kmalloc_live();
	host_kmalloc_fail(0, 1000); // the caches give nothing: only the reserves remain
	sg_table t;
	ASSERT_EQ(sg_alloc_table_chained(&t, 200, nullptr), 0) << "two arrays from the 128 reserve";
	sg_free_table_chained(&t, false);
	EXPECT_EQ(sg_alloc_table_chained(&t, 400, nullptr), -ENOMEM) << "a third 128 array";
	EXPECT_EQ(t.sgl, nullptr);
	host_kmalloc_fail(0, 0);
	EXPECT_EQ(host_kmalloc_live(), live) << "everything went back to the reserves";
	ASSERT_EQ(sg_alloc_table_chained(&t, 400, nullptr), 0);
	sg_free_table_chained(&t, false);
}

} // namespace
