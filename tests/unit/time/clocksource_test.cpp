// Clocksource scaling, the deferment bound, selection by rating and by the
// override, unbinding, and the suspend clocksource, with timekeeping and
// the tick mode played by the test.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "clocksource_host.h"
#include "host.h"

// The services the registry calls out to.
static bool oneshot;
static int notify_result;
static std::vector<std::string> notified;
extern "C" int tick_oneshot_mode_active(void) { return oneshot; }
extern "C" int timekeeping_notify(clocksource *cs)
{
	notified.push_back(cs->name);
	return notify_result;
}
static int current_task;
extern "C" void *get_current(void) { return &current_task; }
extern "C" int wake_up_process(void *) { return 0; } // a wound/wait mutex wakes its holder: never here

namespace {

struct MultShift {
	uint32_t freq, maxsec, mult, shift;
};

// The largest shift whose multiplier keeps maxsec seconds of cycles in 64
// bits, for the usual counter rates.
const MultShift mult_shifts[] = {
	{24000000, 600, 0x29AAAAAB, 24},
	{24000000, 3600, 0x05355555, 21},
	{62500000, 600, 0x08000000, 23},
	{62500000, 3600, 0x02000000, 21},
	{1000000000, 600, 0x00800000, 23},
	{1000000000, 3600, 0x00200000, 21},
};

TEST(Scaling, MultShiftForCommonRates)
{
	for (const MultShift &c : mult_shifts) {
		SCOPED_TRACE(std::to_string(c.freq) + " Hz over " + std::to_string(c.maxsec) + " s");
		uint32_t mult, shift;
		clocks_calc_mult_shift(&mult, &shift, c.freq, 1000000000, c.maxsec);
		EXPECT_EQ(mult, c.mult);
		EXPECT_EQ(shift, c.shift);
		// maxsec seconds of cycles times mult stay within 64 bits ...
		const uint64_t cycles = (uint64_t)c.maxsec * c.freq;
		EXPECT_LE(cycles, UINT64_MAX / mult);
		// ... and convert to the right time within the rounding of mult.
		const long double ns = (long double)cycles * mult / std::ldexp(1.0L, shift);
		EXPECT_NEAR((double)(ns / c.maxsec), 1e9, 1e9 / mult + 1e-3);
	}
}

TEST(Scaling, ZeroFrequencyDoesNotDivide)
{
	host_warnings_clear();
	uint32_t mult = 7, shift = 7;
	clocks_calc_mult_shift(&mult, &shift, 0, 1000000000, 600);
	EXPECT_EQ(mult, 0u);
	EXPECT_EQ(shift, 0u);
	EXPECT_EQ(host_warnings(), 1);
	uint64_t max_cycles = 0;
	EXPECT_EQ(clocks_calc_max_nsecs(0, 0, 0, 0xFFFFFFFF, &max_cycles), 0u);
	EXPECT_EQ(max_cycles, 0xFFFFFFFFu);
}

TEST(Scaling, MaxDeferment)
{
	uint64_t max_cycles;
	// The tick counter: 4 ms a cycle; the counter's width is the limit.
	const uint32_t jmult = 4000000u << 8, jadj = jmult * 11ull / 100;
	EXPECT_EQ(clocks_calc_max_nsecs(jmult, 8, jadj, 0xFFFFFFFF, &max_cycles), 7645041785100000ull);
	EXPECT_EQ(max_cycles, 0xFFFFFFFFull);
	// A 56-bit counter at 24 MHz: the faster adjusted multiplier is the limit.
	EXPECT_EQ(clocks_calc_max_nsecs(0x29AAAAAB, 24, 76895573, (1ull << 56) - 1, &max_cycles),
		  440795202592ull);
	EXPECT_EQ(max_cycles, 0x588FE9DC0ull);
	// The bound is half of what the slowest multiplier gives for those cycles.
	EXPECT_EQ(clocks_calc_max_nsecs(1 << 10, 10, 0, 1000, nullptr), 500u);
}

uint64_t counter_now;
uint64_t read_counter(clocksource *) { return counter_now; }

std::vector<std::string> events;
void record_suspend(clocksource *cs) { events.push_back(std::string("suspend ") + cs->name); }
void record_resume(clocksource *cs) { events.push_back(std::string("resume ") + cs->name); }
int refuse_enable(clocksource *) { return -19; }
void record_disable(clocksource *cs) { events.push_back(std::string("disable ") + cs->name); }

// Registers the tick counter as its initcall would and ends booting, once;
// every test leaves only it registered, periodic, and without override.
class Registry : public ::testing::Test {
protected:
	static void SetUpTestSuite()
	{
		__clocksource_register_scale(clocksource_default_clock(), 1, 0);
		clocksource_done_booting();
	}
	void SetUp() override
	{
		notified.clear();
		events.clear();
		notify_result = 0;
		oneshot = false;
		host_log_clear();
		host_warnings_clear();
	}
	void TearDown() override
	{
		oneshot = false;
		notify_result = 0;
		char empty[] = "";
		boot_override_clocksource(empty);
		for (clocksource *cs : made)
			EXPECT_EQ(clocksource_unregister(cs), 0) << cs->name;
		for (clocksource *cs : made)
			delete cs;
	}
	clocksource *make(const char *name, int rating, unsigned long flags = CS_FLAG_CONTINUOUS,
			  uint64_t mask = 0xFFFFFFFF)
	{
		clocksource *cs = new clocksource{};
		cs->read = read_counter;
		cs->mask = mask;
		cs->name = name;
		cs->rating = rating;
		cs->flags = flags;
		made.push_back(cs);
		return cs;
	}
	clocksource *add(const char *name, int rating, unsigned long flags = CS_FLAG_CONTINUOUS)
	{
		clocksource *cs = make(name, rating, flags);
		EXPECT_EQ(__clocksource_register_scale(cs, 1, 1000000), 0);
		return cs;
	}
	// The registry in list order, read back through the suspend walk
	// (which goes from the lowest rating up).
	std::vector<std::string> order()
	{
		std::vector<clocksource *> all(made);
		all.push_back(clocksource_default_clock());
		for (clocksource *cs : all)
			cs->suspend = record_suspend;
		events.clear();
		clocksource_suspend();
		for (clocksource *cs : all)
			cs->suspend = nullptr;
		std::vector<std::string> names;
		for (auto it = events.rbegin(); it != events.rend(); ++it)
			names.push_back(it->substr(8));
		events.clear();
		return names;
	}
	bool logged(const std::string &text) { return host_log().find(text) != std::string::npos; }
	std::vector<clocksource *> made;
};

TEST_F(Registry, JiffiesAlone)
{
	clocksource *j = clocksource_default_clock();
	EXPECT_STREQ(j->name, "jiffies");
	EXPECT_EQ(j->rating, 1);
	EXPECT_EQ(j->mult, 4000000u << 8);
	EXPECT_EQ(j->shift, 8u);
	EXPECT_EQ(j->flags & CS_FLAG_HRES_VALID, 0u);
	EXPECT_EQ(j->max_cycles, 0xFFFFFFFFull);
	EXPECT_EQ(j->max_idle_ns, 7645041785100000ull);
	EXPECT_EQ(order(), std::vector<std::string>{"jiffies"});
	// Nothing better exists: no switch is asked for.
	clocksource_change_rating(j, 1);
	EXPECT_TRUE(notified.empty());
}

TEST_F(Registry, WideCounterScaledForTenMinutes)
{
	clocksource *cs = make("arch_sys_counter", 400, CS_FLAG_CONTINUOUS, (1ull << 56) - 1);
	__clocksource_register_scale(cs, 1, 24000000);
	EXPECT_EQ(cs->mult, 0x29AAAAABu);
	EXPECT_EQ(cs->shift, 24u);
	EXPECT_EQ(cs->maxadj, 76895573u);
	EXPECT_EQ(cs->max_cycles, 0x588FE9DC0ull);
	EXPECT_EQ(cs->max_idle_ns, 440795202592ull);
	EXPECT_TRUE(logged("clocksource: arch_sys_counter: mask: 0xffffffffffffff max_cycles: "
			   "0x588fe9dc0, max_idle_ns: 440795202592 ns"));
	EXPECT_TRUE(cs->flags & CS_FLAG_HRES_VALID);
	EXPECT_EQ(notified, std::vector<std::string>{"arch_sys_counter"});
	EXPECT_TRUE(logged("clocksource: Switched to clocksource arch_sys_counter"));
}

TEST_F(Registry, NarrowAndSlowCounters)
{
	// 32 bits at 24 MHz wrap after 178 s: scaled for exactly that.
	clocksource *cs = make("narrow", 10);
	__clocksource_update_freq_scale(cs, 1, 24000000);
	uint32_t mult, shift;
	clocks_calc_mult_shift(&mult, &shift, 24000000, 1000000000, 178);
	EXPECT_EQ(cs->mult, mult);
	EXPECT_EQ(cs->shift, shift);
	EXPECT_LE(cs->max_cycles, cs->mask);
	// A kHz-scaled frequency gives the same scale as the same rate in Hz.
	clocksource *k = make("khz", 10);
	__clocksource_update_freq_scale(k, 1000, 24000);
	EXPECT_NEAR((double)k->mult / (1u << k->shift), (double)mult / (1u << shift), 1e-6);
	// A rate too slow for mult + 11 % to fit keeps halving until it does.
	clocksource *slow = make("slow", 10);
	__clocksource_update_freq_scale(slow, 1, 1);
	EXPECT_GE(slow->mult + (uint64_t)slow->maxadj, (uint64_t)slow->mult);
	EXPECT_LE(slow->mult + (uint64_t)slow->maxadj, 0xFFFFFFFFull);
	EXPECT_NEAR((double)slow->mult / std::ldexp(1.0, slow->shift), 1e9, 1e9 * 1e-8);
	// A clocksource bringing its own oversized mult is warned about.
	clocksource *own = make("own", 10);
	own->mult = 0xF0000000;
	own->shift = 4;
	__clocksource_update_freq_scale(own, 1, 0);
	EXPECT_EQ(own->mult, 0xF0000000u);
	EXPECT_TRUE(logged("timekeeping: Clocksource own might overflow on 11% adjustment"));
	made.clear(); // none of these was registered
	delete cs, delete k, delete slow, delete own;
}

TEST_F(Registry, RatingOrderAndEqualRatings)
{
	add("a", 300);
	add("b", 300);
	add("low", 50);
	EXPECT_EQ(order(), (std::vector<std::string>{"a", "b", "low", "jiffies"}));
	EXPECT_EQ(notified, std::vector<std::string>{"a"});
	add("c", 400);
	EXPECT_EQ(notified.back(), "c");
	EXPECT_EQ(order(), (std::vector<std::string>{"c", "a", "b", "low", "jiffies"}));
	// Lowering c's rating re-sorts it after the equal-rated ones.
	clocksource_change_rating(made[3], 300);
	EXPECT_EQ(order(), (std::vector<std::string>{"a", "b", "c", "low", "jiffies"}));
	EXPECT_EQ(notified.back(), "a");
	clocksource_resume();
}

TEST_F(Registry, OverrideChoosesByName)
{
	add("a", 300);
	char name[] = "low";
	boot_override_clocksource(name);
	clocksource *low = add("low", 50);
	EXPECT_EQ(notified.back(), "low");
	// Unregistering the current one falls back to the best remaining.
	char empty[] = "";
	boot_override_clocksource(empty);
	EXPECT_EQ(clocksource_unregister(low), 0);
	EXPECT_EQ(notified.back(), "a");
	made.erase(made.begin() + 1);
	delete low;
	// An override longer than 31 characters is cut to 31.
	char longname[] = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
	boot_override_clocksource(longname);
	add("abcdefghijklmnopqrstuvwxyz01234", 5);
	EXPECT_EQ(notified.back(), "abcdefghijklmnopqrstuvwxyz01234");
}

TEST_F(Registry, DeprecatedClockOption)
{
	char pmtmr[] = "pmtmr";
	boot_override_clock(pmtmr);
	EXPECT_TRUE(logged("clocksource: clock=pmtmr is deprecated - use clocksource=acpi_pm"));
	add("a", 300);
	add("acpi_pm", 200);
	EXPECT_EQ(notified.back(), "acpi_pm");
	char other[] = "a";
	boot_override_clock(other);
	EXPECT_TRUE(logged("clocksource: clock= boot option is deprecated - use clocksource=xyz"));
	clocksource_change_rating(made[1], 200);
	EXPECT_EQ(notified.back(), "a");
}

TEST_F(Registry, OneShotTickNeedsHighResolution)
{
	clocksource *a = add("a", 300);
	oneshot = true;
	char name[] = "jiffies";
	boot_override_clocksource(name);
	clocksource_change_rating(a, 300);
	EXPECT_TRUE(logged("clocksource: Override clocksource jiffies is not currently HRT compatible - deferring"));
	EXPECT_EQ(notified, std::vector<std::string>{"a"});
	// The only high-resolution clocksource cannot be unbound.
	EXPECT_EQ(clocksource_unregister(a), -16);
	EXPECT_EQ(order().front(), "a");
	// An unstable override is dropped for good.
	add("bad", 10, CS_FLAG_UNSTABLE);
	char bad[] = "bad";
	boot_override_clocksource(bad);
	clocksource_change_rating(a, 300);
	EXPECT_TRUE(logged("clocksource: Override clocksource bad is unstable and not HRT compatible - cannot switch while in HRT/NOHZ mode"));
	oneshot = false;
	clocksource_change_rating(a, 300);
	EXPECT_EQ(notified, std::vector<std::string>{"a"}); // no override left to follow
}

TEST_F(Registry, TimekeepingRefusalKeepsCurrent)
{
	add("a", 300);
	notify_result = -1;
	add("b", 400);
	EXPECT_EQ(notified, (std::vector<std::string>{"a", "b"}));
	EXPECT_FALSE(logged("Switched to clocksource b"));
	// The switch is retried at the next change.
	notify_result = 0;
	clocksource_change_rating(made[1], 400);
	EXPECT_EQ(notified.back(), "b");
	EXPECT_TRUE(logged("Switched to clocksource b"));
}

TEST_F(Registry, SuspendClocksource)
{
	clocksource *a = add("a", 300, CS_FLAG_CONTINUOUS | CS_FLAG_SUSPEND_NONSTOP);
	clocksource *b = make("b", 350, CS_FLAG_CONTINUOUS | CS_FLAG_SUSPEND_NONSTOP);
	b->mult = 1000u << 4;
	b->shift = 4;
	b->resume = record_resume;
	b->disable = record_disable;
	__clocksource_register_scale(b, 1, 0);
	EXPECT_TRUE(logged("clocksource: Nonstop clocksource b should not supply suspend/resume interfaces"));

	// b (the higher rating) times suspend while a is the timekeeping clocksource.
	counter_now = 100;
	clocksource_start_suspend_timing(a, 5);
	counter_now = 130;
	EXPECT_EQ(clocksource_stop_suspend_timing(a, 9), 30000u);
	EXPECT_EQ(events, std::vector<std::string>{"disable b"});
	// Timing with the current clocksource itself uses the readings given.
	clocksource_start_suspend_timing(b, 1000);
	EXPECT_EQ(clocksource_stop_suspend_timing(b, 1002), 2000u);
	EXPECT_EQ(clocksource_stop_suspend_timing(b, 999), 0u); // not after the start
	// A suspend clocksource that cannot be enabled is not used.
	b->enable = refuse_enable;
	clocksource_start_suspend_timing(a, 0);
	clocksource_start_suspend_timing(a, 0);
	EXPECT_EQ(host_log().find("Failed to enable the non-suspend-able clocksource."),
		  host_log().rfind("Failed to enable the non-suspend-able clocksource."));
	b->enable = nullptr;
	// Unbinding it falls back to a.
	notified.clear();
	EXPECT_EQ(clocksource_unregister(b), 0);
	made.erase(made.begin() + 1);
	delete b;
	counter_now = 0;
	clocksource_start_suspend_timing(a, 10);
	EXPECT_EQ(clocksource_stop_suspend_timing(a, 20), ((10ull * a->mult) >> a->shift));
}

TEST_F(Registry, RefinedJiffies)
{
	// A 32,768 Hz tick timer makes 131 cycles a tick, 3,997,802.7 ns: the
	// multiplier becomes 3,997,814 ns << 8 instead of 4,000,000 << 8, seen
	// in the deferment bound it registers with.
	EXPECT_EQ(register_refined_jiffies(32768), 0);
	EXPECT_TRUE(logged("clocksource: refined-jiffies: mask: 0xffffffff max_cycles: 0xffffffff, "
			   "max_idle_ns: 7640863771777708 ns"));
	// It ranks above jiffies, but neither is high-resolution: it takes over
	// from jiffies only while the tick is periodic.
	EXPECT_EQ(notified, std::vector<std::string>{"refined-jiffies"});
	// A timer slower than half a cycle a tick cannot be refined.
	EXPECT_EQ(register_refined_jiffies(100), -22);
}

TEST_F(Registry, SysfsTexts)
{
	static char buf[4096 + 64];
	auto text = [](long (*show)(char *)) {
		long n = show(buf);
		return n < 0 ? std::to_string(n) : std::string(buf, (size_t)n);
	};
	auto store = [](long (*fn)(const char *, size_t), const std::string &s) {
		return fn(s.data(), s.size());
	};
	// The tick counters earlier tests left registered, jiffies last.
	const std::string ticks = text(available_clocksource_show);
	ASSERT_GE(ticks.size(), 9u);
	EXPECT_EQ(ticks.substr(ticks.size() - 9), "jiffies \n");
	EXPECT_EQ(text(current_clocksource_show), ticks.substr(0, ticks.find(' ')) + "\n");

	add("a", 300);
	add("b", 200);
	EXPECT_EQ(text(current_clocksource_show), "a\n");
	EXPECT_EQ(text(available_clocksource_show), "a b " + ticks);

	// Writes: 1 to 31 bytes, one newline stripped; the selection runs.
	const struct {
		std::string written;
		long want;
		const char *current;
	} rows[] = {
		{"b\n", 2, "b\n"},
		{"\n", 1, "a\n"},		// no override: the best
		{"b", 1, "b\n"},
		{"", -22, "b\n"},
		{std::string(31, 'x'), 31, "a\n"},	// a name nobody has
		{std::string(32, 'x'), -22, "a\n"},
		{std::string(31, 'x') + "\n", -22, "a\n"},
	};
	for (const auto &r : rows) {
		EXPECT_EQ(store(current_clocksource_store, r.written), r.want) << r.written;
		EXPECT_EQ(text(current_clocksource_show), r.current) << r.written;
	}

	// Tick in one-shot mode: jiffies is not offered, and asking for it defers.
	oneshot = true;
	EXPECT_EQ(text(available_clocksource_show), "a b \n");
	EXPECT_EQ(store(current_clocksource_store, "jiffies\n"), 8);
	EXPECT_EQ(text(current_clocksource_show), "a\n");
	EXPECT_TRUE(logged("Override clocksource jiffies is not currently HRT compatible - deferring"));
	EXPECT_EQ(store(current_clocksource_store, "\n"), 1);
	oneshot = false;

	EXPECT_EQ(store(unbind_clocksource_store, "nosuch\n"), -19);
	EXPECT_EQ(store(unbind_clocksource_store, std::string(32, 'y')), -22);
	EXPECT_EQ(store(unbind_clocksource_store, "a\n"), 2);
	EXPECT_EQ(text(current_clocksource_show), "b\n");
	EXPECT_EQ(text(available_clocksource_show), "b " + ticks);
	// The current one, when timekeeping refuses every replacement.
	notify_result = -1;
	EXPECT_EQ(store(unbind_clocksource_store, "b"), -16);
	EXPECT_EQ(text(current_clocksource_show), "b\n");
	notify_result = 0;
}

TEST_F(Registry, AvailableTextIsCutAtAPage)
{
	static char buf[4096 + 64];
	static std::vector<std::string> names;
	names.clear();
	for (int i = 0; i < 140; i++)	// 140 names of 31 bytes and a blank: 4480 bytes
		names.push_back(std::string(30, 'n') + char('A' + i % 26));
	for (const std::string &n : names)
		add(n.c_str(), 3);	// ahead of the tick counters
	long n = available_clocksource_show(buf);
	ASSERT_EQ(n, 4096);
	EXPECT_EQ(buf[4095], '\n');
	EXPECT_EQ(std::string(buf, 32), names[0] + " ");
}

} // namespace
