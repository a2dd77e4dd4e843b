// SPDX-License-Identifier: GPL-2.0
/*
 * Clock-event devices: the list of registered devices, the conversion
 * between nanoseconds and device ticks, the state machine driven through
 * the driver's callbacks, programming of the next event, and the hand-over
 * of devices to and from the tick layer.
 */
#include <norva/bug.h>
#include <norva/clocksource.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/init.h>
#include <norva/irqflags.h>
#include <norva/jiffies.h>
#include <norva/kernel.h>
#include <norva/list.h>
#include <norva/math64.h>
#include <norva/mutex.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/spinlock.h>
#include <norva/sprintf.h>
#include <asm/page.h>
#include <norva/string.h>

#include "tick-internal.h"

extern "C" {

DEFINE_RAW_SPINLOCK(clockevents_lock);

/* Provided by the SMP code's cross-CPU calls, bound weakly until they are built. */
int smp_call_function_single(int cpu, void (*func)(void *info), void *info, int wait) __weak;

} /* extern "C" */

namespace {

struct list_head clockevent_devices __guarded_by(clockevents_lock) = LIST_HEAD_INIT(clockevent_devices);
struct list_head clockevents_released __guarded_by(clockevents_lock) = LIST_HEAD_INIT(clockevents_released);
DEFINE_MUTEX(clockevents_mutex);

/*
 * The devices of a list. The walk goes node by node and converts only real
 * entries: the record is cache-line aligned and the list head is not.
 */
#define for_each_ce(pos, dev, head, dir) \
	for (struct list_head *pos = (head)->dir; \
	     pos != (head) && ((dev) = list_entry(pos, struct clock_event_device, list), true); \
	     pos = pos->dir)

/* Longest device name the unbind file takes, with its final NUL. */
constexpr size_t kNameMax = 32;

u64 cev_delta2ns(unsigned long latch, struct clock_event_device *evt, bool ismax)
{
	u64 clc = (u64)latch << evt->shift;

	if (WARN_ON(!evt->mult))
		evt->mult = 1;
	u64 rnd = (u64)evt->mult - 1;

	/* The shift lost high bits: the delta is as large as it gets. */
	if ((clc >> evt->shift) != (u64)latch)
		clc = ~0ULL;

	/*
	 * Round up so that the delta converts back to at least latch ticks,
	 * but not for the upper limit of a device faster than 1 GHz, whose
	 * rounded value would convert back above that limit.
	 */
	if ((~0ULL - clc > rnd) && (!ismax || evt->mult <= (1ULL << evt->shift)))
		clc += rnd;

	clc = div_u64(clc, evt->mult);

	/* Deltas below 1 us are not worth an interrupt. */
	return clc > 1000 ? clc : 1000;
}

int __clockevents_switch_state(struct clock_event_device *dev, enum clock_event_state state)
{
	if (dev->features & CLOCK_EVT_CAP_DUMMY)
		return 0;

	switch (state) {
	case CLOCK_EVT_STATE_DETACHED:
	case CLOCK_EVT_STATE_SHUTDOWN:
		return dev->set_state_shutdown ? dev->set_state_shutdown(dev) : 0;

	case CLOCK_EVT_STATE_PERIODIC:
		if (!(dev->features & CLOCK_EVT_CAP_PERIODIC))
			return -ENOSYS;
		return dev->set_state_periodic ? dev->set_state_periodic(dev) : 0;

	case CLOCK_EVT_STATE_ONESHOT:
		if (!(dev->features & CLOCK_EVT_CAP_ONESHOT))
			return -ENOSYS;
		return dev->set_state_oneshot ? dev->set_state_oneshot(dev) : 0;

	case CLOCK_EVT_STATE_ONESHOT_STOPPED:
		if (WARN_ONCE(!clockevent_state_oneshot(dev), "Current state: %d\n",
			      clockevent_get_state(dev)))
			return -EINVAL;
		return dev->set_state_oneshot_stopped ? dev->set_state_oneshot_stopped(dev) : -ENOSYS;
	}
	return -ENOSYS;
}

/* ns to device ticks for a delta that fits the device's limits. */
unsigned long ns_to_cycles(struct clock_event_device *dev, s64 delta)
{
	return (unsigned long)(((u64)delta * dev->mult) >> dev->shift);
}

/*
 * The expiry passed or the device refused it: try 1, 2, ... 10 minimum
 * deltas ahead until the device takes one.
 */
int clockevents_program_min_delta(struct clock_event_device *dev)
{
	for (int i = 1; i <= 10; i++) {
		s64 delta = (s64)dev->min_delta_ns * i;

		dev->next_event = ktime_get() + delta;
		if (clockevent_state_shutdown(dev))
			return 0;

		dev->retries++;
		if (dev->set_next_event(ns_to_cycles(dev, delta), dev) == 0)
			return 0;
	}
	return -ETIME;
}

/* Whether dev is the tick device of this CPU (-EAGAIN) or otherwise in use (-EBUSY). */
int __clockevents_try_unbind(struct clock_event_device *ced, int cpu)
{
	if (clockevent_state_detached(ced)) {
		list_del_init(&ced->list);
		return 0;
	}
	return ced == per_cpu(tick_cpu_device, cpu).evtdev ? -EAGAIN : -EBUSY;
}

struct ce_unbind {
	struct clock_event_device *ce;
	int res;
};

/* Takes the tick device of this CPU out of service for the best other usable device. */
int clockevents_replace(struct clock_event_device *ced)
{
	struct clock_event_device *dev, *newdev = NULL;

	for_each_ce(pos, dev, &clockevent_devices, next) {
		if (dev == ced || !clockevent_state_detached(dev))
			continue;
		if (!tick_check_replacement(newdev, dev))
			continue;
		if (!clockevents_module_get(dev->owner))
			continue;
		if (newdev)
			clockevents_module_put(newdev->owner);
		newdev = dev;
	}
	if (!newdev)
		return -EBUSY;

	tick_install_replacement(newdev);
	list_del_init(&ced->list);
	return 0;
}

/* Runs on the CPU whose tick device is to go. */
void __clockevents_unbind(void *arg)
{
	struct ce_unbind *cu = (struct ce_unbind *)arg;

	raw_spin_lock(&clockevents_lock);
	int res = __clockevents_try_unbind(cu->ce, smp_processor_id());
	if (res == -EAGAIN)
		res = clockevents_replace(cu->ce);
	cu->res = res;
	raw_spin_unlock(&clockevents_lock);
}

/* The waiting cross-CPU call; without the SMP code only the running CPU is reachable. */
int clockevents_unbind(struct clock_event_device *ced, int cpu)
{
	struct ce_unbind cu = { .ce = ced, .res = -ENODEV };

	if (smp_call_function_single) {
		smp_call_function_single(cpu, __clockevents_unbind, &cu, 1);
	} else if (cpu == smp_processor_id()) {
		unsigned long flags;

		local_irq_save(flags);
		__clockevents_unbind(&cu);
		local_irq_restore(flags);
	}
	return cu.res;
}

ssize_t show_device_name(struct clock_event_device *dev, char *buf)
{
	if (!dev)
		return 0;
	return snprintf(buf, PAGE_SIZE, "%s\n", dev->name);
}

} /* namespace */

extern "C" {

u64 clockevent_delta2ns(unsigned long latch, struct clock_event_device *evt)
{
	return cev_delta2ns(latch, evt, false);
}
EXPORT_SYMBOL_GPL(clockevent_delta2ns);

/* A failed transition leaves the recorded state as it was. */
void clockevents_switch_state(struct clock_event_device *dev, enum clock_event_state state)
{
	if (clockevent_get_state(dev) == state)
		return;
	if (__clockevents_switch_state(dev, state))
		return;

	clockevent_set_state(dev, state);

	/* Later conversions must never multiply by zero. */
	if (clockevent_state_oneshot(dev) && WARN_ON(!dev->mult))
		dev->mult = 1;
}

void clockevents_shutdown(struct clock_event_device *dev)
{
	clockevents_switch_state(dev, CLOCK_EVT_STATE_SHUTDOWN);
	dev->next_event = KTIME_MAX;
}

int clockevents_tick_resume(struct clock_event_device *dev)
{
	return dev->tick_resume ? dev->tick_resume(dev) : 0;
}

int clockevents_program_event(struct clock_event_device *dev, ktime_t expires, bool force)
{
	if (WARN_ON_ONCE(expires < 0))
		return -ETIME;

	dev->next_event = expires;

	/* Started again later, the device is programmed with the stored time. */
	if (clockevent_state_shutdown(dev))
		return 0;

	WARN_ONCE(!clockevent_state_oneshot(dev), "Current state: %d\n", clockevent_get_state(dev));

	if (dev->features & CLOCK_EVT_CAP_KTIME)
		return dev->set_next_ktime(expires, dev);

	s64 delta = expires - ktime_get();
	if (delta <= 0)
		return force ? clockevents_program_min_delta(dev) : -ETIME;

	if (delta > (s64)dev->max_delta_ns)
		delta = (s64)dev->max_delta_ns;
	if (delta < (s64)dev->min_delta_ns)
		delta = (s64)dev->min_delta_ns;

	int rc = dev->set_next_event(ns_to_cycles(dev, delta), dev);
	return rc && force ? clockevents_program_min_delta(dev) : rc;
}

void clockevents_register_device(struct clock_event_device *dev)
{
	unsigned long flags;

	clockevent_set_state(dev, CLOCK_EVT_STATE_DETACHED);

	if (!dev->cpumask) {
		WARN_ON(num_possible_cpus() > 1);
		dev->cpumask = cpumask_of(smp_processor_id());
	}

	/* A mask of every CPU the build knows is narrowed to the possible ones. */
	struct cpumask all;
	cpumask_clear(&all);
	for (unsigned int cpu = 0; cpu < NR_CPUS; cpu++)
		cpumask_set_cpu(cpu, &all);
	if (cpumask_equal(dev->cpumask, &all)) {
		WARN(1, "%s cpumask == cpu_all_mask, using cpu_possible_mask instead\n", dev->name);
		dev->cpumask = cpu_possible_mask;
	}

	raw_spin_lock_irqsave(&clockevents_lock, flags);

	list_add(&dev->list, &clockevent_devices);
	tick_check_new_device(dev);

	/* Devices given back earlier get another chance each time the set changes. */
	while (!list_empty(&clockevents_released)) {
		struct clock_event_device *old =
			list_first_entry(&clockevents_released, struct clock_event_device, list);
		list_move(&old->list, &clockevent_devices);
		tick_check_new_device(old);
	}

	raw_spin_unlock_irqrestore(&clockevents_lock, flags);
}
EXPORT_SYMBOL_GPL(clockevents_register_device);

void clockevents_config(struct clock_event_device *dev, u32 freq)
{
	if (!(dev->features & CLOCK_EVT_CAP_ONESHOT))
		return;

	u64 sec = dev->max_delta_ticks / freq;
	if (!sec)
		sec = 1;

	clocks_calc_mult_shift(&dev->mult, &dev->shift, NSEC_PER_SEC, freq, (u32)sec);
	dev->min_delta_ns = cev_delta2ns(dev->min_delta_ticks, dev, false);
	dev->max_delta_ns = cev_delta2ns(dev->max_delta_ticks, dev, true);
}

void clockevents_config_and_register(struct clock_event_device *dev, u32 freq,
				     unsigned long min_delta, unsigned long max_delta)
{
	dev->min_delta_ticks = min_delta;
	dev->max_delta_ticks = max_delta;
	clockevents_config(dev, freq);
	clockevents_register_device(dev);
}
EXPORT_SYMBOL_GPL(clockevents_config_and_register);

int __clockevents_update_freq(struct clock_event_device *dev, u32 freq)
{
	clockevents_config(dev, freq);

	if (clockevent_state_oneshot(dev))
		return clockevents_program_event(dev, dev->next_event, false);

	if (clockevent_state_periodic(dev))
		return __clockevents_switch_state(dev, CLOCK_EVT_STATE_PERIODIC);

	return 0;
}

int clockevents_update_freq(struct clock_event_device *dev, u32 freq)
{
	unsigned long flags;
	int ret;

	local_irq_save(flags);
	ret = tick_broadcast_update_freq(dev, freq);
	if (ret == -ENODEV)
		ret = __clockevents_update_freq(dev, freq);
	local_irq_restore(flags);
	return ret;
}

void clockevents_handle_noop(struct clock_event_device *dev) {}

void clockevents_exchange_device(struct clock_event_device *old, struct clock_event_device *dev)
{
	if (old) {
		clockevents_module_put(old->owner);
		clockevents_switch_state(old, CLOCK_EVT_STATE_DETACHED);
		list_move(&old->list, &clockevents_released);
	}

	/* The tick layer takes only unused devices; one in use is reported, then taken. */
	if (dev) {
		WARN_ON(!clockevent_state_detached(dev));
		clockevents_shutdown(dev);
	}
}

/* Oldest device first: the reverse of resume. */
void clockevents_suspend(void)
{
	struct clock_event_device *dev;

	for_each_ce(pos, dev, &clockevent_devices, prev)
		if (dev->suspend && !clockevent_state_detached(dev))
			dev->suspend(dev);
}

void clockevents_resume(void)
{
	struct clock_event_device *dev;

	for_each_ce(pos, dev, &clockevent_devices, next)
		if (dev->resume && !clockevent_state_detached(dev))
			dev->resume(dev);
}

int clockevents_unbind_device(struct clock_event_device *ced, int cpu)
{
	mutex_lock(&clockevents_mutex);
	int ret = clockevents_unbind(ced, cpu);
	mutex_unlock(&clockevents_mutex);
	return ret;
}
EXPORT_SYMBOL_GPL(clockevents_unbind_device);

/* The dead CPU's devices leave the lists; its own device must be DETACHED by now. */
void tick_cleanup_dead_cpu(int cpu)
{
	struct clock_event_device *dev;
	unsigned long flags;

	raw_spin_lock_irqsave(&clockevents_lock, flags);

	tick_shutdown_broadcast_oneshot(cpu);
	tick_shutdown_broadcast(cpu);
	tick_shutdown(cpu);

	while (!list_empty(&clockevents_released)) {
		dev = list_first_entry(&clockevents_released, struct clock_event_device, list);
		list_del_init(&dev->list);
	}

	for (struct list_head *pos = clockevent_devices.next, *n = pos->next; pos != &clockevent_devices;
	     pos = n, n = pos->next) {
		dev = list_entry(pos, struct clock_event_device, list);
		if (cpumask_test_cpu(cpu, dev->cpumask) && cpumask_weight(dev->cpumask) == 1 &&
		    !tick_is_broadcast_device(dev)) {
			/* Still in use: reported and left on the list rather than lost. */
			if (WARN_ON(!clockevent_state_detached(dev)))
				continue;
			list_del_init(&dev->list);
		}
	}

	raw_spin_unlock_irqrestore(&clockevents_lock, flags);
}

/*
 * The texts of /sys/devices/system/clockevents: current_device and
 * unbind_device of clockevent<cpu>, current_device of broadcast.
 */
ssize_t clockevents_current_device_show(int cpu, char *buf)
{
	unsigned long flags;

	raw_spin_lock_irqsave(&clockevents_lock, flags);
	ssize_t count = show_device_name(tick_get_device(cpu)->evtdev, buf);
	raw_spin_unlock_irqrestore(&clockevents_lock, flags);
	return count;
}

ssize_t clockevents_broadcast_current_device_show(char *buf)
{
	unsigned long flags;

	raw_spin_lock_irqsave(&clockevents_lock, flags);
	ssize_t count = show_device_name(tick_get_broadcast_device()->evtdev, buf);
	raw_spin_unlock_irqrestore(&clockevents_lock, flags);
	return count;
}

ssize_t clockevents_unbind_device_store(int cpu, const char *buf, size_t count)
{
	char name[kNameMax];
	struct clock_event_device *ce = NULL, *iter;
	ssize_t ret = sysfs_get_uname(buf, name, count);

	if (ret < 0)
		return ret;

	ret = -ENODEV;
	mutex_lock(&clockevents_mutex);
	raw_spin_lock_irq(&clockevents_lock);
	for_each_ce(pos, iter, &clockevent_devices, next) {
		if (!strcmp(iter->name, name)) {
			ret = __clockevents_try_unbind(iter, cpu);
			ce = iter;
			break;
		}
	}
	raw_spin_unlock_irq(&clockevents_lock);

	/* The CPU's own tick device: the replacement runs on that CPU. */
	if (ret == -EAGAIN)
		ret = clockevents_unbind(ce, cpu);
	mutex_unlock(&clockevents_mutex);
	return ret ? ret : (ssize_t)count;
}

} /* extern "C" */
