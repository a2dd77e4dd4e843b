// The timekeeping core and its readers on fake counters that the tests
// move by hand: accumulation against exact arithmetic, clocksource
// changes, setting and offsetting the clock, the offsets of the readers,
// NTP steering, leap seconds, cross-time-stamps and the fast readers.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../time/clocksource_host.h"
#include "host.h"
#include "../time/time_host.h"
#include "timekeeping_host.h"

namespace {

constexpr int64_t NSEC = 1000000000LL;
constexpr unsigned int TADJ_FREQUENCY = 0x0002, TADJ_STATUS = 0x0010,
		       TADJ_TAI = 0x0080, TADJ_SETOFFSET = 0x0100, TADJ_NANO = 0x2000,
		       TADJ_TICK = 0x4000, TADJ_MICRO = 0x1000, TADJ_OFFSET_SINGLESHOT = 0x8001,
		       TADJ_OFFSET_SS_READ = 0xa001;
constexpr int TSTA_PLL = 0x0001, TSTA_INS = 0x0010, TSTA_UNSYNC = 0x0040;

// A counter the test moves; the clocksource is the first member.
struct FakeCs {
	clocksource cs;
	uint64_t cycles;
	int enable_result;
	int enables, disables;
};

uint64_t fake_read(clocksource *cs)
{
	return reinterpret_cast<FakeCs *>(cs)->cycles & cs->mask;
}

int fake_enable(clocksource *cs)
{
	FakeCs *f = reinterpret_cast<FakeCs *>(cs);
	f->enables++;
	return f->enable_result;
}

void fake_disable(clocksource *cs)
{
	reinterpret_cast<FakeCs *>(cs)->disables++;
}

void make_fake(FakeCs *f, const char *name, uint32_t freq, unsigned int bits)
{
	std::memset(f, 0, sizeof(*f));
	f->cs.read = fake_read;
	f->cs.enable = fake_enable;
	f->cs.disable = fake_disable;
	f->cs.mask = bits < 64 ? (1ULL << bits) - 1 : ~0ULL;
	f->cs.name = name;
	f->cs.rating = 300;
	f->cs.flags = CS_FLAG_CONTINUOUS | CS_FLAG_HRES_VALID;
	f->cycles = 1000;	// not zero, so that a missed base shows
	__clocksource_update_freq_scale(&f->cs, 1, freq);
}

// (cycles * mult) >> shift without losing the high bits of the product.
uint64_t mul_shr(uint64_t cycles, uint32_t mult, unsigned int shift)
{
	uint64_t lo = (cycles & 0xffffffffULL) * mult;
	uint64_t hi = (cycles >> 32) * mult;
	return (hi << (32 - shift)) + (lo >> shift);
}

FakeCs cs24, cs62;	// 24 MHz 56-bit and 62.5 MHz 32-bit counters

// The machine's persistent clock and scheduler clock.
timespec64 persistent = {0, 0};
uint64_t sched_cycles;	// at 1 MHz
uint64_t sched_read() { return sched_cycles; }

// The services timekeeping tells of clock changes.
int was_set, was_set_delayed, tick_notified;
bool may_set_time = true;

// The live clock-was-set count, as high-resolution timers read it.
unsigned int clock_was_set_seq()
{
	unsigned int seq = ~0u;
	int64_t real, boot, tai;
	ktime_get_update_offsets_now(&seq, &real, &boot, &tai);
	return seq;
}

// Time spent suspended: kept across the tests, as across a boot.
int64_t boot_offset() { return ktime_mono_to_any(0, TK_OFFS_BOOT); }

int64_t ts_ns(const timespec64 &ts) { return ts.tv_sec * NSEC + ts.tv_nsec; }

tk_adjtimex_answer adjtimex(unsigned int modes, long offset = 0, long freq = 0, int status = 0,
			    long constant = 0, long tick = 10000, long sec = 0, long usec = 0)
{
	tk_adjtimex_request req = {modes, offset, freq, status, constant, tick, sec, usec};
	return fixture_do_adjtimex(&req);
}

} // namespace

extern "C" {
void read_persistent_clock64(timespec64 *ts) { *ts = persistent; }
void clock_was_set(void) { was_set++; }
void clock_was_set_delayed(void) { was_set_delayed++; }
void tick_clock_notify(void) { tick_notified++; }
bool capable(int cap) { return cap == 25 && may_set_time; }
static int current_task;
void *get_current(void) { return &current_task; }
// The wheel's and the mutex's neighbours, which one task without a tick never reaches.
void open_softirq(int, void (*)(void *)) {}
int get_nohz_timer_target(void) { return 0; }
void wake_up_nohz_cpu(int) {}
void raise_softirq(unsigned int) { std::abort(); }
void scheduler_tick(void) { std::abort(); }
int wake_up_process(void *) { std::abort(); }

// The suspend and resume steps of the tick and high-resolution timers, in order.
static std::string pm_steps;
void tick_suspend(void) { pm_steps += "tick_suspend "; }
void tick_resume(void) { pm_steps += "tick_resume "; }
void clockevents_suspend(void) { pm_steps += "clockevents_suspend "; }
void clockevents_resume(void) { pm_steps += "clockevents_resume "; }
void hrtimers_resume(void) { pm_steps += "hrtimers_resume "; }
void touch_softlockup_watchdog(void) { pm_steps += "touch_softlockup_watchdog "; }
}

namespace {

class Timekeeping : public ::testing::Test {
protected:
	void SetUp() override
	{
		static bool registered;
		if (!registered) {
			// A 1 MHz scheduler clock, standing at 3 s by the time of boot.
			sched_cycles = 0;
			fixture_sched_clock_register(sched_read, 64, 1000000);
			sched_cycles = 3000000;
			registered = true;
		}
		may_set_time = true;
		persistent = {1000000000, 0};
		make_fake(&cs24, "fake24", 24000000, 56);
		make_fake(&cs62, "fake62", 62500000, 32);
		timekeeping_init();
		// NTP back to nominal, no leap second pending, TAI = UTC.
		adjtimex(TADJ_FREQUENCY | TADJ_STATUS | TADJ_TAI | TADJ_TICK | TADJ_MICRO, 0, 0, TSTA_UNSYNC, 0,
			 10000);
		ASSERT_EQ(timekeeping_notify(&cs24.cs), 0);
		was_set = was_set_delayed = tick_notified = 0;
		host_log_clear();
		host_warnings_clear();
	}

	void TearDown() override { EXPECT_EQ(host_warnings(), 0) << host_log(); }

	// One tick of cycles on the counter timekeeping reads.
	static void tick(FakeCs &f, uint64_t cycles)
	{
		f.cycles += cycles;
		update_wall_time();
	}

	static int64_t real() { return ktime_get_with_offset(TK_OFFS_REAL); }
};

TEST_F(Timekeeping, BootStartsRealAtPersistentClockAndMonotonicAtSchedClock)
{
	const struct {
		timespec64 wall;
		int64_t want_real, want_mono;
		bool warns;
	} cases[] = {
		{{1000000000, 5}, 1000000000 * NSEC + 5, 3 * NSEC, false},
		// No persistent clock: 1970, and monotonic time may not lie before it.
		{{0, 0}, 0, 0, false},
		// Less than the scheduler clock: boot before 1970 is not believed.
		{{2, 0}, 2 * NSEC, 0, false},
		{{-5, 0}, 0, 0, true},
		{{10, 1000000000}, 0, 0, true},
		{{8277292036LL, 0}, 0, 0, true},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::to_string(c.wall.tv_sec) + "." + std::to_string(c.wall.tv_nsec));
		persistent = c.wall;
		host_log_clear();
		timekeeping_init();
		EXPECT_EQ(real(), c.want_real);
		EXPECT_EQ(ktime_get(), c.want_mono);
		EXPECT_EQ(ktime_get_raw(), 0);
		EXPECT_EQ(host_log().find("Persistent clock returned invalid value") != std::string::npos,
			  c.warns);
	}
}

TEST_F(Timekeeping, LongRunAccumulatesExactlyTheCountedCycles)
{
	const int64_t mono0 = ktime_get(), real0 = real(), raw0 = ktime_get_raw();
	const tk_published p = fixture_published();
	ASSERT_EQ(p.cycle_interval, 96000u);	// 4 ms of 24 MHz
	uint64_t total = 0;
	uint32_t lcg = 12345;

	// Ten simulated minutes of ticks, each a little late or early.
	for (int i = 0; i < 250 * 600; i++) {
		lcg = lcg * 1103515245 + 12345;
		const uint64_t step = 96000 - 3000 + (lcg >> 16) % 6000;
		tick(cs24, step);
		total += step;
		if (i % 4999 == 0) {
			const int64_t exact = (int64_t)mul_shr(total, cs24.cs.mult, cs24.cs.shift);
			ASSERT_LE(std::abs(ktime_get() - mono0 - exact), 1) << "tick " << i;
		}
	}
	const int64_t exact = (int64_t)mul_shr(total, cs24.cs.mult, cs24.cs.shift);
	EXPECT_LE(std::abs(ktime_get() - mono0 - exact), 1);
	EXPECT_LE(std::abs(real() - real0 - exact), 1);
	EXPECT_LE(std::abs(ktime_get_raw() - raw0 - exact), 1);
	// The nominal tick never needed steering.
	EXPECT_EQ(fixture_published().mult, cs24.cs.mult);
	// The counter's rounding of 10^9 / 24e6 stays below a microsecond in ten minutes.
	EXPECT_NEAR((double)exact, (double)total * 1e9 / 24e6, 1000.0);
}

TEST_F(Timekeeping, TicklessGapIsConsumedAtOnceWithEverySecondSeenByNtp)
{
	// A 10 ms adjtime slews 500 us in each second NTP processes.
	ASSERT_EQ(adjtimex(TADJ_OFFSET_SINGLESHOT, 10000).result, 5);
	const int64_t mono0 = ktime_get();

	tick(cs24, 10ULL * 24000000);	// ten seconds without a tick

	EXPECT_LE(std::abs(ktime_get() - mono0 - 10 * NSEC), 10000);
	// The published base holds the whole gap: only the last fraction is left to read.
	timespec64 coarse;
	ktime_get_coarse_ts64(&coarse);
	EXPECT_GT(ts_ns(coarse), mono0 + 10 * NSEC - 4000000 - 10000);
	EXPECT_EQ(adjtimex(TADJ_OFFSET_SS_READ).offset, 10000 - 10 * 500);
}

TEST_F(Timekeeping, ClocksourceChangeKeepsTimeContinuous)
{
	tick(cs24, 24000000 + 12345);
	const int64_t before_mono = ktime_get(), before_real = real(), before_raw = ktime_get_raw();
	const unsigned int cs_seq = fixture_published().cs_was_changed_seq;

	cs62.cycles = 0xfffff000;	// near its wrap
	ASSERT_EQ(timekeeping_notify(&cs62.cs), 0);
	EXPECT_EQ(cs62.enables, 1);
	EXPECT_EQ(cs24.disables, 1);
	EXPECT_EQ(tick_notified, 1);
	EXPECT_EQ(ktime_get(), before_mono);
	EXPECT_EQ(real(), before_real);
	EXPECT_EQ(ktime_get_raw(), before_raw);
	EXPECT_EQ(fixture_published().cs_was_changed_seq, (cs_seq + 1) & 0xff);
	EXPECT_EQ(fixture_published().shift, cs62.cs.shift);

	// The old counter no longer drives time; the new one does, across its wrap.
	cs24.cycles += 24000000;
	EXPECT_EQ(ktime_get(), before_mono);
	for (int i = 0; i < 250; i++)
		tick(cs62, 250000);
	EXPECT_LE(std::abs(ktime_get() - before_mono - NSEC), 1);
	EXPECT_EQ(timekeeping_notify(&cs62.cs), 0);	// already current
	EXPECT_EQ(tick_notified, 1);
}

TEST_F(Timekeeping, RefusedClocksourceLeavesTheOldOne)
{
	cs62.enable_result = -EINVAL;
	tick(cs24, 2400000);
	const int64_t before = ktime_get();
	EXPECT_EQ(timekeeping_notify(&cs62.cs), -1);
	EXPECT_EQ(cs24.disables, 0);
	tick(cs24, 96000);
	EXPECT_NEAR(ktime_get(), before + 4000000, 1);
}

TEST_F(Timekeeping, SetTimeOfDay)
{
	tick(cs24, 24000000);	// 4 s of monotonic time (3 s at boot)
	// told: NTP is reset and the listeners hear of a set clock, which a
	// refusal under the lock does too (the time was forwarded), a refusal
	// of the value's range does not.
	const struct {
		timespec64 ts;
		int want;
		bool told;
	} cases[] = {
		{{1000000000, 0}, 0, true},
		{{8277292035LL, 999999999}, 0, true},
		{{1500000000, 123}, 0, true},
		{{8277292036LL, 0}, -EINVAL, false},
		{{-1, 0}, -EINVAL, false},
		{{5, -1}, -EINVAL, false},
		{{5, 1000000000}, -EINVAL, false},
		// Before the boot moment: real time would lie below monotonic time.
		{{3, 0}, -EINVAL, true},
		{{4, 0}, 0, true},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::to_string(c.ts.tv_sec) + "." + std::to_string(c.ts.tv_nsec));
		const int64_t mono = ktime_get(), real_before = real();
		const unsigned int seq = clock_was_set_seq();
		const int sets = was_set;

		// A pending slew shows whether NTP was reset.
		ASSERT_EQ(adjtimex(TADJ_OFFSET_SINGLESHOT, 3000).result, 5);
		EXPECT_EQ(do_settimeofday64(&c.ts), c.want);
		EXPECT_EQ(adjtimex(TADJ_OFFSET_SS_READ).offset, c.told ? 0 : 3000);
		EXPECT_EQ(ktime_get(), mono);
		if (c.want == 0) {
			timespec64 now;
			ktime_get_real_ts64(&now);
			EXPECT_EQ(ts_ns(now), ts_ns(c.ts));
			timespec64 boot;
			getboottime64(&boot);
			EXPECT_EQ(ts_ns(boot), ts_ns(c.ts) - mono - boot_offset());
		} else {
			EXPECT_EQ(real(), real_before);
		}
		EXPECT_EQ(was_set - sets, c.told ? 1 : 0);
		EXPECT_EQ(clock_was_set_seq() - seq, c.told ? 1u : 0u);
	}
}

TEST_F(Timekeeping, SetOffsetThroughAdjtimex)
{
	tick(cs24, 24000000);	// monotonic 4 s, real 10^9 s + 1 s
	const struct {
		unsigned int modes;
		long sec, usec;
		bool capable;
		int want;
		int64_t moved;
	} cases[] = {
		{TADJ_SETOFFSET, 5, 0, true, 5, 5 * NSEC},
		{TADJ_SETOFFSET, -2, 500000, true, 5, -1500000000},
		{TADJ_SETOFFSET | TADJ_NANO, 0, 999999999, true, 5, 999999999},
		{TADJ_SETOFFSET, 0, 1000000, true, -EINVAL, 0},
		{TADJ_SETOFFSET, 0, -1, true, -EINVAL, 0},
		{TADJ_SETOFFSET | TADJ_NANO, 0, 1000000000, true, -EINVAL, 0},
		// Real time may not move before the boot moment.
		{TADJ_SETOFFSET, -1000000002, 0, true, -EINVAL, 0},
		{TADJ_SETOFFSET, 5, 0, false, -EPERM, 0},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::to_string(c.sec) + " s " + std::to_string(c.usec));
		may_set_time = c.capable;
		const int64_t mono = ktime_get(), before = real();
		const tk_adjtimex_answer a = adjtimex(c.modes, 0, 0, 0, 0, 10000, c.sec, c.usec);
		// Without a daemon the clock reports itself unsynchronised.
		EXPECT_EQ(a.result, c.want);
		EXPECT_EQ(real() - before, c.moved);
		EXPECT_EQ(ktime_get(), mono);
	}
}

TEST_F(Timekeeping, AdjtimexChecksModesAndCapability)
{
	const struct {
		unsigned int modes;
		long tick;
		bool capable;
		int want;
	} cases[] = {
		{0, 10000, false, 5},
		{TADJ_OFFSET_SS_READ, 10000, false, 5},
		{TADJ_OFFSET_SINGLESHOT, 10000, false, -EPERM},
		{0x8000, 10000, true, -EINVAL},		// single-shot without its offset bit
		{TADJ_FREQUENCY, 10000, false, -EPERM},
		{TADJ_TICK, 8999, true, -EINVAL},
		{TADJ_TICK, 11001, true, -EINVAL},
		{TADJ_TICK, 9000, true, 5},
		{TADJ_TICK, 10000, true, 5},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::to_string(c.modes) + " tick " + std::to_string(c.tick));
		may_set_time = c.capable;
		EXPECT_EQ(adjtimex(c.modes, 0, 0, 0, 0, c.tick).result, c.want);
	}
}

TEST_F(Timekeeping, ReadersAddTheirOffsets)
{
	tick(cs24, 24000000 + 5000);
	ASSERT_EQ(adjtimex(TADJ_TAI, 0, 0, 0, 37).result, 5);
	EXPECT_EQ(was_set, 1);
	EXPECT_EQ(fixture_published().tai_offset, 37);

	// Counter frozen: every reader sees the same instant.
	const int64_t mono = ktime_get();
	EXPECT_EQ(ktime_get_with_offset(TK_OFFS_BOOT), mono + boot_offset());
	EXPECT_EQ(ktime_get_with_offset(TK_OFFS_TAI) - real(), 37 * NSEC);
	EXPECT_EQ(real() - mono, 1000000000 * NSEC - 3 * NSEC);
	EXPECT_EQ(ktime_mono_to_any(0, TK_OFFS_REAL), real() - mono);
	EXPECT_EQ(ktime_mono_to_any(0, TK_OFFS_TAI), real() - mono + 37 * NSEC);

	timespec64 ts, raw_ts, real_ts, boot;
	ktime_get_ts64(&ts);
	EXPECT_EQ(ts_ns(ts), mono);
	ktime_get_real_ts64(&real_ts);
	EXPECT_EQ(ts_ns(real_ts), real());
	ktime_get_raw_ts64(&raw_ts);
	EXPECT_EQ(ts_ns(raw_ts), ktime_get_raw());
	getboottime64(&boot);
	EXPECT_EQ(ts_ns(boot), real() - mono - boot_offset());
	EXPECT_EQ(ktime_get_seconds(), mono / NSEC);
	EXPECT_EQ(ktime_get_real_seconds(), real() / NSEC);
	EXPECT_EQ(ktime_get_resolution_ns(), 41u);	// 24 MHz

	// Coarse readers stay at the last update while the counter runs on.
	timespec64 coarse_real, coarse_mono;
	ktime_get_coarse_real_ts64(&coarse_real);
	ktime_get_coarse_ts64(&coarse_mono);
	const int64_t coarse_tai = ktime_get_coarse_with_offset(TK_OFFS_TAI);
	cs24.cycles += 48000;	// 2 ms, no tick
	EXPECT_NEAR(ktime_get(), mono + 2000000, 1);
	timespec64 again;
	ktime_get_coarse_real_ts64(&again);
	EXPECT_EQ(ts_ns(again), ts_ns(coarse_real));
	EXPECT_EQ(ts_ns(coarse_mono), ts_ns(coarse_real) - (real() - ktime_get()));
	EXPECT_EQ(ktime_get_coarse_with_offset(TK_OFFS_TAI), coarse_tai);
	EXPECT_EQ(coarse_tai, ts_ns(coarse_real) + 37 * NSEC);
	EXPECT_LE(mono - ts_ns(coarse_mono), 4000000);
}

TEST_F(Timekeeping, FastReadersMatchTheSequencedOnes)
{
	tick(cs24, 24000000 * 2 + 777);
	cs24.cycles += 10000;
	EXPECT_EQ(ktime_get_mono_fast_ns(), (uint64_t)ktime_get());
	EXPECT_EQ(ktime_get_raw_fast_ns(), (uint64_t)ktime_get_raw());
	EXPECT_EQ(ktime_get_real_fast_ns(), (uint64_t)real());
	EXPECT_EQ(ktime_get_boot_fast_ns(), (uint64_t)ktime_get_with_offset(TK_OFFS_BOOT));
	EXPECT_EQ(random_get_entropy_fallback(), (unsigned long)cs24.cycles);

	// Setting the clock reaches the fast real-time reader too.
	const timespec64 ts = {1600000000, 0};
	ASSERT_EQ(do_settimeofday64(&ts), 0);
	EXPECT_EQ(ktime_get_real_fast_ns(), (uint64_t)1600000000 * NSEC);
	EXPECT_EQ(ktime_get_mono_fast_ns(), (uint64_t)ktime_get());
}

TEST_F(Timekeeping, NtpFrequencySteersTheMultiplierAtOnce)
{
	const int64_t mono0 = ktime_get(), raw0 = ktime_get_raw();
	const unsigned int mult0 = fixture_published().mult;

	// +100 ppm: the clock must run 100 us a second fast.
	ASSERT_EQ(adjtimex(TADJ_FREQUENCY, 0, 100 << 16).result, 5);
	const unsigned int mult1 = fixture_published().mult;
	EXPECT_GT(mult1, mult0);
	EXPECT_NEAR((double)(mult1 - mult0) / mult0, 1e-4, 2e-6);

	for (int i = 0; i < 250 * 100; i++)
		tick(cs24, 96000);
	// The raw clock is not steered: exactly the counted cycles.
	EXPECT_LE(std::abs(ktime_get_raw() - raw0 - (int64_t)mul_shr(2400000000ULL, cs24.cs.mult,
									   cs24.cs.shift)), 1);
	EXPECT_NEAR((double)(ktime_get() - mono0), 100e9 * (1 + 1e-4), 1000.0);

	// Back to nominal: the clock again counts exact intervals.
	ASSERT_EQ(adjtimex(TADJ_FREQUENCY, 0, 0).result, 5);
	const int64_t mono1 = ktime_get();
	for (int i = 0; i < 250 * 10; i++)
		tick(cs24, 96000);
	EXPECT_NEAR((double)(ktime_get() - mono1), 10e9, 1000.0);
}

TEST_F(Timekeeping, TickLengthFromAdjtimexTick)
{
	// A 100 Hz user tick of 10,100 us lengthens every second by 1 %.
	ASSERT_EQ(adjtimex(TADJ_TICK, 0, 0, 0, 0, 10100).result, 5);
	const int64_t mono0 = ktime_get();
	for (int i = 0; i < 250 * 10; i++)
		tick(cs24, 96000);
	EXPECT_NEAR((double)(ktime_get() - mono0), 10e9 * 1.01, 1000.0);
}

TEST_F(Timekeeping, LeapSecondInsertionAtMidnight)
{
	// 23:59:57.5 UTC with an insertion armed.
	const int64_t midnight = 1000080000LL;	// a multiple of 86,400
	const timespec64 ts = {midnight - 3, 500000000};
	ASSERT_EQ(do_settimeofday64(&ts), 0);
	ASSERT_EQ(adjtimex(TADJ_STATUS, 0, 0, TSTA_PLL | TSTA_INS).result, 0);
	tick(cs24, 48000000);	// 23:59:59.5; NTP armed the leap at 23:59:58
	EXPECT_EQ(fixture_published().next_leap_ktime,
		  midnight * NSEC - fixture_published().offs_real);

	// At 00:00:00.01 before the tick: high-resolution timers already see
	// the repeated second.
	cs24.cycles += 12240000;	// 0.51 s
	unsigned int cwsseq = 0;
	int64_t offs_real, offs_boot, offs_tai;
	const int64_t now = ktime_get_update_offsets_now(&cwsseq, &offs_real, &offs_boot, &offs_tai);
	EXPECT_EQ(cwsseq, clock_was_set_seq());
	EXPECT_EQ(offs_real, fixture_published().offs_real - NSEC);
	EXPECT_EQ(offs_tai, offs_real + NSEC);
	EXPECT_NEAR(now + offs_real, midnight * NSEC - NSEC + 10000000, 2);

	const int64_t mono = ktime_get();
	const unsigned int seq = clock_was_set_seq();
	update_wall_time();	// the tick applies it
	EXPECT_EQ(ktime_get(), mono);
	EXPECT_NEAR(real(), midnight * NSEC - NSEC + 10000000, 2);
	EXPECT_EQ(fixture_published().tai_offset, 1);
	EXPECT_EQ(ktime_get_with_offset(TK_OFFS_TAI) - real(), NSEC);
	EXPECT_EQ(was_set_delayed, 1);
	EXPECT_EQ(clock_was_set_seq(), seq + 1);
	EXPECT_NE(host_log().find("Clock: inserting leap second 23:59:60 UTC"), std::string::npos);
}

int pv_calls, pv_set_calls;
void *pv_last;
int pv_notify(notifier_block *, unsigned long was_set, void *tk)
{
	pv_calls++;
	pv_set_calls += was_set ? 1 : 0;
	pv_last = tk;
	return 0;
}

TEST_F(Timekeeping, PvclockChainHearsEveryUpdate)
{
	struct nb_host {
		int (*call)(notifier_block *, unsigned long, void *);
		nb_host *next;
		int priority;
	} nb = {pv_notify, nullptr, 0};
	notifier_block *b = reinterpret_cast<notifier_block *>(&nb);
	pv_calls = pv_set_calls = 0;

	ASSERT_EQ(pvclock_gtod_register_notifier(b), 0);
	EXPECT_EQ(pv_calls, 1);
	EXPECT_EQ(pv_set_calls, 1);
	tick(cs24, 96000);
	EXPECT_EQ(pv_calls, 2);
	EXPECT_EQ(pv_set_calls, 1);
	const timespec64 ts = {1200000000, 0};
	ASSERT_EQ(do_settimeofday64(&ts), 0);
	EXPECT_EQ(pv_set_calls, 2);
	EXPECT_NE(pv_last, nullptr);

	EXPECT_EQ(pvclock_gtod_unregister_notifier(b), 0);
	EXPECT_EQ(pvclock_gtod_unregister_notifier(b), -ENOENT);
	tick(cs24, 96000);
	EXPECT_EQ(pv_calls, 3);
}

TEST_F(Timekeeping, ClocksourceQualitiesForTheTick)
{
	EXPECT_TRUE(timekeeping_valid_for_hres());
	EXPECT_EQ(timekeeping_max_deferment(), cs24.cs.max_idle_ns);
	timekeeping_init();	// back on the jiffies clocksource
	EXPECT_FALSE(timekeeping_valid_for_hres());
}

// The device's capture: its own time and the system counter at one instant.
struct Capture {
	clocksource *cs;
	uint64_t cycles;
	int result;
};

int capture(int64_t *device_time, system_counterval_t *sc, void *ctx)
{
	const Capture *c = static_cast<const Capture *>(ctx);
	*device_time = 42;
	sc->cycles = c->cycles;
	sc->cs = c->cs;
	return c->result;
}

TEST_F(Timekeeping, CrossTimestampWithinTheCurrentInterval)
{
	tick(cs24, 24000000);
	system_time_snapshot snap;
	ktime_get_snapshot(&snap);
	EXPECT_EQ(snap.cycles, cs24.cycles);
	EXPECT_EQ(snap.real, real());
	EXPECT_EQ(snap.raw, ktime_get_raw());

	// Captured half-way through the part of the interval that has passed.
	const uint64_t mid = cs24.cycles + 24000;
	cs24.cycles += 48000;
	system_device_crosststamp x;
	Capture c = {&cs24.cs, mid, 0};
	ASSERT_EQ(get_device_system_crosststamp(capture, &c, nullptr, &x), 0);
	const int64_t ns = (int64_t)mul_shr(24000, cs24.cs.mult, cs24.cs.shift);
	EXPECT_EQ(x.device, 42);
	EXPECT_NEAR(x.sys_realtime, snap.real + ns, 1);
	EXPECT_NEAR(x.sys_monoraw, snap.raw + ns, 1);

	const struct {
		clocksource *cs;
		uint64_t cycles;
		int result;
		int want;
	} errors[] = {
		{&cs62.cs, mid, 0, -ENODEV},
		{&cs24.cs, mid, -5, -5},
		// Older than this interval and no history to interpolate from.
		{&cs24.cs, snap.cycles - 200000, 0, -EINVAL},
		{&cs24.cs, snap.cycles, 0, -EINVAL},	// the interval's start is not inside it
	};
	for (const auto &e : errors) {
		Capture ec = {e.cs, e.cycles, e.result};
		EXPECT_EQ(get_device_system_crosststamp(capture, &ec, nullptr, &x), e.want);
	}
}

TEST_F(Timekeeping, CrossTimestampInterpolatesFromHistory)
{
	tick(cs24, 24000000);
	system_time_snapshot history;
	ktime_get_snapshot(&history);
	for (int i = 0; i < 250; i++)
		tick(cs24, 96000);	// one second later

	// Captures a quarter and three quarters of the way: both ends serve.
	for (uint64_t part : {240000ULL * 25, 240000ULL * 75}) {
		SCOPED_TRACE(part);
		system_device_crosststamp x;
		Capture c = {&cs24.cs, history.cycles + part, 0};
		ASSERT_EQ(get_device_system_crosststamp(capture, &c, &history, &x), 0);
		const int64_t ns = (int64_t)mul_shr(part, cs24.cs.mult, cs24.cs.shift);
		EXPECT_LE(std::abs(x.sys_monoraw - history.raw - ns), 2);
		EXPECT_LE(std::abs(x.sys_realtime - history.real - ns), 2);
	}

	// A history from before a clocksource change cannot serve.
	ASSERT_EQ(timekeeping_notify(&cs62.cs), 0);
	system_device_crosststamp x;
	Capture c = {&cs62.cs, cs62.cycles - 1000, 0};
	history.cycles = cs62.cycles - 100000;
	EXPECT_EQ(get_device_system_crosststamp(capture, &c, &history, &x), -EINVAL);
}

// A counter that runs through suspend, registered once: it is the suspend
// clocksource of every test, measuring a sleep only when it moved.
FakeCs nonstop;

class Suspend : public Timekeeping {
protected:
	void SetUp() override
	{
		static bool registered;
		if (!registered) {
			make_fake(&nonstop, "nonstop", 1000000, 64);
			nonstop.cs.flags |= CS_FLAG_SUSPEND_NONSTOP;
			__clocksource_register_scale(&nonstop.cs, 1, 1000000);
			registered = true;
		}
		Timekeeping::SetUp();
		pm_steps.clear();
	}

	struct Clocks {
		int64_t mono, real, boot, raw;
	};
	static Clocks now()
	{
		return {ktime_get(), real(), ktime_get_with_offset(TK_OFFS_BOOT), ktime_get_raw()};
	}

	// Suspends, lets the given time pass on the counters, resumes.
	static void sleep(uint64_t nonstop_us, timespec64 persistent_after, uint64_t cs24_cycles)
	{
		ASSERT_EQ(timekeeping_suspend(), 0);
		nonstop.cycles += nonstop_us;
		cs24.cycles += cs24_cycles;
		persistent = persistent_after;
		timekeeping_resume();
	}

	static std::string sleep_time_text()
	{
		char buf[2048];
		size_t n = fixture_sleep_time_text(buf, sizeof(buf));
		return std::string(buf, n);
	}
};

TEST_F(Suspend, NonstopCounterMeasuresTheSleep)
{
	tick(cs24, 24000000);
	const Clocks before = now();
	const unsigned int seq = clock_was_set_seq();

	ASSERT_EQ(timekeeping_suspend(), 0);
	EXPECT_EQ(pm_steps, "tick_suspend clockevents_suspend ");
	EXPECT_FALSE(timekeeping_rtc_skipresume());
	// The fast readers stand still while the counters run on.
	const uint64_t fast_mono = ktime_get_mono_fast_ns(), fast_real = ktime_get_real_fast_ns();
	cs24.cycles += 24000000ULL * 50;	// the timekeeping counter may run or stop
	nonstop.cycles += 100000000;	// 100 s
	persistent = {persistent.tv_sec - 50, 0};	// and the persistent clock went back
	EXPECT_EQ(ktime_get_mono_fast_ns(), fast_mono);
	EXPECT_EQ(ktime_get_real_fast_ns(), fast_real);
	EXPECT_EQ(fast_mono, (uint64_t)before.mono);
	// Time does not advance while suspended.
	update_wall_time();
	EXPECT_EQ(ktime_get_mono_fast_ns(), fast_mono);

	pm_steps.clear();
	timekeeping_resume();
	EXPECT_EQ(pm_steps, "clockevents_resume touch_softlockup_watchdog tick_resume hrtimers_resume ");
	EXPECT_TRUE(timekeeping_rtc_skipresume());
	EXPECT_EQ(clock_was_set_seq(), seq + 1);

	const Clocks after = now();
	EXPECT_EQ(after.mono, before.mono);
	EXPECT_EQ(after.raw, before.raw);
	EXPECT_EQ(after.real - before.real, 100 * NSEC);
	EXPECT_EQ(after.boot - before.boot, 100 * NSEC);
	EXPECT_EQ(ktime_get_boot_fast_ns(), (uint64_t)after.boot);
	timespec64 boot;
	getboottime64(&boot);
	EXPECT_EQ(ts_ns(boot), after.real - after.boot);
	EXPECT_NE(sleep_time_text().find("        64 - 128        "), std::string::npos)
		<< sleep_time_text();
	// Awake again: the timekeeping counter drives time.
	tick(cs24, 96000);
	EXPECT_NEAR(ktime_get(), after.mono + 4000000, 1);
}

TEST_F(Suspend, ReadersWarnWhileSuspended)
{
	ASSERT_EQ(timekeeping_suspend(), 0);
	const int64_t t = ktime_get();
	EXPECT_EQ(host_warnings(), 1);
	EXPECT_EQ(random_get_entropy_fallback(), 0u);
	timekeeping_resume();
	EXPECT_EQ(ktime_get(), t);
	host_warnings_clear();
}

TEST_F(Suspend, PersistentClockMeasuresTheSleepWithoutDrift)
{
	// True time, and a persistent clock showing its whole seconds.
	const timespec64 start = {1700000000, 300000000};
	ASSERT_EQ(do_settimeofday64(&start), 0);
	int64_t true_ns = ts_ns(start);
	auto persistent_now = [&] { return timespec64{true_ns / NSEC, 0}; };

	for (int cycle = 0; cycle < 5; cycle++) {
		SCOPED_TRACE(cycle);
		persistent = persistent_now();
		ASSERT_EQ(timekeeping_suspend(), 0);
		true_ns += 10600000000LL;	// 10.6 s asleep
		persistent = persistent_now();
		timekeeping_resume();
		// Awake for 1.3 s.
		for (int i = 0; i < 325; i++)
			tick(cs24, 96000);
		true_ns += 1300000000LL;
		EXPECT_LT(std::abs(real() - true_ns), NSEC + 10000) << real() - true_ns;
	}
	EXPECT_NE(sleep_time_text().find("         8 - 16         "), std::string::npos)
		<< sleep_time_text();
}

TEST_F(Suspend, RtcInjectsWhatNothingElseMeasured)
{
	tick(cs24, 24000000);
	persistent = {0, 0};	// the persistent clock stopped: no measure
	const Clocks before = now();
	sleep(0, {0, 0}, 0);
	EXPECT_EQ(now().real, before.real);
	EXPECT_FALSE(timekeeping_rtc_skipresume());

	const struct {
		timespec64 delta;
		bool valid;
	} cases[] = {
		{{-1, 0}, false},
		{{3, 1000000000}, false},
		{{30, 250000000}, true},
		{{0, 300000000}, true},
	};
	int64_t slept = 0;
	for (const auto &c : cases) {
		SCOPED_TRACE(c.delta.tv_sec);
		host_log_clear();
		const int sets = was_set;
		timekeeping_inject_sleeptime64(&c.delta);
		EXPECT_EQ(was_set, sets + 1);
		if (c.valid)
			slept += ts_ns(c.delta);
		EXPECT_EQ(host_log().find("__timekeeping_inject_sleeptime: Invalid sleep delta value!") !=
				  std::string::npos,
			  !c.valid);
		const Clocks after = now();
		EXPECT_EQ(after.mono, before.mono);
		EXPECT_EQ(after.real - before.real, slept);
		EXPECT_EQ(after.boot - before.boot, slept);
	}
	EXPECT_TRUE(timekeeping_rtc_skipresume());
	const std::string text = sleep_time_text();
	EXPECT_EQ(text.substr(0, 62), "      time (secs)        count\n------------------------------\n");
	EXPECT_NE(text.find("         0 - 1          "), std::string::npos) << text;
	EXPECT_NE(text.find("        16 - 32         "), std::string::npos) << text;
}

} // namespace
