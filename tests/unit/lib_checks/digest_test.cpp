// CRCs against the standard check values and bit-by-bit references (and
// zlib for CRC-32), SHA-1 and ChaCha20 against published vectors.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "digest_checks.h"

static const unsigned char digits[] = "123456789";

// Bit-at-a-time references, written from the polynomial definitions.
static uint32_t ref_reflected(uint32_t crc, const unsigned char *p, size_t len, uint32_t poly)
{
	while (len--) {
		crc ^= *p++;
		for (int i = 0; i < 8; i++)
			crc = (crc >> 1) ^ ((crc & 1) ? poly : 0);
	}
	return crc;
}

static uint32_t ref_be(uint32_t crc, const unsigned char *p, size_t len)
{
	while (len--) {
		crc ^= (uint32_t)*p++ << 24;
		for (int i = 0; i < 8; i++)
			crc = (crc << 1) ^ ((crc & 0x80000000u) ? 0x04c11db7 : 0);
	}
	return crc;
}

TEST(Crc, CheckValues)
{
	EXPECT_EQ(crc32_le(~0u, digits, 9) ^ ~0u, 0xcbf43926u);
	EXPECT_EQ(__crc32c_le(~0u, digits, 9) ^ ~0u, 0xe3069283u);
	EXPECT_EQ(crc32_be(~0u, digits, 9) ^ ~0u, 0xfc891918u);
	EXPECT_EQ(crc_t10dif(digits, 9), 0xd0db);
	EXPECT_EQ(crc_t10dif(digits, 0), 0);
	// Updating in pieces equals one pass.
	EXPECT_EQ(crc_t10dif_update(crc_t10dif(digits, 4), digits + 4, 5), 0xd0db);
}

TEST(Crc, ZeroLengthKeepsTheCrc)
{
	for (uint32_t c : {0u, 1u, 0xdeadbeefu, ~0u}) {
		EXPECT_EQ(crc32_le(c, digits, 0), c);
		EXPECT_EQ(crc32_be(c, digits, 0), c);
		EXPECT_EQ(__crc32c_le(c, digits, 0), c);
		EXPECT_EQ(crc32_le_shift(c, 0), c);
		EXPECT_EQ(__crc32c_le_shift(c, 0), c);
	}
}

TEST(Crc, EveryAlignmentAndLengthAgainstReferences)
{
	std::mt19937 rng(17);
	std::vector<unsigned char> buf(600 + 8);
	for (auto &b : buf)
		b = (unsigned char)rng();
	for (size_t off = 0; off < 8; off++) {
		for (size_t len = 0; len < 600; len += (len < 40 ? 1 : 37)) {
			const unsigned char *p = buf.data() + off;
			uint32_t seed = rng();
			ASSERT_EQ(crc32_le(seed, p, len), ref_reflected(seed, p, len, 0xedb88320)) << off << "+" << len;
			ASSERT_EQ(__crc32c_le(seed, p, len), ref_reflected(seed, p, len, 0x82f63b78)) << off << "+" << len;
			ASSERT_EQ(crc32_be(seed, p, len), ref_be(seed, p, len)) << off << "+" << len;
			ASSERT_EQ(crc32_le(~0u, p, len) ^ ~0u, (uint32_t)::crc32(0, p, (uInt)len)) << off << "+" << len;
		}
	}
}

TEST(Crc, ShiftCombinesPieces)
{
	std::mt19937 rng(23);
	std::vector<unsigned char> buf(1001 + 4096); /* the longest la + lb below */
	for (auto &b : buf)
		b = (unsigned char)rng();
	for (size_t la : {0u, 1u, 3u, 7u, 64u, 1001u}) {
		for (size_t lb : {0u, 1u, 2u, 3u, 5u, 13u, 4096u, 3999u}) {
			const unsigned char *a = buf.data(), *b = buf.data() + la;
			uint32_t whole = crc32_le(0, a, la + lb);
			uint32_t combined = crc32_le_shift(crc32_le(0, a, la), lb) ^ crc32_le(0, b, lb);
			EXPECT_EQ(combined, whole) << la << "+" << lb;
			uint32_t wholec = __crc32c_le(0, a, la + lb);
			uint32_t combinedc = __crc32c_le_shift(__crc32c_le(0, a, la), lb) ^ __crc32c_le(0, b, lb);
			EXPECT_EQ(combinedc, wholec) << la << "+" << lb;
		}
	}
}

// A whole SHA-1 over a message, padding done here.
static std::string sha1_hex(const std::string &msg)
{
	uint32_t digest[5], W[16];
	sha_init(digest);
	std::string m = msg;
	uint64_t bits = (uint64_t)msg.size() * 8;
	m += '\x80';
	while (m.size() % 64 != 56)
		m += '\0';
	for (int i = 7; i >= 0; i--)
		m += (char)(bits >> (8 * i));
	for (size_t off = 0; off < m.size(); off += 64)
		sha_transform(digest, m.data() + off, W);
	char hex[41];
	for (int i = 0; i < 5; i++)
		snprintf(hex + 8 * i, 9, "%08x", digest[i]);
	return hex;
}

TEST(Sha1, PublishedVectors)
{
	EXPECT_EQ(sha1_hex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
	EXPECT_EQ(sha1_hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
	EXPECT_EQ(sha1_hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
		  "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
	EXPECT_EQ(sha1_hex(std::string(1000000, 'a')), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

TEST(Sha1, UnalignedBlockAndInitialValues)
{
	uint32_t d[5];
	sha_init(d);
	EXPECT_EQ(d[0], 0x67452301u);
	EXPECT_EQ(d[4], 0xc3d2e1f0u);
	char block[65] = {};
	block[1] = (char)0x80; // the padded empty message, one byte off alignment
	uint32_t W[16];
	sha_transform(d, block + 1, W);
	EXPECT_EQ(d[0], 0xda39a3eeu);
	EXPECT_EQ(d[4], 0xafd80709u);
}

TEST(ChaCha20, Rfc7539BlockFunction)
{
	uint32_t state[16] = {0x61707865, 0x3320646e, 0x79622d32, 0x6b206574};
	for (int i = 0; i < 8; i++)
		state[4 + i] = (uint32_t)(4 * i) | (uint32_t)(4 * i + 1) << 8 | (uint32_t)(4 * i + 2) << 16 |
			       (uint32_t)(4 * i + 3) << 24;
	state[12] = 1;
	state[13] = 0x09000000;
	state[14] = 0x4a000000;
	state[15] = 0;

	uint32_t out[16];
	chacha20_block(state, out);
	static const unsigned char expect[64] = {
		0x10, 0xf1, 0xe7, 0xe4, 0xd1, 0x3b, 0x59, 0x15, 0x50, 0x0f, 0xdd, 0x1f, 0xa3, 0x20, 0x71, 0xc4,
		0xc7, 0xd1, 0xf4, 0xc7, 0x33, 0xc0, 0x68, 0x03, 0x04, 0x22, 0xaa, 0x9a, 0xc3, 0xd4, 0x6c, 0x4e,
		0xd2, 0x82, 0x64, 0x46, 0x07, 0x9f, 0xaa, 0x09, 0x14, 0xc2, 0xd7, 0x05, 0xd9, 0x8b, 0x02, 0xa2,
		0xb5, 0x12, 0x9c, 0xd1, 0xde, 0x16, 0x4e, 0xb9, 0xcb, 0xd0, 0x83, 0xe8, 0xa2, 0x50, 0x3c, 0x4e,
	};
	EXPECT_EQ(std::memcmp(out, expect, 64), 0);
	EXPECT_EQ(state[12], 2u);

	uint32_t out2[16];
	chacha20_block(state, out2);
	EXPECT_NE(std::memcmp(out, out2, 64), 0);
	EXPECT_EQ(state[12], 3u);
	EXPECT_EQ(state[13], 0x09000000u); // no carry out of the counter word
	state[12] = 0xffffffffu;
	chacha20_block(state, out2);
	EXPECT_EQ(state[12], 0u);
	EXPECT_EQ(state[13], 0x09000000u);
}
