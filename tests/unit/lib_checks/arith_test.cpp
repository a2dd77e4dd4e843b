// 64-bit division, gcd/lcm, rational approximation, square roots,
// reciprocal division, BCD and the min/max family.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>

#include "host.h"
#include "lib_checks.h"

extern "C" int kmacro_min_once(int *calls);
extern "C" long kmacro_minmax(int which, long a, long b, long c);
extern "C" int kmacro_abs_int_min(void);
extern "C" unsigned long long kmacro_div_round_up_ull(unsigned long long n, u32 d);
extern "C" unsigned int kmacro_min_const(unsigned int len);

TEST(Div64, SignedRemainderFollowsDividend)
{
	struct {
		s64 n;
		s32 d;
		s64 q;
		s32 r;
	} cases[] = {
		{-7, 2, -3, -1}, {7, -2, -3, 1}, {-7, -2, 3, -1}, {7, 2, 3, 1},
		{INT64_MIN, 1, INT64_MIN, 0}, {INT64_MIN, -1, INT64_MIN, 0}, // wraps as in hardware
		{-5000000000LL, 1000000000, -5, 0}, {INT64_MAX, INT32_MIN, -4294967295LL, INT32_MAX},
	};
	for (auto &c : cases) {
		s32 r = 12345;
		EXPECT_EQ(div_s64_rem(c.n, c.d, &r), c.q) << c.n << " / " << c.d;
		EXPECT_EQ(r, c.r) << c.n << " % " << c.d;
	}
	EXPECT_EQ(div64_s64(-7, -2), 3);
	EXPECT_EQ(div64_s64(-7, 2), -3);
	EXPECT_EQ(div64_s64(INT64_MAX, -(1LL << 40)), -(INT64_MAX >> 40));
}

TEST(Div64, UnsignedAgainstHostDivision)
{
	EXPECT_EQ(div64_u64(UINT64_MAX, (1ULL << 32) + 1), (1ULL << 32) - 1);
	u64 rem;
	EXPECT_EQ(div64_u64_rem(UINT64_MAX, UINT64_MAX, &rem), 1u);
	EXPECT_EQ(rem, 0u);
	EXPECT_EQ(div64_u64_rem(UINT64_MAX - 1, UINT64_MAX, &rem), 0u);
	EXPECT_EQ(rem, UINT64_MAX - 1);

	std::mt19937_64 rng(42);
	for (int i = 0; i < 20000; i++) {
		u64 n = rng() >> (rng() % 64);
		u64 d = rng() >> (rng() % 64);
		if (d == 0)
			d = 1;
		ASSERT_EQ(div64_u64_rem(n, d, &rem), n / d) << n << " / " << d;
		ASSERT_EQ(rem, n % d) << n << " % " << d;
		s64 sn = (s64)n * ((i & 1) ? -1 : 1), sd = (s64)d * ((i & 2) ? -1 : 1);
		if (sd != 0 && !(sn == INT64_MIN && sd == -1))
			ASSERT_EQ(div64_s64(sn, sd), sn / sd) << sn << " / " << sd;
		u64 n32 = n;
		u32 d32 = (u32)d ? (u32)d : 3;
		u32 r32 = __div64_32(&n32, d32);
		ASSERT_EQ(n32, n / d32);
		ASSERT_EQ(r32, n % d32);
	}
}

TEST(Div64, ZeroDivisorIsReportedAndGivesZeros)
{
	host_log_clear();
	u64 n = 1234;
	EXPECT_EQ(__div64_32(&n, 0), 0u);
	EXPECT_EQ(n, 0u);
	EXPECT_NE(host_log().find("\0013Division by zero in kernel.\n"), std::string::npos);

	u64 rem = 99;
	EXPECT_EQ(div64_u64_rem(77, 0, &rem), 0u);
	EXPECT_EQ(rem, 0u);
	// Repeated subtraction by 0 would never end.
	EXPECT_EQ(iter_div_u64_rem(5, 0, &rem), 0u);
	EXPECT_EQ(rem, 0u);
}

TEST(Div64, IterativeDivision)
{
	u64 rem;
	EXPECT_EQ(iter_div_u64_rem(5000000000ULL, 1000000000, &rem), 5u);
	EXPECT_EQ(rem, 0u);
	EXPECT_EQ(iter_div_u64_rem(2999999999ULL, 1000000000, &rem), 2u);
	EXPECT_EQ(rem, 999999999u);
	EXPECT_EQ(iter_div_u64_rem(3, 7, &rem), 0u);
	EXPECT_EQ(rem, 3u);
}

TEST(GcdLcm, Examples)
{
	struct {
		unsigned long a, b, g, l, lnz;
	} cases[] = {
		{0, 12, 12, 0, 12}, {12, 0, 12, 0, 12}, {0, 0, 0, 0, 0}, {12, 18, 6, 36, 36},
		{4, 6, 2, 12, 12}, {0, 5, 5, 0, 5}, {1, 1, 1, 1, 1}, {17, 13, 1, 221, 221},
		{96, 64, 32, 192, 192}, {0x80000000UL, 0xc0000000UL, 0x40000000UL, 0x80000000UL, 0x80000000UL},
		{65536, 65537, 1, 65536UL * 65537UL, 65536UL * 65537UL}, // wraps modulo 2^32
	};
	for (auto &c : cases) {
		EXPECT_EQ(gcd(c.a, c.b), c.g) << c.a << "," << c.b;
		EXPECT_EQ(lcm(c.a, c.b), c.l) << c.a << "," << c.b;
		EXPECT_EQ(lcm_not_zero(c.a, c.b), c.lnz) << c.a << "," << c.b;
	}
}

static unsigned long ref_gcd(unsigned long a, unsigned long b)
{
	while (b) {
		unsigned long t = a % b;
		a = b;
		b = t;
	}
	return a;
}

TEST(GcdLcm, RandomAgainstEuclid)
{
	std::mt19937 rng(7);
	for (int i = 0; i < 20000; i++) {
		unsigned long a = rng() >> (rng() % 32), b = rng() >> (rng() % 32);
		if (i & 1) {
			unsigned long k = 1UL << (rng() % 8);
			a = (a & 0xffffff) * k;
			b = (b & 0xffffff) * k;
		}
		ASSERT_EQ(gcd(a, b), ref_gcd(a, b)) << a << "," << b;
	}
}

TEST(Rational, BestApproximation)
{
	struct {
		unsigned long n, d, maxn, maxd, bn, bd;
	} cases[] = {
		{31416, 10000, 255, 255, 22, 7},    // 333/106 exceeds the numerator limit
		{31416, 10000, 1000, 1000, 355, 113},
		{1, 3, 255, 255, 1, 3},
		{6, 4, 255, 255, 3, 2},
		{5, 1, 10, 10, 5, 1},
		{31416, 10000, 0, 255, 0, 1},        // a zero maximum numerator gives 0/1
		{0, 7, 255, 255, 0, 1},
		{1, 1000, 255, 255, 0, 1},          // 1/1000 needs a denominator above the limit
	};
	for (auto &c : cases) {
		unsigned long bn = 999, bd = 999;
		rational_best_approximation(c.n, c.d, c.maxn, c.maxd, &bn, &bd);
		EXPECT_EQ(bn, c.bn) << c.n << "/" << c.d;
		EXPECT_EQ(bd, c.bd) << c.n << "/" << c.d;
	}
}

TEST(IntSqrt, FloorOfRoot)
{
	struct {
		unsigned long x, r;
	} cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 2}, {15, 3}, {16, 4}, {17, 4},
		     {ULONG_MAX, 65535}, {65535UL * 65535UL, 65535}, {65535UL * 65535UL - 1, 65534}};
	for (auto &c : cases)
		EXPECT_EQ(int_sqrt(c.x), c.r) << c.x;
	EXPECT_EQ(int_sqrt64(1ULL << 40), 1u << 20);
	EXPECT_EQ(int_sqrt64(UINT64_MAX), 0xffffffffu);
	EXPECT_EQ(int_sqrt64((1ULL << 32) + 1), 65536u);
	std::mt19937_64 rng(3);
	for (int i = 0; i < 20000; i++) {
		u64 x = rng() >> (rng() % 64);
		u64 r = int_sqrt64(x);
		ASSERT_LE(r * r, x) << x;
		ASSERT_TRUE((r + 1) * (r + 1) > x || r == 0xffffffffu) << x;
	}
}

TEST(Reciprocal, DividesEveryValueExactly)
{
	struct reciprocal_value R = reciprocal_value(3);
	EXPECT_EQ(R.m, 0x55555556u);
	EXPECT_EQ(R.sh1, 1);
	EXPECT_EQ(R.sh2, 1);
	EXPECT_EQ(reciprocal_divide(100, R), 33u);

	std::mt19937 rng(11);
	u32 divisors[] = {1, 2, 3, 7, 10, 641, 0x10000, 0x7fffffff, 0x80000000u, 0x80000001u, 0xffffffffu};
	for (u32 d : divisors) {
		R = reciprocal_value(d);
		u32 edge[] = {0, 1, d - 1, d, d + 1, 0xffffffffu, 0xfffffffeu};
		for (u32 a : edge)
			ASSERT_EQ(reciprocal_divide(a, R), a / d) << a << "/" << d;
		for (int i = 0; i < 2000; i++) {
			u32 a = rng();
			ASSERT_EQ(reciprocal_divide(a, R), a / d) << a << "/" << d;
		}
	}
}

TEST(Reciprocal, AdvancedMultiplier)
{
	// A precision-32 multiplier: q = (a * m) >> (32 + sh) when it fits in
	// 32 bits; wide ones need the extra add-and-shift step.
	std::mt19937 rng(5);
	for (u32 d : {3u, 5u, 7u, 10u, 25u, 1000u, 641u, 0x7fffffffu}) {
		struct reciprocal_value_adv R = reciprocal_value_adv(d, 32);
		EXPECT_EQ(R.exp, 32 - __builtin_clz(d - 1)) << d;
		for (int i = 0; i < 2000; i++) {
			u32 a = rng();
			u32 q;
			if (!R.is_wide_m) {
				q = (u32)(((u64)a * R.m) >> 32 >> R.sh);
			} else {
				u32 t = (u32)(((u64)a * R.m) >> 32);
				q = (t + ((a - t) >> 1)) >> (R.sh - 1);
			}
			ASSERT_EQ(q, a / d) << a << "/" << d;
		}
	}
	EXPECT_EQ(reciprocal_value_adv(7, 32).is_wide_m, true);
	EXPECT_EQ(reciprocal_value_adv(3, 32).is_wide_m, false);

	host_warnings_clear();
	host_log_clear();
	struct reciprocal_value_adv R = reciprocal_value_adv(0x80000001u, 32);
	EXPECT_EQ(host_warnings(), 1);
	EXPECT_NE(host_log().find("ceil(log2(0x80000001)) == 32, reciprocal_value_adv doesn't support such divisor"),
		  std::string::npos);
	EXPECT_EQ(R.m, 0u);
	EXPECT_EQ(R.exp, 32);
}

TEST(Bcd, BothWays)
{
	EXPECT_EQ(_bcd2bin(0x59), 59u);
	EXPECT_EQ(_bin2bcd(59), 0x59);
	for (unsigned v = 0; v < 100; v++)
		ASSERT_EQ(_bcd2bin(_bin2bcd(v)), v);
	EXPECT_EQ(_bin2bcd(123), (unsigned char)0xc3); // truncated to 8 bits
}

TEST(MinMax, Macros)
{
	int calls = 0;
	EXPECT_EQ(kmacro_min_once(&calls), 3);
	EXPECT_EQ(calls, 2);

	struct {
		int which;
		long a, b, c, expect;
	} cases[] = {
		{0, -1, 1, 0, -1}, {1, -1, 1, 0, 1}, {2, 5, -2, 3, -2}, {3, 5, -2, 9, 9},
		{4, 12, 0, 10, 10}, {4, -3, 0, 10, 0}, {4, 4, 0, 10, 4},
		{5, 0, 4, 0, 4}, {5, 6, 0, 0, 6}, {5, 6, 4, 0, 4},
		{6, 300, 5, 0, 5}, {6, 300, 400, 0, 44},      // compared as unsigned char: 44 < 144
		{7, 100, -20, 20, 20}, {7, -100, -20, 20, -20},
		{8, -5, 0, 0, 5}, {8, 5, 0, 0, 5},
		{9, 7, 2, 0, 4}, {9, -7, 2, 0, -4}, {9, 5, 3, 0, 2}, {9, -5, 3, 0, -2}, {9, 6, 4, 0, 2},
		{10, 7, 2, 0, 4}, {10, 8, 3, 0, 3},
		{11, 1000000000, 3, 4, 750000000}, {11, 7, 3, 2, 10},
		{12, (long)0x80000000u, 10, 0, 5}, {12, -1, 10, 0, 9},
		{13, 1, 0, 0, 0}, {13, 1023, 0, 0, 9}, {13, 1024, 0, 0, 10},
		{14, 1, 0, 0, 1}, {14, 5, 0, 0, 8}, {14, 64, 0, 0, 64},
		{15, 1, 0, 0, 0}, {15, 5, 0, 0, 3}, {15, 64, 0, 0, 6},
	};
	for (auto &c : cases)
		EXPECT_EQ(kmacro_minmax(c.which, c.a, c.b, c.c), c.expect)
			<< "case " << c.which << " (" << c.a << ", " << c.b << ", " << c.c << ")";
	EXPECT_EQ(kmacro_abs_int_min(), INT_MIN);
	EXPECT_EQ(kmacro_div_round_up_ull(10000000001ULL, 10), 1000000001ULL);
	EXPECT_EQ(kmacro_min_const(40), 16u);
	EXPECT_EQ(kmacro_min_const(3), 3u);
}
