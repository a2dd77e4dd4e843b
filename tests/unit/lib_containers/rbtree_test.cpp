// Red-black trees (plain, cached and augmented), timer queues and priority
// lists. The tree checker verifies every invariant after each step.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "containers.h"
#include "host.h"

static rb_node *parent_of(const rb_node *n) { return (rb_node *)(n->__rb_parent_color & ~3UL); }
static bool is_black(const rb_node *n) { return !n || (n->__rb_parent_color & 1); }
static aug_node *aug(rb_node *n) { return container_of(n, aug_node, rb); }

// Checks parent links, bit 1, colours and black heights below n; returns
// the black height and appends the in-order nodes.
static int check_subtree(rb_node *n, rb_node *parent, std::vector<rb_node *> &order, bool augmented)
{
	if (!n)
		return 1;
	EXPECT_EQ(parent_of(n), parent);
	EXPECT_EQ(n->__rb_parent_color & 2, 0u);
	if (!is_black(n)) {
		EXPECT_TRUE(is_black(n->rb_left)) << "red node with a red left child";
		EXPECT_TRUE(is_black(n->rb_right)) << "red node with a red right child";
	}
	int lh = check_subtree(n->rb_left, n, order, augmented);
	order.push_back(n);
	int rh = check_subtree(n->rb_right, n, order, augmented);
	EXPECT_EQ(lh, rh) << "black heights differ";
	if (augmented) {
		u32 m = aug(n)->val;
		if (n->rb_left)
			m = std::max(m, aug(n->rb_left)->subtree_max);
		if (n->rb_right)
			m = std::max(m, aug(n->rb_right)->subtree_max);
		EXPECT_EQ(aug(n)->subtree_max, m) << "stale augmented value";
	}
	return lh + is_black(n);
}

// Every invariant of a cached tree holding exactly `want` (in key order).
static void check_tree(rb_root_cached *root, const std::multimap<u32, aug_node *> &want, bool augmented)
{
	std::vector<rb_node *> order;
	rb_node *top = root->rb_root.rb_node;
	if (top)
		EXPECT_TRUE(is_black(top)) << "red root";
	check_subtree(top, nullptr, order, augmented);
	ASSERT_EQ(order.size(), want.size());
	size_t i = 0;
	for (auto &kv : want) {
		ASSERT_EQ(aug(order[i])->key, kv.first) << "order broken at " << i;
		i++;
	}
	EXPECT_EQ(root->rb_leftmost, order.empty() ? nullptr : order.front());
	EXPECT_EQ(rb_first(&root->rb_root), root->rb_leftmost);
	EXPECT_EQ(rb_last(&root->rb_root), order.empty() ? nullptr : order.back());
	// rb_next / rb_prev agree with the in-order walk.
	for (size_t k = 0; k < order.size(); k++) {
		EXPECT_EQ(rb_next(order[k]), k + 1 < order.size() ? order[k + 1] : nullptr);
		EXPECT_EQ(rb_prev(order[k]), k ? order[k - 1] : nullptr);
	}
}

TEST(RbTree, EmptyTreeAndClearedNode)
{
	rb_root root{nullptr};
	EXPECT_EQ(rb_first(&root), nullptr);
	EXPECT_EQ(rb_last(&root), nullptr);
	EXPECT_EQ(rb_first_postorder(&root), nullptr);
	EXPECT_EQ(rb_next_postorder(nullptr), nullptr);
	rb_node n;
	t_rb_clear_node(&n);
	EXPECT_EQ(n.__rb_parent_color, (unsigned long)&n);
	EXPECT_EQ(rb_next(&n), nullptr);
	EXPECT_EQ(rb_prev(&n), nullptr);

	// The first node becomes a black root with parent 0.
	rb_root_cached c{{nullptr}, nullptr};
	aug_node a{};
	a.key = 5;
	t_rb_insert_u32(&c, &a);
	EXPECT_EQ(a.rb.__rb_parent_color, 1u);
	EXPECT_EQ(c.rb_leftmost, &a.rb);
}

// Random inserts, erases and replacements, checked after every step.
static void random_run(bool augmented, unsigned seed)
{
	std::mt19937 rng(seed);
	const size_t pool_size = 300;
	std::vector<aug_node> pool(pool_size);
	std::vector<aug_node *> free_nodes, used;
	for (auto &n : pool)
		free_nodes.push_back(&n);
	rb_root_cached root{{nullptr}, nullptr};
	std::multimap<u32, aug_node *> model;

	for (int step = 0; step < 1500; step++) {
		unsigned op = rng() % 10;
		if ((op < 5 || used.empty()) && !free_nodes.empty()) {
			aug_node *n = free_nodes.back();
			free_nodes.pop_back();
			n->key = rng() % 150; // many duplicates
			n->val = rng() % 100000;
			if (augmented)
				t_aug_insert(&root, n);
			else
				t_rb_insert_u32(&root, n);
			model.emplace(n->key, n);
			used.push_back(n);
		} else if (op < 9 && !used.empty()) {
			size_t idx = rng() % used.size();
			aug_node *n = used[idx];
			if (augmented)
				t_aug_erase(&root, n);
			else
				rb_erase_cached(&n->rb, &root);
			for (auto it = model.lower_bound(n->key); it != model.end(); ++it)
				if (it->second == n) {
					model.erase(it);
					break;
				}
			used[idx] = used.back();
			used.pop_back();
			free_nodes.push_back(n);
		} else if (!used.empty() && !free_nodes.empty()) {
			// Same key, same augmented value: a replacement changes nothing else.
			size_t idx = rng() % used.size();
			aug_node *victim = used[idx], *n = free_nodes.back();
			free_nodes.pop_back();
			n->key = victim->key;
			n->val = victim->val;
			n->subtree_max = victim->subtree_max;
			if (rng() & 1) {
				rb_replace_node_cached(&victim->rb, &n->rb, &root);
			} else {
				bool was_leftmost = root.rb_leftmost == &victim->rb;
				rb_replace_node_rcu(&victim->rb, &n->rb, &root.rb_root);
				if (was_leftmost)
					root.rb_leftmost = &n->rb;
			}
			for (auto it = model.lower_bound(n->key); it != model.end(); ++it)
				if (it->second == victim) {
					it->second = n;
					break;
				}
			used[idx] = n;
			free_nodes.push_back(victim);
		}
		check_tree(&root, model, augmented);
		// Equal keys keep insertion order only in the model's sense of
		// "after the others"; the check above compares keys.
		if (::testing::Test::HasFailure()) {
			ADD_FAILURE() << "seed " << seed << " step " << step;
			return;
		}
	}
}

TEST(RbTree, RandomRunKeepsInvariants)
{
	for (unsigned seed : {1u, 2u, 3u})
		random_run(false, seed);
}

TEST(RbTree, AugmentedRandomRunKeepsSubtreeValues)
{
	for (unsigned seed : {7u, 8u, 9u})
		random_run(true, seed);
}

TEST(RbTree, PostorderVisitsChildrenFirstAndEveryNodeOnce)
{
	std::vector<aug_node> nodes(100);
	rb_root_cached root{{nullptr}, nullptr};
	for (size_t i = 0; i < nodes.size(); i++) {
		nodes[i].key = (u32)(i * 37 % 100);
		t_rb_insert_u32(&root, &nodes[i]);
	}
	std::set<rb_node *> seen;
	for (rb_node *n = rb_first_postorder(&root.rb_root); n; n = rb_next_postorder(n)) {
		if (n->rb_left)
			EXPECT_TRUE(seen.count(n->rb_left));
		if (n->rb_right)
			EXPECT_TRUE(seen.count(n->rb_right));
		EXPECT_TRUE(seen.insert(n).second);
	}
	EXPECT_EQ(seen.size(), nodes.size());
}

TEST(RbTree, ErasingLeftmostMovesTheCache)
{
	aug_node n[3] = {};
	rb_root_cached root{{nullptr}, nullptr};
	for (int i = 0; i < 3; i++) {
		n[i].key = (u32)(10 * (i + 1));
		t_rb_insert_u32(&root, &n[i]);
	}
	rb_erase_cached(&n[1].rb, &root); // not leftmost: unchanged
	EXPECT_EQ(root.rb_leftmost, &n[0].rb);
	rb_erase_cached(&n[0].rb, &root);
	EXPECT_EQ(root.rb_leftmost, &n[2].rb);
	rb_erase_cached(&n[2].rb, &root);
	EXPECT_EQ(root.rb_leftmost, nullptr);
	EXPECT_EQ(root.rb_root.rb_node, nullptr);
}

// Timer queues

static timerqueue_node *tq_first(timerqueue_head *h)
{
	return h->rb_root.rb_leftmost ? container_of(h->rb_root.rb_leftmost, timerqueue_node, node)
				      : nullptr;
}

TEST(TimerQueue, EarliestCacheEqualTimesAndSigns)
{
	timerqueue_head head;
	t_timerqueue_init_head(&head);
	timerqueue_node t[5];
	for (auto &x : t)
		t_timerqueue_init(&x);
	t[0].expires = 100;
	t[1].expires = 100;
	t[2].expires = 100;
	t[3].expires = -5;
	t[4].expires = 1LL << 40;

	EXPECT_TRUE(timerqueue_add(&head, &t[0]));
	EXPECT_FALSE(timerqueue_add(&head, &t[1]));
	EXPECT_FALSE(timerqueue_add(&head, &t[2]));
	EXPECT_FALSE(timerqueue_add(&head, &t[4]));
	EXPECT_TRUE(timerqueue_add(&head, &t[3])); // negative sorts first
	EXPECT_EQ(tq_first(&head), &t[3]);

	std::vector<timerqueue_node *> order;
	for (timerqueue_node *p = tq_first(&head); p; p = timerqueue_iterate_next(p))
		order.push_back(p);
	EXPECT_EQ(order, (std::vector<timerqueue_node *>{&t[3], &t[0], &t[1], &t[2], &t[4]}));
	EXPECT_EQ(timerqueue_iterate_next(nullptr), nullptr);

	// Expiring in order moves the cache along; equal times leave in order.
	EXPECT_TRUE(timerqueue_del(&head, &t[3]));
	EXPECT_EQ(t[3].node.__rb_parent_color, (unsigned long)&t[3].node); // cleared
	for (int i : {0, 1, 2}) {
		EXPECT_EQ(tq_first(&head), &t[i]);
		EXPECT_TRUE(timerqueue_del(&head, &t[i]));
	}
	EXPECT_FALSE(timerqueue_del(&head, &t[4])); // the last one
	EXPECT_EQ(head.rb_root.rb_leftmost, nullptr);
}

TEST(TimerQueue, MisuseWarnsOncePerSite)
{
	timerqueue_head head;
	t_timerqueue_init_head(&head);
	timerqueue_node a, b;
	t_timerqueue_init(&a);
	t_timerqueue_init(&b);
	a.expires = 1;
	b.expires = 2;
	host_warnings_clear();
	timerqueue_add(&head, &a);
	EXPECT_EQ(host_warnings(), 0);
	timerqueue_del(&head, &a);
	EXPECT_FALSE(timerqueue_del(&head, &a)); // not queued: warns, queue untouched
	EXPECT_EQ(host_warnings(), 1);
	EXPECT_TRUE(timerqueue_add(&head, &b));
	EXPECT_TRUE(timerqueue_add(&head, &a)); // earlier than b
	EXPECT_EQ(tq_first(&head), &a);
	timerqueue_del(&head, &a);
	timerqueue_del(&head, &a); // the same site again: no second warning
	EXPECT_EQ(host_warnings(), 1);
	EXPECT_EQ(tq_first(&head), &b);
}

// Priority lists

static std::vector<plist_node *> plist_order(plist_head *h, bool prio_ring)
{
	std::vector<plist_node *> out;
	if (!prio_ring) {
		for (list_head *p = h->node_list.next; p != &h->node_list; p = p->next)
			out.push_back(container_of(p, plist_node, node_list));
		return out;
	}
	if (h->node_list.next == &h->node_list)
		return out;
	plist_node *first = container_of(h->node_list.next, plist_node, node_list);
	plist_node *p = first;
	do {
		out.push_back(p);
		p = container_of(p->prio_list.next, plist_node, prio_list);
	} while (p != first);
	return out;
}

TEST(PList, OrderFifoAmongEqualsAndSkipList)
{
	plist_head h;
	t_plist_head_init(&h);
	plist_node n[4];
	int prios[] = {5, 3, 5, 1};
	for (int i = 0; i < 4; i++) {
		t_plist_node_init(&n[i], prios[i]);
		plist_add(&n[i], &h);
	}
	EXPECT_EQ(plist_order(&h, false), (std::vector<plist_node *>{&n[3], &n[1], &n[0], &n[2]}));
	EXPECT_EQ(plist_order(&h, true), (std::vector<plist_node *>{&n[3], &n[1], &n[0]}));
	EXPECT_EQ(n[2].prio_list.next, &n[2].prio_list); // not heading a run

	plist_del(&n[0], &h); // the second 5 heads its run now
	EXPECT_EQ(plist_order(&h, false), (std::vector<plist_node *>{&n[3], &n[1], &n[2]}));
	EXPECT_EQ(plist_order(&h, true), (std::vector<plist_node *>{&n[3], &n[1], &n[2]}));
	EXPECT_EQ(n[0].node_list.next, &n[0].node_list);
	EXPECT_EQ(n[0].prio_list.next, &n[0].prio_list);

	plist_del(&n[3], &h); // the lowest priority heads the ring
	EXPECT_EQ(plist_order(&h, true), (std::vector<plist_node *>{&n[1], &n[2]}));
}

TEST(PList, RequeueMovesBehindItsPeers)
{
	plist_head h;
	t_plist_head_init(&h);
	plist_node a, b, c, lone, high;
	for (plist_node *p : {&a, &b, &c})
		t_plist_node_init(p, 7);
	t_plist_node_init(&lone, 2);
	t_plist_node_init(&high, 9);
	for (plist_node *p : {&a, &b, &c, &lone, &high})
		plist_add(p, &h);

	plist_requeue(&lone, &h); // alone at its priority: unchanged
	EXPECT_EQ(plist_order(&h, false), (std::vector<plist_node *>{&lone, &a, &b, &c, &high}));
	plist_requeue(&a, &h);
	EXPECT_EQ(plist_order(&h, false), (std::vector<plist_node *>{&lone, &b, &c, &a, &high}));
	EXPECT_EQ(plist_order(&h, true), (std::vector<plist_node *>{&lone, &b, &high}));
	EXPECT_EQ(a.prio_list.next, &a.prio_list);
}

TEST(PListDeath, RequeueOnEmptyHeadOrUnqueuedNodeIsABug)
{
	plist_head h;
	t_plist_head_init(&h);
	plist_node n;
	t_plist_node_init(&n, 1);
	EXPECT_DEATH(plist_requeue(&n, &h), "kernel BUG at .*plist");
	plist_node q;
	t_plist_node_init(&q, 1);
	plist_add(&q, &h);
	EXPECT_DEATH(plist_requeue(&n, &h), "kernel BUG at .*plist");
}

TEST(PList, AddingANodeWithStaleLinksWarnsOncePerSite)
{
	plist_head h;
	t_plist_head_init(&h);
	list_head stale;
	plist_node n, m;
	t_plist_node_init(&n, 1);
	t_plist_node_init(&m, 2);
	n.node_list.next = &stale; // looks linked
	m.prio_list.next = &stale;
	host_warnings_clear();
	plist_add(&n, &h); // warns and carries on
	EXPECT_EQ(host_warnings(), 1);
	plist_add(&m, &h); // the other site's first warning
	EXPECT_EQ(host_warnings(), 2);
	EXPECT_EQ(plist_order(&h, false), (std::vector<plist_node *>{&n, &m}));

	plist_node k;
	t_plist_node_init(&k, 3);
	k.node_list.next = &stale;
	k.prio_list.next = &stale;
	plist_add(&k, &h); // both sites have warned already
	EXPECT_EQ(host_warnings(), 2);
}
