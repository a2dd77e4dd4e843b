// The segmented callback lists: queueing, entraining, accelerating and
// advancing across the 32-bit wrap of grace-period numbers, extraction and
// reinsertion around invocation, and merging a dead CPU's list.
#include <gtest/gtest.h>

#include <string>

struct cb {
	cb *next;
	void (*func)(cb *);
};
struct cblist {
	cb *head;
	cb **tail;
	long len, len_lazy;
};
struct segcblist {
	cb *head;
	cb **tails[4];
	unsigned long gp_seq[4];
	long len, len_lazy;
};
static_assert(sizeof(cblist) == 16 && sizeof(segcblist) == 44, "the kernel's layout");

extern "C" {
void rcu_cblist_init(cblist *);
cb *rcu_cblist_dequeue(cblist *);
void rcu_segcblist_init(segcblist *);
void rcu_segcblist_disable(segcblist *);
bool rcu_segcblist_ready_cbs(segcblist *);
bool rcu_segcblist_pend_cbs(segcblist *);
cb *rcu_segcblist_first_cb(segcblist *);
cb *rcu_segcblist_first_pend_cb(segcblist *);
void rcu_segcblist_enqueue(segcblist *, cb *, bool lazy);
bool rcu_segcblist_entrain(segcblist *, cb *, bool lazy);
void rcu_segcblist_extract_count(segcblist *, cblist *);
void rcu_segcblist_extract_done_cbs(segcblist *, cblist *);
void rcu_segcblist_insert_count(segcblist *, cblist *);
void rcu_segcblist_insert_done_cbs(segcblist *, cblist *);
void rcu_segcblist_advance(segcblist *, unsigned long seq);
bool rcu_segcblist_accelerate(segcblist *, unsigned long seq);
void rcu_segcblist_merge(segcblist *dst, segcblist *src);
bool __rcu_reclaim(cb *head);
void *__kmalloc(size_t size, unsigned int flags);
long host_kmalloc_live(void);
}

namespace {

// Callbacks are named by letter, by their index in a pool.
cb pool[26];
char name(const cb *c) { return (char)('a' + (c - pool)); }

// The list as its segments, "done|wait|next-ready|next", each with its
// grace-period number where it matters: "a|b@4||c".
std::string show(const segcblist &l)
{
	std::string out;
	cb *const *pos = &l.head;

	for (int seg = 0; seg < 4; seg++) {
		if (seg)
			out += '|';
		while (pos != l.tails[seg]) {
			if (!*pos)
				return out + "<broken>";
			out += name(*pos);
			pos = &(*pos)->next;
		}
		if ((seg == 1 || seg == 2) && seg && l.tails[seg] != l.tails[seg - 1])
			out += '@' + std::to_string(l.gp_seq[seg]);
	}
	return *pos ? out + "<trailing>" : out;
}

struct SegList : ::testing::Test {
	segcblist l;
	void SetUp() override { rcu_segcblist_init(&l); }
	void enqueue(const char *names)
	{
		for (; *names; names++)
			rcu_segcblist_enqueue(&l, &pool[*names - 'a'], false);
	}
};

TEST_F(SegList, NewListIsEnabledEmptyAndInert)
{
	EXPECT_EQ("|||", show(l));
	EXPECT_FALSE(rcu_segcblist_ready_cbs(&l));
	EXPECT_FALSE(rcu_segcblist_pend_cbs(&l));
	EXPECT_FALSE(rcu_segcblist_accelerate(&l, 4));
	rcu_segcblist_advance(&l, 4);
	EXPECT_EQ("|||", show(l));
	// Nothing to share a grace period with: the barrier callback stays out.
	pool[25].next = &pool[0];
	EXPECT_FALSE(rcu_segcblist_entrain(&l, &pool[25], false));
	EXPECT_EQ(&pool[0], pool[25].next);
	EXPECT_EQ(0, l.len);
}

TEST_F(SegList, StagesAcrossTheWrap)
{
	const unsigned long before = 0xFFFFFFF8, at = 0xFFFFFFFC, after = 0x0, later = 0x4;

	enqueue("ab");
	EXPECT_TRUE(rcu_segcblist_accelerate(&l, at));
	EXPECT_EQ("|ab@4294967292||", show(l));
	enqueue("c");
	// The same number merges the new callbacks into the waiting segment.
	EXPECT_TRUE(rcu_segcblist_accelerate(&l, at));
	EXPECT_EQ("|abc@4294967292||", show(l));
	enqueue("d");
	// A later number (past the wrap) gets a segment of its own.
	EXPECT_TRUE(rcu_segcblist_accelerate(&l, after));
	EXPECT_EQ("|abc@4294967292|d@0|", show(l));
	enqueue("e");
	// Segment 2 waits for an earlier number than 'later': nothing can merge.
	EXPECT_FALSE(rcu_segcblist_accelerate(&l, later));
	EXPECT_EQ("|abc@4294967292|d@0|e", show(l));

	rcu_segcblist_advance(&l, before);
	EXPECT_EQ("|abc@4294967292|d@0|e", show(l));
	// Reaching the first number moves it to done and renumbers the second.
	rcu_segcblist_advance(&l, at);
	EXPECT_EQ("abc|d@0||e", show(l));
	EXPECT_TRUE(rcu_segcblist_ready_cbs(&l));
	EXPECT_EQ(&pool[3], rcu_segcblist_first_pend_cb(&l));
	EXPECT_TRUE(rcu_segcblist_accelerate(&l, later));
	EXPECT_EQ("abc|d@0|e@4|", show(l));
	// Reaching both empties both waiting segments into done.
	rcu_segcblist_advance(&l, later);
	EXPECT_EQ("abcde|||", show(l));
	EXPECT_EQ(5, l.len);
}

TEST_F(SegList, EntrainJoinsTheNewestSegment)
{
	enqueue("ab");
	ASSERT_TRUE(rcu_segcblist_accelerate(&l, 8));
	EXPECT_TRUE(rcu_segcblist_entrain(&l, &pool[25], false));
	EXPECT_EQ("|abz@8||", show(l));
	enqueue("c");
	EXPECT_TRUE(rcu_segcblist_entrain(&l, &pool[24], true));
	EXPECT_EQ("|abz@8||cy", show(l));
	EXPECT_EQ(5, l.len);
	EXPECT_EQ(1, l.len_lazy);
}

TEST_F(SegList, InvocationTakesDoneAndPutsBackTheRest)
{
	cblist rcl;

	enqueue("abc");
	ASSERT_TRUE(rcu_segcblist_accelerate(&l, 4));
	rcu_segcblist_advance(&l, 4);
	enqueue("d");
	rcu_cblist_init(&rcl);
	rcu_segcblist_extract_done_cbs(&l, &rcl);
	EXPECT_EQ("|||d", show(l));
	EXPECT_EQ(4, l.len); // the counts stay until the callbacks ran
	EXPECT_EQ('a', name(rcu_cblist_dequeue(&rcl)));
	EXPECT_EQ(-1, rcl.len);
	// A callback queued meanwhile goes behind; the rest goes back in front.
	enqueue("e");
	rcu_segcblist_insert_done_cbs(&l, &rcl);
	rcu_segcblist_insert_count(&l, &rcl);
	EXPECT_EQ("bc|||de", show(l));
	EXPECT_EQ(4, l.len);
	EXPECT_EQ(nullptr, rcl.head);
	EXPECT_EQ(&rcl.head, rcl.tail);
}

TEST_F(SegList, MergeKeepsDoneFirstAndRenumbersNothing)
{
	segcblist dead;

	rcu_segcblist_init(&dead);
	enqueue("a");
	ASSERT_TRUE(rcu_segcblist_accelerate(&l, 4));
	rcu_segcblist_advance(&l, 4);
	enqueue("b");
	for (char c : std::string("cde"))
		rcu_segcblist_enqueue(&dead, &pool[c - 'a'], c == 'e');
	ASSERT_TRUE(rcu_segcblist_accelerate(&dead, 8));
	rcu_segcblist_advance(&dead, 8);
	rcu_segcblist_enqueue(&dead, &pool['f' - 'a'], false);
	ASSERT_TRUE(rcu_segcblist_accelerate(&dead, 12));
	EXPECT_EQ("cde|f@12||", show(dead));

	rcu_segcblist_merge(&l, &dead);
	// The dead CPU's done callbacks run before ours; its waiting ones need a new number.
	EXPECT_EQ("cdea|||bf", show(l));
	EXPECT_EQ(6, l.len);
	EXPECT_EQ(1, l.len_lazy);
	EXPECT_EQ("|||", show(dead));
	EXPECT_EQ(0, dead.len);
	EXPECT_NE(nullptr, dead.tails[3]); // enabled again
}

TEST_F(SegList, DisabledListReportsNothing)
{
	rcu_segcblist_disable(&l);
	EXPECT_EQ(nullptr, l.tails[3]);
	EXPECT_FALSE(rcu_segcblist_ready_cbs(&l));
	EXPECT_FALSE(rcu_segcblist_pend_cbs(&l));
	EXPECT_EQ(nullptr, rcu_segcblist_first_cb(&l));
}

int called;
void count_call(cb *) { called++; }

TEST(RcuReclaim, OffsetFreesTheObjectAndAFunctionIsCalled)
{
	struct obj {
		long a, b;
		cb head;
	};
	static_assert(__builtin_offsetof(obj, head) == 8);
	long live = host_kmalloc_live();
	obj *o = static_cast<obj *>(__kmalloc(sizeof(obj), 0));

	o->head.func = reinterpret_cast<void (*)(cb *)>(8UL);
	// A wrong pointer would be a free of memory the allocator did not return.
	EXPECT_TRUE(__rcu_reclaim(&o->head));
	EXPECT_EQ(live, host_kmalloc_live());
	cb c{nullptr, count_call};
	called = 0;
	EXPECT_FALSE(__rcu_reclaim(&c));
	EXPECT_EQ(1, called);
}

} // namespace
