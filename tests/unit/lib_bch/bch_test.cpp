// The BCH codec: code parameters, encoding in pieces, correction of up to t
// flipped bits anywhere in data and parity, and the refusal of words with
// more errors than the code corrects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <set>
#include <vector>

#include "bch_api.h"

namespace {

struct Code {
	bch_control *bch;
	Code(int m, int t, unsigned int poly = 0) : bch(init_bch(m, t, poly)) {}
	~Code() { free_bch(bch); }
};

struct Word {
	std::vector<uint8_t> data, ecc;
	unsigned int len() const { return (unsigned int)data.size(); }
	// Flips the bit at a decoder offset: bit b % 8 of byte b / 8, data first.
	void flip(unsigned int b)
	{
		if (b < 8 * len())
			data[b / 8] ^= (uint8_t)(1u << (b % 8));
		else
			ecc[b / 8 - len()] ^= (uint8_t)(1u << (b % 8));
	}
	bool operator==(const Word &o) const { return data == o.data && ecc == o.ecc; }
};

Word random_word(bch_control *bch, unsigned int len, std::mt19937 &rng)
{
	Word w{std::vector<uint8_t>(len), std::vector<uint8_t>(bch->ecc_bytes)};
	for (auto &b : w.data)
		b = (uint8_t)rng();
	encode_bch(bch, w.data.data(), len, w.ecc.data());
	return w;
}

// k distinct decoder offsets among the codeword's 8 * len + ecc_bits bits.
std::set<unsigned int> random_offsets(bch_control *bch, unsigned int len, unsigned int k, std::mt19937 &rng)
{
	unsigned int nbits = 8 * len + bch->ecc_bits;
	std::set<unsigned int> s;
	while (s.size() < k)
		s.insert((unsigned int)(rng() % nbits) ^ 7);
	return s;
}

int decode(bch_control *bch, const Word &w, std::vector<unsigned int> &loc)
{
	loc.assign(bch->t, ~0u);
	int r = decode_bch(bch, w.data.data(), w.len(), w.ecc.data(), nullptr, nullptr, loc.data());
	if (r >= 0)
		loc.resize(r);
	return r;
}

bool is_codeword(bch_control *bch, const Word &w)
{
	std::vector<uint8_t> ecc(bch->ecc_bytes);
	encode_bch(bch, w.data.data(), w.len(), ecc.data());
	return ecc == w.ecc;
}

TEST(BchInit, CodeParameters)
{
	Code c(13, 4);
	ASSERT_NE(c.bch, nullptr);
	EXPECT_EQ(c.bch->m, 13u);
	EXPECT_EQ(c.bch->n, 8191u);
	EXPECT_EQ(c.bch->t, 4u);
	EXPECT_EQ(c.bch->ecc_bits, 52u);
	EXPECT_EQ(c.bch->ecc_bytes, 7u);
	// The field tables: alpha^n is 1 again, log and power are inverse.
	EXPECT_EQ(c.bch->a_pow_tab[8191], 1);
	for (unsigned int i = 0; i < 8191; i += 97)
		EXPECT_EQ(c.bch->a_log_tab[c.bch->a_pow_tab[i]], i);
}

TEST(BchInit, SmallConjugacyClassesShortenTheGenerator)
{
	// In GF(2^6) the class of alpha^9 has 3 members and those of alpha^17
	// and alpha^19 are those of alpha^5 and alpha^13: for t = 10 the
	// generator has 7 classes of 6 roots and one of 3, degree 45 < m*t.
	Code c(6, 10);
	ASSERT_NE(c.bch, nullptr);
	EXPECT_EQ(c.bch->ecc_bits, 45u);
	EXPECT_EQ(c.bch->ecc_bytes, 8u);
}

TEST(BchInit, RefusedParameters)
{
	struct {
		int m, t;
		unsigned int poly;
	} cases[] = {
		{4, 1, 0},      // field too small
		{16, 1, 0},     // field too large
		{13, 65, 0},    // t too large
		{13, 0, 0},     // t too small
		{5, 7, 0},      // m*t >= 2^m - 1
		{8, 32, 0},     // m*t = 256 >= 255
		{5, 1, 0x21},   // X^5 + 1: degree 5 but not primitive
		{5, 1, 0x3f},   // X^5 + ... + 1 = (X + 1)(...): not primitive
		{13, 4, 0x25},  // primitive, but of degree 5
		{13, 4, 0x1},   // degree 0
	};
	for (auto &k : cases) {
		bch_control *b = init_bch(k.m, k.t, k.poly);
		EXPECT_EQ(b, nullptr) << "m " << k.m << " t " << k.t << " poly " << std::hex << k.poly;
		free_bch(b);
	}
	free_bch(nullptr);
}

TEST(BchInit, AllocationFailureFreesEverything)
{
	long before = host_kmalloc_live();
	for (int skip = 0; skip < 20; skip++) {
		host_kmalloc_fail(skip, 1);
		bch_control *b = init_bch(8, 4, 0);
		host_kmalloc_fail(0, 0);
		if (b)
			free_bch(b);
		EXPECT_EQ(host_kmalloc_live(), before) << "failing allocation " << skip;
	}
	host_kmalloc_fail(0, 1);
	EXPECT_EQ(init_bch(8, 4, 0), nullptr);
	host_kmalloc_fail(0, 0);
}

TEST(BchEncode, PiecesAndAlignmentGiveTheSameParity)
{
	Code c(13, 8);
	ASSERT_NE(c.bch, nullptr);
	std::mt19937 rng(5);
	std::vector<uint8_t> buf(520);
	for (auto &b : buf)
		b = (uint8_t)rng();
	const unsigned int nb = c.bch->ecc_bytes;
	std::vector<uint8_t> whole(nb), split(nb, 0), shifted(nb);
	encode_bch(c.bch, buf.data(), 512, whole.data());
	encode_bch(c.bch, buf.data(), 256, split.data());
	encode_bch(c.bch, buf.data() + 256, 256, split.data());
	EXPECT_EQ(whole, split);
	// Uneven pieces, data starting off word alignment.
	std::vector<uint8_t> copy(buf.begin(), buf.begin() + 512);
	copy.insert(copy.begin(), 3, 0xee);
	encode_bch(c.bch, copy.data() + 3, 7, shifted.data());
	encode_bch(c.bch, copy.data() + 10, 505, shifted.data());
	EXPECT_EQ(whole, shifted);
	// Without a parity buffer the parity words stay in ecc_buf, big-endian.
	encode_bch(c.bch, buf.data(), 512, nullptr);
	for (unsigned int i = 0; i < nb; i++)
		EXPECT_EQ((uint8_t)(c.bch->ecc_buf[i / 4] >> (24 - 8 * (i % 4))), whole[i]) << i;
	// Unused trailing parity bits are zero (13*8 = 104 bits fill 13 bytes).
	Code d(13, 5);
	std::vector<uint8_t> e(d.bch->ecc_bytes);
	encode_bch(d.bch, buf.data(), 512, e.data());
	EXPECT_EQ(d.bch->ecc_bytes, 9u);
	EXPECT_EQ(e[8] & 0x07, 0);
}

TEST(BchDecode, SingleErrorsAreLocated)
{
	Code c(13, 4);
	ASSERT_NE(c.bch, nullptr);
	std::mt19937 rng(1);
	Word w = random_word(c.bch, 512, rng);
	std::vector<unsigned int> loc;
	EXPECT_EQ(decode(c.bch, w, loc), 0);

	Word bad = w;
	bad.data[10] ^= 1 << 3;
	ASSERT_EQ(decode(c.bch, bad, loc), 1);
	EXPECT_EQ(loc[0], 10u * 8 + 3);

	// A parity bit: offset at or beyond 8 * len.
	bad = w;
	bad.ecc[2] ^= 0x40;
	ASSERT_EQ(decode(c.bch, bad, loc), 1);
	EXPECT_EQ(loc[0], 512u * 8 + 2 * 8 + 6);
	// The last parity bit in use (bit 52 of 56 is the lowest used).
	bad = w;
	bad.ecc[6] ^= 0x10;
	ASSERT_EQ(decode(c.bch, bad, loc), 1);
	EXPECT_EQ(loc[0], 512u * 8 + 6 * 8 + 4);
	// An unused trailing parity bit is no error of the code.
	bad = w;
	bad.ecc[6] ^= 0x01;
	EXPECT_EQ(decode(c.bch, bad, loc), 0);
}

TEST(BchDecode, CallerSuppliedParityForms)
{
	Code c(13, 4);
	std::mt19937 rng(2);
	Word w = random_word(c.bch, 512, rng);
	Word bad = w;
	bad.data[100] ^= 0x81;
	bad.ecc[0] ^= 0x01;
	std::vector<uint8_t> calc(c.bch->ecc_bytes);
	encode_bch(c.bch, bad.data.data(), 512, calc.data());
	std::vector<unsigned int> a(4), b(4);
	// Calculated and received parity, no data.
	ASSERT_EQ(decode_bch(c.bch, nullptr, 512, bad.ecc.data(), calc.data(), nullptr, a.data()), 3);
	// The difference alone, as calculated parity.
	for (unsigned int i = 0; i < calc.size(); i++)
		calc[i] ^= bad.ecc[i];
	ASSERT_EQ(decode_bch(c.bch, nullptr, 512, nullptr, calc.data(), nullptr, b.data()), 3);
	// The syndromes that decoding left behind, supplied by the caller.
	std::vector<unsigned int> syn(c.bch->syn, c.bch->syn + 2 * c.bch->t), s(4);
	ASSERT_EQ(decode_bch(c.bch, nullptr, 512, nullptr, nullptr, syn.data(), s.data()), 3);
	s.resize(3);
	std::sort(s.begin(), s.end());
	a.resize(3);
	b.resize(3);
	std::sort(a.begin(), a.end());
	std::sort(b.begin(), b.end());
	EXPECT_EQ(a, b);
	EXPECT_EQ(a, (std::vector<unsigned int>{800, 807, 512 * 8 + 0}));
	EXPECT_EQ(s, a);
}

TEST(BchDecode, BadArguments)
{
	Code c(13, 4);
	std::vector<uint8_t> data(1024), ecc(c.bch->ecc_bytes);
	unsigned int loc[4];
	// (8191 - 52) / 8 = 1017 bytes at most.
	EXPECT_EQ(decode_bch(c.bch, data.data(), 1018, ecc.data(), nullptr, nullptr, loc), -EINVAL);
	EXPECT_EQ(decode_bch(c.bch, data.data(), 1017, ecc.data(), nullptr, nullptr, loc), 0);
	EXPECT_EQ(decode_bch(c.bch, nullptr, 512, ecc.data(), nullptr, nullptr, loc), -EINVAL);
	EXPECT_EQ(decode_bch(c.bch, data.data(), 512, nullptr, nullptr, nullptr, loc), -EINVAL);
	EXPECT_EQ(decode_bch(c.bch, data.data(), 512, ecc.data(), nullptr, nullptr, nullptr), -EINVAL);
}

struct Params {
	int m, t;
	unsigned int len, trials;
};

// Random codewords with 1..t flipped bits decode back exactly; with more
// flips the decoder refuses, or (as any BCH decoder may) lands on another
// codeword, which then lies exactly t flips away from the received word.
void random_trials(const Params &p)
{
	Code c(p.m, p.t);
	ASSERT_NE(c.bch, nullptr) << "m " << p.m << " t " << p.t;
	std::mt19937 rng(p.m * 100 + p.t);
	std::vector<unsigned int> loc;
	unsigned int refused = 0, over = 0;
	for (unsigned int trial = 0; trial < p.trials; trial++) {
		Word w = random_word(c.bch, p.len, rng);
		unsigned int k = 1 + trial % p.t;
		Word bad = w;
		auto flips = random_offsets(c.bch, p.len, k, rng);
		for (unsigned int b : flips)
			bad.flip(b);
		ASSERT_EQ(decode(c.bch, bad, loc), (int)k) << "m " << p.m << " t " << p.t << " trial " << trial;
		EXPECT_EQ(std::set<unsigned int>(loc.begin(), loc.end()), flips);
		for (unsigned int b : loc)
			bad.flip(b);
		EXPECT_TRUE(bad == w);

		unsigned int extra = p.t + 1 + trial % 3;
		bad = w;
		for (unsigned int b : random_offsets(c.bch, p.len, extra, rng))
			bad.flip(b);
		int r = decode(c.bch, bad, loc);
		over++;
		if (r == -EBADMSG) {
			refused++;
			continue;
		}
		ASSERT_GE(r, 0) << "m " << p.m << " t " << p.t << " trial " << trial;
		EXPECT_LE(r, p.t);
		EXPECT_GE(r + (int)extra, 2 * p.t + 1);
		for (unsigned int b : loc)
			bad.flip(b);
		EXPECT_TRUE(is_codeword(c.bch, bad));
		EXPECT_FALSE(bad == w);
	}
	EXPECT_GT(refused, 0u) << "m " << p.m << " t " << p.t << ": " << refused << " of " << over;
}

TEST(BchDecode, RandomErrorsAcrossParameterSets)
{
	// Every default polynomial (m = 5 .. 15), small and large t, full-length
	// and shortened codes.
	const Params sets[] = {
		{5, 1, 2, 40},    {5, 2, 2, 40},     {6, 3, 5, 40},    {6, 10, 2, 10},  {7, 4, 10, 40},
		{8, 4, 16, 40},   {8, 8, 16, 40},    {9, 4, 32, 40},   {10, 8, 64, 40}, {11, 8, 128, 30},
		{12, 16, 256, 20}, {13, 4, 512, 60}, {13, 8, 512, 40}, {13, 24, 900, 12},
		{14, 8, 1024, 16}, {14, 40, 1024, 8}, {15, 8, 1024, 8}, {15, 64, 2048, 3},
	};
	for (auto &p : sets) {
		SCOPED_TRACE(testing::Message() << "m " << p.m << " t " << p.t << " len " << p.len);
		random_trials(p);
	}
}

TEST(BchDecode, AllErrorsInTheParity)
{
	Code c(13, 8);
	std::mt19937 rng(9);
	Word w = random_word(c.bch, 512, rng);
	Word bad = w;
	std::set<unsigned int> flips;
	for (unsigned int i = 0; i < 8; i++)
		flips.insert(512 * 8 + ((i * 13) ^ 7));
	for (unsigned int b : flips)
		bad.flip(b);
	std::vector<unsigned int> loc;
	ASSERT_EQ(decode(c.bch, bad, loc), 8);
	EXPECT_EQ(std::set<unsigned int>(loc.begin(), loc.end()), flips);
}

} // namespace
