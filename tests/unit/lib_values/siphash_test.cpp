// SipHash-2-4 and HalfSipHash-1-3 against a plain reference implementation
// (byte-at-a-time, any round counts) and the published SipHash vectors.
#include <gtest/gtest.h>

#include <cstring>

#include "lib_values.h"

namespace {

u64 rotl64(u64 x, int b) { return (x << b) | (x >> (64 - b)); }
u32 rotl32(u32 x, int b) { return (x << b) | (x >> (32 - b)); }

// The algorithm as published, written independently of the kernel's.
u64 ref_siphash(const u8 *in, size_t len, const u8 k[16], int c, int d)
{
	u64 k0 = 0, k1 = 0;
	for (int i = 7; i >= 0; i--) {
		k0 = k0 << 8 | k[i];
		k1 = k1 << 8 | k[8 + i];
	}
	u64 v[4] = {k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL,
		    k0 ^ 0x6c7967656e657261ULL, k1 ^ 0x7465646279746573ULL};
	auto round = [&] {
		v[0] += v[1]; v[1] = rotl64(v[1], 13); v[1] ^= v[0]; v[0] = rotl64(v[0], 32);
		v[2] += v[3]; v[3] = rotl64(v[3], 16); v[3] ^= v[2];
		v[0] += v[3]; v[3] = rotl64(v[3], 21); v[3] ^= v[0];
		v[2] += v[1]; v[1] = rotl64(v[1], 17); v[1] ^= v[2]; v[2] = rotl64(v[2], 32);
	};
	// Pad the message: zeros up to a multiple of 8 with the length byte last.
	u8 padded[600] = {};
	memcpy(padded, in, len);
	size_t total = (len / 8 + 1) * 8;
	padded[total - 1] = (u8)len;
	for (size_t off = 0; off < total; off += 8) {
		u64 m = 0;
		for (int i = 7; i >= 0; i--)
			m = m << 8 | padded[off + i];
		v[3] ^= m;
		for (int r = 0; r < c; r++)
			round();
		v[0] ^= m;
	}
	v[2] ^= 0xff;
	for (int r = 0; r < d; r++)
		round();
	return v[0] ^ v[1] ^ v[2] ^ v[3];
}

u32 ref_halfsiphash(const u8 *in, size_t len, const u8 k[8], int c, int d)
{
	u32 k0 = k[0] | k[1] << 8 | k[2] << 16 | (u32)k[3] << 24;
	u32 k1 = k[4] | k[5] << 8 | k[6] << 16 | (u32)k[7] << 24;
	u32 v[4] = {k0, k1, k0 ^ 0x6c796765U, k1 ^ 0x74656462U};
	auto round = [&] {
		v[0] += v[1]; v[1] = rotl32(v[1], 5); v[1] ^= v[0]; v[0] = rotl32(v[0], 16);
		v[2] += v[3]; v[3] = rotl32(v[3], 8); v[3] ^= v[2];
		v[0] += v[3]; v[3] = rotl32(v[3], 7); v[3] ^= v[0];
		v[2] += v[1]; v[1] = rotl32(v[1], 13); v[1] ^= v[2]; v[2] = rotl32(v[2], 16);
	};
	u8 padded[600] = {};
	memcpy(padded, in, len);
	size_t total = (len / 4 + 1) * 4;
	padded[total - 1] = (u8)len;
	for (size_t off = 0; off < total; off += 4) {
		u32 m = padded[off] | padded[off + 1] << 8 | padded[off + 2] << 16 |
			(u32)padded[off + 3] << 24;
		v[3] ^= m;
		for (int r = 0; r < c; r++)
			round();
		v[0] ^= m;
	}
	v[2] ^= 0xff;
	for (int r = 0; r < d; r++)
		round();
	return v[1] ^ v[3];
}

struct Keys {
	u8 kb[16], msg[600];
	siphash_key_t key;
	hsiphash_key_t hkey;
	Keys()
	{
		for (int i = 0; i < 16; i++)
			kb[i] = (u8)i;
		for (int i = 0; i < 600; i++)
			msg[i] = (u8)i;
		key.key[0] = 0x0706050403020100ULL;
		key.key[1] = 0x0f0e0d0c0b0a0908ULL;
		hkey.key[0] = 0x03020100UL;
		hkey.key[1] = 0x07060504UL;
	}
};

TEST(SipHash, PublishedVectors)
{
	Keys k;
	// Key 00..0f, message 00..(n-1): the paper's reference outputs.
	const struct {
		size_t n;
		u64 want;
	} vectors[] = {
		{0, 0x726fdb47dd0e0e31ULL},
		{1, 0x74f839c593dc67fdULL},
		{15, 0xa129ca6149be45e5ULL},
		{63, 0x958a324ceb064572ULL},
	};
	for (const auto &v : vectors) {
		EXPECT_EQ(ref_siphash(k.msg, v.n, k.kb, 2, 4), v.want) << "reference, n=" << v.n;
		EXPECT_EQ(__siphash_unaligned(k.msg, v.n, &k.key), v.want) << "n=" << v.n;
	}
}

TEST(SipHash, EveryLengthAndAlignment)
{
	Keys k;
	for (size_t n = 0; n <= 300; n++) // past 255: only the length's low byte counts
		for (size_t off = 0; off < 8; off += 3)
			ASSERT_EQ(__siphash_unaligned(k.msg + off, n, &k.key),
				  ref_siphash(k.msg + off, n, k.kb, 2, 4))
				<< "n=" << n << " off=" << off;
}

TEST(SipHash, WordFormsEqualByteForm)
{
	Keys k;
	const u64 w[4] = {0x0123456789abcdefULL, 0xfedcba9876543210ULL, 0x1111222233334444ULL,
			  0x8000000000000001ULL};
	auto bytes = [&](size_t n) { return __siphash_unaligned(w, n, &k.key); };
	EXPECT_EQ(siphash_1u64(w[0], &k.key), bytes(8));
	EXPECT_EQ(siphash_2u64(w[0], w[1], &k.key), bytes(16));
	EXPECT_EQ(siphash_3u64(w[0], w[1], w[2], &k.key), bytes(24));
	EXPECT_EQ(siphash_4u64(w[0], w[1], w[2], w[3], &k.key), bytes(32));

	const u32 x[3] = {0xdeadbeef, 0x01020304, 0xcafef00d};
	EXPECT_EQ(siphash_1u32(x[0], &k.key), __siphash_unaligned(x, 4, &k.key));
	EXPECT_EQ(siphash_3u32(x[0], x[1], x[2], &k.key), __siphash_unaligned(x, 12, &k.key));
	EXPECT_NE(siphash_1u64(w[0], &k.key), siphash_1u64(w[1], &k.key));
}

TEST(HalfSipHash, ReferenceMatchesPublishedVector)
{
	// HalfSipHash-2-4, 32-bit output, key 00..07, empty message.
	Keys k;
	EXPECT_EQ(ref_halfsiphash(k.msg, 0, k.kb, 2, 4), 0x5b9f35a9U);
}

TEST(HalfSipHash, OneThreeEveryLength)
{
	Keys k;
	for (size_t n = 0; n <= 300; n++)
		for (size_t off = 0; off < 4; off += 1)
			ASSERT_EQ(__hsiphash_unaligned(k.msg + off, n, &k.hkey),
				  ref_halfsiphash(k.msg + off, n, k.kb, 1, 3))
				<< "n=" << n << " off=" << off;
}

TEST(HalfSipHash, WordFormsEqualByteForm)
{
	Keys k;
	const u32 x[4] = {0xdeadbeef, 0x01020304, 0xcafef00d, 0x80000001};
	auto bytes = [&](size_t n) { return __hsiphash_unaligned(x, n, &k.hkey); };
	EXPECT_EQ(hsiphash_1u32(x[0], &k.hkey), bytes(4));
	EXPECT_EQ(hsiphash_2u32(x[0], x[1], &k.hkey), bytes(8));
	EXPECT_EQ(hsiphash_3u32(x[0], x[1], x[2], &k.hkey), bytes(12));
	EXPECT_EQ(hsiphash_4u32(x[0], x[1], x[2], x[3], &k.hkey), bytes(16));
}

} // namespace
