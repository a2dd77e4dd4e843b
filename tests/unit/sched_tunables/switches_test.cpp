// The scheduler's switches: feature keys beside the feature mask, the
// two-queue lock, the fair tunables and the statistics switch under
// /proc/sys/kernel, driven through their handlers as a reader or writer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "sched_host.h"
#include "switches_kside.h"
#include "sysctl_host.h"

namespace {

constexpr unsigned int DEFAULTS = 0x003ED73B;

TEST(SchedFeatures, KeysStartAsTheDefaultMask)
{
	fx_boot(1);
	EXPECT_EQ(sysctl_sched_features, DEFAULTS);
	ASSERT_EQ(st_nr_features(), 22);
	for (int i = 0; i < 22; i++)
		EXPECT_EQ(st_feat_key(i), (DEFAULTS >> i) & 1) << sched_feat_names[i];
	std::string off;
	for (int i = 0; i < 22; i++)
		if (!st_feat_key(i))
			off += std::string(sched_feat_names[i]) + " ";
	EXPECT_EQ(off, "NEXT_BUDDY HRTICK DOUBLE_TICK SIS_AVG_CPU WARN_DOUBLE_CLOCK LB_MIN ");
}

TEST(SchedFeatures, SwitchingChangesBitAndKeyTogether)
{
	fx_boot(1);
	const struct {
		int nr;
		bool on;
	} steps[] = {{6, true}, {10, false}, {6, false}, {21, false}, {10, true}, {21, true}};
	unsigned int mask = DEFAULTS;
	for (const auto &s : steps) {
		if (s.on) {
			sched_feat_enable(s.nr);
			mask |= 1u << s.nr;
		} else {
			sched_feat_disable(s.nr);
			mask &= ~(1u << s.nr);
		}
		EXPECT_EQ(sysctl_sched_features, mask) << sched_feat_names[s.nr];
		for (int i = 0; i < 22; i++)
			EXPECT_EQ(st_feat_key(i), (mask >> i) & 1) << sched_feat_names[i];
	}
	EXPECT_EQ(sysctl_sched_features, DEFAULTS);
}

// A placement test reads the key: changing only the word changes nothing.
TEST(SchedFeatures, HotPathsTestTheKeyNotTheWord)
{
	constexpr unsigned long long MS = 1000000;
	fx_boot(1);
	fx_fair *f = fx_fair_new();
	cfs_rq *q = fx_fair_cfs(f);
	sched_entity *a = fx_fair_se(f, 0);
	fx_cfs_set_min(q, 100 * MS);

	sysctl_sched_features &= ~1u; // GENTLE_FAIR_SLEEPERS' bit only
	fx_se_set(a, 1024, 0);
	place_entity(q, a, 0);
	EXPECT_EQ(fx_se_vruntime(a), 97 * MS); // still half a latency of credit

	sysctl_sched_features |= 1u;
	sched_feat_disable(0);
	fx_se_set(a, 1024, 0);
	place_entity(q, a, 0);
	EXPECT_EQ(fx_se_vruntime(a), 94 * MS); // a whole latency
	sched_feat_enable(0);
}

// Takes both queue locks on another host thread (a second CPU).
struct Locker {
	std::atomic<int> stage{0};
	std::thread t;
	Locker(int a, int b)
	{
		t = std::thread([this, a, b] {
			fx_become(7);
			st_irq_disable();
			stage = 1;
			st_double_lock(a, b);
			stage = 2;
			while (stage != 3)
				std::this_thread::yield();
			st_double_unlock(a, b);
			st_irq_enable();
			stage = 4;
		});
	}
	~Locker() { t.join(); }
};

TEST(DoubleRqLock, TakesTheLowerAddressFirst)
{
	fx_boot(2);
	fx_make_sleeper(7, 1, ST_SLEEP);
	const int low = st_rq_addr(0) < st_rq_addr(1) ? 0 : 1, high = 1 - low;
	for (auto order : {std::pair{low, high}, std::pair{high, low}}) {
		st_rq_lock(low);
		Locker l(order.first, order.second);
		while (l.stage != 1)
			std::this_thread::yield();
		std::this_thread::sleep_for(std::chrono::milliseconds(30));
		EXPECT_EQ(l.stage, 1); // waiting for the lower lock...
		EXPECT_FALSE(st_rq_locked(high)); // ...without holding the higher one
		st_rq_unlock(low);
		while (l.stage != 2)
			std::this_thread::yield();
		EXPECT_TRUE(st_rq_locked(low));
		EXPECT_TRUE(st_rq_locked(high));
		l.stage = 3;
		while (l.stage != 4)
			std::this_thread::yield();
		EXPECT_FALSE(st_rq_locked(low));
		EXPECT_FALSE(st_rq_locked(high));
	}
}

TEST(DoubleRqLock, OneQueueIsLockedOnce)
{
	fx_boot(1);
	st_irq_disable();
	st_double_lock(0, 0); // a second acquisition of the ticket lock would never return
	EXPECT_TRUE(st_rq_locked(0));
	st_double_unlock(0, 0);
	EXPECT_FALSE(st_rq_locked(0));
	st_irq_enable();
}

TEST(DoubleRqLockDeathTest, InterruptsOnIsABug)
{
	fx_boot(2);
	EXPECT_DEATH(st_double_lock(0, 1), "kernel BUG");
}

// The tunables as files.
ctl_table *kern(const char *name)
{
	ctl_table *t = test_sysctl_lookup((std::string("kernel/") + name).c_str());
	EXPECT_NE(nullptr, t) << name;
	return t;
}

std::string get(const char *name)
{
	ctl_table *t = kern(name);
	char buf[64] = {};
	size_t len = sizeof(buf);
	int64_t pos = 0;
	EXPECT_EQ(0, t->proc_handler(t, 0, buf, &len, &pos));
	return std::string(buf, len);
}

int put(const char *name, const std::string &text)
{
	ctl_table *t = kern(name);
	std::string copy = text;
	size_t len = copy.size();
	int64_t pos = 0;
	return t->proc_handler(t, 1, copy.data(), &len, &pos);
}

class KernelTunables : public ::testing::Test {
protected:
	void boot(int cpus)
	{
		fx_boot(cpus);
		static bool registered;
		if (!registered) {
			ASSERT_EQ(0, sched_sysctl_init());
			registered = true;
		}
		normalized_sysctl_sched_latency = 6000000;
		normalized_sysctl_sched_min_granularity = 750000;
		normalized_sysctl_sched_wakeup_granularity = 1000000;
		sysctl_sched_tunable_scaling = 1;
		sched_nr_latency = 8;
		update_sysctl();
		st_capable = 0;
	}
	void SetUp() override { boot(1); }
};

TEST_F(KernelTunables, RegisteredUnderKernelWithMode0644)
{
	for (const char *name : {"sched_latency_ns", "sched_min_granularity_ns",
				 "sched_wakeup_granularity_ns", "sched_tunable_scaling",
				 "sched_child_runs_first", "sched_schedstats"}) {
		ctl_table *t = kern(name);
		ASSERT_NE(nullptr, t);
		EXPECT_EQ(0644, t->mode) << name;
	}
}

TEST_F(KernelTunables, ScaledByTheOnlineCpus)
{
	const struct {
		int cpus;
		const char *scaling, *latency, *min_gran, *wakeup;
	} rows[] = {
		{1, "1", "6000000\n", "750000\n", "1000000\n"},
		{4, "1", "18000000\n", "2250000\n", "3000000\n"},
		{8, "1", "24000000\n", "3000000\n", "4000000\n"},
		{4, "2", "24000000\n", "3000000\n", "4000000\n"},
		{8, "0", "6000000\n", "750000\n", "1000000\n"},
	};
	for (const auto &r : rows) {
		boot(r.cpus);
		ASSERT_EQ(0, put("sched_tunable_scaling", r.scaling));
		// Written under factor 3 (or 4): back to the normalised values first.
		normalized_sysctl_sched_latency = 6000000;
		normalized_sysctl_sched_min_granularity = 750000;
		normalized_sysctl_sched_wakeup_granularity = 1000000;
		update_sysctl();
		EXPECT_EQ(get("sched_latency_ns"), r.latency) << r.cpus << " cpus, scaling " << r.scaling;
		EXPECT_EQ(get("sched_min_granularity_ns"), r.min_gran) << r.cpus;
		EXPECT_EQ(get("sched_wakeup_granularity_ns"), r.wakeup) << r.cpus;
		EXPECT_EQ(get("sched_tunable_scaling"), std::string(r.scaling) + "\n");
	}
}

TEST_F(KernelTunables, WriteRecomputesNrLatencyAndNormalisedValues)
{
	boot(4); // factor 3: latency 18 ms
	ASSERT_EQ(0, put("sched_min_granularity_ns", "100000"));
	EXPECT_EQ(sched_nr_latency, 180u); // ceil(18 ms / 0.1 ms)
	EXPECT_EQ(normalized_sysctl_sched_min_granularity, 33333u);
	EXPECT_EQ(normalized_sysctl_sched_latency, 6000000u);

	ASSERT_EQ(0, put("sched_latency_ns", "1000001"));
	EXPECT_EQ(sched_nr_latency, 11u); // rounded up
	ASSERT_EQ(0, put("sched_wakeup_granularity_ns", "0"));
	EXPECT_EQ(sysctl_sched_wakeup_granularity, 0u);
	EXPECT_EQ(normalized_sysctl_sched_wakeup_granularity, 0u);
}

TEST_F(KernelTunables, ScalingZeroKeepsTheScaledValueAsNormalised)
{
	boot(4);
	ASSERT_EQ(0, put("sched_tunable_scaling", "0"));
	EXPECT_EQ(sysctl_sched_latency, 18000000u);
	EXPECT_EQ(normalized_sysctl_sched_latency, 18000000u); // factor now 1
	update_sysctl();                                        // the next CPU event
	EXPECT_EQ(get("sched_latency_ns"), "18000000\n");
}

TEST_F(KernelTunables, OutOfRangeWritesAreRefusedAndChangeNothing)
{
	const struct {
		const char *name, *text, *before;
	} rows[] = {
		{"sched_min_granularity_ns", "99999", "750000\n"},
		{"sched_min_granularity_ns", "1000000001", "750000\n"},
		{"sched_latency_ns", "99999", "6000000\n"},
		{"sched_wakeup_granularity_ns", "-1", "1000000\n"},
		{"sched_wakeup_granularity_ns", "1000000001", "1000000\n"},
		{"sched_tunable_scaling", "3", "1\n"},
		{"sched_tunable_scaling", "-1", "1\n"},
	};
	for (const auto &r : rows) {
		EXPECT_EQ(-X_EINVAL, put(r.name, r.text)) << r.name << "=" << r.text;
		EXPECT_EQ(get(r.name), r.before) << r.name;
		EXPECT_EQ(sched_nr_latency, 8u);
		EXPECT_EQ(normalized_sysctl_sched_latency, 6000000u);
	}
}

TEST_F(KernelTunables, SchedstatsSwitch)
{
	EXPECT_EQ(get("sched_schedstats"), "0\n");
	EXPECT_EQ(-EPERM, put("sched_schedstats", "1")); // no CAP_SYS_ADMIN
	EXPECT_EQ(st_capable_asked, 21);
	EXPECT_FALSE(st_schedstats_on());

	st_capable = 1;
	EXPECT_EQ(0, put("sched_schedstats", "1"));
	EXPECT_TRUE(st_schedstats_on());
	EXPECT_EQ(get("sched_schedstats"), "1\n");
	EXPECT_EQ(-X_EINVAL, put("sched_schedstats", "2"));
	EXPECT_TRUE(st_schedstats_on());
	EXPECT_EQ(0, put("sched_schedstats", "0"));
	EXPECT_FALSE(st_schedstats_on());
	st_capable = 0;
	EXPECT_EQ(get("sched_schedstats"), "0\n"); // reading needs no capability

	force_schedstat_enabled();
	EXPECT_TRUE(st_schedstats_on());
	EXPECT_EQ(get("sched_schedstats"), "1\n");
}

} // namespace
