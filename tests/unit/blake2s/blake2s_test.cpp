// BLAKE2s against the published vectors: the "abc" example and the grand
// hash of the self-test procedure of the RFC's appendix, plus the
// piece-wise feeding and the wipe of the state.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "blake2s_host.h"

namespace {

std::vector<uint8_t> hash(size_t outlen, const uint8_t *key, size_t keylen, const uint8_t *in,
			  std::vector<size_t> pieces)
{
	std::vector<uint8_t> out(outlen);
	kb2s_hash_pieces(out.data(), outlen, key, keylen, in, pieces.data(), pieces.size());
	return out;
}

std::vector<uint8_t> hash1(size_t outlen, const uint8_t *key, size_t keylen, const uint8_t *in,
			   size_t inlen)
{
	return hash(outlen, key, keylen, in, {inlen});
}

// The appendix's deterministic byte sequence (a Fibonacci generator).
void selftest_seq(uint8_t *out, size_t len, uint32_t seed)
{
	uint32_t a = 0xDEAD4BAD * seed, b = 1;

	for (size_t i = 0; i < len; i++) {
		uint32_t t = a + b;
		a = b;
		b = t;
		out[i] = t >> 24;
	}
}

TEST(Blake2s, AbcExample)
{
	const uint8_t abc[] = {'a', 'b', 'c'};
	const std::vector<uint8_t> want = {
		0x50, 0x8C, 0x5E, 0x8C, 0x32, 0x7C, 0x14, 0xE2, 0xE1, 0xA7, 0x2B,
		0xA3, 0x4E, 0xEB, 0x45, 0x2F, 0x37, 0x45, 0x8B, 0x20, 0x9E, 0xD6,
		0x3A, 0x29, 0x4D, 0x99, 0x9B, 0x4C, 0x86, 0x67, 0x59, 0x82};
	EXPECT_EQ(hash1(32, nullptr, 0, abc, 3), want);
}

// Digest lengths 16/20/28/32, inputs of 0, 3, 64, 65, 255 and 1024 bytes,
// plain and keyed: every digest is hashed again into one grand hash.
TEST(Blake2s, AppendixGrandHash)
{
	const size_t md_len[] = {16, 20, 28, 32};
	const size_t in_len[] = {0, 3, 64, 65, 255, 1024};
	const std::vector<uint8_t> want = {
		0x6A, 0x41, 0x1F, 0x08, 0xCE, 0x25, 0xAD, 0xCD, 0xFB, 0x02, 0xAB,
		0xA6, 0x41, 0x45, 0x1C, 0xEC, 0x53, 0xC5, 0x98, 0xB2, 0x4F, 0x4F,
		0xC7, 0x87, 0xFB, 0xDC, 0x88, 0x79, 0x7F, 0x4C, 0x1D, 0xFE};
	std::vector<uint8_t> all;
	uint8_t in[1024], key[32];

	for (size_t outlen : md_len) {
		for (size_t inlen : in_len) {
			selftest_seq(in, inlen, inlen);
			auto md = hash1(outlen, nullptr, 0, in, inlen);
			all.insert(all.end(), md.begin(), md.end());
			selftest_seq(key, outlen, outlen);
			md = hash1(outlen, key, outlen, in, inlen);
			all.insert(all.end(), md.begin(), md.end());
		}
	}
	EXPECT_EQ(hash1(32, nullptr, 0, all.data(), all.size()), want);
}

TEST(Blake2s, EmptyMessageAndShortKeyedDigest)
{
	uint8_t key[32];
	for (int i = 0; i < 32; i++)
		key[i] = i;
	const std::vector<uint8_t> empty = {
		0x69, 0x21, 0x7a, 0x30, 0x79, 0x90, 0x80, 0x94, 0xe1, 0x11, 0x21,
		0xd0, 0x42, 0x35, 0x4a, 0x7c, 0x1f, 0x55, 0xb6, 0x48, 0x2c, 0xa1,
		0xa5, 0x1e, 0x1b, 0x25, 0x0d, 0xfd, 0x1e, 0xd0, 0xee, 0xf9};
	EXPECT_EQ(hash(32, nullptr, 0, nullptr, {}), empty);
	EXPECT_EQ(hash1(1, key, 32, nullptr, 0), std::vector<uint8_t>{0x3a});
}

// Any split of the input gives the digest of one update, across the block
// edges where update compresses directly or keeps the last block pending.
TEST(Blake2s, PiecesGiveTheSameDigest)
{
	uint8_t in[300];
	selftest_seq(in, sizeof(in), 7);
	const auto whole = hash1(32, nullptr, 0, in, sizeof(in));
	const std::vector<std::vector<size_t>> splits = {
		{1, 299}, {63, 237}, {64, 236}, {65, 235}, {128, 172}, {0, 300, 0},
		{10, 54, 64, 64, 108}, {64, 64, 64, 64, 44}, {299, 1}};
	for (const auto &s : splits)
		EXPECT_EQ(hash(32, nullptr, 0, in, s), whole) << s.size() << " pieces from " << s[0];
}

TEST(Blake2s, LastBlockWaitsForFinal)
{
	EXPECT_EQ(kb2s_blocks_before_final(64), 0u);
	EXPECT_EQ(kb2s_blocks_before_final(65), 1u);
	EXPECT_EQ(kb2s_blocks_before_final(128), 1u);
	EXPECT_EQ(kb2s_blocks_before_final(129), 2u);
}

TEST(Blake2s, FinalWipesTheState)
{
	const uint8_t in[5] = {1, 2, 3, 4, 5};
	EXPECT_TRUE(kb2s_state_wiped_after_final(in, sizeof(in)));
}

TEST(Blake2s, StartUpSelfTestPasses)
{
	EXPECT_TRUE(blake2s_selftest());
}

} // namespace
