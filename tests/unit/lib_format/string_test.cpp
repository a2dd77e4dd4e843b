// String routines and the character-class table.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "kfmt.h"

TEST(CtypeTable, ClassesFollowLatin1)
{
	// The class bits of a few bytes from each range of the table.
	struct {
		unsigned c;
		unsigned char bits;
	} cases[] = {
		{'A', 0x41}, {'f', 0x42}, {'G', 0x01}, {'z', 0x02}, {'5', 0x04}, {0x00, 0x08},
		{0x1f, 0x08}, {0x7f, 0x08}, {0x09, 0x28}, {0x0d, 0x28}, {' ', 0xa0}, {0xa0, 0xa0},
		{'!', 0x10}, {'@', 0x10}, {'`', 0x10}, {'~', 0x10}, {0xa1, 0x10}, {0xbf, 0x10},
		{0xd7, 0x10}, {0xf7, 0x10}, {0x80, 0x00}, {0x9f, 0x00}, {0xc0, 0x01}, {0xde, 0x01},
		{0xdf, 0x02}, {0xff, 0x02},
	};
	for (auto &c : cases)
		EXPECT_EQ(_ctype[c.c], c.bits) << "byte " << c.c;
}

TEST(StringCopy, BoundedCopiesAndTheirResults)
{
	char buf[16];

	memset(buf, 'x', sizeof(buf));
	EXPECT_EQ(strscpy(buf, "abc", 4), 3);
	EXPECT_STREQ(buf, "abc");
	memset(buf, 'x', sizeof(buf));
	EXPECT_EQ(strscpy(buf, "abcd", 4), -7);
	EXPECT_STREQ(buf, "abc");
	memset(buf, 'x', sizeof(buf));
	EXPECT_EQ(strscpy(buf, "abcd", 0), -7);
	EXPECT_EQ(buf[0], 'x');

	memset(buf, 'x', sizeof(buf));
	EXPECT_EQ(strlcpy(buf, "abcde", 3), 5u);
	EXPECT_STREQ(buf, "ab");
	memset(buf, 'x', sizeof(buf));
	EXPECT_EQ(strlcpy(buf, "abcde", 0), 5u);
	EXPECT_EQ(buf[0], 'x');

	memset(buf, 'x', sizeof(buf));
	norva_strncpy(buf, "ab", 5);
	EXPECT_EQ(0, memcmp(buf, "ab\0\0\0x", 6));
	memset(buf, 'x', sizeof(buf));
	norva_strncpy(buf, "abcdef", 3);
	EXPECT_EQ(0, memcmp(buf, "abcx", 4)); // not terminated

	memset(buf, 'x', sizeof(buf));
	EXPECT_EQ(strscpy_pad(buf, "ab", 8), 2);
	EXPECT_EQ(0, memcmp(buf, "ab\0\0\0\0\0\0x", 9));

	memset(buf, 'x', sizeof(buf));
	char *end = norva_stpcpy(buf, "hey");
	EXPECT_EQ(end, buf + 3);
	EXPECT_EQ(*end, '\0');
}

// strscpy at every source alignment and length against a plain reference;
// it never writes at or beyond count.
TEST(StringCopy, StrscpyAllAlignmentsAndLengths)
{
	alignas(8) char src[64];
	for (int i = 0; i < 63; i++)
		src[i] = 'a' + i % 26;
	for (int off = 0; off < 4; off++) {
		for (int len = 0; len < 24; len++) {
			char s[64];
			memcpy(s, src, sizeof(s));
			s[off + len] = '\0';
			for (size_t count = 1; count < 28; count++) {
				char dst[40];
				memset(dst, '#', sizeof(dst));
				ssize_t r = strscpy(dst, s + off, count);
				if ((size_t)len < count) {
					ASSERT_EQ(r, len);
					ASSERT_EQ(0, memcmp(dst, s + off, len + 1));
				} else {
					ASSERT_EQ(r, -7);
					ASSERT_EQ(0, memcmp(dst, s + off, count - 1));
					ASSERT_EQ(dst[count - 1], '\0');
				}
				for (size_t k = count; k < sizeof(dst); k++)
					ASSERT_EQ(dst[k], '#') << off << " " << len << " " << count;
			}
		}
	}
}

// A source that ends just before an inaccessible page, at every alignment:
// the word reads stop at the word holding the NUL, so none faults.
TEST(StringCopy, StrscpyNeverReadsPastThePageOfTheNul)
{
	long page = sysconf(_SC_PAGESIZE);
	char *map = (char *)mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE,
				 MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	ASSERT_NE(map, MAP_FAILED);
	ASSERT_EQ(mprotect(map + page, page, PROT_NONE), 0);
	for (int len = 0; len < 12; len++) {
		char *s = map + page - len - 1;
		memset(s, 'q', len);
		s[len] = '\0';
		char dst[32];
		memset(dst, '#', sizeof(dst));
		ASSERT_EQ(strscpy(dst, s, sizeof(dst)), len);
		ASSERT_EQ(0, memcmp(dst, s, len + 1)) << len;
	}
	munmap(map, 2 * page);
}

TEST(StringCopy, AppendKeepsBounds)
{
	char buf[16] = "ab";

	EXPECT_EQ(strlcat(buf, "cdef", 5), 6u);
	EXPECT_STREQ(buf, "abcd");
	strcpy(buf, "ab");
	norva_strncat(buf, "cdef", 2);
	EXPECT_STREQ(buf, "abcd");
	norva_strncat(buf, "zz", 0);
	EXPECT_STREQ(buf, "abcd");
	norva_strcat(buf, "!");
	EXPECT_STREQ(buf, "abcd!");
}

TEST(StringCopyDeath, StrlcatOnAFullDestinationIsABug)
{
	char buf[8] = "abcdefg";
	EXPECT_DEATH(strlcat(buf, "x", 4), "kernel BUG at lib/string.cpp");
}

TEST(StringCompare, ResultsAreSignsOrConvertedDifferences)
{
	EXPECT_EQ(norva_strcmp("a", "c"), -1);
	EXPECT_EQ(norva_strcmp("c", "a"), 1);
	EXPECT_EQ(norva_strcmp("\xe9", "a"), 1); // unsigned bytes
	EXPECT_EQ(norva_strcmp("abc", "abc"), 0);
	EXPECT_EQ(norva_strncmp("abcx", "abcy", 3), 0);
	EXPECT_EQ(norva_strncmp("abcx", "abcy", 4), -1);
	EXPECT_EQ(norva_strncmp("a", "b", 0), 0);
	EXPECT_EQ(norva_strcasecmp("ABC", "abd"), -1);
	EXPECT_EQ(norva_strcasecmp("\xc9", "\xe9"), 0);
	EXPECT_EQ(norva_strcasecmp("a", "C"), 'a' - 'c');
	EXPECT_EQ(norva_strncasecmp("HELLO", "help", 3), 0);
	EXPECT_EQ(norva_strncasecmp("HELLO", "help", 4), 'l' - 'p');
	EXPECT_EQ(norva_strncasecmp("ab", "abc", 5), -'c'); // raw bytes at a NUL
	EXPECT_EQ(norva_strncasecmp("x", "y", 0), 0);
	EXPECT_EQ(norva_memcmp("\x01\xff", "\x01\x02", 2), 0xff - 0x02);
	EXPECT_EQ(norva_bcmp("ab", "ab", 2), 0);
}

TEST(StringSearch, EdgesOfEachSearch)
{
	const char *s = "hello world";

	EXPECT_EQ(norva_strnlen(s, 3), 3u);
	EXPECT_EQ(norva_strnlen(s, 100), 11u);
	EXPECT_EQ(norva_strlen(s), 11u);
	EXPECT_EQ(norva_strchrnul(s, 'x'), s + 11);
	EXPECT_EQ(norva_strchrnul(s, 'o'), s + 4);
	EXPECT_EQ(strnchr(s, 11, 0), nullptr);
	EXPECT_EQ(strnchr(s, 4, 'o'), nullptr);
	EXPECT_EQ(strnchr(s, 5, 'o'), s + 4);
	EXPECT_EQ(norva_strspn(s, "leh"), 4u);
	EXPECT_EQ(norva_strcspn(s, " "), 5u);
	EXPECT_EQ(norva_strpbrk(s, "wr"), s + 6);
	EXPECT_EQ(norva_strpbrk(s, "xyz"), nullptr);
	EXPECT_EQ(norva_strstr(s, "wor"), s + 6);
	EXPECT_EQ(norva_strstr(s, ""), s);
	EXPECT_EQ(norva_strstr(s, "worlds"), nullptr);
	EXPECT_EQ(strnstr(s, "world", 11), s + 6);
	EXPECT_EQ(strnstr(s, "world", 10), nullptr);
	EXPECT_EQ(strnstr(s, "", 0), s);
	EXPECT_EQ(strnstr(s, "d", 100), s + 10);
	EXPECT_EQ(norva_strchr(s, 'o'), s + 4);
	EXPECT_EQ(norva_strchr(s, 0), s + 11);
	EXPECT_EQ(norva_strrchr(s, 'o'), s + 7);
	EXPECT_EQ(norva_strrchr(s, 'q'), nullptr);
	EXPECT_EQ(norva_memchr(s, 'w', 11), s + 6);
	EXPECT_EQ(norva_memchr(s, 'w', 6), nullptr);

	char buf[] = "abc";
	EXPECT_EQ(memscan(buf, 'c', 3), buf + 2);
	EXPECT_EQ(memscan(buf, 'z', 3), buf + 3);
}

TEST(StringSearch, MemchrInvFindsTheFirstDifferentByteAtAnyOffset)
{
	alignas(8) unsigned char buf[80];

	for (size_t start = 0; start < 8; start++) {
		for (size_t len : {1u, 7u, 16u, 17u, 31u, 64u}) {
			memset(buf, 0xaa, sizeof(buf));
			EXPECT_EQ(memchr_inv(buf + start, 0xaa, len), nullptr);
			for (size_t k = 0; k < len; k++) {
				buf[start + k] = 0x55;
				ASSERT_EQ(memchr_inv(buf + start, 0xaa, len), buf + start + k)
					<< start << " " << len << " " << k;
				buf[start + k] = 0xaa;
			}
		}
	}
}

TEST(StringEdit, SepTrimReplace)
{
	char line[] = "a,b;c";
	char *p = line;

	EXPECT_STREQ(norva_strsep(&p, ",;"), "a");
	EXPECT_STREQ(norva_strsep(&p, ",;"), "b");
	EXPECT_STREQ(norva_strsep(&p, ",;"), "c");
	EXPECT_EQ(p, nullptr);
	EXPECT_EQ(norva_strsep(&p, ","), nullptr);

	char t[] = "  a b  ";
	char *r = strim(t);
	EXPECT_EQ(r, t + 2);
	EXPECT_STREQ(r, "a b");
	EXPECT_EQ(t[5], '\0');
	char blank[] = "   ";
	EXPECT_STREQ(strim(blank), "");

	char rep[] = "a-b-c";
	EXPECT_EQ(strreplace(rep, '-', '_'), rep + 5);
	EXPECT_STREQ(rep, "a_b_c");
	EXPECT_STREQ(skip_spaces(" \t\nx"), "x");
}

TEST(StringMatch, SysfsEqualityAndTables)
{
	EXPECT_TRUE(sysfs_streq("on\n", "on"));
	EXPECT_TRUE(sysfs_streq("on", "on\n"));
	EXPECT_TRUE(sysfs_streq("on\n", "on\n"));
	EXPECT_FALSE(sysfs_streq("on\n\n", "on"));
	EXPECT_FALSE(sysfs_streq("on", "off"));
	EXPECT_FALSE(sysfs_streq("o", "on\n"));

	const char *table[] = {"one", nullptr, "two"};
	EXPECT_EQ(match_string(table, 3, "one"), 0);
	EXPECT_EQ(match_string(table, 3, "two"), -22);
	EXPECT_EQ(__sysfs_match_string(table, 3, "one\n"), 0);
	EXPECT_EQ(__sysfs_match_string(table, 3, "two"), -22);
}

TEST(MemoryPrimitives, CopiesFillsAndOverlaps)
{
	alignas(8) unsigned char a[64], b[64], ref[64];

	for (int i = 0; i < 64; i++)
		a[i] = i;
	for (int off = 0; off < 4; off++) {
		for (int len = 0; len < 40; len++) {
			memset(b, 0xee, sizeof(b));
			norva_memcpy(b + off, a + (3 - off), len);
			ASSERT_EQ(0, memcmp(b + off, a + (3 - off), len));
			ASSERT_EQ(b[off + len], 0xee);
			memset(b, 0xee, sizeof(b));
			norva_memset(b + off, 0x5a, len);
			for (int k = 0; k < 64; k++)
				ASSERT_EQ(b[k], (k >= off && k < off + len) ? 0x5a : 0xee);
		}
	}
	// memmove in both directions matches the host's.
	for (int d = -5; d <= 5; d++) {
		memcpy(b, a, 64);
		memcpy(ref, a, 64);
		norva_memmove(b + 10 + d, b + 10, 30);
		memmove(ref + 10 + d, ref + 10, 30);
		ASSERT_EQ(0, memcmp(b, ref, 64)) << d;
	}

	uint16_t w16[5] = {};
	memset16(w16, 0xbeef, 4);
	EXPECT_EQ(w16[3], 0xbeef);
	EXPECT_EQ(w16[4], 0);
	uint32_t w32[3] = {};
	__memset32(w32, 0xdeadbeef, 8);
	EXPECT_EQ(w32[1], 0xdeadbeefu);
	EXPECT_EQ(w32[2], 0u);
	uint64_t w64[3] = {};
	__memset64(w64, 0x89abcdef, 16, 0x01234567);
	EXPECT_EQ(w64[1], 0x0123456789abcdefull);
	EXPECT_EQ(w64[2], 0u);
	char secret[4] = "key";
	memzero_explicit(secret, sizeof(secret));
	EXPECT_EQ(0, memcmp(secret, "\0\0\0\0", 4));
}

TEST(FortifyDeath, ReportsAndStops)
{
	EXPECT_DEATH(fortify_panic("strncpy"), "kernel BUG at lib/string.cpp");
}
