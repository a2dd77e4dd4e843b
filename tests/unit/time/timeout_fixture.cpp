// SPDX-License-Identifier: GPL-2.0
// A scheduler stand-in for the timed sleeps: schedule() lets ticks pass,
// each running the timer wheel, until the current task is running again.
// A wake-up or a signal can be scripted for a given jiffy.
#include <norva/jiffies.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>

#include "../../../kernel/time/timer_wheel.h"

extern "C" {

static unsigned long wake_at, signal_at;
static bool wake_scripted, signal_scripted;
static unsigned long ticks_slept;
static int stack_dumps;

/* The tick's hooks, linked in with the wheel; these sleeps drive the wheel directly. */
static unsigned long softirqs_raised;
void raise_softirq(unsigned int nr)
{
	softirqs_raised |= 1UL << nr;
}
void scheduler_tick(void) {}

struct task_struct *get_current(void)
{
	return &init_task;
}

int wake_up_process(struct task_struct *p)
{
	if (p->state == TASK_RUNNING)
		return 0;
	p->state = TASK_RUNNING;
	return 1;
}

void dump_stack(void)
{
	stack_dumps++;
}

void schedule(void)
{
	/* Enough for any sleep the tests ask for; a task left asleep fails them. */
	for (unsigned long n = 0; current->state != TASK_RUNNING && n < 100000; n++) {
		jiffies_64++;
		ticks_slept++;
		if (signal_scripted && jiffies == signal_at) {
			set_tsk_thread_flag(current, TIF_SIGPENDING);
			if (signal_pending_state(current->state, current))
				current->state = TASK_RUNNING;
		}
		if (wake_scripted && jiffies == wake_at)
			current->state = TASK_RUNNING;
		run_timer_softirq(NULL);
	}
}

void fixture_sleep_reset(void)
{
	wake_scripted = signal_scripted = false;
	ticks_slept = 0;
	stack_dumps = 0;
	clear_tsk_thread_flag(current, TIF_SIGPENDING);
	current->state = TASK_RUNNING;
}

void fixture_wake_at(unsigned long j)
{
	wake_scripted = true;
	wake_at = j;
}

void fixture_signal_at(unsigned long j)
{
	signal_scripted = true;
	signal_at = j;
}

void fixture_signal_now(void)
{
	set_tsk_thread_flag(current, TIF_SIGPENDING);
}

unsigned long fixture_ticks_slept(void) { return ticks_slept; }
int fixture_stack_dumps(void) { return stack_dumps; }
long fixture_task_state(void) { return current->state; }
void fixture_set_task_state(long state) { current->state = state; }

}
