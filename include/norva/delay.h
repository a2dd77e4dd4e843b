/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Delays: busy-waits of the processor (asm/delay.h) and sleeps of the
 * calling task on the timer wheel.
 */
#ifndef _NORVA_DELAY_H
#define _NORVA_DELAY_H

#include <norva/compiler.h>
#include <asm/delay.h>

__BEGIN_DECLS
/* Sleeps at least msecs milliseconds. */
void msleep(unsigned int msecs);
/* Sleeps at least msecs ms unless a signal comes; returns the ms left. */
unsigned long msleep_interruptible(unsigned int msecs);
__END_DECLS

#endif /* _NORVA_DELAY_H */
