// Clock-event devices: the ns limits computed for real frequencies, state
// transitions through the driver's callbacks (legal and refused),
// programming with its clamping and the minimum-delta retries,
// registration repairs, suspend order, and unbinding through the sysfs
// texts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "host.h"
#include "tick_host.h"

namespace {

constexpr int kETIME = 62, kENODEV = 19, kEINVAL = 22, kEBUSY = 16;
constexpr int64_t kMaxKtime = INT64_MAX;

class ClockEvents : public DeviceTest {
protected:
	// A one-shot device of freq Hz with the given tick limits, configured but not registered.
	FakeDevice &configured(uint32_t freq, unsigned long min_ticks, unsigned long max_ticks)
	{
		FakeDevice &f = make("cfg", CAP_ONESHOT);
		f.dev.min_delta_ticks = min_ticks;
		f.dev.max_delta_ticks = max_ticks;
		clockevents_config(&f.dev, freq);
		return f;
	}
	static uint64_t to_cycles(const clock_event_device &d, uint64_t ns)
	{
		return (ns * d.mult) >> d.shift;
	}
};

TEST_F(ClockEvents, RecordLayoutMatchesTheKernel)
{
	EXPECT_EQ(fixture_ced_size(), sizeof(clock_event_device));
	EXPECT_EQ(fixture_ced_owner_offset(), offsetof(clock_event_device, owner));
	EXPECT_EQ(fixture_ced_next_event_offset(), offsetof(clock_event_device, next_event));
}

TEST_F(ClockEvents, ConfigLimitsForRealFrequencies)
{
	struct Row {
		uint32_t freq;
		unsigned long min_ticks, max_ticks;
	} rows[] = {
		{24000000, 1, 0x7fffffff},	/* generic timer: 1 tick is 42 ns, below the floor */
		{62500000, 0xf, 0x7fffffff},
		{19200000, 2, 0xffffffff},
		{32768, 2, 0xffff},
		{2000000000, 5000, 0xffffffff},	/* faster than 1 GHz */
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.freq);
		FakeDevice &f = configured(r.freq, r.min_ticks, r.max_ticks);
		const clock_event_device &d = f.dev;

		// One second converts to the frequency within the scale's precision.
		const double one_sec = (double)to_cycles(d, 1000000000ULL);
		EXPECT_NEAR(one_sec, r.freq, r.freq * 1e-5 + 1);

		// The minimum rounds up and is at least 1 us.
		const double min_exact = (double)r.min_ticks * 1e9 / r.freq;
		EXPECT_NEAR((double)d.min_delta_ns, std::max(1000.0, std::ceil(min_exact)), 1.0);
		EXPECT_GE(to_cycles(d, d.min_delta_ns), r.min_ticks);

		// The maximum never converts back above the device's limit.
		const double max_exact = (double)r.max_ticks * 1e9 / r.freq;
		EXPECT_NEAR((double)d.max_delta_ns, max_exact, max_exact * 1e-5 + 1);
		EXPECT_LE(to_cycles(d, d.max_delta_ns), r.max_ticks);
		if (d.mult <= (1ULL << d.shift))
			EXPECT_EQ(to_cycles(d, d.max_delta_ns), r.max_ticks) << "rounded up to the limit";
	}
}

TEST_F(ClockEvents, ConfigLeavesPeriodicOnlyDevicesAlone)
{
	FakeDevice &f = make("periodic-only", CAP_PERIODIC);
	f.dev.min_delta_ticks = 1;
	f.dev.max_delta_ticks = 0xffff;
	clockevents_config(&f.dev, 1000000);
	EXPECT_EQ(f.dev.mult, 0u);
	EXPECT_EQ(f.dev.min_delta_ns, 0u);
	EXPECT_EQ(f.dev.max_delta_ns, 0u);
}

TEST_F(ClockEvents, Delta2nsRepairsAZeroMultiplier)
{
	FakeDevice &f = make("zero", CAP_ONESHOT);
	f.dev.shift = 0;
	EXPECT_EQ(clockevent_delta2ns(5000, &f.dev), 5000u);
	EXPECT_EQ(f.dev.mult, 1u);
	EXPECT_EQ(host_warnings(), 1);
	EXPECT_EQ(clockevent_delta2ns(3, &f.dev), 1000u) << "the 1 us floor";
}

TEST_F(ClockEvents, StateTransitions)
{
	struct Row {
		const char *what;
		unsigned features;
		int from, to;
		int callback_result;
		bool drop_callbacks;
		int state;			/* afterwards */
		std::vector<std::string> calls;
		int warnings;
	} rows[] = {
		{"periodic", CAP_PERIODIC, STATE_SHUTDOWN, STATE_PERIODIC, 0, false, STATE_PERIODIC, {"periodic"}, 0},
		{"oneshot", CAP_ONESHOT, STATE_SHUTDOWN, STATE_ONESHOT, 0, false, STATE_ONESHOT, {"oneshot"}, 0},
		{"shutdown", CAP_ONESHOT, STATE_ONESHOT, STATE_SHUTDOWN, 0, false, STATE_SHUTDOWN, {"shutdown"}, 0},
		{"detach calls shutdown", CAP_ONESHOT, STATE_ONESHOT, STATE_DETACHED, 0, false, STATE_DETACHED, {"shutdown"}, 0},
		{"stop a one-shot device", CAP_ONESHOT, STATE_ONESHOT, STATE_ONESHOT_STOPPED, 0, false, STATE_ONESHOT_STOPPED, {"stopped"}, 0},
		{"same state: nothing", CAP_ONESHOT, STATE_ONESHOT, STATE_ONESHOT, 0, false, STATE_ONESHOT, {}, 0},
		{"periodic without the feature", CAP_ONESHOT, STATE_SHUTDOWN, STATE_PERIODIC, 0, false, STATE_SHUTDOWN, {}, 0},
		{"oneshot without the feature", CAP_PERIODIC, STATE_SHUTDOWN, STATE_ONESHOT, 0, false, STATE_SHUTDOWN, {}, 0},
		{"stopped from periodic", CAP_PERIODIC | CAP_ONESHOT, STATE_PERIODIC, STATE_ONESHOT_STOPPED, 0, false, STATE_PERIODIC, {}, 1},
		{"driver refuses", CAP_PERIODIC, STATE_SHUTDOWN, STATE_PERIODIC, -5, false, STATE_SHUTDOWN, {"periodic"}, 0},
		{"absent callbacks succeed", CAP_PERIODIC | CAP_ONESHOT, STATE_SHUTDOWN, STATE_ONESHOT, 0, true, STATE_ONESHOT, {}, 0},
		{"absent stop callback fails", CAP_ONESHOT, STATE_ONESHOT, STATE_ONESHOT_STOPPED, 0, true, STATE_ONESHOT, {}, 0},
		{"dummy: no callbacks", CAP_DUMMY, STATE_SHUTDOWN, STATE_ONESHOT, -5, false, STATE_ONESHOT, {}, 0},
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.what);
		host_warnings_clear();
		FakeDevice &f = make(r.what, r.features);
		f.dev.mult = 1;
		f.dev.state_use_accessors = r.from;
		f.state_result = r.callback_result;
		if (r.drop_callbacks) {
			f.dev.set_state_periodic = nullptr;
			f.dev.set_state_oneshot = nullptr;
			f.dev.set_state_oneshot_stopped = nullptr;
			f.dev.set_state_shutdown = nullptr;
		}
		clockevents_switch_state(&f.dev, r.to);
		EXPECT_EQ(f.dev.state_use_accessors, r.state);
		EXPECT_EQ(f.calls, r.calls);
		EXPECT_EQ(host_warnings(), r.warnings);
	}
}

TEST_F(ClockEvents, EnteringOneshotRepairsAZeroMultiplier)
{
	FakeDevice &f = make("nomult", CAP_ONESHOT);
	f.dev.state_use_accessors = STATE_SHUTDOWN;
	clockevents_switch_state(&f.dev, STATE_ONESHOT);
	EXPECT_EQ(f.dev.mult, 1u);
	EXPECT_EQ(host_warnings(), 1);
}

TEST_F(ClockEvents, ProgrammingClampsToTheDeviceLimits)
{
	FakeDevice &f = configured(24000000, 1, 0x7fffffff);
	clock_event_device &d = f.dev;
	d.state_use_accessors = STATE_ONESHOT;
	const int64_t now = fixture_now();

	struct Row {
		int64_t ahead;
		uint64_t delta;		/* what is programmed, in ns */
	} rows[] = {
		{1, d.min_delta_ns},
		{(int64_t)d.min_delta_ns, d.min_delta_ns},
		{1000000, 1000000},
		{(int64_t)d.max_delta_ns + 1000000000, d.max_delta_ns},
	};
	for (const Row &r : rows) {
		f.programmed.clear();
		EXPECT_EQ(clockevents_program_event(&d, now + r.ahead, false), 0);
		ASSERT_EQ(f.programmed.size(), 1u);
		EXPECT_EQ(f.programmed[0], to_cycles(d, r.delta)) << r.ahead;
		EXPECT_EQ(d.next_event, now + r.ahead) << "the requested time is kept";
	}
	EXPECT_EQ(d.retries, 0u);
	EXPECT_EQ(host_warnings(), 0);
}

TEST_F(ClockEvents, ProgrammingThePastAndTheMinimumDeltaRetries)
{
	FakeDevice &f = configured(24000000, 1, 0x7fffffff);
	clock_event_device &d = f.dev;
	d.state_use_accessors = STATE_ONESHOT;
	const int64_t now = fixture_now();

	// Zero ns ahead: refused without force, the minimum delta with it.
	EXPECT_EQ(clockevents_program_event(&d, now, false), -kETIME);
	EXPECT_TRUE(f.programmed.empty());
	EXPECT_EQ(clockevents_program_event(&d, now, true), 0);
	EXPECT_EQ(f.programmed, std::vector<unsigned long>{(unsigned long)to_cycles(d, d.min_delta_ns)});
	EXPECT_EQ(d.retries, 1u);
	EXPECT_EQ(d.next_event, now + (int64_t)d.min_delta_ns);

	// A device that refuses every time: exactly ten growing attempts, then -ETIME.
	f.programmed.clear();
	d.retries = 0;
	f.refuse_next_events = 1000;
	EXPECT_EQ(clockevents_program_event(&d, now + 5000000, true), -kETIME);
	ASSERT_EQ(f.programmed.size(), 11u) << "the request, then ten fallbacks";
	for (int i = 1; i <= 10; i++)
		EXPECT_EQ(f.programmed[i], to_cycles(d, i * d.min_delta_ns)) << i;
	EXPECT_EQ(d.retries, 10u);
	EXPECT_EQ(d.next_event, now + 10 * (int64_t)d.min_delta_ns);

	// Refused twice, taken at the third attempt; without force the refusal is returned.
	f.programmed.clear();
	d.retries = 0;
	f.refuse_next_events = 3;
	EXPECT_EQ(clockevents_program_event(&d, now + 5000000, true), 0);
	EXPECT_EQ(d.retries, 3u);
	f.refuse_next_events = 1;
	EXPECT_EQ(clockevents_program_event(&d, now + 5000000, false), -kETIME);
	EXPECT_EQ(d.retries, 3u);
	EXPECT_EQ(host_warnings(), 0);
}

TEST_F(ClockEvents, ProgrammingShutdownKtimeAndNegativeExpiries)
{
	FakeDevice &f = configured(24000000, 1, 0x7fffffff);
	clock_event_device &d = f.dev;
	const int64_t now = fixture_now();

	d.state_use_accessors = STATE_SHUTDOWN;
	EXPECT_EQ(clockevents_program_event(&d, now + 7000, false), 0);
	EXPECT_EQ(d.next_event, now + 7000);
	EXPECT_TRUE(f.calls.empty()) << "a shut-down device is not touched";

	EXPECT_EQ(clockevents_program_event(&d, -1, true), -kETIME);
	EXPECT_EQ(d.next_event, now + 7000);
	EXPECT_EQ(host_warnings(), 1);
	EXPECT_EQ(clockevents_program_event(&d, -1, true), -kETIME);
	EXPECT_EQ(host_warnings(), 1) << "warned once";

	d.state_use_accessors = STATE_ONESHOT;
	d.features |= CAP_KTIME;
	EXPECT_EQ(clockevents_program_event(&d, now - 5, false), 0) << "absolute: no delta check";
	EXPECT_EQ(f.calls, std::vector<std::string>{"ktime " + std::to_string(now - 5)});
}

TEST_F(ClockEvents, ShutdownMarksNoEventPending)
{
	FakeDevice &f = make("off", CAP_ONESHOT);
	f.dev.state_use_accessors = STATE_ONESHOT;
	f.dev.next_event = 5;
	clockevents_shutdown(&f.dev);
	EXPECT_EQ(f.dev.state_use_accessors, STATE_SHUTDOWN);
	EXPECT_EQ(f.dev.next_event, kMaxKtime);
}

TEST_F(ClockEvents, UpdateFreqReprogramsOrReloads)
{
	FakeDevice &f = configured(24000000, 1, 0x7fffffff);
	clock_event_device &d = f.dev;
	d.state_use_accessors = STATE_ONESHOT;
	d.next_event = fixture_now() + 1000000;
	EXPECT_EQ(clockevents_update_freq(&d, 48000000), 0);
	EXPECT_NEAR((double)to_cycles(d, 1000000000ULL), 48e6, 48.0);
	EXPECT_EQ(f.programmed, std::vector<unsigned long>{(unsigned long)to_cycles(d, 1000000)});

	FakeDevice &p = make("per", CAP_PERIODIC);
	p.dev.state_use_accessors = STATE_PERIODIC;
	EXPECT_EQ(clockevents_update_freq(&p.dev, 1000), 0);
	EXPECT_EQ(p.calls, std::vector<std::string>{"periodic"}) << "the driver reloads its period";
}

TEST_F(ClockEvents, RegistrationRepairsTheMask)
{
	FakeDevice &nomask = make("nomask", CAP_ONESHOT | CAP_PERCPU, 100, 0);
	fixture_run_as(1);
	clockevents_register_device(&nomask.dev);
	ASSERT_NE(nomask.dev.cpumask, nullptr);
	EXPECT_EQ(*nomask.dev.cpumask, 2ul) << "the registering CPU";
	EXPECT_EQ(host_warnings(), 1) << "more than one CPU is possible";

	host_warnings_clear();
	host_log_clear();
	FakeDevice &all = make("everywhere", CAP_ONESHOT, 100, 0xff);
	clockevents_register_device(&all.dev);
	EXPECT_EQ(all.dev.cpumask, fixture_possible_mask());
	EXPECT_EQ(host_warnings(), 1);
	EXPECT_NE(host_log().find("everywhere cpumask == cpu_all_mask, using cpu_possible_mask instead"),
		  std::string::npos);
}

TEST_F(ClockEvents, SuspendRunsOldestFirstAndResumeNewestFirst)
{
	static std::vector<std::string> order;
	order.clear();
	auto suspend = [](clock_event_device *d) { order.push_back(std::string("suspend ") + d->name); };
	auto resume = [](clock_event_device *d) { order.push_back(std::string("resume ") + d->name); };

	FakeDevice &a = make("a", CAP_ONESHOT | CAP_PERCPU, 300, 1);
	FakeDevice &b = make("b", CAP_ONESHOT | CAP_PERCPU, 100, 2);
	FakeDevice &unused = make("unused", CAP_ONESHOT | CAP_PERCPU, 100, 4);
	for (FakeDevice *f : {&a, &b, &unused}) {
		f->dev.suspend = suspend;
		f->dev.resume = resume;
	}
	clockevents_register_device(&a.dev);		/* CPU 0's tick device */
	fixture_run_as(1);
	clockevents_register_device(&b.dev);		/* CPU 1's */
	clockevents_register_device(&unused.dev);	/* CPU 2's: stays DETACHED here */
	fixture_run_as(0);
	ASSERT_EQ(unused.dev.state_use_accessors, STATE_DETACHED);

	clockevents_suspend();
	clockevents_resume();
	EXPECT_EQ(order, (std::vector<std::string>{"suspend a", "suspend b", "resume b", "resume a"}));
}

TEST_F(ClockEvents, UnbindThroughTheSysfsTexts)
{
	char buf[4096];
	FakeDevice &cur = make("local", CAP_ONESHOT | CAP_PERCPU, 300, 1);
	clockevents_register_device(&cur.dev);
	ASSERT_EQ(fixture_tick_device(0), &cur.dev);
	EXPECT_EQ(clockevents_current_device_show(0, buf), 6);
	EXPECT_EQ(std::string(buf), "local\n");
	EXPECT_EQ(clockevents_current_device_show(1, buf), 0) << "CPU 1 has no tick device";

	struct Row {
		std::string written;
		long result;
	} errors[] = {
		{"\n", -kENODEV},			/* an empty name */
		{"nosuch", -kENODEV},
		{"", -kEINVAL},
		{std::string(31, 'x'), -kENODEV},	/* the longest name */
		{std::string(32, 'x'), -kEINVAL},
		{"local\n", -kEBUSY},			/* in service, nothing to replace it */
	};
	for (const Row &r : errors)
		EXPECT_EQ(clockevents_unbind_device_store(0, r.written.data(), r.written.size()), r.result)
			<< '"' << r.written << '"';
	EXPECT_EQ(fixture_tick_device(0), &cur.dev);

	// CPU 1's own device is busy from CPU 0's directory.
	FakeDevice &other = make("other", CAP_ONESHOT | CAP_PERCPU, 300, 2);
	fixture_run_as(1);
	clockevents_register_device(&other.dev);
	fixture_run_as(0);
	EXPECT_EQ(clockevents_unbind_device_store(0, "other", 5), -kEBUSY);

	// A worse device is kept unused, and can then take over.
	FakeDevice &spare = make("spare", CAP_ONESHOT | CAP_PERCPU, 50, 1);
	clockevents_register_device(&spare.dev);
	ASSERT_EQ(spare.dev.state_use_accessors, STATE_DETACHED);
	EXPECT_EQ(clockevents_unbind_device_store(0, "local\n", 6), 6);
	EXPECT_EQ(fixture_tick_device(0), &spare.dev);
	EXPECT_EQ(cur.dev.state_use_accessors, STATE_DETACHED);
	EXPECT_EQ(clockevents_unbind_device_store(0, "local", 5), -kENODEV) << "gone from the list";

	// An unused device simply leaves the list.
	FakeDevice &idle = make("idle", CAP_ONESHOT | CAP_PERCPU, 10, 1);
	clockevents_register_device(&idle.dev);
	EXPECT_EQ(clockevents_unbind_device_store(0, "idle", 4), 4);
	EXPECT_EQ(clockevents_unbind_device_store(0, "idle", 4), -kENODEV);
	EXPECT_EQ(clockevents_unbind_device(&spare.dev, 0), -kEBUSY);
}

} // namespace
