// Two-phase formatting: packing arguments, then rendering them.
#include <gtest/gtest.h>

#include <vector>

#include "host.h"
#include "kfmt.h"

void host_kallsyms_add(const char *name, unsigned long addr, unsigned long size, const char *module);

namespace {

// Packs with a buffer of words words, renders into size bytes.
struct Packed {
	std::vector<uint32_t> words;
	int needed;
};

Packed pack(size_t words, const char *fmt, ...)
{
	Packed p{std::vector<uint32_t>(words + 4, 0xdeadbeef), 0};
	va_list ap;
	va_start(ap, fmt);
	p.needed = vbin_printf(p.words.data(), words, fmt, ap);
	va_end(ap);
	return p;
}

std::string render(const Packed &p, const char *fmt, size_t size = 256, int *ret = nullptr)
{
	char buf[256];
	memset(buf, '#', sizeof(buf));
	int r = bstr_printf(buf, size, fmt, p.words.data());
	if (ret)
		*ret = r;
	return size ? std::string(buf) : std::string();
}

} // namespace

// Every conversion renders as vsnprintf renders it directly.
TEST(BinaryPrintf, RoundTripsMatchDirectFormatting)
{
	host_kallsyms_add("bin_sym", 0xc0200000, 0x100, nullptr);
	const unsigned char ip[4] = {192, 168, 1, 20};
	const unsigned char bytes[4] = {0xde, 0xad, 0xbe, 0xef};

#define ROUND_TRIP(fmt, ...)                                                   \
	do {                                                                       \
		Packed p = pack(64, fmt, __VA_ARGS__);                                 \
		int r;                                                                 \
		std::string direct = KF(fmt, __VA_ARGS__);                             \
		EXPECT_EQ(render(p, fmt, 256, &r), direct) << fmt;                     \
		EXPECT_EQ(r, (int)direct.size()) << fmt;                               \
	} while (0)

	ROUND_TRIP("%d %u %x %o", -5, 7u, 0xabcu, 8u);
	ROUND_TRIP("%ld|%lu", -1L, -1L);
	ROUND_TRIP("%hhd %hhu %hd %hu", 255, 256, 65535, -1);
	ROUND_TRIP("%c%c%lld%c", 'a', 'b', -1234567890123LL, 'z');
	ROUND_TRIP("%zd %zu %td", (ssize_t)-3, (size_t)-3, (ptrdiff_t)-9);
	ROUND_TRIP("%llu %c %llx", ~0ULL, 'q', 0x1122334455667788ULL);
	ROUND_TRIP("[%s] [%10s] [%-4s|] [%.2s]", "str", "right", "l", "cut");
	ROUND_TRIP("%s %s", (char *)nullptr, (char *)100);
	ROUND_TRIP("%*d|%-*d|%.*d", 5, 1, 4, 2, 3, 3);
	ROUND_TRIP("%pS %pI4 %px", (void *)0xc0200010, ip, (void *)0x1234);
	ROUND_TRIP("%*ph|%*phN", 4, bytes, 2, bytes);
	ROUND_TRIP("%% %c%%", 'x');
	ROUND_TRIP("%pK|%p", (void *)0x5678, (void *)0x9abc);
#undef ROUND_TRIP
}

TEST(BinaryPrintf, LayoutOfThePackedWords)
{
	// char (1 byte), short (2-aligned), int (4-aligned), 64-bit as two words
	// (4-aligned), then a string with its NUL.
	Packed p = pack(16, "%c%hd%d%lld%s", 'A', 0x1234, 0x55667788, 0x0102030405060708LL, "xy");
	EXPECT_EQ(p.needed, 5);
	const unsigned char *b = (const unsigned char *)p.words.data();
	EXPECT_EQ(b[0], 'A');
	EXPECT_EQ(b[2] | b[3] << 8, 0x1234);
	EXPECT_EQ(p.words[1], 0x55667788u);
	EXPECT_EQ(p.words[2], 0x05060708u);
	EXPECT_EQ(p.words[3], 0x01020304u);
	EXPECT_EQ(std::string((const char *)&p.words[4]), "xy");

	// An error pointer is packed as "(null)".
	Packed e = pack(8, "%s", (char *)-12);
	EXPECT_EQ(std::string((const char *)e.words.data()), "(null)");

	// %pS keeps the 4-byte value; %pI4 the text.
	const unsigned char ip[4] = {10, 1, 2, 3};
	Packed s = pack(8, "%pS", (void *)0xc0000004);
	EXPECT_EQ(s.needed, 1);
	EXPECT_EQ(s.words[0], 0xc0000004u);
	Packed t = pack(8, "%pI4", ip);
	EXPECT_EQ(t.needed, 3);
	EXPECT_EQ(std::string((const char *)t.words.data()), "10.1.2.3");
}

TEST(BinaryPrintf, SmallBuffersStoreOnlyWholeValuesAndReportTheNeed)
{
	Packed full = pack(16, "%d %lld %s %d", 1, 2LL, "abcdef", 3);
	EXPECT_EQ(full.needed, 6);
	for (size_t words = 0; words < 6; words++) {
		Packed p = pack(words, "%d %lld %s %d", 1, 2LL, "abcdef", 3);
		EXPECT_EQ(p.needed, 6) << words;
		for (size_t i = words; i < p.words.size(); i++)
			EXPECT_EQ(p.words[i], 0xdeadbeefu) << words << " " << i;
	}
	// Only the first word fits: the 64-bit value is not split.
	Packed one = pack(2, "%d %lld", 1, 2LL);
	EXPECT_EQ(one.words[0], 1u);
	EXPECT_EQ(one.words[1], 0xdeadbeefu);

	// Pre-formatted text that does not fit still counts in the size.
	const unsigned char ip[4] = {192, 168, 100, 200};
	Packed cut = pack(2, "%pI4", ip);
	EXPECT_EQ(cut.needed, 4);
	EXPECT_EQ(cut.words[2], 0xdeadbeefu);
	Packed none = pack(0, "%pI4", ip);
	EXPECT_EQ(none.needed, 4);
	EXPECT_EQ(none.words[0], 0xdeadbeefu);
}

TEST(BinaryPrintf, RenderingIntoASmallBufferKeepsTheTotal)
{
	const unsigned char ip[4] = {192, 168, 1, 1};
	Packed p = pack(32, "ab%pI4-%d", ip, 42);
	int big, small, zero;
	EXPECT_EQ(render(p, "ab%pI4-%d", 256, &big), "ab192.168.1.1-42");
	EXPECT_EQ(render(p, "ab%pI4-%d", 4, &small), "ab1");
	render(p, "ab%pI4-%d", 0, &zero);
	EXPECT_EQ(big, 16);
	EXPECT_EQ(small, 16);
	EXPECT_EQ(zero, 16);
	// The text after the cut still reads its argument from the right place.
	EXPECT_EQ(render(p, "ab%pI4-%d", 3, &small), "ab");
	EXPECT_EQ(small, 16);
}

// Packing into no room at the top of memory still counts every word.
TEST(BinaryPrintf, PackedLengthCountsOnPastTheTopOfMemory)
{
	uint32_t *top = (uint32_t *)(~0UL - 7);
	Packed low = pack(64, "%s%d%lld", "abcdefgh", 5, 7LL);
	EXPECT_EQ(low.needed, 6);
	EXPECT_EQ(bprintf(top, 0, "%s%d%lld", "abcdefgh", 5, 7LL), low.needed);
}

TEST(BinaryPrintf, OversizedRenderWarnsOnceAndUnsupportedStopsPacking)
{
	Packed p = pack(4, "%d", 1);
	char buf[4] = "xyz";
	host_warnings_clear();
	EXPECT_EQ(bstr_printf(buf, (size_t)INT_MAX + 1, "%d", p.words.data()), 0);
	EXPECT_EQ(buf[0], 'x');
	EXPECT_LE(host_warnings(), 1);

	Packed n = pack(4, "%d%n%d", 7, (int *)nullptr, 9);
	EXPECT_EQ(n.needed, 1);
	EXPECT_EQ(n.words[1], 0xdeadbeefu);
}
