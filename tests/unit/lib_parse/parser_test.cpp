// Token tables, the match converters, wildcards, globs and argument vectors.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "lib_parse.h"

namespace {

enum { Opt_uid, Opt_mode, Opt_ro, Opt_name, Opt_short, Opt_pct, Opt_two, Opt_err };

const struct match_token tokens[] = {
	{Opt_uid, "uid=%u"},   {Opt_mode, "mode=%o"},  {Opt_ro, "ro"},
	{Opt_name, "name=%s"}, {Opt_short, "s:%2s"},   {Opt_pct, "%%%d%%"},
	{Opt_two, "%d:%x"},    {Opt_err, nullptr},
};

struct tok_result {
	int token;
	std::string piece0, piece1;
};

tok_result match(const char *s)
{
	static char buf[64];
	strcpy(buf, s);
	substring_t args[3] = {};
	int t = match_token(buf, tokens, args);
	tok_result r{t, {}, {}};
	if (args[0].from)
		r.piece0.assign(args[0].from, args[0].to);
	if (args[1].from)
		r.piece1.assign(args[1].from, args[1].to);
	return r;
}

TEST(MatchToken, Table)
{
	const struct {
		const char *s;
		int token;
		const char *piece;
	} cases[] = {
		{"uid=1000", Opt_uid, "1000"},
		{"uid=", Opt_err, nullptr},   // no digits
		{"uid=12x", Opt_err, nullptr}, // trailing text
		{"uid=-1", Opt_err, nullptr},  // %u takes no sign
		{"mode=0755", Opt_mode, "0755"},
		{"mode=9", Opt_err, nullptr},
		{"ro", Opt_ro, nullptr},
		{"ro,", Opt_err, nullptr},
		{"r", Opt_err, nullptr},
		{"name=abc", Opt_name, "abc"},
		{"name=", Opt_err, nullptr}, // empty %s
		{"s:a", Opt_short, "a"},
		{"s:ab", Opt_short, "ab"},
		{"s:abc", Opt_err, nullptr}, // the piece is cut, nothing may follow
		{"%-5%", Opt_pct, "-5"},
		{"5%", Opt_err, nullptr},
		{"", Opt_err, nullptr},
	};
	for (const auto &c : cases) {
		tok_result r = match(c.s);
		EXPECT_EQ(r.token, c.token) << c.s;
		if (c.piece)
			EXPECT_EQ(r.piece0, c.piece) << c.s;
	}
	// A lone sign is no number, so it cannot pass for a %d of 0.
	EXPECT_EQ(match("-:1").token, Opt_err);
	tok_result r = match("0x1f:ff");
	EXPECT_EQ(r.token, Opt_two);
	EXPECT_EQ(r.piece0, "0x1f");
	EXPECT_EQ(r.piece1, "ff");
}

TEST(MatchToken, AtMostThreeHoles)
{
	const struct match_token t[] = {{1, "%d.%d.%d.%d"}, {2, "%d.%d.%d"}, {0, nullptr}};
	char four[] = "1.2.3.4", three[] = "1.2.3";
	substring_t args[3];
	EXPECT_EQ(match_token(four, t, args), 0);
	EXPECT_EQ(match_token(three, t, args), 2);
}

substring_t piece(char *s) { return {s, s + strlen(s)}; }

TEST(MatchConvert, Numbers)
{
	char a[] = "12abc", b[] = "abc", c[] = "017", d[] = "ff", e[] = "-0x10";
	int v = 0;
	substring_t s = piece(a);
	EXPECT_EQ(match_int(&s, &v), 0);
	EXPECT_EQ(v, 12);
	s = piece(b);
	v = 7;
	EXPECT_EQ(match_int(&s, &v), -EINVAL);
	EXPECT_EQ(v, 7);
	s = piece(c);
	EXPECT_EQ(match_octal(&s, &v), 0);
	EXPECT_EQ(v, 15);
	s = piece(d);
	EXPECT_EQ(match_hex(&s, &v), 0);
	EXPECT_EQ(v, 255);
	s = piece(e);
	EXPECT_EQ(match_int(&s, &v), 0);
	EXPECT_EQ(v, -16);

	// A piece of a longer string: only its own characters count.
	char f[] = "12345";
	s = {f, f + 2};
	EXPECT_EQ(match_int(&s, &v), 0);
	EXPECT_EQ(v, 12);

	u64 u = 0;
	char g[] = "0x10000000000", h[] = "5x", k[] = "18446744073709551616";
	s = piece(g);
	EXPECT_EQ(match_u64(&s, &u), 0);
	EXPECT_EQ(u, 0x10000000000ULL);
	s = piece(h);
	EXPECT_EQ(match_u64(&s, &u), -EINVAL);
	s = piece(k);
	EXPECT_EQ(match_u64(&s, &u), -ERANGE);
	EXPECT_EQ(u, 0x10000000000ULL);
}

TEST(MatchConvert, AllocationFailure)
{
	char a[] = "12";
	substring_t s = piece(a);
	int v = 3;
	u64 u = 3;
	long live = host_kmalloc_live();
	host_kmalloc_fail_next(1);
	EXPECT_EQ(match_int(&s, &v), -ENOMEM);
	host_kmalloc_fail_next(1);
	EXPECT_EQ(match_u64(&s, &u), -ENOMEM);
	host_kmalloc_fail_next(1);
	EXPECT_EQ(match_strdup(&s), nullptr);
	EXPECT_EQ(v, 3);
	EXPECT_EQ(u, 3u);
	EXPECT_EQ(match_int(&s, &v), 0);
	EXPECT_EQ(host_kmalloc_live(), live);
}

TEST(MatchConvert, CopyAndDup)
{
	char a[] = "hello world";
	substring_t s = {a, a + 5};
	char out[4];
	EXPECT_EQ(match_strlcpy(out, &s, sizeof(out)), 5u);
	EXPECT_STREQ(out, "hel");
	char big[16];
	EXPECT_EQ(match_strlcpy(big, &s, sizeof(big)), 5u);
	EXPECT_STREQ(big, "hello");
	out[0] = 'x';
	EXPECT_EQ(match_strlcpy(out, &s, 0), 5u);
	EXPECT_EQ(out[0], 'x');

	char *d = match_strdup(&s);
	ASSERT_NE(d, nullptr);
	EXPECT_STREQ(d, "hello");
	kfree(d);
}

TEST(MatchWildcard, Table)
{
	const struct {
		const char *pat, *str;
		bool want;
	} cases[] = {
		{"a*c", "abbbc", true}, {"a*c", "abcd", false}, {"*", "", true},
		{"", "", true},         {"", "a", false},       {"a?c", "abc", true},
		{"a?c", "ac", false},   {"*b*", "abc", true},   {"a*b*c", "aXbYbZc", true},
		{"a*", "a", true},      {"a**", "a", false},    {"ab*cd", "abcxcd", true},
	};
	for (const auto &c : cases)
		EXPECT_EQ(match_wildcard(c.pat, c.str), c.want) << c.pat << " ~ " << c.str;
}

TEST(GlobMatch, Table)
{
	const struct {
		const char *pat, *str;
		bool want;
	} cases[] = {
		{"[a-c]x", "bx", true},   {"[!a-c]x", "bx", false}, {"[!a-c]x", "dx", true},
		{"[]]x", "]x", true},     {"[a-]", "-", true},      {"[a-]", "b", false},
		{"a[", "a[", true},       {"a[b", "a[b", true},     {"[a-", "[a-", true},
		{"\\*", "*", true},       {"\\*", "x", false},      {"*", "a/b", true},
		{"a*b", "a/x/b", true},   {"*.c", "lib/glob.c", true}, {"*.c", "glob.h", false},
		{"?", "", false},         {"", "", true},           {"a*b*c", "abcbc", true},
		{"*x", "", false},        {"[0-9][0-9]", "42", true}, {"[0-9]", "a", false},
		{"abc", "abcd", false},   {"abcd", "abc", false},
	};
	for (const auto &c : cases)
		EXPECT_EQ(glob_match(c.pat, c.str), c.want) << c.pat << " ~ " << c.str;
}

TEST(ArgvSplit, WordsAndLayout)
{
	int argc = -1;
	long live = host_kmalloc_live();
	char **argv = argv_split(GFP_KERNEL, "  a   b ", &argc);
	ASSERT_NE(argv, nullptr);
	EXPECT_EQ(argc, 2);
	EXPECT_STREQ(argv[0], "a");
	EXPECT_STREQ(argv[1], "b");
	EXPECT_EQ(argv[2], nullptr);
	// Slot 0, before the vector, holds the copy the arguments point into.
	EXPECT_EQ(argv[-1] + 2, argv[0]);
	argv_free(argv);

	argv = argv_split(GFP_KERNEL, "\t\"x y\"\n", nullptr);
	ASSERT_NE(argv, nullptr);
	EXPECT_STREQ(argv[0], "\"x"); // no quoting
	EXPECT_STREQ(argv[1], "y\"");
	EXPECT_EQ(argv[2], nullptr);
	argv_free(argv);

	argv = argv_split(GFP_KERNEL, "", &argc);
	ASSERT_NE(argv, nullptr);
	EXPECT_EQ(argc, 0);
	EXPECT_EQ(argv[0], nullptr);
	argv_free(argv);
	argv_free(nullptr);
	EXPECT_EQ(host_kmalloc_live(), live);
}

TEST(ArgvSplit, AllocationFailureLeaksNothing)
{
	long live = host_kmalloc_live();
	for (int skip = 0; skip < 2; skip++) { // the string copy, then the vector
		int argc = 9;
		host_kmalloc_fail(skip, 1);
		EXPECT_EQ(argv_split(GFP_KERNEL, "a b", &argc), nullptr) << skip;
		EXPECT_EQ(argc, 9);
		EXPECT_EQ(host_kmalloc_live(), live) << skip;
	}
	host_kmalloc_fail_next(0);
}

} // namespace
