// The wheel's hooks for the tick: the per-tick work and its order, the
// TIMER softirq raised only when a timer can be due, the next-event answer
// for tickless idle (with high-resolution timers and the idle marks),
// moving a dead CPU's timers, and the migration switch.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host.h"
#include "timer_host.h"

struct task_struct;
struct work_struct;

extern "C" {
extern struct task_struct init_task;
extern int sysctl_timer_migration;
void set_cpu_online(unsigned int cpu, bool online);
void update_process_times(int user_tick);
void run_local_timers(void);
uint64_t get_next_timer_interrupt(unsigned long basej, uint64_t basem);
void timer_clear_idle(void);
void timers_update_nohz(void);
void timers_update_migration(void);
int timers_dead_cpu(unsigned int cpu);
int host_workqueue_pump(int limit);
bool fixture_migration_enabled(void);
bool fixture_nohz_enabled(void);

// The neighbours the tick's work calls, recording the order of the calls.
static std::vector<std::string> calls;
static uint64_t next_hrtimer = INT64_MAX;
int tick_nohz_active;
struct task_struct *get_current(void) { return &init_task; }
void raise_softirq(unsigned int nr) { calls.push_back("softirq " + std::to_string(nr)); }
void account_process_tick(struct task_struct *, int user) { calls.push_back("account " + std::to_string(user)); }
void hrtimer_run_queues(void) { calls.push_back("hrtimers"); }
void rcu_check_callbacks(int user) { calls.push_back("rcu " + std::to_string(user)); }
void irq_work_tick(void) { calls.push_back("irq_work"); }
void scheduler_tick(void) { calls.push_back("scheduler"); }
void run_posix_cpu_timers(struct task_struct *) { calls.push_back("cpu timers"); }
uint64_t hrtimer_get_next_event(void) { return next_hrtimer; }

// The integer handler of the sysctl tables, scripted: the value a write
// stores (or the error it is refused with).
struct ctl_table;
int timer_migration_handler(struct ctl_table *table, int write, void *buffer, size_t *lenp,
			    long long *ppos);
static int handler_result, handler_value;
int proc_dointvec_minmax(struct ctl_table *, int write, void *, size_t *, long long *)
{
	if (write && !handler_result)
		sysctl_timer_migration = handler_value;
	return handler_result;
}
}

namespace {

constexpr uint64_t kTick = 4000000;
constexpr uint64_t kNever = INT64_MAX;
constexpr int kHardirq = 0x10000;

std::vector<unsigned long> fired_at;
void record(timer_list *) { fired_at.push_back((unsigned long)jiffies_64); }

class TimerHooks : public ::testing::Test {
protected:
	void SetUp() override
	{
		set_cpu_possible(1, true);
		set_cpu_online(0, true);
		set_cpu_online(1, true);
		fixture_set_cpu(0);
		fixture_set_modes(false, false);
		jiffies_64 = 1000;
		fixture_reset_bases();
		calls.clear();
		fired_at.clear();
		next_hrtimer = kNever;
		tick_nohz_active = 0;
		sysctl_timer_migration = 1;
	}
	void TearDown() override
	{
		set_cpu_online(1, true);
		fixture_set_cpu(0);
		fixture_reset_bases();
	}
	static unsigned long now() { return (unsigned long)jiffies_64; }
	static void arm(timer_list &t, unsigned long expires)
	{
		init_timer_key(&t, record, 0, "hook", nullptr);
		mod_timer(&t, expires);
	}
	// The periodic tick as the tick code drives it: jiffies advances, the
	// per-tick work runs, and a raised softirq runs on the way out.
	static void tick()
	{
		jiffies_64++;
		calls.clear();
		update_process_times(0);
		for (const std::string &c : calls)
			if (c == "softirq 1")
				fixture_run_timers();
	}
};

TEST_F(TimerHooks, PerTickWorkRunsInOrderWithIrqWorkOnlyInHardirq)
{
	const std::vector<std::string> in_task = {
		"account 1", "hrtimers", "softirq 1", "rcu 1", "scheduler", "cpu timers",
	};
	update_process_times(1);
	EXPECT_EQ(calls, in_task);

	calls.clear();
	fixture_preempt_add(kHardirq);
	update_process_times(0);
	fixture_preempt_add(-kHardirq);
	const std::vector<std::string> in_irq = {
		"account 0", "hrtimers", "softirq 1", "rcu 0", "irq_work", "scheduler", "cpu timers",
	};
	EXPECT_EQ(calls, in_irq);
}

TEST_F(TimerHooks, SoftirqRaisedOnlyOnceAJiffyCanBeDue)
{
	// The expiry pass leaves both clocks one jiffy ahead: nothing can be due.
	fixture_run_timers();
	ASSERT_EQ(fixture_base_clk(0, 0), now() + 1);
	run_local_timers();
	EXPECT_EQ(calls, std::vector<std::string>{"hrtimers"});

	calls.clear();
	jiffies_64++;
	run_local_timers();
	EXPECT_EQ(calls, (std::vector<std::string>{"hrtimers", "softirq 1"}));
}

TEST_F(TimerHooks, TickRunsExpiredTimersAtTheirJiffy)
{
	timer_list near, far;
	arm(near, now() + 3);
	arm(far, now() + 100);	/* level 1: up to one granule late, never early */
	const unsigned long start = now();

	for (int i = 0; i < 120; i++)
		tick();
	ASSERT_EQ(fired_at.size(), 2u);
	EXPECT_EQ(fired_at[0], start + 3 + 1) << "a level-0 bucket is due one jiffy after the expiry";
	EXPECT_GE(fired_at[1], start + 100);
	EXPECT_LE(fired_at[1], start + 100 + 8);
}

TEST_F(TimerHooks, NextTimerInterruptRows)
{
	const uint64_t basem = 40 * kTick;
	struct Row {
		const char *what;
		long timer_delta;	/* from basej; INT32_MIN: no timer */
		uint64_t hrtimer;	/* from basem; kNever: none */
		uint64_t answer;	/* from basem; kNever: none */
		bool idle;
	} rows[] = {
		{"no timers", INT32_MIN, kNever, kNever, true},
		{"expiry basej: its bucket is due next jiffy", 0, kNever, kTick, false},
		{"expiry basej + 1", 1, kNever, 2 * kTick, true},
		{"level-1 timer", 100, kNever, 104 * kTick, true},
		{"hrtimer 1 ns ahead, earlier than any", INT32_MIN, 1, kTick, true},
		{"hrtimer 1 tick + 1 ns ahead", 10, kTick + 1, 2 * kTick, true},
		{"hrtimer due already", 10, 0, 0, true},
		{"wheel timer earlier than the hrtimer", 1, 5 * kTick, 2 * kTick, true},
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		fixture_reset_bases();
		const unsigned long basej = now();
		timer_list t;
		if (row.timer_delta != INT32_MIN)
			arm(t, basej + row.timer_delta);
		next_hrtimer = row.hrtimer == kNever ? kNever : basem + row.hrtimer;

		const uint64_t got = get_next_timer_interrupt(basej, basem);
		EXPECT_EQ(got, row.answer == kNever ? kNever : basem + row.answer);
		EXPECT_EQ(fixture_base_is_idle(0), row.idle);
		if (row.idle)
			EXPECT_TRUE(fixture_base_must_forward(0));
		if (row.timer_delta != INT32_MIN)
			del_timer(&t);
	}
}

TEST_F(TimerHooks, NextTimerInterruptForwardsTheClockAndClearsIdleWhenDue)
{
	timer_list t;
	arm(t, now() + 2);
	const unsigned long clk = fixture_base_clk(0, 0);

	// Ten jiffies later (no tick ran): the timer is overdue, the answer is now.
	jiffies_64 += 10;
	fixture_base_idle(0, true, clk + 3);
	EXPECT_EQ(get_next_timer_interrupt(now(), 77 * kTick), 77 * kTick);
	EXPECT_FALSE(fixture_base_is_idle(0));
	EXPECT_EQ(fixture_base_clk(0, 0), clk + 3) << "forwarded to the due bucket, not past it";

	// Nothing pending: the clock moves up to the current jiffy.
	del_timer(&t);
	EXPECT_EQ(get_next_timer_interrupt(now(), 77 * kTick), kNever);
	EXPECT_EQ(fixture_base_clk(0, 0), now());
	EXPECT_TRUE(fixture_base_is_idle(0));
	timer_clear_idle();
	EXPECT_FALSE(fixture_base_is_idle(0));

	// A CPU going offline is never woken for its timers.
	set_cpu_online(0, false);
	next_hrtimer = 0;
	EXPECT_EQ(get_next_timer_interrupt(now(), 0), kNever);
	set_cpu_online(0, true);
}

TEST_F(TimerHooks, DeadCpuTimersFireOnTheSurvivorNoEarlier)
{
	timer_list std_timer, def_timer;
	init_timer_key(&std_timer, record, 0, "std", nullptr);
	init_timer_key(&def_timer, record, 0x00080000, "deferrable", nullptr);
	std_timer.expires = now() + 5;
	def_timer.expires = now() + 700;
	add_timer_on(&std_timer, 1);
	add_timer_on(&def_timer, 1);

	// CPU 1 is still online: a warning, and its timers stay.
	EXPECT_EQ(timers_dead_cpu(1), -EBUSY);
	EXPECT_NE(host_log().find("timers_dead_cpu: CPU1 is online"), std::string::npos);
	EXPECT_EQ(std_timer.flags & 0x3FFFF, 1u);

	set_cpu_online(1, false);
	EXPECT_EQ(timers_dead_cpu(1), 0);
	EXPECT_EQ(std_timer.flags & 0x3FFFF, 0u);
	EXPECT_EQ(def_timer.flags & 0x3FFFF, 0u);
	EXPECT_EQ(def_timer.flags & 0x00080000, 0x00080000u) << "stays deferrable";

	const unsigned long start = now();
	for (int i = 0; i < 800; i++)
		tick();
	ASSERT_EQ(fired_at.size(), 2u);
	EXPECT_EQ(fired_at[0], start + 5 + 1);
	EXPECT_GT(fired_at[1], start + 700);
}

TEST_F(TimerHooks, MigrationFollowsTheSettingOnceTicklessIsActive)
{
	struct Row {
		int sysctl, nohz;
		bool migration;
	} rows[] = {{1, 0, false}, {1, 1, true}, {0, 1, false}, {0, 0, false}};
	for (const Row &row : rows) {
		sysctl_timer_migration = row.sysctl;
		tick_nohz_active = row.nohz;
		timers_update_migration();
		EXPECT_EQ(fixture_migration_enabled(), row.migration) << row.sysctl << row.nohz;
	}

	// Writes recompute the key; refused writes and reads leave it.
	size_t len = 2;
	long long pos = 0;
	struct Write {
		int write, result, value;
		bool migration;
	} writes[] = {
		{1, 0, 0, false},	/* "0" before tickless mode */
		{1, -22, 1, false},	/* "2": out of range */
		{0, 0, 1, false},	/* a read changes nothing */
	};
	for (const Write &w : writes) {
		handler_result = w.result;
		handler_value = w.value;
		EXPECT_EQ(timer_migration_handler(nullptr, w.write, nullptr, &len, &pos), w.result);
		EXPECT_EQ(fixture_migration_enabled(), w.migration) << w.write << w.result;
	}
	tick_nohz_active = 1;
	handler_result = 0;
	handler_value = 1;
	EXPECT_EQ(timer_migration_handler(nullptr, 1, nullptr, &len, &pos), 0);
	EXPECT_TRUE(fixture_migration_enabled()) << "\"1\" once tickless: on at the write";

	// The switch to tickless mode changes the keys from process context.
	sysctl_timer_migration = 0;
	timers_update_migration();
	ASSERT_FALSE(fixture_migration_enabled());
	sysctl_timer_migration = 1;
	timers_update_nohz();
	EXPECT_FALSE(fixture_nohz_enabled()) << "not before the work runs";
	EXPECT_FALSE(fixture_migration_enabled());
	EXPECT_EQ(host_workqueue_pump(10), 1);
	EXPECT_TRUE(fixture_nohz_enabled());
	EXPECT_TRUE(fixture_migration_enabled());
}

} // namespace
