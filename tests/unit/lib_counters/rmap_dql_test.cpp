// CPU affinity reverse maps (the nearest-object rows over a two-package
// topology, the interrupt glue) and dynamic queue limits (growth after
// starvation, shrinking after a hold period of slack, wrapping counters).
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

#include "counters.h"

struct near_entry {
	uint16_t index, dist;
};
struct cpu_rmap {
	unsigned int refcount;
	uint16_t size, used;
	void **obj;
	near_entry near[];
};
struct cputopo {
	int thread_id, core_id, socket_id;
	unsigned long thread_sibling, core_sibling;
};
struct cpumask_t {
	unsigned long bits;
};
struct irq_affinity_notify;

struct dql {
	unsigned int num_queued, adj_limit, last_obj_cnt;
	alignas(64) unsigned int limit;
	unsigned int num_completed, prev_ovlimit, prev_num_queued, prev_last_obj_cnt, lowest_slack;
	unsigned long slack_start_time;
	unsigned int max_limit, min_limit, slack_hold_time;
};

extern "C" {
extern cputopo cpu_topology[8];
extern uint64_t jiffies_64;
cpu_rmap *alloc_cpu_rmap(unsigned int size, unsigned gfp);
int cpu_rmap_put(cpu_rmap *rmap);
int cpu_rmap_add(cpu_rmap *rmap, void *obj);
int cpu_rmap_update(cpu_rmap *rmap, uint16_t index, const cpumask_t *affinity);
int irq_cpu_rmap_add(cpu_rmap *rmap, int irq);
void free_irq_cpu_rmap(cpu_rmap *rmap);
void t_notify(irq_affinity_notify *n, const cpumask_t *mask);
unsigned int t_notify_irq(irq_affinity_notify *n);
void t_notify_init(irq_affinity_notify *n, unsigned int irq);
void t_notify_put(irq_affinity_notify *n);
unsigned int t_rmap_refs(cpu_rmap *rmap);
long host_kmalloc_live();

void dql_completed(dql *q, unsigned int count);
void dql_reset(dql *q);
int dql_init(dql *q, unsigned int hold_time);

// The interrupt core's notifier registry, as far as the glue uses it:
// interrupts from 90 up do not exist.
static std::map<unsigned, irq_affinity_notify *> notifiers;
int irq_set_affinity_notifier(unsigned int irq, irq_affinity_notify *notify)
{
	if (irq >= 90)
		return -22;
	if (notify)
		t_notify_init(notify, irq);
	irq_affinity_notify *old = notifiers[irq];
	notifiers[irq] = notify;
	if (old)
		t_notify_put(old);
	return 0;
}
}

namespace {

constexpr uint16_t kInf = 0xffff;

// Two packages of two cores with two threads each: thread pairs (0,1),
// (2,3), (4,5), (6,7); packages 0-3 and 4-7.
void two_packages()
{
	for (unsigned cpu = 0; cpu < 8; cpu++) {
		cpu_topology[cpu] = {int(cpu & 1), int(cpu >> 1), int(cpu >> 2),
				     3ul << (cpu & ~1u), 15ul << (cpu & ~3u)};
	}
}

struct RmapTest : ::testing::Test {
	long live_before = 0;
	void SetUp() override
	{
		cpus_reset(0xff);
		two_packages();
		notifiers.clear();
		live_before = host_kmalloc_live();
	}
	void TearDown() override { EXPECT_EQ(host_kmalloc_live(), live_before); }

	static void expect_rows(cpu_rmap *m, const std::vector<near_entry> &want, const char *what)
	{
		for (unsigned cpu = 0; cpu < want.size(); cpu++) {
			EXPECT_EQ(m->near[cpu].index, want[cpu].index) << what << " cpu " << cpu;
			EXPECT_EQ(m->near[cpu].dist, want[cpu].dist) << what << " cpu " << cpu;
		}
	}
};

TEST_F(RmapTest, AllocationRotatesObjects)
{
	cpu_rmap *m = alloc_cpu_rmap(3, kGfp);
	ASSERT_NE(m, nullptr);
	EXPECT_EQ(m->size, 3);
	EXPECT_EQ(m->used, 0);
	EXPECT_EQ(t_rmap_refs(m), 1u);
	EXPECT_EQ((uintptr_t)m->obj % sizeof(void *), 0u);
	EXPECT_GE((uintptr_t)m->obj, (uintptr_t)&m->near[8]) << "objects after the rows";
	expect_rows(m, {{0, kInf}, {1, kInf}, {2, kInf}, {0, kInf}, {1, kInf}, {2, kInf}, {0, kInf}, {1, kInf}},
		    "fresh");
	EXPECT_EQ(cpu_rmap_put(m), 1);

	EXPECT_EQ(alloc_cpu_rmap(0x10000, kGfp), nullptr);
	EXPECT_EQ(alloc_cpu_rmap(0, kGfp), nullptr) << "no object for any CPU";
	m = alloc_cpu_rmap(0xffff, kGfp);
	ASSERT_NE(m, nullptr);
	EXPECT_EQ(m->near[7].index, 7);
	cpu_rmap_put(m);
}

TEST_F(RmapTest, UpdatesFollowTheTopology)
{
	cpu_rmap *m = alloc_cpu_rmap(2, kGfp);
	int a = 0, b = 0;
	EXPECT_EQ(cpu_rmap_add(m, &a), 0);
	EXPECT_EQ(cpu_rmap_add(m, &b), 1);
	EXPECT_EQ(m->used, 2);
	EXPECT_EQ(m->obj[1], &b);

	cpumask_t cpu2 = {1u << 2}, cpu5 = {1u << 5}, cpu6 = {1u << 6};
	EXPECT_EQ(cpu_rmap_update(m, 0, &cpu2), 0);
	expect_rows(m, {{0, 2}, {0, 2}, {0, 0}, {0, 1}, {0, 3}, {0, 3}, {0, 3}, {0, 3}}, "object 0 on CPU 2");

	cpu_rmap_update(m, 1, &cpu5);
	expect_rows(m, {{0, 2}, {0, 2}, {0, 0}, {0, 1}, {1, 1}, {1, 0}, {1, 2}, {1, 2}}, "object 1 on CPU 5");

	// moving object 0 to CPU 6: the CPUs that had it look again
	cpu_rmap_update(m, 0, &cpu6);
	expect_rows(m, {{1, 3}, {1, 3}, {1, 3}, {1, 3}, {1, 1}, {1, 0}, {0, 0}, {0, 1}}, "object 0 to CPU 6");
	cpu_rmap_put(m);
}

TEST_F(RmapTest, OfflineCpuKeepsItsRow)
{
	set_online(3, false);
	cpu_rmap *m = alloc_cpu_rmap(2, kGfp);
	cpumask_t cpu0 = {1u << 0};
	cpu_rmap_update(m, 1, &cpu0);
	// CPU 3 had object 1 from the rotation but is not online: untouched
	EXPECT_EQ(m->near[3].index, 1);
	EXPECT_EQ(m->near[3].dist, kInf);
	EXPECT_EQ(m->near[1].dist, 1);
	EXPECT_EQ(m->near[2].dist, 2);
	cpu_rmap_put(m);
}

TEST_F(RmapTest, AddBeyondSizeIsABug)
{
	cpu_rmap *m = alloc_cpu_rmap(1, kGfp);
	int a;
	cpu_rmap_add(m, &a);
	EXPECT_DEATH(cpu_rmap_add(m, &a), "kernel BUG at lib/cpu_rmap.cpp");
	cpu_rmap_put(m);
}

TEST_F(RmapTest, InterruptGlue)
{
	cpu_rmap *m = alloc_cpu_rmap(3, kGfp);
	EXPECT_EQ(irq_cpu_rmap_add(m, 40), 0);
	EXPECT_EQ(irq_cpu_rmap_add(m, 95), -22);
	EXPECT_EQ(irq_cpu_rmap_add(m, 41), 0);
	EXPECT_EQ(m->used, 3);
	EXPECT_EQ(m->obj[1], nullptr) << "the failed interrupt leaves an empty slot";
	EXPECT_EQ(t_rmap_refs(m), 3u) << "one reference per registered interrupt";
	ASSERT_NE(notifiers[41], nullptr);
	EXPECT_EQ(t_notify_irq(notifiers[41]), 41u);

	cpumask_t cpu7 = {1u << 7};
	t_notify(notifiers[41], &cpu7); // the affinity of interrupt 41 changes
	EXPECT_EQ(m->near[7].index, 2);
	EXPECT_EQ(m->near[7].dist, 0);
	EXPECT_EQ(m->near[6].dist, 1);

	free_irq_cpu_rmap(m); // unregisters 40 and 41; the glue drops the map
	EXPECT_EQ(notifiers[40], nullptr);
	EXPECT_EQ(notifiers[41], nullptr);
	free_irq_cpu_rmap(nullptr);
}

// dql: a queue driven by queued and completed byte counts.
struct DqlRun {
	dql q{};
	void queue(unsigned n)
	{
		q.last_obj_cnt = n;
		q.num_queued += n;
	}
	void complete(unsigned n) { dql_completed(&q, n); }
};

TEST(Dql, InitAndReset)
{
	DqlRun r;
	jiffies_64 = 1000;
	EXPECT_EQ(dql_init(&r.q, 25), 0);
	EXPECT_EQ(r.q.max_limit, 0x70000000u);
	EXPECT_EQ(r.q.min_limit, 0u);
	EXPECT_EQ(r.q.slack_hold_time, 25u);
	EXPECT_EQ(r.q.lowest_slack, 0xFFFFFFFFu);
	EXPECT_EQ(r.q.slack_start_time, 1000u);
	EXPECT_EQ(r.q.limit, 0u);
}

// Starting the counters at 0 and just below a wrap gives the same limits.
TEST(Dql, StarvedQueueGrows)
{
	for (unsigned base : {0u, 0xFFFFF000u}) {
		DqlRun r;
		dql_init(&r.q, 100);
		r.q.num_queued = r.q.num_completed = r.q.prev_num_queued = base;

		r.queue(1000); // over the limit of 0, then drains
		r.complete(1000);
		EXPECT_EQ(r.q.limit, 1000u) << base;
		EXPECT_EQ(r.q.adj_limit, base + 2000) << base;
		EXPECT_EQ(r.q.prev_ovlimit, 0u) << "a changed limit forgets the overshoot";

		r.queue(3000); // 2000 over the limit
		r.complete(1500);
		EXPECT_EQ(r.q.limit, 1000u) << base;
		EXPECT_EQ(r.q.prev_ovlimit, 2000u) << base;

		r.complete(1500); // all that was queued then is done: starved
		EXPECT_EQ(r.q.limit, 3000u) << "grown by the previous overshoot " << base;
		EXPECT_EQ(r.q.num_completed, base + 4000) << base;
	}
}

TEST(Dql, SlackShrinksAfterTheHoldTime)
{
	const struct {
		unsigned min_limit, want;
	} cases[] = {{0, 1000}, {1500, 1500}};
	for (auto &c : cases) {
		DqlRun r;
		jiffies_64 = 5000;
		dql_init(&r.q, 10);
		r.q.min_limit = c.min_limit;
		r.q.limit = 3000;
		r.queue(2000);
		r.complete(500); // first interval: nothing in progress before
		r.queue(1000);
		r.complete(500); // busy all interval: slack 3000 - 2 * 500
		EXPECT_EQ(r.q.lowest_slack, 2000u);
		EXPECT_EQ(r.q.limit, 3000u) << "held until the hold time passes";
		jiffies_64 += 11;
		r.queue(1000);
		r.complete(500);
		EXPECT_EQ(r.q.limit, c.want) << c.min_limit;
		EXPECT_EQ(r.q.lowest_slack, 0xFFFFFFFFu) << "a new hold period";
		EXPECT_EQ(r.q.slack_start_time, 5011u);
	}
}

TEST(Dql, LastObjectsSlack)
{
	// 500 over a limit of 1000 with a last object of 600: that object's
	// excess, 100, counts as slack when the limit's own slack is smaller
	const struct {
		unsigned completed, slack;
	} cases[] = {
		{600, 300}, // max(1000 + 500 - 2 * 600, 0) = 300 beats 100
		{750, 100}, // max(1500 - 1500, 0) = 0 loses to 100
	};
	for (auto &c : cases) {
		DqlRun r;
		jiffies_64 = 0;
		dql_init(&r.q, 1000);
		r.q.limit = 1000;
		r.queue(900);
		r.queue(600);
		r.complete(100);
		EXPECT_EQ(r.q.prev_ovlimit, 500u);
		EXPECT_EQ(r.q.prev_last_obj_cnt, 600u);
		r.queue(100);
		r.complete(c.completed);
		EXPECT_EQ(r.q.lowest_slack, c.slack) << c.completed;
	}
}

TEST(Dql, CompletingMoreThanQueuedIsABug)
{
	DqlRun r;
	dql_init(&r.q, 10);
	r.queue(100);
	EXPECT_DEATH(r.complete(101), "kernel BUG at lib/dynamic_queue_limits.cpp");
}

} // namespace
