// SPDX-License-Identifier: GPL-2.0
/*
 * Tick devices: which clock-event device delivers each CPU's timer
 * interrupt, its periodic operation (real or emulated on a one-shot
 * device), the periodic tick itself, and taking the tick down for CPU
 * hot-unplug, suspend and suspend-to-idle.
 */
#include <norva/bug.h>
#include <norva/clockchips.h>
#include <norva/cpumask.h>
#include <norva/export.h>
#include <norva/init.h>
#include <norva/interrupt.h>
#include <norva/irqflags.h>
#include <norva/jiffies.h>
#include <norva/nmi.h>
#include <norva/sched.h>
#include <norva/sched_clock.h>
#include <norva/spinlock.h>
#include <norva/timekeeping.h>
#include <norva/timer.h>
#include <asm/irq.h>
#include <asm/ptrace.h>

#include "tick-internal.h"

extern "C" {

DEFINE_PER_CPU(struct tick_device, tick_cpu_device);
int tick_do_timer_cpu = TICK_DO_TIMER_BOOT;
ktime_t tick_next_period;
ktime_t tick_period;

/* Provided by the profiler, bound weakly until it is built. */
void profile_tick(int type) __weak;

} /* extern "C" */

namespace {

/* The profiling hook's type of a timer tick. */
constexpr int CPU_PROFILING = 1;

DEFINE_RAW_SPINLOCK(tick_freeze_lock);
unsigned int tick_freeze_depth;

/* Whether the interrupted context was user mode. */
int interrupted_user_mode(void)
{
	struct pt_regs *regs = get_irq_regs();

	return regs && user_mode(regs);
}

void tick_periodic(int cpu)
{
	if (tick_do_timer_cpu == cpu) {
		write_seqlock(&jiffies_lock);
		tick_next_period += tick_period;
		do_timer(1);
		write_sequnlock(&jiffies_lock);
		update_wall_time();
	}

	update_process_times(interrupted_user_mode());
	if (profile_tick)
		profile_tick(CPU_PROFILING);
}

bool tick_check_percpu(struct clock_event_device *curdev, struct clock_event_device *newdev,
		       int cpu)
{
	if (!cpumask_test_cpu(cpu, newdev->cpumask))
		return false;
	if (cpumask_equal(newdev->cpumask, cpumask_of(cpu)))
		return true;
	/* A global device must have its interrupt routed here. */
	if (newdev->irq >= 0 && !irq_can_set_affinity(newdev->irq))
		return false;
	/* An existing CPU-local device is kept. */
	if (curdev && cpumask_equal(curdev->cpumask, cpumask_of(cpu)))
		return false;
	return true;
}

bool tick_check_preferred(struct clock_event_device *curdev, struct clock_event_device *newdev)
{
	if (!(newdev->features & CLOCK_EVT_CAP_ONESHOT)) {
		if (curdev && (curdev->features & CLOCK_EVT_CAP_ONESHOT))
			return false;
		if (tick_oneshot_active())
			return false;
	}

	/* A CPU-local device wins over a global one even with a lower rating. */
	return !curdev || newdev->rating > curdev->rating ||
	       !cpumask_equal(curdev->cpumask, newdev->cpumask);
}

void tick_setup_device(struct tick_device *td, struct clock_event_device *newdev, int cpu,
		       const struct cpumask *cpumask)
{
	void (*handler)(struct clock_event_device *) = NULL;
	ktime_t next_event = 0;

	if (!td->evtdev) {
		/* The first CPU to get a tick device advances jiffies. */
		if (tick_do_timer_cpu == TICK_DO_TIMER_BOOT) {
			tick_do_timer_cpu = cpu;
			tick_next_period = ktime_get();
			tick_period = NSEC_PER_SEC / HZ;
		}
		td->mode = TICKDEV_MODE_PERIODIC;
	} else {
		handler = td->evtdev->event_handler;
		next_event = td->evtdev->next_event;
		td->evtdev->event_handler = clockevents_handle_noop;
	}

	td->evtdev = newdev;

	if (!cpumask_equal(newdev->cpumask, cpumask) && newdev->irq >= 0)
		__irq_set_affinity(newdev->irq, cpumask, false);

	/* A CPU ticked by the broadcast device leaves its own device off. */
	if (tick_device_uses_broadcast(newdev, cpu))
		return;

	if (td->mode == TICKDEV_MODE_PERIODIC)
		tick_setup_periodic(newdev, 0);
	else
		tick_setup_oneshot(newdev, handler, next_event);
}

} /* namespace */

extern "C" {

struct tick_device *tick_get_device(int cpu)
{
	return &per_cpu(tick_cpu_device, cpu);
}

int tick_is_oneshot_available(void)
{
	struct clock_event_device *dev = __this_cpu_read(tick_cpu_device.evtdev);

	if (!dev || !(dev->features & CLOCK_EVT_CAP_ONESHOT))
		return 0;
	if (!(dev->features & CLOCK_EVT_CAP_C3STOP))
		return 1;
	return tick_broadcast_oneshot_available();
}

void tick_handle_periodic(struct clock_event_device *dev)
{
	int cpu = smp_processor_id();
	ktime_t next = dev->next_event;

	tick_periodic(cpu);

	/* The CPU switched to one-shot operation during this tick. */
	if (dev->event_handler != tick_handle_periodic)
		return;
	/* Real periodic hardware reloads itself. */
	if (!clockevent_state_oneshot(dev))
		return;

	for (;;) {
		next += tick_period;
		if (!clockevents_program_event(dev, next, false))
			return;
		/*
		 * The period passed already. Replay the missed tick only on a
		 * clocksource that does not itself advance with jiffies.
		 */
		if (timekeeping_valid_for_hres())
			tick_periodic(cpu);
	}
}

void tick_setup_periodic(struct clock_event_device *dev, int broadcast)
{
	tick_set_periodic_handler(dev, broadcast);

	if (dev->features & CLOCK_EVT_CAP_DUMMY)
		return;

	if ((dev->features & CLOCK_EVT_CAP_PERIODIC) && !tick_broadcast_oneshot_active()) {
		clockevents_switch_state(dev, CLOCK_EVT_STATE_PERIODIC);
		return;
	}

	/* Emulated: a one-shot event at every period. */
	ktime_t next;
	unsigned int seq;
	do {
		seq = read_seqbegin(&jiffies_lock);
		next = tick_next_period;
	} while (read_seqretry(&jiffies_lock, seq));

	clockevents_switch_state(dev, CLOCK_EVT_STATE_ONESHOT);
	for (;;) {
		if (!clockevents_program_event(dev, next, false))
			return;
		next += tick_period;
	}
}

bool tick_check_replacement(struct clock_event_device *curdev, struct clock_event_device *newdev)
{
	if (!tick_check_percpu(curdev, newdev, smp_processor_id()))
		return false;
	return tick_check_preferred(curdev, newdev);
}

void tick_install_replacement(struct clock_event_device *newdev)
{
	struct tick_device *td = this_cpu_ptr(&tick_cpu_device);
	int cpu = smp_processor_id();

	clockevents_exchange_device(td->evtdev, newdev);
	tick_setup_device(td, newdev, cpu, cpumask_of(cpu));
	if (newdev->features & CLOCK_EVT_CAP_ONESHOT)
		tick_oneshot_notify();
}

void tick_check_new_device(struct clock_event_device *newdev)
{
	int cpu = smp_processor_id();
	struct tick_device *td = &per_cpu(tick_cpu_device, cpu);
	struct clock_event_device *curdev = td->evtdev;

	if (!tick_check_percpu(curdev, newdev, cpu) || !tick_check_preferred(curdev, newdev)) {
		tick_install_broadcast_device(newdev);
		return;
	}

	if (!clockevents_module_get(newdev->owner))
		return;

	/* The broadcast device is never handed back to the list. */
	if (tick_is_broadcast_device(curdev)) {
		clockevents_shutdown(curdev);
		curdev = NULL;
	}
	clockevents_exchange_device(curdev, newdev);
	tick_setup_device(td, newdev, cpu, cpumask_of(cpu));
	if (newdev->features & CLOCK_EVT_CAP_ONESHOT)
		tick_oneshot_notify();
}

int tick_broadcast_oneshot_control(enum tick_broadcast_state state)
{
	struct clock_event_device *dev = __this_cpu_read(tick_cpu_device.evtdev);

	if (!dev || !(dev->features & CLOCK_EVT_CAP_C3STOP))
		return 0;
	return __tick_broadcast_oneshot_control(state);
}
EXPORT_SYMBOL_GPL(tick_broadcast_oneshot_control);

void tick_handover_do_timer(void)
{
	if (tick_do_timer_cpu != smp_processor_id())
		return;

	unsigned int cpu = cpumask_first(cpu_online_mask);
	tick_do_timer_cpu = cpu < nr_cpu_ids ? (int)cpu : TICK_DO_TIMER_NONE;
}

void tick_shutdown(unsigned int cpu)
{
	struct tick_device *td = &per_cpu(tick_cpu_device, cpu);
	struct clock_event_device *dev = td->evtdev;

	td->mode = TICKDEV_MODE_PERIODIC;
	if (dev) {
		/* The CPU is gone: no driver callback, only the bookkeeping. */
		clockevent_set_state(dev, CLOCK_EVT_STATE_DETACHED);
		clockevents_exchange_device(dev, NULL);
		dev->event_handler = clockevents_handle_noop;
		td->evtdev = NULL;
	}
}

void tick_suspend_local(void)
{
	struct tick_device *td = this_cpu_ptr(&tick_cpu_device);

	if (td->evtdev)
		clockevents_shutdown(td->evtdev);
}

void tick_resume_local(void)
{
	struct tick_device *td = this_cpu_ptr(&tick_cpu_device);
	bool broadcast = tick_resume_check_broadcast();

	if (!td->evtdev)
		return;
	clockevents_tick_resume(td->evtdev);
	if (broadcast)
		return;
	if (td->mode == TICKDEV_MODE_PERIODIC)
		tick_setup_periodic(td->evtdev, 0);
	else
		tick_resume_oneshot();
}

void tick_suspend(void)
{
	tick_suspend_local();
	tick_suspend_broadcast();
}

void tick_resume(void)
{
	tick_resume_broadcast();
	tick_resume_local();
}

/*
 * Suspend-to-idle: the last CPU to freeze suspends timekeeping, the others
 * only stop their own tick; thawing mirrors it.
 */
void tick_freeze(void)
{
	raw_spin_lock(&tick_freeze_lock);

	tick_freeze_depth++;
	if (tick_freeze_depth == num_online_cpus()) {
		system_state = SYSTEM_SUSPEND;
		sched_clock_suspend();
		timekeeping_suspend();
	} else {
		tick_suspend_local();
	}

	raw_spin_unlock(&tick_freeze_lock);
}

void tick_unfreeze(void)
{
	raw_spin_lock(&tick_freeze_lock);

	if (tick_freeze_depth == num_online_cpus()) {
		timekeeping_resume();
		sched_clock_resume();
		system_state = SYSTEM_RUNNING;
	} else {
		if (touch_softlockup_watchdog)
			touch_softlockup_watchdog();
		tick_resume_local();
	}
	tick_freeze_depth--;

	raw_spin_unlock(&tick_freeze_lock);
}

void __init tick_init(void)
{
	tick_broadcast_init();
}

} /* extern "C" */
