/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Stop-machine: runs a function on one CPU while every other online CPU
 * spins with interrupts off, so that nothing else executes kernel code
 * (text patching, CPU-hotplug transitions).
 *
 * The least form here serves a system where only the boot CPU runs: the
 * function runs on it with interrupts off. Holding other CPUs needs the
 * per-CPU stopper threads, which the CPU-stopper service adds.
 */
#ifndef _NORVA_STOP_MACHINE_H
#define _NORVA_STOP_MACHINE_H

#include <norva/compiler.h>
#include <norva/list.h>

struct cpumask;

typedef int (*cpu_stop_fn_t)(void *arg);

/* One queued stopper job; the caller owns the record until the job ran. */
struct cpu_stop_work {
	struct list_head list;
	cpu_stop_fn_t fn;
	void *arg;
};

__BEGIN_DECLS
/*
 * Runs fn(data) on one CPU of cpus (any online CPU when NULL) with every
 * other online CPU stopped; fn's result. The caller holds the CPU-hotplug
 * read lock. -ENOSYS (with a warning) while other CPUs are online, as they
 * cannot be stopped yet. Context: process.
 */
int stop_machine_cpuslocked(cpu_stop_fn_t fn, void *data, const struct cpumask *cpus);
/* As stop_machine_cpuslocked, taking the CPU-hotplug read lock itself. */
int stop_machine(cpu_stop_fn_t fn, void *data, const struct cpumask *cpus);
/*
 * Queues fn(arg) for cpu's stopper thread, which runs it ahead of every
 * other task when the CPU next schedules, and returns at once: true when
 * queued, false when the CPU's stopper is not running. Any context.
 */
bool stop_one_cpu_nowait(unsigned int cpu, cpu_stop_fn_t fn, void *arg,
			 struct cpu_stop_work *work_buf);
__END_DECLS

#endif /* _NORVA_STOP_MACHINE_H */
