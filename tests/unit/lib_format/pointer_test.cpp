// The %p conversions.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include "host.h"
#include "kfmt.h"

void host_kallsyms_add(const char *name, unsigned long addr, unsigned long size, const char *module);
void host_kptr_context(bool in_interrupt, bool may_see);
void host_random_seeded();
struct clk {
	const char *name;
};
extern "C" const char *__clk_get_name(const struct clk *clk);

namespace {

// The resource layout the conversion reads.
struct alignas(8) resource {
	unsigned long long start, end;
	const char *name;
	unsigned long flags, desc;
	void *parent, *sibling, *child;
};

struct va_format {
	const char *fmt;
	va_list *va;
};

std::string nested(const char *outer, const char *inner, ...)
{
	va_list ap;
	va_start(ap, inner);
	va_format vaf = {inner, &ap};
	std::string s = KF(outer, &vaf);
	va_end(ap);
	return s;
}

} // namespace

TEST(PointerFormat, NullAndRawValues)
{
	EXPECT_EQ(KF("%p", nullptr), "  (null)");
	EXPECT_EQ(KF("%pS|%pI4|%pM", nullptr, nullptr, nullptr), "  (null)|  (null)|  (null)");
	EXPECT_EQ(KF("%-10p|", nullptr), "(null)    |");
	EXPECT_EQ(KF("%px", nullptr), "00000000");
	EXPECT_EQ(KF("%px", (void *)0x1234abcd), "1234abcd");
	EXPECT_EQ(KF("%px", (void *)0xab), "000000ab");
	EXPECT_EQ(KF("%12px|", (void *)0xab), "          ab|");
	unsigned long long features = 0x0807060504030201ULL;
	EXPECT_EQ(KF("%pNF", &features), "0x0807060504030201");
	EXPECT_EQ(KF("%pN", (void *)0xc0de), "0x0000c0de");
	unsigned long long phys = 0x123456789ULL;
	EXPECT_EQ(KF("%pa|%pap|%pad", &phys, &phys, &phys),
		  "0x0000000123456789|0x0000000123456789|0x0000000123456789");
}

TEST(PointerFormat, PlainPointerBeforeTheKeyAndTrailingLetters)
{
	EXPECT_EQ(KF("%p", (void *)0x1000), "(ptrval)");
	EXPECT_EQ(KF("%12p|", (void *)0x1000), "    (ptrval)|");
	// Letters and digits after %p belong to the conversion.
	EXPECT_EQ(KF("%pqz9-x", (void *)0x1000), "(ptrval)-x");
	EXPECT_EQ(KF("%pO|", (void *)0x1000), "(ptrval)|");
	EXPECT_EQ(KF("%pIx|", (void *)0x1000), "(ptrval)|");
	EXPECT_EQ(KF("%pZ|", (void *)0x1000), "(ptrval)|");
}

TEST(PointerFormat, RestrictedPointers)
{
	void *p = (void *)0xc0801234;

	kptr_restrict = 0;
	EXPECT_EQ(KF("%pK", p), KF("%p", p));
	kptr_restrict = 2;
	host_kptr_context(false, true);
	EXPECT_EQ(KF("%pK", p), "00000000");
	EXPECT_EQ(KF("%pK", nullptr), "00000000");
	kptr_restrict = 1;
	host_kptr_context(false, true);
	EXPECT_EQ(KF("%pK", p), "c0801234");
	host_kptr_context(false, false);
	EXPECT_EQ(KF("%pK", p), "00000000");
	host_kptr_context(true, true);
	EXPECT_EQ(KF("%pK", p), "pK-error");
	EXPECT_EQ(KF("%10pK|", p), "  pK-error|");
	kptr_restrict = 0;
	host_kptr_context(false, false);
}

TEST(PointerFormat, Symbols)
{
	host_kallsyms_add("start_kernel", 0xc0100000, 0x200, nullptr);
	host_kallsyms_add("mod_init", 0xbf000000, 0x40, "mymod");
	EXPECT_EQ(KF("%pS", (void *)0xc0100010), "start_kernel+0x10/0x200");
	EXPECT_EQ(KF("%pSR", (void *)0xc0100010), "start_kernel+0x10/0x200");
	EXPECT_EQ(KF("%pF", (void *)0xbf000004), "mod_init+0x4/0x40 [mymod]");
	EXPECT_EQ(KF("%ps", (void *)0xc0100010), "start_kernel");
	EXPECT_EQ(KF("%pf", (void *)0xbf000004), "mod_init [mymod]");
	// A return address just past the end belongs to the caller.
	EXPECT_EQ(KF("%pB", (void *)0xc0100200), "start_kernel+0x200/0x200");
	EXPECT_EQ(KF("%pS", (void *)0xc0100200), "0xc0100200");
	EXPECT_EQ(KF("%30ps|", (void *)0xc0100010), "                  start_kernel|");
}

TEST(PointerFormat, HexBuffers)
{
	const unsigned char bytes[80] = {0x01, 0xab, 0xff, 0x10};
	EXPECT_EQ(KF("%ph", bytes), "01");
	EXPECT_EQ(KF("%*ph", 4, bytes), "01 ab ff 10");
	EXPECT_EQ(KF("%*phC", 3, bytes), "01:ab:ff");
	EXPECT_EQ(KF("%*phD", 3, bytes), "01-ab-ff");
	EXPECT_EQ(KF("%*phN", 3, bytes), "01abff");
	EXPECT_EQ(KF("[%*ph]", 0, bytes), "[]");
	EXPECT_EQ(KF("%*ph", 100, bytes).size(), 64u * 3 - 1);
	EXPECT_EQ(KF("%*ph", 3, (void *)16), "(null)");
}

TEST(PointerFormat, MacAddresses)
{
	const unsigned char mac[6] = {0x00, 0x1b, 0x21, 0xab, 0xcd, 0xef};
	EXPECT_EQ(KF("%pM", mac), "00:1b:21:ab:cd:ef");
	EXPECT_EQ(KF("%pMF", mac), "00-1b-21-ab-cd-ef");
	EXPECT_EQ(KF("%pMR", mac), "ef:cd:ab:21:1b:00");
	EXPECT_EQ(KF("%pm", mac), "001b21abcdef");
	EXPECT_EQ(KF("%pmR", mac), "efcdab211b00");
	EXPECT_EQ(KF("%20pM|", mac), "   00:1b:21:ab:cd:ef|");
	EXPECT_EQ(KF("%.5pM|", mac), "00:1b|");
}

TEST(PointerFormat, Ipv4)
{
	const unsigned char a[4] = {10, 0, 0, 1};
	EXPECT_EQ(KF("%pI4", a), "10.0.0.1");
	EXPECT_EQ(KF("%pi4", a), "010.000.000.001");
	EXPECT_EQ(KF("%pI4h", a), "1.0.0.10");
	EXPECT_EQ(KF("%pI4l", a), "1.0.0.10");
	EXPECT_EQ(KF("%pI4n|%pI4b", a, a), "10.0.0.1|10.0.0.1");
	EXPECT_EQ(KF("%pi4h", a), "001.000.000.010");
	const unsigned char b[4] = {255, 255, 255, 255};
	EXPECT_EQ(KF("%-16pI4|", b), "255.255.255.255 |");
}

TEST(PointerFormat, Ipv6)
{
	auto addr = [](const char *text) {
		static unsigned char buf[16];
		EXPECT_EQ(inet_pton(AF_INET6, text, buf), 1) << text;
		return (const void *)buf;
	};
	struct {
		const char *in, *compressed;
	} cases[] = {
		{"::", "::"},
		{"::1", "::1"},
		{"1::", "1::"},
		{"2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},
		{"2001:db8:0:1:1:1:1:1", "2001:db8:0:1:1:1:1:1"},
		{"fe80::1:2:0:0:0", "fe80:0:0:1:2::"},
		{"::ffff:192.168.1.2", "::ffff:192.168.1.2"},
		{"fe80::5efe:10.0.0.1", "fe80::5efe:10.0.0.1"},
		{"fe80::200:5efe:10.0.0.1", "fe80::200:5efe:10.0.0.1"},
		{"abcd:ef01:2345:6789:abcd:ef01:2345:6789", "abcd:ef01:2345:6789:abcd:ef01:2345:6789"},
		{"1:0:0:2::3", "1:0:0:2::3"},
	};
	for (auto &c : cases)
		EXPECT_EQ(KF("%pI6c", addr(c.in)), c.compressed) << c.in;
	EXPECT_EQ(KF("%pI6", addr("2001:db8::1")), "2001:0db8:0000:0000:0000:0000:0000:0001");
	EXPECT_EQ(KF("%pi6", addr("2001:db8::1")), "20010db8000000000000000000000001");
}

TEST(PointerFormat, SocketAddresses)
{
	sockaddr_in in4 = {};
	in4.sin_family = AF_INET;
	in4.sin_port = htons(8080);
	inet_pton(AF_INET, "192.168.0.1", &in4.sin_addr);
	EXPECT_EQ(KF("%pIS", &in4), "192.168.0.1");
	EXPECT_EQ(KF("%pISp", &in4), "192.168.0.1:8080");
	EXPECT_EQ(KF("%piSp", &in4), "192.168.000.001:8080");
	EXPECT_EQ(KF("%pISh", &in4), "1.0.168.192");

	sockaddr_in6 in6 = {};
	in6.sin6_family = AF_INET6;
	in6.sin6_port = htons(443);
	in6.sin6_flowinfo = htonl(0xf1234567);
	in6.sin6_scope_id = 3;
	inet_pton(AF_INET6, "fe80::1", &in6.sin6_addr);
	EXPECT_EQ(KF("%pISc", &in6), "fe80::1");
	EXPECT_EQ(KF("%pIS", &in6), "fe80:0000:0000:0000:0000:0000:0000:0001");
	EXPECT_EQ(KF("%pISpc", &in6), "[fe80::1]:443");
	EXPECT_EQ(KF("%pISpfsc", &in6), "[fe80::1]:443/19088743%3");
	EXPECT_EQ(KF("%piSs", &in6), "[fe800000000000000000000000000001]%3");
	EXPECT_EQ(KF("%20pISc|", &in6), "             fe80::1|");

	unsigned short other = 1;
	EXPECT_EQ(KF("%pIS", &other), "(invalid address)");
}

TEST(PointerFormat, Uuids)
{
	const unsigned char u[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
				     0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
	EXPECT_EQ(KF("%pU", u), "00112233-4455-6677-8899-aabbccddeeff");
	EXPECT_EQ(KF("%pUb", u), "00112233-4455-6677-8899-aabbccddeeff");
	EXPECT_EQ(KF("%pUB", u), "00112233-4455-6677-8899-AABBCCDDEEFF");
	EXPECT_EQ(KF("%pUl", u), "33221100-5544-7766-8899-aabbccddeeff");
	EXPECT_EQ(KF("%pUL", u), "33221100-5544-7766-8899-AABBCCDDEEFF");
}

TEST(PointerFormat, EscapedBuffers)
{
	const char s[] = "a\tb\x01";
	EXPECT_EQ(KF("%*pE", 4, s), "a\\tb\\001");
	EXPECT_EQ(KF("%*pEh", 4, s), "\\x61\\x09\\x62\\x01");
	EXPECT_EQ(KF("[%*pE]", 0, s), "[]");
	EXPECT_EQ(KF("%pE", s), "a");
	EXPECT_EQ(KF("%*pE", 2, (void *)8), "(null)");
}

TEST(PointerFormat, NestedFormats)
{
	EXPECT_EQ(nested("<%pV>", "%d-%s", 7, "x"), "<7-x>");
	char small[6];
	va_list dummy;
	(void)dummy;
	EXPECT_EQ(nested("[%pV]", "%pV", (void *)nullptr), "[  (null)]");
	// Letters after %pV belong to the conversion; truncation through the
	// nested format keeps the full length.
	EXPECT_EQ(nested("%pVab|", "x"), "x|");
	{
		auto f = [&](const char *inner, ...) {
			va_list ap;
			va_start(ap, inner);
			va_format vaf = {inner, &ap};
			int r = norva_snprintf(small, sizeof(small), "ab%pV-cd", &vaf);
			va_end(ap);
			return r;
		};
		EXPECT_EQ(f("%s", "123456"), 11);
		EXPECT_STREQ(small, "ab123");
	}
}

TEST(PointerFormat, Resources)
{
	resource mem = {0x10000000, 0x1000ffff, "ram", 0x200};
	EXPECT_EQ(KF("%pR", &mem), "[mem 0x10000000-0x1000ffff]");
	resource io = {0x100, 0x1ff, "io", 0x100};
	EXPECT_EQ(KF("%pR", &io), "[io  0x0100-0x01ff]");
	resource irq = {5, 5, "irq", 0x400};
	EXPECT_EQ(KF("%pR", &irq), "[irq 5]");
	resource bus = {0, 0xff, "bus", 0x1000};
	EXPECT_EQ(KF("%pR", &bus), "[bus 00-ff]");
	resource big = {0x100000000ULL, 0x1ffffffffULL, "hi", 0x200 | 0x100000 | 0x2000 | 0x200000 | 0x10000000};
	EXPECT_EQ(KF("%pR", &big), "[mem 0x100000000-0x1ffffffff 64bit pref window disabled]");
	resource unset = {0, 0xfff, "u", 0x200 | 0x20000000};
	EXPECT_EQ(KF("%pR", &unset), "[mem size 0x00001000]");
	EXPECT_EQ(KF("%pr", &unset), "[mem 0x00000000-0x00000fff flags 0x20000200]");
	resource none = {1, 2, "?", 0x20000000};
	EXPECT_EQ(KF("%pR", &none), "[??? 0x00000001-0x00000002 flags 0x20000000]");
	EXPECT_EQ(KF("%.8pR|", &mem), "[mem 0x1|");
}

TEST(PointerFormat, FlagNames)
{
	unsigned int gfp = 0x6000c0;
	EXPECT_EQ(KF("%pGg", &gfp), "GFP_KERNEL");
	gfp |= 0x8000;
	EXPECT_EQ(KF("%pGg", &gfp), "GFP_KERNEL|__GFP_ZERO");
	gfp = 0x6000c0 | 0x4000000;
	EXPECT_EQ(KF("%pGg", &gfp), "GFP_KERNEL|0x4000000");
	gfp = 0;
	EXPECT_EQ(KF("[%pGg]", &gfp), "[]");
	unsigned long page = 0x1 | 0x10 | 0x80000000UL;
	EXPECT_EQ(KF("%pGp", &page), "locked|dirty");
	unsigned long vma = 0x1 | 0x2 | 0x80000000UL;
	EXPECT_EQ(KF("%pGv", &vma), "read|write|mergeable");

	host_warnings_clear();
	host_log_clear();
	EXPECT_EQ(KF("[%pGx]", &vma), "[]");
	EXPECT_EQ(host_warnings(), 1);
	EXPECT_NE(host_log().find("Unsupported flags modifier: x\n"), std::string::npos);
	EXPECT_EQ(KF("[%pGq]", &vma), "[]");
	EXPECT_EQ(host_warnings(), 1);
}

TEST(PointerFormat, Bitmaps)
{
	unsigned long map[3] = {0x3af, 0, 0};
	EXPECT_EQ(KF("%*pbl", 10, map), "0-3,5,7-9");
	EXPECT_EQ(KF("%*pb", 10, map), "3af");
	EXPECT_EQ(KF("%*pb", 32, map), "000003af");
	map[1] = 0x5;
	EXPECT_EQ(KF("%*pb", 36, map), "5,000003af");
	EXPECT_EQ(KF("%*pbl", 36, map), "0-3,5,7-9,32,34");
	unsigned long full[2] = {~0UL, 1};
	EXPECT_EQ(KF("%*pbl", 64, full), "0-32");
	EXPECT_EQ(KF("[%*pbl]", 0, full), "[]");
}

namespace {
// The device-tree layouts the conversion reads.
struct dt_property {
	char *name;
	int length;
	void *value;
	dt_property *next;
};
struct dt_node {
	const char *name, *type;
	uint32_t phandle;
	const char *full_name;
	dt_property *properties, *deadprops;
	dt_node *parent, *child, *sibling;
	unsigned long flags;
	void *data;
};
} // namespace

TEST(PointerFormat, DeviceTreeNodes)
{
	static char compat_name[] = "compatible";
	static char compat[] = "arm,pl011\0arm,primecell";
	dt_property prop = {compat_name, sizeof(compat), compat, nullptr};
	dt_node root = {"", "<NULL>", 0, "", nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr};
	dt_node soc = {"soc", "<NULL>", 0, "soc", nullptr, nullptr, &root, nullptr, nullptr, 0, nullptr};
	dt_node uart = {"uart", "<NULL>", 5, "uart@9000000", &prop, nullptr, &soc, nullptr, nullptr,
			(1UL << 1) | (1UL << 3), nullptr};

	EXPECT_EQ(KF("%pOF", &uart), "/soc/uart@9000000");
	EXPECT_EQ(KF("%pOFf", &uart), "/soc/uart@9000000");
	EXPECT_EQ(KF("%pOF", &root), "/");
	EXPECT_EQ(KF("%pOFn", &uart), "uart");
	EXPECT_EQ(KF("%pOFp", &uart), "5");
	EXPECT_EQ(KF("%pOFP", &uart), "uart@9000000");
	EXPECT_EQ(KF("%pOFP", &root), "/");
	EXPECT_EQ(KF("%pOFF", &uart), "D-P-");
	EXPECT_EQ(KF("%pOFc", &uart), "arm,pl011");
	EXPECT_EQ(KF("%pOFC", &uart), "\"arm,pl011\",\"arm,primecell\"");
	EXPECT_EQ(KF("%pOFc", &soc), "");
	EXPECT_EQ(KF("%pOFnp", &uart), "uart:5");
	EXPECT_EQ(KF("%pOFfnpPFcC", &uart),
		  "/soc/uart@9000000:uart:5:uart@9000000:D-P-:arm,pl011:\"arm,pl011\",\"arm,primecell\"");
	EXPECT_EQ(KF("%pOFz", &uart), "/soc/uart@9000000");
	EXPECT_EQ(KF("%22pOFn|", &uart), "                  uart|");
	EXPECT_EQ(KF("%-6pOFp|", &uart), "5     |");
	EXPECT_EQ(KF("%pOF", (void *)100), "(null)");
}

namespace {
// The block layouts the conversions read.
struct gendisk {
	char disk_name[32];
};
struct hd_struct {
	int partno;
};
struct block_device {
	gendisk *bd_disk;
	hd_struct *bd_part;
};
} // namespace

// Directory entries and files in the kernel's layout (fs_kside.cpp).

TEST(PointerFormat, DentriesAndFiles)
{
	void *root = fmt_dentry(nullptr, "/");
	void *etc = fmt_dentry(root, "etc");
	void *net = fmt_dentry(etc, "net");
	void *conf = fmt_dentry(net, "hosts.cfg");
	EXPECT_EQ(KF("%pd", conf), "hosts.cfg");
	EXPECT_EQ(KF("%pd2", conf), "net/hosts.cfg");
	EXPECT_EQ(KF("%pd3", conf), "etc/net/hosts.cfg");
	EXPECT_EQ(KF("%pd4", conf), "/etc/net/hosts.cfg");
	EXPECT_EQ(KF("%pd2", etc), "/etc");
	EXPECT_EQ(KF("%pd", root), "/");
	EXPECT_EQ(KF("%pd3", root), "/");
	EXPECT_EQ(KF("%.6pd2|", conf), "net/ho|");
	EXPECT_EQ(KF("%12pd|", net), "         net|");
	EXPECT_EQ(KF("%pD2", fmt_file(conf)), "net/hosts.cfg");
}

TEST(PointerFormat, BlockDevices)
{
	gendisk sda = {"sda"}, mmc = {"mmcblk0"};
	hd_struct whole = {0}, part = {2};
	block_device a = {&sda, &whole}, b = {&sda, &part}, c = {&mmc, &part};
	EXPECT_EQ(KF("%pg", &a), "sda");
	EXPECT_EQ(KF("%pg", &b), "sda2");
	EXPECT_EQ(KF("%pg", &c), "mmcblk0p2");
}

TEST(PointerFormat, Clocks)
{
	clk uart = {"uartclk"};
	ASSERT_STREQ(__clk_get_name(&uart), "uartclk"); // the clock double
	EXPECT_EQ(KF("%pC|%pCn|%pCr", &uart, &uart, &uart), "uartclk|uartclk|uartclk");
	EXPECT_EQ(KF("%10pC|", &uart), "   uartclk|");
	EXPECT_EQ(KF("%pC", nullptr), "  (null)");
}

// Runs last in this file: filling the key switches plain %p to the hash
// for the rest of the process.
TEST(PointerFormatKey, HashOnceTheKeyIsFilled)
{
	void *p = (void *)0xc0801234;
	// No processor random source: the key waits for the generator.
	EXPECT_EQ(initialize_ptr_random(), 0);
	EXPECT_EQ(KF("%p", p), "(ptrval)");
	host_random_seeded();
	std::string h = KF("%p", p);
	EXPECT_NE(h, "(ptrval)");
	EXPECT_EQ(h.size(), 8u);
	EXPECT_EQ(h.find_first_not_of("0123456789abcdef"), std::string::npos);
	EXPECT_EQ(KF("%p", p), h); // stable
	EXPECT_NE(KF("%p", (void *)0xc0801238), h);
	EXPECT_NE(h, "c0801234");
	kptr_restrict = 0;
	EXPECT_EQ(KF("%pK", p), h);
}
