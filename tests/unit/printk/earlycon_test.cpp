// Early consoles: option parsing, the early-console table, and the PL011
// polled write path against a register model of the UART.
#include <deque>
#include <string>

#include "fixture.h"
#include "mmio.h"

namespace {

// A PL011 transmitter: a 16-entry FIFO that sends one character per flag
// register read. FR shows TXFF while full, BUSY while not empty, TXFE when
// empty. Characters written while the FIFO is full are counted as lost.
struct pl011_model : host_mmio_model {
	std::deque<char> fifo;
	std::string sent;
	int lost = 0;
	int fr_reads = 0;
	int dr_width = 0;

	uint32_t read(uint64_t off, unsigned width) override
	{
		if (off != 0x18)
			return 0;
		fr_reads++;
		uint32_t fr = 0;
		if (fifo.size() >= 16)
			fr |= 0x20; // TXFF
		if (!fifo.empty())
			fr |= 0x08; // BUSY
		else
			fr |= 0x80; // TXFE
		if (!fifo.empty()) {
			sent += fifo.front();
			fifo.pop_front();
		}
		return fr;
	}
	void write(uint64_t off, uint32_t value, unsigned width) override
	{
		if (off != 0x00)
			return;
		dr_width = width;
		if (fifo.size() >= 16)
			lost++;
		else
			fifo.push_back((char)value);
	}
	// Everything the UART has put on the line, once drained.
	std::string line()
	{
		while (!fifo.empty()) {
			sent += fifo.front();
			fifo.pop_front();
		}
		return sent;
	}
};

bool crlf_only(const std::string &s)
{
	for (size_t i = 0; i < s.size(); i++)
		if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r'))
			return false;
	return true;
}

} // namespace

using EarlyconTest = PrintkTest;

TEST_F(EarlyconTest, ParseEarlyconAddress)
{
	const struct {
		const char *text;
		int ret;
		unsigned char iotype;
		uint64_t addr;
		const char *options;
	} cases[] = {
		{"mmio,0x1000", 0, IOTYPE_MEM, 0x1000, nullptr},
		{"mmio16,0x1000,9600", 0, IOTYPE_MEM16, 0x1000, "9600"},
		{"mmio32,0x1c28000,115200n8", 0, IOTYPE_MEM32, 0x1c28000, "115200n8"},
		{"mmio32be,0x10", 0, IOTYPE_MEM32BE, 0x10, nullptr},
		{"mmio32native,0x20", 0, IOTYPE_MEM32, 0x20, nullptr},
		{"io,0x3f8", 0, IOTYPE_PORT, 0x3f8, nullptr},
		{"0x9000000", 0, IOTYPE_MEM, 0x9000000, nullptr}, // the "0x" is the number's
		{"mmio,0x100000000", 0, IOTYPE_MEM, 0x100000000ULL, nullptr},
		{"uart0", -22, 0xee, 0xeeee, nullptr},
		{"010", -22, 0xee, 0xeeee, nullptr},
	};
	for (auto &c : cases) {
		std::string t = c.text;
		unsigned char iotype = 0xee;
		uint64_t addr = 0xeeee;
		char *options = (char *)"unchanged";
		EXPECT_EQ(kp_parse_earlycon(t.data(), &iotype, &addr, &options), c.ret) << c.text;
		EXPECT_EQ(iotype, c.iotype) << c.text;
		EXPECT_EQ(addr, c.addr) << c.text;
		if (c.ret)
			EXPECT_STREQ(options, "unchanged") << c.text;
		else if (c.options)
			EXPECT_STREQ(options, c.options) << c.text;
		else
			EXPECT_EQ(options, nullptr) << c.text;
	}
}

TEST_F(EarlyconTest, TableHoldsThePl011Entries)
{
	char buf[512];
	kp_earlycon_table(buf, sizeof(buf));
	EXPECT_EQ(std::string(buf), "qdf2400_e44/ pl011/arm,sbsa-uart pl011/arm,pl011");
}

// The early console exists once per boot, so its life is one sequence here.
TEST_F(EarlyconTest, Pl011EarlyConsoleLifecycle)
{
	pl011_model uart;
	// A boot loader left the FIFO full: the first character must wait.
	uart.fifo.assign(16, '.');
	host_mmio_attach(0x09000000, 0x1000, &uart);

	// Refusals before any early console exists.
	std::string bad = "pl011x";
	EXPECT_EQ(kp_setup_earlycon(bad.data()), -2); // -ENOENT: name not ended by ',' or end
	EXPECT_EQ(kp_option("earlycon", bad.data()), 0); // ignored by the option
	std::string empty = "";
	EXPECT_EQ(kp_setup_earlycon(empty.data()), -22);
	EXPECT_EQ(kp_option("earlycon", empty.data()), -22);
	std::string unparsed = "pl011,uart0";
	EXPECT_EQ(kp_setup_earlycon(unparsed.data()), -19); // -ENODEV: nothing mapped
	EXPECT_EQ(list(), "");

	printk("\0016logged before the console\n");
	printk("\0017debug stays out\n");
	std::string opt = "pl011,0x9000000";
	ASSERT_EQ(kp_option("earlycon", opt.data()), 0);

	char name[32], options[32];
	int index, flags;
	unsigned char iotype;
	uint64_t mapbase;
	unsigned baud;
	ASSERT_EQ(kp_early_info(name, &index, &flags, &iotype, &mapbase, &baud, options), 0);
	EXPECT_STREQ(name, "pl");
	EXPECT_EQ(index, 11);
	EXPECT_EQ(flags & (CON_BOOT | CON_ENABLED | CON_REPLAY), CON_BOOT | CON_ENABLED | CON_REPLAY);
	EXPECT_EQ(iotype, IOTYPE_MEM);
	EXPECT_EQ(mapbase, 0x09000000u);

	std::string line = uart.line();
	EXPECT_EQ(uart.lost, 0);
	EXPECT_EQ(uart.dr_width, 1);
	EXPECT_EQ(line.substr(0, 16), std::string(16, '.'));
	EXPECT_NE(line.find("logged before the console\r\n"), std::string::npos);
	EXPECT_EQ(line.find("debug stays out"), std::string::npos);
	EXPECT_NE(line.find("earlycon: pl11 at MMIO 0x0000000009000000 (options '')\r\n"),
		  std::string::npos);
	EXPECT_NE(line.find("bootconsole [pl11] enabled\r\n"), std::string::npos);
	EXPECT_TRUE(crlf_only(line.substr(16)));

	// A new message goes out at once, each character after the last has left.
	int reads = uart.fr_reads;
	printk("\0016a\nb\n");
	EXPECT_EQ(uart.line().substr(line.size()), "a\r\nb\r\n");
	EXPECT_GE(uart.fr_reads - reads, 12); // TXFF and BUSY polled for every character

	// A second early console is refused, quietly for the option.
	EXPECT_EQ(kp_setup_earlycon(opt.data()), -114); // -EALREADY
	EXPECT_EQ(kp_option("earlycon", opt.data()), 0);
	kp_dt_set(0x09000000);
	EXPECT_EQ(kp_of_setup_earlycon("arm,pl011", nullptr), -114);
	EXPECT_EQ(kp_option("earlycon", nullptr), 0); // bare option: the tree's stdout-path
	EXPECT_EQ(list(), "pl11");

	// Options after the address: 32-bit registers, speed and option text.
	EXPECT_EQ(kp_unregister_early(), 0);
	std::string opt32 = "pl011,mmio32,0x9000000,115200n8 rest";
	ASSERT_EQ(kp_setup_earlycon(opt32.data()), 0);
	ASSERT_EQ(kp_early_info(name, &index, &flags, &iotype, &mapbase, &baud, options), 0);
	EXPECT_EQ(iotype, IOTYPE_MEM32);
	EXPECT_EQ(baud, 115200u);
	EXPECT_STREQ(options, "115200n8");
	size_t mark = uart.line().size();
	printk("\0016x\n");
	EXPECT_EQ(uart.line().substr(mark), "x\r\n");
	EXPECT_EQ(uart.dr_width, 4);
	EXPECT_NE(uart.line().find("earlycon: pl11 at MMIO32 0x0000000009000000 (options '115200n8')"),
		  std::string::npos);

	host_mmio_detach(&uart);
	EXPECT_EQ(kp_unregister_early(), 0);
}

TEST_F(EarlyconTest, DeviceTreeEarlyConsole)
{
	pl011_model uart;
	host_mmio_attach(0x1c090000, 0x1000, &uart);
	kp_console_make(0, "cap", 0, 0, false, 1, -2);
	kp_register(0);

	// Untranslatable address and unsupported register width are refused.
	kp_dt_set(~0ULL);
	EXPECT_EQ(kp_of_setup_earlycon("arm,pl011", nullptr), -6); // -ENXIO
	EXPECT_NE(console_out(0).find("earlycon: [pl011] bad address\n"), std::string::npos);
	kp_dt_set(0x1c090000);
	kp_dt_prop_set("reg-io-width", 3);
	EXPECT_EQ(kp_of_setup_earlycon("arm,pl011", nullptr), -22);
	EXPECT_NE(console_out(0).find("earlycon: [pl011] unsupported reg-io-width\n"),
		  std::string::npos);
	EXPECT_EQ(kp_unregister(0), 0);

	// The tree's node: 32-bit registers, its speed, then the path's options.
	kp_dt_set(0x1c090000);
	kp_dt_prop_set("reg-io-width", 4);
	kp_dt_prop_set("current-speed", 38400);
	kp_dt_prop_set("clock-frequency", 24000000);
	ASSERT_EQ(kp_of_setup_earlycon("arm,pl011", "115200n8"), 0);
	char name[32], options[32];
	int index, flags;
	unsigned char iotype;
	uint64_t mapbase;
	unsigned baud;
	ASSERT_EQ(kp_early_info(name, &index, &flags, &iotype, &mapbase, &baud, options), 0);
	EXPECT_EQ(iotype, IOTYPE_MEM32);
	EXPECT_EQ(mapbase, 0x1c090000u);
	EXPECT_EQ(baud, 115200u);
	EXPECT_STREQ(options, "115200n8");
	EXPECT_NE(uart.line().find("earlycon: pl11 at MMIO32 0x000000001c090000 (options '115200n8')\r\n"),
		  std::string::npos);
	EXPECT_EQ(uart.dr_width, 4);

	// "reg-offset" moves the registers within the node's window.
	EXPECT_EQ(kp_unregister_early(), 0);
	host_mmio_detach(&uart);
	pl011_model moved;
	host_mmio_attach(0x1c090100, 0x100, &moved);
	kp_dt_set(0x1c090000);
	kp_dt_prop_set("reg-offset", 0x100);
	ASSERT_EQ(kp_option("earlycon", nullptr), 0); // bare "earlycon": the stdout-path node
	printk("\0016moved\n");
	EXPECT_NE(moved.line().find("moved\r\n"), std::string::npos);

	host_mmio_detach(&moved);
	EXPECT_EQ(kp_unregister_early(), 0);
}
