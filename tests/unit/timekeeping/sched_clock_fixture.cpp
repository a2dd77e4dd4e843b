// SPDX-License-Identifier: GPL-2.0
// Scheduler-clock registration as a timer driver makes it at boot: with
// interrupts off.
#include <norva/irqflags.h>
#include <norva/sched_clock.h>

extern "C" void fixture_sched_clock_register(u64 (*read)(void), int bits, unsigned long rate)
{
	unsigned long flags;

	local_irq_save(flags);
	sched_clock_register(read, bits, rate);
	local_irq_restore(flags);
}
