// Job control: acquiring a controlling terminal at open and by TIOCSCTTY
// (stealing it with privilege), the foreground group and session ioctls
// with their errors, the background-access check, giving the terminal up,
// and disassociation when a session leader exits.
#include <gtest/gtest.h>

#include <cerrno>

#include "tty_view.h"

namespace {

constexpr unsigned kTIOCSCTTY = 0x540E, kTIOCGPGRP = 0x540F, kTIOCSPGRP = 0x5410;
constexpr unsigned kTIOCNOTTY = 0x5422, kTIOCGSID = 0x5429;
constexpr int kSIGHUP = 1, kSIGCONT = 18, kSIGTTIN = 21, kSIGTTOU = 22;
constexpr int kERESTARTSYS = 512;
constexpr int kSubtypeSlave = 2;

// Session 100: leader 100 (group 100) and 101 (group 101). Session 200: leader 200.
class JobCtrl : public ::testing::Test {
protected:
	void SetUp() override
	{
		tv_reset();
		r = tv_rec();
		tv_task(0, 100, 100, 100, 1);
		tv_task(1, 101, 101, 100, 0);
		tv_task(2, 200, 200, 200, 1);
		tv_current(0);
		f = tv_file(0);
	}
	void own_by_session_100()
	{
		tv_task_set_tty(0);
		tv_task_set_tty(1);
		tv_tty_set_owner(100, 100);
	}
	tv_record *r;
	void *f;
};

TEST_F(JobCtrl, OpeningForReadingMakesTheTerminalALeadersControllingTerminal)
{
	tv_open_set_tty(tv_file(2));
	EXPECT_FALSE(tv_task_has_tty(0)) << "a write-only open never acquires";
	tv_current(1);
	tv_open_set_tty(f);
	EXPECT_FALSE(tv_task_has_tty(1)) << "a non-leader never acquires";

	tv_current(0);
	int refs = tv_tty_refs();
	tv_open_set_tty(f);
	EXPECT_TRUE(tv_task_has_tty(0));
	EXPECT_EQ(tv_tty_session(), 100);
	EXPECT_EQ(tv_tty_pgrp(), 100);
	EXPECT_EQ(tv_tty_refs(), refs + 1);

	tv_current(2);
	tv_open_set_tty(f);
	EXPECT_FALSE(tv_task_has_tty(2)) << "a terminal with a session is not taken at open";
}

TEST_F(JobCtrl, AcquiringByIoctl)
{
	tv_current(1);
	EXPECT_EQ(tv_ioctl(f, kTIOCSCTTY, 0), -EPERM) << "not a session leader";

	tv_current(0);
	EXPECT_EQ(tv_ioctl(tv_file(2), kTIOCSCTTY, 0), -EPERM) << "write-only needs CAP_SYS_ADMIN";
	EXPECT_EQ(tv_ioctl(f, kTIOCSCTTY, 0), 0);
	EXPECT_TRUE(tv_task_has_tty(0));
	EXPECT_EQ(tv_tty_session(), 100);
	EXPECT_EQ(tv_ioctl(f, kTIOCSCTTY, 0), 0) << "again by the owning session";

	tv_current(2);
	EXPECT_EQ(tv_ioctl(f, kTIOCSCTTY, 0), -EPERM) << "owned by another session";
	EXPECT_EQ(tv_ioctl(f, kTIOCSCTTY, 1), -EPERM) << "stealing needs CAP_SYS_ADMIN";
	r->cap_sys_admin = 1;
	EXPECT_EQ(tv_ioctl(f, kTIOCSCTTY, 0), -EPERM) << "stealing needs argument 1";
	EXPECT_EQ(tv_ioctl(f, kTIOCSCTTY, 1), 0);
	EXPECT_FALSE(tv_task_has_tty(0)) << "the old session loses it";
	EXPECT_TRUE(tv_task_has_tty(2));
	EXPECT_EQ(tv_tty_session(), 200);
	EXPECT_EQ(tv_tty_pgrp(), 200);
}

TEST_F(JobCtrl, ALeaderWithAControllingTerminalCannotTakeAnother)
{
	tv_task_set_tty(2);
	tv_current(2);
	EXPECT_EQ(tv_ioctl(f, kTIOCSCTTY, 0), -EPERM);
}

TEST_F(JobCtrl, SettingTheForegroundGroup)
{
	int id = 101;

	EXPECT_EQ(tv_ioctl(f, kTIOCSPGRP, (unsigned long)&id), -ENOTTY)
		<< "not the caller's terminal";
	own_by_session_100();

	const struct {
		int id, want;
	} cases[] = { { -1, -EINVAL }, { 555, -ESRCH }, { 200, -EPERM }, { 100, 0 }, { 101, 0 } };
	for (auto &c : cases) {
		id = c.id;
		EXPECT_EQ(tv_ioctl(f, kTIOCSPGRP, (unsigned long)&id), c.want) << c.id;
		if (c.want == 0)
			EXPECT_EQ(tv_tty_pgrp(), c.id);
	}
}

TEST_F(JobCtrl, ABackgroundGroupSettingTheForegroundIsStopped)
{
	int id = 101;

	own_by_session_100();
	tv_current(1); // group 101 is in the background
	EXPECT_EQ(tv_ioctl(f, kTIOCSPGRP, (unsigned long)&id), -kERESTARTSYS);
	ASSERT_EQ(r->nsigs, 1);
	EXPECT_EQ(r->sig_kind[0], 1);
	EXPECT_EQ(r->sig_target[0], 101);
	EXPECT_EQ(r->sig_no[0], kSIGTTOU);

	r->orphaned = 1;
	EXPECT_EQ(tv_ioctl(f, kTIOCSPGRP, (unsigned long)&id), -ENOTTY)
		<< "-EIO of an orphaned group";
}

TEST_F(JobCtrl, ReadingTheForegroundGroupAndSession)
{
	int id = -1;

	EXPECT_EQ(tv_ioctl(f, kTIOCGPGRP, (unsigned long)&id), -ENOTTY);
	EXPECT_EQ(tv_ioctl(f, kTIOCGSID, (unsigned long)&id), -ENOTTY);
	own_by_session_100();
	EXPECT_EQ(tv_ioctl(f, kTIOCGPGRP, (unsigned long)&id), 0);
	EXPECT_EQ(id, 100);
	EXPECT_EQ(tv_ioctl(f, kTIOCGSID, (unsigned long)&id), 0);
	EXPECT_EQ(id, 100);

	tv_tty_set_owner(0, 0);
	EXPECT_EQ(tv_ioctl(f, kTIOCGPGRP, (unsigned long)&id), 0);
	EXPECT_EQ(id, 0) << "no foreground group reads as 0";
	EXPECT_EQ(tv_ioctl(f, kTIOCGSID, (unsigned long)&id), -ENOTTY) << "no session";
}

TEST_F(JobCtrl, BackgroundCheck)
{
	own_by_session_100();
	EXPECT_EQ(tv_check_change(kSIGTTOU), 0) << "the foreground group passes";

	tv_current(1);
	EXPECT_EQ(tv_check_change(kSIGTTOU), -kERESTARTSYS);
	EXPECT_EQ(r->sig_target[0], 101);

	const struct {
		int sig, how, want;
	} ignored[] = {
		{ kSIGTTOU, 1, 0 }, { kSIGTTOU, 2, 0 }, { kSIGTTIN, 1, -EIO }, { kSIGTTIN, 2, -EIO }
	};
	for (auto &c : ignored) {
		tv_task(1, 101, 101, 100, 0);
		tv_task_set_tty(1);
		tv_ignore(1, c.sig, c.how);
		EXPECT_EQ(tv_check_change(c.sig), c.want) << c.sig << " " << c.how;
	}
	EXPECT_EQ(r->nsigs, 1) << "ignored or blocked signals are not sent";

	tv_task(1, 101, 101, 100, 0);
	tv_task_set_tty(1);
	r->orphaned = 1;
	EXPECT_EQ(tv_check_change(kSIGTTOU), -EIO);

	tv_current(2);
	EXPECT_EQ(tv_check_change(kSIGTTOU), 0) << "not the caller's terminal";
}

TEST_F(JobCtrl, GivingUpTheTerminal)
{
	EXPECT_EQ(tv_ioctl(f, kTIOCNOTTY, 0), -ENOTTY);
	own_by_session_100();
	int refs = tv_tty_refs();

	EXPECT_EQ(tv_ioctl(f, kTIOCNOTTY, 0), 0);
	EXPECT_FALSE(tv_task_has_tty(0));
	EXPECT_FALSE(tv_task_has_tty(1)) << "the whole session loses it";
	EXPECT_EQ(tv_tty_session(), 0);
	EXPECT_EQ(tv_tty_pgrp(), 0);
	EXPECT_EQ(tv_tty_refs(), refs - 2);
	// The leader's foreground group gets SIGHUP and SIGCONT.
	ASSERT_EQ(r->nsigs, 2);
	EXPECT_EQ(r->sig_target[0], 100);
	EXPECT_EQ(r->sig_no[0], kSIGHUP);
	EXPECT_EQ(r->sig_no[1], kSIGCONT);
}

TEST_F(JobCtrl, ALeaderExitingHangsUpItsTerminalOrSignalsAPtysGroup)
{
	own_by_session_100();
	tv_disassociate(1);
	EXPECT_EQ(r->drv_hangups, 1);
	EXPECT_FALSE(tv_task_has_tty(0));
	EXPECT_FALSE(tv_task_has_tty(1));

	SetUp();
	tv_set_pty(kSubtypeSlave);
	own_by_session_100();
	tv_disassociate(1);
	EXPECT_EQ(r->drv_hangups, 0);
	ASSERT_EQ(r->nsigs, 1) << "SIGHUP only when exiting";
	EXPECT_EQ(r->sig_no[0], kSIGHUP);
	EXPECT_EQ(r->sig_target[0], 100);
	EXPECT_EQ(tv_tty_session(), 0);
	EXPECT_FALSE(tv_task_has_tty(1));
}

TEST_F(JobCtrl, AnExitingLeaderWithoutTerminalSignalsTheGroupRememberedAtHangup)
{
	own_by_session_100();
	tv_hangup(0); // remembers group 100 as the leader's old foreground group
	EXPECT_FALSE(tv_task_has_tty(0));
	r->nsigs = 0;
	tv_disassociate(1);
	ASSERT_EQ(r->nsigs, 2);
	EXPECT_EQ(r->sig_kind[0], 1);
	EXPECT_EQ(r->sig_target[0], 100);
	EXPECT_EQ(r->sig_no[0], kSIGHUP);
	EXPECT_EQ(r->sig_no[1], kSIGCONT);
	r->nsigs = 0;
	tv_disassociate(1);
	EXPECT_EQ(r->nsigs, 0) << "remembered only once";
}

TEST_F(JobCtrl, NonLeadersDoNotDisassociate)
{
	own_by_session_100();
	tv_current(1);
	tv_disassociate(1);
	EXPECT_TRUE(tv_task_has_tty(1));
	EXPECT_EQ(r->nsigs, 0);
}

} // namespace
