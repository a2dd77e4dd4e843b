// Formatted input: counts and conversions.
#include <gtest/gtest.h>

#include "kfmt.h"

TEST(Sscanf, CountsStopAtTheFirstMismatch)
{
	int a = -1, b = -1;
	char s[16] = "";

	EXPECT_EQ(norva_sscanf("12 abc", "%d %s", &a, s), 2);
	EXPECT_EQ(a, 12);
	EXPECT_STREQ(s, "abc");
	a = b = -1;
	EXPECT_EQ(norva_sscanf("12abc", "%d %d", &a, &b), 1);
	EXPECT_EQ(b, -1);
	EXPECT_EQ(norva_sscanf("123", "%2d%d", &a, &b), 2);
	EXPECT_EQ(a, 12);
	EXPECT_EQ(b, 3);
	EXPECT_EQ(norva_sscanf("1 2", "%*d %d", &a), 1);
	EXPECT_EQ(a, 2);
	EXPECT_EQ(norva_sscanf("", "%d", &a), 0);
	EXPECT_EQ(norva_sscanf("x=5", "x=%d", &a), 1);
	EXPECT_EQ(a, 5);
	EXPECT_EQ(norva_sscanf("y=5", "x=%d", &a), 0);
	EXPECT_EQ(norva_sscanf("5", "%0d", &a), 0);
	EXPECT_EQ(norva_sscanf("1 2", "%*[^ ] %d", &a), 0);
	EXPECT_EQ(norva_sscanf("5", "%q", &a), 0);
	EXPECT_EQ(norva_sscanf("10%", "%d%%", &a), 1);
	EXPECT_EQ(norva_sscanf("10x", "%d%%%d", &a, &b), 1);
}

TEST(Sscanf, IntegerBasesSignsAndWidths)
{
	unsigned int u;
	int i;

	struct {
		const char *in, *fmt;
		int want;
	} cases[] = {
		{"0x1f", "%i", 31}, {"017", "%i", 15}, {"-0x10", "%i", -16}, {"42", "%i", 42},
		{"1f", "%x", 31},   {"0x1F", "%X", 31}, {"17", "%o", 15},     {"-7", "%d", -7},
		{"  9", "%d", 9},
	};
	for (auto &c : cases) {
		i = 0;
		EXPECT_EQ(norva_sscanf(c.in, c.fmt, &i), 1) << c.in << " " << c.fmt;
		EXPECT_EQ(i, c.want) << c.in << " " << c.fmt;
	}
	EXPECT_EQ(norva_sscanf("-5", "%u", &u), 0);
	EXPECT_EQ(norva_sscanf("9", "%o", &u), 0);
	EXPECT_EQ(norva_sscanf("g", "%x", &u), 0);
	EXPECT_EQ(norva_sscanf("x1", "%i", &i), 0);
	EXPECT_EQ(norva_sscanf("-", "%d", &i), 0);
	EXPECT_EQ(norva_sscanf("+9", "%d", &i), 0); // only a minus sign is taken
	EXPECT_EQ(norva_sscanf("-5", "%1d", &i), 0);
	// The sign counts towards the width.
	EXPECT_EQ(norva_sscanf("-123", "%3d", &i), 1);
	EXPECT_EQ(i, -12);
	// Values wrap silently.
	EXPECT_EQ(norva_sscanf("4294967297", "%u", &u), 1);
	EXPECT_EQ(u, 1u);
}

TEST(Sscanf, QualifiersStoreTheirWidth)
{
	unsigned char hh[2] = {0xaa, 0xaa};
	unsigned short h[2] = {0xaaaa, 0xaaaa};
	unsigned long l = 0;
	unsigned long long ll = 0;
	size_t z = 0;

	EXPECT_EQ(norva_sscanf("300 70000 -1 123456789012 77", "%hhu %hu %ld %llu %zu", &hh[0], &h[0],
			       &l, &ll, &z),
		  5);
	EXPECT_EQ(hh[0], 300 & 0xff);
	EXPECT_EQ(hh[1], 0xaa);
	EXPECT_EQ(h[0], 70000 & 0xffff);
	EXPECT_EQ(h[1], 0xaaaa);
	EXPECT_EQ(l, 0xffffffffUL);
	EXPECT_EQ(ll, 123456789012ULL);
	EXPECT_EQ(z, 77u);
	long long neg = 0;
	EXPECT_EQ(norva_sscanf("-9000000000", "%lld", &neg), 1);
	EXPECT_EQ(neg, -9000000000LL);
}

TEST(Sscanf, CharactersStringsAndSets)
{
	char c[8];
	char s[16];
	int n = -1, a = 0;

	memset(c, 'z', sizeof(c));
	EXPECT_EQ(norva_sscanf("abc", "%c", c), 1);
	EXPECT_EQ(c[0], 'a');
	EXPECT_EQ(c[1], 'z'); // no NUL
	EXPECT_EQ(norva_sscanf("ab", "%5c", c), 1); // stops at the input's end
	EXPECT_EQ(c[1], 'b');
	EXPECT_EQ(c[2], 'z');
	EXPECT_EQ(norva_sscanf("  hello world", "%3s", s), 1);
	EXPECT_STREQ(s, "hel");

	EXPECT_EQ(norva_sscanf("ab:cd", "%5[^:]", s), 1);
	EXPECT_STREQ(s, "ab");
	EXPECT_EQ(norva_sscanf("ab:cd", "%[^:]", s), 0);
	EXPECT_EQ(norva_sscanf("aab", "%5[a]", s), 1);
	EXPECT_STREQ(s, "aa");
	EXPECT_EQ(norva_sscanf("bba", "%5[a]", s), 0);
	EXPECT_EQ(norva_sscanf("abc", "%5[]", s), 0);
	EXPECT_EQ(norva_sscanf("abc", "%5[abc", s), 0);
	EXPECT_EQ(norva_sscanf("abcabc", "%2[abc]%s", s, c), 2);
	EXPECT_STREQ(s, "ab");

	EXPECT_EQ(norva_sscanf("12 34", "%d%n %d", &a, &n, &a), 2);
	EXPECT_EQ(n, 2);
	EXPECT_EQ(norva_sscanf("12", "%d%n", &a, &n), 1);
	EXPECT_EQ(n, 2);
}
