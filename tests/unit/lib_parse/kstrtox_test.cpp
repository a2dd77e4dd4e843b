// Strict and lenient number parsers.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>

#include "lib_parse.h"

namespace {

struct ull_case {
	const char *s;
	unsigned base;
	int want;
	unsigned long long value;
};

TEST(Kstrtoull, Table)
{
	const ull_case cases[] = {
		{"0", 0, 0, 0},
		{"0x10", 0, 0, 16},
		{"0X1f", 0, 0, 31},
		{"0x10", 16, 0, 16},
		{"10", 16, 0, 16},
		{"0x10", 10, -EINVAL, 0},
		{"010", 0, 0, 8},
		{"010", 10, 0, 10},
		{"08", 0, -EINVAL, 0}, // octal by prefix: 8 is junk
		{"0x", 0, -EINVAL, 0}, // "0" then junk 'x'
		{"0x", 16, -EINVAL, 0}, // prefix skipped, no digits
		{"+7", 10, 0, 7},
		{"++7", 10, -EINVAL, 0},
		{"-7", 10, -EINVAL, 0},
		{"", 10, -EINVAL, 0},
		{"\n", 10, -EINVAL, 0},
		{"42\n", 10, 0, 42},
		{"42\n\n", 10, -EINVAL, 0},
		{"42 ", 10, -EINVAL, 0},
		{" 42", 10, -EINVAL, 0},
		{"101", 2, 0, 5},
		{"z", 36, -EINVAL, 0}, // only digits 0-9a-f exist
		{"18446744073709551615", 10, 0, ULLONG_MAX},
		{"18446744073709551616", 10, -ERANGE, 0},
		{"ffffffffffffffff", 16, 0, ULLONG_MAX},
		{"10000000000000000", 16, -ERANGE, 0},
		{"01777777777777777777777", 0, 0, ULLONG_MAX},
		{"02000000000000000000000", 0, -ERANGE, 0},
		{"99999999999999999999999x", 10, -ERANGE, 0}, // overflow wins over junk
	};
	for (const auto &c : cases) {
		unsigned long long v = 0xdeadbeef;
		EXPECT_EQ(kstrtoull(c.s, c.base, &v), c.want) << '"' << c.s << "\" base " << c.base;
		EXPECT_EQ(v, c.want ? 0xdeadbeefULL : c.value) << '"' << c.s << '"';
	}
}

TEST(Kstrtoll, SignsAndLimits)
{
	const struct {
		const char *s;
		int want;
		long long value;
	} cases[] = {
		{"-9223372036854775808", 0, LLONG_MIN},
		{"9223372036854775808", -ERANGE, 0},
		{"9223372036854775807", 0, LLONG_MAX},
		{"-9223372036854775809", -ERANGE, 0},
		{"-18446744073709551615", -ERANGE, 0},
		{"-0", 0, 0},
		{"+5", 0, 5},
		{"-+5", -EINVAL, 0},
		{"+-5", -EINVAL, 0},
		{"-", -EINVAL, 0},
		{"+", -EINVAL, 0},
		{"--1", -EINVAL, 0},
		{"-0x10", 0, -16},
	};
	for (const auto &c : cases) {
		long long v = 77;
		EXPECT_EQ(kstrtoll(c.s, 0, &v), c.want) << c.s;
		EXPECT_EQ(v, c.want ? 77 : c.value) << c.s;
	}
}

template <typename T, typename F> void expect_narrow(F parse, const char *s, int want, T value)
{
	T v = (T)99;
	EXPECT_EQ(parse(s, 10, &v), want) << s;
	EXPECT_EQ(v, want ? (T)99 : value) << s;
}

TEST(KstrtoNarrow, RangeOfEachType)
{
	expect_narrow<unsigned char>(kstrtou8, "255", 0, 255);
	expect_narrow<unsigned char>(kstrtou8, "256", -ERANGE, 0);
	expect_narrow<unsigned char>(kstrtou8, "-1", -EINVAL, 0);
	expect_narrow<signed char>(kstrtos8, "-128", 0, -128);
	expect_narrow<signed char>(kstrtos8, "-129", -ERANGE, 0);
	expect_narrow<signed char>(kstrtos8, "127", 0, 127);
	expect_narrow<signed char>(kstrtos8, "128", -ERANGE, 0);
	expect_narrow<unsigned short>(kstrtou16, "65535", 0, 65535);
	expect_narrow<unsigned short>(kstrtou16, "65536", -ERANGE, 0);
	expect_narrow<short>(kstrtos16, "-32768", 0, -32768);
	expect_narrow<short>(kstrtos16, "32768", -ERANGE, 0);
	expect_narrow<unsigned int>(kstrtouint, "4294967295", 0, UINT_MAX);
	expect_narrow<unsigned int>(kstrtouint, "4294967296", -ERANGE, 0);
	expect_narrow<int>(kstrtoint, "-2147483648", 0, INT_MIN);
	expect_narrow<int>(kstrtoint, "2147483648", -ERANGE, 0);
	expect_narrow<int>(kstrtoint, "42\n", 0, 42);
	expect_narrow<int>(kstrtoint, "42\n\n", -EINVAL, 0);
	expect_narrow<int>(kstrtoint, "", -EINVAL, 0);
	expect_narrow<unsigned long>(_kstrtoul, "4294967296", -ERANGE, 0);
	expect_narrow<long>(_kstrtol, "-2147483648", 0, LONG_MIN);
	expect_narrow<long>(_kstrtol, "-2147483649", -ERANGE, 0);
}

TEST(Kstrtoint, BaseDetection)
{
	unsigned int v = 0;
	EXPECT_EQ(kstrtouint("0x10", 0, &v), 0);
	EXPECT_EQ(v, 16u);
	EXPECT_EQ(kstrtouint("0x10", 16, &v), 0);
	EXPECT_EQ(v, 16u);
	EXPECT_EQ(kstrtouint("010", 0, &v), 0);
	EXPECT_EQ(v, 8u);
	v = 5;
	EXPECT_EQ(kstrtouint("0x10", 10, &v), -EINVAL);
	EXPECT_EQ(v, 5u);
}

TEST(Kstrtobool, Words)
{
	const struct {
		const char *s;
		int want;
		bool value;
	} cases[] = {
		{"1", 0, true},    {"y", 0, true},     {"Y", 0, true},   {"yes-and-more", 0, true},
		{"0", 0, false},   {"n", 0, false},    {"N", 0, false},  {"on", 0, true},
		{"ON", 0, true},   {"oN", 0, true},    {"On", 0, true},  {"off", 0, false},
		{"OF", 0, false},  {"o", -EINVAL, 0},  {"ox", -EINVAL, 0}, {"", -EINVAL, 0},
		{"true", -EINVAL, 0}, {"2", -EINVAL, 0},
	};
	for (const auto &c : cases) {
		bool v = !c.value;
		bool before = v;
		EXPECT_EQ(kstrtobool(c.s, &v), c.want) << c.s;
		EXPECT_EQ(v, c.want ? before : c.value) << c.s;
	}
	bool v = true;
	EXPECT_EQ(kstrtobool(nullptr, &v), -EINVAL);
	EXPECT_TRUE(v);
}

TEST(ParseInteger, RadixFixupAndOverflowFlag)
{
	const struct {
		const char *s;
		unsigned base_in, base_out;
		int skipped;
	} fix[] = {
		{"0x1", 0, 16, 2}, {"0X1", 0, 16, 2}, {"0xg", 0, 8, 0}, {"0", 0, 8, 0},
		{"12", 0, 10, 0},  {"0xg", 16, 16, 2}, {"0x1", 10, 10, 0}, {"0x1", 8, 8, 0},
	};
	for (const auto &f : fix) {
		unsigned base = f.base_in;
		EXPECT_EQ(_parse_integer_fixup_radix(f.s, &base) - f.s, f.skipped) << f.s;
		EXPECT_EQ(base, f.base_out) << f.s;
	}

	unsigned long long r;
	EXPECT_EQ(_parse_integer("123abc", 10, &r), 3u);
	EXPECT_EQ(r, 123u);
	EXPECT_EQ(_parse_integer("fFz", 16, &r), 2u);
	EXPECT_EQ(r, 255u);
	unsigned rv = _parse_integer("18446744073709551616", 10, &r);
	EXPECT_EQ(rv, 20u | 0x80000000u);
	EXPECT_EQ(r, 0u); // wrapped modulo 2^64
	EXPECT_EQ(_parse_integer_limit("12345", 10, &r, 3), 3u);
	EXPECT_EQ(r, 123u);
}

TEST(SimpleStrto, StopsAndWraps)
{
	char *end;
	const char *s = "12abc";
	EXPECT_EQ(simple_strtoul(s, &end, 10), 12u);
	EXPECT_EQ(end, s + 2);

	s = "0x";
	EXPECT_EQ(simple_strtoul(s, &end, 0), 0u);
	EXPECT_EQ(end, s + 1); // at the 'x'

	s = "0xzz";
	EXPECT_EQ(simple_strtoul(s, &end, 16), 0u);
	EXPECT_EQ(end, s + 2); // after the prefix

	s = "0x1f!";
	EXPECT_EQ(simple_strtoull(s, &end, 0), 31u);
	EXPECT_EQ(*end, '!');

	s = "-17 ";
	EXPECT_EQ(simple_strtol(s, &end, 0), -17);
	EXPECT_EQ(*end, ' ');
	EXPECT_EQ(simple_strtoll("-0x10", nullptr, 0), -16);
	EXPECT_EQ(simple_strtol("+5", &end, 10), 0); // no '+'
	EXPECT_EQ(*end, '+');
	// A lone sign converts nothing: the end stays at the '-'.
	s = "-x";
	EXPECT_EQ(simple_strtol(s, &end, 0), 0);
	EXPECT_EQ(end, s);
	EXPECT_EQ(simple_strtoll(s, &end, 10), 0);
	EXPECT_EQ(end, s);
	s = "-0x";
	EXPECT_EQ(simple_strtol(s, &end, 16), 0);
	EXPECT_EQ(end, s + 3); // after the prefix, as unsigned

	// Overflow wraps modulo 2^64; the 32-bit forms keep the low half.
	EXPECT_EQ(simple_strtoull("18446744073709551617", nullptr, 10), 1u);
	EXPECT_EQ(simple_strtoul("4294967297", nullptr, 10), 1u);
	EXPECT_EQ(simple_strtoul("abc", nullptr, 10), 0u);
}

TEST(SimpleStrto, FieldWidth)
{
	char *end;
	const char *s = "0x1234";
	EXPECT_EQ(simple_strntoull(s, &end, 0, 4), 0x12u);
	EXPECT_EQ(end, s + 4);
	EXPECT_EQ(simple_strntoull(s, &end, 0, 2), 0u); // the prefix alone fills it
	EXPECT_EQ(end, s + 2);
	EXPECT_EQ(simple_strntoull(s, &end, 0, 1), 0u);
	EXPECT_EQ(end, s + 1);
	EXPECT_EQ(simple_strntoull("98765", &end, 10, 3), 987u);
}

// User-space copies: the buffer is test memory, with an optional unmapped
// range (tests/host/doubles/uaccess.cpp).
extern "C" void host_user_fault_range(const void *start, size_t len);
extern "C" void host_user_fault_clear();

TEST(KstrtoFromUser, CopiesBoundedPrefix)
{
	int v = 3;
	EXPECT_EQ(kstrtoint_from_user("42\n", 3, 10, &v), 0);
	EXPECT_EQ(v, 42);
	// Only count bytes are read: the rest of the buffer is not part of it.
	EXPECT_EQ(kstrtoint_from_user("42junk", 2, 10, &v), 0);
	EXPECT_EQ(v, 42);

	unsigned long long u;
	const char *max64 = "18446744073709551615\n";
	EXPECT_EQ(kstrtoull_from_user(max64, strlen(max64), 10, &u), 0);
	EXPECT_EQ(u, ULLONG_MAX);

	// 34 bytes: one sign, 32 binary digits and a newline is the longest.
	char bin[64];
	memset(bin, '0', sizeof(bin));
	bin[0] = '-';
	bin[32] = '1';
	bin[33] = '\n';
	EXPECT_EQ(kstrtoint_from_user(bin, 34, 2, &v), 0);
	EXPECT_EQ(v, -1);
}

TEST(KstrtoFromUser, LongWriteIsNotJudgedByItsPrefix)
{
	// 40 characters: 33 zeros, a one, then junk beyond the 34-byte limit.
	char text[] = "000000000000000000000000000000000" "1junk!";
	int v = 9;
	EXPECT_EQ(kstrtoint_from_user(text, strlen(text), 10, &v), -EINVAL);
	EXPECT_EQ(v, 9);
	// A write padded with NULs ends within the limit and is fine.
	char padded[100] = "17\n";
	EXPECT_EQ(kstrtoint_from_user(padded, sizeof(padded), 10, &v), 0);
	EXPECT_EQ(v, 17);

	u8 b = 1;
	EXPECT_EQ(kstrtou8_from_user("00000000012", 11, 10, &b), -EINVAL);
	EXPECT_EQ(b, 1);
}

TEST(KstrtoFromUser, BoolReadsThreeBytes)
{
	bool b = false;
	const char *s = "yes-and-more";
	EXPECT_EQ(kstrtobool_from_user(s, strlen(s), &b), 0); // as kstrtobool(s)
	EXPECT_TRUE(b);
	EXPECT_EQ(kstrtobool_from_user("off", 3, &b), 0);
	EXPECT_FALSE(b);
	EXPECT_EQ(kstrtobool_from_user("o", 1, &b), -EINVAL);
}

TEST(KstrtoFromUser, FaultGivesEfault)
{
	char buf[8] = "123";
	host_user_fault_range(buf + 1, 1);
	int v = 5;
	EXPECT_EQ(kstrtoint_from_user(buf, 3, 10, &v), -EFAULT);
	EXPECT_EQ(v, 5);
	bool b = false;
	EXPECT_EQ(kstrtobool_from_user(buf + 1, 1, &b), -EFAULT);
	host_user_fault_clear();
	EXPECT_EQ(kstrtoint_from_user(buf, 3, 10, &v), 0);
	EXPECT_EQ(v, 123);
}

} // namespace
