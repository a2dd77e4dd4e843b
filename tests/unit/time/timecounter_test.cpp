// Timecounter accumulation: the carried fraction, counter wraps, and
// stamps on either side of the last update.
#include <gtest/gtest.h>

#include "time_host.h"

namespace {

// A counter the test moves by hand, inside its width mask.
struct FakeCounter {
	cyclecounter cc;
	uint64_t now;
};

uint64_t fake_read(const cyclecounter *cc)
{
	const FakeCounter *f = reinterpret_cast<const FakeCounter *>(cc);
	return f->now & cc->mask;
}

FakeCounter counter(uint64_t mask, uint32_t mult, uint32_t shift, uint64_t start)
{
	return {{fake_read, mask, mult, shift}, start};
}

TEST(Timecounter, InitStartsAtTheGivenTime)
{
	FakeCounter f = counter(0xFFFFFFFF, 10, 2, 1234);
	timecounter tc;
	timecounter_init(&tc, &f.cc, 5000);
	EXPECT_EQ(tc.cycle_last, 1234u);
	EXPECT_EQ(tc.nsec, 5000u);
	EXPECT_EQ(tc.mask, 3u);
	EXPECT_EQ(tc.frac, 0u);
	EXPECT_EQ(timecounter_read(&tc), 5000u);
}

// Many small reads add up to one big read: no fraction is lost.
TEST(Timecounter, FractionCarriesAcrossReads)
{
	FakeCounter a = counter(0xFFFFFFFF, 23, 3, 0), b = a; // 2.875 ns a cycle
	timecounter ta, tb;
	timecounter_init(&ta, &a.cc, 0);
	timecounter_init(&tb, &b.cc, 0);
	for (int i = 0; i < 1000; i++) {
		a.now += 1;
		timecounter_read(&ta);
	}
	b.now += 1000;
	EXPECT_EQ(timecounter_read(&tb), 2875u);
	EXPECT_EQ(ta.nsec, 2875u);
	EXPECT_EQ(ta.frac, tb.frac);
}

TEST(Timecounter, CounterWrapKeepsAdvancing)
{
	FakeCounter f = counter(0xFFFFFFFF, 1 << 4, 4, 0xFFFFFF00); // 1 ns a cycle
	timecounter tc;
	timecounter_init(&tc, &f.cc, 1000000);
	f.now = 0x1'0000'0100; // wrapped once: 0x200 cycles later
	EXPECT_EQ(timecounter_read(&tc), 1000000u + 0x200);
	EXPECT_EQ(tc.cycle_last, 0x100u);
	// A narrow 24-bit counter wraps the same way.
	FakeCounter n = counter(0xFFFFFF, 1 << 4, 4, 0xFFFFF0);
	timecounter_init(&tc, &n.cc, 0);
	n.now = 0x1000010;
	EXPECT_EQ(timecounter_read(&tc), 0x20u);
}

TEST(Timecounter, StampsAroundTheLastUpdate)
{
	FakeCounter f = counter(0xFFFFFFFF, 23, 3, 100);
	timecounter tc;
	timecounter_init(&tc, &f.cc, 1000000);
	f.now = 103; // 3 cycles = 8.625 ns: 8 ns with 5/8 carried
	EXPECT_EQ(timecounter_read(&tc), 1000008u);
	EXPECT_EQ(tc.frac, 5u);

	// After: forwards with the fraction added (1 cycle: 2.875 + 0.625 = 3.5).
	EXPECT_EQ(timecounter_cyc2time(&tc, 104), 1000011u);
	// Before: backwards with the fraction taken off (2 cycles: 5.75 - 0.625).
	EXPECT_EQ(timecounter_cyc2time(&tc, 101), 1000008u - 5);
	EXPECT_LT(timecounter_cyc2time(&tc, 102), tc.nsec);
	// A stamp behind the update across the counter's wrap.
	FakeCounter w = counter(0xFFFFFFFF, 1 << 3, 3, 5);
	timecounter_init(&tc, &w.cc, 1000);
	EXPECT_EQ(timecounter_cyc2time(&tc, 0xFFFFFFFE), 1000u - 7);
	// The timecounter itself is unchanged.
	EXPECT_EQ(tc.nsec, 1000u);
	EXPECT_EQ(tc.cycle_last, 5u);
}

} // namespace
