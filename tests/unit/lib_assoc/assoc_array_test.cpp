// The associative array against a std::map model, with a checker of every
// structural invariant, the shapes its edges must take (first node, split,
// shortcut, collapse, empty), the deferred release of replaced objects, and
// allocation failures at every step leaving the array exactly as it was.
#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "host.h"
#include "assoc.h"

namespace {

constexpr int kWords = 3; // 96-bit keys: shortcuts cross chunk boundaries
using Key = std::array<uint32_t, kWords>;

struct Obj {
	Key key;
	int refs = 1; // the array's reference, given at insertion
	int id = 0;
};

unsigned long get_key_chunk(const void *index_key, int level)
{
	int w = level / 32;
	return w < kWords ? ((const uint32_t *)index_key)[w] : 0;
}
unsigned long get_object_key_chunk(const void *object, int level)
{
	return get_key_chunk(((const Obj *)object)->key.data(), level);
}
bool compare_object(const void *object, const void *index_key)
{
	return std::memcmp(((const Obj *)object)->key.data(), index_key, sizeof(Key)) == 0;
}
int diff_objects(const void *object, const void *index_key)
{
	const uint32_t *a = ((const Obj *)object)->key.data(), *b = (const uint32_t *)index_key;
	for (int w = 0; w < kWords; w++)
		if (uint32_t x = a[w] ^ b[w])
			return w * 32 + __builtin_ctz(x);
	return -1;
}
int frees;
void free_object(void *object)
{
	Obj *o = (Obj *)object;
	EXPECT_GT(o->refs, 0) << "object " << o->id << " released twice";
	o->refs--;
	frees++;
}
const assoc_array_ops ops = {get_key_chunk, get_object_key_chunk, compare_object, diff_objects, free_object};

unsigned segment(const Key &k, int level) { return (k[level / 32] >> (level % 32)) & 15; }

// Every invariant of the structure, and the objects it holds.
struct Checker {
	const assoc_array *array;
	std::vector<const Obj *> objects;
	std::string fault;

	void fail(const std::string &why)
	{
		if (fault.empty())
			fault = why;
	}

	// Bits of the key fixed by the path so far: each (level, value) of a
	// node slot taken, and each shortcut's key below its skip level.
	struct Constraint {
		int level, bits;
		unsigned long value;
	};

	unsigned long check(const assoc_array_ptr *p, const assoc_array_ptr *back, int slot, int level,
			    std::vector<Constraint> &path)
	{
		if (is_shortcut(p)) {
			const assoc_array_shortcut *sc = to_shortcut(p);
			if (sc->back_pointer != back || sc->parent_slot != slot)
				fail("shortcut back pointer or parent slot");
			if (back && is_shortcut(back))
				fail("a shortcut below a shortcut");
			if (sc->skip_to_level <= level || sc->skip_to_level % 4)
				fail("shortcut skip level");
			int words = (sc->skip_to_level + 31) / 32;
			unsigned rest = sc->skip_to_level % 32;
			if (rest && (sc->index_key[words - 1] >> rest))
				fail("shortcut key bits above its skip level");
			size_t mark = path.size();
			for (int l = 0; l < sc->skip_to_level; l += 4)
				path.push_back({l, 4, (sc->index_key[l / 32] >> (l % 32)) & 15});
			if (!is_node(sc->next_node))
				fail("shortcut leads to no node");
			unsigned long n = 0;
			if (is_node(sc->next_node))
				n = check_node(sc->next_node, p, 0, sc->skip_to_level, path);
			path.resize(mark);
			return n;
		}
		return check_node(p, back, slot, level, path);
	}

	unsigned long check_node(const assoc_array_ptr *p, const assoc_array_ptr *back, int slot, int level,
				 std::vector<Constraint> &path)
	{
		const assoc_array_node *node = to_node(p);
		unsigned long n = 0;
		if (node->back_pointer != back || node->parent_slot != slot)
			fail("node back pointer or parent slot");
		for (int i = 0; i < 16; i++) {
			const assoc_array_ptr *c = node->slots[i];
			if (!c)
				continue;
			if (is_meta(c)) {
				path.push_back({level, 4, (unsigned long)i});
				n += check(c, p, i, level + 4, path);
				path.pop_back();
				continue;
			}
			const Obj *o = (const Obj *)c;
			objects.push_back(o);
			n++;
			if (node->slots[segment(o->key, level)] && is_meta(node->slots[segment(o->key, level)]))
				fail("an object beside the child that owns its segment");
			for (const Constraint &k : path)
				if (segment(o->key, k.level) != k.value)
					fail("an object off its path");
		}
		if (node->nr_leaves_on_branch != n)
			fail("branch count");
		return n;
	}

	explicit Checker(const assoc_array *a) : array(a)
	{
		std::vector<Constraint> path;
		unsigned long n = 0;
		if (a->root)
			n = check(a->root, nullptr, 0, 0, path);
		if (n != a->nr_leaves_on_tree)
			fail("tree count");
	}
};

// The array's exact content: every node and shortcut with its fields.
std::vector<uintptr_t> snapshot(const assoc_array *a)
{
	std::vector<uintptr_t> out{(uintptr_t)a->root, a->nr_leaves_on_tree};
	std::vector<const assoc_array_ptr *> todo;
	if (a->root)
		todo.push_back(a->root);
	while (!todo.empty()) {
		const assoc_array_ptr *p = todo.back();
		todo.pop_back();
		if (is_shortcut(p)) {
			const assoc_array_shortcut *sc = to_shortcut(p);
			out.insert(out.end(), {(uintptr_t)p, (uintptr_t)sc->back_pointer, (uintptr_t)sc->parent_slot,
					       (uintptr_t)sc->skip_to_level, (uintptr_t)sc->next_node});
			for (int w = 0; w < (sc->skip_to_level + 31) / 32; w++)
				out.push_back(sc->index_key[w]);
			todo.push_back(sc->next_node);
			continue;
		}
		const assoc_array_node *node = to_node(p);
		out.insert(out.end(), {(uintptr_t)p, (uintptr_t)node->back_pointer, node->parent_slot,
				       node->nr_leaves_on_branch});
		for (const assoc_array_ptr *c : node->slots) {
			out.push_back((uintptr_t)c);
			if (c && is_meta(c))
				todo.push_back(c);
		}
	}
	return out;
}

int collect(const void *object, void *data)
{
	((std::multiset<const Obj *> *)data)->insert((const Obj *)object);
	return 0;
}

struct AssocTest : ::testing::Test {
	assoc_array array{nullptr, 0};
	std::vector<std::unique_ptr<Obj>> pool;
	std::map<Key, Obj *> model;
	long live_before = 0;

	void SetUp() override
	{
		host_rcu_grace_period();
		live_before = host_kmalloc_live();
		frees = 0;
	}
	void TearDown() override
	{
		host_kmalloc_fail(0, 0);
		assoc_array_destroy(&array, &ops);
		EXPECT_EQ(array.root, nullptr);
		EXPECT_EQ(array.nr_leaves_on_tree, 0u);
		host_rcu_grace_period();
		host_rcu_grace_period();
		EXPECT_EQ(host_kmalloc_live(), live_before) << "nodes, shortcuts or edits leaked";
		for (auto &o : pool)
			EXPECT_EQ(o->refs, 0) << "object " << o->id << " reference count";
	}

	Obj *make(const Key &k)
	{
		pool.push_back(std::make_unique<Obj>());
		pool.back()->key = k;
		pool.back()->id = (int)pool.size();
		return pool.back().get();
	}
	void insert(Obj *o)
	{
		assoc_array_edit *e = assoc_array_insert(&array, &ops, o->key.data(), o);
		ASSERT_FALSE(is_err(e));
		assoc_array_apply_edit(e);
		model[o->key] = o;
	}
	Obj *insert(const Key &k)
	{
		Obj *o = make(k);
		insert(o);
		return o;
	}
	// Up to n objects under fresh keys of gen.
	template <class Gen> void fill(Gen &gen, int n)
	{
		for (int i = 0; i < n; i++) {
			auto k = gen.next();
			if (!model.count(k))
				insert(k);
		}
	}
	bool remove(const Key &k)
	{
		assoc_array_edit *e = assoc_array_delete(&array, &ops, k.data());
		EXPECT_FALSE(is_err(e));
		if (!e)
			return false;
		assoc_array_apply_edit(e);
		model.erase(k);
		return true;
	}
	// The array agrees with the model and with every invariant.
	void verify()
	{
		Checker c(&array);
		ASSERT_EQ(c.fault, "");
		std::multiset<const Obj *> seen;
		ASSERT_EQ(assoc_array_iterate(&array, collect, &seen), 0);
		std::multiset<const Obj *> want;
		for (auto &kv : model)
			want.insert(kv.second);
		ASSERT_EQ(seen, want);
		ASSERT_EQ(std::multiset<const Obj *>(c.objects.begin(), c.objects.end()), want);
		for (auto &kv : model) {
			ASSERT_EQ(assoc_array_find(&array, &ops, kv.first.data()), kv.second);
			for (int bit : {0, 33, 95}) {
				Key near = kv.first;
				near[bit / 32] ^= 1u << (bit % 32);
				if (!model.count(near))
					ASSERT_EQ(assoc_array_find(&array, &ops, near.data()), nullptr);
			}
		}
	}
};

Key key_of(uint32_t w0, uint32_t w1 = 0, uint32_t w2 = 0) { return Key{w0, w1, w2}; }

// Random keys of two kinds: a few prefixes of random length followed by
// nibbles biased to two values, and whole prefixes changed only in a short
// window at one of a few places, so that long shared runs, shortcuts over
// chunk boundaries, keys leaving them and repeated splits are common.
struct KeyGen {
	std::mt19937 rng;
	std::vector<Key> prefixes;
	explicit KeyGen(unsigned seed, int families = 5) : rng(seed)
	{
		for (int i = 0; i < families; i++)
			prefixes.push_back(Key{(uint32_t)rng(), (uint32_t)rng(), (uint32_t)rng()});
	}
	static void set_nibble(Key &k, int n, unsigned v)
	{
		k[n / 8] = (k[n / 8] & ~(15u << (n % 8 * 4))) | v << (n % 8 * 4);
	}
	Key next()
	{
		static const int lengths[] = {0, 1, 3, 7, 8, 9, 15, 16, 17, 20, 23};
		static const int windows[] = {3, 8, 9, 14, 17, 22};
		const Key &p = prefixes[rng() % prefixes.size()];
		Key k = p;
		if (rng() % 2) {
			int at = windows[rng() % (sizeof(windows) / sizeof(windows[0]))], len = 1 + rng() % 3;
			for (int n = at; n < at + len && n < kWords * 8; n++)
				set_nibble(k, n, rng() % 16);
			return k;
		}
		int len = lengths[rng() % (sizeof(lengths) / sizeof(lengths[0]))];
		for (int n = len; n < kWords * 8; n++)
			set_nibble(k, n, rng() % 4 == 0 ? rng() % 16 : (rng() % 2) * 5);
		return k;
	}
};

TEST_F(AssocTest, FirstObjectMakesOneNodeWithItInSlotZero)
{
	Obj *o = make(key_of(0x1234));
	assoc_array_edit *e = assoc_array_insert(&array, &ops, o->key.data(), o);
	ASSERT_FALSE(is_err(e));
	EXPECT_EQ(array.root, nullptr) << "a prepared edit changed the array";
	assoc_array_apply_edit(e);
	model[o->key] = o;
	ASSERT_TRUE(is_node(array.root));
	EXPECT_EQ((void *)to_node(array.root)->slots[0], (void *)o);
	EXPECT_EQ(array.nr_leaves_on_tree, 1u);
	verify();
}

TEST_F(AssocTest, EqualKeyReplacesAndReleasesTheOldObjectAfterTheGracePeriod)
{
	Obj *a = insert(key_of(7, 1));
	insert(key_of(8, 1));
	Obj *b = make(key_of(7, 1));
	insert(b);
	EXPECT_EQ(array.nr_leaves_on_tree, 2u);
	EXPECT_EQ(assoc_array_find(&array, &ops, a->key.data()), b);
	EXPECT_EQ(a->refs, 1) << "released before readers were done";
	host_rcu_grace_period();
	EXPECT_EQ(a->refs, 0);
	verify();
}

// A full root of fifteen keys in segment 3 and one in segment 4.
void fill_root_for_split(AssocTest &t)
{
	for (uint32_t i = 0; i < 15; i++)
		t.insert(key_of(3 | i << 4));
	t.insert(key_of(4));
}

TEST_F(AssocTest, SeventeenthObjectSplitsTheFullNode)
{
	fill_root_for_split(*this);
	ASSERT_TRUE(is_node(array.root));
	const assoc_array_node *old_root = to_node(array.root);
	insert(key_of(3 | 15 << 4));
	verify();
	ASSERT_TRUE(is_node(array.root));
	const assoc_array_node *root = to_node(array.root);
	EXPECT_NE(root, old_root) << "a split replaces the node";
	ASSERT_TRUE(is_node(root->slots[3])) << "segment 3 moved into a child node";
	EXPECT_EQ(to_node(root->slots[3])->nr_leaves_on_branch, 16u);
	EXPECT_EQ(root->nr_leaves_on_branch, 17u);
	EXPECT_EQ(array.nr_leaves_on_tree, 17u);
}

TEST_F(AssocTest, SeventeenCollidingKeysMakeAShortcutAndTwoNodes)
{
	// All share the first 36 bits; they differ from bit 36 on.
	for (uint32_t i = 0; i < 17; i++)
		insert(key_of(0xabcdef12, 0x5 | i << 4));
	verify();
	ASSERT_TRUE(is_shortcut(array.root));
	const assoc_array_shortcut *sc = to_shortcut(array.root);
	EXPECT_EQ(sc->skip_to_level, 36);
	EXPECT_EQ(sc->index_key[0], 0xabcdef12u);
	EXPECT_EQ(sc->index_key[1], 0x5u);
	const assoc_array_node *n0 = to_node(sc->next_node);
	int children = 0;
	for (const assoc_array_ptr *c : n0->slots)
		children += c && is_node(c);
	EXPECT_EQ(children, 1);

	// A key leaving the shortcut's path at bit 8 splits the shortcut there.
	insert(key_of(0xabcde012, 0x5));
	verify();
	ASSERT_TRUE(is_shortcut(array.root));
	EXPECT_EQ(to_shortcut(array.root)->skip_to_level, 8);
}

// A node below a shortcut whose sixteen objects come to share its segment,
// then a seventeenth colliding key: the new shortcut must take the old
// one's place rather than hang below it, where the next key leaving the
// path (or the climb of an iteration) would meet two shortcuts in a row.
TEST_F(AssocTest, CollisionBelowAShortcutReplacesThatShortcut)
{
	for (uint32_t i = 0; i < 16; i++)
		insert(key_of(0x11111111, i));
	insert(key_of(0x11111111, 0x10));
	verify();
	ASSERT_TRUE(is_shortcut(array.root));
	ASSERT_EQ(to_shortcut(array.root)->skip_to_level, 32);
	for (uint32_t i = 1; i < 16; i++)
		ASSERT_TRUE(remove(key_of(0x11111111, i)));
	verify();
	for (uint32_t i = 2; i < 16; i++)
		insert(key_of(0x11111111, i << 4));
	verify();
	insert(key_of(0x11111111, 0x100));
	verify();
	ASSERT_TRUE(is_shortcut(array.root));
	EXPECT_EQ(to_shortcut(array.root)->skip_to_level, 36);
	insert(key_of(0x11111111, 0x5));
	verify();
	insert(key_of(0x21111111, 0x5));
	verify();
	EXPECT_EQ(array.nr_leaves_on_tree, 19u);
}

TEST_F(AssocTest, DeleteAbsentIsNullAndDeletingTheLastEmptiesTheArray)
{
	EXPECT_EQ(assoc_array_delete(&array, &ops, key_of(1).data()), nullptr);
	EXPECT_EQ(assoc_array_clear(&array, &ops), nullptr);
	Obj *a = insert(key_of(1));
	EXPECT_EQ(assoc_array_delete(&array, &ops, key_of(2).data()), nullptr);
	ASSERT_TRUE(remove(key_of(1)));
	EXPECT_EQ(array.root, nullptr);
	EXPECT_EQ(array.nr_leaves_on_tree, 0u);
	EXPECT_EQ(a->refs, 1);
	host_rcu_grace_period();
	EXPECT_EQ(a->refs, 0);
	verify();
}

TEST_F(AssocTest, DeleteCollapsesASmallSubtreeIntoOneNode)
{
	fill_root_for_split(*this);
	insert(key_of(3 | 15 << 4));
	ASSERT_TRUE(is_node(to_node(array.root)->slots[3]));
	ASSERT_TRUE(remove(key_of(3)));
	verify();
	const assoc_array_node *root = to_node(array.root);
	for (const assoc_array_ptr *c : root->slots)
		EXPECT_FALSE(c && is_meta(c)) << "sixteen objects fit one node";
	EXPECT_EQ(root->nr_leaves_on_branch, 16u);
}

TEST_F(AssocTest, ClearReleasesEveryObjectAfterTheGracePeriod)
{
	KeyGen gen(3);
	fill(gen, 200);
	assoc_array_edit *e = assoc_array_clear(&array, &ops);
	ASSERT_FALSE(is_err(e));
	ASSERT_NE(e, nullptr);
	assoc_array_apply_edit(e);
	EXPECT_EQ(array.root, nullptr);
	EXPECT_EQ(array.nr_leaves_on_tree, 0u);
	EXPECT_EQ(frees, 0);
	host_rcu_grace_period();
	EXPECT_EQ(frees, (int)model.size());
	model.clear();
	verify();
}

int stop_at_third(const void *, void *data)
{
	return ++*(int *)data == 3 ? 42 : 0;
}

TEST_F(AssocTest, IterationStopsAtTheFirstNonZeroResult)
{
	for (uint32_t i = 0; i < 40; i++)
		insert(key_of(i * 0x01010101u));
	int calls = 0;
	EXPECT_EQ(assoc_array_iterate(&array, stop_at_third, &calls), 42);
	EXPECT_EQ(calls, 3);
}

TEST_F(AssocTest, TaggedObjectPointerIsABug)
{
	static uint32_t k[3] = {1, 2, 3};
	EXPECT_DEATH(assoc_array_insert(&array, &ops, k, (void *)0x1001), "kernel BUG");
}

struct KeepRule {
	int mod, rem;
	int calls = 0;
};
bool keep_some(void *object, void *data)
{
	KeepRule *r = (KeepRule *)data;
	Obj *o = (Obj *)object;
	r->calls++;
	if (o->id % r->mod != r->rem)
		return false;
	o->refs++;
	return true;
}

TEST_F(AssocTest, GcThatKeepsNothingEmptiesTheArray)
{
	KeyGen gen(5);
	fill(gen, 300);
	KeepRule none{1, 1};
	ASSERT_EQ(assoc_array_gc(&array, &ops, keep_some, &none), 0);
	EXPECT_EQ(none.calls, (int)model.size());
	EXPECT_EQ(array.nr_leaves_on_tree, 0u);
	model.clear();
	host_rcu_grace_period();
	verify();
	EXPECT_EQ(assoc_array_gc(&array, &ops, keep_some, &none), 0);
	EXPECT_EQ(array.root, nullptr);
}

TEST_F(AssocTest, GcKeepsWhatItIsToldAndCompressesTheRest)
{
	KeyGen gen(6);
	fill(gen, 600);
	for (int mod : {2, 3, 7, 40}) {
		KeepRule rule{mod, 1};
		ASSERT_EQ(assoc_array_gc(&array, &ops, keep_some, &rule), 0);
		for (auto it = model.begin(); it != model.end();)
			it = it->second->id % mod != 1 ? model.erase(it) : std::next(it);
		host_rcu_grace_period();
		verify();
		if (model.size() <= 16) {
			ASSERT_TRUE(array.root == nullptr || is_node(array.root));
			if (array.root)
				for (const assoc_array_ptr *c : to_node(array.root)->slots)
					EXPECT_FALSE(c && is_meta(c)) << "a small array is one node";
		}
	}
}

// Random inserts, replacements, deletions, clears and collections against
// the model, with every invariant checked along the way.
TEST_F(AssocTest, RandomOperationsAgreeWithTheModel)
{
	for (unsigned seed : {1u, 2u, 3u, 4u}) {
		KeyGen gen(seed, seed <= 2 ? 5 : 1);
		std::mt19937 rng(seed * 77);
		for (int step = 0; step < 4000; step++) {
			unsigned op = rng() % 100;
			if (op < 50 || model.empty()) {
				insert(gen.next());
			} else if (op < 60) {
				auto it = std::next(model.begin(), rng() % model.size());
				Obj *old = it->second;
				int refs = old->refs;
				insert(make(it->first));
				EXPECT_EQ(old->refs, refs) << "released before the grace period";
			} else if (op < 88) {
				auto it = std::next(model.begin(), rng() % model.size());
				ASSERT_TRUE(remove(Key(it->first)));
			} else if (op < 97) {
				Key k = gen.next();
				if (!model.count(k))
					ASSERT_FALSE(remove(k));
			} else if (op < 99) {
				KeepRule rule{(int)(rng() % 3) + 2, 0};
				ASSERT_EQ(assoc_array_gc(&array, &ops, keep_some, &rule), 0);
				for (auto it = model.begin(); it != model.end();)
					it = it->second->id % rule.mod != 0 ? model.erase(it) : std::next(it);
			} else if (rng() % 4 == 0) {
				assoc_array_edit *e = assoc_array_clear(&array, &ops);
				ASSERT_FALSE(is_err(e));
				if (e)
					assoc_array_apply_edit(e);
				model.clear();
			}
			if (rng() % 3 == 0)
				host_rcu_grace_period();
			if (step % 40 == 0)
				ASSERT_NO_FATAL_FAILURE(verify()) << "seed " << seed << " step " << step;
		}
		ASSERT_NO_FATAL_FAILURE(verify());
		assoc_array_destroy(&array, &ops);
		model.clear();
		host_rcu_grace_period();
	}
}

// A reader that entered before a change and walks on after it (the old
// nodes live until the grace period) still finds every object that stayed
// in the array, and looks each of them up.
TEST_F(AssocTest, ReaderFromBeforeAChangeMissesNoObjectThatStayed)
{
	KeyGen gen(21, 2);
	std::mt19937 rng(5);
	fill(gen, 150);
	for (int step = 0; step < 300; step++) {
		const assoc_array reader{array.root, array.nr_leaves_on_tree};
		std::map<Key, Obj *> before = model;
		if (rng() % 3 || model.empty())
			insert(gen.next());
		else
			ASSERT_TRUE(remove(Key(std::next(model.begin(), rng() % model.size())->first)));
		std::multiset<const Obj *> seen;
		ASSERT_EQ(assoc_array_iterate(&reader, collect, &seen), 0);
		for (auto &kv : model) {
			auto old = before.find(kv.first);
			if (old == before.end() || old->second != kv.second)
				continue;
			ASSERT_TRUE(seen.count(kv.second)) << "step " << step;
			ASSERT_EQ(assoc_array_find(&reader, &ops, kv.first.data()), kv.second) << "step " << step;
		}
		host_rcu_grace_period();
	}
	verify();
}

// Each change is tried with its 1st, 2nd, ... allocation failing until it
// no longer fails; every failure, and the cancellation of the prepared
// edit at the end, must leave the array, its objects and the allocator
// exactly as they were.
TEST_F(AssocTest, AllocationFailureAtAnyStepLeavesTheArrayUnchanged)
{
	KeyGen gen(11, 1);
	std::mt19937 rng(99);
	int failures = 0, ops_tried = 0;

	for (int step = 0; step < 1500; step++) {
		unsigned kind = model.empty() ? 0 : rng() % 100;
		Key k = gen.next();
		if (kind >= 55 && kind < 95)
			k = std::next(model.begin(), rng() % model.size())->first;
		Obj *o = kind < 55 ? make(k) : nullptr;
		KeepRule rule{2, (int)(rng() % 2)};

		const std::vector<uintptr_t> before = snapshot(&array);
		const long live = host_kmalloc_live();
		std::vector<int> refs;
		for (auto &p : pool)
			refs.push_back(p->refs);
		auto unchanged = [&](const char *what, int n) {
			ASSERT_EQ(snapshot(&array), before) << what << " failing allocation " << n << " at step " << step;
			ASSERT_EQ(host_kmalloc_live(), live) << what << " leaked at allocation " << n;
			for (size_t i = 0; i < refs.size(); i++)
				ASSERT_EQ(pool[i]->refs, refs[i]) << what << ": references changed";
		};

		for (int n = 0;; n++) {
			host_kmalloc_fail(n, 1);
			if (kind >= 99) {
				int r = assoc_array_gc(&array, &ops, keep_some, &rule);
				host_kmalloc_fail(0, 0);
				if (r == -ENOMEM) {
					failures++;
					ASSERT_NO_FATAL_FAILURE(unchanged("gc", n));
					continue;
				}
				ASSERT_EQ(r, 0);
				for (auto it = model.begin(); it != model.end();)
					it = it->second->id % rule.mod != rule.rem ? model.erase(it) : std::next(it);
				break;
			}
			assoc_array_edit *e = kind < 55   ? assoc_array_insert(&array, &ops, k.data(), o)
					      : kind < 98 ? assoc_array_delete(&array, &ops, k.data())
							  : assoc_array_clear(&array, &ops);
			host_kmalloc_fail(0, 0);
			if (is_err(e)) {
				ASSERT_EQ(ptr_err(e), -ENOMEM);
				failures++;
				ASSERT_NO_FATAL_FAILURE(unchanged("prepare", n));
				continue;
			}
			if (!e) {
				// Nothing to delete or clear: nothing allocated, nothing changed.
				ASSERT_TRUE(kind >= 95 && kind < 99);
				ASSERT_NO_FATAL_FAILURE(unchanged("no-op", n));
				ops_tried--;
				break;
			}
			assoc_array_cancel_edit(e);
			ASSERT_NO_FATAL_FAILURE(unchanged("cancel", n));
			// Now for real.
			e = kind < 55   ? assoc_array_insert(&array, &ops, k.data(), o)
			    : kind < 98 ? assoc_array_delete(&array, &ops, k.data())
					: assoc_array_clear(&array, &ops);
			ASSERT_FALSE(is_err(e));
			assoc_array_apply_edit(e);
			if (kind < 55)
				model[k] = o;
			else if (kind < 98)
				model.erase(k);
			else
				model.clear();
			break;
		}
		ops_tried++;
		if (step % 25 == 0) {
			host_rcu_grace_period();
			ASSERT_NO_FATAL_FAILURE(verify());
		}
	}
	ASSERT_NO_FATAL_FAILURE(verify());
	// Every change allocates at least its edit, so each was failed at least once.
	EXPECT_GE(failures, ops_tried);
}

TEST_F(AssocTest, SetObjectChangesWhatAPreparedInsertStores)
{
	Obj *a = make(key_of(9)), *b = make(key_of(9));
	assoc_array_edit *e = assoc_array_insert(&array, &ops, a->key.data(), nullptr);
	ASSERT_FALSE(is_err(e));
	assoc_array_insert_set_object(e, b);
	assoc_array_apply_edit(e);
	model[b->key] = b;
	a->refs = 0;
	verify();
	EXPECT_DEATH(
		{
			assoc_array_edit *e2 = assoc_array_insert(&array, &ops, a->key.data(), nullptr);
			assoc_array_insert_set_object(e2, nullptr);
		},
		"kernel BUG");
}

} // namespace
