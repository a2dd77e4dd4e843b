// What terminal input auditing collects, when it logs, and the records' text.
#include <gtest/gtest.h>

#include <string>

#include "audit_host.h"

namespace {

constexpr unsigned int ENABLE = 0x1, LOG_PASSWD = 0x2, ICANON = 0x2, ECHO = 0x8;
constexpr int K_EPERM = 1;

std::string record(int i) { return fx_record(i); }

std::string hex(const std::string &s)
{
	static const char d[] = "0123456789ABCDEF";
	std::string out;
	for (unsigned char c : s) {
		out += d[c >> 4];
		out += d[c & 15];
	}
	return out;
}

TEST(TtyAudit, LineIsOneRecordWithTheProcessAndTerminal)
{
	fx_reset(ENABLE, 1);
	tty_audit_add_data(fx_tty(1), "ls\n", 3);
	EXPECT_EQ(fx_records(), 0);
	EXPECT_EQ(tty_audit_push(), 0);
	ASSERT_EQ(fx_records(), 1);
	EXPECT_EQ(record(0), "tty pid=42 uid=7 auid=1000 ses=3 major=4 minor=65 comm=\"login\" data=" +
				     hex("ls\n"));
}

TEST(TtyAudit, OneCallOfFiveThousandBytesSplitsAt4096)
{
	fx_reset(ENABLE, 1);
	fx_set_lflag(0, 0);
	std::string in(5000, 'x');
	tty_audit_add_data(fx_tty(0), in.data(), in.size());
	ASSERT_EQ(fx_records(), 1);
	EXPECT_EQ(record(0).size() - record(0).find("data=") - 5, 2u * 4096);
	tty_audit_push();
	ASSERT_EQ(fx_records(), 2);
	EXPECT_EQ(record(1).size() - record(1).find("data=") - 5, 2u * 904);
}

TEST(TtyAudit, SwitchingTerminalOrModePushes)
{
	fx_reset(ENABLE, 1);
	tty_audit_add_data(fx_tty(0), "a", 1);
	tty_audit_add_data(fx_tty(1), "b", 1);
	tty_audit_add_data(fx_tty(0), "c", 1);
	EXPECT_EQ(fx_records(), 2);
	fx_set_lflag(0, ECHO); // raw now: another mode, another record
	tty_audit_add_data(fx_tty(0), "d", 1);
	tty_audit_push();
	ASSERT_EQ(fx_records(), 4);
	EXPECT_NE(record(0).find("minor=64 "), std::string::npos);
	EXPECT_NE(record(1).find("minor=65 "), std::string::npos);
	EXPECT_NE(record(2).find("data=63"), std::string::npos);
	EXPECT_NE(record(3).find("data=64"), std::string::npos);
}

TEST(TtyAudit, SkippedInput)
{
	struct Case {
		unsigned int audit_tty, lflag;
		int tty;
		int records;
	} cases[] = {
		{ 0, ICANON | ECHO, 0, 0 },	       // auditing off for the process
		{ ENABLE, ICANON, 0, 0 },	       // a password: canonical, echo off
		{ ENABLE | LOG_PASSWD, ICANON, 0, 1 }, // unless asked for
		{ ENABLE, ICANON | ECHO, 2, 0 },       // what a pty master reads
	};
	for (const Case &c : cases) {
		fx_reset(c.audit_tty, 1);
		fx_set_lflag(c.tty, c.lflag);
		tty_audit_add_data(fx_tty(c.tty), "secret\n", 7);
		tty_audit_push();
		EXPECT_EQ(fx_records(), c.records) << c.audit_tty << " " << c.lflag << " " << c.tty;
	}
}

TEST(TtyAudit, GloballyOffDropsTheData)
{
	fx_reset(ENABLE, 0);
	tty_audit_add_data(fx_tty(0), "a", 1);
	EXPECT_EQ(tty_audit_push(), 0);
	EXPECT_EQ(fx_records(), 0);
}

TEST(TtyAudit, FakedInputPushesFirstThenLogsTheByte)
{
	fx_reset(0, 1);
	tty_audit_tiocsti(fx_tty(0), 'z');
	EXPECT_EQ(tty_audit_push(), -K_EPERM);
	EXPECT_EQ(fx_records(), 0);

	fx_reset(ENABLE, 1);
	tty_audit_add_data(fx_tty(1), "ab", 2);
	tty_audit_tiocsti(fx_tty(0), 'z');
	ASSERT_EQ(fx_records(), 2);
	EXPECT_NE(record(0).find("data=6162"), std::string::npos);
	EXPECT_EQ(record(1).rfind("ioctl=TIOCSTI pid=42 ", 0), 0u);
	EXPECT_NE(record(1).find("minor=64 "), std::string::npos);
	EXPECT_NE(record(1).find("data=7A"), std::string::npos);
}

TEST(TtyAudit, ExitPushesAndCollectsNothingAfter)
{
	fx_reset(ENABLE, 1);
	tty_audit_add_data(fx_tty(0), "bye", 3);
	tty_audit_exit();
	ASSERT_EQ(fx_records(), 1);
	tty_audit_add_data(fx_tty(0), "more", 4);
	tty_audit_push();
	EXPECT_EQ(fx_records(), 1);
}

} // namespace
