// Resizable hash tables: sizing, growth past 75 %, shrinking under 30 %,
// the element limit, duplicate keys, and a walker across a resize.
#include <cerrno>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "host.h"
#include "stores.h"

namespace {

struct rhash_head { rhash_head *next; };
struct rhlist_head { rhash_head rhead; rhlist_head *next; };
struct t_obj {
	uint32_t key;
	rhlist_head node;
};
struct t_params {
	uint16_t nelem_hint, min_size;
	unsigned int max_size;
	bool automatic_shrinking;
};
struct rhltable;
struct rhashtable_iter;

extern "C" {
rhltable *t_rht_create(const t_params *t, bool rhlist, int *err);
void t_rht_destroy(rhltable *hlt, void (*free_fn)(void *obj, void *arg), void *arg);
int t_rht_insert(rhltable *hlt, t_obj *obj, bool check);
t_obj *t_rht_lookup(rhltable *hlt, uint32_t key);
unsigned t_rhl_lookup(rhltable *hlt, uint32_t key, t_obj **out, unsigned max);
int t_rht_remove(rhltable *hlt, t_obj *obj);
unsigned t_rht_size(rhltable *hlt);
unsigned t_rht_nelems(rhltable *hlt);
bool t_rht_resizing(rhltable *hlt);
unsigned t_rht_newest_nest(rhltable *hlt);
int t_rht_init_result(uint16_t key_len, bool obj_hashfn, bool obj_cmpfn);
rhashtable_iter *t_walk_enter(rhltable *hlt);
int t_walk_start(rhashtable_iter *iter);
void *t_walk_next(rhashtable_iter *iter);
void *t_walk_peek(rhashtable_iter *iter);
void t_walk_stop(rhashtable_iter *iter);
void t_walk_exit(rhashtable_iter *iter);
int host_workqueue_pump(int limit);
long host_workqueue_pending();
uint32_t jhash(const void *key, uint32_t length, uint32_t initval);
uint32_t rhashtable_jhash2(const void *key, uint32_t length, uint32_t seed);
}

struct RhtTest : StoreTest {
	rhltable *ht = nullptr;
	std::vector<t_obj> objs = std::vector<t_obj>(2000);
	void make(t_params p, bool rhlist = false)
	{
		int err;
		ht = t_rht_create(&p, rhlist, &err);
		ASSERT_EQ(err, 0);
	}
	// Resize now, as the system workqueue would, and let readers go.
	void settle()
	{
		host_workqueue_pump(100);
		host_rcu_grace_period();
	}
	int insert(uint32_t i, bool check = true)
	{
		objs[i].key = i;
		return t_rht_insert(ht, &objs[i], check);
	}
	void TearDown() override
	{
		if (ht)
			t_rht_destroy(ht, nullptr, nullptr);
		host_workqueue_pump(100);
		StoreTest::TearDown();
	}
};

TEST_F(RhtTest, FirstTableSize)
{
	struct Case {
		t_params p;
		unsigned size;
	} cases[] = {
		{{100, 0, 0, false}, 256},
		{{0, 0, 0, false}, 64},
		{{0, 3, 0, false}, 64},
		{{10, 3, 0, false}, 16},
		{{1, 3, 0, false}, 4}, // the minimum of 3 rounds up to 4
		{{0, 128, 0, false}, 128},
	};
	for (const Case &c : cases) {
		make(c.p);
		EXPECT_EQ(t_rht_size(ht), c.size) << c.p.nelem_hint << " " << c.p.min_size;
		t_rht_destroy(ht, nullptr, nullptr);
		ht = nullptr;
	}
	EXPECT_EQ(jhash("", 0, 5), 0xdeadbeefu + 5);
	// The published lookup3 test vectors.
	EXPECT_EQ(jhash("Four score and seven years ago", 30, 0), 0x17770551u);
	EXPECT_EQ(jhash("Four score and seven years ago", 30, 1), 0xcd628161u);
	// The word form is the byte form over the same (little-endian) words,
	// blocks and tails of every length alike.
	const uint32_t words[7] = {0x6f462073, 0x12345678, 0xdeadbeef, 1, 0, 0xffffffff, 0x80000000};
	for (uint32_t n = 0; n <= 7; n++)
		EXPECT_EQ(rhashtable_jhash2(words, n, 9), jhash(words, 4 * n, 9)) << n << " words";
}

TEST_F(RhtTest, InitNeedsAKeyOrAnObjectHashWithItsCompare)
{
	EXPECT_EQ(t_rht_init_result(0, false, false), -EINVAL);
	EXPECT_EQ(t_rht_init_result(0, true, false), -EINVAL);
	EXPECT_EQ(t_rht_init_result(4, true, false), -EINVAL);
	EXPECT_EQ(t_rht_init_result(0, true, true), 0);
	EXPECT_EQ(t_rht_init_result(6, false, false), 0);
}

TEST_F(RhtTest, GrowsPastThreeQuarters)
{
	make({0, 0, 0, false});
	for (uint32_t i = 0; i < 48; i++)
		ASSERT_EQ(insert(i), 0);
	EXPECT_EQ(host_workqueue_pending(), 0);
	ASSERT_EQ(insert(48), 0);
	EXPECT_EQ(host_workqueue_pending(), 1);
	settle();
	EXPECT_EQ(t_rht_size(ht), 128u);
	for (uint32_t i = 0; i <= 48; i++)
		ASSERT_EQ(t_rht_lookup(ht, i), &objs[i]);
	EXPECT_EQ(t_rht_lookup(ht, 49), nullptr);
}

TEST_F(RhtTest, MaxSizeGivesE2BIG)
{
	make({0, 0, 64, false});
	for (uint32_t i = 0; i < 128; i++) {
		ASSERT_EQ(insert(i), 0) << i;
		if (i % 16 == 0)
			settle();
	}
	settle();
	EXPECT_EQ(t_rht_size(ht), 64u);
	EXPECT_EQ(insert(128), -E2BIG);
	EXPECT_EQ(t_rht_lookup(ht, 128), nullptr);
	EXPECT_EQ(t_rht_nelems(ht), 128u);
}

TEST_F(RhtTest, ShrinksUnderThirtyPercent)
{
	make({0, 0, 0, true});
	for (uint32_t i = 0; i < 150; i++) {
		ASSERT_EQ(insert(i), 0);
		settle();
	}
	EXPECT_EQ(t_rht_size(ht), 256u);
	for (uint32_t i = 20; i < 150; i++)
		ASSERT_EQ(t_rht_remove(ht, &objs[i]), 0);
	EXPECT_EQ(t_rht_remove(ht, &objs[30]), -ENOENT);
	settle();
	EXPECT_EQ(t_rht_size(ht), 32u);
	for (uint32_t i = 0; i < 20; i++)
		ASSERT_EQ(t_rht_lookup(ht, i), &objs[i]);
	for (uint32_t i = 0; i < 20; i++)
		ASSERT_EQ(t_rht_remove(ht, &objs[i]), 0);
	settle();
	EXPECT_EQ(t_rht_size(ht), 4u);
}

TEST_F(RhtTest, DuplicateKeys)
{
	make({0, 0, 0, false});
	objs[1].key = objs[2].key = 7;
	ASSERT_EQ(t_rht_insert(ht, &objs[1], true), 0);
	EXPECT_EQ(t_rht_insert(ht, &objs[2], true), -EEXIST);
	EXPECT_EQ(t_rht_lookup(ht, 7), &objs[1]);
	EXPECT_EQ(t_rht_nelems(ht), 1u);
	t_rht_destroy(ht, nullptr, nullptr);

	make({0, 0, 0, false}, true);
	objs[3].key = 7;
	for (int i : {1, 2, 3})
		ASSERT_EQ(t_rht_insert(ht, &objs[i], true), 0);
	t_obj *found[4];
	ASSERT_EQ(t_rhl_lookup(ht, 7, found, 4), 3u);
	EXPECT_EQ(found[0], &objs[3]);
	EXPECT_EQ(found[1], &objs[2]);
	EXPECT_EQ(found[2], &objs[1]);
	EXPECT_EQ(t_rht_nelems(ht), 1u);
	ASSERT_EQ(t_rht_remove(ht, &objs[2]), 0);
	ASSERT_EQ(t_rht_remove(ht, &objs[3]), 0);
	ASSERT_EQ(t_rhl_lookup(ht, 7, found, 4), 1u);
	EXPECT_EQ(found[0], &objs[1]);
	EXPECT_EQ(t_rht_nelems(ht), 1u);
	ASSERT_EQ(t_rht_remove(ht, &objs[1]), 0);
	EXPECT_EQ(t_rht_nelems(ht), 0u);
	EXPECT_EQ(t_rhl_lookup(ht, 7, found, 4), 0u);
}

TEST_F(RhtTest, WalkerRestartsAcrossAResize)
{
	make({0, 0, 0, false});
	for (uint32_t i = 0; i < 40; i++)
		ASSERT_EQ(insert(i), 0);
	rhashtable_iter *iter = t_walk_enter(ht);
	EXPECT_EQ(t_walk_start(iter), 0);
	t_obj *last = nullptr;
	for (int k = 0; k < 10; k++) {
		last = (t_obj *)t_walk_next(iter);
		ASSERT_NE(last, nullptr);
	}
	EXPECT_EQ(t_walk_peek(iter), last);
	t_walk_stop(iter);

	for (uint32_t i = 40; i < 60; i++)
		ASSERT_EQ(insert(i), 0);
	settle();
	ASSERT_EQ(t_rht_size(ht), 128u);

	EXPECT_EQ(t_walk_start(iter), -EAGAIN);
	std::set<uint32_t> after;
	for (void *o; (o = t_walk_next(iter));) {
		ASSERT_FALSE((uintptr_t)o >= (uintptr_t)-4095);
		after.insert(((t_obj *)o)->key);
	}
	t_walk_stop(iter);
	t_walk_exit(iter);
	EXPECT_EQ(after.size(), 60u);
	EXPECT_EQ(*after.begin(), 0u);
	EXPECT_EQ(*after.rbegin(), 59u);
}

TEST_F(RhtTest, WalkWithoutResizeSeesEachObjectOnce)
{
	make({0, 0, 0, false});
	for (uint32_t i = 0; i < 45; i++)
		ASSERT_EQ(insert(i), 0);
	rhashtable_iter *iter = t_walk_enter(ht);
	std::multiset<uint32_t> seen;
	int k = 0;
	t_walk_start(iter);
	for (void *o; (o = t_walk_next(iter));) {
		seen.insert(((t_obj *)o)->key);
		if (++k % 4 == 0) {
			t_walk_stop(iter);
			EXPECT_EQ(t_walk_start(iter), 0);
		}
	}
	t_walk_stop(iter);
	t_walk_exit(iter);
	EXPECT_EQ(seen.size(), 45u);
	EXPECT_EQ(std::set<uint32_t>(seen.begin(), seen.end()).size(), 45u);
}

TEST_F(RhtTest, AtomicGrowthFallsBackOnANestedTable)
{
	make({700, 0, 0, false});
	ASSERT_EQ(t_rht_size(ht), 1024u);
	for (uint32_t i = 0; i < 1025; i++)
		ASSERT_EQ(insert(i), 0);
	EXPECT_FALSE(t_rht_resizing(ht));
	// Past 100 % the insert attaches a bigger table at once; its flat
	// bucket array cannot be had, so the table is nested.
	host_kmalloc_fail(0, 1);
	ASSERT_EQ(insert(1025), 0);
	ASSERT_TRUE(t_rht_resizing(ht));
	EXPECT_EQ(t_rht_newest_nest(ht), 1u);
	for (uint32_t i = 1026; i < 1200; i++)
		ASSERT_EQ(insert(i), 0);
	for (uint32_t i = 0; i < 1200; i++)
		ASSERT_EQ(t_rht_lookup(ht, i), &objs[i]) << i;
	EXPECT_EQ(insert(1100), -EEXIST);
	ASSERT_EQ(t_rht_remove(ht, &objs[1150]), 0);
	EXPECT_EQ(t_rht_lookup(ht, 1150), nullptr);

	// The worker replaces the nested table by a flat one of its size.
	settle();
	EXPECT_FALSE(t_rht_resizing(ht));
	EXPECT_EQ(t_rht_size(ht), 2048u);
	EXPECT_EQ(t_rht_newest_nest(ht), 0u);
	for (uint32_t i = 0; i < 1200; i++)
		ASSERT_EQ(t_rht_lookup(ht, i), i == 1150 ? nullptr : &objs[i]) << i;
}

// Random inserts and removes with the worker run at random moments; the
// table must agree with a set, whatever resizes happened in between.
TEST_F(RhtTest, RandomOperationsMatchModel)
{
	make({0, 0, 0, true});
	std::mt19937 rng(5);
	std::set<uint32_t> model;
	for (int op = 0; op < 20000; op++) {
		uint32_t i = rng() % objs.size();
		if (rng() % 2) {
			int ret = insert(i);
			if (model.count(i)) {
				EXPECT_EQ(ret, -EEXIST);
			} else {
				ASSERT_EQ(ret, 0);
				model.insert(i);
			}
		} else if (model.count(i)) {
			ASSERT_EQ(t_rht_remove(ht, &objs[i]), 0);
			model.erase(i);
		}
		if (rng() % 64 == 0)
			host_workqueue_pump(1 + rng() % 2);
		if (rng() % 256 == 0)
			host_rcu_grace_period();
	}
	for (uint32_t i = 0; i < objs.size(); i++)
		ASSERT_EQ(t_rht_lookup(ht, i), model.count(i) ? &objs[i] : nullptr) << i;
	EXPECT_EQ(t_rht_nelems(ht), model.size());
	settle();
	unsigned size = t_rht_size(ht);
	EXPECT_LE(model.size(), size * 3 / 4);
	EXPECT_GE(model.size(), size * 3 / 10 / 2);
}

} // namespace
