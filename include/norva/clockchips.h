/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Clock-event devices: programmable sources of timer interrupts. A timer
 * driver fills a clock_event_device and registers it; the tick layer then
 * decides whether it becomes a CPU's tick device, the broadcast device, or
 * stays unused, and sets its event handler.
 */
#ifndef _NORVA_CLOCKCHIPS_H
#define _NORVA_CLOCKCHIPS_H

#include <norva/compiler.h>
#include <norva/cpumask.h>
#include <norva/ktime.h>
#include <norva/list.h>
#include <norva/types.h>

struct clock_event_device;
struct module;

enum clock_event_state {
	CLOCK_EVT_STATE_DETACHED,	/* registered, not used by the tick layer */
	CLOCK_EVT_STATE_SHUTDOWN,
	CLOCK_EVT_STATE_PERIODIC,
	CLOCK_EVT_STATE_ONESHOT,
	CLOCK_EVT_STATE_ONESHOT_STOPPED,
};

#define CLOCK_EVT_CAP_PERIODIC		0x01
#define CLOCK_EVT_CAP_ONESHOT		0x02	/* gets mult, shift and the ns limits */
#define CLOCK_EVT_CAP_KTIME		0x04	/* programmed with an absolute time */
#define CLOCK_EVT_CAP_C3STOP		0x08	/* stops in deep idle */
#define CLOCK_EVT_CAP_DUMMY		0x10	/* placeholder without hardware */
#define CLOCK_EVT_CAP_DYNIRQ		0x20	/* broadcast interrupt follows the woken CPU */
#define CLOCK_EVT_CAP_PERCPU		0x40	/* never the broadcast device */
#define CLOCK_EVT_CAP_HRTIMER		0x80	/* broadcast pseudo-device on an hrtimer */

struct clock_event_device {
	void (*event_handler)(struct clock_event_device *);
	int (*set_next_event)(unsigned long evt, struct clock_event_device *);
	int (*set_next_ktime)(ktime_t expires, struct clock_event_device *);
	ktime_t next_event;
	u64 max_delta_ns;
	u64 min_delta_ns;
	u32 mult;
	u32 shift;
	enum clock_event_state state_use_accessors;
	unsigned int features;
	unsigned long retries;

	int (*set_state_periodic)(struct clock_event_device *);
	int (*set_state_oneshot)(struct clock_event_device *);
	int (*set_state_oneshot_stopped)(struct clock_event_device *);
	int (*set_state_shutdown)(struct clock_event_device *);
	int (*tick_resume)(struct clock_event_device *);

	void (*broadcast)(const struct cpumask *mask);
	void (*suspend)(struct clock_event_device *);
	void (*resume)(struct clock_event_device *);
	unsigned long min_delta_ticks;
	unsigned long max_delta_ticks;

	const char *name;
	int rating;
	int irq;
	int bound_on;
	const struct cpumask *cpumask;
	struct list_head list;
	struct module *owner;
} __aligned(64);

/* The state accessors: nobody else reads or writes state_use_accessors. */
static inline enum clock_event_state clockevent_get_state(struct clock_event_device *dev)
{
	return dev->state_use_accessors;
}
static inline void clockevent_set_state(struct clock_event_device *dev, enum clock_event_state state)
{
	dev->state_use_accessors = state;
}
static inline int clockevent_state_detached(struct clock_event_device *dev)
{
	return dev->state_use_accessors == CLOCK_EVT_STATE_DETACHED;
}
static inline int clockevent_state_shutdown(struct clock_event_device *dev)
{
	return dev->state_use_accessors == CLOCK_EVT_STATE_SHUTDOWN;
}
static inline int clockevent_state_periodic(struct clock_event_device *dev)
{
	return dev->state_use_accessors == CLOCK_EVT_STATE_PERIODIC;
}
static inline int clockevent_state_oneshot(struct clock_event_device *dev)
{
	return dev->state_use_accessors == CLOCK_EVT_STATE_ONESHOT;
}
static inline int clockevent_state_oneshot_stopped(struct clock_event_device *dev)
{
	return dev->state_use_accessors == CLOCK_EVT_STATE_ONESHOT_STOPPED;
}

__BEGIN_DECLS
u64 clockevent_delta2ns(unsigned long latch, struct clock_event_device *evt);
void clockevents_register_device(struct clock_event_device *dev);
int clockevents_unbind_device(struct clock_event_device *ced, int cpu);
void clockevents_config(struct clock_event_device *dev, u32 freq);
void clockevents_config_and_register(struct clock_event_device *dev, u32 freq,
				     unsigned long min_delta, unsigned long max_delta);
int clockevents_update_freq(struct clock_event_device *ce, u32 freq);

void clockevents_suspend(void);
void clockevents_resume(void);

/* A CPU woken by the broadcast device runs its tick handler through this. */
int tick_receive_broadcast(void);
__END_DECLS

#endif /* _NORVA_CLOCKCHIPS_H */
