// The radix tree against std::map and std::set models, and the shapes the
// tree must take at its edges (single entry in rnode, growth, shrinking,
// multi-order ranges, chunk clipping of tagged walks).
#include <map>
#include <random>
#include <set>
#include <vector>

#include <cerrno>

#include "host.h"
#include "stores.h"

namespace {

void *item(unsigned long i) { return (void *)(uintptr_t)((i + 1) << 4); }
void *exceptional(unsigned long v) { return (void *)(uintptr_t)((v << RADIX_TREE_EXCEPTIONAL_SHIFT) | RADIX_TREE_EXCEPTIONAL_ENTRY); }

struct RadixTest : StoreTest {
	radix_tree_root tree = radix_root(GFP_KERNEL);
	void TearDown() override
	{
		// Empty the tree so the leak check sees every node returned.
		t_delete_all(&tree);
		EXPECT_EQ(tree.rnode, nullptr);
		StoreTest::TearDown();
	}
	struct radix_tree_node *top() const
	{
		void *e = tree.rnode;
		return is_internal(e) ? (struct radix_tree_node *)((uintptr_t)e & ~1UL) : nullptr;
	}
};

TEST_F(RadixTest, SingleEntryLivesInRnodeAndGrowsIntoNodes)
{
	long live = host_kmalloc_live();
	ASSERT_EQ(radix_tree_insert(&tree, 0, item(0)), 0);
	EXPECT_EQ((void *)tree.rnode, item(0));
	EXPECT_EQ(host_kmalloc_live(), live);
	EXPECT_EQ(radix_tree_lookup(&tree, 1), nullptr);
	EXPECT_EQ(radix_tree_insert(&tree, 0, item(5)), -EEXIST);

	ASSERT_EQ(radix_tree_insert(&tree, 1, item(1)), 0);
	ASSERT_NE(top(), nullptr);
	EXPECT_EQ(top()->shift, 0);
	EXPECT_EQ(top()->count, 2);
	EXPECT_EQ(host_kmalloc_live(), live + 1);

	// Index 64 needs a level above: its slot 0 is the old bottom node.
	struct radix_tree_node *bottom = top();
	ASSERT_EQ(radix_tree_insert(&tree, 64, item(64)), 0);
	EXPECT_EQ(top()->shift, 6);
	EXPECT_EQ(top()->count, 2);
	EXPECT_EQ((uintptr_t)top()->slots[0], (uintptr_t)bottom | 1);
	EXPECT_EQ(bottom->parent, top());
	EXPECT_EQ(radix_tree_lookup(&tree, 64), item(64));
	EXPECT_EQ(radix_tree_lookup(&tree, 1), item(1));
	EXPECT_EQ(radix_tree_lookup(&tree, 4096), nullptr);
}

TEST_F(RadixTest, DeletingShrinksBackToRnodeLeavingRetryEntry)
{
	ASSERT_EQ(radix_tree_insert(&tree, 0, item(0)), 0);
	ASSERT_EQ(radix_tree_insert(&tree, 64, item(64)), 0);
	struct radix_tree_node *bottom;
	void **slot;
	ASSERT_EQ(__radix_tree_lookup(&tree, 0, &bottom, &slot), item(0));
	ASSERT_NE(bottom, nullptr);

	long pending = host_rcu_pending();
	EXPECT_EQ(radix_tree_delete(&tree, 64), item(64));
	EXPECT_EQ((void *)tree.rnode, item(0));
	// Both nodes wait for readers; the old bottom's slot tells them to retry.
	EXPECT_EQ(host_rcu_pending(), pending + 3);
	EXPECT_EQ((void *)bottom->slots[0], RADIX_TREE_RETRY);
	EXPECT_EQ(radix_tree_lookup(&tree, 0), item(0));

	EXPECT_EQ(radix_tree_delete(&tree, 0), item(0));
	EXPECT_EQ(tree.rnode, nullptr);
	EXPECT_EQ(radix_tree_delete(&tree, 0), nullptr);
}

TEST_F(RadixTest, DeleteItemOnlyRemovesTheMatchingEntry)
{
	ASSERT_EQ(radix_tree_insert(&tree, 300, item(300)), 0);
	EXPECT_EQ(radix_tree_delete_item(&tree, 300, item(1)), nullptr);
	EXPECT_EQ(radix_tree_lookup(&tree, 300), item(300));
	EXPECT_EQ(radix_tree_delete_item(&tree, 300, item(300)), item(300));
	EXPECT_EQ(tree.rnode, nullptr);
}

TEST_F(RadixTest, RootTagCopyFollowsTheEntries)
{
	for (unsigned long i : {3ul, 70ul})
		ASSERT_EQ(radix_tree_insert(&tree, i, item(i)), 0);
	EXPECT_EQ(radix_tree_tag_set(&tree, 3, 1), item(3));
	EXPECT_TRUE(radix_tree_tagged(&tree, 1));
	EXPECT_EQ(radix_tree_tag_clear(&tree, 3, 1), item(3));
	EXPECT_FALSE(radix_tree_tagged(&tree, 1));

	radix_tree_tag_set(&tree, 3, 1);
	radix_tree_tag_set(&tree, 70, 1);
	radix_tree_tag_clear(&tree, 70, 1);
	EXPECT_TRUE(radix_tree_tagged(&tree, 1));
	EXPECT_EQ(radix_tree_tag_get(&tree, 3, 1), 1);
	EXPECT_EQ(radix_tree_tag_get(&tree, 70, 1), 0);

	// Absent indices: nothing found, nothing changed.
	EXPECT_EQ(radix_tree_tag_get(&tree, 4, 1), 0);
	EXPECT_EQ(radix_tree_tag_clear(&tree, 4, 1), nullptr);
	EXPECT_EQ(radix_tree_tag_clear(&tree, 1ul << 20, 1), nullptr);
	EXPECT_TRUE(radix_tree_tagged(&tree, 1));

	// Deletion takes the tags with the entry.
	radix_tree_delete(&tree, 3);
	EXPECT_FALSE(radix_tree_tagged(&tree, 1));
	EXPECT_DEATH(radix_tree_tag_set(&tree, 5, 0), "kernel BUG");
}

TEST_F(RadixTest, MultiOrderEntryOccupiesItsWholeRange)
{
	ASSERT_EQ(radix_tree_insert(&tree, 1, item(1)), 0);
	ASSERT_EQ(__radix_tree_insert(&tree, 128, 6, item(128)), 0);
	for (unsigned long i : {128ul, 150ul, 191ul})
		EXPECT_EQ(radix_tree_lookup(&tree, i), item(128)) << i;
	EXPECT_EQ(radix_tree_lookup(&tree, 192), nullptr);
	EXPECT_EQ(radix_tree_lookup(&tree, 127), nullptr);
	for (unsigned long i : {128ul, 129ul, 191ul})
		EXPECT_EQ(radix_tree_insert(&tree, i, item(i)), -EEXIST) << i;
	// An order-3 entry at the bottom covers 8 slots with sibling entries.
	ASSERT_EQ(__radix_tree_insert(&tree, 16, 3, exceptional(7)), 0);
	EXPECT_EQ(radix_tree_lookup(&tree, 23), exceptional(7));
	EXPECT_EQ(radix_tree_insert(&tree, 20, item(20)), -EEXIST);
	EXPECT_EQ(__radix_tree_insert(&tree, 0, 4, item(0)), -EEXIST);

	void *found[8];
	EXPECT_EQ(radix_tree_gang_lookup(&tree, found, 0, 8), 3u);
	EXPECT_EQ(found[0], item(1));
	EXPECT_EQ(found[1], exceptional(7));
	EXPECT_EQ(found[2], item(128));

	EXPECT_EQ(radix_tree_delete(&tree, 20), exceptional(7));
	EXPECT_EQ(radix_tree_lookup(&tree, 16), nullptr);
	EXPECT_EQ(radix_tree_insert(&tree, 20, item(20)), 0);
}

TEST_F(RadixTest, JoinReplacesARangeMergingTags)
{
	for (unsigned long i = 64; i < 72; i++)
		ASSERT_EQ(radix_tree_insert(&tree, i, item(i)), 0);
	radix_tree_tag_set(&tree, 70, 2);
	ASSERT_EQ(radix_tree_join(&tree, 64, 3, item(999)), 0);
	for (unsigned long i = 64; i < 72; i++)
		EXPECT_EQ(radix_tree_lookup(&tree, i), item(999)) << i;
	EXPECT_EQ(radix_tree_tag_get(&tree, 64, 2), 1);
	void *found[4];
	EXPECT_EQ(radix_tree_gang_lookup_tag(&tree, found, 0, 4, 2), 1u);
	EXPECT_EQ(found[0], item(999));
}

TEST_F(RadixTest, AllocationFailureReportsENOMEMAndKeepsEntries)
{
	ASSERT_EQ(radix_tree_insert(&tree, 5, item(5)), 0);
	host_kmalloc_fail(0, 100);
	EXPECT_EQ(radix_tree_insert(&tree, 1ul << 20, item(1)), -ENOMEM);
	host_kmalloc_fail(0, 0);
	EXPECT_EQ(radix_tree_lookup(&tree, 5), item(5));
	EXPECT_EQ(radix_tree_lookup(&tree, 1ul << 20), nullptr);

	// A preloaded reserve serves an insert that cannot sleep.
	radix_tree_root atomic_tree = radix_root(GFP_NOWAIT);
	ASSERT_EQ(radix_tree_preload(GFP_KERNEL), 0);
	host_kmalloc_fail(0, 100);
	EXPECT_EQ(radix_tree_insert(&atomic_tree, 0xfffffffful, item(2)), 0);
	host_kmalloc_fail(0, 0);
	EXPECT_EQ(radix_tree_lookup(&atomic_tree, 0xfffffffful), item(2));
	EXPECT_EQ(radix_tree_delete(&atomic_tree, 0xfffffffful), item(2));
}

TEST_F(RadixTest, PreloadOrderCountsWholeSubtrees)
{
	long live = host_kmalloc_live();
	ASSERT_EQ(radix_tree_maybe_preload_order(GFP_KERNEL, 9), 0);
	EXPECT_EQ(host_kmalloc_live() - live, 18);
	EXPECT_EQ(radix_tree_maybe_preload_order(GFP_NOWAIT, 20), 0);
	EXPECT_EQ(host_kmalloc_live() - live, 18);
	ASSERT_EQ(radix_tree_preload(GFP_KERNEL), 0);
	EXPECT_EQ(host_kmalloc_live() - live, 18); // already more than 11
	EXPECT_EQ(host_warnings(), 0);
	radix_tree_preload(GFP_NOWAIT);
	EXPECT_EQ(host_warnings(), 1);
}

TEST_F(RadixTest, TaggedChunksAreClippedToThirtyTwoSlots)
{
	for (unsigned long i = 0; i < 64; i++)
		ASSERT_EQ(radix_tree_insert(&tree, i, item(i)), 0);
	radix_tree_tag_set(&tree, 5, 0);
	radix_tree_tag_set(&tree, 40, 0);
	radix_tree_iter iter{0, 0, 0, nullptr, 0};
	void **slot = radix_tree_next_chunk(&tree, &iter, RADIX_TREE_ITER_TAGGED | 0);
	ASSERT_NE(slot, nullptr);
	EXPECT_EQ(iter.index, 5u);
	EXPECT_EQ(iter.next_index, 37u);
	EXPECT_EQ(t_next_slot(slot, &iter, RADIX_TREE_ITER_TAGGED | 0), nullptr);
	slot = radix_tree_next_chunk(&tree, &iter, RADIX_TREE_ITER_TAGGED | 0);
	ASSERT_NE(slot, nullptr);
	EXPECT_EQ(iter.index, 40u);
	EXPECT_EQ(*slot, item(40));
}

TEST_F(RadixTest, WalksOfSmallTrees)
{
	unsigned long idx[8];
	void *ent[8];

	ASSERT_EQ(radix_tree_insert(&tree, 0, item(0)), 0);
	radix_tree_iter iter{0, 0, 0, nullptr, 0};
	void **slot = radix_tree_next_chunk(&tree, &iter, 0);
	EXPECT_EQ(slot, (void **)&tree.rnode);
	EXPECT_EQ(iter.node, nullptr);
	EXPECT_EQ(iter.next_index, 1u);
	ASSERT_EQ(t_walk(&tree, 0, 0, 0, idx, ent, 8), 1u);
	EXPECT_EQ(ent[0], item(0));
	EXPECT_EQ(t_walk(&tree, 1, 0, 0, idx, ent, 8), 0u);

	for (unsigned long i : {1ul, 3ul})
		ASSERT_EQ(radix_tree_insert(&tree, i, item(i)), 0);
	ASSERT_EQ(t_walk(&tree, 0, RADIX_TREE_ITER_CONTIG, 0, idx, ent, 8), 2u);
	EXPECT_EQ(idx[1], 1u);
	EXPECT_EQ(t_walk(&tree, 0, 0, 0, idx, ent, 8), 3u);

	void *results[1] = {item(77)};
	EXPECT_EQ(radix_tree_gang_lookup(&tree, results, 0, 0), 0u);
	EXPECT_EQ(results[0], item(77));
}

TEST_F(RadixTest, SplitTurnsOneEntryIntoSmallerOnesKeepingTags)
{
	struct Case {
		unsigned long index;
		unsigned old_order, new_order;
	} cases[] = {
		{128, 6, 0},   // one shift-6 slot into a bottom node of 64 entries
		{128, 6, 3},   // into 8 order-3 entries of a bottom node
		{4096, 12, 6}, // into 64 order-6 entries of a shift-6 node
		{16, 3, 0},    // sibling slots of a bottom node into 8 entries
		{0, 13, 12},   // two shift-12 slots, whole slots again
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.index);
		unsigned long last = c.index + (1ul << c.old_order) - 1;
		ASSERT_EQ(radix_tree_insert(&tree, 1ul << 20, item(1)), 0);
		ASSERT_EQ(__radix_tree_insert(&tree, c.index, c.old_order, exceptional(3)), 0);
		radix_tree_tag_set(&tree, c.index, 1);
		ASSERT_EQ(radix_tree_split_preload(c.old_order, c.new_order, GFP_KERNEL), 0);
		ASSERT_EQ(radix_tree_split(&tree, c.index, c.new_order), 0);
		t_fill_split(&tree, c.index, last, [](unsigned long i) { return item(i); });
		for (unsigned long i = c.index; i <= last; i += 1ul << c.new_order) {
			void *want = item(i);
			for (unsigned long j = i; j < i + (1ul << c.new_order); j++)
				ASSERT_EQ(radix_tree_lookup(&tree, j), want) << j;
			EXPECT_EQ(radix_tree_tag_get(&tree, i, 1), 1) << i;
		}
		EXPECT_EQ(radix_tree_lookup(&tree, last + 1), nullptr);
		unsigned long idx[4];
		void *ent[4];
		EXPECT_EQ(t_walk(&tree, last + 1, 0, 0, idx, ent, 4), 1u);
		t_delete_all(&tree);
		ASSERT_EQ(tree.rnode, nullptr);
		host_rcu_grace_period();
	}
	EXPECT_EQ(host_warnings(), 0);

	// Splitting an ordinary entry leaves the node's exceptional count alone.
	ASSERT_EQ(radix_tree_insert(&tree, 1, exceptional(1)), 0);
	ASSERT_EQ(__radix_tree_insert(&tree, 16, 3, item(16)), 0);
	ASSERT_EQ(radix_tree_split(&tree, 16, 0), 0);
	t_fill_split(&tree, 16, 23, [](unsigned long i) { return item(i); });
	radix_tree_node *node;
	ASSERT_EQ(__radix_tree_lookup(&tree, 20, &node, nullptr), item(20));
	EXPECT_EQ(node->exceptional, 1);
	EXPECT_EQ(node->count, 9);
	t_delete_all(&tree);

	ASSERT_EQ(radix_tree_insert(&tree, 5, item(5)), 0);
	EXPECT_EQ(radix_tree_split(&tree, 6, 0), -ENOENT);
	t_delete_all(&tree);
	ASSERT_EQ(radix_tree_insert(&tree, 0, item(0)), 0);
	EXPECT_EQ(radix_tree_split(&tree, 0, 0), -ENOENT); // the single entry in rnode
}

TEST_F(RadixTest, ResumingAtTheLargestIndexEndsTheWalk)
{
	ASSERT_EQ(radix_tree_insert(&tree, 7, item(7)), 0);
	ASSERT_EQ(radix_tree_insert(&tree, ~0ul, item(9)), 0);
	unsigned long idx[8];
	void *ent[8];
	EXPECT_EQ(t_walk(&tree, 0, 0, 1, idx, ent, 8), 2u);
	EXPECT_EQ(idx[1], ~0ul);
}

// Random operations on a tree, a map and one set per tag; after each batch
// every lookup, walk and gang lookup must agree with the model.
TEST_F(RadixTest, RandomOperationsMatchModel)
{
	std::mt19937 rng(1234);
	std::map<unsigned long, void *> model;
	std::set<unsigned long> tagged[RADIX_TREE_MAX_TAGS];
	auto random_index = [&]() -> unsigned long {
		switch (rng() % 4) {
		case 0: return rng() % 64;
		case 1: return rng() % 5000;
		case 2: return rng() % (1u << 20);
		default: return rng();
		}
	};

	for (int round = 0; round < 60; round++) {
		for (int op = 0; op < 200; op++) {
			unsigned long i = model.empty() || rng() % 3 ? random_index()
				: std::next(model.begin(), rng() % model.size())->first;
			switch (rng() % 6) {
			case 0: case 1: {
				void *e = rng() % 5 ? item(i) : exceptional(i & 0xffff);
				int ret = radix_tree_insert(&tree, i, e);
				if (model.count(i)) {
					EXPECT_EQ(ret, -EEXIST);
				} else {
					ASSERT_EQ(ret, 0);
					model[i] = e;
				}
				break;
			}
			case 2: {
				void *old = radix_tree_delete(&tree, i);
				auto it = model.find(i);
				EXPECT_EQ(old, it == model.end() ? nullptr : it->second);
				if (it != model.end())
					model.erase(it);
				for (auto &t : tagged)
					t.erase(i);
				break;
			}
			case 3: case 4: {
				unsigned tag = rng() % RADIX_TREE_MAX_TAGS;
				if (model.count(i)) {
					EXPECT_EQ(radix_tree_tag_set(&tree, i, tag), model[i]);
					tagged[tag].insert(i);
				}
				break;
			}
			default: {
				unsigned tag = rng() % RADIX_TREE_MAX_TAGS;
				auto it = model.find(i);
				EXPECT_EQ(radix_tree_tag_clear(&tree, i, tag), it == model.end() ? nullptr : it->second);
				tagged[tag].erase(i);
			}
			}
			if (rng() % 50 == 0)
				host_rcu_grace_period();
		}

		for (auto &[i, e] : model)
			ASSERT_EQ(radix_tree_lookup(&tree, i), e) << i;
		for (unsigned tag = 0; tag < RADIX_TREE_MAX_TAGS; tag++) {
			EXPECT_EQ(!!radix_tree_tagged(&tree, tag), !tagged[tag].empty());
			for (unsigned long i : tagged[tag])
				EXPECT_EQ(radix_tree_tag_get(&tree, i, tag), 1) << i;
		}

		// A full walk in order, resuming now and then as a lock-dropping caller does.
		std::vector<unsigned long> idx(model.size() + 1);
		std::vector<void *> ent(model.size() + 1);
		for (unsigned resume : {0u, 1u, 7u}) {
			size_t n = t_walk(&tree, 0, 0, resume, idx.data(), ent.data(), idx.size());
			std::vector<std::pair<unsigned long, void *>> walked;
			for (size_t k = 0; k < n; k++)
				walked.emplace_back(idx[k], ent[k]);
			ASSERT_EQ(walked, (std::vector<std::pair<unsigned long, void *>>(model.begin(), model.end())))
				<< "resume every " << resume;
		}

		// Tagged walks and gang lookups from a random start.
		unsigned long start = random_index();
		for (unsigned tag = 0; tag < RADIX_TREE_MAX_TAGS; tag++) {
			std::vector<unsigned long> want(tagged[tag].lower_bound(start), tagged[tag].end());
			size_t walked = t_walk(&tree, start, RADIX_TREE_ITER_TAGGED | tag, rng() % 3, idx.data(), ent.data(), idx.size());
			EXPECT_EQ(std::vector<unsigned long>(idx.begin(), idx.begin() + walked), want) << "tag " << tag;

			void *results[16];
			unsigned n = radix_tree_gang_lookup_tag(&tree, results, start, 16, tag);
			ASSERT_EQ(n, std::min<size_t>(16, want.size()));
			for (unsigned k = 0; k < n; k++)
				EXPECT_EQ(results[k], model[want[k]]);
		}
		void *results[16];
		void **slots[16];
		unsigned long indices[16];
		unsigned n = radix_tree_gang_lookup(&tree, results, start, 16);
		unsigned ns = radix_tree_gang_lookup_slot(&tree, slots, indices, start, 16);
		auto it = model.lower_bound(start);
		ASSERT_EQ(n, std::min<size_t>(16, std::distance(it, model.end())));
		ASSERT_EQ(ns, n);
		for (unsigned k = 0; k < n; k++, ++it) {
			EXPECT_EQ(results[k], it->second);
			EXPECT_EQ(indices[k], it->first);
			EXPECT_EQ(*slots[k], it->second);
		}
	}

	// Deleting everything but index 0 puts it back into rnode.
	if (!model.count(0))
		ASSERT_EQ(radix_tree_insert(&tree, 0, item(0)), 0);
	for (auto &[i, e] : model)
		if (i)
			radix_tree_delete(&tree, i);
	EXPECT_EQ((void *)tree.rnode, radix_tree_lookup(&tree, 0));
	EXPECT_FALSE(is_internal(tree.rnode));
}

} // namespace
