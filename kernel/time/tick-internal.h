/* SPDX-License-Identifier: GPL-2.0 */
/*
 * What the clock-event, tick and broadcast code share, and what they use
 * of timekeeping and of the one-shot and tickless tick.
 */
#ifndef _KERNEL_TIME_TICK_INTERNAL_H
#define _KERNEL_TIME_TICK_INTERNAL_H

#include <norva/clockchips.h>
#include <norva/compiler.h>
#include <norva/cpumask.h>
#include <norva/ktime.h>
#include <norva/module.h>
#include <norva/percpu.h>
#include <norva/seqlock.h>
#include <norva/tick.h>

enum tick_device_mode {
	TICKDEV_MODE_PERIODIC,
	TICKDEV_MODE_ONESHOT,
};

struct tick_device {
	struct clock_event_device *evtdev;
	enum tick_device_mode mode;
};

/* tick_do_timer_cpu: nobody holds the duty, or the boot has not chosen yet. */
#define TICK_DO_TIMER_NONE	-1
#define TICK_DO_TIMER_BOOT	-2

struct module;

__BEGIN_DECLS

/* A name written to a clocksource or clock-event file: 1 to 31 bytes, a final newline dropped. */
ssize_t sysfs_get_uname(const char *buf, char *dst, size_t cnt);
DECLARE_PER_CPU(struct tick_device, tick_cpu_device);
extern int tick_do_timer_cpu;
extern ktime_t tick_next_period;
extern ktime_t tick_period;

/* Guards jiffies_64 and tick_next_period: the do-timer CPU writes under it. */
extern seqlock_t jiffies_lock;

/* Timekeeping. */
void do_timer(unsigned long ticks);
void update_wall_time(void);
ktime_t ktime_get(void);
bool timekeeping_valid_for_hres(void);

/* Clock-event devices. */
extern raw_spinlock_t clockevents_lock;
void clockevents_switch_state(struct clock_event_device *dev, enum clock_event_state state);
void clockevents_shutdown(struct clock_event_device *dev);
int clockevents_tick_resume(struct clock_event_device *dev);
int clockevents_program_event(struct clock_event_device *dev, ktime_t expires, bool force);
void clockevents_exchange_device(struct clock_event_device *old, struct clock_event_device *dev);
void clockevents_handle_noop(struct clock_event_device *dev);
int __clockevents_update_freq(struct clock_event_device *dev, u32 freq);
ssize_t clockevents_current_device_show(int cpu, char *buf);
ssize_t clockevents_broadcast_current_device_show(char *buf);
ssize_t clockevents_unbind_device_store(int cpu, const char *buf, size_t count);

/* Tick devices and the periodic tick. */
struct tick_device *tick_get_device(int cpu);
void tick_check_new_device(struct clock_event_device *dev);
bool tick_check_replacement(struct clock_event_device *curdev, struct clock_event_device *newdev);
void tick_install_replacement(struct clock_event_device *dev);
void tick_setup_periodic(struct clock_event_device *dev, int broadcast);
void tick_handle_periodic(struct clock_event_device *dev);
int tick_is_oneshot_available(void);
void tick_shutdown(unsigned int cpu);

/* The broadcast device. */
void tick_install_broadcast_device(struct clock_event_device *dev);
int tick_is_broadcast_device(struct clock_event_device *dev);
int tick_broadcast_update_freq(struct clock_event_device *dev, u32 freq);
int tick_device_uses_broadcast(struct clock_event_device *dev, int cpu);
void tick_set_periodic_handler(struct clock_event_device *dev, int broadcast);
int tick_broadcast_oneshot_active(void);
bool tick_broadcast_oneshot_available(void);
int __tick_broadcast_oneshot_control(enum tick_broadcast_state state);
void tick_shutdown_broadcast(unsigned int cpu);
void tick_shutdown_broadcast_oneshot(unsigned int cpu);
void tick_suspend_broadcast(void);
bool tick_resume_check_broadcast(void);
void tick_resume_broadcast(void);
void tick_broadcast_init(void);
struct tick_device *tick_get_broadcast_device(void);
struct cpumask *tick_get_broadcast_mask(void);
struct cpumask *tick_get_broadcast_oneshot_mask(void);
void tick_broadcast_switch_to_oneshot(void);
/* The one-shot tick: 0, or -EINVAL when this CPU's device cannot do it. */
int tick_switch_to_oneshot(void (*handler)(struct clock_event_device *));
void tick_check_oneshot_broadcast_this_cpu(void);

/* The one-shot and tickless tick. */
int tick_oneshot_mode_active(void);
void tick_setup_oneshot(struct clock_event_device *newdev,
			void (*handler)(struct clock_event_device *), ktime_t nextevt);
int tick_oneshot_notify(void);
void tick_resume_oneshot(void);
void tick_clock_notify(void);
__END_DECLS

/* Pins a device's provider; a built-in device (no owner) needs no pin. */
static inline bool clockevents_module_get(struct module *owner)
{
	if (!owner)
		return true;
	return try_module_get && try_module_get(owner);
}

static inline void clockevents_module_put(struct module *owner)
{
	if (owner && module_put)
		module_put(owner);
}

static inline bool tick_oneshot_active(void)
{
	return tick_oneshot_mode_active();
}

#endif /* _KERNEL_TIME_TICK_INTERNAL_H */
