// SPDX-License-Identifier: GPL-2.0
/*
 * The broadcast device: one global clock-event device that ticks for the
 * CPUs whose own device is a placeholder or stops in deep idle, and wakes
 * them with the timer inter-processor interrupt. The broadcast mode starts
 * periodic and turns one-shot, for good, when the first CPU switches its
 * tick to one-shot: the device is then programmed for the earliest event of
 * the CPUs in deep idle.
 */
#include <norva/bug.h>
#include <norva/clockchips.h>
#include <norva/cpumask.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/init.h>
#include <norva/interrupt.h>
#include <norva/irqflags.h>
#include <norva/sched.h>
#include <norva/spinlock.h>
#include <norva/tick.h>
#include <norva/timekeeping.h>
#include <asm/smp.h>

#include "tick-internal.h"

namespace {

struct tick_device tick_broadcast_device;
struct cpumask tick_broadcast_mask;
struct cpumask tick_broadcast_on;
struct cpumask tick_broadcast_oneshot_mask;
struct cpumask tick_broadcast_pending_mask;
struct cpumask tick_broadcast_force_mask;
struct cpumask tmpmask;
int tick_broadcast_forced;

DEFINE_RAW_SPINLOCK(tick_broadcast_lock);

bool tick_check_broadcast_device(struct clock_event_device *curdev,
				 struct clock_event_device *newdev)
{
	if (newdev->features & (CLOCK_EVT_CAP_DUMMY | CLOCK_EVT_CAP_PERCPU | CLOCK_EVT_CAP_C3STOP))
		return false;
	if (tick_broadcast_device.mode == TICKDEV_MODE_ONESHOT &&
	    !(newdev->features & CLOCK_EVT_CAP_ONESHOT))
		return false;
	return !curdev || newdev->rating > curdev->rating;
}

bool broadcast_is_hrtimer(struct clock_event_device *bc)
{
	return bc && (bc->features & CLOCK_EVT_CAP_HRTIMER);
}

/*
 * Sends the tick to the CPUs of mask. This CPU is taken out and reported
 * back so that its handler runs directly, except under an hrtimer-based
 * device, which already runs from this CPU's timer interrupt.
 */
bool tick_do_broadcast(struct cpumask *mask)
{
	int cpu = smp_processor_id();
	bool local = false;

	if (cpumask_test_cpu(cpu, mask)) {
		struct clock_event_device *bc = tick_broadcast_device.evtdev;

		cpumask_clear_cpu(cpu, mask);
		local = !broadcast_is_hrtimer(bc);
	}

	if (!cpumask_empty(mask)) {
		/* One call reaches every CPU of the mask. */
		struct clock_event_device *dev = per_cpu(tick_cpu_device, cpumask_first(mask)).evtdev;

		if (dev && dev->broadcast)
			dev->broadcast(mask);
	}
	return local;
}

void tick_broadcast_start_periodic(struct clock_event_device *bc)
{
	if (bc)
		tick_setup_periodic(bc, 1);
}

/* The periodic handler of the broadcast device. */
void tick_handle_periodic_broadcast(struct clock_event_device *dev)
{
	struct tick_device *td = this_cpu_ptr(&tick_cpu_device);
	bool local;

	raw_spin_lock(&tick_broadcast_lock);

	/* A spurious interrupt of a device shut down meanwhile. */
	if (clockevent_state_shutdown(tick_broadcast_device.evtdev)) {
		raw_spin_unlock(&tick_broadcast_lock);
		return;
	}

	cpumask_and(&tmpmask, cpu_online_mask, &tick_broadcast_mask);
	local = tick_do_broadcast(&tmpmask);

	/* Periodic operation emulated on a one-shot device. */
	if (clockevent_state_oneshot(dev))
		clockevents_program_event(dev, dev->next_event + tick_period, true);

	raw_spin_unlock(&tick_broadcast_lock);

	/* Outside the lock: the handler may switch this CPU to one-shot, which takes it. */
	if (local && td->evtdev)
		td->evtdev->event_handler(td->evtdev);
}

/* Programs the broadcast device for cpu's event and routes its interrupt there if it can. */
void tick_broadcast_set_event(struct clock_event_device *bc, int cpu, ktime_t expires)
{
	if (!clockevent_state_oneshot(bc))
		clockevents_switch_state(bc, CLOCK_EVT_STATE_ONESHOT);
	clockevents_program_event(bc, expires, true);
	if (!(bc->features & CLOCK_EVT_CAP_DYNIRQ))
		return;
	if (cpumask_equal(bc->cpumask, cpumask_of(cpu)))
		return;
	bc->cpumask = cpumask_of(cpu);
	__irq_set_affinity(bc->irq, bc->cpumask, true);
}

/* The one-shot handler: wakes every deep-idle CPU whose event is due, then aims at the next. */
void tick_handle_oneshot_broadcast(struct clock_event_device *dev)
{
	struct tick_device *td = this_cpu_ptr(&tick_cpu_device);
	ktime_t now, next_event = KTIME_MAX;
	int next_cpu = 0, this_cpu = smp_processor_id();
	unsigned int cpu;
	bool local;

	raw_spin_lock(&tick_broadcast_lock);
	dev->next_event = KTIME_MAX;
	cpumask_clear(&tmpmask);
	now = ktime_get();

	for_each_cpu(cpu, &tick_broadcast_oneshot_mask) {
		struct clock_event_device *cd = per_cpu(tick_cpu_device, cpu).evtdev;

		if (!cd)
			continue;
		if (cd->next_event <= now) {
			cpumask_set_cpu(cpu, &tmpmask);
			cpumask_set_cpu(cpu, &tick_broadcast_pending_mask);
		} else if (cd->next_event < next_event) {
			next_event = cd->next_event;
			next_cpu = (int)cpu;
		}
	}

	/* This CPU gets its event right now. */
	cpumask_clear_cpu(this_cpu, &tick_broadcast_pending_mask);
	cpumask_or(&tmpmask, &tmpmask, &tick_broadcast_force_mask);
	cpumask_clear(&tick_broadcast_force_mask);

	if (WARN_ON_ONCE(!cpumask_subset(&tmpmask, cpu_online_mask)))
		cpumask_and(&tmpmask, &tmpmask, cpu_online_mask);

	local = tick_do_broadcast(&tmpmask);
	if (next_event != KTIME_MAX)
		tick_broadcast_set_event(dev, next_cpu, next_event);

	raw_spin_unlock(&tick_broadcast_lock);

	if (local && td->evtdev)
		td->evtdev->event_handler(td->evtdev);
}

/*
 * Turns the broadcast device to one-shot operation: the CPUs it ticked
 * periodically are now woken at their own next events, starting with the
 * next period. Under the broadcast lock.
 */
void tick_broadcast_setup_oneshot(struct clock_event_device *bc)
{
	int cpu = smp_processor_id();

	if (!bc)
		return;
	if (bc->event_handler == tick_handle_oneshot_broadcast) {
		/* The first CPU to switch put this one into the one-shot mask already. */
		cpumask_clear_cpu(cpu, &tick_broadcast_oneshot_mask);
		cpumask_clear_cpu(cpu, &tick_broadcast_pending_mask);
		return;
	}

	bool was_periodic = clockevent_state_periodic(bc);
	bc->event_handler = tick_handle_oneshot_broadcast;
	cpumask_copy(&tmpmask, &tick_broadcast_mask);
	cpumask_clear_cpu(cpu, &tmpmask);
	cpumask_or(&tick_broadcast_oneshot_mask, &tick_broadcast_oneshot_mask, &tmpmask);

	if (was_periodic && !cpumask_empty(&tmpmask)) {
		unsigned int c;

		clockevents_switch_state(bc, CLOCK_EVT_STATE_ONESHOT);
		for_each_cpu(c, &tmpmask) {
			struct clock_event_device *cd = per_cpu(tick_cpu_device, c).evtdev;

			if (cd)
				cd->next_event = tick_next_period;
		}
		tick_broadcast_set_event(bc, cpu, tick_next_period);
	} else {
		bc->next_event = KTIME_MAX;
	}
}

/* Whether the hrtimer-based broadcast device is carried by this CPU. */
bool broadcast_needs_cpu(struct clock_event_device *bc, int cpu)
{
	return broadcast_is_hrtimer(bc) && bc->next_event != KTIME_MAX && bc->bound_on == cpu;
}

/* Deep-idle entry and exit of this CPU, under the broadcast lock. */
int broadcast_oneshot_control(struct clock_event_device *bc, enum tick_broadcast_state state)
{
	struct clock_event_device *dev = __this_cpu_read(tick_cpu_device.evtdev);
	int cpu = smp_processor_id();

	if (state == TICK_BROADCAST_ENTER) {
		if (broadcast_needs_cpu(bc, cpu))
			return -EBUSY;
		/* Periodic broadcast covers the CPU already. */
		if (tick_broadcast_device.mode == TICKDEV_MODE_PERIODIC)
			return broadcast_is_hrtimer(bc) ? -EBUSY : 0;
		if (cpumask_test_and_set_cpu(cpu, &tick_broadcast_oneshot_mask))
			return 0;
		WARN_ON_ONCE(cpumask_test_cpu(cpu, &tick_broadcast_pending_mask));
		if (!broadcast_is_hrtimer(bc) || dev->next_event >= bc->next_event)
			clockevents_switch_state(dev, CLOCK_EVT_STATE_SHUTDOWN);
		/* An expired event: the next broadcast interrupt is on its way. */
		if (cpumask_test_cpu(cpu, &tick_broadcast_force_mask))
			return -EBUSY;
		if (dev->next_event < bc->next_event) {
			tick_broadcast_set_event(bc, cpu, dev->next_event);
			if (broadcast_needs_cpu(bc, cpu)) {
				cpumask_clear_cpu(cpu, &tick_broadcast_oneshot_mask);
				return -EBUSY;
			}
		}
		return 0;
	}

	if (!cpumask_test_and_clear_cpu(cpu, &tick_broadcast_oneshot_mask))
		return 0;
	clockevents_switch_state(dev, CLOCK_EVT_STATE_ONESHOT);
	/* The broadcast interrupt runs this CPU's handler. */
	if (cpumask_test_and_clear_cpu(cpu, &tick_broadcast_pending_mask))
		return 0;
	if (dev->next_event == KTIME_MAX)
		return 0;
	/*
	 * Programming an expired event could make the local and broadcast
	 * devices wake each other in turn: the next broadcast delivers it.
	 */
	if (dev->next_event <= ktime_get()) {
		cpumask_set_cpu(cpu, &tick_broadcast_force_mask);
		return 0;
	}
	tick_program_event(dev->next_event, 1);
	return 0;
}

} /* namespace */

extern "C" {

void tick_install_broadcast_device(struct clock_event_device *dev)
{
	struct clock_event_device *cur = tick_broadcast_device.evtdev;

	if (!tick_check_broadcast_device(cur, dev))
		return;
	if (!clockevents_module_get(dev->owner))
		return;

	clockevents_exchange_device(cur, dev);
	if (cur)
		cur->event_handler = clockevents_handle_noop;
	tick_broadcast_device.evtdev = dev;
	if (tick_broadcast_device.mode == TICKDEV_MODE_ONESHOT) {
		raw_spin_lock(&tick_broadcast_lock);
		tick_broadcast_setup_oneshot(dev);
		raw_spin_unlock(&tick_broadcast_lock);
	} else if (!cpumask_empty(&tick_broadcast_mask)) {
		tick_broadcast_start_periodic(dev);
	}

	/* CPUs that stayed periodic for want of a one-shot broadcast may now switch. */
	if (dev->features & CLOCK_EVT_CAP_ONESHOT)
		tick_clock_notify();
}

int tick_is_broadcast_device(struct clock_event_device *dev)
{
	return dev && tick_broadcast_device.evtdev == dev;
}

int tick_broadcast_update_freq(struct clock_event_device *dev, u32 freq)
{
	int ret = -ENODEV;

	if (tick_is_broadcast_device(dev)) {
		raw_spin_lock(&tick_broadcast_lock);
		ret = __clockevents_update_freq(dev, freq);
		raw_spin_unlock(&tick_broadcast_lock);
	}
	return ret;
}

int tick_device_uses_broadcast(struct clock_event_device *dev, int cpu)
{
	struct clock_event_device *bc = tick_broadcast_device.evtdev;
	unsigned long flags;
	int ret = 0;

	raw_spin_lock_irqsave(&tick_broadcast_lock, flags);

	if (dev->features & CLOCK_EVT_CAP_DUMMY) {
		/* A placeholder: this CPU's tick comes from the broadcast device. */
		dev->event_handler = tick_handle_periodic;
		if (!dev->broadcast)
			dev->broadcast = tick_broadcast;
		cpumask_set_cpu(cpu, &tick_broadcast_mask);
		if (tick_broadcast_device.mode == TICKDEV_MODE_PERIODIC)
			tick_broadcast_start_periodic(bc);
		else
			tick_broadcast_setup_oneshot(bc);
		ret = 1;
	} else {
		if (!(dev->features & CLOCK_EVT_CAP_C3STOP))
			cpumask_clear_cpu(cpu, &tick_broadcast_mask);
		else if (!dev->broadcast)
			dev->broadcast = tick_broadcast;
		if (!cpumask_test_cpu(cpu, &tick_broadcast_on))
			cpumask_clear_cpu(cpu, &tick_broadcast_mask);

		if (tick_broadcast_device.mode == TICKDEV_MODE_ONESHOT) {
			cpumask_clear_cpu(cpu, &tick_broadcast_oneshot_mask);
			cpumask_clear_cpu(cpu, &tick_broadcast_pending_mask);
		} else {
			if (cpumask_empty(&tick_broadcast_mask) && bc)
				clockevents_shutdown(bc);
			if (bc && !broadcast_is_hrtimer(bc))
				ret = cpumask_test_cpu(cpu, &tick_broadcast_mask);
		}
	}

	raw_spin_unlock_irqrestore(&tick_broadcast_lock, flags);
	return ret;
}

void tick_set_periodic_handler(struct clock_event_device *dev, int broadcast)
{
	dev->event_handler = broadcast ? tick_handle_periodic_broadcast : tick_handle_periodic;
}

int tick_receive_broadcast(void)
{
	struct clock_event_device *evt = __this_cpu_read(tick_cpu_device.evtdev);

	if (!evt)
		return -ENODEV;
	if (!evt->event_handler)
		return -EINVAL;
	evt->event_handler(evt);
	return 0;
}

void tick_broadcast_control(enum tick_broadcast_mode mode)
{
	struct clock_event_device *bc, *dev;
	unsigned long flags;
	int cpu = smp_processor_id();

	raw_spin_lock_irqsave(&tick_broadcast_lock, flags);

	dev = __this_cpu_read(tick_cpu_device.evtdev);
	bc = tick_broadcast_device.evtdev;
	if (!dev || !(dev->features & CLOCK_EVT_CAP_C3STOP) || (dev->features & CLOCK_EVT_CAP_DUMMY))
		goto out;

	{
		bool bc_stopped = cpumask_empty(&tick_broadcast_mask);
		bool periodic = tick_broadcast_device.mode == TICKDEV_MODE_PERIODIC;

		switch (mode) {
		case TICK_BROADCAST_FORCE:
			tick_broadcast_forced = 1;
			fallthrough;
		case TICK_BROADCAST_ON:
			cpumask_set_cpu(cpu, &tick_broadcast_on);
			if (!cpumask_test_and_set_cpu(cpu, &tick_broadcast_mask)) {
				if (bc && !broadcast_is_hrtimer(bc) && periodic)
					clockevents_shutdown(dev);
			}
			break;
		case TICK_BROADCAST_OFF:
			if (tick_broadcast_forced)
				break;
			cpumask_clear_cpu(cpu, &tick_broadcast_on);
			if (cpumask_test_and_clear_cpu(cpu, &tick_broadcast_mask)) {
				if (periodic)
					tick_setup_periodic(dev, 0);
			}
			break;
		}

		if (bc) {
			if (cpumask_empty(&tick_broadcast_mask)) {
				if (!bc_stopped)
					clockevents_shutdown(bc);
			} else if (bc_stopped && periodic) {
				tick_broadcast_start_periodic(bc);
			}
		}
	}
out:
	raw_spin_unlock_irqrestore(&tick_broadcast_lock, flags);
}
EXPORT_SYMBOL_GPL(tick_broadcast_control);

/*
 * Deep-idle entry and exit. Periodic broadcast already covers a CPU in
 * deep idle; without any broadcast device the CPU must stay shallow.
 */
int __tick_broadcast_oneshot_control(enum tick_broadcast_state state)
{
	struct clock_event_device *bc = tick_broadcast_device.evtdev;
	int ret = 0;

	if (!bc)
		return -EBUSY;

	raw_spin_lock(&tick_broadcast_lock);
	ret = broadcast_oneshot_control(bc, state);
	raw_spin_unlock(&tick_broadcast_lock);
	return ret;
}

void tick_broadcast_switch_to_oneshot(void)
{
	unsigned long flags;

	raw_spin_lock_irqsave(&tick_broadcast_lock, flags);
	tick_broadcast_device.mode = TICKDEV_MODE_ONESHOT;
	tick_broadcast_setup_oneshot(tick_broadcast_device.evtdev);
	raw_spin_unlock_irqrestore(&tick_broadcast_lock, flags);
}

void tick_check_oneshot_broadcast_this_cpu(void)
{
	if (cpumask_test_cpu(smp_processor_id(), &tick_broadcast_oneshot_mask)) {
		struct tick_device *td = this_cpu_ptr(&tick_cpu_device);

		/* Shut down at idle entry: interrupt handlers may program it again. */
		if (td->mode == TICKDEV_MODE_ONESHOT)
			clockevents_switch_state(td->evtdev, CLOCK_EVT_STATE_ONESHOT);
	}
}

int tick_check_broadcast_expired(void)
{
	return cpumask_test_cpu(smp_processor_id(), &tick_broadcast_force_mask);
}

int tick_broadcast_oneshot_active(void)
{
	return tick_broadcast_device.mode == TICKDEV_MODE_ONESHOT;
}

bool tick_broadcast_oneshot_available(void)
{
	struct clock_event_device *bc = tick_broadcast_device.evtdev;

	return bc && (bc->features & CLOCK_EVT_CAP_ONESHOT);
}

void tick_shutdown_broadcast(unsigned int cpu)
{
	struct clock_event_device *bc = tick_broadcast_device.evtdev;
	unsigned long flags;

	raw_spin_lock_irqsave(&tick_broadcast_lock, flags);
	cpumask_clear_cpu(cpu, &tick_broadcast_mask);
	cpumask_clear_cpu(cpu, &tick_broadcast_on);
	if (tick_broadcast_device.mode == TICKDEV_MODE_PERIODIC && bc &&
	    cpumask_empty(&tick_broadcast_mask))
		clockevents_shutdown(bc);
	raw_spin_unlock_irqrestore(&tick_broadcast_lock, flags);
}

void tick_shutdown_broadcast_oneshot(unsigned int cpu)
{
	unsigned long flags;

	raw_spin_lock_irqsave(&tick_broadcast_lock, flags);
	cpumask_clear_cpu(cpu, &tick_broadcast_oneshot_mask);
	cpumask_clear_cpu(cpu, &tick_broadcast_pending_mask);
	cpumask_clear_cpu(cpu, &tick_broadcast_force_mask);
	raw_spin_unlock_irqrestore(&tick_broadcast_lock, flags);
}

void tick_suspend_broadcast(void)
{
	unsigned long flags;

	raw_spin_lock_irqsave(&tick_broadcast_lock, flags);
	if (tick_broadcast_device.evtdev)
		clockevents_shutdown(tick_broadcast_device.evtdev);
	raw_spin_unlock_irqrestore(&tick_broadcast_lock, flags);
}

bool tick_resume_check_broadcast(void)
{
	if (tick_broadcast_device.mode == TICKDEV_MODE_ONESHOT)
		return false;
	return cpumask_test_cpu(smp_processor_id(), &tick_broadcast_mask);
}

void tick_resume_broadcast(void)
{
	struct clock_event_device *bc;
	unsigned long flags;

	raw_spin_lock_irqsave(&tick_broadcast_lock, flags);
	bc = tick_broadcast_device.evtdev;
	if (bc) {
		clockevents_tick_resume(bc);
		if (!cpumask_empty(&tick_broadcast_mask)) {
			if (tick_broadcast_device.mode == TICKDEV_MODE_PERIODIC)
				tick_broadcast_start_periodic(bc);
			else
				clockevents_switch_state(bc, CLOCK_EVT_STATE_ONESHOT);
		}
	}
	raw_spin_unlock_irqrestore(&tick_broadcast_lock, flags);
}

void __init tick_broadcast_init(void)
{
	cpumask_clear(&tick_broadcast_mask);
	cpumask_clear(&tick_broadcast_on);
	cpumask_clear(&tmpmask);
	cpumask_clear(&tick_broadcast_oneshot_mask);
	cpumask_clear(&tick_broadcast_pending_mask);
	cpumask_clear(&tick_broadcast_force_mask);
}

struct tick_device *tick_get_broadcast_device(void) { return &tick_broadcast_device; }
struct cpumask *tick_get_broadcast_mask(void) { return &tick_broadcast_mask; }
struct cpumask *tick_get_broadcast_oneshot_mask(void) { return &tick_broadcast_oneshot_mask; }

} /* extern "C" */
