// The serial core: driver and port registration with its failures, the
// transmit ring, the speed, divisor and drain-time rules, the set-info
// privilege rules, received characters, and the console helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "serial_host.h"

namespace {

constexpr unsigned TIOCGSERIAL = 0x541E;
constexpr unsigned TIOCSSERIAL = 0x541F;
constexpr int EINVAL_ = 22, EPERM_ = 1, EBUSY_ = 16;

static_assert(sizeof(sx_serial_struct) == 60, "the user-visible size");

class SerialTest : public ::testing::Test {
protected:
	void SetUp() override { sx_reset(); }
};

// An open line: the driver registered, its port added on line 0 and opened.
class SerialLineTest : public SerialTest {
protected:
	void SetUp() override
	{
		SerialTest::SetUp();
		ASSERT_EQ(sx_register(), 0);
		ASSERT_EQ(sx_add_port(0), 0);
		ASSERT_EQ(sx_open(), 0);
	}
	void TearDown() override
	{
		sx_remove_port();
		sx_unregister();
	}
	sx_serial_struct info()
	{
		sx_serial_struct s;
		std::memset(&s, 0xA5, sizeof(s));
		EXPECT_EQ(sx_ioctl(TIOCGSERIAL, &s), 0);
		return s;
	}
};

TEST_F(SerialTest, RegistrationFailureReturnsItsCauseAndAllowsRetry)
{
	sx_set_register_result(-EBUSY_);
	EXPECT_EQ(sx_register(), -EBUSY_);
	EXPECT_FALSE(sx_registered());

	sx_set_register_result(0);
	ASSERT_EQ(sx_register(), 0);
	EXPECT_TRUE(sx_registered());
	sx_unregister();
}

TEST_F(SerialTest, AddPortRules)
{
	ASSERT_EQ(sx_register(), 0);
	EXPECT_EQ(sx_add_port(2), -EINVAL_); // line == nr

	// The line device cannot be made: the failure is reported and the line stays free.
	sx_set_device_result(-12);
	EXPECT_EQ(sx_add_port(0), -12);
	EXPECT_FALSE(sx_line_attached(0));

	sx_set_device_result(0);
	ASSERT_EQ(sx_add_port(0), 0);
	EXPECT_TRUE(sx_line_attached(0));
	EXPECT_EQ(sx_port_type(), 99u); // probed: UPF_CONFIGURE_AT_ADD without UPF_KEEP_TYPE
	// Configuration drops every output but DTR.
	EXPECT_NE(std::string(sx_log_text()).find("mctrl:0"), std::string::npos);
	EXPECT_EQ(sx_add_port(0), -EINVAL_); // the line is taken

	EXPECT_EQ(sx_remove_port(), 0);
	EXPECT_FALSE(sx_line_attached(0));
	EXPECT_EQ(sx_port_type(), 0u);
	EXPECT_EQ(sx_remove_port(), -EINVAL_);
	sx_unregister();
}

TEST_F(SerialLineTest, RingTakes4095Of5000)
{
	EXPECT_EQ(sx_startups(), 1u);
	EXPECT_EQ(sx_write_room(), 4095);
	EXPECT_EQ(sx_write(5000), 4095);
	EXPECT_EQ(sx_write_room(), 0);
	EXPECT_EQ(sx_chars_in_buffer(), 4095);
	EXPECT_EQ(sx_put_char('x'), 0);
	EXPECT_NE(std::string(sx_log_text()).find("start_tx"), std::string::npos);
}

TEST_F(SerialLineTest, RingWrapTakes195)
{
	sx_set_ring(4000, 100);
	EXPECT_EQ(sx_write(200), 195); // 96 up to the end of the page, 99 at its start
	EXPECT_EQ(sx_ring_head(), 99);
	EXPECT_EQ(sx_write_room(), 0);
	EXPECT_EQ(sx_ring_byte(4000), 0);
	EXPECT_EQ(sx_ring_byte(4095), 95);
	EXPECT_EQ(sx_ring_byte(0), 96);
	EXPECT_EQ(sx_ring_byte(98), 194);

	sx_set_ring(10, 10);
	EXPECT_EQ(sx_put_char('x'), 1);
	EXPECT_EQ(sx_chars_in_buffer(), 1);
}

TEST_F(SerialLineTest, ProcFileAndAttributes)
{
	sx_count(12, 34, 5);
	EXPECT_STREQ(sx_proc(false), "serinfo:1.0 driver revision:\n"
				     "0: uart:FAKE mmio:0x09000000 irq:5\n");
	// The administrator also sees counters and signals: CTS and CD are the
	// fake's inputs; DTR and RTS are raised by the generic open path, not here.
	EXPECT_STREQ(sx_proc(true), "serinfo:1.0 driver revision:\n"
				    "0: uart:FAKE mmio:0x09000000 irq:5 tx:12 rx:34 fe:5 CTS|CD\n");

	sx_set_uartclk(1843201);
	EXPECT_STREQ(sx_attr("uartclk"), "1843200\n"); // a multiple of 16
	EXPECT_STREQ(sx_attr("type"), "99\n");
	EXPECT_STREQ(sx_attr("iomem_base"), "0x9000000\n");
	EXPECT_STREQ(sx_attr("flags"), "0x10000000\n");
	EXPECT_STREQ(sx_attr("closing_wait"), "3000\n");
	EXPECT_STREQ(sx_attr("close_delay"), "50\n");

	ASSERT_EQ(sx_remove_port(), 0);
	// A detached line: nothing in the proc file, zeros in the attributes.
	EXPECT_STREQ(sx_proc(true), "serinfo:1.0 driver revision:\n");
	EXPECT_STREQ(sx_attr("uartclk"), "0\n");
	EXPECT_STREQ(sx_attr("iomem_base"), "0x0\n");
}

TEST_F(SerialLineTest, DtrRtsFollowRs485)
{
	constexpr unsigned DTR = 0x2, RTS = 0x4, ENABLED = 0x1, AFTER = 0x4;
	struct {
		const char *what;
		bool rs485;
		unsigned flags, before;
		int raise;
		unsigned after;
	} cases[] = {
		{"plain raise", false, 0, 0, 1, DTR | RTS},
		{"plain lower", false, 0, DTR | RTS, 0, 0},
		{"RS485 raise, RTS after send", true, ENABLED | AFTER, RTS, 1, DTR},
		{"RS485 raise, RTS on send", true, ENABLED, 0, 1, DTR | RTS},
		{"RS485 lower, RTS on send: RTS stays", true, ENABLED, DTR | RTS, 0, RTS},
		{"RS485 lower, RTS after send", true, ENABLED | AFTER, DTR | RTS, 0, 0},
		{"RS485 flags without rs485_config", false, ENABLED | AFTER, 0, 1, DTR | RTS},
	};
	for (const auto &c : cases)
		EXPECT_EQ(sx_dtr_rts(c.rs485, c.flags, c.before, c.raise), c.after) << c.what;
}

TEST_F(SerialLineTest, ThrottleSendsStopUnlessTheHardwareDoesIt)
{
	constexpr unsigned HW_XOFF = 0x10, FIFO_SYNC = 0x20;
	struct {
		const char *what;
		unsigned status;
		bool ixoff;
		const char *log;
		unsigned char x_char;
	} cases[] = {
		{"IXOFF, software: the core sends VSTOP", 0, true, "start_tx ", 0x13},
		{"IXOFF done by the hardware", HW_XOFF, true, "throttle ", 0},
		{"FIFO_SYNC: the driver, and VSTOP too", FIFO_SYNC, true, "throttle start_tx ", 0x13},
		{"no IXOFF: nothing", HW_XOFF, false, "", 0},
	};
	for (const auto &c : cases) {
		sx_log_clear();
		sx_throttle(c.status, c.ixoff);
		EXPECT_STREQ(sx_log_text(), c.log) << c.what;
		EXPECT_EQ(sx_x_char(), c.x_char) << c.what;
	}
}

TEST_F(SerialLineTest, ConsoleBreakOpensTheSysrqWindow)
{
	int dropped = -1;
	sx_log_clear();
	EXPECT_EQ(sx_break_then('b', 10, true, &dropped), 1);
	EXPECT_EQ(dropped, 1); // the break itself is dropped on the console
	EXPECT_NE(std::string(sx_log_text()).find("sysrq:b"), std::string::npos);

	EXPECT_EQ(sx_break_then('b', 1251, true, &dropped), 0); // after 5 s: ordinary
	EXPECT_EQ(sx_break_then('b', 0, false, &dropped), 0);	// not the console
	EXPECT_EQ(dropped, 0);
}

TEST(SerialSettings, BaudRateMatrix)
{
	constexpr unsigned SPEED_115200 = 0x20, SPEED_CUSTOM = 0x30;
	struct {
		const char *what;
		unsigned flags, req;
		int old; // -1: none
		unsigned min, max, result, rewritten;
	} cases[] = {
		{"in range", 0, 19200, -1, 300, 115200, 19200, 19200},
		{"below range, no old: min + 1", 0, 50, -1, 300, 115200, 301, 301},
		{"above range, old in range", 0, 4000000, 9600, 300, 115200, 9600, 9600},
		{"old also out of range: 0, settings at the end", 0, 4000000, 2000000, 300, 115200, 0,
		 115199},
		{"B0 runs at 9600, settings stay B0", 0, 0, -1, 300, 115200, 9600, 0},
		{"38400 takes the alias", SPEED_115200, 38400, -1, 300, 115200, 115200, 38400},
		{"the alias is for 38400 only", SPEED_115200, 19200, -1, 300, 115200, 19200, 19200},
		{"custom keeps 38400", SPEED_CUSTOM, 38400, -1, 300, 115200, 38400, 38400},
		{"nothing fits B0: 0", 0, 0, -1, 10000, 20000, 0, 0},
	};
	for (const auto &c : cases) {
		unsigned rewritten = 12345;
		EXPECT_EQ(sx_baud(c.flags, c.req, c.old, c.min, c.max, &rewritten), c.result) << c.what;
		EXPECT_EQ(rewritten, c.rewritten) << c.what;
	}
}

TEST(SerialSettings, DivisorAndDrainTime)
{
	EXPECT_EQ(sx_divisor(1843200, 115200, 0, 0), 1u);
	EXPECT_EQ(sx_divisor(1843200, 9600, 0, 0), 12u);
	EXPECT_EQ(sx_divisor(24000000, 115200, 0, 0), 13u); // 13.02 rounds down
	EXPECT_EQ(sx_divisor(1843200, 38400, 0x30, 7), 7u); // UPF_SPEED_CUSTOM
	EXPECT_EQ(sx_divisor(1843200, 38400, 0x20, 7), 3u); // another alias: computed
	EXPECT_EQ(sx_divisor(1843200, 0, 0, 0), 0u);	    // no rate fitted: no division by 0

	unsigned cs8 = sx_cflag("CS8");
	EXPECT_EQ(sx_timeout(cs8, 16, 115200, 0), 5u);
	EXPECT_EQ(sx_timeout(cs8, 16, 300, 0), 138u);
	EXPECT_EQ(sx_timeout(cs8 | sx_cflag("CSTOPB") | sx_cflag("PARENB"), 16, 300, 0), 165u);
	EXPECT_EQ(sx_timeout(sx_cflag("CS5"), 64, 1200, 0), 98u);
	EXPECT_EQ(sx_timeout(cs8, 16, 0, 77), 77u); // a 0 rate keeps the drain time
}

TEST_F(SerialLineTest, GetInfoDescribesThePort)
{
	sx_serial_struct s = info();
	EXPECT_EQ(s.type, 99);
	EXPECT_EQ(s.line, 0);
	EXPECT_EQ(s.irq, 5);
	EXPECT_EQ(s.baud_base, 115200);
	EXPECT_EQ(s.xmit_fifo_size, 16);
	EXPECT_EQ(s.iomem_base, 0x9000000u);
	EXPECT_EQ(s.io_type, 2);
	EXPECT_EQ(s.port_high, 0u);
	EXPECT_EQ(s.reserved_char, 0);
}

TEST_F(SerialLineTest, SetInfoPrivilegeRules)
{
	sx_serial_struct base = info();

	struct {
		const char *what;
		void (*change)(sx_serial_struct &);
	} refused[] = {
		{"irq", [](sx_serial_struct &s) { s.irq = 7; }},
		{"address", [](sx_serial_struct &s) { s.iomem_base = 0x1000; }},
		{"base baud", [](sx_serial_struct &s) { s.baud_base = 57600; }},
		{"fifo size", [](sx_serial_struct &s) { s.xmit_fifo_size = 32; }},
		{"close delay", [](sx_serial_struct &s) { s.close_delay = 1; }},
		{"admin flag", [](sx_serial_struct &s) { s.flags |= 0x4; }},
	};
	for (const auto &r : refused) {
		sx_serial_struct s = base;
		r.change(s);
		EXPECT_EQ(sx_ioctl(TIOCSSERIAL, &s), -EPERM_) << r.what;
	}
	EXPECT_EQ(sx_port_irq(), 5u);

	// The speed alias, low latency and the custom divisor are the user's.
	sx_serial_struct s = base;
	s.flags |= 0x2020;
	s.custom_divisor = 9;
	s.xmit_fifo_size = 0; // 0 means unchanged
	EXPECT_EQ(sx_ioctl(TIOCSSERIAL, &s), 0);
	EXPECT_EQ(sx_port_flags() & 0x3030, 0x2020u);
	EXPECT_EQ(sx_port_custom_divisor(), 9u);
	// The alias changed on an open line: the settings are applied again, with the notice.
	EXPECT_NE(std::string(sx_log_text()).find("dev_notice"), std::string::npos);

	sx_set_privileged(true);
	s = base;
	s.baud_base = 4800;
	EXPECT_EQ(sx_ioctl(TIOCSSERIAL, &s), -EINVAL_);
	s = base;
	s.irq = -1;
	EXPECT_EQ(sx_ioctl(TIOCSSERIAL, &s), -EINVAL_);
	s = base;
	s.irq = 7;
	EXPECT_EQ(sx_ioctl(TIOCSSERIAL, &s), 0);
	EXPECT_EQ(sx_port_irq(), 7u);
	EXPECT_EQ(info().irq, 7);
}

TEST_F(SerialLineTest, InsertCharHonoursIgnoreMaskAndCountsOverruns)
{
	constexpr unsigned OE = 0x800, PE = 0x200;

	sx_log_clear();
	sx_insert_char(0, OE, 'a', 0, PE);		 // normal
	sx_insert_char(PE, OE, 'b', 3, PE);		 // ignored parity error
	sx_insert_char(OE, OE, 'c', 0, PE);		 // 'c', then the overrun marker
	sx_insert_char(OE | PE, OE, 'd', 3, PE | OE); // everything ignored
	EXPECT_EQ(std::string(sx_log_text()), "rx:61/0 rx:63/0 rx:00/4 ");

	sx_set_flip_room(1);
	sx_insert_char(OE, OE, 'e', 0, 0);
	EXPECT_EQ(sx_buf_overruns(), 1u); // the overrun marker found no room
}

TEST(SerialConsole, WriteExpandsNewlines)
{
	EXPECT_STREQ(sx_console_write("a\nb", 3), "a\r\nb");
	EXPECT_STREQ(sx_console_write("\n\n", 2), "\r\n\r\n");
	EXPECT_STREQ(sx_console_write("x\ny", 2), "x\r\n"); // only count bytes
}

TEST(SerialConsole, OptionsParseAndProgram)
{
	int baud = 1, parity = 'n', bits = 8, flow = 'n';
	sx_parse_options("9600", &baud, &parity, &bits, &flow);
	EXPECT_EQ(baud, 9600);
	EXPECT_EQ(parity, 'n');
	EXPECT_EQ(bits, 8);
	EXPECT_EQ(flow, 'n');
	sx_parse_options("115200e7r", &baud, &parity, &bits, &flow);
	EXPECT_EQ(baud, 115200);
	EXPECT_EQ(parity, 'e');
	EXPECT_EQ(bits, 7);
	EXPECT_EQ(flow, 'r');

	constexpr unsigned CSIZE = 0x30, CS8 = 0x30, CS7 = 0x20, PARENB = 0x100, PARODD = 0x200;
	constexpr unsigned CRTSCTS = 0x80000000u, DTR = 0x002;
	unsigned cflag = 0;
	EXPECT_EQ(sx_set_options(115200, 'x', 5, 'n', &cflag) & DTR, DTR);
	EXPECT_EQ(cflag & CSIZE, CS8);
	EXPECT_EQ(cflag & (PARENB | PARODD), 0u);
	sx_set_options(9600, 'O', 7, 'r', &cflag);
	EXPECT_EQ(cflag & CSIZE, CS7);
	EXPECT_EQ(cflag & (PARENB | PARODD | CRTSCTS), PARENB | PARODD | CRTSCTS);
}

} // namespace
