// The PL011 driver against a register model: probe and registration, the
// start-up's FIFO levels, interrupt masks and receive-FIFO drain, divisor
// and line-control programming, interrupt-driven transmit and receive, the
// console (CR LF, bounded waits, takeover match) and the SBSA variant's
// fixed 8N1.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>

#include "host.h"
#include "mmio.h"
#include "pl011_host.h"

namespace {

constexpr uint64_t kBase = 0x9000000;
constexpr unsigned kArmRev1 = 0x00141011; // ARM PL011, revision 1

// Registers at the standard offsets. The transmit FIFO holds 16 characters
// and sends one each time the test calls drain(); FR shows the FIFO states;
// RIS has TX while the transmit FIFO is at or below half, RX while the
// receive FIFO holds anything. stuck_txff keeps TXFF set forever.
struct pl011_model : host_mmio_model {
	std::deque<uint32_t> tx, rx;
	std::string line;
	uint32_t reg[0x50 / 4] = {};
	unsigned writes_dr = 0, fr_reads = 0, dr_reads = 0;
	bool stuck_txff = false;

	uint32_t fr()
	{
		uint32_t v = 0;
		if (tx.size() >= 16 || stuck_txff)
			v |= 0x20;
		if (tx.empty())
			v |= 0x80;
		else
			v |= 0x08;
		if (rx.empty())
			v |= 0x10;
		return v;
	}
	uint32_t read(uint64_t off, unsigned width) override
	{
		switch (off) {
		case 0x00: {
			dr_reads++;
			if (rx.empty())
				return 0;
			uint32_t c = rx.front();
			rx.pop_front();
			return c;
		}
		case 0x18:
			fr_reads++;
			return fr();
		case 0x3c:
			return ris();
		case 0x40:
			return ris() & reg[0x38 / 4];
		}
		return off < sizeof(reg) ? reg[off / 4] : 0;
	}
	uint32_t ris() { return (tx.size() <= 8 ? 0x20 : 0) | (rx.empty() ? 0 : 0x10); }
	void write(uint64_t off, uint32_t value, unsigned width) override
	{
		if (off == 0x00) {
			writes_dr++;
			if (tx.size() < 16 && !stuck_txff)
				tx.push_back(value & 0xff);
			return;
		}
		if (off < sizeof(reg))
			reg[off / 4] = value;
	}
	void drain()
	{
		while (!tx.empty()) {
			line += (char)tx.front();
			tx.pop_front();
		}
	}
	uint32_t r(unsigned off) { return reg[off / 4]; }
};

class Pl011Test : public ::testing::Test {
protected:
	pl011_model uart;
	void SetUp() override
	{
		pl_reset(24000000);
		host_mmio_attach(kBase, 0x1000, &uart);
		if (!pl_driver_registered())
			ASSERT_EQ(pl_init(), 0);
	}
	void TearDown() override
	{
		pl_remove();
		host_mmio_detach(&uart);
	}
	void probe_and_open()
	{
		ASSERT_EQ(pl_probe(kBase, kArmRev1), 0);
		ASSERT_EQ(pl_open(), 0);
	}
};

TEST_F(Pl011Test, ProbeReportsAndMasksInterrupts)
{
	host_log_clear();
	uart.reg[0x38 / 4] = 0x7ff; // a boot loader left interrupts unmasked
	ASSERT_EQ(pl_probe(kBase, kArmRev1), 0);
	EXPECT_STREQ(pl_type(), "PL011 rev1");
	EXPECT_EQ(pl_line(), 0u);
	EXPECT_EQ(uart.r(0x38), 0u);	 // IMSC
	EXPECT_EQ(uart.r(0x44), 0xffffu); // ICR
	EXPECT_NE(host_log().find("ttyAMA0 at MMIO 0x9000000 (irq = 33, base_baud = 1500000) is a PL011 rev1"),
		  std::string::npos)
		<< host_log();
}

TEST_F(Pl011Test, StartupSetsLevelsMasksAndDrainsTwiceTheFifo)
{
	ASSERT_EQ(pl_probe(kBase, kArmRev1), 0);
	for (int i = 0; i < 40; i++)
		uart.rx.push_back('x');
	ASSERT_EQ(pl_open(), 0);
	EXPECT_EQ(uart.r(0x34), 0x12u); // IFLS: receive and transmit at half
	EXPECT_EQ(uart.r(0x38), 0x50u); // IMSC: receive and receive timeout
	EXPECT_EQ(uart.r(0x30) & 0x301, 0x301u); // CR: UARTEN, TXE, RXE
	EXPECT_EQ(uart.rx.size(), 8u); // 2 x 16 stale characters discarded
	EXPECT_GE(pl_clock_users(), 1);
}

TEST_F(Pl011Test, SettingsProgramDivisorAndLineControl)
{
	probe_and_open();
	struct {
		unsigned baud;
		int bits, parity;
		unsigned got, ibrd, fbrd, lcrh;
	} cases[] = {
		{115200, 8, 'n', 115200, 13, 1, 0x70}, // 24 MHz x 4 / 115200 = 833.3: 13 x 64 + 1
		{9600, 7, 'e', 9600, 156, 16, 0x56},   // 10000: WLEN_7 | FEN | EPS | PEN
		{38400, 5, 'o', 38400, 39, 4, 0x12},   // 2500: WLEN_5 | FEN | PEN
		// Above uartclk / 16 on a 16x UART: the old rate stays, settings rewritten.
		{3000000, 8, 'n', 38400, 39, 4, 0x70},
	};
	for (const auto &c : cases) {
		unsigned got = 0;
		pl_set_termios(c.baud, c.bits, c.parity, false, &got);
		EXPECT_EQ(got, c.got);
		EXPECT_EQ(uart.r(0x24), c.ibrd) << c.baud;
		EXPECT_EQ(uart.r(0x28), c.fbrd) << c.baud;
		EXPECT_EQ(uart.r(0x2c), c.lcrh) << c.baud;
		EXPECT_EQ(uart.r(0x30) & 0xc000, 0u); // no hardware flow control
	}
	unsigned got = 0;
	pl_set_termios(115200, 8, 'n', true, &got);
	EXPECT_EQ(uart.r(0x30) & 0x8000, 0x8000u); // CTSEN
}

TEST_F(Pl011Test, TransmitFillsFifoThenRunsFromTheInterrupt)
{
	probe_and_open();
	std::string text(40, 0);
	for (int i = 0; i < 40; i++)
		text[i] = 'A' + i % 26;

	EXPECT_EQ(pl_write(text.data(), 40), 40);
	EXPECT_EQ(uart.tx.size(), 16u); // filled up to TXFF outside the interrupt
	EXPECT_EQ(uart.r(0x38) & 0x20, 0x20u); // TXIM on: more to send

	// Each interrupt pass sends up to half the FIFO depth.
	for (int round = 0; round < 10 && pl_chars_in_buffer() > 0; round++) {
		uart.drain();
		EXPECT_EQ(pl_interrupt(), 1);
	}
	uart.drain();
	EXPECT_EQ(uart.line, text);
	EXPECT_EQ(uart.r(0x38) & 0x20, 0u); // TXIM off once the ring is empty
	EXPECT_EQ(pl_tx_count(), 40u);
	EXPECT_NE(std::string(pl_log()).find("wakeup"), std::string::npos);
}

TEST_F(Pl011Test, ReceiveInsertsCharactersAndOverruns)
{
	probe_and_open();
	pl_log_clear();
	uart.rx.push_back('a');
	uart.rx.push_back('b' | 0x800); // overrun after b
	EXPECT_EQ(pl_interrupt(), 1);
	EXPECT_EQ(std::string(pl_log()), "rx:61/0 rx:62/0 rx:00/4 ");
	EXPECT_EQ(pl_rx_count(), 2u);
	EXPECT_EQ(pl_overruns(), 1u);

	uart.reg[0x38 / 4] = 0; // all masked: not this UART's interrupt
	EXPECT_EQ(pl_interrupt(), 0);
}

TEST_F(Pl011Test, ConsoleWritesCrLfAndRestoresControl)
{
	probe_and_open();
	uart.reg[0x30 / 4] = 0x8000 | 0x0301; // CTSEN set
	pl_console_write("a\nb", 3);
	uart.drain();
	EXPECT_EQ(uart.line, "a\r\nb");
	EXPECT_EQ(uart.r(0x30), 0x8301u); // CR back as it was
}

TEST_F(Pl011Test, ConsoleWaitOnAStuckUartIsBounded)
{
	probe_and_open();
	uart.stuck_txff = true;
	unsigned before = uart.fr_reads;
	pl_console_write("x", 1); // returns: the character is lost, the log goes on
	EXPECT_GT(uart.fr_reads - before, 1000u);
	EXPECT_EQ(uart.writes_dr, 1u);
}

TEST_F(Pl011Test, ConsoleSetupAndTakeoverMatch)
{
	ASSERT_EQ(pl_probe(kBase, kArmRev1), 0);
	char opts[] = "115200n8";
	EXPECT_EQ(pl_console_setup(opts), 0);
	EXPECT_EQ(uart.r(0x24), 13u);

	// An early-console entry with this UART's address names this port,
	// as written or as "console=" splits it ("pl" and 11).
	struct {
		const char *name;
		int idx;
		const char *options;
		int result;
	} cases[] = {
		{"pl011", 0, "mmio32,0x9000000,115200", 0},
		{"pl", 11, "mmio32,0x9000000", 0},
		{"qdf", 2400, "0x9000000", 0},
		{"pl", 12, "mmio32,0x9000000", -19},
		{"pl011", 0, "mmio32,0x9001000", -19}, // another address
		{"pl011", 0, "io,0x3f8", -19},	       // not memory-mapped
		{"uart", 8250, "mmio32,0x9000000", -19},
	};
	for (const auto &c : cases) {
		char name[16], options[32];
		std::strcpy(name, c.name);
		std::strcpy(options, c.options);
		EXPECT_EQ(pl_console_match(name, c.idx, options), c.result) << c.name << c.idx;
	}
	EXPECT_EQ(pl_console_index(), 0);
}

TEST_F(Pl011Test, SbsaRunsFixed8N1)
{
	ASSERT_EQ(pl_probe_sbsa(kBase), 0);
	EXPECT_STREQ(pl_type(), "SBSA");
	ASSERT_EQ(pl_open(), 0);
	uint32_t cr = uart.r(0x30), lcrh = uart.r(0x2c);
	unsigned got = 0;
	pl_set_termios(9600, 7, 'e', true, &got);
	EXPECT_EQ(got, 115200u); // the fixed rate, whatever was asked
	EXPECT_EQ(uart.r(0x30), cr); // the hardware is not touched
	EXPECT_EQ(uart.r(0x2c), lcrh);
}

} // namespace
