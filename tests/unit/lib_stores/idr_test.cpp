// The IDR and IDA against std::map / std::set models, and their edges:
// reuse of the lowest free ID, cyclic wrap, -ENOSPC at the range end, IDs
// that hold NULL, small and full IDA bitmaps.
#include <cerrno>
#include <climits>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "host.h"
#include "stores.h"

namespace {

void *ptr(int i) { return (void *)(uintptr_t)((i + 1) << 4); }
long err(void *p) { return (long)(intptr_t)p; }

struct IdrTest : StoreTest {
	struct idr idr = {radix_root(IDR_RT_MARKER), 0, 0};
	void TearDown() override
	{
		idr_destroy(&idr);
		EXPECT_EQ(idr.idr_rt.rnode, nullptr);
		StoreTest::TearDown();
	}
};

TEST_F(IdrTest, LowestFreeIdIsReused)
{
	EXPECT_EQ(idr_alloc(&idr, ptr(0), 0, 0, GFP_KERNEL), 0);
	EXPECT_EQ(idr_alloc(&idr, ptr(1), 0, 0, GFP_KERNEL), 1);
	EXPECT_EQ(idr_remove(&idr, 0), ptr(0));
	EXPECT_EQ(idr_alloc(&idr, ptr(2), 0, 0, GFP_KERNEL), 0);
	EXPECT_EQ(idr_find(&idr, 0), ptr(2));
	EXPECT_EQ(idr_alloc(&idr, ptr(3), 1000, 0, GFP_KERNEL), 1000);
	EXPECT_EQ(idr_find(&idr, 1000), ptr(3));
	EXPECT_EQ(idr_alloc(&idr, ptr(4), -1, 0, GFP_KERNEL), -EINVAL);
	EXPECT_EQ(idr_alloc(&idr, (void *)0x1001, 0, 0, GFP_KERNEL), -EINVAL);
	EXPECT_EQ(host_warnings(), 2);
}

TEST_F(IdrTest, NullPointerHoldsItsId)
{
	EXPECT_EQ(idr_alloc(&idr, nullptr, 0, 0, GFP_KERNEL), 0);
	EXPECT_EQ(idr_alloc(&idr, ptr(1), 0, 0, GFP_KERNEL), 1);
	EXPECT_EQ(idr_find(&idr, 0), nullptr);
	std::vector<int> visited;
	idr_for_each(&idr, [](int id, void *, void *data) {
		static_cast<std::vector<int> *>(data)->push_back(id);
		return 0;
	}, &visited);
	EXPECT_EQ(visited, std::vector<int>{1});
	// The first non-zero callback result ends the walk and is returned.
	EXPECT_EQ(idr_alloc(&idr, ptr(5), 5, 0, GFP_KERNEL), 5);
	EXPECT_EQ(idr_for_each(&idr, [](int id, void *, void *) { return id; }, nullptr), 1);
	EXPECT_EQ(idr_alloc(&idr, ptr(2), 0, 0, GFP_KERNEL), 2);
	// Replacing and removing work on it like any other ID.
	EXPECT_EQ(idr_replace(&idr, ptr(9), 0), nullptr);
	EXPECT_EQ(idr_find(&idr, 0), ptr(9));
	EXPECT_EQ(idr_replace(&idr, nullptr, 0), ptr(9));
	EXPECT_EQ(idr_remove(&idr, 0), nullptr);
	EXPECT_EQ(idr_alloc(&idr, ptr(3), 0, 0, GFP_KERNEL), 0);
}

TEST_F(IdrTest, ReplaceOfAFreeIdIsENOENT)
{
	EXPECT_EQ(err(idr_replace(&idr, ptr(1), 5)), -ENOENT);
	EXPECT_EQ(idr_alloc(&idr, ptr(1), 5, 6, GFP_KERNEL), 5);
	EXPECT_EQ(err(idr_replace(&idr, ptr(1), 4)), -ENOENT);
	EXPECT_EQ(err(idr_replace(&idr, ptr(1), 70)), -ENOENT);
	EXPECT_EQ(idr_replace(&idr, ptr(2), 5), ptr(1));
	EXPECT_EQ(err(idr_replace(&idr, (void *)0x11, 5)), -EINVAL);
}

TEST_F(IdrTest, RangeEndGivesENOSPC)
{
	for (int i = 10; i < 20; i++)
		ASSERT_EQ(idr_alloc(&idr, ptr(i), 10, 20, GFP_KERNEL), i);
	EXPECT_EQ(idr_alloc(&idr, ptr(0), 10, 20, GFP_KERNEL), -ENOSPC);
	EXPECT_EQ(idr_alloc(&idr, ptr(0), 30, 20, GFP_KERNEL), -ENOSPC);
	EXPECT_EQ(idr_alloc(&idr, ptr(0), INT_MAX, 0, GFP_KERNEL), INT_MAX);
	EXPECT_EQ(idr_alloc(&idr, ptr(0), INT_MAX, 0, GFP_KERNEL), -ENOSPC);
	EXPECT_EQ(idr_find(&idr, INT_MAX), ptr(0));
	EXPECT_EQ(idr_remove(&idr, INT_MAX), ptr(0));
}

TEST_F(IdrTest, FreeSlotSearchGrowsAFullTree)
{
	for (int i = 0; i < 64; i++)
		ASSERT_EQ(idr_alloc(&idr, ptr(i), 0, 0, GFP_KERNEL), i);
	radix_tree_iter iter{0, 0, 0, nullptr, 0};
	iter.next_index = 0;
	void **slot = idr_get_free(&idr.idr_rt, &iter, GFP_KERNEL, 100);
	ASSERT_FALSE((uintptr_t)slot >= (uintptr_t)-4095);
	EXPECT_EQ(iter.index, 64u);
	iter.next_index = 200;
	EXPECT_EQ(err(idr_get_free(&idr.idr_rt, &iter, GFP_KERNEL, 100)), -ENOSPC);
}

TEST_F(IdrTest, CyclicAllocationWrapsOnce)
{
	for (int i = 0; i < 5; i++)
		ASSERT_EQ(idr_alloc_cyclic(&idr, ptr(i), 0, 5, GFP_KERNEL), i);
	EXPECT_EQ(idr_alloc_cyclic(&idr, ptr(9), 0, 5, GFP_KERNEL), -ENOSPC);
	EXPECT_EQ(idr_remove(&idr, 2), ptr(2));
	EXPECT_EQ(idr_remove(&idr, 4), ptr(4));
	// The cursor is past 4: the search wraps to the start and takes 2.
	EXPECT_EQ(idr_alloc_cyclic(&idr, ptr(2), 0, 5, GFP_KERNEL), 2);
	EXPECT_EQ(idr_alloc_cyclic(&idr, ptr(4), 0, 5, GFP_KERNEL), 4);
	EXPECT_EQ(idr_alloc_cyclic(&idr, ptr(9), 0, 5, GFP_KERNEL), -ENOSPC);
}

TEST_F(IdrTest, BaseIsSubtracted)
{
	idr.idr_base = 1;
	EXPECT_EQ(idr_alloc(&idr, ptr(1), 0, 0, GFP_KERNEL), 1);
	EXPECT_EQ(idr_alloc(&idr, ptr(2), 0, 0, GFP_KERNEL), 2);
	EXPECT_EQ(idr.idr_rt.rnode == nullptr, false);
	EXPECT_EQ(idr_find(&idr, 1), ptr(1));
	int id = 2;
	EXPECT_EQ(idr_get_next(&idr, &id), ptr(2));
	EXPECT_EQ(id, 2);
	id = 3;
	EXPECT_EQ(idr_get_next(&idr, &id), nullptr);
}

TEST_F(IdrTest, AllocationFailureIsENOMEM)
{
	ASSERT_EQ(idr_alloc(&idr, ptr(0), 0, 0, GFP_KERNEL), 0);
	host_kmalloc_fail(0, 100);
	EXPECT_EQ(idr_alloc(&idr, ptr(1), 1 << 20, 0, GFP_KERNEL), -ENOMEM);
	host_kmalloc_fail(0, 0);
	EXPECT_EQ(idr_find(&idr, 0), ptr(0));
	EXPECT_EQ(idr_alloc(&idr, ptr(1), 1 << 20, 0, GFP_KERNEL), 1 << 20);
}

// A reader that finds the root after a node's free was queued would walk
// into it once the grace period ends: the root is cleared first.
TEST_F(IdrTest, DestroyClearsTheRootBeforeQueueingFrees)
{
	static struct idr *watched;
	static int reachable;
	for (int i = 0; i < 200; i++)
		ASSERT_EQ(idr_alloc(&idr, ptr(i), i * 1000, 0, GFP_KERNEL), i * 1000);
	watched = &idr;
	reachable = 0;
	host_rcu_on_queue = [] { reachable += watched->idr_rt.rnode != nullptr; };
	idr_destroy(&idr);
	host_rcu_on_queue = nullptr;
	EXPECT_GT(host_rcu_pending(), 0);
	EXPECT_EQ(reachable, 0);
	EXPECT_EQ(idr_find(&idr, 1000), nullptr);
}

// Random allocations in random ranges and removals, checked against a map:
// each allocation must return the lowest free ID of its range.
TEST_F(IdrTest, RandomOperationsMatchModel)
{
	std::mt19937 rng(99);
	std::map<int, void *> model;
	for (int op = 0; op < 6000; op++) {
		if (rng() % 3 || model.empty()) {
			int start = rng() % 4 ? (int)(rng() % 3000) : (int)(rng() % (1 << 24));
			int end = rng() % 2 ? 0 : start + 1 + (int)(rng() % 200);
			int want = start;
			while (model.count(want))
				want++;
			int got = idr_alloc(&idr, ptr(op), start, end, GFP_KERNEL);
			if (end && want >= end) {
				EXPECT_EQ(got, -ENOSPC);
			} else {
				ASSERT_EQ(got, want) << start << ".." << end;
				model[want] = ptr(op);
			}
		} else {
			auto it = std::next(model.begin(), rng() % model.size());
			EXPECT_EQ(idr_remove(&idr, it->first), it->second);
			model.erase(it);
			EXPECT_EQ(idr_remove(&idr, it == model.end() ? -1 : 0x7ffffff0), nullptr);
		}
	}
	for (auto &[id, p] : model)
		ASSERT_EQ(idr_find(&idr, id), p);
	std::vector<std::pair<int, void *>> walked;
	int id = 0;
	for (void *p; (p = idr_get_next(&idr, &id)); id++)
		walked.emplace_back(id, p);
	EXPECT_EQ(walked, (std::vector<std::pair<int, void *>>(model.begin(), model.end())));
}

struct IdaTest : StoreTest {
	struct ida ida = {radix_root(IDR_RT_MARKER | GFP_NOWAIT)};
	void TearDown() override
	{
		ida_destroy(&ida);
		EXPECT_EQ(ida.ida_rt.rnode, nullptr);
		StoreTest::TearDown();
	}
};

TEST_F(IdaTest, SmallBitmapGrowsIntoAFullOne)
{
	long live = host_kmalloc_live();
	for (int i = 0; i < 30; i++)
		ASSERT_EQ(ida_alloc_range(&ida, 0, -1, GFP_KERNEL), i);
	// IDs 0..29 live in the entry itself: no bitmap yet.
	EXPECT_EQ((uintptr_t)ida.ida_rt.rnode & 3, 2u);
	EXPECT_EQ((uintptr_t)ida.ida_rt.rnode, (0x3fffffffu << 2) | 2);
	ASSERT_EQ(ida_alloc_range(&ida, 0, -1, GFP_KERNEL), 30);
	EXPECT_EQ((uintptr_t)ida.ida_rt.rnode & 3, 0u);
	radix_tree_cpu_dead(0); // the nodes the retry preloaded
	EXPECT_EQ(host_kmalloc_live(), live + 1);
	const unsigned long *bits = (const unsigned long *)ida.ida_rt.rnode;
	EXPECT_EQ(bits[0], 0x7fffffffu);
}

TEST_F(IdaTest, FreeingReusesTheLowestAndRemovesEmptyLeaves)
{
	for (int i = 0; i < 40; i++)
		ASSERT_EQ(ida_alloc_range(&ida, 0, -1, GFP_KERNEL), i);
	ida_free(&ida, 7);
	ida_free(&ida, 35);
	EXPECT_EQ(ida_alloc_range(&ida, 0, -1, GFP_KERNEL), 7);
	EXPECT_EQ(ida_alloc_range(&ida, 0, -1, GFP_KERNEL), 35);
	for (int i = 0; i < 40; i++)
		ida_free(&ida, i);
	EXPECT_EQ(ida.ida_rt.rnode, nullptr);
	EXPECT_EQ(host_warnings(), 0);
}

TEST_F(IdaTest, FreeingAnUnallocatedIdWarnsAndChangesNothing)
{
	ASSERT_EQ(ida_alloc_range(&ida, 0, -1, GFP_KERNEL), 0);
	ASSERT_EQ(ida_alloc_range(&ida, 5000, -1, GFP_KERNEL), 5000);
	host_log_clear();
	for (unsigned id : {1u, 40u, 5001u, 100000u})
		ida_free(&ida, id);
	EXPECT_EQ(host_warnings(), 4);
	EXPECT_NE(host_log().find("ida_free called for id=40 which is not allocated."), std::string::npos);
	EXPECT_EQ(ida_alloc_range(&ida, 0, -1, GFP_KERNEL), 1);
	EXPECT_EQ(ida_alloc_range(&ida, 5000, -1, GFP_KERNEL), 5001);
}

TEST_F(IdaTest, RangeLimits)
{
	EXPECT_EQ(ida_alloc_range(&ida, -1, 10, GFP_KERNEL), -ENOSPC);
	for (int i = 3; i <= 5; i++)
		ASSERT_EQ(ida_alloc_range(&ida, 3, 5, GFP_KERNEL), i);
	EXPECT_EQ(ida_alloc_range(&ida, 3, 5, GFP_KERNEL), -ENOSPC);
	EXPECT_EQ(ida_alloc_range(&ida, 0, 2, GFP_KERNEL), 0);
	// Nothing above min is free below max: nothing stays allocated.
	EXPECT_EQ(ida_alloc_range(&ida, 4, 5, GFP_KERNEL), -ENOSPC);
	EXPECT_EQ(ida_alloc_range(&ida, 6, -1, GFP_KERNEL), 6);
	EXPECT_EQ(ida_alloc_range(&ida, INT_MAX, -1, GFP_KERNEL), INT_MAX);
	EXPECT_EQ(ida_alloc_range(&ida, INT_MAX, -1, GFP_KERNEL), -ENOSPC);
	ida_free(&ida, INT_MAX);
}

TEST_F(IdaTest, BitmapShortageIsENOMEM)
{
	for (int i = 0; i < 30; i++)
		ASSERT_EQ(ida_alloc_range(&ida, 0, -1, GFP_KERNEL), i);
	host_kmalloc_fail(0, 100);
	EXPECT_EQ(ida_alloc_range(&ida, 0, -1, GFP_KERNEL), -ENOMEM);
	host_kmalloc_fail(0, 0);
	EXPECT_EQ(ida_alloc_range(&ida, 0, -1, GFP_KERNEL), 30);
}

TEST_F(IdaTest, NodeShortageIsENOMEMEvenWithASpareBitmap)
{
	ASSERT_EQ(ida_alloc_range(&ida, 0, -1, GFP_KERNEL), 0);
	// A spare bitmap, but no preloaded node.
	host_kmalloc_fail(0, 1);
	ASSERT_EQ(ida_pre_get(&ida, GFP_KERNEL), 1);
	host_kmalloc_fail(0, 1000);
	EXPECT_EQ(ida_alloc_range(&ida, 5000, -1, GFP_KERNEL), -ENOMEM);
	host_kmalloc_fail(0, 0);
	EXPECT_EQ(ida_alloc_range(&ida, 5000, -1, GFP_KERNEL), 5000);
	EXPECT_EQ(ida_alloc_range(&ida, 0, -1, GFP_KERNEL), 1);
}

// Random allocations from random minimums and frees against a set.
TEST_F(IdaTest, RandomOperationsMatchModel)
{
	std::mt19937 rng(7);
	std::set<int> model;
	for (int op = 0; op < 8000; op++) {
		if (rng() % 3 || model.empty()) {
			int min = rng() % 4 ? (int)(rng() % 4000) : (int)(rng() % (1 << 22));
			int want = min;
			while (model.count(want))
				want++;
			ASSERT_EQ(ida_alloc_range(&ida, min, -1, GFP_KERNEL), want) << min;
			model.insert(want);
		} else {
			auto it = std::next(model.begin(), rng() % model.size());
			ida_free(&ida, *it);
			model.erase(it);
		}
	}
	EXPECT_EQ(host_warnings(), 0);
	for (int id : model)
		ida_free(&ida, id);
	EXPECT_EQ(host_warnings(), 0);
	EXPECT_EQ(ida.ida_rt.rnode, nullptr);
}

} // namespace
