// Size strings, escaping, quoting and hexadecimal conversion.
#include <gtest/gtest.h>

#include <cerrno>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "host.h"
#include "lib_parse.h"

// The memory and file-system services the quoting helpers call: a task's
// argument area and a file's path, as the test sets them.
static std::string task_args;
static int cmdline_buflen, path_buflen;
static const char *file_path_result;

extern "C" int get_cmdline(struct task_struct *, char *buffer, int buflen)
{
	cmdline_buflen = buflen;
	int n = std::min((int)task_args.size(), buflen);
	memcpy(buffer, task_args.data(), n);
	return n;
}

extern "C" char *file_path(struct file *, char *buf, int buflen)
{
	path_buflen = buflen;
	if ((uintptr_t)file_path_result >= (uintptr_t)-4095)
		return (char *)file_path_result; // an error pointer
	char *p = buf + buflen - strlen(file_path_result) - 1;
	strcpy(p, file_path_result);
	return p;
}

namespace {

std::string size_string(u64 size, u64 blk, string_size_units units)
{
	char buf[32];
	string_get_size(size, blk, units, buf, sizeof(buf));
	return buf;
}

TEST(StringGetSize, Table)
{
	const struct {
		u64 size, blk;
		string_size_units units;
		const char *want;
	} cases[] = {
		{1000000, 1, STRING_UNITS_10, "1.00 MB"},
		{1000000, 1, STRING_UNITS_2, "977 KiB"},
		{1023, 1, STRING_UNITS_2, "1023 B"},
		{1024, 1, STRING_UNITS_2, "1.00 KiB"},
		{0, 512, STRING_UNITS_2, "0 B"},
		{5, 0, STRING_UNITS_10, "0 B"},
		{999, 1, STRING_UNITS_10, "999 B"},
		{1, 1, STRING_UNITS_10, "1.00 B"}, // two decimals below 10, even for bytes
		{12345, 1, STRING_UNITS_10, "12.3 kB"},
		{123456, 1, STRING_UNITS_10, "123 kB"},
		{9995, 1, STRING_UNITS_10, "10.00 kB"}, // the carry keeps two decimals
		{10481664, 1, STRING_UNITS_2, "10.00 MiB"}, // 9.996 MiB
		{1ULL << 60, 1ULL << 30, STRING_UNITS_2, "1.00 UNK"},
		{1ULL << 40, 1ULL << 40, STRING_UNITS_2, "1.00 YiB"},
		{2048, 512, STRING_UNITS_2, "1.00 MiB"},
		{~0ULL, ~0ULL, STRING_UNITS_10, "340 UNK"},
	};
	for (const auto &c : cases)
		EXPECT_EQ(size_string(c.size, c.blk, c.units), c.want) << c.size << " x " << c.blk;

	char small[5];
	string_get_size(1000000, 1, STRING_UNITS_10, small, sizeof(small));
	EXPECT_STREQ(small, "1.00");
}

std::string unescape(const char *in, unsigned flags, size_t size = 0)
{
	char buf[64];
	strcpy(buf, in);
	int n = string_unescape(buf, buf, size, flags);
	EXPECT_EQ((size_t)n, strlen(buf)) << in;
	return std::string(buf, n);
}

TEST(StringUnescape, Classes)
{
	EXPECT_EQ(unescape("\\101\\x42\\n", UNESCAPE_ANY), "AB\n");
	EXPECT_EQ(unescape("\\8", UNESCAPE_ANY), "\\8");
	EXPECT_EQ(unescape("\\400", UNESCAPE_ANY), std::string("\0400", 2)); // 040 then '0'
	EXPECT_EQ(unescape("\\377", UNESCAPE_ANY), "\377");
	EXPECT_EQ(unescape("\\1234", UNESCAPE_ANY), "S4");
	EXPECT_EQ(unescape("\\x4g", UNESCAPE_ANY), "\004g");
	EXPECT_EQ(unescape("\\xg", UNESCAPE_ANY), "\\xg");
	EXPECT_EQ(unescape("\\\"\\\\\\a\\e", UNESCAPE_ANY), "\"\\\a\033");
	EXPECT_EQ(unescape("\\t\\q", UNESCAPE_ANY), "\t\\q");
	EXPECT_EQ(unescape("a\\", UNESCAPE_ANY), "a\\");
	// Only the enabled classes apply.
	EXPECT_EQ(unescape("\\n\\101", 0x01), "\n\\101");
	EXPECT_EQ(unescape("\\n\\101", 0x02), "\\nA");
	EXPECT_EQ(unescape("\\x41\\\\", 0x08), "\\x41\\");
}

TEST(StringUnescape, BoundedOutput)
{
	// size counts the NUL: 4 bytes hold three characters.
	EXPECT_EQ(unescape("abcdef", UNESCAPE_ANY, 4), "abc");
	EXPECT_EQ(unescape("ab\\n", UNESCAPE_ANY, 3), "ab");
	EXPECT_EQ(unescape("x", UNESCAPE_ANY, 1), "");
	char out[8];
	memset(out, 'Z', sizeof(out));
	char in[] = "\\x41\\x42\\x43\\x44";
	// An escape uses two bytes of the room; with less, a backslash is plain.
	EXPECT_EQ(string_unescape(in, out, 3, UNESCAPE_ANY), 1);
	EXPECT_STREQ(out, "A");
	EXPECT_EQ(out[2], 'Z');
	EXPECT_EQ(string_unescape(in, out, 4, UNESCAPE_ANY), 2);
	EXPECT_STREQ(out, "A\\");
}

std::string escape(const std::string &in, unsigned flags, const char *only = nullptr)
{
	char buf[128];
	int n = string_escape_mem(in.data(), in.size(), buf, sizeof(buf), flags, only);
	return std::string(buf, n);
}

TEST(StringEscapeMem, Classes)
{
	EXPECT_EQ(escape("\x1b", ESCAPE_HEX), "\\x1b");
	EXPECT_EQ(escape("\x1b", ESCAPE_SPECIAL | ESCAPE_HEX), "\\e");
	EXPECT_EQ(escape("\t\n\v\f\r", ESCAPE_SPACE), "\\t\\n\\v\\f\\r");
	EXPECT_EQ(escape(std::string("a\0b", 3), ESCAPE_NULL), "a\\0b");
	EXPECT_EQ(escape("\\\a", ESCAPE_SPECIAL), "\\\\\\a");
	EXPECT_EQ(escape("A\n", ESCAPE_OCTAL), "\\101\\012");
	EXPECT_EQ(escape("A\n", ESCAPE_OCTAL | ESCAPE_HEX), "\\101\\012"); // octal first
	EXPECT_EQ(escape("A\n\x7f", ESCAPE_ANY | ESCAPE_NP), "A\\n\\177");
	EXPECT_EQ(escape("\xa0\xff", ESCAPE_HEX | ESCAPE_NP), "\xa0\xff"); // printable above 0xa0
	EXPECT_EQ(escape("\x80", ESCAPE_HEX | ESCAPE_NP), "\\x80");
	EXPECT_EQ(escape("q", ESCAPE_SPACE), "q"); // no class accepts it
}

TEST(StringEscapeMem, OnlyStringAndBounds)
{
	EXPECT_EQ(escape("a\"b\\c\n", ESCAPE_HEX, "\"\\"), "a\\x22b\\x5cc\n");
	EXPECT_EQ(escape("a\n", ESCAPE_HEX, ""), "\\x61\\x0a"); // empty only: everything
	// The NUL that ends only is not one of its characters.
	EXPECT_EQ(escape(std::string("\0\n", 2), ESCAPE_HEX, "\n"), std::string("\0\\x0a", 5));

	EXPECT_EQ(string_escape_mem("\x01\x02", 2, nullptr, 0, ESCAPE_HEX, nullptr), 8);
	char buf[6];
	memset(buf, 'Z', sizeof(buf));
	EXPECT_EQ(string_escape_mem("\x01\x02", 2, buf, 5, ESCAPE_HEX, nullptr), 8);
	EXPECT_EQ(std::string(buf, 6), "\\x01\\Z"); // stores what fits, no NUL
}

TEST(KstrdupQuotable, EscapesControlAndQuotes)
{
	char *q = kstrdup_quotable("a\tb\"c\\d\x1b" "e\x7f\n", GFP_KERNEL);
	ASSERT_NE(q, nullptr);
	EXPECT_STREQ(q, "a\\x09b\\x22c\\x5cd\\x1be\x7f\\x0a");
	kfree(q);
	EXPECT_EQ(kstrdup_quotable(nullptr, GFP_KERNEL), nullptr);
	host_kmalloc_fail_next(1);
	EXPECT_EQ(kstrdup_quotable("x", GFP_KERNEL), nullptr);
}

std::string take(char *p)
{
	std::string s = p ? p : "(null)";
	kfree(p);
	return s;
}

TEST(KstrdupQuotable, CommandLine)
{
	auto task = (struct task_struct *)0x1000;
	task_args = std::string("prog\0-a\0b\tc\0\0\0", 14);
	EXPECT_EQ(take(kstrdup_quotable_cmdline(task, GFP_KERNEL)), "prog -a b\\x09c");
	EXPECT_EQ(cmdline_buflen, 4095);
	task_args.clear(); // a kernel thread
	EXPECT_EQ(take(kstrdup_quotable_cmdline(task, GFP_KERNEL)), "");
	task_args = std::string(5000, 'x'); // at most 4095 bytes
	EXPECT_EQ(take(kstrdup_quotable_cmdline(task, GFP_KERNEL)), std::string(4095, 'x'));
	host_kmalloc_fail_next(1);
	EXPECT_EQ(kstrdup_quotable_cmdline(task, GFP_KERNEL), nullptr);
}

TEST(KstrdupQuotable, FilePath)
{
	auto file = (struct file *)0x2000;
	file_path_result = "/tmp/a\"b";
	EXPECT_EQ(take(kstrdup_quotable_file(file, GFP_KERNEL)), "/tmp/a\\x22b");
	EXPECT_EQ(path_buflen, 4107);
	file_path_result = (const char *)(uintptr_t)-36; // -ENAMETOOLONG
	EXPECT_EQ(take(kstrdup_quotable_file(file, GFP_KERNEL)), "<too_long>");
	EXPECT_EQ(take(kstrdup_quotable_file(nullptr, GFP_KERNEL)), "<unknown>");
	host_kmalloc_fail_next(1);
	EXPECT_EQ(take(kstrdup_quotable_file(file, GFP_KERNEL)), "<no_memory>");
}

TEST(HexToBin, EveryByte)
{
	for (int c = 0; c < 256; c++) {
		int want = -1;
		if (c >= '0' && c <= '9')
			want = c - '0';
		else if (c >= 'a' && c <= 'f')
			want = c - 'a' + 10;
		else if (c >= 'A' && c <= 'F')
			want = c - 'A' + 10;
		EXPECT_EQ(hex_to_bin((unsigned char)c), want) << c;
	}
}

TEST(Hex2Bin, ConvertsAndStopsAtBadDigit)
{
	u8 out[4] = {0, 0, 0, 0};
	EXPECT_EQ(hex2bin(out, "0aFf7e", 3), 0);
	EXPECT_EQ(out[0], 0x0a);
	EXPECT_EQ(out[1], 0xff);
	EXPECT_EQ(out[2], 0x7e);
	u8 part[2] = {0x11, 0x11};
	EXPECT_EQ(hex2bin(part, "12g4", 2), -EINVAL); // the odd last digit is bad
	EXPECT_EQ(part[0], 0x12);                      // stored before the fault
	EXPECT_EQ(part[1], 0x11);
	EXPECT_EQ(hex2bin(part, "1", 1), -EINVAL); // a NUL is not a digit

	char hex[9] = {};
	const u8 bytes[] = {0xde, 0xad, 0x00, 0x7f};
	EXPECT_EQ(bin2hex(hex, bytes, 4), hex + 8);
	EXPECT_STREQ(hex, "dead007f");
}

std::string dump(const std::string &bytes, int rowsize, int groupsize, bool ascii, size_t linebuflen = 200,
		 int *ret = nullptr)
{
	char line[200];
	memset(line, 'Z', sizeof(line));
	int n = hex_dump_to_buffer(bytes.data(), bytes.size(), rowsize, groupsize, line, linebuflen, ascii);
	if (ret)
		*ret = n;
	else
		EXPECT_EQ((size_t)n, strlen(line));
	EXPECT_NE(memchr(line, '\0', linebuflen), nullptr) << "not terminated";
	return line;
}

TEST(HexDumpToBuffer, Groups)
{
	const std::string b4("\x01\x02\x03\x04", 4);
	EXPECT_EQ(dump(b4, 16, 4, false), "04030201");
	EXPECT_EQ(dump(b4, 16, 3, false), "01 02 03 04");
	EXPECT_EQ(dump(b4, 16, 2, false), "0201 0403");
	EXPECT_EQ(dump(b4, 16, 8, false), "01 02 03 04"); // 8 does not divide 4
	EXPECT_EQ(dump(std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8), 16, 8, false), "0807060504030201");
	EXPECT_EQ(dump("", 16, 1, true), "");
	EXPECT_EQ(dump(std::string(20, 'A'), 16, 1, false),
		  "41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41"); // one row at most
	EXPECT_EQ(dump(std::string(20, 'A'), 7, 1, false).size(), 47u); // rowsize 7 becomes 16
}

TEST(HexDumpToBuffer, AsciiColumn)
{
	// Column 16*2 + 16/1 + 1 = 49; printable ASCII shown, the rest as '.'.
	std::string line = dump(std::string("Hi\x00\x7f\x80~", 6), 16, 1, true);
	EXPECT_EQ(line, "48 69 00 7f 80 7e" + std::string(49 - 17, ' ') + "Hi...~");
	line = dump(std::string("abcd", 4), 32, 4, true); // column 32*2 + 8 + 1 = 73
	EXPECT_EQ(line, "64636261" + std::string(73 - 8, ' ') + "abcd");
}

TEST(HexDumpToBuffer, TooSmallReportsNeededLength)
{
	const std::string b4("\x01\x02\x03\x04", 4);
	int ret;
	EXPECT_EQ(dump(b4, 16, 1, false, 5, &ret), "01 0");
	EXPECT_EQ(ret, 11);
	EXPECT_EQ(dump(b4, 16, 1, true, 20, &ret).size(), 19u);
	EXPECT_EQ(ret, 49 + 4);
	EXPECT_EQ(dump(b4, 16, 2, false, 6, &ret), "0201 ");
	EXPECT_EQ(ret, 9);
	EXPECT_EQ(dump(b4, 16, 4, false, 9, &ret), "04030201"); // exactly fits
	EXPECT_EQ(ret, 8);
	char none = 'Z';
	EXPECT_EQ(hex_dump_to_buffer(b4.data(), 4, 16, 1, &none, 0, false), 11);
	EXPECT_EQ(none, 'Z');
}

TEST(PrintHexDump, OneLinePerRow)
{
	std::string data(20, 'x');
	data[0] = 1;
	host_log_clear();
	print_hex_dump("\0017", "buf: ", DUMP_PREFIX_OFFSET, 16, 1, data.data(), data.size(), false);
	EXPECT_EQ(host_log(), "\0017buf: 00000000: 01 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78\n"
			      "\0017buf: 00000010: 78 78 78 78\n");
	host_log_clear();
	print_hex_dump("", "", DUMP_PREFIX_NONE, 32, 4, data.data(), 8, true);
	EXPECT_EQ(host_log(), "78787801 78787878" + std::string(32 * 2 + 8 + 1 - 17, ' ') + ".xxxxxxx\n");
}

} // namespace
