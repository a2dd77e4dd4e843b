// SPDX-License-Identifier: GPL-2.0
/*
 * Timed sleeps on the timer wheel: schedule_timeout and its state-setting
 * forms, millisecond sleeps, and the rounding of expiries to whole seconds.
 */
#include <norva/delay.h>
#include <norva/export.h>
#include <norva/jiffies.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/timer.h>

/* No time limit: schedule_timeout sleeps without a timer. */
#define SCHEDULE_TIMEOUT_FOREVER MAX_SCHEDULE_TIMEOUT

namespace {

/* The wake-up timer of one schedule_timeout, on the sleeper's stack. */
struct process_timer {
	struct timer_list timer;
	struct task_struct *task;
};

void process_timeout(struct timer_list *t)
{
	struct process_timer *timeout = from_timer(timeout, t, timer);

	wake_up_process(timeout->task);
}

unsigned long round_jiffies_common(unsigned long j, int cpu, bool force_up)
{
	const unsigned long j0 = j;

	/* The skew keeps the CPUs' rounded timers apart. */
	j += cpu * 3;

	unsigned long rem = j % HZ;
	if (rem < HZ / 4 && !force_up)
		j = j - rem;
	else
		j = j - rem + HZ;

	j -= cpu * 3;

	/* A rounded time that is not in the future would fire too soon: keep the original. */
	return time_after(j, jiffies) ? j : j0;
}

/* A relative expiry rounded as the absolute one it stands for, jiffies read once. */
unsigned long round_jiffies_relative_common(unsigned long j, int cpu, bool force_up)
{
	unsigned long j0 = jiffies;

	return round_jiffies_common(j + j0, cpu, force_up) - j0;
}

/* msecs rounded up to jiffies, plus the part of this tick already gone. */
unsigned long sleep_jiffies(unsigned int msecs)
{
	return __msecs_to_jiffies(msecs) + 1;
}

} /* namespace */

extern "C" {

long schedule_timeout(long timeout)
{
	if (timeout == SCHEDULE_TIMEOUT_FOREVER) {
		schedule();
		return timeout;
	}
	if (timeout < 0) {
		pr_err("schedule_timeout: wrong timeout value %lx\n", timeout);
		dump_stack();
		__set_current_state(TASK_RUNNING);
		return 0;
	}

	unsigned long expire = timeout + jiffies;
	struct process_timer timer;

	timer.task = current;
	timer_setup(&timer.timer, process_timeout, 0);
	mod_timer(&timer.timer, expire);
	schedule();
	/* Neither queued nor running once the frame goes. */
	del_timer_sync(&timer.timer);

	timeout = expire - jiffies;
	return timeout < 0 ? 0 : timeout;
}
EXPORT_SYMBOL(schedule_timeout);

long schedule_timeout_interruptible(long timeout)
{
	__set_current_state(TASK_INTERRUPTIBLE);
	return schedule_timeout(timeout);
}
EXPORT_SYMBOL(schedule_timeout_interruptible);

long schedule_timeout_killable(long timeout)
{
	__set_current_state(TASK_KILLABLE);
	return schedule_timeout(timeout);
}
EXPORT_SYMBOL(schedule_timeout_killable);

long schedule_timeout_uninterruptible(long timeout)
{
	__set_current_state(TASK_UNINTERRUPTIBLE);
	return schedule_timeout(timeout);
}
EXPORT_SYMBOL(schedule_timeout_uninterruptible);

long schedule_timeout_idle(long timeout)
{
	__set_current_state(ST_IDLE);
	return schedule_timeout(timeout);
}
EXPORT_SYMBOL(schedule_timeout_idle);

void msleep(unsigned int msecs)
{
	unsigned long timeout = sleep_jiffies(msecs);

	while (timeout)
		timeout = schedule_timeout_uninterruptible(timeout);
}
EXPORT_SYMBOL(msleep);

unsigned long msleep_interruptible(unsigned int msecs)
{
	unsigned long timeout = sleep_jiffies(msecs);

	while (timeout && !signal_pending(current))
		timeout = schedule_timeout_interruptible(timeout);
	return jiffies_to_msecs(timeout);
}
EXPORT_SYMBOL(msleep_interruptible);

unsigned long __round_jiffies(unsigned long j, int cpu)
{
	return round_jiffies_common(j, cpu, false);
}
EXPORT_SYMBOL(__round_jiffies);

unsigned long __round_jiffies_relative(unsigned long j, int cpu)
{
	return round_jiffies_relative_common(j, cpu, false);
}
EXPORT_SYMBOL(__round_jiffies_relative);

unsigned long round_jiffies(unsigned long j)
{
	return round_jiffies_common(j, raw_smp_processor_id(), false);
}
EXPORT_SYMBOL(round_jiffies);

unsigned long round_jiffies_relative(unsigned long j)
{
	return __round_jiffies_relative(j, raw_smp_processor_id());
}
EXPORT_SYMBOL(round_jiffies_relative);

unsigned long __round_jiffies_up(unsigned long j, int cpu)
{
	return round_jiffies_common(j, cpu, true);
}
EXPORT_SYMBOL(__round_jiffies_up);

unsigned long __round_jiffies_up_relative(unsigned long j, int cpu)
{
	return round_jiffies_relative_common(j, cpu, true);
}
EXPORT_SYMBOL(__round_jiffies_up_relative);

unsigned long round_jiffies_up(unsigned long j)
{
	return round_jiffies_common(j, raw_smp_processor_id(), true);
}
EXPORT_SYMBOL(round_jiffies_up);

unsigned long round_jiffies_up_relative(unsigned long j)
{
	return __round_jiffies_up_relative(j, raw_smp_processor_id());
}
EXPORT_SYMBOL(round_jiffies_up_relative);

} /* extern "C" */
