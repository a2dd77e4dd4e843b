/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Delays: busy-waits of the processor (asm/delay.h) and sleeps of the
 * calling task on the timer wheel.
 */
#ifndef _NORVA_DELAY_H
#define _NORVA_DELAY_H

#include <norva/compiler.h>
#include <norva/percpu-defs.h>
#include <asm/delay.h>

__BEGIN_DECLS
/* Loops per jiffy from "lpj=" (0: not given), and from the delay timer's frequency (0: none). */
extern unsigned long preset_lpj;
extern unsigned long lpj_fine;
/* Sets loops_per_jiffy and this CPU's cpu_loops_per_jiffy, printing the result once. */
void calibrate_delay(void);
/* Sleeps at least msecs milliseconds. */
void msleep(unsigned int msecs);
/* Sleeps at least msecs ms unless a signal comes; returns the ms left. */
unsigned long msleep_interruptible(unsigned int msecs);
__END_DECLS

/* Busy-waits ms milliseconds, a millisecond at a time (udelay takes at most 2000 µs). */
static inline void mdelay(unsigned long ms)
{
	while (ms--)
		udelay(1000);
}

/* Each CPU's calibrated loops per jiffy (its BogoMIPS). */
DECLARE_PER_CPU(unsigned long, cpu_loops_per_jiffy);

#endif /* _NORVA_DELAY_H */
