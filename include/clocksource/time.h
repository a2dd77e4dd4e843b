/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Boot-time timer start-up of the ARM architecture and its persistent-clock
 * hook: the clock that survives power-off, read at boot and around suspend.
 */
#ifndef _CLOCKSOURCE_TIME_H
#define _CLOCKSOURCE_TIME_H

#include <norva/compiler.h>
#include <norva/time64.h>

/* Fills ts with the persistent clock's time; 0 s 0 ns when there is none. */
typedef void (*clock_access_fn)(struct timespec64 *ts);

__BEGIN_DECLS
/*
 * Starts the machine's timers, once, with interrupts off: the machine's
 * init_time hook, or the device tree's clock providers then timer_probe.
 * Needs the interrupt controllers (init_IRQ), the per-CPU allocator and
 * vmalloc (timer registers are mapped with ioremap).
 */
void time_init(void);

/* Installs the persistent clock's reader once: 0, or -EINVAL when one is installed. */
int register_persistent_clock(clock_access_fn read_persistent);
void read_persistent_clock64(struct timespec64 *ts);

/* The placeholder clock-event device of CPUs without a local timer (early initcall). */
int dummy_timer_starting_cpu(unsigned int cpu);
__END_DECLS

#endif /* _CLOCKSOURCE_TIME_H */
