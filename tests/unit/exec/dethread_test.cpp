// The thread-group takeover of exec: the execing thread kills the others
// and waits for them; one that is not the leader takes over the leader's
// PID and place, so the parent sees the same process exit with the new
// program's status.
#include <gtest/gtest.h>

#include "dethread_view.h"

extern "C" {
void pfx_boot(void);
bool pfx_run(void (*fn)(void *), void *arg);
}

namespace {

void scenario(void *arg)
{
	dt_run_takeover(static_cast<dt_result *>(arg), 0);
}

void leader_scenario(void *arg)
{
	dt_run_takeover(static_cast<dt_result *>(arg), 1);
}

TEST(Dethread, NonLeaderTakesOverTheLeadersIdentity)
{
	dt_result r{};

	pfx_boot();
	ASSERT_TRUE(pfx_run(scenario, &r));
	ASSERT_GT(r.leader_pid, 0);
	EXPECT_EQ(r.ret, 0);
	EXPECT_NE(r.thread_pid_before, r.leader_pid);
	EXPECT_EQ(r.pid_after, r.leader_pid);
	EXPECT_EQ(r.tgid_after, r.leader_pid);
	EXPECT_TRUE(r.is_leader);
	EXPECT_TRUE(r.group_empty);
	EXPECT_EQ(r.exit_signal, 17); /* SIGCHLD */
	EXPECT_TRUE(r.found_by_pid);
	EXPECT_TRUE(r.leader_dead);
	EXPECT_TRUE(r.other_gone);
	EXPECT_TRUE(r.parent_is_starter);
	/* The parent waits for its child by the old number and gets the new status. */
	EXPECT_EQ(r.waited, r.leader_pid);
	EXPECT_EQ(r.status, 0x0300);
	EXPECT_EQ(r.waited_again, -10); /* -ECHILD: nothing else is left */
}

TEST(Dethread, LeaderKeepsItsIdentityAndTheOthersDie)
{
	dt_result r{};

	pfx_boot();
	ASSERT_TRUE(pfx_run(leader_scenario, &r));
	EXPECT_EQ(r.ret, 0);
	EXPECT_EQ(r.thread_pid_before, r.leader_pid);
	EXPECT_EQ(r.pid_after, r.leader_pid);
	EXPECT_TRUE(r.is_leader);
	EXPECT_TRUE(r.group_empty);
	EXPECT_TRUE(r.other_gone);
	EXPECT_EQ(r.waited, r.leader_pid);
	EXPECT_EQ(r.status, 0x0300);
	EXPECT_EQ(r.waited_again, -10);
}

} // namespace
