// Scalable bitmaps and queues: automatic shift, allocation with hints,
// round-robin order, wake batches over the 8 wait queues.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>

#include "host.h"

struct list_head {
	list_head *next, *prev;
};
struct wait_queue_entry;
typedef int (*wait_queue_func_t)(wait_queue_entry *, unsigned, int, void *);
struct wait_queue_entry {
	unsigned int flags;
	void *priv;
	wait_queue_func_t func;
	list_head entry;
};
struct wait_queue_head {
	unsigned lock;
	list_head head;
};
struct alignas(64) sbitmap_word {
	unsigned long word, depth;
};
struct sbitmap {
	unsigned int depth, shift, map_nr;
	sbitmap_word *map;
};
struct alignas(64) sbq_wait_state {
	int wait_cnt;
	wait_queue_head wait;
};
struct sbitmap_queue {
	sbitmap sb;
	unsigned int *alloc_hint;
	unsigned int wake_batch;
	int wake_index;
	sbq_wait_state *ws;
	bool round_robin;
	unsigned int min_shallow_depth;
};

extern "C" {
int sbitmap_init_node(sbitmap *sb, unsigned int depth, int shift, unsigned gfp, int node);
void sbitmap_resize(sbitmap *sb, unsigned int depth);
int sbitmap_get(sbitmap *sb, unsigned int hint, bool round_robin);
int sbitmap_get_shallow(sbitmap *sb, unsigned int hint, unsigned long shallow_depth);
bool sbitmap_any_bit_set(const sbitmap *sb);
bool sbitmap_any_bit_clear(const sbitmap *sb);
unsigned int sbitmap_weight(const sbitmap *sb);
int sbitmap_queue_init_node(sbitmap_queue *sbq, unsigned int depth, int shift, bool round_robin,
			    unsigned gfp, int node);
void sbitmap_queue_resize(sbitmap_queue *sbq, unsigned int depth);
void sbitmap_queue_min_shallow_depth(sbitmap_queue *sbq, unsigned int depth);
int __sbitmap_queue_get(sbitmap_queue *sbq);
int __sbitmap_queue_get_shallow(sbitmap_queue *sbq, unsigned int shallow_depth);
void sbitmap_queue_clear(sbitmap_queue *sbq, unsigned int nr, unsigned int cpu);
void sbitmap_queue_wake_all(sbitmap_queue *sbq);
void add_wait_queue_exclusive(wait_queue_head *wq, wait_queue_entry *e);
void remove_wait_queue(wait_queue_head *wq, wait_queue_entry *e);
void kfree(const void *p);
long host_kmalloc_live();
void host_kmalloc_fail_next(int n);
extern unsigned long host_my_cpu_offset;
extern unsigned int nr_cpu_ids;
extern unsigned long __cpu_possible_mask[1];

// Per-CPU memory in these tests: one block per CPU, 4 KiB apart.
unsigned long __per_cpu_offset[8] = {0, 4096, 8192, 12288, 16384, 20480, 24576, 28672};
void *__alloc_percpu_gfp(size_t size, size_t align, unsigned gfp)
{
	return calloc(1, 8 * 4096);
}
void free_percpu(void *p) { free(p); }

// The hint seeds: a fixed pseudo-random sequence.
uint32_t prandom_u32(void)
{
	static uint32_t x = 2463534242u;
	x ^= x << 13;
	x ^= x >> 17;
	x ^= x << 5;
	return x;
}

// The sleeping side of the wait queues is not used here: waiters are
// entries with their own wake function.
void *get_current(void) { return nullptr; }
void schedule(void) { abort(); }
long schedule_timeout(long) { abort(); }
int try_to_wake_up(void *, unsigned int, int) { abort(); }
}

constexpr unsigned kGfp = 0x6000c0;

namespace {

void free_queue(sbitmap_queue *q)
{
	kfree(q->ws);
	free_percpu(q->alloc_hint);
	kfree(q->sb.map);
}

TEST(Sbitmap, AutomaticShift)
{
	struct {
		unsigned depth;
		int shift;
		int want;
		unsigned bits, words;
	} cases[] = {
		{16, -1, 0, 4, 4}, {3, -1, 0, 32, 1},  {4, -1, 0, 1, 4},   {7, -1, 0, 1, 7},
		{8, -1, 0, 2, 4},  {64, -1, 0, 16, 4}, {128, -1, 0, 32, 4}, {1000, -1, 0, 32, 32},
		{20, -1, 0, 4, 5}, {16, 6, -EINVAL, 0, 0}, {100, 3, 0, 8, 13}, {0, -1, 0, 32, 0},
	};
	for (auto &c : cases) {
		sbitmap sb;
		ASSERT_EQ(sbitmap_init_node(&sb, c.depth, c.shift, kGfp, -1), c.want) << c.depth;
		if (c.want)
			continue;
		EXPECT_EQ(1u << sb.shift, c.bits) << c.depth;
		EXPECT_EQ(sb.map_nr, c.words) << c.depth;
		if (c.depth) {
			EXPECT_EQ(sb.map[sb.map_nr - 1].depth, c.depth - (c.words - 1) * c.bits);
			EXPECT_EQ((uintptr_t)sb.map % 64, 0u) << "words on their own cache lines";
		} else
			EXPECT_EQ(sb.map, nullptr);
		kfree(sb.map);
	}
	long live = host_kmalloc_live();
	host_kmalloc_fail_next(1);
	sbitmap sb;
	EXPECT_EQ(sbitmap_init_node(&sb, 64, -1, kGfp, -1), -ENOMEM);
	EXPECT_EQ(host_kmalloc_live(), live);
}

TEST(Sbitmap, GetFillsEveryBitOnceThenFails)
{
	sbitmap sb;
	ASSERT_EQ(sbitmap_init_node(&sb, 50, -1, kGfp, -1), 0); // 8 bits per word, 7 words
	std::set<int> got;
	for (int k = 0; k < 50; k++) {
		int nr = sbitmap_get(&sb, 37, false);
		ASSERT_GE(nr, 0);
		ASSERT_LT(nr, 50);
		EXPECT_TRUE(got.insert(nr).second) << nr;
	}
	EXPECT_EQ(sbitmap_get(&sb, 0, false), -1);
	EXPECT_EQ(sbitmap_weight(&sb), 50u);
	EXPECT_FALSE(sbitmap_any_bit_clear(&sb));
	EXPECT_TRUE(sbitmap_any_bit_set(&sb));
	// The hint's word is searched first, from the hint's bit.
	sb.map[4].word &= ~(1ul << 6);
	sb.map[1].word &= ~(1ul << 0);
	EXPECT_EQ(sbitmap_get(&sb, 33, false), 38);
	EXPECT_EQ(sbitmap_get(&sb, 33, false), 8);
	for (unsigned k = 0; k < sb.map_nr; k++)
		sb.map[k].word = 0;
	EXPECT_FALSE(sbitmap_any_bit_set(&sb));
	// Shallow: only the first 2 bits of each word.
	for (int k = 0; k < 14; k++)
		ASSERT_LT(sbitmap_get_shallow(&sb, 0, 2) % 8, 2);
	EXPECT_EQ(sbitmap_get_shallow(&sb, 0, 2), -1);
	EXPECT_EQ(sbitmap_weight(&sb), 14u);
	sbitmap_resize(&sb, 20);
	EXPECT_EQ(sb.map_nr, 3u);
	EXPECT_EQ(sb.map[2].depth, 4u);
	kfree(sb.map);
}

class Queue : public ::testing::Test {
protected:
	void SetUp() override
	{
		nr_cpu_ids = 2;
		__cpu_possible_mask[0] = 3;
		host_my_cpu_offset = 0;
	}
};

TEST_F(Queue, FullMapResetsHintAndRoundRobinWraps)
{
	sbitmap_queue q;
	ASSERT_EQ(sbitmap_queue_init_node(&q, 8, -1, false, kGfp, -1), 0);
	EXPECT_LT(q.alloc_hint[0], 8u);
	EXPECT_LT(q.alloc_hint[1024], 8u) << "CPU 1's hint is seeded too";
	for (int k = 0; k < 8; k++)
		ASSERT_GE(__sbitmap_queue_get(&q), 0);
	q.alloc_hint[0] = 5;
	EXPECT_EQ(__sbitmap_queue_get(&q), -1);
	EXPECT_EQ(q.alloc_hint[0], 0u) << "a full map restarts the hint";
	// A freed tag becomes the freeing CPU's hint.
	sbitmap_queue_clear(&q, 6, 1);
	EXPECT_EQ(q.alloc_hint[1024], 6u);
	host_my_cpu_offset = 4096;
	EXPECT_EQ(__sbitmap_queue_get(&q), 6);
	host_my_cpu_offset = 0;
	free_queue(&q);

	ASSERT_EQ(sbitmap_queue_init_node(&q, 10, -1, true, kGfp, -1), 0);
	EXPECT_EQ(q.alloc_hint[0], 0u) << "round robin starts at 0";
	for (int k = 0; k < 9; k++)
		EXPECT_EQ(__sbitmap_queue_get(&q), k);
	sbitmap_queue_clear(&q, 2, 0);
	sbitmap_queue_clear(&q, 0, 0);
	EXPECT_EQ(q.alloc_hint[0], 0u) << "round robin keeps its hint on a free";
	EXPECT_EQ(__sbitmap_queue_get(&q), 0) << "wraps";
	free_queue(&q);
}

TEST_F(Queue, WakeBatch)
{
	struct {
		unsigned depth;
		int shift;
		unsigned min_shallow, batch;
	} cases[] = {{128, -1, ~0u, 8}, {16, -1, ~0u, 2}, {4, -1, ~0u, 1},
		     {64, -1, ~0u, 8}, {64, -1, 4, 2}, {1, -1, ~0u, 1}};
	for (auto &c : cases) {
		sbitmap_queue q;
		ASSERT_EQ(sbitmap_queue_init_node(&q, c.depth, c.shift, false, kGfp, -1), 0);
		EXPECT_EQ(q.min_shallow_depth, 0xFFFFFFFFu);
		if (c.min_shallow != ~0u) {
			EXPECT_EQ(q.wake_batch, 8u);
			sbitmap_queue_min_shallow_depth(&q, c.min_shallow);
			for (int k = 0; k < 8; k++)
				EXPECT_EQ(q.ws[k].wait_cnt, 1) << "re-armed for the new batch";
		}
		EXPECT_EQ(q.wake_batch, c.batch) << c.depth;
		free_queue(&q);
	}
	sbitmap_queue q;
	ASSERT_EQ(sbitmap_queue_init_node(&q, 128, -1, false, kGfp, -1), 0);
	sbitmap_queue_resize(&q, 16);
	EXPECT_EQ(q.wake_batch, 2u);
	EXPECT_EQ(q.sb.map_nr, 1u) << "the shift stays";
	free_queue(&q);
}

// A waiter that counts its wake-ups and stays queued (as an exclusive
// sleeper would until it runs).
struct Waiter {
	wait_queue_entry e{};
	int woken = 0;
	static int wake(wait_queue_entry *e, unsigned, int, void *)
	{
		auto *w = reinterpret_cast<Waiter *>(e);
		w->woken++;
		return 1;
	}
	void queue(wait_queue_head *wq)
	{
		e.func = wake;
		add_wait_queue_exclusive(wq, &e);
	}
};

TEST_F(Queue, FreesWakeInBatchesAndMoveOn)
{
	sbitmap_queue q;
	ASSERT_EQ(sbitmap_queue_init_node(&q, 128, -1, false, kGfp, -1), 0);
	ASSERT_EQ(q.wake_batch, 8u);
	Waiter w0[10], w3[10];
	for (auto &w : w0)
		w.queue(&q.ws[0].wait);
	for (auto &w : w3)
		w.queue(&q.ws[3].wait);
	int tags[16];
	for (int &t : tags)
		t = __sbitmap_queue_get(&q);
	auto woken = [](Waiter *w) {
		int n = 0;
		for (int k = 0; k < 10; k++)
			n += w[k].woken;
		return n;
	};
	for (int k = 0; k < 7; k++)
		sbitmap_queue_clear(&q, tags[k], 0);
	EXPECT_EQ(woken(w0), 0) << "seven frees wake nobody";
	EXPECT_EQ(q.ws[0].wait_cnt, 1);
	sbitmap_queue_clear(&q, tags[7], 0);
	EXPECT_EQ(woken(w0), 8) << "the eighth wakes a batch of 8";
	EXPECT_EQ(w0[8].woken, 0);
	EXPECT_EQ(q.ws[0].wait_cnt, 8) << "re-armed";
	EXPECT_EQ(q.wake_index, 1);
	// The next frees go to the next queue with waiters: queue 3.
	for (int k = 8; k < 16; k++)
		sbitmap_queue_clear(&q, tags[k], 0);
	EXPECT_EQ(woken(w3), 8);
	EXPECT_EQ(woken(w0), 8);
	EXPECT_EQ(q.wake_index, 4);

	sbitmap_queue_wake_all(&q);
	EXPECT_EQ(woken(w0), 9);
	EXPECT_EQ(woken(w3), 9);
	for (auto &w : w0)
		remove_wait_queue(&q.ws[0].wait, &w.e);
	for (auto &w : w3)
		remove_wait_queue(&q.ws[3].wait, &w.e);
	// Without waiters a free changes no count.
	int t = __sbitmap_queue_get(&q);
	sbitmap_queue_clear(&q, t, 0);
	EXPECT_EQ(q.ws[4].wait_cnt, 8);
	free_queue(&q);
}

TEST_F(Queue, ShallowGetWarnsBelowMinimum)
{
	sbitmap_queue q;
	ASSERT_EQ(sbitmap_queue_init_node(&q, 64, -1, false, kGfp, -1), 0);
	sbitmap_queue_min_shallow_depth(&q, 4);
	host_warnings_clear();
	int nr = __sbitmap_queue_get_shallow(&q, 4);
	EXPECT_LT(nr % 16, 4);
	EXPECT_EQ(host_warnings(), 0);
	(void)__sbitmap_queue_get_shallow(&q, 2);
	(void)__sbitmap_queue_get_shallow(&q, 2);
	EXPECT_EQ(host_warnings(), 1) << "once";
	free_queue(&q);
}

} // namespace

extern "C" const char *host_sbitmap_dump(void *obj, int which);

namespace {

TEST(SbitmapShow, Dumps)
{
	sbitmap sb;
	ASSERT_EQ(sbitmap_init_node(&sb, 20, -1, kGfp, -1), 0); // 5 words of 4 bits
	sb.map[0].word = 1;
	sb.map[4].word = 8; // bit 19
	EXPECT_STREQ(host_sbitmap_dump(&sb, 1), "00000000: 0100 08\n");
	EXPECT_STREQ(host_sbitmap_dump(&sb, 0), "depth=20\nbusy=2\nbits_per_word=4\nmap_nr=5\n");
	kfree(sb.map);

	ASSERT_EQ(sbitmap_init_node(&sb, 300, -1, kGfp, -1), 0);
	sb.map[9].word = 0xFFFFFFFF; // bits 288-299 only count within the depth
	const char *want = "00000000: 0000 0000 0000 0000 0000 0000 0000 0000\n"
			   "00000010: 0000 0000 0000 0000 0000 0000 0000 0000\n"
			   "00000020: 0000 0000 ff0f\n";
	EXPECT_STREQ(host_sbitmap_dump(&sb, 1), want);
	kfree(sb.map);

	ASSERT_EQ(sbitmap_init_node(&sb, 0, -1, kGfp, -1), 0);
	EXPECT_STREQ(host_sbitmap_dump(&sb, 1), "") << "nothing printed, no newline";
}

TEST_F(Queue, QueueDump)
{
	sbitmap_queue q;
	ASSERT_EQ(sbitmap_queue_init_node(&q, 16, -1, true, kGfp, -1), 0);
	q.alloc_hint[1024] = 5;
	std::string want = "depth=16\nbusy=0\nbits_per_word=4\nmap_nr=4\nalloc_hint={0, 5}\n"
			   "wake_batch=2\nwake_index=0\nws={\n";
	for (int k = 0; k < 8; k++)
		want += "\t{.wait_cnt=2, .wait=inactive},\n";
	want += "}\nround_robin=1\nmin_shallow_depth=4294967295\n";
	EXPECT_EQ(host_sbitmap_dump(&q, 2), want);
	free_queue(&q);
}

} // namespace
