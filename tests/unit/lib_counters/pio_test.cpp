// Logical PIO ranges (registration, overlaps, the 64 KiB fallback,
// translations both ways, removal waiting for readers), PCI BAR mapping,
// word copies to and from I/O memory, and signature checks.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "counters.h"
#include "host.h"

struct list_head_t {
	list_head_t *next, *prev;
};
struct fwnode_handle {
	const void *ops;
};
struct logic_pio_hwaddr {
	list_head_t list;
	fwnode_handle *fwnode;
	alignas(8) uint64_t hw_start;
	alignas(8) uint64_t io_start;
	alignas(8) uint64_t size;
	unsigned long flags;
	void *hostdata;
	const void *ops;
};
struct resource {
	alignas(8) uint64_t start;
	alignas(8) uint64_t end;
	const char *name;
	unsigned long flags, desc;
	resource *parent, *sibling, *child;
};
struct pci_dev {
	resource res[7];
};

extern "C" {
int logic_pio_register_range(logic_pio_hwaddr *r);
void logic_pio_unregister_range(logic_pio_hwaddr *r);
logic_pio_hwaddr *find_io_range_by_fwnode(fwnode_handle *fwnode);
uint64_t logic_pio_to_hwaddr(unsigned long pio);
unsigned long logic_pio_trans_hwaddr(fwnode_handle *fwnode, uint64_t addr, uint64_t size);
unsigned long logic_pio_trans_cpuaddr(uint64_t addr);

void *pci_iomap_range(pci_dev *dev, int bar, unsigned long offset, unsigned long maxlen);
void *pci_iomap_wc_range(pci_dev *dev, int bar, unsigned long offset, unsigned long maxlen);
void *pci_iomap(pci_dev *dev, int bar, unsigned long maxlen);
void *pci_iomap_wc(pci_dev *dev, int bar, unsigned long maxlen);
void __iowrite32_copy(void *to, const void *from, size_t count);
void __ioread32_copy(void *to, const void *from, size_t count);
void __iowrite64_copy(void *to, const void *from, size_t count);
int check_signature(const volatile void *io_addr, const unsigned char *signature, int length);

// The mapping calls of the architecture, recorded: the last one made.
static std::string last_map;
static uint64_t last_phys, last_len;
static char window[64];
static void *record(const char *kind, uint64_t phys, uint64_t len)
{
	last_map = kind;
	last_phys = phys;
	last_len = len;
	return window;
}
void *ioremap(uint64_t phys, size_t size) { return record("ioremap", phys, size); }
void *ioremap_wc(uint64_t phys, size_t size) { return record("ioremap_wc", phys, size); }
void *ioport_map(unsigned long port, unsigned int nr) { return record("ioport_map", port, nr); }
}

namespace {

constexpr int kEexist = -17, kEfault = -14, kE2big = -7, kEinval = -22;
constexpr unsigned long kNone = ~0UL;

struct PioTest : ::testing::Test {
	fwnode_handle hosts[6];
	std::vector<logic_pio_hwaddr *> registered;
	void SetUp() override { host_log_clear(); }
	void TearDown() override
	{
		// removal waits for a grace period: another thread ends it
		for (auto *r : registered) {
			std::thread t([&] { logic_pio_unregister_range(r); });
			while (host_rcu_pending() == 0)
				std::this_thread::yield();
			host_rcu_grace_period();
			t.join();
			delete r;
		}
	}
	logic_pio_hwaddr *range(int host, uint64_t hw, uint64_t size, unsigned long flags = 1)
	{
		auto *r = new logic_pio_hwaddr{};
		r->fwnode = &hosts[host];
		r->hw_start = hw;
		r->size = size;
		r->flags = flags;
		return r;
	}
	int add(logic_pio_hwaddr *r)
	{
		int ret = logic_pio_register_range(r);
		if (ret == 0)
			registered.push_back(r);
		else
			delete r;
		return ret;
	}
};

TEST_F(PioTest, RegistrationRules)
{
	EXPECT_EQ(logic_pio_register_range(nullptr), kEinval);
	const struct {
		int host;
		uint64_t hw, size;
		unsigned long flags;
		int want;
		uint64_t io_start, final_size;
	} cases[] = {
		{0, 0x3eff0000, 0x10000, 1, 0, 0, 0x10000},
		{1, 0x40000000, 0x10000, 1, 0, 0x10000, 0x10000},
		{1, 0x50000000, 0x10000, 1, kEexist, 0, 0},      // the same host again
		{2, 0x3eff8000, 0x1000, 1, kEfault, 0, 0},       // inside host 0's range
		{2, 0x3efe0000, 0x10000, 1, kEfault, 0, 0},      // its end touches host 0's start
		{2, 0x3efd0000, 0x10000, 1, 0, 0x20000, 0x10000}, // one below: fits
		{3, 0x60000000, 0x100000, 1, 0, 0x30000, 0x10000}, // too big: cut to 64 KiB
		{4, 0x70000000, 0, 1, kEinval, 0, 0},
		{4, 0x70000000, 0x1000, 7, kEinval, 0, 0},        // unknown kind
		{4, 0x0, 0x1000, 0, kE2big, 0, 0},                // indirect: no room after the limit
	};
	for (auto &c : cases) {
		logic_pio_hwaddr *r = range(c.host, c.hw, c.size, c.flags);
		ASSERT_EQ(add(r), c.want) << "host " << c.host << " at " << std::hex << c.hw;
		if (c.want == 0) {
			EXPECT_EQ(r->io_start, c.io_start) << c.host;
			EXPECT_EQ(r->size, c.final_size) << c.host;
			EXPECT_EQ(find_io_range_by_fwnode(&hosts[c.host]), r);
		}
	}
	EXPECT_NE(host_log().find("LOGIC PIO: Requested IO range too big, new size set to 64K\n"),
		  std::string::npos);
	EXPECT_EQ(find_io_range_by_fwnode(&hosts[5]), nullptr);
}

TEST_F(PioTest, SpaceRunsOut)
{
	// fifteen 64 KiB ranges fill 0 to 0xEFFFF; the sixteenth fits exactly,
	// nothing fits after it
	static fwnode_handle many[17];
	for (int i = 0; i < 16; i++) {
		auto *r = new logic_pio_hwaddr{};
		r->fwnode = &many[i];
		r->hw_start = 0x10000000ull * (i + 1);
		r->size = 0x10000;
		r->flags = 1;
		ASSERT_EQ(add(r), 0) << i;
		EXPECT_EQ(r->io_start, 0x10000u * i);
	}
	auto *last = new logic_pio_hwaddr{};
	last->fwnode = &many[16];
	last->hw_start = 0x1000;
	last->size = 0x100;
	last->flags = 1;
	EXPECT_EQ(add(last), kE2big);
}

TEST_F(PioTest, TranslationsBothWays)
{
	ASSERT_EQ(add(range(0, 0x3eff0000, 0x10000)), 0);
	ASSERT_EQ(add(range(1, 0x40000000, 0x8000)), 0);
	const struct {
		uint64_t cpu;
		unsigned long pio;
	} cases[] = {
		{0x3eff0000, 0},          {0x3effffff, 0xffff},   {0x3efeffff, kNone},
		{0x3f000000, kNone},      // one past the first range's end
		{0x40000000, 0x10000},    {0x40007fff, 0x17fff}, {0x40008000, kNone},
	};
	for (auto &c : cases) {
		EXPECT_EQ(logic_pio_trans_cpuaddr(c.cpu), c.pio) << std::hex << c.cpu;
		if (c.pio != kNone)
			EXPECT_EQ(logic_pio_to_hwaddr(c.pio), c.cpu) << std::hex << c.pio;
	}
	EXPECT_NE(host_log().find("LOGIC PIO: addr 0x000000003f000000 not registered in io_range_list\n"),
		  std::string::npos)
		<< host_log();

	EXPECT_EQ(logic_pio_to_hwaddr(0x18000), ~0ull);
	EXPECT_NE(host_log().find("LOGIC PIO: PIO entry token 0x18000 invalid\n"), std::string::npos);

	// the host-address translation is for indirect hosts only
	EXPECT_EQ(logic_pio_trans_hwaddr(&hosts[0], 0x3eff0010, 4), kNone);
	EXPECT_EQ(logic_pio_trans_hwaddr(&hosts[5], 0x10, 4), kNone);
	EXPECT_NE(host_log().find("LOGIC PIO: IO range not found or invalid\n"), std::string::npos);
}

TEST_F(PioTest, RemovalWaitsForTheGracePeriod)
{
	logic_pio_hwaddr *r = range(0, 0x1000, 0x100);
	ASSERT_EQ(logic_pio_register_range(r), 0);
	std::atomic<bool> done{false};
	std::thread t([&] {
		logic_pio_unregister_range(r);
		done = true;
	});
	while (host_rcu_pending() == 0)
		std::this_thread::yield();
	EXPECT_EQ(find_io_range_by_fwnode(&hosts[0]), nullptr) << "gone for new readers at once";
	EXPECT_FALSE(done);
	host_rcu_grace_period();
	t.join();
	EXPECT_TRUE(done);
	delete r;
	// the host may register again, from logical port 0
	logic_pio_hwaddr *again = range(0, 0x2000, 0x100);
	ASSERT_EQ(add(again), 0);
	EXPECT_EQ(again->io_start, 0u);
}

constexpr unsigned long kIo = 0x100, kMem = 0x200;

TEST(PciIomap, BarWindows)
{
	pci_dev dev{};
	dev.res[0] = {0x1000, 0x10ff, nullptr, kIo};
	dev.res[1] = {0x80000000, 0x8000ffff, nullptr, kMem};
	dev.res[2] = {0, 0xfff, nullptr, kMem}; // start 0: unset
	dev.res[3] = {0x90000000, 0x90000fff, nullptr, 0}; // neither kind
	const struct {
		bool wc;
		int bar;
		unsigned long offset, maxlen;
		const char *map;
		uint64_t phys, len;
	} cases[] = {
		{false, 0, 0, 0, "ioport_map", 0x1000, 0x100},
		{false, 0, 0x10, 0x20, "ioport_map", 0x1010, 0x20},
		{false, 1, 0, 0, "ioremap", 0x80000000, 0x10000}, // maxlen 0: the whole BAR
		{false, 1, 0x8000, 0x100000, "ioremap", 0x80008000, 0x8000},
		{false, 1, 0x10000, 0, nullptr, 0, 0},            // offset at the end
		{false, 2, 0, 0, nullptr, 0, 0},
		{false, 3, 0, 0, nullptr, 0, 0},
		{true, 1, 0x100, 0x10, "ioremap_wc", 0x80000100, 0x10},
		{true, 0, 0, 0, nullptr, 0, 0},                   // no write-combining ports
		{true, 2, 0, 0, nullptr, 0, 0},
	};
	for (auto &c : cases) {
		last_map.clear();
		void *p = c.wc ? pci_iomap_wc_range(&dev, c.bar, c.offset, c.maxlen)
			       : pci_iomap_range(&dev, c.bar, c.offset, c.maxlen);
		if (!c.map) {
			EXPECT_EQ(p, nullptr) << c.bar << " +" << c.offset;
			EXPECT_EQ(last_map, "") << c.bar;
			continue;
		}
		EXPECT_EQ(p, (void *)window);
		EXPECT_EQ(last_map, c.map) << c.bar;
		EXPECT_EQ(last_phys, c.phys) << c.bar;
		EXPECT_EQ(last_len, c.len) << c.bar;
	}
	EXPECT_EQ(pci_iomap(&dev, 1, 0x40), (void *)window);
	EXPECT_EQ(last_len, 0x40u);
	EXPECT_EQ(pci_iomap_wc(&dev, 0, 0), nullptr);
}

TEST(IoCopy, WordsAndSignatures)
{
	uint32_t src[5] = {1, 2, 3, 4, 5}, io[5] = {0}, back[5] = {0};
	__iowrite32_copy(io, src, 3);
	EXPECT_EQ(std::vector<uint32_t>(io, io + 5), (std::vector<uint32_t>{1, 2, 3, 0, 0}));
	__iowrite64_copy(io, src, 2); // four words
	EXPECT_EQ(std::vector<uint32_t>(io, io + 5), (std::vector<uint32_t>{1, 2, 3, 4, 0}));
	__ioread32_copy(back, io, 4);
	EXPECT_EQ(std::vector<uint32_t>(back, back + 5), (std::vector<uint32_t>{1, 2, 3, 4, 0}));

	const unsigned char rom[] = {0x55, 0xaa, 0x10, 0x20};
	const struct {
		const char *sig;
		int len, want;
	} cases[] = {{"\x55\xaa", 2, 1}, {"\x55\xab", 2, 0}, {"\x54", 1, 0}, {"", 0, 1},
		     {"\x55\xaa\x10\x20", 4, 1}, {"\x55\xaa\x10\x21", 4, 0}};
	for (auto &c : cases)
		EXPECT_EQ(check_signature(rom, (const unsigned char *)c.sig, c.len), c.want) << c.len;
}

} // namespace
