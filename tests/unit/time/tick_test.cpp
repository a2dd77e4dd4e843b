// Tick devices: which registered device becomes a CPU's tick device, the
// do-timer duty, the periodic tick (real and emulated on a one-shot
// device, with late interrupts), placeholder devices ticked through the
// broadcast device, hand-over and dead-CPU clean-up.
#include <gtest/gtest.h>

#include <deque>
#include <thread>
#include <string>
#include <vector>

#include "host.h"
#include "tick_host.h"

extern "C" {
// The platform's timer inter-processor interrupt: the masks it was sent to.
static std::vector<unsigned long> ipis;
void tick_broadcast(const unsigned long *mask) { ipis.push_back(*mask); }
}

namespace {

constexpr int64_t kPeriod = 4000000;
constexpr int kEBUSY = 16;

class Tick : public DeviceTest {
protected:
	void SetUp() override
	{
		DeviceTest::SetUp();
		jiffies_64 = 5000;
		ipis.clear();
	}
	FakeDevice &reg(int cpu, const char *name, unsigned features, int rating, unsigned long mask)
	{
		FakeDevice &f = make(name, features, rating, mask);
		fixture_run_as(cpu);
		clockevents_config_and_register(&f.dev, 24000000, 1, 0x7fffffff);
		fixture_run_as(0);
		return f;
	}
	// The device's interrupt on cpu, at time now.
	static void interrupt(int cpu, clock_event_device &dev)
	{
		fixture_run_as(cpu);
		dev.event_handler(&dev);
		fixture_run_as(0);
	}
};

TEST_F(Tick, FirstDeviceOfTheBootCpuTakesTheDoTimerDuty)
{
	EXPECT_EQ(fixture_do_timer_cpu(), -2);
	FakeDevice &d1 = reg(1, "cpu1", CAP_PERIODIC | CAP_ONESHOT, 300, 2);
	EXPECT_EQ(fixture_do_timer_cpu(), 1);
	EXPECT_EQ(fixture_tick_period(), kPeriod);
	EXPECT_EQ(fixture_tick_next_period(), fixture_now());
	EXPECT_EQ(fixture_tick_device(1), &d1.dev);
	EXPECT_EQ(fixture_tick_mode(1), 0) << "starts periodic";

	reg(0, "cpu0", CAP_PERIODIC | CAP_ONESHOT, 300, 1);
	EXPECT_EQ(fixture_do_timer_cpu(), 1) << "later CPUs never take it through set-up";
}

TEST_F(Tick, ChoosingTheTickDevice)
{
	struct Row {
		const char *what;
		unsigned cur_features;
		int cur_rating;
		unsigned long cur_mask;
		unsigned new_features;
		int new_rating;
		unsigned long new_mask;
		bool irq_settable;
		bool replaced;
	} rows[] = {
		{"higher rating, same mask", CAP_ONESHOT, 100, 1, CAP_ONESHOT, 200, 1, true, true},
		{"equal rating, same mask", CAP_ONESHOT, 100, 1, CAP_ONESHOT, 100, 1, true, false},
		{"lower rating, same mask", CAP_ONESHOT, 100, 1, CAP_ONESHOT, 50, 1, true, false},
		{"global after a local of lower rating", CAP_ONESHOT, 100, 1, CAP_ONESHOT, 400, 3, true, false},
		{"local over a global of higher rating", CAP_ONESHOT, 400, 3, CAP_ONESHOT, 100, 1, true, true},
		{"periodic-only never over one-shot", CAP_ONESHOT, 100, 1, CAP_PERIODIC, 400, 1, true, false},
		{"one-shot over periodic-only, higher rating", CAP_PERIODIC, 100, 1, CAP_ONESHOT, 200, 1, true, true},
		{"one-shot alone is no reason to replace", CAP_PERIODIC, 400, 1, CAP_ONESHOT, 100, 1, true, false},
		{"not serving this CPU", CAP_ONESHOT, 100, 1, CAP_ONESHOT, 400, 2, true, false},
		{"global whose interrupt cannot move", CAP_ONESHOT, 100, 3, CAP_ONESHOT, 400, 3, false, false},
		{"global whose interrupt can move", CAP_ONESHOT, 100, 3, CAP_ONESHOT, 400, 3, true, true},
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.what);
		forget_all();
		fixture_tick_reset();
		FakeDevice &cur = reg(0, "cur", r.cur_features | CAP_PERCPU, r.cur_rating, r.cur_mask);
		ASSERT_EQ(fixture_tick_device(0), &cur.dev);
		fixture_set_irq_settable(r.irq_settable);
		FakeDevice &nd = make("new", r.new_features | CAP_PERCPU, r.new_rating, r.new_mask);
		nd.dev.irq = 7;
		clockevents_config_and_register(&nd.dev, 24000000, 1, 0x7fffffff);

		EXPECT_EQ(fixture_tick_device(0), r.replaced ? &nd.dev : &cur.dev);
		EXPECT_EQ(cur.dev.state_use_accessors == STATE_DETACHED, r.replaced);
		EXPECT_EQ(nd.dev.state_use_accessors == STATE_DETACHED, !r.replaced);
		if (r.replaced && r.new_mask != 1) {
			EXPECT_EQ(fixture_affinity_irq(), 7) << "a global device's interrupt comes here";
			EXPECT_EQ(fixture_affinity_mask(), 1ul);
		}
		if (r.replaced)
			EXPECT_TRUE(fixture_is_noop_handler(&cur.dev));
	}
}

TEST_F(Tick, ReplacedDeviceGetsAnotherChance)
{
	// A global device serves CPU 0 until a local one replaces it; given
	// back, it is offered again and becomes the broadcast device.
	FakeDevice &global = reg(0, "global", CAP_ONESHOT | CAP_PERIODIC, 400, 3);
	ASSERT_EQ(fixture_tick_device(0), &global.dev);
	EXPECT_EQ(fixture_broadcast_device(), nullptr);
	FakeDevice &local = reg(0, "local0", CAP_ONESHOT | CAP_PERCPU, 100, 1);
	EXPECT_EQ(fixture_tick_device(0), &local.dev);
	EXPECT_EQ(fixture_broadcast_device(), &global.dev);
	EXPECT_EQ(global.dev.state_use_accessors, STATE_SHUTDOWN) << "no CPU needs the broadcast yet";
}

// A reader never sees the two words of jiffies_64 from different ticks: it
// waits out a tick that is carrying into the high word.
TEST_F(Tick, Jiffies64IsReadWholeWhileATickWritesIt)
{
	jiffies_64 = 0xFFFFFFFFull;
	EXPECT_EQ(get_jiffies_64(), 0xFFFFFFFFull);
	fixture_jiffies_write_begin();
	jiffies_64 = 0x1FFFFFFFFull; // the high word written, the low word not yet
	uint64_t seen = 0;
	std::thread reader([&seen] { seen = get_jiffies_64(); });
	jiffies_64 = 0x100000000ull;
	fixture_jiffies_write_end();
	reader.join();
	EXPECT_EQ(seen, 0x100000000ull);
}

TEST_F(Tick, PeriodicHardwareAdvancesJiffiesOncePerTick)
{
	FakeDevice &d0 = reg(0, "per0", CAP_PERIODIC | CAP_ONESHOT | CAP_PERCPU, 300, 1);
	FakeDevice &d1 = reg(1, "per1", CAP_PERIODIC | CAP_ONESHOT | CAP_PERCPU, 300, 2);
	EXPECT_EQ(d0.dev.state_use_accessors, STATE_PERIODIC);
	EXPECT_TRUE(fixture_is_periodic_handler(&d0.dev));
	EXPECT_TRUE(d0.programmed.empty()) << "the hardware reloads itself";

	const uint64_t j0 = jiffies_64;
	const int64_t next0 = fixture_tick_next_period();
	for (int i = 1; i <= 5; i++) {
		interrupt(0, d0.dev);
		interrupt(1, d1.dev);
		EXPECT_EQ(jiffies_64, j0 + i) << "only the do-timer CPU advances jiffies";
	}
	EXPECT_EQ(fixture_tick_next_period(), next0 + 5 * kPeriod);
	EXPECT_EQ(fixture_wall_updates(), 5);
	EXPECT_EQ(fixture_process_ticks(0), 5);
	EXPECT_EQ(fixture_process_ticks(1), 5);
	EXPECT_TRUE(d0.programmed.empty());

	fixture_set_user_mode(1);
	interrupt(1, d1.dev);
	fixture_set_user_mode(0);
	interrupt(1, d1.dev);
	EXPECT_EQ(fixture_user_ticks(), 1) << "user mode seen in the interrupted frame";
}

TEST_F(Tick, EmulatedPeriodicReprogramsEachPeriodAndHandlesLateInterrupts)
{
	for (bool hres : {true, false}) {
		SCOPED_TRACE(hres ? "high-resolution clocksource" : "jiffies clocksource");
		forget_all();
		fixture_tick_reset();
		fixture_set_now(1000000000);
		fixture_set_hres(hres);

		FakeDevice &d = reg(0, "oneshot", CAP_ONESHOT | CAP_PERCPU, 300, 1);
		clock_event_device &dev = d.dev;
		ASSERT_EQ(dev.state_use_accessors, STATE_ONESHOT);
		// The first event is the next period, which is now: refused, so one period on.
		EXPECT_EQ(dev.next_event, fixture_now() + kPeriod);

		// On time: each tick programs exactly one period ahead of the last.
		const uint64_t j0 = jiffies_64;
		for (int i = 0; i < 3; i++) {
			const int64_t due = dev.next_event;
			fixture_set_now(due + 1000);
			d.programmed.clear();
			interrupt(0, dev);
			EXPECT_EQ(dev.next_event, due + kPeriod);
			EXPECT_EQ(d.programmed.size(), 1u);
		}
		EXPECT_EQ(jiffies_64, j0 + 3);

		// Two and a half periods late: the missed periods run only on hres.
		const int64_t due = dev.next_event;
		fixture_set_now(due + 2 * kPeriod + kPeriod / 2);
		interrupt(0, dev);
		EXPECT_EQ(dev.next_event, due + 3 * kPeriod);
		EXPECT_EQ(jiffies_64, j0 + 4 + (hres ? 2 : 0));
		EXPECT_EQ(fixture_process_ticks(0), 4 + (hres ? 2 : 0));
	}
}

TEST_F(Tick, PlaceholdersTickThroughTheBroadcastDevice)
{
	// A placeholder on each CPU and one global timer.
	FakeDevice &dummy0 = reg(0, "dummy0", CAP_DUMMY | CAP_ONESHOT | CAP_PERIODIC, 100, 1);
	FakeDevice &dummy1 = reg(1, "dummy1", CAP_DUMMY | CAP_ONESHOT | CAP_PERIODIC, 100, 2);
	EXPECT_EQ(fixture_broadcast_mask(), 3ul);
	EXPECT_TRUE(dummy0.calls.empty()) << "a placeholder is never started";

	FakeDevice &global = reg(0, "global", CAP_PERIODIC | CAP_ONESHOT, 200, 3);
	global.dev.irq = 9;
	EXPECT_EQ(fixture_tick_device(0), &dummy0.dev) << "a placeholder is CPU-local";
	EXPECT_EQ(fixture_broadcast_device(), &global.dev);
	EXPECT_EQ(global.dev.state_use_accessors, STATE_PERIODIC);
	char buf[64];
	EXPECT_EQ(clockevents_broadcast_current_device_show(buf), 7);
	EXPECT_EQ(std::string(buf), "global\n");

	// The global interrupt lands on CPU 0: CPU 1 gets the IPI, CPU 0 ticks directly.
	const uint64_t j0 = jiffies_64;
	interrupt(0, global.dev);
	EXPECT_EQ(ipis, std::vector<unsigned long>{2});
	EXPECT_EQ(fixture_process_ticks(0), 1);
	EXPECT_EQ(jiffies_64, j0 + 1);

	fixture_run_as(1);
	EXPECT_EQ(tick_receive_broadcast(), 0);
	fixture_run_as(0);
	EXPECT_EQ(fixture_process_ticks(1), 1);
	EXPECT_TRUE(dummy1.calls.empty());

	// A real device for CPU 1 takes it out of the broadcast set.
	reg(1, "local1", CAP_ONESHOT | CAP_PERIODIC | CAP_PERCPU, 300, 2);
	EXPECT_EQ(fixture_broadcast_mask(), 1ul);
	ipis.clear();
	interrupt(0, global.dev);
	EXPECT_TRUE(ipis.empty());

	// Offline CPUs are not sent the tick; a stopping device is never broadcast.
	FakeDevice &c3 = reg(0, "c3stop", CAP_ONESHOT | CAP_C3STOP, 1000, 3);
	EXPECT_EQ(fixture_broadcast_device(), &global.dev);
	EXPECT_EQ(c3.dev.state_use_accessors, STATE_DETACHED);
}

TEST_F(Tick, ReceiveBroadcastWithoutADevice)
{
	fixture_run_as(1);
	EXPECT_EQ(tick_receive_broadcast(), -19);
	fixture_run_as(0);
}

TEST_F(Tick, OneshotAvailability)
{
	EXPECT_EQ(tick_is_oneshot_available(), 0) << "no device";
	reg(0, "per", CAP_PERIODIC | CAP_PERCPU, 100, 1);
	EXPECT_EQ(tick_is_oneshot_available(), 0);
	reg(0, "one", CAP_ONESHOT | CAP_PERCPU, 150, 1);
	EXPECT_EQ(tick_is_oneshot_available(), 1);
	reg(0, "stops", CAP_ONESHOT | CAP_C3STOP | CAP_PERCPU, 200, 1);
	EXPECT_EQ(tick_is_oneshot_available(), 0) << "stops in deep idle, no one-shot broadcast";
	reg(0, "bc", CAP_ONESHOT, 50, 3);
	EXPECT_EQ(fixture_broadcast_device()->name, std::string("bc"));
	EXPECT_EQ(tick_is_oneshot_available(), 1);
}

TEST_F(Tick, HandoverOfTheDoTimerDuty)
{
	reg(1, "d1", CAP_PERIODIC | CAP_PERCPU, 100, 2);
	ASSERT_EQ(fixture_do_timer_cpu(), 1);

	fixture_run_as(0);
	tick_handover_do_timer();
	EXPECT_EQ(fixture_do_timer_cpu(), 1) << "only the holder hands it over";

	set_cpu_online(1, false);
	fixture_run_as(1);
	tick_handover_do_timer();
	EXPECT_EQ(fixture_do_timer_cpu(), 0);

	set_cpu_online(0, false);
	fixture_run_as(0);
	tick_handover_do_timer();
	EXPECT_EQ(fixture_do_timer_cpu(), -1) << "no CPU online";
}

TEST_F(Tick, DeadCpuCleanUp)
{
	FakeDevice &d1 = reg(1, "d1", CAP_ONESHOT | CAP_PERCPU, 300, 2);
	FakeDevice &spare1 = reg(1, "spare1", CAP_ONESHOT | CAP_PERCPU, 100, 2);
	reg(0, "d0", CAP_ONESHOT | CAP_PERCPU, 300, 1);
	d1.calls.clear();

	set_cpu_online(1, false);
	tick_cleanup_dead_cpu(1);
	EXPECT_EQ(fixture_tick_device(1), nullptr);
	EXPECT_EQ(d1.dev.state_use_accessors, STATE_DETACHED);
	EXPECT_TRUE(d1.calls.empty()) << "the CPU is gone: no driver callback";
	EXPECT_TRUE(fixture_is_noop_handler(&d1.dev));

	// Both of CPU 1's devices are gone from the list: unbinding finds neither.
	EXPECT_EQ(clockevents_unbind_device_store(0, "d1", 2), -19);
	EXPECT_EQ(clockevents_unbind_device_store(0, "spare1", 6), -19);
	EXPECT_EQ(fixture_tick_device(0)->name, std::string("d0"));
	EXPECT_EQ(host_warnings(), 0);

	// A private device still in use is reported and kept, not unlinked under its user.
	set_cpu_online(1, true);
	reg(1, "again1", CAP_ONESHOT | CAP_PERCPU, 300, 2);
	FakeDevice &stray = reg(1, "stray1", CAP_ONESHOT | CAP_PERCPU, 100, 2);
	stray.dev.state_use_accessors = STATE_SHUTDOWN;
	set_cpu_online(1, false);
	tick_cleanup_dead_cpu(1);
	EXPECT_EQ(host_warnings(), 1);
	EXPECT_EQ(clockevents_unbind_device_store(0, "again1", 6), -19);
	EXPECT_EQ(clockevents_unbind_device_store(0, "stray1", 6), -kEBUSY);
}

TEST_F(Tick, SuspendAndResumeRestartTheTick)
{
	FakeDevice &d = reg(0, "d0", CAP_PERIODIC | CAP_ONESHOT | CAP_PERCPU, 300, 1);
	d.calls.clear();
	tick_suspend();
	EXPECT_EQ(d.dev.state_use_accessors, STATE_SHUTDOWN);
	tick_resume();
	EXPECT_EQ(d.calls, (std::vector<std::string>{"shutdown", "tick_resume", "periodic"}));
	EXPECT_EQ(d.dev.state_use_accessors, STATE_PERIODIC);
}

} // namespace

namespace {

std::vector<std::string> sleep_calls;

} // namespace

extern "C" {
// Timekeeping and the scheduler clock around suspend-to-idle.
void timekeeping_suspend(void) { sleep_calls.push_back("timekeeping suspend"); }
void timekeeping_resume(void) { sleep_calls.push_back("timekeeping resume"); }
void sched_clock_suspend(void) { sleep_calls.push_back("sched_clock suspend"); }
void sched_clock_resume(void) { sleep_calls.push_back("sched_clock resume"); }
void touch_softlockup_watchdog(void) { sleep_calls.push_back("watchdog"); }
}

namespace {

constexpr int kSystemRunning = 2, kSystemSuspend = 6;

TEST_F(Tick, SuspendToIdleFreezesTimekeepingOnTheLastCpu)
{
	FakeDevice &d0 = reg(0, "d0", CAP_PERIODIC | CAP_PERCPU, 300, 1);
	FakeDevice &d1 = reg(1, "d1", CAP_PERIODIC | CAP_PERCPU, 300, 2);
	sleep_calls.clear();

	fixture_run_as(1);
	tick_freeze();
	EXPECT_EQ(d1.dev.state_use_accessors, STATE_SHUTDOWN) << "an earlier CPU stops its own tick";
	EXPECT_TRUE(sleep_calls.empty());
	fixture_run_as(0);
	tick_freeze();
	EXPECT_EQ(sleep_calls, (std::vector<std::string>{"sched_clock suspend", "timekeeping suspend"}));
	EXPECT_EQ(fixture_system_state(), kSystemSuspend);
	EXPECT_EQ(d0.dev.state_use_accessors, STATE_PERIODIC) << "the last CPU leaves it to timekeeping";

	sleep_calls.clear();
	tick_unfreeze();
	EXPECT_EQ(sleep_calls, (std::vector<std::string>{"timekeeping resume", "sched_clock resume"}));
	EXPECT_EQ(fixture_system_state(), kSystemRunning);
	fixture_run_as(1);
	tick_unfreeze();
	EXPECT_EQ(sleep_calls.back(), "watchdog");
	EXPECT_EQ(d1.dev.state_use_accessors, STATE_PERIODIC);
	fixture_run_as(0);
}

TEST_F(Tick, DeepIdleAndPeriodicBroadcastRequests)
{
	constexpr int kExit = 0, kEnter = 1, kOff = 0, kOn = 1, kForce = 2;
	FakeDevice &stops = reg(0, "stops", CAP_PERIODIC | CAP_ONESHOT | CAP_C3STOP | CAP_PERCPU, 300, 1);
	FakeDevice &plain = reg(1, "plain", CAP_PERIODIC | CAP_ONESHOT | CAP_PERCPU, 300, 2);

	fixture_run_as(1);
	EXPECT_EQ(tick_broadcast_oneshot_control(kEnter), 0) << "a device that keeps running needs nothing";
	fixture_run_as(0);
	EXPECT_EQ(tick_broadcast_oneshot_control(kEnter), -kEBUSY) << "no broadcast device";

	FakeDevice &bc = reg(0, "bc", CAP_PERIODIC | CAP_ONESHOT, 100, 3);
	ASSERT_EQ(fixture_broadcast_device(), &bc.dev);
	EXPECT_EQ(tick_broadcast_oneshot_control(kEnter), 0) << "periodic broadcast covers deep idle";
	EXPECT_EQ(tick_broadcast_oneshot_control(kExit), 0);
	EXPECT_EQ(tick_check_broadcast_expired(), 0);

	// Asking for periodic broadcast moves this CPU's tick to the broadcast device.
	tick_broadcast_control(kOn);
	EXPECT_EQ(fixture_broadcast_mask(), 1ul);
	EXPECT_EQ(stops.dev.state_use_accessors, STATE_SHUTDOWN);
	EXPECT_EQ(bc.dev.state_use_accessors, STATE_PERIODIC);
	tick_broadcast_control(kOff);
	EXPECT_EQ(fixture_broadcast_mask(), 0ul);
	EXPECT_EQ(stops.dev.state_use_accessors, STATE_PERIODIC);
	EXPECT_EQ(bc.dev.state_use_accessors, STATE_SHUTDOWN);

	// Forced broadcast cannot be given up; a CPU without a stopping device cannot ask.
	tick_broadcast_control(kForce);
	tick_broadcast_control(kOff);
	EXPECT_EQ(fixture_broadcast_mask(), 1ul);
	fixture_run_as(1);
	tick_broadcast_control(kOn);
	fixture_run_as(0);
	EXPECT_EQ(fixture_broadcast_mask(), 1ul);
	EXPECT_EQ(plain.dev.state_use_accessors, STATE_PERIODIC);
}

// The first CPU to go one-shot turns the broadcast device one-shot: it is
// then programmed for the earliest event of the CPUs it stands in for.
TEST_F(Tick, OneshotBroadcastWakesCpusAtTheirEvents)
{
	constexpr int kExit = 0, kEnter = 1;
	FakeDevice &stops = reg(0, "stops", CAP_ONESHOT | CAP_C3STOP | CAP_PERCPU, 300, 1);
	FakeDevice &dummy1 = reg(1, "dummy1", CAP_DUMMY | CAP_ONESHOT | CAP_PERIODIC, 100, 2);
	FakeDevice &bc = reg(0, "bc", CAP_PERIODIC | CAP_ONESHOT, 100, 3);
	ASSERT_EQ(fixture_broadcast_device(), &bc.dev);
	ASSERT_EQ(bc.dev.state_use_accessors, STATE_PERIODIC);
	const int64_t next = fixture_tick_next_period();

	// Half-way through a period.
	fixture_set_now(next - kPeriod / 2);
	ASSERT_EQ(tick_init_highres(), 0);
	EXPECT_EQ(fixture_tick_mode(0), 1);
	EXPECT_EQ(stops.dev.state_use_accessors, STATE_ONESHOT);
	EXPECT_EQ(bc.dev.state_use_accessors, STATE_ONESHOT);
	// CPU 1's tick continues at the next period, delivered by the broadcast device.
	EXPECT_EQ(dummy1.dev.next_event, next);
	EXPECT_EQ(bc.dev.next_event, next);

	// The handler of the one-shot tick device is the hrtimers'.
	interrupt(0, stops.dev);
	EXPECT_EQ(fixture_hrtimer_interrupts(), 1);

	fixture_set_now(next);
	dummy1.dev.next_event = next;
	interrupt(0, bc.dev);
	EXPECT_EQ(ipis, std::vector<unsigned long>{2});

	// CPU 0 enters deep idle with its next event 10 ms ahead: its device
	// stops and the broadcast device takes the event over.
	dummy1.dev.next_event = INT64_MAX;
	ASSERT_EQ(tick_program_event(next + 10 * kPeriod, 1), 0);
	EXPECT_EQ(tick_broadcast_oneshot_control(kEnter), 0);
	EXPECT_EQ(stops.dev.state_use_accessors, STATE_SHUTDOWN);
	EXPECT_EQ(bc.dev.next_event, next + 10 * kPeriod);
	// Woken early by something else: the device runs again for its event.
	EXPECT_EQ(tick_broadcast_oneshot_control(kExit), 0);
	EXPECT_EQ(stops.dev.state_use_accessors, STATE_ONESHOT);
	EXPECT_EQ(stops.dev.next_event, next + 10 * kPeriod);

	// Leaving deep idle after the event passed: the next broadcast delivers it.
	EXPECT_EQ(tick_broadcast_oneshot_control(kEnter), 0);
	fixture_set_now(next + 11 * kPeriod);
	EXPECT_EQ(tick_broadcast_oneshot_control(kExit), 0);
	EXPECT_EQ(tick_check_broadcast_expired(), 1);

	// No event wanted: the device is stopped until the next programming.
	EXPECT_EQ(tick_program_event(INT64_MAX, 0), 0);
	EXPECT_EQ(stops.dev.state_use_accessors, STATE_ONESHOT_STOPPED);
	EXPECT_EQ(tick_program_event(fixture_now() + kPeriod, 0), 0);
	EXPECT_EQ(stops.dev.state_use_accessors, STATE_ONESHOT);
}

} // namespace
