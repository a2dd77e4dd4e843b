// Terminal files: chunked writes, what a hung-up file answers, hangup with
// and without the console's redirection, the console redirection ioctl,
// breaks, modem lines, window sizes, fake input and how unknown ioctls
// pass to the driver and the discipline.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "host.h"
#include "tty_view.h"

namespace {

constexpr unsigned kTCSBRK = 0x5409, kTCFLSH = 0x540B, kTIOCSPGRP = 0x5410, kTIOCSTI = 0x5412;
constexpr unsigned kTIOCGWINSZ = 0x5413, kTIOCSWINSZ = 0x5414, kTIOCMGET = 0x5415,
		   kTIOCMBIS = 0x5416;
constexpr unsigned kTIOCMBIC = 0x5417, kTIOCMSET = 0x5418, kTIOCCONS = 0x541D, kFIONBIO = 0x5421;
constexpr unsigned kTIOCGETD = 0x5424, kTCSBRKP = 0x5425, kTIOCGDEV = 0x80045432,
		   kTIOCEXCL = 0x540C;
constexpr unsigned kTIOCGEXCL = 0x80045440, kTIOCVHANGUP = 0x5437, kTCGETS = 0x5401,
		   kTIOCSSERIAL = 0x541F;
constexpr int kSIGHUP = 1, kSIGCONT = 18, kSIGWINCH = 28;
constexpr int kHungUp = 18, kHangingUp = 19, kIoError = 1, kExclusive = 3, kNoWriteSplit = 17;

class File : public ::testing::Test {
protected:
	void SetUp() override
	{
		tv_reset();
		r = tv_rec();
		f = tv_file(0);
	}
	tv_record *r;
	void *f;
};

TEST_F(File, WritesReachTheDisciplineIn2048ByteChunks)
{
	std::vector<char> buf(5000, 'w');

	EXPECT_EQ(tv_write(f, buf.data(), 5000), 5000);
	ASSERT_EQ(r->ld_writes, 3);
	EXPECT_EQ(r->ld_write_sizes[0], 2048);
	EXPECT_EQ(r->ld_write_sizes[1], 2048);
	EXPECT_EQ(r->ld_write_sizes[2], 904);
	EXPECT_EQ(r->drv_write_bytes, 5000);
	EXPECT_EQ(tv_write_cnt(), 2048);
}

TEST_F(File, ASmallWriteGetsA1024ByteBufferAndNoSplitWritesTakeAll)
{
	std::vector<char> buf(70000, 'w');

	EXPECT_EQ(tv_write(f, buf.data(), 10), 10);
	EXPECT_EQ(tv_write_cnt(), 1024);

	tv_set_tty_flag(kNoWriteSplit, 1);
	EXPECT_EQ(tv_write(f, buf.data(), 70000), 70000);
	EXPECT_EQ(r->ld_write_sizes[1], 65536);
	EXPECT_EQ(r->ld_write_sizes[2], 70000 - 65536);
}

TEST_F(File, AShortDriverWriteReturnsWhatWasWritten)
{
	std::vector<char> buf(3000, 'w');

	r->write_room = 100; // the driver takes 100 in all, then 0 ends the write
	EXPECT_EQ(tv_write(f, buf.data(), 3000), 100);
	r->write_room = 0;
	EXPECT_EQ(tv_write(f, buf.data(), 3000), 0);
}

TEST_F(File, WriteFailures)
{
	char c = 'x';

	tv_lock_writes(1);
	void *nb = tv_file(3);
	EXPECT_EQ(tv_write(nb, &c, 1), -EAGAIN) << "a busy write lock on a non-blocking file";
	tv_lock_writes(0);

	r->has_write_room = 0;
	host_log_clear();
	EXPECT_EQ(tv_write(f, &c, 1), 1);
	EXPECT_NE(host_log().find("ttyT ttyT3: missing write_room method\n"), std::string::npos)
		<< host_log();
	r->has_write_room = 1;

	r->ld_present = 0;
	EXPECT_EQ(tv_write(f, &c, 1), -EIO);
	r->ld_present = 1;
	tv_set_tty_flag(kIoError, 1);
	EXPECT_EQ(tv_write(f, &c, 1), -EIO);
	char buf[4];
	EXPECT_EQ(tv_read(f, buf, 4), -EIO);
}

TEST_F(File, ReadsGoToTheDisciplineAndGiveEndOfFileWithoutOne)
{
	char buf[4];

	r->ld_read_ret = 3;
	EXPECT_EQ(tv_read(f, buf, 4), 3);
	r->ld_present = 0;
	EXPECT_EQ(tv_read(f, buf, 4), 0);
	EXPECT_EQ(tv_poll(f), 0x15Du) << "no discipline: the hung-up mask";
}

TEST_F(File, AHungUpFileFailsEverything)
{
	char buf[4] = "abc";

	tv_hangup(0);
	EXPECT_TRUE(tv_file_hung_up(f));
	EXPECT_EQ(tv_read(f, buf, 4), 0);
	EXPECT_EQ(tv_write(f, buf, 3), -EIO);
	EXPECT_EQ(tv_poll(f), 0x15Du);
	EXPECT_EQ(tv_ioctl(f, kTIOCSPGRP, 0), -ENOTTY);
	for (unsigned cmd : { kTCGETS, kTIOCGWINSZ, kTIOCSTI, kTIOCGETD })
		EXPECT_EQ(tv_ioctl(f, cmd, 0), -EIO) << std::hex << cmd;
	EXPECT_EQ(tv_fasync(f, 1), -ENOTTY);
	EXPECT_EQ(r->drv_write_calls, 0);
}

TEST_F(File, HangupRunsOnceSignalsTheSessionAndResetsTheDiscipline)
{
	tv_task(0, 100, 100, 100, 1);
	tv_task(1, 101, 101, 100, 0);
	tv_task_set_tty(0);
	tv_task_set_tty(1);
	tv_tty_set_owner(100, 101);
	int refs = tv_tty_refs();

	tv_hangup(0);
	EXPECT_EQ(r->drv_hangups, 1);
	EXPECT_EQ(r->ld_hangups, 1);
	EXPECT_EQ(r->ld_hangup_reinit, 0);
	EXPECT_TRUE(tv_tty_flag(kHungUp));
	EXPECT_FALSE(tv_tty_flag(kHangingUp));
	EXPECT_EQ(tv_tty_session(), 0);
	EXPECT_EQ(tv_tty_pgrp(), 0);
	EXPECT_FALSE(tv_task_has_tty(0));
	EXPECT_FALSE(tv_task_has_tty(1));
	EXPECT_EQ(tv_tty_refs(), refs - 2) << "both tasks' references are dropped";
	// The leader's thread group gets SIGHUP then SIGCONT; without a session exit, the group nothing.
	ASSERT_EQ(r->nsigs, 2);
	EXPECT_EQ(r->sig_kind[0], 2);
	EXPECT_EQ(r->sig_target[0], 100);
	EXPECT_EQ(r->sig_no[0], kSIGHUP);
	EXPECT_EQ(r->sig_no[1], kSIGCONT);

	tv_hangup(0);
	EXPECT_EQ(r->drv_hangups, 1) << "a second hangup does nothing";
	EXPECT_EQ(r->ld_hangups, 1);
}

TEST_F(File, ASessionExitAlsoSendsTheForegroundGroupSighup)
{
	tv_task(0, 100, 100, 100, 1);
	tv_tty_set_owner(100, 105);
	tv_hangup(1);
	ASSERT_EQ(r->nsigs, 3);
	EXPECT_EQ(r->sig_kind[2], 1);
	EXPECT_EQ(r->sig_target[2], 105);
	EXPECT_EQ(r->sig_no[2], kSIGHUP);
}

TEST_F(File, SecureAttentionKeyKillsTheSessionAndFlushesInputAndOutput)
{
	const unsigned char in[] = "pw";

	tv_task(0, 100, 100, 100, 1);
	tv_task(1, 101, 101, 100, 0);
	tv_task(2, 200, 200, 200, 1);
	tv_tty_set_owner(100, 100);
	r->ld_take = 0; // the discipline is full: the input waits in the flip buffers
	tv_insert(in, 2, 0);
	tv_push();
	host_log_clear();
	tv_hold_work(1);
	tv_sak();
	EXPECT_EQ(r->nsigs, 0) << "the kill runs in a work item";
	tv_hold_work(0);
	r->ld_take = -1;
	tv_push();
	EXPECT_EQ(r->rx_len, 0) << "pending input is flushed";
	EXPECT_EQ(r->ld_flushes, 1);
	EXPECT_EQ(r->drv_flush_buffer, 1);
	ASSERT_EQ(r->nsigs, 2);
	for (int i = 0; i < 2; i++) {
		EXPECT_EQ(r->sig_kind[i], 3);
		EXPECT_EQ(r->sig_no[i], 9);
		EXPECT_NE(r->sig_target[i], 200) << "another session is left alone";
	}
	EXPECT_NE(host_log().find("ttyT ttyT3: SAK: killed process 100 (task0): by session\n"),
		  std::string::npos)
		<< host_log();
}

TEST_F(File, ConsoleRedirection)
{
	void *cons = tv_file(1);
	char c = 'c';

	EXPECT_EQ(tv_ioctl(f, kTIOCCONS, 0), -EPERM);
	r->cap_sys_admin = 1;
	ASSERT_EQ(tv_ioctl(f, kTIOCCONS, 0), 0);
	EXPECT_EQ(tv_ioctl(tv_file(0), kTIOCCONS, 0), -EBUSY);

	// A console write goes to the redirection target's file.
	int writes = r->ld_writes;
	EXPECT_EQ(tv_write(cons, &c, 1), 1);
	EXPECT_EQ(r->ld_writes, writes + 1);

	EXPECT_EQ(tv_ioctl(cons, kTIOCCONS, 0), 0) << "on the console file it ends the redirection";
	EXPECT_EQ(tv_ioctl(f, kTIOCCONS, 0), 0) << "and a new one can be made";
}

TEST_F(File, HangupOfTheConsolesTerminalClosesInsteadOfHangingUp)
{
	void *cons = tv_file(1);
	tv_file(0); // a second terminal file

	tv_hangup(0);
	EXPECT_EQ(r->drv_hangups, 0);
	EXPECT_EQ(r->drv_closes, 2) << "one close per hung-up terminal file";
	EXPECT_EQ(r->ld_hangup_reinit, 1);
	EXPECT_TRUE(tv_file_hung_up(f));
	EXPECT_FALSE(tv_file_hung_up(cons)) << "the console file stays usable";
}

TEST_F(File, BreaksLastTheirDurationAndTheSvidFormOnlyDrains)
{
	const struct {
		unsigned cmd;
		unsigned long arg;
		unsigned ms; // 0: no break
	} cases[] = {
		{ kTCSBRKP, 3, 300 }, { kTCSBRKP, 0, 250 }, { kTCSBRK, 0, 250 }, { kTCSBRK, 1, 0 }
	};

	for (auto &c : cases) {
		tv_reset();
		r = tv_rec();
		f = tv_file(0);
		EXPECT_EQ(tv_ioctl(f, c.cmd, c.arg), 0);
		EXPECT_EQ(r->wait_until_sent, 0) << "output drains first";
		if (c.ms) {
			ASSERT_EQ(r->nbreaks, 2);
			EXPECT_EQ(r->breaks[0], -1);
			EXPECT_EQ(r->breaks[1], 0);
			EXPECT_EQ(r->msleep_ms, c.ms) << std::hex << c.cmd << " " << c.arg;
		} else {
			EXPECT_EQ(r->nbreaks, 0);
		}
	}
}

TEST_F(File, ModemLineSetsCountOnlyTheOutputBits)
{
	const struct {
		unsigned cmd, val, set, clear;
	} cases[] = {
		{ kTIOCMSET, 0xFFFF, 0xE006, 0 },
		{ kTIOCMBIC, 0x0002, 0, 0x0002 },
		{ kTIOCMBIS, 0x0104, 0x0004, 0 },
		{ kTIOCMSET, 0x0002, 0x0002, 0xE004 },
	};
	for (auto &c : cases) {
		unsigned v = c.val;
		EXPECT_EQ(tv_ioctl(f, c.cmd, (unsigned long)&v), 0);
		EXPECT_EQ(r->mset_set, c.set) << std::hex << c.cmd << " " << c.val;
		EXPECT_EQ(r->mset_clear, c.clear) << std::hex << c.cmd << " " << c.val;
	}
	int lines = 0;
	EXPECT_EQ(tv_ioctl(f, kTIOCMGET, (unsigned long)&lines), 0);
	EXPECT_EQ(lines, 0x42);

	r->has_tiocm = 0;
	EXPECT_EQ(tv_ioctl(f, kTIOCMGET, (unsigned long)&lines), -ENOTTY);
	EXPECT_EQ(tv_ioctl(f, kTIOCMSET, (unsigned long)&lines), -ENOTTY);
}

TEST_F(File, WindowSizeChangesSignalTheForegroundGroupOnlyWhenTheyChange)
{
	unsigned short ws[4] = { 24, 80, 0, 0 };

	tv_tty_set_owner(100, 107);
	tv_set_winsize(24, 80);
	EXPECT_EQ(tv_ioctl(f, kTIOCSWINSZ, (unsigned long)ws), 0);
	EXPECT_EQ(r->nsigs, 0);
	ws[0] = 25;
	EXPECT_EQ(tv_ioctl(f, kTIOCSWINSZ, (unsigned long)ws), 0);
	ASSERT_EQ(r->nsigs, 1);
	EXPECT_EQ(r->sig_target[0], 107);
	EXPECT_EQ(r->sig_no[0], kSIGWINCH);
	unsigned short got[4] = {};
	EXPECT_EQ(tv_ioctl(f, kTIOCGWINSZ, (unsigned long)got), 0);
	EXPECT_EQ(got[0], 25);
	EXPECT_EQ(got[1], 80);
}

TEST_F(File, FakeInputOnlyIntoTheCallersControllingTerminalOrAsAdministrator)
{
	char c = 'i';

	tv_task(0, 100, 100, 100, 1);
	tv_current(0);
	EXPECT_EQ(tv_ioctl(f, kTIOCSTI, (unsigned long)&c), -EPERM);
	EXPECT_EQ(r->rx_len, 0);

	tv_task_set_tty(0);
	EXPECT_EQ(tv_ioctl(f, kTIOCSTI, (unsigned long)&c), 0);
	ASSERT_EQ(r->rx_len, 1);
	EXPECT_EQ(r->rx[0], 'i');
	EXPECT_EQ(r->rx_flags[0], 0);

	tv_task(1, 200, 200, 200, 1);
	tv_current(1);
	r->cap_sys_admin = 1;
	EXPECT_EQ(tv_ioctl(f, kTIOCSTI, (unsigned long)&c), 0);
	EXPECT_EQ(r->rx_len, 2);
}

TEST_F(File, CoreIoctls)
{
	int v = -1;

	EXPECT_EQ(tv_ioctl(f, kTIOCEXCL, 0), 0);
	EXPECT_TRUE(tv_tty_flag(kExclusive));
	EXPECT_EQ(tv_ioctl(f, kTIOCGEXCL, (unsigned long)&v), 0);
	EXPECT_EQ(v, 1);
	EXPECT_EQ(tv_ioctl(f, kTIOCGETD, (unsigned long)&v), 0);
	EXPECT_EQ(v, 0);
	// 136:0x123 in the user encoding: minor low byte, major, minor high bits.
	unsigned dev = 0;
	EXPECT_EQ(tv_ioctl(f, kTIOCGDEV, (unsigned long)&dev), 0);
	EXPECT_EQ(dev, 0x23u | (136u << 8) | (0x100u << 12));
	v = 1;
	EXPECT_EQ(tv_ioctl(f, kFIONBIO, (unsigned long)&v), 0);
	char c;
	tv_lock_writes(1);
	EXPECT_EQ(tv_write(f, &c, 1), -EAGAIN) << "FIONBIO made the file non-blocking";
	tv_lock_writes(0);
	EXPECT_EQ(tv_ioctl(f, kTIOCVHANGUP, 0), -EPERM);
}

TEST_F(File, DeprecatedSerialFlagsAreReportedAndTheCommandPassedOn)
{
	int serial[15] = {}; // the 60-byte serial-settings record; flags is its fifth word

	tv_task(0, 100, 100, 100, 1);
	tv_current(0);
	serial[4] = 0x8001;
	host_log_clear();
	r->ld_ioctl_ret = 0;
	EXPECT_EQ(tv_ioctl(f, kTIOCSSERIAL, (unsigned long)serial), 0);
	EXPECT_EQ(r->drv_ioctl_calls, 1);
	EXPECT_NE(host_log().find(
			  "tty_warn_deprecated_flags: 'task0' is using deprecated serial flags "
			  "(with no effect): 00008000\n"),
		  std::string::npos)
		<< host_log();
}

TEST_F(File, InputFlushDropsTheFlipBuffersBeforeTheDisciplineSeesIt)
{
	const unsigned char in[] = "xyz";

	tv_hold_work(1);
	tv_insert(in, 3, 0);
	tv_push();
	r->ld_ioctl_ret = 0;
	EXPECT_EQ(tv_ioctl(f, kTCFLSH, 0), 0);
	tv_hold_work(0);
	EXPECT_EQ(r->rx_len, 0);
}

TEST_F(File, UnknownIoctlsPassToTheDriverThenTheDiscipline)
{
	EXPECT_EQ(tv_ioctl(f, 0x54FF, 0), -ENOTTY) << "-ENOIOCTLCMD from the discipline";
	EXPECT_EQ(r->drv_ioctl_calls, 1);
	r->ld_ioctl_ret = 7;
	EXPECT_EQ(tv_ioctl(f, 0x54FF, 0), 7);
	r->ld_has_ioctl = 0;
	EXPECT_EQ(tv_ioctl(f, 0x54FF, 0), -EINVAL);
	r->ld_present = 0;
	EXPECT_EQ(tv_ioctl(f, 0x54FF, 0), -EIO) << "no discipline: the hung-up answer";
}

} // namespace
