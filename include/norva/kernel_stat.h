/* SPDX-License-Identifier: GPL-2.0 */
/* Per-CPU interrupt statistics: handled interrupts and softirq runs. */
#ifndef _NORVA_KERNEL_STAT_H
#define _NORVA_KERNEL_STAT_H

#include <norva/compiler.h>
#include <norva/cpumask.h>
#include <norva/interrupt.h>
#include <norva/percpu.h>

struct kernel_stat {
	unsigned long irqs_sum;               /* interrupts handled on this CPU */
	unsigned int softirqs[NR_SOFTIRQS];   /* runs of each softirq */
};

__BEGIN_DECLS
DECLARE_PER_CPU(struct kernel_stat, kstat);
/* Ticks an idle CPU skipped, accounted as idle time; bound weakly until the CPU-time accounting is built. */
void account_idle_ticks(unsigned long ticks) __weak;
__END_DECLS

#define kstat_cpu(cpu) per_cpu(kstat, (cpu))
#define kstat_this_cpu this_cpu_ptr(&kstat)

static inline unsigned int kstat_softirqs_cpu(unsigned int irq, int cpu)
{
	return kstat_cpu(cpu).softirqs[irq];
}

#endif
