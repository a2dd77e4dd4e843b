// Heap sort, binary search and the windowed running maximum/minimum.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "lib_checks.h"

static int cmp_calls, swap_calls;

static int cmp_int(const void *a, const void *b)
{
	cmp_calls++;
	int x = *static_cast<const int *>(a), y = *static_cast<const int *>(b);
	return (x > y) - (x < y);
}

static void swap_int(void *a, void *b, int size)
{
	swap_calls++;
	EXPECT_EQ(size, 4);
	std::swap(*static_cast<int *>(a), *static_cast<int *>(b));
}

template <size_t N> struct blob {
	unsigned char key;
	unsigned char rest[N - 1];
};

template <size_t N> static int cmp_blob(const void *a, const void *b)
{
	auto *x = static_cast<const blob<N> *>(a), *y = static_cast<const blob<N> *>(b);
	return (int)x->key - (int)y->key;
}

TEST(Sort, OneOrNoElementCallsNothing)
{
	int one[1] = {5};
	cmp_calls = swap_calls = 0;
	sort(one, 1, sizeof(int), cmp_int, swap_int);
	sort(one, 0, sizeof(int), cmp_int, swap_int);
	EXPECT_EQ(cmp_calls, 0);
	EXPECT_EQ(swap_calls, 0);
	EXPECT_EQ(one[0], 5);
}

TEST(Sort, RandomAgainstReference)
{
	std::mt19937 rng(1);
	for (int round = 0; round < 300; round++) {
		size_t n = rng() % 200;
		std::vector<int> v(n);
		for (auto &x : v)
			x = (int)(rng() % (round % 3 == 0 ? 8 : 100000)) - 50; // many equal keys at times
		std::vector<int> ref = v;
		std::sort(ref.begin(), ref.end());
		cmp_calls = swap_calls = 0;
		// Odd rounds use the caller's swap, even ones the built-in word swap.
		sort(v.data(), n, sizeof(int), cmp_int, (round & 1) ? swap_int : nullptr);
		ASSERT_EQ(v, ref) << "round " << round;
		if (round & 1)
			EXPECT_GT(swap_calls + (n < 2), 0);
	}
}

// The built-in swaps: 8 bytes, an odd size, and 4-byte elements at an
// unaligned address.
template <size_t N> static void sort_blobs(size_t offset)
{
	std::mt19937 rng(N);
	size_t n = 157;
	std::vector<unsigned char> raw(n * N + offset);
	auto *arr = reinterpret_cast<blob<N> *>(raw.data() + offset);
	for (size_t i = 0; i < n; i++) {
		blob<N> b;
		b.key = (unsigned char)rng();
		for (size_t j = 0; j < N - 1; j++)
			b.rest[j] = (unsigned char)(b.key ^ (j * 37));
		std::memcpy(&arr[i], &b, N);
	}
	sort(arr, n, N, cmp_blob<N>, nullptr);
	for (size_t i = 0; i < n; i++) {
		blob<N> b;
		std::memcpy(&b, &arr[i], N);
		if (i) {
			blob<N> p;
			std::memcpy(&p, &arr[i - 1], N);
			ASSERT_LE(p.key, b.key) << "size " << N << " at " << i;
		}
		for (size_t j = 0; j < N - 1; j++) // elements move whole
			ASSERT_EQ(b.rest[j], (unsigned char)(b.key ^ (j * 37))) << "size " << N;
	}
}

TEST(Sort, BuiltInSwapsMoveWholeElements)
{
	sort_blobs<8>(0);
	sort_blobs<4>(1);
	sort_blobs<8>(3);
	sort_blobs<13>(0);
	sort_blobs<1 + 1>(1);
}

TEST(Sort, DescendingAndSortedInputs)
{
	std::vector<int> v(1000);
	for (int i = 0; i < 1000; i++)
		v[i] = 1000 - i;
	sort(v.data(), v.size(), sizeof(int), cmp_int, nullptr);
	EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
	sort(v.data(), v.size(), sizeof(int), cmp_int, nullptr);
	EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
	EXPECT_EQ(v.front(), 1);
	EXPECT_EQ(v.back(), 1000);
}

TEST(Bsearch, FindsEveryElementAndNothingElse)
{
	int empty_key = 3;
	cmp_calls = 0;
	EXPECT_EQ(norva_bsearch(&empty_key, nullptr, 0, sizeof(int), cmp_int), nullptr);
	EXPECT_EQ(cmp_calls, 0);

	std::mt19937 rng(9);
	for (int round = 0; round < 100; round++) {
		size_t n = rng() % 64;
		std::vector<int> v(n);
		for (auto &x : v)
			x = (int)(rng() % 100) * 2; // even values only
		std::sort(v.begin(), v.end());
		for (int key = -1; key <= 200; key++) {
			int *hit = static_cast<int *>(norva_bsearch(&key, v.data(), n, sizeof(int), cmp_int));
			bool present = std::binary_search(v.begin(), v.end(), key);
			ASSERT_EQ(hit != nullptr, present) << "key " << key << " n " << n;
			if (hit) {
				ASSERT_GE(hit, v.data());
				ASSERT_LT(hit, v.data() + n);
				ASSERT_EQ(*hit, key);
			}
		}
	}
}

TEST(WindowedMinMax, RunningMaximumExample)
{
	struct minmax m = {};
	const u32 t[] = {0, 3, 6, 9, 11, 14, 17};
	const u32 v[] = {10, 8, 6, 4, 3, 2, 1};
	const u32 expect[] = {10, 10, 10, 10, 8, 6, 3};
	for (int i = 0; i < 7; i++)
		EXPECT_EQ(minmax_running_max(&m, 10, t[i], v[i]), expect[i]) << "at time " << t[i];
}

TEST(WindowedMinMax, RunningMinimumAndWrap)
{
	// The mirror image of the maximum example.
	struct minmax m;
	minmax_running_min(&m, 0, 0, 0); // fills the samples (a new best always resets)
	for (auto &s : m.s)
		s = {0, 0xffffffffu};
	const u32 t[] = {0, 3, 6, 9, 11, 14, 17};
	const u32 v[] = {1, 3, 5, 7, 8, 9, 10};
	const u32 expect[] = {1, 1, 1, 1, 3, 5, 8};
	for (int i = 0; i < 7; i++)
		EXPECT_EQ(minmax_running_min(&m, 10, t[i], v[i]), expect[i]) << "at time " << t[i];

	// Times wrap: a window crossing 2^32 still ages samples out.
	struct minmax w = {};
	u32 base = 0xfffffff0u;
	EXPECT_EQ(minmax_running_max(&w, 10, base, 50), 50u);
	EXPECT_EQ(minmax_running_max(&w, 10, base + 5, 20), 50u);
	EXPECT_EQ(minmax_running_max(&w, 10, base + 30, 7), 7u); // all samples too old: reset
}
