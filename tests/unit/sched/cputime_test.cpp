// CPU-time accounting: where one tick goes (user or nice, system,
// interrupt, softirq, guest, idle or I/O wait, minus stolen time), the
// idle ticks of a tickless period, and the adjustment of tick samples to
// the precise runtime, which never lets a reported time go backwards.
#include <gtest/gtest.h>

#include "sched_host.h"

extern "C" {
void fx_cputime_reset(void);
unsigned long long fx_cpustat(int index);
void fx_set_nice(struct task_struct *p, int nice);
void fx_set_iowait(int n);
void fx_set_vcpu(struct task_struct *p, bool on);
void fx_steal(unsigned long long ns);
void fx_tick(struct task_struct *p, int user, int nesting);
void fx_times(struct task_struct *p, unsigned long long *ut, unsigned long long *st, unsigned long long *gt);
void fx_adjust(unsigned long long ut, unsigned long long st, unsigned long long rtime, unsigned long long *out_ut,
	       unsigned long long *out_st);
void account_idle_ticks(unsigned long ticks);
unsigned long long scale_stime(unsigned long long stime, unsigned long long rtime, unsigned long long total);
}

namespace {

// The usage indices.
enum { USER, NICE, SYSTEM, SOFTIRQ, IRQ, IDLE, IOWAIT, STEAL, GUEST, GUEST_NICE, NR };
constexpr unsigned long long kTick = 4000000;
// The nesting count of a tick: one hard-interrupt level, plus what it interrupted.
constexpr int kHardirq = 0x10000, kSoftirq = 0x100, kSoftirqDisabled = 0x200;

class Cputime : public ::testing::Test {
protected:
	void SetUp() override
	{
		fx_boot(1);
		fx_make_sleeper(1, 0, 1);
		fx_cputime_reset();
	}

	// The counters that changed since the reset, as index:amount.
	std::string changed()
	{
		std::string s;
		for (int i = 0; i < NR; i++)
			if (fx_cpustat(i))
				s += std::to_string(i) + ":" + std::to_string(fx_cpustat(i)) + " ";
		return s;
	}
};

TEST_F(Cputime, OneTickGoesToOneCategory)
{
	struct Case {
		const char *what;
		int slot; // 0: the idle task
		int user, nesting, nice, iowait;
		bool vcpu;
		std::string counters;
		unsigned long long ut, st, gt;
	} cases[] = {
		{"user", 1, 1, kHardirq, 0, 0, false, "0:4000000 ", kTick, 0, 0},
		{"user, nice 5", 1, 1, kHardirq, 5, 0, false, "1:4000000 ", kTick, 0, 0},
		{"user, nice -3", 1, 1, kHardirq, -3, 0, false, "0:4000000 ", kTick, 0, 0},
		{"system", 1, 0, kHardirq, 0, 0, false, "2:4000000 ", 0, kTick, 0},
		{"system, softirqs only disabled", 1, 0, kHardirq | kSoftirqDisabled, 0, 0, false, "2:4000000 ", 0, kTick, 0},
		{"serving a softirq", 1, 0, kHardirq | kSoftirq, 0, 0, false, "3:4000000 ", 0, kTick, 0},
		{"nested hard interrupt", 1, 0, 2 * kHardirq, 0, 0, false, "4:4000000 ", 0, kTick, 0},
		{"idle loop", 0, 0, kHardirq, 0, 0, false, "5:4000000 ", 0, 0, 0},
		{"idle with an I/O waiter", 0, 0, kHardirq, 0, 1, false, "6:4000000 ", 0, 0, 0},
		{"idle serving a softirq", 0, 0, kHardirq | kSoftirq, 0, 0, false, "3:4000000 ", 0, kTick, 0},
		{"guest", 1, 0, kHardirq, 0, 0, true, "0:4000000 8:4000000 ", kTick, 0, kTick},
		{"guest, nice 2", 1, 0, kHardirq, 2, 0, true, "1:4000000 9:4000000 ", kTick, 0, kTick},
		{"guest under a softirq is softirq", 1, 0, kHardirq | kSoftirq, 0, 0, true, "3:4000000 ", 0, kTick, 0},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		SetUp();
		struct task_struct *p = c.slot ? fx_task(c.slot) : fx_rq_curr(0);
		fx_set_nice(p, c.nice);
		fx_set_iowait(c.iowait);
		fx_set_vcpu(p, c.vcpu);
		unsigned long long ut0, st0, gt0, ut, st, gt;
		fx_times(p, &ut0, &st0, &gt0);
		fx_tick(p, c.user, c.nesting);
		fx_times(p, &ut, &st, &gt);
		EXPECT_EQ(changed(), c.counters);
		EXPECT_EQ(ut - ut0, c.ut);
		EXPECT_EQ(st - st0, c.st);
		EXPECT_EQ(gt - gt0, c.gt);
	}
}

TEST_F(Cputime, StolenTimeComesOffTheTick)
{
	struct task_struct *p = fx_task(1);
	unsigned long long ut, st, gt;

	// 1 ms stolen: 3 ms of user time.
	fx_steal(1000000);
	fx_tick(p, 1, kHardirq);
	EXPECT_EQ(changed(), "0:3000000 7:1000000 ");
	// 5 ms more stolen: the whole tick is dropped, the steal counted.
	fx_steal(6000000);
	fx_tick(p, 1, kHardirq);
	EXPECT_EQ(changed(), "0:3000000 7:6000000 ");
	fx_times(p, &ut, &st, &gt);
	EXPECT_EQ(ut, 3000000u);
	// Nothing stolen since: a full tick.
	fx_tick(p, 0, kHardirq);
	EXPECT_EQ(changed(), "0:3000000 2:4000000 7:6000000 ");
}

TEST_F(Cputime, IdleTicksOfATicklessPeriod)
{
	account_idle_ticks(2000);
	EXPECT_EQ(changed(), "5:8000000000 ");
	fx_set_iowait(2);
	account_idle_ticks(1);
	EXPECT_EQ(changed(), "5:8000000000 6:4000000 ");
	// Stolen time comes off; a period shorter than the steal charges nothing more.
	fx_steal(3000000);
	account_idle_ticks(1);
	EXPECT_EQ(changed(), "5:8000000000 6:5000000 7:3000000 ");
	fx_steal(3000000 + 9000000);
	account_idle_ticks(2);
	EXPECT_EQ(changed(), "5:8000000000 6:5000000 7:12000000 ");
}

TEST_F(Cputime, AdjustmentScalesAndStaysMonotonic)
{
	struct Step {
		const char *what;
		unsigned long long ut, st, rtime, want_ut, want_st;
	} steps[] = {
		{"equal samples: half each, the odd ns to user", 8, 8, 1001, 501, 500},
		{"runtime did not grow: the previous pair", 1, 100, 1001, 501, 500},
		{"runtime shrank: the previous pair", 1, 100, 900, 501, 500},
		{"scaled system time below the last: system stays", 99, 1, 2001, 1501, 500},
		{"scaled user time below the last: user stays", 1, 99, 2100, 1501, 599},
		{"in proportion again", 1, 3, 8000, 2000, 6000},
	};
	unsigned long long ut, st;
	for (const Step &s : steps) {
		SCOPED_TRACE(s.what);
		fx_adjust(s.ut, s.st, s.rtime, &ut, &st);
		EXPECT_EQ(ut, s.want_ut);
		EXPECT_EQ(st, s.want_st);
	}
}

TEST_F(Cputime, FirstAdjustmentWithOneSampleZero)
{
	unsigned long long ut, st;

	fx_adjust(0, 0, 0, &ut, &st);
	EXPECT_EQ(ut + st, 0u);
	fx_adjust(5, 0, 1000, &ut, &st);
	EXPECT_EQ(ut, 1000u);
	EXPECT_EQ(st, 0u);
	fx_cputime_reset();
	fx_adjust(0, 5, 1000, &ut, &st);
	EXPECT_EQ(ut, 0u);
	EXPECT_EQ(st, 1000u);
}

TEST_F(Cputime, ScaleWithoutOverflow)
{
	EXPECT_EQ(scale_stime(1, 1001, 2), 500u);
	EXPECT_EQ(scale_stime(3, 8000, 4), 6000u);
	// Near 2^63 with a total above 2^32: precision is dropped, nothing overflows.
	const unsigned long long rtime = (1ULL << 63) - 12345, total = 3ULL << 33;
	unsigned long long third = scale_stime(1ULL << 33, rtime, total);
	EXPECT_GT(third, rtime / 4);
	EXPECT_LT(third, rtime / 2);
	unsigned long long almost = scale_stime(total - 1, rtime, total);
	EXPECT_LE(almost, rtime);
	EXPECT_GT(almost, rtime / 4 * 3);
}

} // namespace
