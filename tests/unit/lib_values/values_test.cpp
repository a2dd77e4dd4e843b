// UUIDs, UCS-2 strings and MAC addresses.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "lib_values.h"

// The random-number services that generation draws from: a fixed fill byte,
// so the version and variant bits can be checked against both extremes.
static u8 random_fill;
static int random_calls, prandom_calls;
extern "C" void get_random_bytes(void *buf, int n)
{
	random_calls++;
	memset(buf, random_fill, n);
}
extern "C" void prandom_bytes(void *buf, size_t n)
{
	prandom_calls++;
	memset(buf, random_fill, n);
}

namespace {

const char text[] = "00112233-4455-6677-8899-aabbccddeeff";

TEST(Uuid, Validity)
{
	EXPECT_TRUE(uuid_is_valid(text));
	EXPECT_TRUE(uuid_is_valid("00112233-4455-6677-8899-AABBCCDDEEFF"));
	EXPECT_TRUE(uuid_is_valid("00112233-4455-6677-8899-aabbccddeeff and more"));
	EXPECT_FALSE(uuid_is_valid("0011223-34455-6677-8899-aabbccddeeff")); // '-' moved
	EXPECT_FALSE(uuid_is_valid("00112233-4455-6677-8899-aabbccddeef"));  // short
	EXPECT_FALSE(uuid_is_valid("00112233-4455-6677-8899-aabbccddeefg"));
	EXPECT_FALSE(uuid_is_valid("00112233x4455-6677-8899-aabbccddeeff"));
	EXPECT_FALSE(uuid_is_valid(""));
}

TEST(Uuid, ParseByteOrders)
{
	guid_t g;
	uuid_t u;
	ASSERT_EQ(guid_parse(text, &g), 0);
	ASSERT_EQ(uuid_parse(text, &u), 0);
	const u8 want_guid[16] = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
				  0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
	const u8 want_uuid[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
				  0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
	EXPECT_EQ(memcmp(g.b, want_guid, 16), 0);
	EXPECT_EQ(memcmp(u.b, want_uuid, 16), 0);

	uuid_t keep = u;
	EXPECT_EQ(uuid_parse("not a uuid", &u), -EINVAL);
	EXPECT_EQ(memcmp(&u, &keep, 16), 0);
	EXPECT_EQ(guid_parse("", &g), -EINVAL);

	uuid_t zero;
	ASSERT_EQ(uuid_parse("00000000-0000-0000-0000-000000000000", &zero), 0);
	EXPECT_EQ(memcmp(&zero, &uuid_null, 16), 0);
	EXPECT_EQ(memcmp(&guid_null, &uuid_null, 16), 0);
}

TEST(Uuid, GenerationSetsVersionAndVariant)
{
	for (u8 fill : {0x00, 0xff}) {
		random_fill = fill;
		u8 r[16];
		int calls = random_calls;
		generate_random_uuid(r);
		EXPECT_EQ(random_calls, calls + 1);
		EXPECT_EQ(r[6], (fill & 0x0f) | 0x40);
		EXPECT_EQ(r[8], (fill & 0x3f) | 0x80);
		EXPECT_EQ(r[7], fill);

		uuid_t u;
		guid_t g;
		calls = prandom_calls;
		uuid_gen(&u);
		guid_gen(&g);
		EXPECT_EQ(prandom_calls, calls + 2);
		EXPECT_EQ(u.b[6], (fill & 0x0f) | 0x40);
		EXPECT_EQ(u.b[7], fill);
		EXPECT_EQ(g.b[7], (fill & 0x0f) | 0x40); // the GUID's third group is little-endian
		EXPECT_EQ(g.b[6], fill);
		EXPECT_EQ(u.b[8], (fill & 0x3f) | 0x80);
		EXPECT_EQ(g.b[8], (fill & 0x3f) | 0x80);
	}
}

TEST(Ucs2, Lengths)
{
	const u16 s[] = {'a', 'b', 0x20ac, 0, 'z'};
	EXPECT_EQ(ucs2_strlen(s), 3u);
	EXPECT_EQ(ucs2_strnlen(s, 2), 2u);
	EXPECT_EQ(ucs2_strnlen(s, 10), 3u);
	EXPECT_EQ(ucs2_strsize(s, 100), 6u);
	EXPECT_EQ(ucs2_strsize(s, 5), 4u); // 5 bytes hold two characters
	EXPECT_EQ(ucs2_utf8size(s), 5u);
	const u16 mixed[] = {0x41, 0x7f, 0x80, 0x7ff, 0x800, 0xd800, 0xffff, 0};
	EXPECT_EQ(ucs2_utf8size(mixed), 1u + 1 + 2 + 2 + 3 + 3 + 3);

	// No terminator within maxlength: nothing past it is read.
	u16 *heap = new u16[3]{'x', 'y', 'z'};
	EXPECT_EQ(ucs2_strnlen(heap, 3), 3u);
	EXPECT_EQ(ucs2_strnlen(heap, 0), 0u);
	delete[] heap;
}

TEST(Ucs2, Compare)
{
	const u16 abc[] = {'a', 'b', 'c', 0}, abd[] = {'a', 'b', 'd', 0}, ab[] = {'a', 'b', 0};
	const u16 high[] = {0xff00, 0};
	EXPECT_EQ(ucs2_strncmp(abc, abc, 10), 0);
	EXPECT_EQ(ucs2_strncmp(abc, abd, 10), -1);
	EXPECT_EQ(ucs2_strncmp(abd, abc, 10), 1);
	EXPECT_EQ(ucs2_strncmp(abc, abd, 2), 0);
	EXPECT_EQ(ucs2_strncmp(ab, abc, 10), -1);
	EXPECT_EQ(ucs2_strncmp(high, abc, 10), 1); // unsigned comparison
	EXPECT_EQ(ucs2_strncmp(abc, abd, 0), 0);
}

TEST(Ucs2, AsUtf8)
{
	const u16 euro[] = {0x20ac, 0};
	u8 out[8];
	memset(out, 0x5a, sizeof(out));
	EXPECT_EQ(ucs2_as_utf8(out, euro, 2), 0u);
	EXPECT_EQ(out[0], 0);
	EXPECT_EQ(out[1], 0x5a);
	memset(out, 0x5a, sizeof(out));
	EXPECT_EQ(ucs2_as_utf8(out, euro, 4), 3u);
	EXPECT_EQ(std::string((char *)out, 4), std::string("\xe2\x82\xac\0", 4));
	memset(out, 0x5a, sizeof(out));
	EXPECT_EQ(ucs2_as_utf8(out, euro, 3), 3u); // exactly full: no NUL
	EXPECT_EQ(out[3], 0x5a);

	const u16 mixed[] = {'A', 0xe9, 0xd800, 'B', 0};
	u8 big[16];
	EXPECT_EQ(ucs2_as_utf8(big, mixed, sizeof(big)), 7u);
	EXPECT_STREQ((char *)big, "A\xc3\xa9\xed\xa0\x80" "B");
	// A character that no longer fits ends the conversion.
	EXPECT_EQ(ucs2_as_utf8(big, mixed, 4), 3u);
	EXPECT_STREQ((char *)big, "A\xc3\xa9");
}

TEST(MacPton, Table)
{
	const struct {
		const char *s;
		bool ok;
	} cases[] = {
		{"00:11:22:33:44:55", true},   {"aa:BB:cc:DD:ee:FF", true},
		{"00:11:22:33:44:55:66", true}, {"00-11-22-33-44-55", false},
		{"00:11:22:33:44:5", false},   {"00:11:22:33:44", false},
		{"0:11:22:33:44:55:", false},  {"00:11:22:33:44:5g", false},
		{"", false},
	};
	for (const auto &c : cases) {
		u8 mac[6] = {1, 2, 3, 4, 5, 6};
		EXPECT_EQ(mac_pton(c.s, mac), c.ok) << c.s;
		if (!c.ok) {
			const u8 untouched[6] = {1, 2, 3, 4, 5, 6};
			EXPECT_EQ(memcmp(mac, untouched, 6), 0) << c.s;
		}
	}
	u8 mac[6];
	ASSERT_TRUE(mac_pton("aa:BB:0c:D0:ee:F1", mac));
	const u8 want[6] = {0xaa, 0xbb, 0x0c, 0xd0, 0xee, 0xf1};
	EXPECT_EQ(memcmp(mac, want, 6), 0);
}

} // namespace
