// Intrusive lists: the linkage checks, stable merge sort, hash lists,
// lock-less lists and reference-counted klists.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <list>
#include <random>
#include <thread>
#include <vector>

#include "containers.h"
#include "host.h"
#include "sched_double.h"

static void init_head(list_head *h) { h->next = h->prev = h; }

// The reports go to the kernel log; the death tests read them from stderr.
static void log_to_stderr() { setenv("NORVA_TEST_VERBOSE", "1", 1); }

// Walks the circle both ways and returns the entries in forward order.
static std::vector<list_head *> walk(list_head *head)
{
	std::vector<list_head *> fwd, back;
	for (list_head *p = head->next; p != head; p = p->next) {
		EXPECT_EQ(p->next->prev, p);
		fwd.push_back(p);
		if (fwd.size() > 100000)
			break;
	}
	for (list_head *p = head->prev; p != head; p = p->prev)
		back.push_back(p);
	std::reverse(back.begin(), back.end());
	EXPECT_EQ(fwd, back);
	return fwd;
}

TEST(ListChecks, DeleteLeavesPoisonAndInitLeavesSelfLinks)
{
	list_head head, a, b;
	init_head(&head);
	t_list_add_tail(&a, &head);
	t_list_add_tail(&b, &head);
	t_list_del(&a);
	EXPECT_EQ(a.next, LIST_POISON1);
	EXPECT_EQ(a.prev, LIST_POISON2);
	t_list_del_init(&b);
	EXPECT_EQ(b.next, &b);
	EXPECT_EQ(b.prev, &b);
	EXPECT_TRUE(walk(&head).empty());
}

TEST(ListChecksDeath, DoubleDeleteReportsPoison1AndStops)
{
	list_head head, a;
	init_head(&head);
	t_list_add(&a, &head);
	t_list_del(&a);
	EXPECT_DEATH((log_to_stderr(), t_list_del(&a)),
		     "list_del corruption, .*->next is LIST_POISON1 \\(.*100.*\\)\n(.|\n)*kernel BUG at");
}

TEST(ListChecksDeath, PrevPoisonAndBrokenNeighbours)
{
	list_head head, a, b;
	init_head(&head);
	t_list_add_tail(&a, &head);
	t_list_add_tail(&b, &head);

	list_head saved = a;
	a.prev = LIST_POISON2;
	EXPECT_DEATH((log_to_stderr(), t_list_del(&a)), "list_del corruption, .*->prev is LIST_POISON2");
	a = saved;

	head.next = &b; // a's predecessor no longer points at a
	EXPECT_DEATH((log_to_stderr(), t_list_del(&a)), "list_del corruption. prev->next should be");
	head.next = &a;

	b.prev = &head; // a's successor no longer points back
	EXPECT_DEATH((log_to_stderr(), t_list_del(&a)), "list_del corruption. next->prev should be");
	b.prev = &a;
	t_list_del(&a); // repaired: goes through
	EXPECT_EQ(walk(&head), std::vector<list_head *>{&b});
}

TEST(ListChecksDeath, AddCorruptionAndDoubleAdd)
{
	list_head head, a, b, c;
	init_head(&head);
	t_list_add(&a, &head);
	EXPECT_DEATH((log_to_stderr(), t_list_add(&a, &head)), "list_add double add: new=.*, prev=.*, next=");

	t_list_add_tail(&b, &head);
	list_head *keep = b.prev;
	b.prev = &head; // next->prev is not prev when adding between a and b
	EXPECT_DEATH((log_to_stderr(), __list_add_valid(&c, &a, &b)),
		     "list_add corruption. next->prev should be prev");
	b.prev = keep;
	a.next = &head;
	EXPECT_DEATH((log_to_stderr(), __list_add_valid(&c, &a, &b)),
		     "list_add corruption. prev->next should be next");
	a.next = &b;
	EXPECT_TRUE(__list_add_valid(&c, &a, &b));
}

TEST(ListOps, MoveSpliceAndCut)
{
	list_head h1, h2, cut, e[6];
	init_head(&h1);
	init_head(&h2);
	for (auto &x : e)
		t_list_add_tail(&x, &h1);
	t_list_move_tail(&e[0], &h1);
	EXPECT_EQ(walk(&h1), (std::vector<list_head *>{&e[1], &e[2], &e[3], &e[4], &e[5], &e[0]}));
	t_list_cut_position(&cut, &h1, &e[2]);
	EXPECT_EQ(walk(&cut), (std::vector<list_head *>{&e[1], &e[2]}));
	EXPECT_EQ(walk(&h1), (std::vector<list_head *>{&e[3], &e[4], &e[5], &e[0]}));
	t_list_splice_init(&h1, &cut);
	EXPECT_EQ(walk(&cut), (std::vector<list_head *>{&e[3], &e[4], &e[5], &e[0], &e[1], &e[2]}));
	EXPECT_TRUE(walk(&h1).empty());
}

TEST(HList, LinksDeleteAndPoison)
{
	hlist_head h{nullptr};
	hlist_node a, b, c, d;
	t_hlist_add_head(&b, &h);
	t_hlist_add_head(&a, &h);      // a b
	t_hlist_add_behind(&d, &b);    // a b d
	t_hlist_add_before(&c, &d);    // a b c d
	std::vector<hlist_node *> order;
	for (hlist_node *p = h.first; p; p = p->next) {
		EXPECT_EQ(*p->pprev, p);
		order.push_back(p);
	}
	EXPECT_EQ(order, (std::vector<hlist_node *>{&a, &b, &c, &d}));
	t_hlist_del(&a);
	EXPECT_EQ(h.first, &b);
	EXPECT_EQ(b.pprev, &h.first);
	EXPECT_EQ((void *)a.next, (void *)0x100);
	EXPECT_EQ((void *)a.pprev, (void *)0x200);
	t_hlist_del_init(&d);
	EXPECT_EQ(d.pprev, nullptr);
	EXPECT_EQ(c.next, nullptr);
	t_hlist_del_init(&d); // unhashed: nothing to do
	EXPECT_EQ(c.next, nullptr);
}

// list_sort

struct item {
	int key;
	int seq;
	list_head link;
};

static int compare_calls, self_compares;

static int cmp_items(void *priv, list_head *a, list_head *b)
{
	compare_calls++;
	if (a == b)
		self_compares++;
	EXPECT_EQ(priv, &compare_calls);
	int ka = container_of(a, item, link)->key, kb = container_of(b, item, link)->key;
	return ka - kb;
}

static void check_sorted(list_head *head, const std::vector<item> &items)
{
	std::vector<const item *> want;
	for (const item &it : items)
		want.push_back(&it);
	std::stable_sort(want.begin(), want.end(),
			 [](const item *a, const item *b) { return a->key < b->key; });
	std::vector<list_head *> got = walk(head);
	ASSERT_EQ(got.size(), want.size());
	for (size_t i = 0; i < got.size(); i++)
		ASSERT_EQ(container_of(got[i], item, link), want[i]) << "position " << i;
}

TEST(ListSort, StableOnTiesAcrossMergeBoundaries)
{
	std::mt19937 rng(12345);
	const size_t lengths[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33,
				  63, 64, 65, 255, 256, 257, 1000, 1023, 1024, 1025, 4097};
	for (size_t n : lengths) {
		for (int keyspace : {3, 1 << 30}) {
			std::vector<item> items(n);
			list_head head;
			init_head(&head);
			for (size_t i = 0; i < n; i++) {
				items[i].key = (int)(rng() % keyspace);
				items[i].seq = (int)i;
				t_list_add_tail(&items[i].link, &head);
			}
			list_sort(&compare_calls, &head, cmp_items);
			check_sorted(&head, items);
			if (HasFatalFailure())
				return;
		}
	}
}

TEST(ListSort, PresortedAndReversedInputs)
{
	for (size_t n : {100u, 777u}) {
		for (int dir : {1, -1}) {
			std::vector<item> items(n);
			list_head head;
			init_head(&head);
			for (size_t i = 0; i < n; i++) {
				items[i].key = dir * (int)(i / 2); // pairs of equal keys
				t_list_add_tail(&items[i].link, &head);
			}
			list_sort(&compare_calls, &head, cmp_items);
			check_sorted(&head, items);
		}
	}
}

TEST(ListSort, LongRemainderCallsCompareOncePer256)
{
	// 1024 is a power of two: everything ends in the top level, and the
	// final pass only walks those 1024 to restore prev links, calling
	// compare(x, x) at the 256th, 512th, 768th and 1024th.
	for (auto [n, want] : {std::pair<size_t, int>{1024, 4}, {200, 0}, {256, 1}, {255, 0}}) {
		std::vector<item> items(n);
		list_head head;
		init_head(&head);
		for (size_t i = 0; i < n; i++) {
			items[i].key = (int)(i * 7919 % n);
			t_list_add_tail(&items[i].link, &head);
		}
		self_compares = 0;
		list_sort(&compare_calls, &head, cmp_items);
		check_sorted(&head, items);
		EXPECT_EQ(self_compares, want) << n << " elements";
	}
}

// Lock-less lists

TEST(LList, BatchAddDelFirstAndReverse)
{
	llist_head h{nullptr};
	llist_node n[4];
	EXPECT_EQ(llist_del_first(&h), nullptr);
	n[1].next = &n[2];
	EXPECT_TRUE(llist_add_batch(&n[1], &n[2], &h)); // was empty
	EXPECT_FALSE(t_llist_add(&n[0], &h));
	EXPECT_FALSE(t_llist_add(&n[3], &h)); // 3 0 1 2
	EXPECT_EQ(llist_del_first(&h), &n[3]);
	llist_node *all = t_llist_del_all(&h);
	EXPECT_EQ(h.first, nullptr);
	llist_node *r = llist_reverse_order(all); // 2 1 0
	EXPECT_EQ(r, &n[2]);
	EXPECT_EQ(r->next, &n[1]);
	EXPECT_EQ(r->next->next, &n[0]);
	EXPECT_EQ(r->next->next->next, nullptr);
	EXPECT_EQ(llist_reverse_order(nullptr), nullptr);
}

TEST(LList, ConcurrentProducersLoseNothing)
{
	const int threads = 4, per = 5000;
	std::vector<llist_node> nodes(threads * per);
	llist_head h{nullptr};
	std::atomic<int> empties{0};
	std::vector<std::thread> pool;
	for (int t = 0; t < threads; t++)
		pool.emplace_back([&, t] {
			for (int i = 0; i < per; i++)
				if (t_llist_add(&nodes[t * per + i], &h))
					empties++;
		});
	// One consumer takes single entries meanwhile.
	int taken = 0;
	for (int i = 0; i < 2000; i++)
		if (llist_del_first(&h))
			taken++;
	for (auto &th : pool)
		th.join();
	size_t rest = 0;
	for (llist_node *p = t_llist_del_all(&h); p; p = p->next)
		rest++;
	EXPECT_EQ(taken + rest, nodes.size());
	EXPECT_GE(empties.load(), 1);
}

// klists

struct kobj {
	klist_node n;
	int id;
	int gets, puts;
};

static void kobj_get(klist_node *n) { container_of(n, kobj, n)->gets++; }
static std::atomic<int> put_calls;
static void kobj_put(klist_node *n)
{
	container_of(n, kobj, n)->puts++;
	put_calls++;
}

static std::vector<int> klist_ids(klist *k, bool forward = true)
{
	std::vector<int> ids;
	klist_iter it;
	klist_iter_init(k, &it);
	while (klist_node *n = forward ? klist_next(&it) : klist_prev(&it))
		ids.push_back(container_of(n, kobj, n)->id);
	klist_iter_exit(&it);
	EXPECT_EQ(it.i_cur, nullptr);
	return ids;
}

TEST(KList, AddPositionsAndWalkBothWays)
{
	klist k;
	klist_init(&k, kobj_get, kobj_put);
	EXPECT_TRUE(klist_ids(&k).empty());

	kobj o[4] = {};
	for (int i = 0; i < 4; i++)
		o[i].id = i;
	klist_add_tail(&o[1].n, &k);
	klist_add_head(&o[0].n, &k);
	klist_add_behind(&o[3].n, &o[1].n);
	klist_add_before(&o[2].n, &o[3].n);
	EXPECT_EQ(klist_ids(&k), (std::vector<int>{0, 1, 2, 3}));
	EXPECT_EQ(klist_ids(&k, false), (std::vector<int>{3, 2, 1, 0}));
	for (auto &x : o) {
		EXPECT_EQ(x.gets, 1);
		EXPECT_EQ(x.n.n_ref.refcount.refs.counter, 1); // iterators let go
		EXPECT_TRUE(klist_node_attached(&x.n));
	}

	put_calls = 0;
	klist_del(&o[2].n);
	EXPECT_EQ(o[2].puts, 1);
	EXPECT_FALSE(klist_node_attached(&o[2].n));
	EXPECT_EQ(klist_ids(&k), (std::vector<int>{0, 1, 3}));
}

// Three nodes 0, 1, 2 with a put callback, and an iterator standing on 1.
struct KListOnMiddle : ::testing::Test {
	klist k;
	kobj o[3] = {};
	klist_iter it;
	void SetUp() override
	{
		klist_init(&k, nullptr, kobj_put);
		for (int i = 0; i < 3; i++) {
			o[i].id = i;
			klist_add_tail(&o[i].n, &k);
		}
		klist_iter_init(&k, &it);
		ASSERT_EQ(klist_next(&it), &o[0].n);
		ASSERT_EQ(klist_next(&it), &o[1].n);
	}
};

TEST_F(KListOnMiddle, DeletedNodeIsSkippedAndReleasedLater)
{

	host_warnings_clear();
	klist_del(&o[1].n); // held by the iterator: stays linked, dead
	EXPECT_EQ(o[1].puts, 0);
	EXPECT_TRUE(klist_node_attached(&o[1].n));
	EXPECT_EQ(klist_ids(&k), (std::vector<int>{0, 2})); // others skip it

	EXPECT_EQ(klist_next(&it), &o[2].n); // releases o[1] after unlocking
	EXPECT_EQ(o[1].puts, 1);
	EXPECT_FALSE(klist_node_attached(&o[1].n));
	EXPECT_EQ(klist_next(&it), nullptr);
	klist_iter_exit(&it);
	EXPECT_EQ(host_warnings(), 0);
}

TEST(KList, IterInitNodeDoesNotReviveAZeroCount)
{
	klist k;
	klist_init(&k, nullptr, nullptr);
	kobj a = {}, b = {};
	a.id = 1;
	b.id = 2;
	klist_add_tail(&a.n, &k);
	klist_add_tail(&b.n, &k);
	klist_iter it;
	klist_iter_init_node(&k, &it, &b.n);
	EXPECT_EQ(it.i_cur, &b.n);
	EXPECT_EQ(b.n.n_ref.refcount.refs.counter, 2);
	EXPECT_EQ(klist_prev(&it), &a.n);
	klist_iter_exit(&it);

	kobj dead = {};
	dead.n.n_ref.refcount.refs.counter = 0;
	klist_iter_init_node(&k, &it, &dead.n);
	EXPECT_EQ(it.i_cur, nullptr);
	EXPECT_EQ(dead.n.n_ref.refcount.refs.counter, 0);
}

TEST(KList, KillingTwiceWarns)
{
	klist k;
	klist_init(&k, nullptr, nullptr);
	kobj a = {};
	klist_add_tail(&a.n, &k);
	klist_iter it;
	klist_iter_init_node(&k, &it, &a.n); // keeps a alive after the delete
	klist_del(&a.n);
	host_warnings_clear();
	klist_del(&a.n); // already dead: warns, drops the iterator's reference
	EXPECT_EQ(host_warnings(), 1);
	EXPECT_FALSE(klist_node_attached(&a.n));
	it.i_cur = nullptr;
}

TEST_F(KListOnMiddle, RemoveSleepsUntilTheIteratorLeaves)
{

	std::atomic<bool> removed{false};
	std::thread remover([&] {
		klist_remove(&o[1].n);
		removed = true;
	});
	while (host_sleepers() == 0)
		std::this_thread::yield();
	EXPECT_FALSE(removed.load());
	EXPECT_EQ(o[1].puts, 0);

	// The iterator's step skips no live node, releases o[1], wakes the remover.
	EXPECT_EQ(klist_next(&it), &o[2].n);
	remover.join();
	EXPECT_TRUE(removed.load());
	EXPECT_EQ(o[1].puts, 1);
	klist_iter_exit(&it);
	EXPECT_EQ(klist_ids(&k), (std::vector<int>{0, 2}));

	// Nobody holds o[0]: removing it returns at once.
	klist_remove(&o[0].n);
	EXPECT_EQ(o[0].puts, 1);
	EXPECT_EQ(klist_ids(&k), (std::vector<int>{2}));
}
