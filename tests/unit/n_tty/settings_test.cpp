// Speed codes, the settings ioctls in their three forms, locked bits, the
// soft carrier, output flow control and flush selectors.
#include <gtest/gtest.h>

#include <cstring>

#include "ntty_host.h"

using namespace tb;

namespace {

ktermios with_cflag(uint32_t cflag, uint32_t ispeed = 0, uint32_t ospeed = 0)
{
	ktermios kt{};
	kt.c_cflag = cflag;
	kt.c_ispeed = ispeed;
	kt.c_ospeed = ospeed;
	return kt;
}

TEST(Baud, Decoding)
{
	struct {
		uint32_t cflag, ispeed, ospeed, out, in;
	} cases[] = {
		{ 0x1002, 0, 0, 115200, 115200 },	      // input field 0: same as output
		{ 0xD, 0, 0, 9600, 9600 },
		{ 0x100F, 0, 0, 4000000, 4000000 },
		{ 0x0, 0, 0, 0, 0 },
		{ BOTHER, 1234, 250000, 250000, 250000 },     // input follows the output's BOTHER
		{ 0x1002 | (0xD << 16), 0, 0, 115200, 9600 }, // separate input code
		{ 0x1002 | (BOTHER << 16), 300, 0, 115200, 300 },
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.cflag);
		ktermios kt = with_cflag(c.cflag, c.ispeed, c.ospeed);
		EXPECT_EQ(tty_termios_baud_rate(&kt), c.out);
		EXPECT_EQ(tty_termios_input_baud_rate(&kt), c.in);
	}
}

TEST(Baud, Encoding)
{
	struct {
		const char *name;
		uint32_t cflag_before, ibaud, obaud, cbaud_fields, ispeed;
	} cases[] = {
		{ "115200 both ways", CS8, 115200, 115200, 0x1002, 115200 },
		{ "9600 in, 115200 out", CS8, 9600, 115200, 0x1002 | 0xD0000, 9600 },
		{ "250000: no entry within 2%", CS8, 250000, 250000, BOTHER, 250000 },
		{ "9700 matches 9600 within 194", CS8, 9700, 9700, 0xD, 9700 },
		{ "an exact request gets BOTHER", CS8 | BOTHER, 9700, 9700, BOTHER, 9700 },
		{ "a given input code is written", CS8 | (0xD << 16), 9600, 9600, 0xD | 0xD0000, 9600 },
		{ "output 0 clears the input", CS8, 9600, 0, 0, 0 },
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.name);
		ktermios kt = with_cflag(c.cflag_before);
		tty_termios_encode_baud_rate(&kt, c.ibaud, c.obaud);
		EXPECT_EQ(kt.c_cflag & (CBAUD | (CBAUD << 16)), c.cbaud_fields);
		EXPECT_EQ(kt.c_cflag & ~(CBAUD | (CBAUD << 16)), CS8);
		EXPECT_EQ(kt.c_ospeed, c.obaud);
		EXPECT_EQ(kt.c_ispeed, c.ispeed);
	}
}

TEST(Baud, HardwareBits)
{
	ktermios old = with_cflag(0x1002 | CS8 | CREAD, 115200, 115200);
	ktermios now = with_cflag(0xD | CLOCAL | HUPCL, 9600, 9600);
	EXPECT_EQ(tty_termios_hw_change(&old, &now), 1);
	tty_termios_copy_hw(&now, &old);
	EXPECT_EQ(now.c_cflag, 0x1002u | CS8 | CLOCAL | HUPCL);
	EXPECT_EQ(now.c_ospeed, 115200u);
	ktermios soft = old;
	soft.c_cflag ^= CLOCAL | HUPCL | CREAD;
	EXPECT_EQ(tty_termios_hw_change(&old, &soft), 0);
}

class Settings : public ::testing::Test {
protected:
	void SetUp() override { test_setup(N_TTY); }
	void TearDown() override { test_teardown(); }
};

TEST_F(Settings, GetFormsWriteTheirSizes)
{
	unsigned char buf[48];
	memset(buf, 0xAA, sizeof(buf));
	EXPECT_EQ(test_mode_ioctl(TCGETS, (unsigned long)buf), 0);
	EXPECT_EQ(memcmp(buf, test_termios(), 36), 0);
	EXPECT_EQ(buf[36], 0xAA);
	EXPECT_EQ(test_mode_ioctl(TCGETS2, (unsigned long)buf), 0);
	EXPECT_EQ(memcmp(buf, test_termios(), 44), 0);
	EXPECT_EQ(buf[44], 0xAA);

	unsigned char termio[18];
	EXPECT_EQ(test_mode_ioctl(TCGETA, (unsigned long)termio), 0);
	uint16_t lflag;
	memcpy(&lflag, termio + 6, 2);
	EXPECT_EQ(lflag, test_termios()->c_lflag & 0xffff);
	EXPECT_EQ(termio[9 + VINTR], 3);
}

// The termio form replaces only the low halves of the flags and c_cc 0-7.
TEST_F(Settings, TermioKeepsTheUpperHalves)
{
	ktermios kt = *test_termios();
	kt.c_lflag |= EXTPROC;
	kt.c_cflag |= 0xD << 16;
	test_apply(&kt);

	unsigned char termio[18] = {};
	uint16_t lflag = ICANON;
	memcpy(termio + 6, &lflag, 2);
	uint16_t cflag = 0xD | CS8 | CREAD;
	memcpy(termio + 4, &cflag, 2);
	termio[9 + VINTR] = 0x7;
	EXPECT_EQ(test_mode_ioctl(TCSETA, (unsigned long)termio), 0);

	ktermios *now = test_termios();
	EXPECT_EQ(now->c_lflag, (uint32_t)(ICANON | EXTPROC));
	EXPECT_EQ(now->c_cflag, (uint32_t)(0xD | CS8 | CREAD | (0xD << 16)));
	EXPECT_EQ(now->c_iflag, 0u);
	EXPECT_EQ(now->c_cc[VINTR], 0x7);
	EXPECT_EQ(now->c_cc[VSTART], 0x11); // index 8 and up untouched
	EXPECT_EQ(now->c_cc[VWERASE], 0x17);
}

// The old form carries no speeds: they are derived from the codes.
TEST_F(Settings, SetNormalisesSpeeds)
{
	ktermios kt = *test_termios();
	kt.c_cflag = (kt.c_cflag & ~CBAUD) | 0x1002;
	EXPECT_EQ(test_mode_ioctl(TCSETS, (unsigned long)&kt), 0);
	EXPECT_EQ(test_termios()->c_ospeed, 115200u);
	EXPECT_EQ(test_termios()->c_ispeed, 115200u);

	kt = *test_termios();
	kt.c_cflag = (kt.c_cflag & ~CBAUD) | BOTHER;
	kt.c_ospeed = 250000;
	kt.c_ispeed = 250000;
	EXPECT_EQ(test_mode_ioctl(TCSETS2, (unsigned long)&kt), 0);
	EXPECT_EQ(test_termios()->c_ospeed, 250000u);

	static ktermios unmapped;
	host_user_fault_range(&unmapped, sizeof(unmapped));
	EXPECT_EQ(test_mode_ioctl(TCSETS, (unsigned long)&unmapped), -K_EFAULT);
	EXPECT_EQ(test_mode_ioctl(TCGETS, (unsigned long)&unmapped), -K_EFAULT);
	host_user_fault_clear();
	EXPECT_EQ(test_mode_ioctl(0x5499, 0), -K_ENOIOCTLCMD);
}

// A change that waits for output to drain is not applied when a signal ends the wait.
TEST_F(Settings, WaitingChangeInterrupted)
{
	ktermios kt = *test_termios();
	kt.c_lflag &= ~ECHO;
	test_signal_pending(true);
	EXPECT_EQ(test_mode_ioctl(TCSETSW, (unsigned long)&kt), -K_ERESTARTSYS);
	EXPECT_TRUE(test_termios()->c_lflag & ECHO);
	test_signal_pending(false);
	EXPECT_EQ(test_mode_ioctl(TCSETSW, (unsigned long)&kt), 0);
	EXPECT_FALSE(test_termios()->c_lflag & ECHO);
}

TEST_F(Settings, LockedBitsKeepTheirValues)
{
	test_termios_locked()->c_lflag = ICANON;
	test_termios_locked()->c_cc[VINTR] = 1;
	ktermios kt = *test_termios();
	kt.c_lflag &= ~(ICANON | ECHO);
	kt.c_cc[VINTR] = 0x7;
	kt.c_cc[VQUIT] = 0x8;
	EXPECT_EQ(test_mode_ioctl(TCSETS, (unsigned long)&kt), 0);
	EXPECT_TRUE(test_termios()->c_lflag & ICANON);
	EXPECT_FALSE(test_termios()->c_lflag & ECHO);
	EXPECT_EQ(test_termios()->c_cc[VINTR], 3);
	EXPECT_EQ(test_termios()->c_cc[VQUIT], 8);

	// Changing the lock needs privilege; reading it does not.
	ktermios lk{};
	EXPECT_EQ(test_mode_ioctl(TIOCSLCKTRMIOS, (unsigned long)&lk), -K_EPERM);
	test_privileged(true);
	EXPECT_EQ(test_mode_ioctl(TIOCSLCKTRMIOS, (unsigned long)&lk), 0);
	EXPECT_EQ(test_termios_locked()->c_lflag, 0u);
	EXPECT_EQ(test_mode_ioctl(TIOCGLCKTRMIOS, (unsigned long)&lk), 0);
}

TEST_F(Settings, SoftCarrier)
{
	int v = 1;
	EXPECT_EQ(test_mode_ioctl(TIOCSSOFTCAR, (unsigned long)&v), 0);
	v = -1;
	EXPECT_EQ(test_mode_ioctl(TIOCGSOFTCAR, (unsigned long)&v), 0);
	EXPECT_EQ(v, 1);
	test_refuse_clocal(true);
	v = 1;
	EXPECT_EQ(test_mode_ioctl(TIOCSSOFTCAR, (unsigned long)&v), -K_EINVAL);
	EXPECT_EQ(test_mode_ioctl(TCGETX, (unsigned long)&v), -K_EINVAL); // no termiox
}

TEST_F(Settings, OutputFlowAndFlush)
{
	EXPECT_EQ(test_ldisc_ioctl(TCXONC, 0), 0);
	EXPECT_TRUE(test_flow_stopped());
	EXPECT_TRUE(test_stopped());
	EXPECT_EQ(test_ldisc_ioctl(TCXONC, 1), 0);
	EXPECT_FALSE(test_flow_stopped());
	EXPECT_FALSE(test_stopped());

	// Sending the stop character does nothing while VSTOP is disabled.
	set_cc(VSTOP, 0);
	EXPECT_EQ(test_ldisc_ioctl(TCXONC, 2), 0);
	EXPECT_EQ(test_xchar(), 0);
	EXPECT_EQ(test_ldisc_ioctl(TCXONC, 3), 0);
	EXPECT_EQ(test_xchar(), 0x11);
	EXPECT_EQ(test_ldisc_ioctl(TCXONC, 4), -K_EINVAL);

	receive("abc\n");
	EXPECT_EQ(test_ldisc_ioctl(TCFLSH, 3), -K_EINVAL);
	EXPECT_EQ(test_ldisc_ioctl(TCFLSH, 0), 0);
	EXPECT_EQ(test_buffered(), 0u);
	EXPECT_EQ(test_driver_flushes(), 0);
	EXPECT_EQ(test_ldisc_ioctl(TCFLSH, 2), 0);
	EXPECT_EQ(test_driver_flushes(), 1);

	// A background caller gets the job-control result and nothing happens.
	test_check_change(-K_EIO);
	EXPECT_EQ(test_ldisc_ioctl(TCXONC, 0), -K_EIO);
	EXPECT_FALSE(test_flow_stopped());
}

} // namespace
