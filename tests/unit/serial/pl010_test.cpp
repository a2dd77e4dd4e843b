// The PL010 driver against a register model: the eight-port limit, divisor
// and line-control programming in its order, modem-status interrupts and
// the PPS discipline, receive status handling (CREAD, IGNPAR, INPCK,
// overruns, bursts over two passes), interrupt-driven transmit, and the
// console (CR LF, interrupts off, the boot loader's settings read back).
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host.h"
#include "mmio.h"
#include "pl010_host.h"

namespace {

constexpr uint64_t kBase = 0x10000000;
constexpr unsigned DR = 0x00, RSR = 0x04, LCRH = 0x08, LCRM = 0x0c, LCRL = 0x10, CR = 0x14,
		   FR = 0x18, IIR = 0x1c;
constexpr unsigned CR_UARTEN = 0x01, CR_MSIE = 0x08, CR_RIE = 0x10, CR_TIE = 0x20,
		   CR_RTIE = 0x40;
constexpr unsigned PE = 0x02, OE = 0x08; // receive status
constexpr unsigned DSR = 0x02;		 // FR modem bit
constexpr int TTY_PARITY = 3, TTY_OVERRUN = 4;

// The transmit FIFO holds 16 characters until drain() or flag reads send
// them; each received
// character carries the receive status RSR shows after it is read. IIR
// reports receive while characters wait and RIE is set, transmit while TIE
// is set and the FIFO is at most half full, modem while a change waits
// and MSIE is set.
struct pl010_model : host_mmio_model {
	std::deque<uint8_t> tx;
	std::deque<std::pair<uint8_t, uint8_t>> rx;
	std::string line;
	std::vector<std::pair<unsigned, uint32_t>> writes; // all but DR
	uint32_t reg[0x20 / 4] = {};
	uint32_t rsr = 0, modem = 0;
	bool modem_changed = false;
	unsigned iir_reads = 0;

	// Each flags read gives the transmitter time to send one character.
	uint32_t fr()
	{
		if (!tx.empty()) {
			line += (char)tx.front();
			tx.pop_front();
		}
		return (tx.size() >= 16 ? 0x20 : 0) | (rx.empty() ? 0x10 : 0) | (tx.empty() ? 0 : 0x08) |
		       modem;
	}
	uint32_t iir()
	{
		uint32_t cr = reg[CR / 4];
		return (!rx.empty() && (cr & CR_RIE) ? 0x02 : 0) |
		       ((cr & CR_TIE) && tx.size() <= 8 ? 0x04 : 0) |
		       (modem_changed && (cr & CR_MSIE) ? 0x01 : 0);
	}
	uint32_t read(uint64_t off, unsigned width) override
	{
		switch (off) {
		case DR: {
			if (rx.empty())
				return 0;
			auto c = rx.front();
			rx.pop_front();
			rsr = c.second;
			return c.first;
		}
		case RSR:
			return rsr;
		case FR:
			return fr();
		case IIR:
			iir_reads++;
			return iir();
		}
		return off < sizeof(reg) ? reg[off / 4] : 0;
	}
	void write(uint64_t off, uint32_t value, unsigned width) override
	{
		if (off == DR) {
			if (tx.size() < 16)
				tx.push_back(value & 0xff);
			return;
		}
		writes.emplace_back((unsigned)off, value);
		if (off == RSR)
			rsr = 0;
		else if (off == IIR)
			modem_changed = false;
		else if (off < sizeof(reg))
			reg[off / 4] = value;
	}
	void drain()
	{
		for (; !tx.empty(); tx.pop_front())
			line += (char)tx.front();
	}
	uint32_t r(unsigned off) { return reg[off / 4]; }
};

class Pl010Test : public ::testing::Test {
protected:
	std::vector<std::unique_ptr<pl010_model>> uarts;
	pl010_model *uart = nullptr;

	void SetUp() override
	{
		p0_reset(14745600);
		attach(9);
		uart = uarts[0].get();
	}
	void TearDown() override
	{
		p0_remove_all();
		for (auto &u : uarts)
			host_mmio_detach(u.get());
	}
	void attach(int n)
	{
		for (int i = 0; i < n; i++) {
			uarts.push_back(std::make_unique<pl010_model>());
			host_mmio_attach(kBase + 0x1000 * i, 0x1000, uarts.back().get());
		}
	}
	void probe_and_open()
	{
		ASSERT_EQ(p0_probe(kBase), 0);
		ASSERT_EQ(p0_open(), 0);
	}
	struct p0_counts counts()
	{
		struct p0_counts c;
		p0_get_counts(&c);
		return c;
	}
};

TEST_F(Pl010Test, EightPortsThenBusy)
{
	host_log_clear();
	for (int i = 0; i < 8; i++)
		ASSERT_EQ(p0_probe(kBase + 0x1000 * i), 0) << i;
	EXPECT_EQ(p0_probe(kBase + 0x8000), -16); // EBUSY
	EXPECT_NE(host_log().find("ttyAM7 at MMIO 0x10007000 (irq = 47"), std::string::npos)
		<< host_log();
}

TEST_F(Pl010Test, SettingsWriteDivisorThenLineControlThenControl)
{
	probe_and_open();
	EXPECT_EQ(uart->r(CR), CR_UARTEN | CR_RIE | CR_RTIE);
	struct {
		unsigned baud;
		int bits, parity;
		unsigned flags, lcrm, lcrl, lcrh;
	} cases[] = {
		{115200, 8, 'n', 0, 0x0, 0x07, 0x70},	      // divisor 8
		{9600, 7, 'e', 0, 0x0, 0x5f, 0x56},	      // 96: WLEN_7 | FEN | EPS | PEN
		{300, 5, 'o', P0_CSTOPB, 0xb, 0xff, 0x1a},   // 3072: bits 8-11 in LCRM; STP2
	};
	for (const auto &c : cases) {
		uart->writes.clear();
		p0_set_termios(c.baud, c.bits, c.parity, c.flags, 0);
		std::vector<std::pair<unsigned, uint32_t>> tail(uart->writes.end() - 4, uart->writes.end());
		std::vector<std::pair<unsigned, uint32_t>> want = {
			{LCRM, c.lcrm}, {LCRL, c.lcrl}, {LCRH, c.lcrh}, {CR, uart->r(CR)}};
		EXPECT_EQ(tail, want) << c.baud;
	}
}

TEST_F(Pl010Test, ModemInterruptsFollowClocalAndThePpsDiscipline)
{
	probe_and_open();
	p0_set_termios(9600, 8, 'n', 0, 0); // the carrier is watched
	EXPECT_EQ(uart->r(CR) & CR_MSIE, CR_MSIE);
	p0_set_termios(9600, 8, 'n', P0_CLOCAL, 0);
	EXPECT_EQ(uart->r(CR) & CR_MSIE, 0u);
	p0_set_termios(9600, 8, 'n', P0_CLOCAL, 18);
	EXPECT_EQ(uart->r(CR) & CR_MSIE, CR_MSIE);

	// A DSR change is counted; the modem bit alone ends the loop after one pass.
	uart->modem = DSR;
	uart->modem_changed = true;
	uart->iir_reads = 0;
	EXPECT_EQ(p0_interrupt(), 1);
	EXPECT_EQ(counts().dsr, 1u);
	EXPECT_EQ(uart->iir_reads, 2u);
	EXPECT_FALSE(uart->modem_changed); // cleared through ICR

	p0_set_termios(9600, 8, 'n', P0_CLOCAL, 0);
	EXPECT_EQ(uart->r(CR) & CR_MSIE, 0u);
}

TEST_F(Pl010Test, ReceiveStatusChoosesWhatReachesTheTerminal)
{
	probe_and_open();
	struct {
		const char *what;
		unsigned flags;
		uint8_t rsr;
		const char *log;
	} cases[] = {
		{"plain", 0, 0, "rx:61/0 "},
		{"CREAD off", P0_NOCREAD, 0, ""},
		{"CREAD off, parity error", P0_NOCREAD | P0_INPCK, PE, ""},
		{"parity, IGNPAR and INPCK", P0_IGNPAR | P0_INPCK, PE, ""},
		{"parity, INPCK", P0_INPCK, PE, "rx:61/3 "},
		{"parity, not checked", 0, PE, "rx:61/0 "},
		{"overrun", 0, OE, "rx:61/0 rx:00/4 "},
	};
	static_assert(TTY_PARITY == 3 && TTY_OVERRUN == 4, "the flags in the log");
	unsigned rx = 0, parity = 0;
	for (const auto &c : cases) {
		p0_set_termios(9600, 8, 'n', c.flags, 0);
		p0_log_clear();
		uart->rx.push_back({'a', c.rsr});
		EXPECT_EQ(p0_interrupt(), 1) << c.what;
		EXPECT_EQ(std::string(p0_log()), c.log) << c.what;
		EXPECT_EQ(counts().rx, ++rx) << c.what;
		parity += (c.rsr & PE) ? 1 : 0;
		EXPECT_EQ(counts().parity, parity) << c.what;
		EXPECT_EQ(uart->rsr, 0u) << c.what; // errors cleared through ECR
	}
	EXPECT_EQ(counts().overrun, 1u);
}

TEST_F(Pl010Test, LongBurstTakesTwoPasses)
{
	probe_and_open();
	for (int i = 0; i < 300; i++)
		uart->rx.push_back({'x', 0});
	uart->iir_reads = 0;
	EXPECT_EQ(p0_interrupt(), 1);
	EXPECT_TRUE(uart->rx.empty());
	EXPECT_EQ(counts().rx, 300u);
	EXPECT_EQ(uart->iir_reads, 3u); // 256, then 44, then nothing left
}

TEST_F(Pl010Test, TransmitRunsFromTheInterruptHalfAFifoAtATime)
{
	probe_and_open();
	std::string text;
	for (int i = 0; i < 40; i++)
		text += (char)('A' + i % 26);
	EXPECT_EQ(p0_write(text.data(), 40), 40);
	EXPECT_EQ(uart->r(CR) & CR_TIE, CR_TIE);
	EXPECT_TRUE(uart->tx.empty()); // nothing goes out before the interrupt

	EXPECT_EQ(p0_interrupt(), 1);
	EXPECT_EQ(uart->tx.size(), 16u); // two passes of 8, then the FIFO is over half full
	for (int round = 0; round < 10 && uart->r(CR) & CR_TIE; round++) {
		uart->drain();
		EXPECT_EQ(p0_interrupt(), 1);
	}
	uart->drain();
	EXPECT_EQ(uart->line, text);
	EXPECT_EQ(uart->r(CR) & CR_TIE, 0u);
	EXPECT_EQ(counts().tx, 40u);
}

TEST_F(Pl010Test, ConsoleWritesCrLfWithInterruptsOff)
{
	probe_and_open();
	uint32_t cr = uart->r(CR);
	uart->writes.clear();
	p0_console_write("a\nb", 3);
	uart->drain();
	EXPECT_EQ(uart->line, "a\r\nb");
	ASSERT_EQ(uart->writes.size(), 2u);
	EXPECT_EQ(uart->writes[0], std::make_pair(CR, CR_UARTEN));
	EXPECT_EQ(uart->writes[1], std::make_pair(CR, cr));
}

TEST_F(Pl010Test, ConsoleSetupReadsBackTheBootLoadersSettings)
{
	EXPECT_EQ(p0_console_setup(0, nullptr), -19); // ENODEV: no port yet
	ASSERT_EQ(p0_probe(kBase), 0);

	// Enabled at divisor 11, even parity, 8 bits: 14.7456 MHz / (16 x 12) = 76800.
	uart->reg[CR / 4] = CR_UARTEN;
	uart->reg[LCRL / 4] = 11;
	uart->reg[LCRM / 4] = 0;
	uart->reg[LCRH / 4] = 0x60 | 0x04 | 0x02;
	EXPECT_EQ(p0_console_setup(9, nullptr), 0); // index 9 becomes 0
	constexpr unsigned CSIZE = 0x30, CS8 = 0x30, PARENB = 0x100, PARODD = 0x200;
	unsigned cflag = p0_console_cflag();
	EXPECT_EQ(cflag & CSIZE, CS8);
	EXPECT_EQ(cflag & (PARENB | PARODD), PARENB);
	EXPECT_EQ(uart->r(LCRL), 11u); // the same divisor programmed back
	EXPECT_EQ(uart->r(LCRM), 0u);

	EXPECT_EQ(p0_console_setup(0, "115200n8"), 0);
	EXPECT_EQ(uart->r(LCRL), 7u);
	EXPECT_EQ(uart->r(LCRH), 0x70u);
}

} // namespace
