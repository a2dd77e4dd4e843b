// Bitmaps: set algebra and its last-word rules, ranges, shifts, searches,
// regions, remapping, the two text formats and printing; bit operations,
// population counts and CPU masks.
#include <gtest/gtest.h>

#include <bitset>
#include <cerrno>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "containers.h"

extern "C" void host_user_fault_range(const void *start, size_t len);
extern "C" void host_user_fault_clear();

// A reference bitmap of n bits in 32-bit words, with helpers.
struct bm {
	std::vector<unsigned long> w;
	explicit bm(unsigned n, unsigned long fill = 0) : w((n + 31) / 32 + 1, fill) {}
	unsigned long *p() { return w.data(); }
	bool get(unsigned b) const { return (w[b / 32] >> (b % 32)) & 1; }
	void set(unsigned b) { w[b / 32] |= 1UL << (b % 32); }
	std::vector<unsigned> bits(unsigned n) const
	{
		std::vector<unsigned> v;
		for (unsigned b = 0; b < n; b++)
			if (get(b))
				v.push_back(b);
		return v;
	}
};

TEST(BitOps, AtomicAndPlainForms)
{
	unsigned long m[2] = {0, 0};
	EXPECT_EQ(t_test_and_set_bit(33, m), 0); // bit 1 of the second word
	EXPECT_EQ(m[1], 2u);
	EXPECT_EQ(t_test_and_set_bit(33, m), 1);
	t_set_bit(0, m);
	t_change_bit(31, m);
	EXPECT_EQ(m[0], 0x80000001u);
	EXPECT_EQ(t_test_and_change_bit(31, m), 1);
	EXPECT_EQ(t_test_and_clear_bit(0, m), 1);
	EXPECT_EQ(t_test_and_clear_bit(0, m), 0);
	t_clear_bit(33, m);
	EXPECT_EQ(m[0] | m[1], 0u);
	EXPECT_EQ(t___test_and_set_bit(63, m), 0);
	EXPECT_EQ(t_test_bit(63, m), 1);
	EXPECT_EQ(t_test_bit(62, m), 0);
}

TEST(BitOps, ConcurrentSetsOnOneWordLoseNone)
{
	unsigned long word = 0;
	std::vector<std::thread> pool;
	for (int t = 0; t < 4; t++)
		pool.emplace_back([&, t] {
			for (int r = 0; r < 2000; r++)
				for (int b = t; b < 32; b += 4) {
					t_set_bit(b, &word);
					t_clear_bit(b, &word);
					t_set_bit(b, &word);
				}
		});
	for (auto &th : pool)
		th.join();
	EXPECT_EQ(word, 0xFFFFFFFFu);
}

TEST(BitOps, ScansAndCounts)
{
	EXPECT_EQ(t_fls(0), 0);
	EXPECT_EQ(t_fls(1), 1);
	EXPECT_EQ(t_fls(0x80000000u), 32);
	EXPECT_EQ(t_ffs(0), 0);
	EXPECT_EQ(t_ffs(0x10), 5);
	EXPECT_EQ(t___ffs(0x10), 4u);
	EXPECT_EQ(t___fls(0x10), 4u);
	EXPECT_EQ(t_fls64(1ULL << 40), 41);
	EXPECT_EQ(t_get_count_order(0), -1);
	EXPECT_EQ(t_get_count_order(5), 3);
	EXPECT_EQ(t_get_count_order(8), 3);
	EXPECT_EQ(__clzdi2(0), 32);
	EXPECT_EQ(__ctzsi2(0), 32);
	EXPECT_EQ(__clzsi2(1), 31);
	EXPECT_EQ(__ctzdi2(0x100), 8);
	std::mt19937 rng(3);
	for (int i = 0; i < 2000; i++) {
		u32 x = rng() >> (rng() % 32);
		EXPECT_EQ(__sw_hweight32(x), (unsigned)__builtin_popcount(x));
		EXPECT_EQ(__sw_hweight16(x & 0xFFFF), (unsigned)__builtin_popcount(x & 0xFFFF));
		EXPECT_EQ(__sw_hweight8(x & 0xFF), (unsigned)__builtin_popcount(x & 0xFF));
		u64 y = ((u64)x << 32) | rng();
		EXPECT_EQ(__sw_hweight64(y), (unsigned long)__builtin_popcountll(y));
		if (x) {
			EXPECT_EQ(__clzsi2((int)x), __builtin_clz(x));
			EXPECT_EQ(__ctzsi2((int)x), __builtin_ctz(x));
		}
	}
	// memweight: unaligned head, whole words, tail.
	unsigned char buf[23];
	for (size_t i = 0; i < sizeof(buf); i++)
		buf[i] = (unsigned char)(i * 37 + 1);
	for (size_t off = 0; off < 4; off++) {
		size_t want = 0;
		for (size_t i = off; i < sizeof(buf); i++)
			want += __builtin_popcount(buf[i]);
		EXPECT_EQ(memweight(buf + off, sizeof(buf) - off), want) << off;
	}
}

TEST(FindBit, LittleEndianByteSearches)
{
	const unsigned char pat[] = {0xFF, 0xDF, 0xFF, 0xFF, 0, 0, 0, 0};
	const unsigned long *p = reinterpret_cast<const unsigned long *>(pat);
	EXPECT_EQ(_find_next_zero_bit_le(p, 64, 13), 13);
	EXPECT_EQ(_find_next_zero_bit_le(p, 12, 8), 12); // clear bit beyond maxbit
	EXPECT_EQ(_find_first_zero_bit_le(p, 64), 13);
	EXPECT_EQ(_find_next_zero_bit_le(p, 64, 14), 32);
	EXPECT_EQ(_find_first_bit_le(p, 0), 0);
	EXPECT_EQ(_find_next_bit_le(p, 64, 64), 64);
	EXPECT_EQ(_find_next_bit_le(p, 64, 30), 30);
	EXPECT_EQ(_find_next_bit_le(p, 64, 32), 64);

	std::mt19937 rng(9);
	for (int round = 0; round < 200; round++) {
		bm m(96);
		for (int k = 0; k < 6; k++)
			m.set(rng() % 96);
		unsigned size = rng() % 97, off = rng() % 100;
		unsigned want_set = size, want_zero = size;
		for (unsigned b = off; b < size; b++)
			if (m.get(b)) {
				want_set = b;
				break;
			}
		for (unsigned b = off; b < size; b++)
			if (!m.get(b)) {
				want_zero = b;
				break;
			}
		EXPECT_EQ((unsigned)_find_next_bit_le(m.p(), size, off), want_set);
		EXPECT_EQ((unsigned)_find_next_zero_bit_le(m.p(), size, off), want_zero);
		unsigned last = size;
		for (unsigned b = 0; b < size; b++)
			if (m.get(b))
				last = b;
		EXPECT_EQ(find_last_bit(m.p(), size), last);
		bm o(96);
		for (int k = 0; k < 40; k++)
			o.set(rng() % 96);
		unsigned want_and = size;
		for (unsigned b = off; b < size; b++)
			if (m.get(b) && o.get(b)) {
				want_and = b;
				break;
			}
		EXPECT_EQ(find_next_and_bit(m.p(), o.p(), size, off), want_and);
	}
	EXPECT_EQ(find_last_bit(nullptr, 0), 0u);
}

TEST(Bitmap, SetAlgebraMasksTheLastWordAsSpecified)
{
	bm a(40, ~0UL), b(40, ~0UL), d(40, 0x5A5A5A5A);
	const unsigned n = 40; // 8 bits of the second word are in range
	EXPECT_EQ(__bitmap_and(d.p(), a.p(), b.p(), n), 1);
	EXPECT_EQ(d.w[1], 0xFFu); // and stores the last word masked
	__bitmap_or(d.p(), a.p(), b.p(), n);
	EXPECT_EQ(d.w[1], ~0UL); // or stores whole words
	a.w[1] = 0xFFFFFF00; // only beyond-the-end bits differ from b's zero
	b.w[0] = b.w[1] = 0;
	a.w[0] = 0;
	EXPECT_EQ(__bitmap_andnot(d.p(), a.p(), b.p(), n), 0);
	EXPECT_EQ(d.w[1], 0u);
	EXPECT_EQ(__bitmap_equal(a.p(), b.p(), n), 1);
	EXPECT_EQ(__bitmap_intersects(a.p(), a.p(), n), 0);
	EXPECT_EQ(__bitmap_subset(a.p(), b.p(), n), 1);
	EXPECT_EQ(__bitmap_weight(a.p(), n), 0);
	a.w[1] |= 0x80;
	EXPECT_EQ(__bitmap_equal(a.p(), b.p(), n), 0);
	EXPECT_EQ(__bitmap_subset(a.p(), b.p(), n), 0);
	EXPECT_EQ(__bitmap_weight(a.p(), n), 1);
	__bitmap_complement(d.p(), a.p(), n);
	EXPECT_EQ(d.w[1], ~a.w[1]);
	__bitmap_xor(d.p(), a.p(), a.p(), n);
	EXPECT_EQ(d.w[0] | d.w[1], 0u);
}

TEST(Bitmap, RangesAndShiftsAgainstAReference)
{
	std::mt19937 rng(77);
	for (int round = 0; round < 500; round++) {
		unsigned n = 1 + rng() % 130;
		bm m(n), ref(n);
		unsigned start = rng() % n, len = rng() % (n - start + 1);
		__bitmap_set(m.p(), start, (int)len);
		for (unsigned b = start; b < start + len; b++)
			ref.set(b);
		ASSERT_EQ(m.w, ref.w) << "set " << start << "+" << len;
		unsigned cs = rng() % n, cl = rng() % (n - cs + 1);
		__bitmap_clear(m.p(), cs, (int)cl);
		for (unsigned b = cs; b < cs + cl; b++)
			ref.w[b / 32] &= ~(1UL << (b % 32));
		ASSERT_EQ(m.w, ref.w) << "clear " << cs << "+" << cl;

		// Fill beyond the end: shifts must not bring those bits in.
		bm src(n);
		for (auto &x : src.w)
			x = rng();
		unsigned s = rng() % (n + 40);
		bm r(n, 0xDEADBEEF), l(n, 0xDEADBEEF);
		__bitmap_shift_right(r.p(), src.p(), s, n);
		__bitmap_shift_left(l.p(), src.p(), s, n);
		for (unsigned b = 0; b < n; b++) {
			bool want_r = b + s < n && src.get(b + s);
			bool want_l = b >= s && src.get(b - s);
			ASSERT_EQ(r.get(b), want_r) << "shift right " << s << " of " << n << " bit " << b;
			ASSERT_EQ(l.get(b), want_l) << "shift left " << s << " of " << n << " bit " << b;
		}
	}
}

TEST(Bitmap, AreasAndRegions)
{
	bm m(64);
	m.w[0] = 0xF; // bits 0-3
	EXPECT_EQ(bitmap_find_free_region(m.p(), 64, 2), 4);
	EXPECT_EQ(m.w[0], 0xFFu);
	EXPECT_EQ(bitmap_allocate_region(m.p(), 4, 2), -EBUSY);
	bitmap_release_region(m.p(), 4, 2);
	EXPECT_EQ(m.w[0], 0xFu);
	EXPECT_EQ(bitmap_allocate_region(m.p(), 32, 5), 0); // a whole word
	EXPECT_EQ(m.w[1], ~0UL);
	EXPECT_EQ(bitmap_find_free_region(m.p(), 64, 5), 0 - ENOMEM);
	bm big(128);
	EXPECT_EQ(bitmap_allocate_region(big.p(), 64, 6), 0); // two words
	EXPECT_EQ(big.w[2] & big.w[3], ~0UL);
	EXPECT_EQ(big.w[1], 0u);

	bm a(64);
	a.w[0] = 0x00FF00F0;
	// 4 clear bits aligned to 4.
	EXPECT_EQ(bitmap_find_next_zero_area_off(a.p(), 64, 0, 4, 3, 0), 0u);
	EXPECT_EQ(bitmap_find_next_zero_area_off(a.p(), 64, 1, 4, 3, 0), 8u);
	EXPECT_EQ(bitmap_find_next_zero_area_off(a.p(), 64, 0, 9, 0, 0), 24u);
	EXPECT_EQ(bitmap_find_next_zero_area_off(a.p(), 64, 1, 2, 3, 1), 11u); // aligned after offset
	EXPECT_GT(bitmap_find_next_zero_area_off(a.p(), 64, 0, 41, 0, 0), 64u); // no room
}

TEST(Bitmap, OrdinalsAndRemapping)
{
	bm m(32);
	m.w[0] = 0b10110100; // 2 4 5 7
	EXPECT_EQ(bitmap_pos_to_ord(m.p(), 5, 32), 2);
	EXPECT_EQ(bitmap_pos_to_ord(m.p(), 3, 32), -1);
	EXPECT_EQ(bitmap_pos_to_ord(m.p(), 7, 6), -1);
	EXPECT_EQ(bitmap_ord_to_pos(m.p(), 0, 32), 2u);
	EXPECT_EQ(bitmap_ord_to_pos(m.p(), 3, 32), 7u);
	EXPECT_EQ(bitmap_ord_to_pos(m.p(), 4, 32), 32u);
	bm empty(32);
	EXPECT_EQ(bitmap_ord_to_pos(empty.p(), 0, 32), 32u);

	bm oldm(32), newm(32), src(32), dst(32);
	oldm.w[0] = 0b1111 << 4;  // 4 5 6 7
	newm.w[0] = 0b11 << 20;   // 20 21
	src.w[0] = (1 << 4) | (1 << 6) | (1 << 7) | (1 << 1);
	bitmap_remap(dst.p(), src.p(), oldm.p(), newm.p(), 32);
	// 4->ord0->20, 6->ord2->20, 7->ord3->21, 1 not in old: identity.
	EXPECT_EQ(dst.w[0], (1UL << 20) | (1UL << 21) | (1UL << 1));
	EXPECT_EQ(bitmap_bitremap(5, oldm.p(), newm.p(), 32), 21);
	EXPECT_EQ(bitmap_bitremap(3, oldm.p(), newm.p(), 32), 3);
	EXPECT_EQ(bitmap_bitremap(5, oldm.p(), empty.p(), 32), 5);

	bm orig(32), rel(32), onto(32);
	orig.w[0] = 0b101;        // ordinals 0 and 2
	rel.w[0] = 0b111 << 10;   // 10 11 12
	bitmap_onto(onto.p(), orig.p(), rel.p(), 32);
	EXPECT_EQ(onto.w[0], (1UL << 10) | (1UL << 12));

	bm fold(32);
	orig.w[0] = (1 << 1) | (1 << 9) | (1 << 18);
	bitmap_fold(fold.p(), orig.p(), 8, 32);
	EXPECT_EQ(fold.w[0], (1UL << 1) | (1UL << 2));
}

TEST(Bitmap, AllocationRoundsUpAndZeroes)
{
	unsigned long *z = bitmap_zalloc(65, 0);
	ASSERT_NE(z, nullptr);
	for (int i = 0; i < 3; i++)
		EXPECT_EQ(z[i], 0u);
	bitmap_free(z);
	unsigned long *a = bitmap_alloc(1, 0);
	ASSERT_NE(a, nullptr);
	bitmap_free(a);
}

// Text formats

static const char *user_text; // a "user" buffer that the uaccess double reads

TEST(BitmapParse, HexGroups)
{
	bm m(64);
	struct {
		const char *text;
		int nbits;
		int want;
		u32 w0, w1;
	} cases[] = {
		{"1,00000000", 33, 0, 0, 1},
		{"1,00000000", 32, -EOVERFLOW, 0, 0},
		{"123456789", 64, -EOVERFLOW, 0, 0},   // nine significant digits
		{"000000001", 64, 0, 1, 0},            // nine digits, one significant
		{"0,0,1", 8, 0, 1, 0},                 // zero groups skipped
		{"f,00000001", 64, 0, 1, 0xf},
		{"  ff  ", 8, 0, 0xff, 0},             // blanks around
		{"1ff", 8, -EOVERFLOW, 0, 0},
		{"f f", 32, -EINVAL, 0, 0},            // embedded blank
		{"x1", 32, -EINVAL, 0, 0},
		{"1,,2", 64, -EINVAL, 0, 0},           // empty group
		{"", 32, -EINVAL, 0, 0},
		{"ABCDEF01", 32, 0, 0xABCDEF01, 0},
	};
	for (auto &c : cases) {
		m.w.assign(m.w.size(), 0xCC);
		int r = __bitmap_parse(c.text, (unsigned)strlen(c.text), 0, m.p(), c.nbits);
		EXPECT_EQ(r, c.want) << c.text;
		if (!c.want) {
			EXPECT_EQ(m.w[0], c.w0) << c.text;
			if (c.nbits > 32) // smaller maps have one word
				EXPECT_EQ(m.w[1], c.w1) << c.text;
		}
	}
	// The length bounds the text; a NUL inside ends it.
	EXPECT_EQ(__bitmap_parse("12345", 2, 0, m.p(), 32), 0);
	EXPECT_EQ(m.w[0], 0x12u);
	EXPECT_EQ(__bitmap_parse("3\0" "5", 3, 0, m.p(), 32), 0);
	EXPECT_EQ(m.w[0], 3u);
	user_text = "f0,0000000f";
	EXPECT_EQ(bitmap_parse_user(user_text, 11, m.p(), 64), 0);
	EXPECT_EQ(m.w[1], 0xF0u);
	EXPECT_EQ(m.w[0], 0xFu);

	// An unreadable user byte stops the parse with -EFAULT.
	static const char text[] = "1,2,3";
	host_user_fault_range(text + 2, 1);
	EXPECT_EQ(bitmap_parse_user(text, 5, m.p(), 64), -EFAULT);
	EXPECT_EQ(bitmap_parselist_user(text, 5, m.p(), 64), -EFAULT);
	EXPECT_EQ(m.bits(64), (std::vector<unsigned>{1})); // what came before stays
	host_user_fault_clear();
}

TEST(BitmapParse, RangedLists)
{
	struct {
		const char *text;
		int nbits;
		int want;
		std::vector<unsigned> bits;
	} cases[] = {
		{"0-1023:2/256", 1024, 0, {0, 1, 256, 257, 512, 513, 768, 769}},
		{"5-3", 64, -EINVAL, {}},
		{"8", 8, -ERANGE, {}},
		{"7", 8, 0, {7}},
		{" 1 , 3 ", 64, 0, {1, 3}},
		{"1 2", 64, -EINVAL, {}},
		{"1,,3", 64, 0, {1, 3}},
		{"2\n5", 64, 0, {2}},
		{"3-", 64, -EINVAL, {}},
		{"-3", 64, -EINVAL, {}},
		{"1-2-3", 64, -EINVAL, {}},
		{"0-9:3/0", 64, -EINVAL, {}},
		{"0-9:4/3", 64, -EINVAL, {}},
		{"0-9:1/3", 64, 0, {0, 3, 6, 9}},
		{"0-10:2/4", 64, 0, {0, 1, 4, 5, 8, 9}},
		{"0-63", 64, 0, {}},
		{"1a", 64, -EINVAL, {}},
		{"", 64, 0, {}},
		{"99999999999999", 64, -ERANGE, {}},
	};
	for (auto &c : cases) {
		bm m(c.nbits);
		int r = bitmap_parselist(c.text, m.p(), c.nbits);
		EXPECT_EQ(r, c.want) << c.text;
		if (!c.want && strcmp(c.text, "0-63"))
			EXPECT_EQ(m.bits(c.nbits), c.bits) << c.text;
	}
	bm all(64);
	EXPECT_EQ(bitmap_parselist("0-63", all.p(), 64), 0);
	EXPECT_EQ(all.w[0] & all.w[1], ~0UL);

	bm u(64);
	user_text = "4-6,40";
	EXPECT_EQ(bitmap_parselist_user(user_text, 6, u.p(), 64), 0);
	EXPECT_EQ(u.bits(64), (std::vector<unsigned>{4, 5, 6, 40}));
	// The error leaves what was set before it.
	bm part(64);
	EXPECT_EQ(bitmap_parselist("1,2,x", part.p(), 64), -EINVAL);
	EXPECT_EQ(part.bits(64), (std::vector<unsigned>{1, 2}));
}

// A page-aligned buffer so the space to the end of the page is known.
alignas(4096) static char page[2 * 4096];

TEST(BitmapPrint, ListAndHexRoundTrip)
{
	std::mt19937 rng(5);
	for (int round = 0; round < 100; round++) {
		unsigned n = 1 + rng() % 200;
		bm m(n);
		for (int k = 0; k < 12; k++)
			m.set(rng() % n);
		for (bool list : {true, false}) {
			int len = bitmap_print_to_pagebuf(list, page, m.p(), (int)n);
			ASSERT_GT(len, 0);
			ASSERT_EQ(page[len - 1], '\n');
			std::string text(page, len - 1);
			bm back(n);
			int r = list ? bitmap_parselist(text.c_str(), back.p(), (int)n)
				     : __bitmap_parse(text.c_str(), (unsigned)text.size(), 0, back.p(), (int)n);
			ASSERT_EQ(r, 0) << text;
			EXPECT_EQ(back.bits(n), m.bits(n)) << text;
		}
	}
	bm m(40);
	m.set(0);
	m.set(1);
	m.set(2);
	m.set(9);
	m.set(39);
	int len = bitmap_print_to_pagebuf(true, page, m.p(), 40);
	EXPECT_EQ(std::string(page, len), "0-2,9,39\n");
	len = bitmap_print_to_pagebuf(false, page, m.p(), 40);
	EXPECT_EQ(std::string(page, len), "80,00000207\n"); // first group: 2 digits for 8 bits

	// Only up to the end of the page is used.
	char *tail = page + 4096 - 5;
	len = bitmap_print_to_pagebuf(true, tail, m.p(), 40);
	EXPECT_EQ(len, 4);
	EXPECT_EQ(std::string(tail, 4), "0-2,");
	EXPECT_EQ(bitmap_print_to_pagebuf(true, page + 4095, m.p(), 40), 0);
}

// CPU masks

struct cpu_fixture : ::testing::Test {
	unsigned saved_ids;
	cpumask saved_online;
	void SetUp() override
	{
		saved_ids = nr_cpu_ids;
		saved_online = __cpu_online_mask;
	}
	void TearDown() override
	{
		nr_cpu_ids = saved_ids;
		__cpu_online_mask = saved_online;
	}
};

TEST_F(cpu_fixture, NextAnyButAndWrap)
{
	nr_cpu_ids = 8;
	cpumask m{{(1 << 1) | (1 << 3) | (1 << 6)}};
	EXPECT_EQ(cpumask_next(-1, &m), 1u);
	EXPECT_EQ(cpumask_next(3, &m), 6u);
	EXPECT_EQ(cpumask_next(6, &m), 8u);
	cpumask o{{(1 << 6) | (1 << 7)}};
	EXPECT_EQ(cpumask_next_and(-1, &m, &o), 6u);
	EXPECT_EQ(cpumask_next_and(6, &m, &o), 8u);

	cpumask only{{1 << 3}};
	EXPECT_GE(cpumask_any_but(&only, 3), nr_cpu_ids);
	EXPECT_EQ(cpumask_any_but(&m, 1), 3u);

	std::vector<int> visit;
	int start = 3;
	for (int cpu = cpumask_next_wrap(start - 1, &m, start, false); cpu < 8;
	     cpu = cpumask_next_wrap(cpu, &m, start, true))
		visit.push_back(cpu);
	EXPECT_EQ(visit, (std::vector<int>{3, 6, 1}));
	EXPECT_EQ(cpumask_next_wrap(1, &m, start, true), 8);

	cpumask single{{1 << 1}};
	visit.clear();
	for (int cpu = cpumask_next_wrap(start - 1, &single, start, false); cpu < 8;
	     cpu = cpumask_next_wrap(cpu, &single, start, true))
		visit.push_back(cpu);
	EXPECT_EQ(visit, (std::vector<int>{1}));
}

TEST_F(cpu_fixture, LocalSpreadCountsOnlineCpus)
{
	nr_cpu_ids = 8;
	__cpu_online_mask.bits[0] = (1 << 0) | (1 << 2) | (1 << 5);
	EXPECT_EQ(cpumask_local_spread(0, -1), 0u);
	EXPECT_EQ(cpumask_local_spread(2, -1), 5u);
	EXPECT_EQ(cpumask_local_spread(4, 0), 2u); // wraps modulo 3
	nodemask_t nodes{{1}};
	EXPECT_EQ(__next_node_in(0, &nodes), 0);
	nodemask_t none{{0}};
	EXPECT_EQ(__next_node_in(0, &none), 1);
}
