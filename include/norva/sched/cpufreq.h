/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The per-CPU utilisation hook: a frequency governor registers a record
 * whose function the scheduler calls when a CPU's utilisation changes.
 */
#ifndef _NORVA_SCHED_CPUFREQ_H
#define _NORVA_SCHED_CPUFREQ_H

#include <norva/types.h>

#define UTILF_IOWAIT 0x1    /* a task woke from I/O wait */
#define UTILF_MIGRATION 0x2 /* load moved between CPUs */

struct update_util_data {
	void (*func)(struct update_util_data *data, u64 time, unsigned int flags);
};

#endif
