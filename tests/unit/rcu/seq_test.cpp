// Grace-period sequence numbers across the 32-bit wrap, and the limits on
// RCU's timing settings.
#include <gtest/gtest.h>

extern "C" {
unsigned long kt_gp_seq_init(void);
unsigned long kt_seq_snap(unsigned long s);
unsigned long kt_seq_start(unsigned long s);
unsigned long kt_seq_end(unsigned long s);
bool kt_seq_done(unsigned long cur, unsigned long s);
bool kt_seq_started(unsigned long cur, unsigned long s);
bool kt_seq_completed_gp(unsigned long o, unsigned long n);
bool kt_seq_new_gp(unsigned long o, unsigned long n);
unsigned long kt_seq_ctr(unsigned long s);
int kt_seq_state(unsigned long s);
void kt_set_stall_timeout(int t);
int kt_stall_timeout(void);
int rcu_jiffies_till_stall_check(void);
unsigned long rcu_first_fqs_clamp(unsigned long j);
unsigned long rcu_next_fqs_clamp(unsigned long j);
void kt_wait_gp(const char *which, int *na, int *nb);
}

TEST(RcuSeq, StartsAtCounterMinus300AndWrapsAfter300GracePeriods)
{
	unsigned long s = kt_gp_seq_init();

	EXPECT_EQ(0xFFFFFB50UL, s);
	EXPECT_EQ(0, kt_seq_state(s));
	for (int i = 0; i < 300; i++) {
		unsigned long want = kt_seq_snap(s);
		unsigned long started = kt_seq_start(s);

		ASSERT_EQ(1, kt_seq_state(started)) << i;
		// A snapshot taken while the grace period runs needs the next one too.
		EXPECT_EQ(want + 4, kt_seq_snap(started)) << i;
		EXPECT_TRUE(kt_seq_started(started, want)) << i;
		EXPECT_FALSE(kt_seq_done(started, want)) << i;
		s = kt_seq_end(started);
		ASSERT_EQ(want, s) << i;
		EXPECT_TRUE(kt_seq_done(s, want)) << i;
	}
	// 300 grace periods later the counter is 0 again: past the wrap.
	EXPECT_EQ(0UL, s);
	EXPECT_TRUE(kt_seq_done(s, kt_gp_seq_init()));
	EXPECT_FALSE(kt_seq_done(kt_gp_seq_init(), s));
}

TEST(RcuSeq, ComparisonsTable)
{
	const struct {
		unsigned long old, nw;
		bool completed, newgp;
	} cases[] = {
		{0x0, 0x0, false, false},
		{0x0, 0x1, false, true},          // one started
		{0x1, 0x4, true, false},          // it ended, none started since
		{0x0, 0x4, true, true},           // a whole one passed
		{0xFFFFFFFC, 0x1, true, true},    // across the wrap
		{0xFFFFFFFD, 0x0, true, false},
		{0x4, 0x0, false, false},         // going backwards is never progress
	};
	for (auto &c : cases) {
		EXPECT_EQ(c.completed, kt_seq_completed_gp(c.old, c.nw)) << std::hex << c.old << "->" << c.nw;
		EXPECT_EQ(c.newgp, kt_seq_new_gp(c.old, c.nw)) << std::hex << c.old << "->" << c.nw;
	}
	EXPECT_EQ(1UL, kt_seq_ctr(0x7));
	// Idle: the next grace period's end; in progress: the one after.
	EXPECT_EQ(0x4UL, kt_seq_snap(0x0));
	EXPECT_EQ(0x8UL, kt_seq_snap(0x1));
	EXPECT_EQ(0x0UL, kt_seq_snap(0xFFFFFFFC));
}

TEST(RcuLimits, StallTimeoutAndScanDelays)
{
	const struct {
		int set, jiffies, stored;
	} stall[] = {{21, 5250, 21}, {1, 750, 3}, {3, 750, 3}, {300, 75000, 300}, {1000, 75000, 300}, {-5, 750, 3}};
	for (auto &c : stall) {
		kt_set_stall_timeout(c.set);
		EXPECT_EQ(c.jiffies, rcu_jiffies_till_stall_check()) << c.set;
		EXPECT_EQ(c.stored, kt_stall_timeout()) << c.set;
	}
	kt_set_stall_timeout(21);

	EXPECT_EQ(250UL, rcu_next_fqs_clamp(1000));
	EXPECT_EQ(1UL, rcu_next_fqs_clamp(0));
	EXPECT_EQ(7UL, rcu_next_fqs_clamp(7));
	EXPECT_EQ(0UL, rcu_first_fqs_clamp(0));
	EXPECT_EQ(250UL, rcu_first_fqs_clamp(1000));
	EXPECT_EQ(250UL, rcu_first_fqs_clamp(0xFFFFFFFFUL));
}

TEST(RcuWaitGp, EachDistinctPostingFunctionPostsAndWaitsOnce)
{
	int na, nb;

	kt_wait_gp("aa", &na, &nb);
	EXPECT_EQ(1, na);
	EXPECT_EQ(0, nb);
	kt_wait_gp("abab", &na, &nb);
	EXPECT_EQ(1, na);
	EXPECT_EQ(1, nb);
	kt_wait_gp("", &na, &nb);
	EXPECT_EQ(0, na + nb);
}
