// Boot-option values and command-line words.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lib_parse.h"

namespace {

TEST(GetOption, ResultCodes)
{
	const struct {
		const char *s;
		int want, value;
		int advance; // where *str ends, from the start
	} cases[] = {
		{"", 0, 0, 0},       {"x", 0, 0, 0},      {"12", 1, 12, 2}, {"12,5", 2, 12, 3},
		{"3-7", 3, 3, 1},    {"0x10,", 2, 16, 5}, {"-4", 1, -4, 2}, {"12 ", 1, 12, 2},
		{"-", 0, 0, 0},      {"-,5", 0, 0, 0}, // a lone sign is no integer
	};
	for (const auto &c : cases) {
		char buf[16];
		strcpy(buf, c.s);
		char *p = buf;
		int v = -999;
		EXPECT_EQ(get_option(&p, &v), c.want) << c.s;
		if (c.want)
			EXPECT_EQ(v, c.value) << c.s;
		EXPECT_EQ(p - buf, c.advance) << c.s;
	}
	char *null = nullptr;
	int v;
	EXPECT_EQ(get_option(&null, &v), 0);
}

std::vector<int> options(const char *s, int nints, const char **stop = nullptr)
{
	std::vector<int> ints(nints + 4, 0x5a5a);
	const char *end = get_options(s, nints, ints.data());
	if (stop)
		*stop = end;
	for (int i = nints; i < nints + 4; i++)
		EXPECT_EQ(ints[i], 0x5a5a) << "wrote past the room given, at " << i;
	return std::vector<int>(ints.begin() + 1, ints.begin() + 1 + ints[0]);
}

TEST(GetOptions, ListsAndRanges)
{
	EXPECT_EQ(options("1-3,5", 10), (std::vector<int>{1, 2, 3, 5}));
	EXPECT_EQ(options("7", 10), (std::vector<int>{7}));
	EXPECT_EQ(options("4,x,5", 10), (std::vector<int>{4}));
	EXPECT_EQ(options("", 10), (std::vector<int>{}));
	EXPECT_EQ(options("1,2,3,4,5", 3), (std::vector<int>{1, 2})); // room for two
	EXPECT_EQ(options("5-3,9", 10), (std::vector<int>{}));       // reversed range stops
	EXPECT_EQ(options("2-2,8", 10), (std::vector<int>{2, 8}));
	EXPECT_EQ(options("-3--1", 10), (std::vector<int>{-3, -2, -1}));
}

TEST(GetOptions, RangeLargerThanRoomCountsOnlyStored)
{
	// Room for 4 integers: a 100-wide range must not report 99 of them.
	const char *stop;
	EXPECT_EQ(options("1-100", 5, &stop), (std::vector<int>{1, 2, 3, 4}));
	EXPECT_STREQ(stop, "100");
	EXPECT_EQ(options("1-3,10-20,30", 6), (std::vector<int>{1, 2, 3, 10, 11}));
}

TEST(Memparse, Suffixes)
{
	const struct {
		const char *s;
		unsigned long long value;
		int used;
	} cases[] = {
		{"4k", 4096, 2},
		{"4K", 4096, 2},
		{"1G", 1ULL << 30, 2},
		{"3m", 3ULL << 20, 2},
		{"2t", 2ULL << 40, 2},
		{"1P", 1ULL << 50, 2},
		{"1e", 1ULL << 60, 2},
		{"0x10M", 16ULL << 20, 5},
		{"12q", 12, 2},
		{"512", 512, 3},
		{"K", 0, 1}, // no digits: 0, the suffix still applies
	};
	for (const auto &c : cases) {
		char *end;
		EXPECT_EQ(memparse(c.s, &end), c.value) << c.s;
		EXPECT_EQ(end - c.s, c.used) << c.s;
	}
	EXPECT_EQ(memparse("8M", nullptr), 8ULL << 20);
}

TEST(ParseOptionStr, WholeItemsOnly)
{
	EXPECT_TRUE(parse_option_str("a,bb,c", "bb"));
	EXPECT_TRUE(parse_option_str("a,bb,c", "c"));
	EXPECT_TRUE(parse_option_str("a", "a"));
	EXPECT_FALSE(parse_option_str("a,bbb,c", "bb"));
	EXPECT_FALSE(parse_option_str("a,b", "a,b,"));
	EXPECT_FALSE(parse_option_str("abc", "ab"));
	EXPECT_FALSE(parse_option_str("", "a"));
}

TEST(NextArg, WordsQuotesAndValues)
{
	const struct {
		const char *line, *param, *val, *rest; // val nullptr: no '='
	} cases[] = {
		{"foo=\"bar baz\" qux", "foo", "bar baz", "qux"},
		{"quiet   loglevel=7", "quiet", nullptr, "loglevel=7"},
		{"a=b=c", "a", "b=c", ""},
		{"=x y", "=x", nullptr, "y"}, // a leading '=' belongs to the name
		{"\"two words\" tail", "two words", nullptr, "tail"},
		{"\"quoted name=v x\"", "quoted name", "v x", ""},
		{"k=\"v\"", "k", "v", ""},
		{"last", "last", nullptr, ""},
		{"\"", "", nullptr, ""},
		{"", "", nullptr, ""},
	};
	for (const auto &c : cases) {
		char buf[64];
		strcpy(buf, c.line);
		char *param, *val;
		char *next = next_arg(buf, &param, &val);
		EXPECT_STREQ(param, c.param) << c.line;
		if (c.val)
			EXPECT_STREQ(val, c.val) << c.line;
		else
			EXPECT_EQ(val, nullptr) << c.line;
		EXPECT_STREQ(next, c.rest) << c.line;
	}
}

} // namespace
