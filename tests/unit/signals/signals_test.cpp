// The signal tables: record layouts, dequeue order, send-time ignore rules
// and the alternate-stack checks.
#include <gtest/gtest.h>

#include "signals_view.h"

namespace {

enum { SIL_KILL, SIL_TIMER, SIL_POLL, SIL_FAULT, SIL_FAULT_MCEERR, SIL_FAULT_BNDERR, SIL_FAULT_PKUERR,
       SIL_CHLD, SIL_RT, SIL_SYS };

constexpr unsigned long H_DFL = 0, H_IGN = 1, KTHREAD_KERNEL_ONLY = 3, USER_HANDLER = 0x8000;
constexpr int SIGKILL_NR = 9;
constexpr unsigned int G_EXIT = 0x4, G_COREDUMP = 0x8, G_UNKILLABLE = 0x40;

unsigned long bit(int sig)
{
	return 1UL << ((sig - 1) % 32);
}

class Signals : public ::testing::Test {
protected:
	void SetUp() override { sv_reset(); }
};

TEST(SiginfoLayout, ClassifiesByCodeAndSignal)
{
	struct Case {
		unsigned int sig;
		int code;
		int layout;
	} cases[] = {
		{11, 1, SIL_FAULT},       {11, 7, SIL_FAULT},        {11, 8, SIL_KILL},
		{11, 3, SIL_FAULT_BNDERR}, {11, 4, SIL_FAULT_PKUERR}, {7, 4, SIL_FAULT_MCEERR},
		{7, 5, SIL_FAULT_MCEERR},  {7, 6, SIL_POLL},          {4, 11, SIL_FAULT},
		{8, 15, SIL_FAULT},       {5, 5, SIL_FAULT},         {17, 6, SIL_CHLD},
		{17, 7, SIL_KILL},        {29, 1, SIL_POLL},         {31, 1, SIL_SYS},
		{31, 2, SIL_POLL},        {10, 1, SIL_POLL},         {10, 7, SIL_KILL},
		{14, -2, SIL_TIMER},      {40, -1, SIL_RT},          {40, -6, SIL_RT},
		{29, -5, SIL_POLL},       {9, 0x80, SIL_KILL},       {9, 0, SIL_KILL},
		{40, 1, SIL_POLL},
	};
	for (const auto &c : cases)
		EXPECT_EQ(sv_siginfo_layout(c.sig, c.code), c.layout) << "sig " << c.sig << " code " << c.code;
}

TEST(NextSignal, SynchronousFirstThenLowest)
{
	struct Case {
		unsigned long w0, w1, m0, m1;
		int expect;
	} cases[] = {
		{0, 0, 0, 0, 0},
		{bit(10) | bit(11), 0, 0, 0, 11},           /* SIGSEGV before the lower SIGUSR1 */
		{bit(2) | bit(31), 0, 0, 0, 31},            /* SIGSYS is synchronous */
		{bit(2) | bit(15), 0, 0, 0, 2},             /* otherwise lowest number */
		{bit(10) | bit(11), 0, bit(11), 0, 10},     /* the mask leaves SIGSEGV alone */
		{bit(32), bit(40) | bit(35), 0, 0, 32},     /* signal 32 sits in word 0 */
		{0, bit(40) | bit(35), 0, 0, 35},
		{0, bit(40) | bit(35), 0, bit(35), 40},
		{0, bit(64), 0, 0, 64},
		{bit(1), bit(33), ~0UL, 0, 33},
	};
	for (const auto &c : cases)
		EXPECT_EQ(sv_next_signal(c.w0, c.w1, c.m0, c.m1), c.expect) << std::hex << c.w0 << " " << c.w1;
}

TEST_F(Signals, PrepareSignalIgnoreRules)
{
	struct Case {
		const char *what;
		int sig;
		unsigned long handler;
		int blocked, real_blocked, ptrace, kthread, tgid, force;
		unsigned int flags;
		bool delivered;
	} cases[] = {
		{"default-ignore signal", 17, H_DFL, 0, 0, 0, 0, 100, 0, 0, false},
		{"default-terminate signal", 10, H_DFL, 0, 0, 0, 0, 100, 0, 0, true},
		{"ignore handler", 10, H_IGN, 0, 0, 0, 0, 100, 0, 0, false},
		{"user handler on a default-ignore signal", 17, USER_HANDLER, 0, 0, 0, 0, 100, 0, 0, true},
		{"blocked and ignored is kept", 10, H_IGN, 1, 0, 0, 0, 100, 0, 0, true},
		{"waited-for and ignored is kept", 28, H_DFL, 0, 1, 0, 0, 100, 0, 0, true},
		{"traced task keeps ignored signals", 10, H_IGN, 0, 0, 1, 0, 100, 0, 0, true},
		{"traced task: SIGKILL still obeys init's rule", 9, H_DFL, 0, 0, 1, 0, 1, 0, 0, false},
		{"init ignores SIGKILL", 9, H_DFL, 0, 0, 0, 0, 1, 0, 0, false},
		{"init ignores forced SIGKILL", 9, H_DFL, 0, 0, 0, 0, 1, 1, 0, false},
		{"init ignores SIGSTOP", 19, H_DFL, 0, 0, 0, 0, 1, 0, 0, false},
		{"init takes SIGSEGV", 11, H_DFL, 0, 0, 0, 0, 1, 0, 0, true},
		{"unkillable group drops default SIGTERM", 15, H_DFL, 0, 0, 0, 0, 100, 0, G_UNKILLABLE, false},
		{"unkillable group takes a handled SIGTERM", 15, USER_HANDLER, 0, 0, 0, 0, 100, 0, G_UNKILLABLE,
		 true},
		{"unkillable group takes forced SIGKILL", 9, H_DFL, 0, 0, 0, 0, 100, 1, G_UNKILLABLE, true},
		{"unkillable group drops unforced SIGKILL", 9, H_DFL, 0, 0, 0, 0, 100, 0, G_UNKILLABLE, false},
		{"kernel thread drops user signals", 15, KTHREAD_KERNEL_ONLY, 0, 0, 0, 1, 100, 0, 0, false},
		{"kernel thread takes kernel signals", 15, KTHREAD_KERNEL_ONLY, 0, 0, 0, 1, 100, 1, 0, true},
		{"core dump in progress takes only SIGKILL", 10, USER_HANDLER, 0, 0, 0, 0, 100, 0,
		 G_COREDUMP, false},
		{"core dump in progress takes SIGKILL", 9, H_DFL, 0, 0, 0, 0, 100, 0, G_COREDUMP, true},
		{"exiting group still ignores", 17, H_DFL, 0, 0, 0, 0, 100, 0, G_EXIT, false},
		{"exiting group still takes", 10, H_DFL, 0, 0, 0, 0, 100, 0, G_EXIT, true},
	};
	for (const auto &c : cases) {
		sv_reset();
		sv_set_handler(c.sig, c.handler);
		if (c.blocked)
			sv_block(c.sig);
		if (c.real_blocked)
			sv_real_block(c.sig);
		sv_set_ptrace(c.ptrace);
		sv_set_kthread(c.kthread);
		sv_set_tgid(c.tgid);
		sv_set_group_flags(c.flags);
		EXPECT_EQ(sv_prepare_signal(c.sig, c.force) != 0, c.delivered) << c.what;
	}
}

TEST_F(Signals, StopAndContinueDiscardEachOther)
{
	sv_pend(18, 0);
	sv_pend(18, 1);
	EXPECT_TRUE(sv_prepare_signal(19, 0));
	EXPECT_FALSE(sv_pending(18, 0));
	EXPECT_FALSE(sv_pending(18, 1));

	for (int stop : {19, 20, 21, 22}) {
		sv_pend(stop, 0);
		sv_pend(stop, 1);
	}
	/* SIGCONT is default-ignore, yet its side effect happens. */
	EXPECT_FALSE(sv_prepare_signal(18, 0));
	for (int stop : {19, 20, 21, 22}) {
		EXPECT_FALSE(sv_pending(stop, 0)) << stop;
		EXPECT_FALSE(sv_pending(stop, 1)) << stop;
	}
}

TEST_F(Signals, SigaltstackValidation)
{
	unsigned long sp, size;
	int flags;
	const unsigned long base = 0x10000;

	struct Case {
		const char *what;
		int flags;
		unsigned long size;
		int expect;
	} cases[] = {
		{"one byte short of the minimum", 0, 2047, -12},
		{"the minimum", 0, 2048, 0},
		{"SS_ONSTACK as a mode is accepted", 1, 4096, 0},
		{"unknown mode", 4, 4096, -22},
		{"mode 3", 3, 4096, -22},
		{"auto-disarm with mode 0", (int)0x80000000u, 4096, 0},
		{"disable ignores the size", 2, 1, 0},
	};
	for (const auto &c : cases) {
		sv_reset();
		EXPECT_EQ(sv_sigaltstack(1, base, c.flags, c.size, 0x40000, &sp, &flags, &size), c.expect) << c.what;
	}

	/* Disabled state reads back as address 0, size 0, flags SS_DISABLE. */
	sv_reset();
	ASSERT_EQ(sv_sigaltstack(1, base, 2, 99, 0x40000, &sp, &flags, &size), 0);
	ASSERT_EQ(sv_sigaltstack(0, 0, 0, 0, 0x40000, &sp, &flags, &size), 0);
	EXPECT_EQ(sp, 0u);
	EXPECT_EQ(size, 0u);
	EXPECT_EQ(flags, 2);

	/* On the stack (base < sp <= base + size): reported, and no change allowed. */
	ASSERT_EQ(sv_sigaltstack(1, base, 0, 8192, 0x40000, &sp, &flags, &size), 0);
	EXPECT_EQ(sv_sigaltstack(1, base, 2, 0, base + 100, &sp, &flags, &size), -1);
	EXPECT_EQ(flags, 1);
	EXPECT_EQ(sv_sigaltstack(0, 0, 0, 0, base + 8192, &sp, &flags, &size), 0);
	EXPECT_EQ(flags, 1);
	EXPECT_EQ(sv_sigaltstack(0, 0, 0, 0, base, &sp, &flags, &size), 0);
	EXPECT_EQ(flags, 0) << "the base itself is below the stack";

	/* With auto-disarm the task never counts as on the stack. */
	ASSERT_EQ(sv_sigaltstack(1, base, (int)0x80000000u, 8192, 0x40000, &sp, &flags, &size), 0);
	EXPECT_EQ(sv_sigaltstack(1, base, 2, 0, base + 100, &sp, &flags, &size), 0);
	EXPECT_EQ((unsigned int)flags, 0x80000000u) << "old state: not on it, auto-disarm bit kept";
}

// The freezer's decisions on the fixture task.
constexpr unsigned int NOFREEZE = 0x8000, FROZEN = 0x10000, KTHREAD = 0x200000, FREEZER_SKIP = 0x40000000,
		       SUSPEND_TASK = 0x80000000;

TEST_F(Signals, WhoFreezes)
{
	struct Case {
		const char *what;
		int mode;
		unsigned int flags;
		int oom_victim, expect;
	} cases[] = {
		{"nothing is freezing", SV_FREEZE_NONE, 0, 0, 0},
		{"user task, user freeze", SV_FREEZE_USER, 0, 0, 1},
		{"kernel thread, user freeze", SV_FREEZE_USER, KTHREAD, 0, 0},
		{"kernel thread, full freeze", SV_FREEZE_ALL, KTHREAD, 0, 1},
		{"never-freeze thread", SV_FREEZE_ALL, KTHREAD | NOFREEZE, 0, 0},
		{"the suspending task", SV_FREEZE_ALL, SUSPEND_TASK, 0, 0},
		{"the OOM victim", SV_FREEZE_ALL, 0, 1, 0},
	};
	for (const auto &c : cases) {
		sv_set_freezing(c.mode);
		sv_set_task_flags(c.flags, c.oom_victim);
		EXPECT_EQ(sv_freezing(), c.expect) << c.what;
	}
}

TEST_F(Signals, FreezeKickAndThaw)
{
	// A user task is kicked with its signal-pending flag, which stays while it is freezing.
	sv_set_freezing(SV_FREEZE_USER);
	EXPECT_EQ(sv_freeze_task(), 1);
	EXPECT_EQ(sv_sigpending_flag(), 1);
	EXPECT_EQ(sv_pending(SIGKILL_NR, 0), 0) << "the kick queues no signal";
	EXPECT_EQ(sv_recalc_sigpending(), 1);
	// A task that counts as frozen where it sleeps, or is frozen already, is not asked again.
	sv_set_task_flags(FREEZER_SKIP, 0);
	EXPECT_EQ(sv_freeze_task(), 0);
	sv_set_task_flags(FROZEN, 0);
	EXPECT_EQ(sv_freeze_task(), 0);
	// Thawing wakes a frozen task; once the freeze is over the flag goes with nothing pending.
	int before = sv_wakeups();
	sv_thaw_task();
	EXPECT_EQ(sv_wakeups(), before + 1);
	sv_set_task_flags(0, 0);
	sv_thaw_task();
	EXPECT_EQ(sv_wakeups(), before + 1) << "a task not frozen is not woken";
	sv_set_freezing(SV_FREEZE_NONE);
	EXPECT_EQ(sv_recalc_sigpending(), 0);
	EXPECT_EQ(sv_freeze_task(), 0);
	// A kernel thread is woken, not signalled.
	sv_set_freezing(SV_FREEZE_ALL);
	sv_set_task_flags(KTHREAD, 0);
	before = sv_wakeups();
	EXPECT_EQ(sv_freeze_task(), 1);
	EXPECT_EQ(sv_wakeups(), before + 1);
	EXPECT_EQ(sv_sigpending_flag(), 0);
}

} // namespace
