// The receive side: canonical editing and its echoes, the canonical
// line limit, the room rule, break/parity/overrun handling, signal
// characters, software flow control, translation and literal next.
#include <gtest/gtest.h>

#include "host.h"
#include "ntty_host.h"

using namespace tb;

extern uint64_t jiffies_64;

namespace {

constexpr uint32_t STD_LFLAG = ISIG | ICANON | ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE | IEXTEN;
constexpr uint32_t STD_IFLAG = ICRNL | IXON;
constexpr uint32_t STD_OFLAG = OPOST | ONLCR;

class Receive : public ::testing::Test {
protected:
	void SetUp() override { test_setup(N_TTY); }
	void TearDown() override { test_teardown(); }

	// The line that a canonical read returns next.
	std::string line()
	{
		test_nonblock(true);
		return read_str(8192);
	}
};

struct EditCase {
	const char *name;
	uint32_t iflag, lflag;
	std::string input;
	std::string line; // what the read returns
	std::string echo;
};

// Editing in canonical mode with the echo each kind of erase produces (ONLCR on).
TEST_F(Receive, CanonicalEditingAndEchoes)
{
	const EditCase cases[] = {
		{ "erase", STD_IFLAG, STD_LFLAG, "abc\x7f\n", "ab\n", "abc\b \b\r\n" },
		{ "erase without ECHOE echoes VERASE", STD_IFLAG, STD_LFLAG & ~ECHOE, "ab\x7f\n", "a\n",
		  "ab^?\r\n" },
		{ "werase over foo bar and two blanks", STD_IFLAG, STD_LFLAG, "foo bar  \x17\n", "foo \n",
		  "foo bar  \b \b\b \b\b \b\b \b\b \b\r\n" },
		{ "kill with ECHOK without ECHOKE", STD_IFLAG, STD_LFLAG & ~ECHOKE, "abc\x15x\n", "x\n",
		  "abc^U\r\nx\r\n" },
		{ "kill with ECHOKE erases each character", STD_IFLAG, STD_LFLAG, "abc\x15x\n", "x\n",
		  "abc\b \b\b \b\b \bx\r\n" },
		{ "kill without ECHO", STD_IFLAG, STD_LFLAG & ~ECHO, "abc\x15x\n", "x\n", "" },
		{ "UTF-8 erase takes the whole character", STD_IFLAG | IUTF8, STD_LFLAG,
		  "a\xe2\x82\xac\x7f\n", "a\n", "a\xe2\x82\xac\b \b\r\n" },
		{ "continuation bytes only: nothing erased", STD_IFLAG | IUTF8, STD_LFLAG,
		  "\x82\xac\x7f\n", "\x82\xac\n", "\x82\xac\r\n" },
		{ "without IUTF8 one byte is one character", STD_IFLAG, STD_LFLAG, "a\xe2\x82\xac\x7f\n",
		  "a\xe2\x82\n", "a\xe2\x82\xac\b \b\r\n" },
		{ "erasing a control character with ECHOCTL", STD_IFLAG, STD_LFLAG, "a\x01\x7f\n", "a\n",
		  "a^A\b \b\b \b\r\n" },
		{ "erasing a tab backs up to the column before it", STD_IFLAG, STD_LFLAG, "ab\t\x7f\n",
		  "ab\n", "ab\t\b\b\b\b\b\b\r\n" },
		{ "ECHOPRT brackets the erased characters", STD_IFLAG, STD_LFLAG | ECHOPRT, "ab\x7f\x7f" "c\n",
		  "c\n", "ab\\ba/c\r\n" },
		{ "erase on an empty line does nothing", STD_IFLAG, STD_LFLAG, "\x7f\x7f" "a\n", "a\n",
		  "a\r\n" },
		{ "reprint", STD_IFLAG, STD_LFLAG, "ab\x12\n", "ab\n", "ab^R\r\nab\r\n" },
	};
	for (const EditCase &c : cases) {
		SCOPED_TRACE(c.name);
		test_setup(N_TTY);
		set_flags(c.iflag, STD_OFLAG, c.lflag);
		EXPECT_EQ(receive(c.input), (int)c.input.size());
		EXPECT_EQ(line(), c.line);
		EXPECT_EQ(output(), c.echo);
	}
}

// A line that fills the ring without ending stops at 4095 characters (each
// further one replaces the newest); erase and newline still work.
TEST_F(Receive, CanonicalLineLimit)
{
	set_flags(STD_IFLAG, STD_OFLAG, STD_LFLAG & ~ECHO);
	EXPECT_EQ(receive(std::string(5000, 'a') + "b"), 5001);
	EXPECT_EQ(test_buffered(), 4095u);
	EXPECT_EQ(test_ring()[4094], 'a');
	EXPECT_EQ(receive("\x7f"), 1);
	EXPECT_EQ(test_buffered(), 4094u);
	EXPECT_EQ(receive("\n"), 1);
	std::string l = line();
	EXPECT_EQ(l.size(), 4095u);
	EXPECT_EQ(l, std::string(4094, 'a') + "\n");
}

// The room of one round under PARMRK: a third of the free space, less one.
TEST_F(Receive, ParmrkRoomRule)
{
	set_flags(0, 0, 0);
	EXPECT_EQ(receive(std::string(3796, 'x')), 3796);
	set_flags(PARMRK, 0, 0);
	test_ldisc_changing(true); // one round only
	EXPECT_EQ(receive(std::string(200, 'y')), 99);
	EXPECT_EQ(test_receive_room(), 99u);
	test_ldisc_changing(false);
}

// A parity error arriving while a canonical line overflows the ring is
// consumed, and its three-byte mark is not stored.
TEST_F(Receive, ParityDuringCanonicalOverflowIsDropped)
{
	set_flags(INPCK | PARMRK, 0, ICANON);
	EXPECT_EQ(receive(std::string(5000, 'a')), 5000);
	EXPECT_EQ(test_buffered(), 4095u);
	char flag = TTY_CHAR_PARITY;
	EXPECT_EQ(test_receive("Z", &flag, 1), 1);
	EXPECT_EQ(test_buffered(), 4095u);
	EXPECT_EQ(test_ring()[0], 'a');
	EXPECT_EQ(test_ring()[4094], 'a');
}

struct FlagCase {
	const char *name;
	uint32_t iflag;
	unsigned char c;
	char flag;
	std::string stored;
	int signal;
};

TEST_F(Receive, BreakParityAndMarks)
{
	const FlagCase cases[] = {
		{ "0xFF is doubled under PARMRK", PARMRK | INPCK, 0xff, TTY_CHAR_NORMAL, "\xff\xff", 0 },
		{ "0xFF plain without PARMRK", INPCK, 0xff, TTY_CHAR_NORMAL, "\xff", 0 },
		{ "parity error marked", PARMRK | INPCK, 'A', TTY_CHAR_PARITY, std::string("\xff\0A", 3), 0 },
		{ "framing error marked", PARMRK | INPCK, 'A', TTY_CHAR_FRAME, std::string("\xff\0A", 3), 0 },
		{ "parity error as NUL", INPCK, 'A', TTY_CHAR_PARITY, std::string("\0", 1), 0 },
		{ "parity error ignored", INPCK | IGNPAR | PARMRK, 'A', TTY_CHAR_PARITY, "", 0 },
		{ "parity unchecked", PARMRK, 'A', TTY_CHAR_PARITY, "A", 0 },
		{ "break marked", PARMRK, 0, TTY_CHAR_BREAK, std::string("\xff\0\0", 3), 0 },
		{ "break as NUL", 0, 0, TTY_CHAR_BREAK, std::string("\0", 1), 0 },
		{ "break ignored", IGNBRK | PARMRK, 0, TTY_CHAR_BREAK, "", 0 },
		{ "break interrupts", BRKINT | PARMRK, 0, TTY_CHAR_BREAK, "", K_SIGINT },
		{ "overrun stores nothing", PARMRK, 'A', TTY_CHAR_OVERRUN, "", 0 },
		{ "unknown flag stores nothing", PARMRK, 'A', 9, "", 0 },
	};
	for (const FlagCase &c : cases) {
		SCOPED_TRACE(c.name);
		test_setup(N_TTY);
		set_flags(c.iflag, 0, 0);
		EXPECT_EQ(test_receive(&c.c, &c.flag, 1), 1);
		test_nonblock(true);
		long ret;
		EXPECT_EQ(read_str(16, &ret), c.stored);
		EXPECT_EQ(test_signal(0), c.signal);
	}
}

TEST_F(Receive, OverrunsAreReportedOncePerSecond)
{
	set_flags(PARMRK, 0, 0);
	host_log_clear();
	char flag = TTY_CHAR_OVERRUN;
	test_receive("a", &flag, 1);
	test_receive("a", &flag, 1);
	EXPECT_EQ(host_log().find("overrun"), std::string::npos);
	jiffies_64 += 251;
	test_receive("a", &flag, 1);
	EXPECT_NE(host_log().find("ttyT ttyT0: 3 input overrun(s)\n"), std::string::npos) << host_log();
	host_log_clear();
	flag = 9;
	test_receive("a", &flag, 1);
	EXPECT_NE(host_log().find("ttyT ttyT0: unknown flag 9\n"), std::string::npos) << host_log();
}

struct SignalCase {
	const char *name;
	uint32_t lflag;
	char c;
	int signal;
	std::string echo;
	std::string line; // after the signal character and "c\n"
	int driver_flushes;
};

// Signal characters raise their signal and, without NOFLSH, discard the
// input and the driver's output.
TEST_F(Receive, SignalCharacters)
{
	const SignalCase cases[] = {
		{ "VINTR", STD_LFLAG, '\x03', K_SIGINT, "ab^C", "c\n", 1 },
		{ "VQUIT", STD_LFLAG, '\x1c', K_SIGQUIT, "ab^\\", "c\n", 1 },
		{ "VSUSP", STD_LFLAG, '\x1a', K_SIGTSTP, "ab^Z", "c\n", 1 },
		{ "NOFLSH keeps the input", STD_LFLAG | NOFLSH, '\x03', K_SIGINT, "ab^C", "abc\n", 0 },
		{ "without ISIG it is data", STD_LFLAG & ~ISIG, '\x03', 0, "ab^C", "ab\x03" "c\n", 0 },
	};
	for (const SignalCase &c : cases) {
		SCOPED_TRACE(c.name);
		test_setup(N_TTY);
		set_flags(STD_IFLAG, STD_OFLAG, c.lflag);
		receive("ab");
		receive(std::string(1, c.c));
		EXPECT_EQ(test_signal(0), c.signal);
		EXPECT_EQ(output(), c.echo);
		EXPECT_EQ(test_driver_flushes(), c.driver_flushes);
		receive("c\n");
		EXPECT_EQ(line(), c.line);
	}
}

// Echoes go out in batches while a delivery is processed (each time 256
// bytes have accumulated) and the rest at the delivery's end.
TEST_F(Receive, EchoBatches)
{
	receive(std::string(200, 'x'));
	EXPECT_EQ(test_flush_chars(), 1); // the end of the delivery only
	EXPECT_EQ(output(), std::string(200, 'x'));
	receive(std::string(300, 'y'));
	EXPECT_EQ(test_flush_chars(), 3); // one batch, then the end
	EXPECT_EQ(output(), std::string(300, 'y'));
}

// With output stalled the echo ring drops its oldest entries whole and never
// blocks input; what is written once room returns is intact.
TEST_F(Receive, StalledEchoesDropTheOldest)
{
	test_room(0);
	EXPECT_EQ(receive(std::string(5000, 'x')), 5000);
	test_room(-1);
	EXPECT_EQ(test_write("", 0), 0); // writes pending echoes first
	std::string out = output();
	EXPECT_GE(out.size(), 3000u);
	EXPECT_LT(out.size(), 4096u);
	EXPECT_EQ(out, std::string(out.size(), 'x'));
}

// ECHOCTL shows DEL as ^? when it is no editing character; 0xFF echoes as one byte.
TEST_F(Receive, EchoOfControlCharactersAnd0xFF)
{
	set_flags(0, OPOST, ECHO | ECHOCTL);
	receive("\x7f\xff\t");
	EXPECT_EQ(output(), "^?\xff\t");
	set_flags(0, OPOST, ECHO);
	receive("\x7f");
	EXPECT_EQ(output(), "\x7f");
}

TEST_F(Receive, StartStopAndRestartOnAny)
{
	set_flags(IXON, 0, 0);
	receive("\x13");
	EXPECT_TRUE(test_stopped());
	receive("\x11");
	EXPECT_FALSE(test_stopped());
	EXPECT_EQ(test_buffered(), 0u);

	set_flags(IXON | IXANY, 0, 0);
	receive("\x13" "k");
	EXPECT_FALSE(test_stopped());
	test_nonblock(true);
	EXPECT_EQ(read_str(8), "k");

	// Turning IXON off restarts output a stop character stopped.
	receive("\x13");
	EXPECT_TRUE(test_stopped());
	set_flags(0, 0, 0);
	EXPECT_FALSE(test_stopped());
}

TEST_F(Receive, CarriageReturnTranslation)
{
	set_flags(IGNCR, STD_OFLAG, STD_LFLAG);
	receive("a\rb\n");
	EXPECT_EQ(line(), "ab\n");
	EXPECT_EQ(output(), "ab\r\n");

	set_flags(ICRNL, STD_OFLAG, STD_LFLAG);
	receive("a\r");
	EXPECT_EQ(line(), "a\n");
}

// A literal-next character at the end of one delivery applies to the next one's first.
TEST_F(Receive, LiteralNextAcrossDeliveries)
{
	receive("\x16");
	EXPECT_EQ(output(), "^\b");
	receive("\x03\n");
	EXPECT_EQ(test_nsignals(), 0);
	EXPECT_EQ(line(), "\x03\n");
}

// Canonical lines wake readers only when complete; a mode switch pushes a partial line out.
TEST_F(Receive, ModeSwitchPublishesPartialLine)
{
	set_flags(STD_IFLAG, STD_OFLAG, STD_LFLAG & ~ECHO);
	receive("abc");
	test_nonblock(true);
	long ret;
	read_str(8, &ret);
	EXPECT_EQ(ret, -K_EAGAIN);
	set_flags(STD_IFLAG, STD_OFLAG, 0);
	set_flags(STD_IFLAG, STD_OFLAG, STD_LFLAG & ~ECHO);
	EXPECT_EQ(line(), "abc");
}

// A full ring outside canonical mode takes nothing more and leaves the rest to the worker.
TEST_F(Receive, FullRingStopsAndRestartsTheWorker)
{
	set_flags(0, 0, 0);
	EXPECT_EQ(receive(std::string(5000, 'q')), 4095);
	EXPECT_TRUE(test_throttled());
	EXPECT_EQ(receive("r"), 0);
	EXPECT_EQ(test_kicks(), 0);
	test_nonblock(true);
	EXPECT_EQ(read_str(5000).size(), 4095u);
	EXPECT_EQ(test_kicks(), 1);
	EXPECT_FALSE(test_throttled());
}

} // namespace
