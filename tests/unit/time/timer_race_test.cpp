// A tick of another CPU landing on any read of jiffies while the TIMER
// softirq catches up after an idle stretch: the timer due at the new jiffy
// runs then, never a wheel lap later.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "timer_host.h"

extern "C" {
void timer_reads_tick_at(int n);
bool timer_reads_ticked(void);
static void (*timer_softirq)(void *);
void open_softirq(int nr, void (*action)(void *))
{
	if (nr == 1)
		timer_softirq = action;
}
int get_nohz_timer_target(void) { return 0; }
void wake_up_nohz_cpu(int cpu) {}
// The tick's own work beside the wheel, which this test never runs.
struct task_struct;
extern struct task_struct init_task;
struct task_struct *get_current(void) { return &init_task; }
void raise_softirq(unsigned int nr) {}
void scheduler_tick(void) {}
}

namespace {

int fired;
void count_fn(timer_list *) { fired++; }

TEST(WheelRace, TickDuringCatchUpSkipsNoDueBucket)
{
	set_cpu_possible(1, true);
	fixture_set_cpu(0);
	fixture_set_modes(false, false);
	// The tick lands on read n of the softirq's run; the last n lands on
	// none, so the sweep has covered every read.
	constexpr int kLast = 16;
	for (int n = 1; n <= kLast; n++) {
		SCOPED_TRACE("tick on read " + std::to_string(n));
		jiffies_64 = 1000;
		fixture_reset_bases();
		const unsigned long clk = fixture_base_clk(0, 0);
		timer_list t{};
		init_timer_key(&t, count_fn, 0, "race", nullptr);
		fired = 0;
		mod_timer(&t, clk + 6); // due in the bucket of clk + 7
		jiffies_64 = clk + 6;	// six jiffies without a run: the base lags

		timer_reads_tick_at(n);
		fixture_run_timers();
		if (n == kLast)
			EXPECT_FALSE(timer_reads_ticked()) << "a read beyond the sweep";
		if (!timer_reads_ticked()) {
			timer_reads_tick_at(0);
			jiffies_64++;
		}
		fixture_run_timers(); // the softirq of the tick that brought clk + 7
		EXPECT_EQ(fired, 1);
		del_timer(&t);
	}
}

} // namespace
