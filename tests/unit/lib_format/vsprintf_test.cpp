// The formatting engine: exact text and length per conversion.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>

#include "host.h"
#include "kfmt.h"

// Formats with the kernel's vsnprintf into size bytes and checks the stored
// text (which must be terminated within size) and the returned length.
#define EXPECT_FMT(size_, text_, ret_, ...)                      \
	do {                                                         \
		Formatted f_ = kfmt(size_, __VA_ARGS__);                 \
		EXPECT_EQ(f_.ret, ret_) << "format " << #__VA_ARGS__;    \
		if (size_)                                               \
			EXPECT_EQ(f_.text, text_) << "format " << #__VA_ARGS__; \
	} while (0)

TEST(Vsnprintf, SizeAndTruncation)
{
	char buf[8];

	memset(buf, 'x', sizeof(buf));
	EXPECT_EQ(norva_snprintf(buf, 0, "hello"), 5);
	EXPECT_EQ(buf[0], 'x');
	EXPECT_EQ(norva_snprintf(buf, 1, "hello"), 5);
	EXPECT_EQ(buf[0], '\0');
	EXPECT_EQ(buf[1], 'x');
	// Measuring with no buffer at all.
	EXPECT_EQ(norva_snprintf(nullptr, 0, "%s-%d", "abc", 12345), 9);
	EXPECT_FMT(4, "hel", 5, "hello");
	EXPECT_FMT(6, "hello", 5, "hello");
	EXPECT_FMT(4, "a12", 8, "a%sb", "123456");
	EXPECT_FMT(3, "  ", 10, "%10d", 5);
	// A right-aligned string cut by the buffer keeps its leading blanks.
	EXPECT_FMT(5, "    ", 6, "%6s", "ab");
	EXPECT_FMT(6, "   ab", 6, "%6s", "abc");
	EXPECT_FMT(512, "    ab", 6, "%6s", "ab");

	// Nothing is stored beyond size, whatever the text.
	char big[32];
	memset(big, '#', sizeof(big));
	norva_snprintf(big, 7, "%s|%d|%x|%c%%", "string", -12345, 0xabc, 'z');
	EXPECT_STREQ(big, "string");
	for (size_t i = 7; i < sizeof(big); i++)
		EXPECT_EQ(big[i], '#');
}

TEST(Vsnprintf, CounterpartsReportStoredLength)
{
	char buf[8];

	EXPECT_EQ(scnprintf(buf, sizeof(buf), "%s", "abc"), 3);
	EXPECT_EQ(scnprintf(buf, sizeof(buf), "%s", "abcdefghij"), 7);
	EXPECT_EQ(scnprintf(buf, 0, "%s", "abc"), 0);
	EXPECT_EQ(scnprintf(buf, 1, "%s", "abc"), 0);
	char big[64];
	EXPECT_EQ(norva_sprintf(big, "%d-%s", 42, "x"), 4);
	EXPECT_STREQ(big, "42-x");
}

TEST(Vsnprintf, CharsStringsAndNull)
{
	EXPECT_FMT(512, "x    ", 5, "%-5c", 'x');
	EXPECT_FMT(512, "    x", 5, "%5c", 'x');
	EXPECT_FMT(512, "\xe9", 1, "%c", 0x1e9);
	EXPECT_FMT(512, "(null)", 6, "%s", (char *)nullptr);
	EXPECT_FMT(512, "(nu", 3, "%.3s", (char *)nullptr);
	EXPECT_FMT(512, "(null)", 6, "%s", (char *)4095);
	EXPECT_FMT(512, "", 0, "%.*s", -1, "abc");
	EXPECT_FMT(512, "abc", 3, "%.s", "abc");
	EXPECT_FMT(512, "ab", 2, "%.2s", "abc");
	EXPECT_FMT(512, "ab   |", 6, "%-5s|", "ab");
	EXPECT_FMT(512, "   ab", 5, "%05s", "ab"); // no zero padding for strings
	EXPECT_FMT(512, "%", 1, "%%");
	EXPECT_FMT(512, "a%b", 3, "a%%b");
}

TEST(Vsnprintf, IntegerFlagsWidthAndPrecision)
{
	EXPECT_FMT(512, "0x0", 3, "%#x", 0);
	EXPECT_FMT(512, "0", 1, "%#o", 0);
	EXPECT_FMT(512, "010", 3, "%#o", 8);
	EXPECT_FMT(512, "12", 2, "%#d", 12);
	EXPECT_FMT(512, "0XAB", 4, "%#X", 0xab);
	EXPECT_FMT(512, "0x00ab", 6, "%#06x", 0xab);
	EXPECT_FMT(512, "-0000042", 8, "%08d", -42);
	EXPECT_FMT(512, "-42     ", 8, "%-08d", -42);
	EXPECT_FMT(512, "+5", 2, "%+d", 5);
	EXPECT_FMT(512, " 5", 2, "% d", 5);
	EXPECT_FMT(512, "+0", 2, "%+d", 0);
	EXPECT_FMT(512, "0", 1, "%.0d", 0);
	EXPECT_FMT(512, "007", 3, "%.3d", 7);
	EXPECT_FMT(512, "100", 3, "%2d", 100);
	EXPECT_FMT(512, "   -007", 7, "%7.3d", -7);
	EXPECT_FMT(512, "5     |", 7, "%*d|", -6, 5);
	EXPECT_FMT(512, "     5", 6, "%*d", 6, 5);
	EXPECT_FMT(512, "00005", 5, "%.*d", 5, 5);
	EXPECT_FMT(512, "5", 1, "%.*d", -3, 5);
	EXPECT_FMT(512, "4294967295", 10, "%u", -1);
	EXPECT_FMT(512, "37777777777", 11, "%o", -1);
	EXPECT_FMT(512, "ffffffff FFFFFFFF", 17, "%x %X", -1, -1);
	EXPECT_FMT(512, "-2147483648", 11, "%d", INT_MIN);
	EXPECT_FMT(512, "-2147483648", 11, "%i", INT_MIN);
}

TEST(Vsnprintf, QualifiersOnA32BitLong)
{
	static_assert(sizeof(long) == 4, "long is 32 bits in this build");
	EXPECT_FMT(512, "-1", 2, "%hhd", 255);
	EXPECT_FMT(512, "0", 1, "%hhu", 256);
	EXPECT_FMT(512, "ff", 2, "%hhx", -1);
	EXPECT_FMT(512, "-1", 2, "%hd", 65535);
	EXPECT_FMT(512, "65535", 5, "%hu", -1);
	EXPECT_FMT(512, "-1", 2, "%ld", -1L);
	EXPECT_FMT(512, "4294967295", 10, "%lu", -1L);
	EXPECT_FMT(512, "-1", 2, "%zd", (ssize_t)-1);
	EXPECT_FMT(512, "4294967295", 10, "%zu", (size_t)-1);
	EXPECT_FMT(512, "-4", 2, "%td", (ptrdiff_t)-4);
	EXPECT_FMT(512, "-1", 2, "%lld", -1LL);
	EXPECT_FMT(512, "-1", 2, "%Ld", -1LL);
	EXPECT_FMT(512, "18446744073709551615", 20, "%llu", ~0ULL);
	EXPECT_FMT(512, "-9223372036854775808", 20, "%lld", LLONG_MIN);
	EXPECT_FMT(512, "ffffffffffffffff", 16, "%llx", ~0ULL);
	EXPECT_FMT(512, "1777777777777777777777", 22, "%llo", ~0ULL);
	// A 64-bit argument after a 32-bit one is taken from its aligned slot.
	EXPECT_FMT(512, "7 123456789012 8", 16, "%d %llu %d", 7, 123456789012ULL, 8);
}

// Decimal conversion without division agrees with the host's on values
// around every power of ten and on pseudo-random 64-bit values.
TEST(Vsnprintf, DecimalConversionIsExact)
{
	std::vector<unsigned long long> values = {0, 9, 10, 99, 100, 9999, 10000, 99999999, 100000000,
						  100000001, 4294967295ULL, 4294967296ULL, ~0ULL};
	unsigned long long p = 1;
	for (int i = 0; i < 20; i++, p *= 10) {
		values.push_back(p - 1);
		values.push_back(p);
		values.push_back(p + 1);
	}
	unsigned long long x = 0x9e3779b97f4a7c15ULL;
	for (int i = 0; i < 20000; i++) {
		x ^= x << 13;
		x ^= x >> 7;
		x ^= x << 17;
		values.push_back(x >> (i % 64));
	}
	for (unsigned long long v : values) {
		char ref[32];
		snprintf(ref, sizeof(ref), "%llu", v);
		ASSERT_EQ(KF("%llu", v), ref) << v;
	}
	EXPECT_EQ(KF("%llu", 100000000ULL), "100000000");
}

TEST(Vsnprintf, NumToStr)
{
	char buf[32];

	memset(buf, 'x', sizeof(buf));
	EXPECT_EQ(num_to_str(buf, sizeof(buf), 0, 0), 1);
	EXPECT_EQ(buf[0], '0');
	EXPECT_EQ(buf[1], 'x'); // no NUL
	EXPECT_EQ(num_to_str(buf, sizeof(buf), 1234, 6), 6);
	EXPECT_EQ(std::string(buf, 6), "  1234");
	EXPECT_EQ(num_to_str(buf, sizeof(buf), ~0ULL, 0), 20);
	EXPECT_EQ(std::string(buf, 20), "18446744073709551615");
	EXPECT_EQ(num_to_str(buf, 3, 1234, 0), 0);
	EXPECT_EQ(num_to_str(buf, 5, 12, 6), 0);
}

// The refusals: each warns only the first time; an unsupported conversion
// ends the output there.
TEST(Vsnprintf, UnsupportedConversionsAndOversizedFieldsWarnOnce)
{
	host_warnings_clear();
	host_log_clear();
	EXPECT_FMT(512, "ab", 2, "ab%ncd", (int *)nullptr);
	EXPECT_EQ(host_warnings(), 1);
	EXPECT_NE(host_log().find("Please remove unsupported %n in format string\n"),
		  std::string::npos);
	EXPECT_FMT(512, "x", 1, "x%");
	EXPECT_FMT(512, "1 ", 2, "%d %q %d", 1, 2);
	EXPECT_FMT(512, "", 0, "%jd", 1);
	EXPECT_EQ(host_warnings(), 1);

	host_log_clear();
	EXPECT_EQ(kfmt(512, "%*d", 9000000, 1).ret, 8388607);
	EXPECT_EQ(host_warnings(), 2);
	EXPECT_NE(host_log().find("field width 9000000 too large"), std::string::npos);
	EXPECT_EQ(kfmt(512, "%*d|", -9000000, 1).ret, 8388608);
	EXPECT_EQ(host_warnings(), 2);

	host_log_clear();
	EXPECT_EQ(kfmt(512, "%.*d", 40000, 1).ret, 32767);
	EXPECT_EQ(host_warnings(), 3);
	EXPECT_NE(host_log().find("precision 40000 too large"), std::string::npos);
	// A large negative precision clamps to 0 (and warns no more).
	EXPECT_FMT(512, "1", 1, "%.*d", -40000, 1);
	EXPECT_EQ(host_warnings(), 3);

	char buf[4] = "abc";
	EXPECT_EQ(norva_snprintf(buf, (size_t)INT_MAX + 1, "x"), 0);
	EXPECT_EQ(buf[0], 'a');
	EXPECT_EQ(host_warnings(), 4);
	EXPECT_EQ(norva_snprintf(buf, (size_t)INT_MAX + 1, "x"), 0);
	EXPECT_EQ(host_warnings(), 4);
}

// The length of text that would run past the top of memory is counted in
// full; with no room nothing is stored, so any start address will do.
TEST(Vsnprintf, LengthsCountOnPastTheTopOfMemory)
{
	char *top = (char *)(~0UL - 3);
	EXPECT_EQ(norva_snprintf(top, 0, "%s|%*d", "0123456789", 20, 5), 31);
	EXPECT_EQ(norva_snprintf(top, 0, "%-*s.", 100, "x"), 101);
}

TEST(Vsnprintf, WidthsFromTheFormatAreTheirOwnLimit)
{
	// Digits in the format are stored as they are: a precision beyond
	// 16 bits that comes out negative counts as 0.
	EXPECT_FMT(512, "1", 1, "%.65536d", 1);
	EXPECT_EQ(kfmt(512, "%.300d", 1).ret, 300);
}
