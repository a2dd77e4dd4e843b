// Reads (canonical lines, EOF marks, the VMIN/VTIME rules, the wipe of
// unechoed input), the input-queue ioctl, and writes with output
// post-processing and the driver's room.
#include <gtest/gtest.h>

#include <vector>

#include "ntty_host.h"

using namespace tb;

namespace {

constexpr uint32_t STD_LFLAG = ISIG | ICANON | ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE | IEXTEN;

class ReadWrite : public ::testing::Test {
protected:
	void SetUp() override { test_setup(N_TTY); }
	void TearDown() override { test_teardown(); }
};

TEST_F(ReadWrite, CanonicalReadsStopAtTheLineEnd)
{
	test_nonblock(true);
	receive("abc\n");
	EXPECT_EQ(read_str(2), "ab");
	EXPECT_EQ(read_str(2), "c\n");

	// A delimiter that does not fit is read alone next, never with the next line.
	receive("ab\ncd\n");
	EXPECT_EQ(read_str(2), "ab");
	EXPECT_EQ(read_str(2), "\n");
	EXPECT_EQ(read_str(8), "cd\n");
	EXPECT_EQ(test_audit_pushes(), 3);
}

TEST_F(ReadWrite, EofMarks)
{
	test_nonblock(true);
	long ret;
	receive("\x04");
	read_str(8, &ret);
	EXPECT_EQ(ret, 0);
	// The mark is consumed: nothing is left.
	read_str(8, &ret);
	EXPECT_EQ(ret, -K_EAGAIN);

	receive("ab\x04" "cd\n");
	EXPECT_EQ(read_str(8), "ab");
	EXPECT_EQ(read_str(8), "cd\n");
}

TEST_F(ReadWrite, InputQueueSizeLeavesOutEofMarks)
{
	set_flags(ICRNL, OPOST, STD_LFLAG & ~ECHO);
	receive("ab\n\x04" "x");
	unsigned int inq = 0;
	EXPECT_EQ(test_ldisc_ioctl(TIOCINQ, (unsigned long)&inq), 0);
	EXPECT_EQ(inq, 3u); // "x" is no complete line; the mark counts nothing
	set_flags(0, OPOST, 0);
	EXPECT_EQ(test_ldisc_ioctl(TIOCINQ, (unsigned long)&inq), 0);
	EXPECT_EQ(inq, 5u);
	int outq = -1;
	EXPECT_EQ(test_ldisc_ioctl(TIOCOUTQ, (unsigned long)&outq), 0);
	EXPECT_EQ(outq, 0);
}

struct TimingCase {
	const char *name;
	uint8_t vmin, vtime;
	std::vector<std::string> arrivals; // one per sleep; "" means the timeout expires
	std::string result;
	std::vector<long> timeouts; // of each sleep
};

// The VMIN/VTIME rules, with the input that arrives while the reader sleeps.
TEST_F(ReadWrite, VminVtimeMatrix)
{
	const long FOREVER = MAX_SCHEDULE_TIMEOUT;
	const TimingCase cases[] = {
		{ "0/0 returns at once", 0, 0, {}, "", {} },
		{ "0/5 waits up to 125 ticks and expires", 0, 5, { "" }, "", { 125 } },
		{ "0/5 returns the first byte", 0, 5, { "x" }, "x", { 125 } },
		{ "3/0 waits for three bytes", 3, 0, { "a", "bc" }, "abc", { FOREVER, FOREVER } },
		{ "2/5 waits forever for the first, then 125 between", 2, 5, { "a", "" }, "a",
		  { FOREVER, 125 } },
		{ "2/5 returns at the minimum", 2, 5, { "a", "b" }, "ab", { FOREVER, 125 } },
	};
	for (const TimingCase &c : cases) {
		SCOPED_TRACE(c.name);
		test_setup(N_TTY);
		ktermios kt = *test_termios();
		kt.c_lflag = 0;
		kt.c_cc[VMIN] = c.vmin;
		kt.c_cc[VTIME] = c.vtime;
		test_apply(&kt);
		for (const std::string &a : c.arrivals) {
			if (a.empty())
				test_script_expire();
			else
				test_script_input(a.data(), (int)a.size());
		}
		long ret;
		EXPECT_EQ(read_str(16, &ret), c.result);
		EXPECT_EQ(ret, (long)c.result.size());
		ASSERT_EQ(test_sleeps(), (int)c.timeouts.size());
		for (size_t i = 0; i < c.timeouts.size(); i++)
			EXPECT_EQ(test_sleep_timeout(i), c.timeouts[i]);
	}
}

TEST_F(ReadWrite, SleepingReaderSeesSignalsAndNonBlockingFails)
{
	long ret;
	read_str(8, &ret); // nothing scripted: a signal arrives during the sleep
	EXPECT_EQ(ret, -K_ERESTARTSYS);
	test_setup(N_TTY);
	test_nonblock(true);
	read_str(8, &ret);
	EXPECT_EQ(ret, -K_EAGAIN);
	EXPECT_EQ(test_sleeps(), 0);
}

// Input typed without echo in canonical mode does not stay in the ring.
TEST_F(ReadWrite, UnechoedCanonicalInputIsWiped)
{
	test_nonblock(true);
	set_flags(ICRNL, OPOST, STD_LFLAG & ~ECHO);
	receive("pw\n");
	EXPECT_EQ(read_str(8), "pw\n");
	EXPECT_EQ(std::string((const char *)test_ring(), 3), std::string(3, '\0'));

	set_flags(ICRNL, OPOST, STD_LFLAG);
	receive("ok\n");
	EXPECT_EQ(read_str(8), "ok\n");
	EXPECT_EQ(std::string((const char *)test_ring() + 3, 3), "ok\n");
}

// Background access: the job-control check's result ends reads, and writes
// with TOSTOP; console files are exempt.
TEST_F(ReadWrite, JobControlChecks)
{
	long ret;
	test_check_change(-K_EIO);
	read_str(8, &ret);
	EXPECT_EQ(ret, -K_EIO);
	EXPECT_EQ(test_write("a", 1), 1); // no TOSTOP
	set_flags(0, 0, STD_LFLAG | TOSTOP);
	EXPECT_EQ(test_write("a", 1), -K_EIO);

	test_console_file(true);
	test_nonblock(true);
	read_str(8, &ret);
	EXPECT_EQ(ret, -K_EAGAIN);
	EXPECT_EQ(test_write("a", 1), 1);
}

struct OutputCase {
	const char *name;
	uint32_t oflag;
	int room;
	std::string written;
	long result;
	std::string out;
	unsigned int column;
};

// Output post-processing, with a non-blocking writer and a driver of limited room.
TEST_F(ReadWrite, OutputProcessing)
{
	const OutputCase cases[] = {
		{ "ONLCR with 1 byte of room", OPOST | ONLCR, 1, "a\n", 1, "a", 1 },
		{ "ONLCR with room", OPOST | ONLCR, -1, "a\nb", 3, "a\r\nb", 1 },
		{ "XTABS at column 5", OPOST | XTABS, -1, "abcde\t", 6, "abcde   ", 8 },
		{ "XTABS without room for the blanks", OPOST | XTABS, 7, "abcde\t", 5, "abcde", 5 },
		{ "tab kept without XTABS", OPOST, -1, "ab\t", 3, "ab\t", 8 },
		{ "ONOCR at column 0 drops the return", OPOST | ONOCR, -1, "\r", 1, "", 0 },
		{ "ONOCR after text", OPOST | ONOCR, -1, "a\r", 2, "a\r", 0 },
		{ "OCRNL", OPOST | OCRNL, -1, "a\r", 2, "a\n", 1 },
		{ "backspace moves back", OPOST, -1, "ab\b", 3, "ab\b", 1 },
		{ "raw output without OPOST", ONLCR, -1, "a\n", 2, "a\n", 0 },
		{ "no room at all", OPOST, 0, "a", -K_EAGAIN, "", 0 },
	};
	for (const OutputCase &c : cases) {
		SCOPED_TRACE(c.name);
		test_setup(N_TTY);
		set_flags(0, c.oflag, 0);
		test_room(c.room);
		test_nonblock(true);
		EXPECT_EQ(test_write(c.written.data(), c.written.size()), c.result);
		EXPECT_EQ(output(), c.out);
		EXPECT_EQ(test_column(), c.column);
	}
}

// A blocking writer sleeps until the driver has room again.
TEST_F(ReadWrite, WriterWaitsForRoom)
{
	set_flags(0, OPOST | ONLCR, 0);
	test_room(2);
	test_script_room(8);
	EXPECT_EQ(test_write("abc\n", 4), 4);
	EXPECT_EQ(output(), "abc\r\n");
	EXPECT_EQ(test_sleeps(), 1);

	// A writer that never gets room ends at a signal; a hung-up file gives -K_EIO.
	test_setup(N_TTY);
	test_room(0);
	test_script_room(0);
	EXPECT_EQ(test_write("x", 1), -K_ERESTARTSYS);
	test_setup(N_TTY);
	test_hung_up(true);
	EXPECT_EQ(test_write("x", 1), -K_EIO);
}

// Packet mode: a status byte of the peer is read alone; data reads start with 0.
TEST_F(ReadWrite, PacketMode)
{
	set_flags(0, OPOST, 0);
	test_packet_pair();
	test_nonblock(true);
	test_peer_status(0x01);
	receive("ab");
	EXPECT_EQ(test_poll() & (EPOLLPRI | EPOLLIN), EPOLLPRI | EPOLLIN);
	EXPECT_EQ(read_str(16), "\x01");
	EXPECT_EQ(test_poll() & EPOLLPRI, 0u);
	EXPECT_EQ(read_str(16), std::string("\0ab", 3));

	// An input flush by a signal character tells the packet-mode peer.
	set_flags(0, OPOST, ISIG);
	receive("\x03");
	EXPECT_EQ(test_own_status() & 0x01, 0x01);
}

TEST_F(ReadWrite, PollReadiness)
{
	EXPECT_EQ(test_poll(), EPOLLOUT | EPOLLWRNORM);
	receive("ab");
	EXPECT_EQ(test_poll() & EPOLLIN, 0u); // no complete line yet
	receive("\n");
	EXPECT_EQ(test_poll(), EPOLLIN | EPOLLRDNORM | EPOLLOUT | EPOLLWRNORM);
	test_room(0);
	EXPECT_EQ(test_poll() & EPOLLOUT, 0u);
	test_other_closed();
	EXPECT_TRUE(test_poll() & EPOLLHUP);

	// With VTIME 0, poll waits for VMIN characters.
	test_setup(N_TTY);
	ktermios kt = *test_termios();
	kt.c_lflag = 0;
	kt.c_cc[VMIN] = 3;
	test_apply(&kt);
	receive("ab");
	EXPECT_EQ(test_poll() & EPOLLIN, 0u);
	receive("c");
	EXPECT_TRUE(test_poll() & EPOLLIN);
}

} // namespace
