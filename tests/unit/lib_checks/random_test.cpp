// The pseudo-random generators against the algorithms written out here
// independently: LFSR113 and the two-round HalfSipHash step.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

extern "C" {
struct rnd_state {
	uint32_t s1, s2, s3, s4;
};
struct siprand_state {
	unsigned long v0, v1, v2, v3;
};
extern struct siprand_state net_rand_state[8];
uint32_t prandom_u32(void);
void prandom_bytes(void *buf, size_t nbytes);
void prandom_seed(uint32_t seed);
uint32_t prandom_u32_state(struct rnd_state *state);
void prandom_bytes_state(struct rnd_state *state, void *buf, size_t nbytes);
}

static uint32_t ref_lfsr113(uint32_t z[4])
{
	uint32_t b;
	b = ((z[0] << 6) ^ z[0]) >> 13;
	z[0] = ((z[0] & 4294967294U) << 18) ^ b;
	b = ((z[1] << 2) ^ z[1]) >> 27;
	z[1] = ((z[1] & 4294967288U) << 2) ^ b;
	b = ((z[2] << 13) ^ z[2]) >> 21;
	z[2] = ((z[2] & 4294967280U) << 7) ^ b;
	b = ((z[3] << 3) ^ z[3]) >> 12;
	z[3] = ((z[3] & 4294967168U) << 13) ^ b;
	return z[0] ^ z[1] ^ z[2] ^ z[3];
}

static uint32_t rotl(uint32_t x, int b)
{
	return (x << b) | (x >> (32 - b));
}

static void ref_round(uint32_t v[4])
{
	v[0] += v[1]; v[1] = rotl(v[1], 5); v[1] ^= v[0]; v[0] = rotl(v[0], 16);
	v[2] += v[3]; v[3] = rotl(v[3], 8); v[3] ^= v[2];
	v[0] += v[3]; v[3] = rotl(v[3], 7); v[3] ^= v[0];
	v[2] += v[1]; v[1] = rotl(v[1], 13); v[1] ^= v[2]; v[2] = rotl(v[2], 16);
}

static void ref_mix(uint32_t v[4], uint32_t m)
{
	v[3] ^= m;
	ref_round(v);
	ref_round(v);
	v[0] ^= m;
}

static uint32_t ref_step(uint32_t v[4])
{
	ref_round(v);
	ref_round(v);
	return v[1] + v[3];
}

static void load(uint32_t v[4], const siprand_state &s)
{
	v[0] = s.v0, v[1] = s.v1, v[2] = s.v2, v[3] = s.v3;
}

TEST(Prandom, Lfsr113Sequence)
{
	rnd_state st = {2, 8, 16, 128}; // the smallest full-period seeds
	uint32_t z[4] = {2, 8, 16, 128};
	for (int i = 0; i < 5000; i++)
		ASSERT_EQ(prandom_u32_state(&st), ref_lfsr113(z)) << i;
	EXPECT_EQ(st.s1, z[0]);
	EXPECT_EQ(st.s4, z[3]);

	rnd_state a = {0x12345678, 0x9abcdef0, 0x0fedcba9, 0x87654321}, b = a;
	unsigned char buf[8];
	std::memset(buf, 0xee, sizeof(buf));
	prandom_bytes_state(&a, buf, 0);
	EXPECT_EQ(buf[0], 0xee);
	EXPECT_EQ(a.s1, b.s1); // no step for no bytes
	prandom_bytes_state(&a, buf, 5);
	uint32_t w1 = prandom_u32_state(&b), w2 = prandom_u32_state(&b);
	EXPECT_EQ(buf[0], (unsigned char)w1);
	EXPECT_EQ(buf[3], (unsigned char)(w1 >> 24));
	EXPECT_EQ(buf[4], (unsigned char)w2); // the low byte of the next output
	EXPECT_EQ(buf[5], 0xee);
	EXPECT_EQ(a.s2, b.s2);
}

TEST(Prandom, BootStatesAreTheSeedingChain)
{
	// Untouched states are installed on first use from the seeding formula
	// with jiffies and timer 0; CPU i's is the running state with i mixed in.
	uint32_t v[4] = {0, 0, 0x6c796765, 0x74656462};
	uint32_t expect[8][4];
	for (int i = 0; i < 8; i++) {
		ref_mix(v, i);
		std::memcpy(expect[i], v, sizeof(v));
	}
	uint32_t cpu0[4];
	std::memcpy(cpu0, expect[0], sizeof(cpu0));
	EXPECT_EQ(prandom_u32(), ref_step(cpu0));
	for (int i = 1; i < 8; i++) {
		uint32_t got[4];
		load(got, net_rand_state[i]);
		EXPECT_EQ(std::memcmp(got, expect[i], sizeof(got)), 0) << "cpu " << i;
		EXPECT_TRUE(got[0] && got[1] && got[2] && got[3]);
	}
}

TEST(Prandom, StepsAndBytes)
{
	net_rand_state[0] = {0x01020304, 0x05060708, 0x090a0b0c, 0x0d0e0f10};
	uint32_t v[4];
	load(v, net_rand_state[0]);
	for (int i = 0; i < 1000; i++)
		ASSERT_EQ(prandom_u32(), ref_step(v)) << i;
	uint32_t now[4];
	load(now, net_rand_state[0]);
	EXPECT_EQ(std::memcmp(now, v, sizeof(v)), 0);

	unsigned char buf[12];
	std::memset(buf, 0xee, sizeof(buf));
	prandom_bytes(buf, 0);
	EXPECT_EQ(buf[0], 0xee);
	load(now, net_rand_state[0]);
	EXPECT_EQ(std::memcmp(now, v, sizeof(v)), 0);

	prandom_bytes(buf + 1, 5); // unaligned
	uint32_t w1 = ref_step(v), w2 = ref_step(v);
	EXPECT_EQ(buf[0], 0xee);
	EXPECT_EQ(buf[1], (unsigned char)w1);
	EXPECT_EQ(buf[2], (unsigned char)(w1 >> 8));
	EXPECT_EQ(buf[4], (unsigned char)(w1 >> 24));
	EXPECT_EQ(buf[5], (unsigned char)w2);
	EXPECT_EQ(buf[6], 0xee);
}

TEST(Prandom, SeedMixesIntoEveryCpu)
{
	prandom_u32(); // boot states installed
	uint32_t before[8][4];
	for (int i = 0; i < 8; i++)
		load(before[i], net_rand_state[i]);
	prandom_seed(0xabcdef01);
	for (int i = 0; i < 8; i++) {
		uint32_t got[4];
		load(got, net_rand_state[i]);
		ref_mix(before[i], 0xabcdef01); // (repeated only if a word came out zero)
		EXPECT_EQ(std::memcmp(got, before[i], sizeof(got)), 0) << "cpu " << i;
		EXPECT_TRUE(got[0] && got[1] && got[2] && got[3]);
	}
}
