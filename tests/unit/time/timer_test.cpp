// The timer wheel driven tick by tick: bucket placement per level and the
// capacity cut, firing never early and at most one granule late, the
// arming calls' results, cancelling against a running callback, the
// expiry order, the idle skip, placement on another CPU and remote kicks.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "host.h"

#include "timer_host.h"

extern "C" {
// What the wheel asks of the scheduler and the softirq layer.
static int nohz_target;
static std::vector<int> kicked;
int get_nohz_timer_target(void) { return nohz_target; }
void wake_up_nohz_cpu(int cpu) { kicked.push_back(cpu); }
static void (*timer_softirq)(void *);
void open_softirq(int nr, void (*action)(void *))
{
	if (nr == 1)
		timer_softirq = action;
}
}

namespace {

constexpr uint32_t TIMER_DEFERRABLE = 0x00080000, TIMER_PINNED = 0x00100000,
		   TIMER_IRQSAFE = 0x00200000;

unsigned bucket(const timer_list &t) { return t.flags >> 22; }
unsigned timer_cpu(const timer_list &t) { return t.flags & 0x3FFFF; }
bool pending(const timer_list &t) { return t.pprev != nullptr; }
unsigned long now() { return (unsigned long)jiffies_64; }

struct Probe {
	timer_list timer;
	std::vector<unsigned long> fired;	/* jiffies at each run */
	std::function<void(Probe &)> action;
};
std::vector<Probe *> run_order;

void probe_fn(timer_list *t)
{
	Probe *p = reinterpret_cast<Probe *>(t);
	p->fired.push_back(now());
	run_order.push_back(p);
	if (p->action)
		p->action(*p);
}

class Wheel : public ::testing::Test {
protected:
	void SetUp() override
	{
		set_cpu_possible(1, true);
		fixture_set_cpu(0);
		fixture_set_modes(false, false);
		jiffies_64 = (uint64_t)(unsigned long)(-300 * 250);
		fixture_reset_bases();
		run_order.clear();
		kicked.clear();
		host_log_clear();
	}
	void TearDown() override
	{
		fixture_set_cpu(0);
		fixture_reset_bases();
	}

	static void init(Probe &p, uint32_t flags = 0)
	{
		init_timer_key(&p.timer, probe_fn, flags, "probe", nullptr);
	}
	// One tick: jiffies advances, then the TIMER softirq runs.
	static void tick(unsigned n = 1)
	{
		while (n--) {
			jiffies_64++;
			fixture_run_timers();
		}
	}
};

TEST_F(Wheel, BucketPerLevelAndTheCapacityCut)
{
	struct Row {
		unsigned long delta;
		unsigned level;
		unsigned long queued_delta;	/* after the capacity cut */
	} rows[] = {
		{0, 0, 0},		    {62, 0, 62},
		{63, 1, 63},		    {503, 1, 503},
		{504, 2, 504},		    {4032, 3, 4032},
		{0x7DFFFFF, 7, 0x7DFFFFF}, {0x7E00000, 8, 0x7E00000},
		{0x3EFFFFFF, 8, 0x3EFFFFFF}, {0x3F000000, 8, 0x3E000000},
		{0x7FFFFFFF, 8, 0x3E000000},
	};
	const unsigned long clk = fixture_base_clk(0, 0);
	for (const Row &row : rows) {
		Probe p;
		init(p);
		mod_timer(&p.timer, clk + row.delta);
		const unsigned shift = 3 * row.level;
		const unsigned long e = clk + row.queued_delta;
		EXPECT_EQ(bucket(p.timer), 64 * row.level + (((e + (1UL << shift)) >> shift) & 63))
			<< std::hex << row.delta;
		EXPECT_EQ(p.timer.expires, clk + row.delta) << "the timer keeps its own expiry";
		del_timer(&p.timer);
	}

	Probe past;
	init(past);
	mod_timer(&past.timer, clk - 5);
	EXPECT_EQ(bucket(past.timer), clk & 63) << "an expiry in the past is expired next";
	del_timer(&past.timer);
}

TEST_F(Wheel, FiresNeverEarlyAndAtMostOneGranuleLate)
{
	std::mt19937 rng(7);
	std::vector<Probe> probes(150);
	const unsigned long start = now();
	unsigned long last = start;
	for (Probe &p : probes) {
		init(p);
		unsigned long delta = std::uniform_int_distribution<unsigned long>(0, 6000)(rng);
		mod_timer(&p.timer, start + delta);
		last = std::max(last, start + delta);
	}
	tick(last - start + 600);

	for (Probe &p : probes) {
		ASSERT_EQ(p.fired.size(), 1u);
		unsigned long delta = p.timer.expires - start;
		unsigned long gran = delta < 63 ? 1 : delta < 504 ? 8 : delta < 4032 ? 64 : 512;
		EXPECT_GT(p.fired[0], p.timer.expires) << delta;
		EXPECT_LE(p.fired[0], p.timer.expires + gran) << delta;
		EXPECT_FALSE(pending(p.timer));
	}
}

TEST_F(Wheel, LevelZeroTimersRunAtTheNextTicks)
{
	Probe at_now, next, past;
	init(at_now);
	init(next);
	init(past);
	mod_timer(&at_now.timer, now());
	mod_timer(&next.timer, now() + 1);
	mod_timer(&past.timer, now() - 10);
	const unsigned long start = now();

	tick();
	EXPECT_EQ(at_now.fired, std::vector<unsigned long>{start + 1});
	EXPECT_EQ(past.fired, std::vector<unsigned long>{start + 1});
	EXPECT_TRUE(next.fired.empty());
	tick();
	EXPECT_EQ(next.fired, std::vector<unsigned long>{start + 2});
}

TEST_F(Wheel, ArmingCallsReportWhetherTheTimerWasPending)
{
	Probe a, b;
	init(a);
	init(b);
	const unsigned long t = now() + 100; /* level 1: buckets of 8 jiffies */

	EXPECT_EQ(mod_timer_pending(&a.timer, t), 0);
	EXPECT_FALSE(pending(a.timer)) << "pending-only leaves an unarmed timer alone";

	EXPECT_EQ(mod_timer(&a.timer, t), 0);
	EXPECT_EQ(mod_timer(&a.timer, t), 1);
	EXPECT_EQ(mod_timer(&b.timer, t), 0);

	// Within the same bucket the timer keeps its place: b, queued last, still runs first.
	const unsigned long same = t ^ 1;	/* the same 8-jiffy granule */
	unsigned idx = bucket(a.timer);
	EXPECT_EQ(mod_timer(&a.timer, same), 1);
	EXPECT_EQ(bucket(a.timer), idx);
	EXPECT_EQ(a.timer.expires, same);

	// timer_reduce only ever moves a pending timer earlier.
	EXPECT_EQ(timer_reduce(&b.timer, t + 500), 1);
	EXPECT_EQ(b.timer.expires, t);
	EXPECT_EQ(timer_reduce(&b.timer, t - 1), 1);
	EXPECT_EQ(b.timer.expires, t - 1);
	EXPECT_EQ(mod_timer_pending(&b.timer, t), 1);
	EXPECT_EQ(b.timer.expires, t);

	tick(t - now() + 16);
	ASSERT_EQ(run_order.size(), 2u);
	EXPECT_EQ(run_order[0], &b);
	EXPECT_EQ(run_order[1], &a);

	// A timer that expired meanwhile is queued again and reports 0.
	EXPECT_EQ(mod_timer(&a.timer, now() + 3), 0);
	EXPECT_EQ(del_timer(&a.timer), 1);
	EXPECT_EQ(del_timer(&a.timer), 0);
	EXPECT_EQ(a.timer.next, (void *)0x200) << "a removed timer's link is poisoned";
}

TEST_F(Wheel, HigherLevelsExpireBeforeLevelZeroAtTheSameClock)
{
	// Choose a clock value that is a multiple of 8: level 1 and level 0 are both due.
	tick((8 - (fixture_base_clk(0, 0) & 7)) & 7);
	const unsigned long clk = fixture_base_clk(0, 0);
	ASSERT_EQ(clk & 7, 0u);
	Probe far, near;
	init(far);
	init(near);
	mod_timer(&far.timer, clk + 100);	/* level 1 */
	unsigned long due = (clk + 100 + 8) & ~7UL;
	tick(due - 1 - now());
	mod_timer(&near.timer, due - 1);	/* level 0, same clock */
	tick(2);
	ASSERT_EQ(run_order.size(), 2u);
	EXPECT_EQ(run_order[0], &far);
	EXPECT_EQ(run_order[1], &near);
}

TEST_F(Wheel, CancellingAgainstARunningCallback)
{
	Probe p;
	init(p);
	int during = 99;
	p.action = [&](Probe &self) { during = try_to_del_timer_sync(&self.timer); };
	mod_timer(&p.timer, now() + 2);
	tick(3);
	EXPECT_EQ(during, -1) << "the callback is running on its base";
	EXPECT_EQ(del_timer_sync(&p.timer), 0);

	p.action = [](Probe &self) { mod_timer(&self.timer, now() + 5); };
	mod_timer(&p.timer, now() + 1);
	tick(2);
	EXPECT_TRUE(pending(p.timer)) << "re-armed by its callback";
	EXPECT_EQ(del_timer_sync(&p.timer), 1);
	EXPECT_FALSE(pending(p.timer));
}

TEST_F(Wheel, PreemptionLeakIsReportedAndMended)
{
	Probe p;
	init(p);
	p.action = [](Probe &) { fixture_preempt_add(1); };
	const int before = fixture_preempt_count();
	mod_timer(&p.timer, now());
	tick();
	EXPECT_EQ(fixture_preempt_count(), before);
	EXPECT_NE(host_log().find("preempt leak: 00000000 -> 00000001"), std::string::npos) << host_log();
}

TEST_F(Wheel, IdleStretchIsSkippedInOneStep)
{
	Probe p, q;
	init(p);
	init(q);
	const unsigned long start = now();
	mod_timer(&p.timer, start + 150000);	/* level 4 */
	mod_timer(&q.timer, start + 200);

	jiffies_64 += 150000 + 5000;		/* ten minutes without a tick */
	fixture_run_timers();
	EXPECT_EQ(fixture_base_clk(0, 0), now() + 1);
	EXPECT_EQ(q.fired.size(), 1u);
	ASSERT_EQ(p.fired.size(), 1u);
	EXPECT_GT(p.fired[0], p.timer.expires);

	EXPECT_EQ(fixture_next_timer_interrupt(0, 0), fixture_base_clk(0, 0) + 0x3FFFFFFF)
		<< "nothing pending";
	Probe r;
	init(r);
	mod_timer(&r.timer, now() + 100);	/* level 1 bucket */
	EXPECT_EQ(fixture_next_timer_interrupt(0, 0), (now() + 100 + 8) & ~7UL);
	del_timer(&r.timer);
}

TEST_F(Wheel, TimersBeyondTheCapacityCutNeverFireEarly)
{
	const struct {
		unsigned long delta;
	} rows[] = {{0x3F800000}, {0x50000000}, {0x7FFFFFFF}};
	for (const auto &row : rows) {
		Probe p;
		init(p);
		const unsigned long start = now();
		mod_timer(&p.timer, start + row.delta);

		// Past the bucket the capacity cut chose, the timer is queued again.
		jiffies_64 += 0x3F400000;
		fixture_run_timers();
		EXPECT_TRUE(p.fired.empty()) << std::hex << row.delta;
		EXPECT_TRUE(pending(p.timer)) << std::hex << row.delta;

		// At most one granule of the last level late.
		jiffies_64 = start + (uint64_t)row.delta + 0x1000000;
		fixture_run_timers();
		ASSERT_EQ(p.fired.size(), 1u) << std::hex << row.delta;
		EXPECT_GT(p.fired[0] - start, row.delta) << std::hex << row.delta;
		EXPECT_FALSE(pending(p.timer));
	}
}

TEST_F(Wheel, PlacementOnOtherCpusAndRemoteKicks)
{
	Probe unpinned, pinned, deferrable;
	init(unpinned);
	init(pinned, TIMER_PINNED);
	init(deferrable, TIMER_DEFERRABLE);

	fixture_set_modes(true, true);
	nohz_target = 1;
	mod_timer(&unpinned.timer, now() + 50);
	mod_timer(&pinned.timer, now() + 50);
	EXPECT_EQ(timer_cpu(unpinned.timer), 1u) << "an unpinned timer goes to the busy CPU";
	EXPECT_EQ(timer_cpu(pinned.timer), 0u);

	// CPU 1 sleeps until far away: a sooner timer queued there kicks it.
	const unsigned long far = now() + 10000;
	fixture_base_idle(1, true, far);
	add_timer_on(&deferrable.timer, 1);
	EXPECT_TRUE(kicked.empty()) << "never woken for a deferrable timer";
	del_timer(&unpinned.timer);
	mod_timer(&unpinned.timer, now() + 20);
	EXPECT_EQ(kicked, std::vector<int>{1});
	EXPECT_EQ(fixture_base_next_expiry(1, 0), unpinned.timer.expires);

	// The timers of CPU 1 run in CPU 1's softirq only.
	tick(60);
	EXPECT_TRUE(unpinned.fired.empty());
	EXPECT_EQ(pinned.fired.size(), 1u);
	fixture_set_cpu(1);
	fixture_run_timers();
	EXPECT_EQ(unpinned.fired.size(), 1u);
	fixture_set_cpu(0);
	del_timer(&deferrable.timer);
}

TEST_F(Wheel, MisuseIsWarnedOrAKernelBug)
{
	// Adding a pending timer again: a warning, and the timer keeps its expiry.
	Probe p;
	init(p);
	const unsigned long due = now() + 10;
	mod_timer(&p.timer, due);
	p.timer.expires = due + 1000;	/* what add_timer would have used */
	add_timer(&p.timer);
	EXPECT_NE(host_log().find("add_timer: timer"), std::string::npos);
	host_log_clear();
	add_timer_on(&p.timer, 1);
	EXPECT_NE(host_log().find("add_timer_on: timer"), std::string::npos);
	EXPECT_EQ(timer_cpu(p.timer), 0u) << "not moved";
	p.timer.expires = due;
	tick(12);
	EXPECT_EQ(p.fired, std::vector<unsigned long>{due + 1}) << "the first tick after its expiry";
	EXPECT_FALSE(pending(p.timer));

	timer_list bare = {};
	EXPECT_DEATH(mod_timer(&bare, now() + 1), "kernel BUG");
}

} // namespace
