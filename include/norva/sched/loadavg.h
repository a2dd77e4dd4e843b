/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The global load average: 1-, 5- and 15-minute exponentially decaying
 * averages of the runnable plus uninterruptible tasks, sampled every
 * LOAD_FREQ jiffies, in fixed point with FSHIFT fraction bits.
 */
#ifndef _NORVA_SCHED_LOADAVG_H
#define _NORVA_SCHED_LOADAVG_H

#include <norva/compiler.h>
#include <norva/stddef.h>
#include <norva/types.h>

#define FSHIFT 11
#define FIXED_1 (1UL << FSHIFT) /* 1.0 */
#define LOAD_FREQ (5 * 250 + 1) /* 5 s at 250 Hz, plus one tick */
#define EXP_1 1884              /* 1 / exp(5 s / 1 min) */
#define EXP_5 2014              /* 1 / exp(5 s / 5 min) */
#define EXP_15 2037             /* 1 / exp(5 s / 15 min) */
/* Ticks after a period's end the global update waits for the CPUs' folds. */
#define LOAD_FOLD_DELAY 10

#define LOAD_INT(x) ((x) >> FSHIFT)
#define LOAD_FRAC(x) LOAD_INT(((x) & (FIXED_1 - 1)) * 100)

__BEGIN_DECLS
extern unsigned long avenrun[3];
extern unsigned long calc_load_update;

void get_avenrun(unsigned long *loads, unsigned long offset, int shift);
unsigned long calc_load(unsigned long load, unsigned long exp, unsigned long active);
unsigned long calc_load_n(unsigned long load, unsigned long exp, unsigned long active,
			  unsigned int n);
void calc_global_load(unsigned long ticks);
void calc_load_nohz_start(void);
void calc_load_nohz_stop(void);

/*
 * The load-average text: the three averages with two decimals, then
 * running/threads and the last PID ("0.05 0.10 0.01 1/42 97\n"). Returns
 * the length as snprintf does.
 */
int loadavg_text(char *buf, size_t size, long nr_running, int nr_threads, int last_pid);
__END_DECLS

#endif
