/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Busy-wait delays: a calibrated instruction loop until a timer driver
 * offers a free-running counter (register_current_timer_delay).
 */
#ifndef _ASM_ARM_DELAY_H
#define _ASM_ARM_DELAY_H

#include <norva/compiler.h>
#include <norva/types.h>

/* 2^31 / (10^6 / HZ), rounded, for HZ = 250: microseconds to scaled loops. */
#define UDELAY_MULT 536870UL

__BEGIN_DECLS

struct arm_delay_ops {
	void (*delay)(unsigned long loops);
	void (*const_udelay)(unsigned long xloops);
	void (*udelay)(unsigned long usecs);
	unsigned long ticks_per_jiffy;
};

extern struct arm_delay_ops arm_delay_ops;

struct delay_timer {
	unsigned long (*read_current_timer)(void);
	unsigned long freq;
};

extern unsigned long loops_per_jiffy;

void __loop_delay(unsigned long loops);
void __loop_const_udelay(unsigned long xloops);
void __loop_udelay(unsigned long usecs);
void __timer_delay(unsigned long cycles);
void __timer_const_udelay(unsigned long xloops);
void __timer_udelay(unsigned long usecs);

/* 0 with the counter in *val, or -ENXIO without a delay timer. */
int read_current_timer(unsigned long *val);
void register_current_timer_delay(const struct delay_timer *timer);
unsigned long calibrate_delay_is_known(void);
void calibration_delay_done(void);

__END_DECLS

#define __delay(n) arm_delay_ops.delay(n)

/* Call sites keep durations at or below 2000 microseconds. */
#define udelay(n)                                                            \
	(__builtin_constant_p(n) ? arm_delay_ops.const_udelay((n) * UDELAY_MULT) \
				 : arm_delay_ops.udelay(n))
#define ndelay(n) udelay(((n) + 999) / 1000)

#endif
