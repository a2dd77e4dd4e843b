/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Per-CPU statistics: handled interrupts and softirq runs, and the CPU time
 * charged to each usage category (ns), which /proc/stat prints. Only the
 * owning CPU writes its counters; readers take them without a lock.
 */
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

enum cpu_usage_stat {
	CPUTIME_USER,
	CPUTIME_NICE,
	CPUTIME_SYSTEM,
	CPUTIME_SOFTIRQ,
	CPUTIME_IRQ,
	CPUTIME_IDLE,
	CPUTIME_IOWAIT,
	CPUTIME_STEAL,
	CPUTIME_GUEST,
	CPUTIME_GUEST_NICE,
	NR_STATS,
};

struct kernel_cpustat {
	u64 cpustat[NR_STATS];
};

struct task_struct;

__BEGIN_DECLS
DECLARE_PER_CPU(struct kernel_stat, kstat);
DECLARE_PER_CPU(struct kernel_cpustat, kernel_cpustat);

/* The tick's charge of one tick to the current task p; user_tick: it interrupted user mode. */
void account_process_tick(struct task_struct *p, int user_tick);
/* Ticks an idle CPU skipped, charged as idle (or I/O-wait) time. */
void account_idle_ticks(unsigned long ticks);
void account_user_time(struct task_struct *p, u64 cputime);
void account_guest_time(struct task_struct *p, u64 cputime);
void account_system_time(struct task_struct *p, int hardirq_offset, u64 cputime);
void account_system_index_time(struct task_struct *p, u64 cputime, enum cpu_usage_stat index);
void account_steal_time(u64 cputime);
void account_idle_time(u64 cputime);
__END_DECLS

#define kstat_cpu(cpu) per_cpu(kstat, (cpu))
#define kstat_this_cpu this_cpu_ptr(&kstat)
#define kcpustat_cpu(cpu) per_cpu(kernel_cpustat, (cpu))
#define kcpustat_this_cpu this_cpu_ptr(&kernel_cpustat)

static inline unsigned int kstat_softirqs_cpu(unsigned int irq, int cpu)
{
	return kstat_cpu(cpu).softirqs[irq];
}

#endif
