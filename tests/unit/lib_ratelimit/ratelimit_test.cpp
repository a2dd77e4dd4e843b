// The message rate limiter, the lock-debugging switch and the oops counter.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <string>

#include "host.h"

struct ratelimit_state {
	uint32_t lock;
	int interval, burst, printed, missed;
	unsigned long begin, flags;
};

extern "C" {
extern uint64_t jiffies_64;
extern int console_printk[4];
extern int debug_locks, debug_locks_silent, oops_in_progress;
int ___ratelimit(struct ratelimit_state *rs, const char *func);
int debug_locks_off(void);
void bust_spinlocks(int yes);
void test_ratelimit_hold(struct ratelimit_state *rs);
void test_ratelimit_release(struct ratelimit_state *rs);
int vprintk(const char *fmt, va_list args);
}

// Services the log code gives the kernel: deferred printing goes to the
// same captured log; the log daemon's wake-ups are counted.
static int klogd_wakeups;
extern "C" int printk_deferred(const char *fmt, ...)
{
	va_list args;
	va_start(args, fmt);
	int n = vprintk(fmt, args);
	va_end(args);
	return n;
}
extern "C" void wake_up_klogd(void) { klogd_wakeups++; }
int console_printk[4] = {7, 4, 1, 7};

namespace {

constexpr int HZ = 250;

ratelimit_state state(int interval, int burst, unsigned long flags = 0)
{
	return ratelimit_state{0, interval, burst, 0, 0, 0, flags};
}

int calls_let_through(ratelimit_state &rs, int calls)
{
	int n = 0;
	for (int i = 0; i < calls; i++)
		n += ___ratelimit(&rs, "probe");
	return n;
}

TEST(Ratelimit, BurstThenRefusedThenSummarised)
{
	// Start close to a wrap of the 32-bit jiffies, so the interval spans it.
	for (uint64_t start : {uint64_t{1000}, uint64_t{0xfffffe00}}) {
		SCOPED_TRACE(start);
		jiffies_64 = start;
		host_log_clear();
		ratelimit_state rs = state(5 * HZ, 10);
		EXPECT_EQ(calls_let_through(rs, 10), 10);
		EXPECT_EQ(calls_let_through(rs, 7), 0);
		EXPECT_EQ(rs.begin, (unsigned long)start);
		// The interval's last jiffy still belongs to it.
		jiffies_64 = start + 5 * HZ;
		EXPECT_EQ(___ratelimit(&rs, "probe"), 0);
		EXPECT_EQ(host_log(), "");
		jiffies_64 = start + 5 * HZ + 1;
		EXPECT_EQ(___ratelimit(&rs, "probe"), 1);
		EXPECT_EQ(host_log(), "\0014probe: 8 callbacks suppressed\n");
		EXPECT_EQ(rs.missed, 0);
		// A new burst of 10, the first already used.
		EXPECT_EQ(calls_let_through(rs, 12), 9);
	}
}

TEST(Ratelimit, NoSummaryWithoutMissedMessages)
{
	jiffies_64 = 50;
	host_log_clear();
	ratelimit_state rs = state(HZ, 3);
	EXPECT_EQ(calls_let_through(rs, 3), 3);
	jiffies_64 += HZ + 1;
	EXPECT_EQ(calls_let_through(rs, 3), 3);
	EXPECT_EQ(host_log(), "");
}

TEST(Ratelimit, BurstZeroRefusesEverything)
{
	jiffies_64 = 7;
	host_log_clear();
	ratelimit_state rs = state(5 * HZ, 0);
	EXPECT_EQ(calls_let_through(rs, 4), 0);
	jiffies_64 += 5 * HZ + 1;
	EXPECT_EQ(___ratelimit(&rs, "probe"), 0);
	EXPECT_EQ(host_log(), "\0014probe: 4 callbacks suppressed\n");
}

TEST(Ratelimit, IntervalZeroLetsEverythingThrough)
{
	jiffies_64 = 7;
	host_log_clear();
	for (int burst : {0, 1}) {
		ratelimit_state rs = state(0, burst);
		EXPECT_EQ(calls_let_through(rs, 100), 100);
		EXPECT_EQ(rs.missed, 0);
	}
	EXPECT_EQ(host_log(), "");
}

TEST(Ratelimit, BusyStateRefusesWithoutCounting)
{
	jiffies_64 = 7;
	ratelimit_state rs = state(5 * HZ, 10);
	test_ratelimit_hold(&rs);
	EXPECT_EQ(___ratelimit(&rs, "probe"), 0);
	test_ratelimit_release(&rs);
	EXPECT_EQ(rs.missed, 0);
	EXPECT_EQ(rs.printed, 0);
	EXPECT_EQ(___ratelimit(&rs, "probe"), 1);
}

TEST(Ratelimit, ReportOnReleaseLeavesTheSummaryToTheOwner)
{
	jiffies_64 = 7;
	host_log_clear();
	ratelimit_state rs = state(HZ, 1, 1);
	EXPECT_EQ(calls_let_through(rs, 3), 1);
	jiffies_64 += HZ + 1;
	EXPECT_EQ(___ratelimit(&rs, "probe"), 1);
	EXPECT_EQ(host_log(), "");
	EXPECT_EQ(rs.missed, 2);
}

TEST(DebugLocks, OffOnceThenNoMoreReports)
{
	debug_locks = 1;
	debug_locks_silent = 0;
	console_printk[0] = 4;
	EXPECT_EQ(debug_locks_off(), 1);
	EXPECT_EQ(debug_locks, 0);
	EXPECT_EQ(console_printk[0], 15);
	console_printk[0] = 4;
	EXPECT_EQ(debug_locks_off(), 0);
	EXPECT_EQ(debug_locks_off(), 0);
	EXPECT_EQ(console_printk[0], 4);

	// A console level of 0 (quiet) is kept.
	debug_locks = 1;
	console_printk[0] = 0;
	EXPECT_EQ(debug_locks_off(), 1);
	EXPECT_EQ(console_printk[0], 0);

	// Silenced: turned off, but no report.
	debug_locks = 1;
	debug_locks_silent = 1;
	console_printk[0] = 4;
	EXPECT_EQ(debug_locks_off(), 0);
	EXPECT_EQ(debug_locks, 0);
	EXPECT_EQ(console_printk[0], 4);
	debug_locks_silent = 0;
}

TEST(BustSpinlocks, NestedOopsesWakeTheLogOnceAtTheEnd)
{
	oops_in_progress = 0;
	klogd_wakeups = 0;
	bust_spinlocks(1);
	bust_spinlocks(1);
	EXPECT_EQ(oops_in_progress, 2);
	bust_spinlocks(0);
	EXPECT_EQ(oops_in_progress, 1);
	EXPECT_EQ(klogd_wakeups, 0);
	bust_spinlocks(0);
	EXPECT_EQ(oops_in_progress, 0);
	EXPECT_EQ(klogd_wakeups, 1);
}

} // namespace
