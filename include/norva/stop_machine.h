/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The CPU stopper and stop-machine. Every CPU has a stopper thread,
 * "migration/%u", in the stop class: it preempts everything on its CPU and
 * runs queued stop works there one after the other, in atomic context.
 * Stop-machine makes every online CPU's stopper run at once, turns
 * interrupts off everywhere in lock-step and runs a function on chosen
 * CPUs while the others spin (text patching, CPU-hotplug transitions).
 *
 *   ret = stop_one_cpu(cpu, fn, arg);          fn(arg) on cpu, waited for
 *   ret = stop_machine(fn, data, NULL);        fn(data) alone on one CPU
 */
#ifndef _NORVA_STOP_MACHINE_H
#define _NORVA_STOP_MACHINE_H

#include <norva/atomic.h>
#include <norva/compiler.h>
#include <norva/completion.h>
#include <norva/list.h>

struct cpumask;

typedef int (*cpu_stop_fn_t)(void *arg);

/* Shared by the works of one request: released when nr_todo reaches 0. */
struct cpu_stop_done {
	atomic_t nr_todo;		/* works not yet finished */
	int ret;			/* a non-zero result of any work */
	struct completion completion;
};

/* One queued stopper job; the caller owns the record until the job ran. */
struct cpu_stop_work {
	struct list_head list;
	cpu_stop_fn_t fn;
	void *arg;
	struct cpu_stop_done *done;	/* may be NULL */
};

__BEGIN_DECLS
/*
 * Runs fn(arg) on cpu's stopper and waits: fn's result, or -ENOENT when
 * that stopper is not running (the CPU is down). Context: process.
 */
int stop_one_cpu(unsigned int cpu, cpu_stop_fn_t fn, void *arg);
/*
 * Queues fn(arg) for cpu's stopper, which runs it ahead of every other
 * task when the CPU next schedules, and returns at once: true when
 * queued, false when the CPU's stopper is not running. Any context.
 */
bool stop_one_cpu_nowait(unsigned int cpu, cpu_stop_fn_t fn, void *arg,
			 struct cpu_stop_work *work_buf);
/* Runs fn(arg) on cpu1 while cpu2 spins with interrupts off; fn's result or -ENOENT. */
int stop_two_cpus(unsigned int cpu1, unsigned int cpu2, cpu_stop_fn_t fn, void *arg);
/* Runs fn(arg) on every CPU of cpumask, each in its stopper, and waits. */
int stop_cpus(const struct cpumask *cpumask, cpu_stop_fn_t fn, void *arg);
/* As stop_cpus, or -EAGAIN at once while another such request runs. */
int try_stop_cpus(const struct cpumask *cpumask, cpu_stop_fn_t fn, void *arg);
/*
 * Runs fn(data) on the CPUs of cpus (the first online CPU when NULL) with
 * every other online CPU spinning, interrupts off everywhere; a non-zero
 * result of any of them. The caller holds the CPU-hotplug read lock.
 * Context: process.
 */
int stop_machine_cpuslocked(cpu_stop_fn_t fn, void *data, const struct cpumask *cpus);
/* As stop_machine_cpuslocked, taking the CPU-hotplug read lock itself. */
int stop_machine(cpu_stop_fn_t fn, void *data, const struct cpumask *cpus);
/* As stop_machine, from a CPU being brought up (not active), which cannot sleep. */
int stop_machine_from_inactive_cpu(cpu_stop_fn_t fn, void *data, const struct cpumask *cpus);
/*
 * CPU hotplug: a dying CPU's stopper stops taking works (those queued still
 * run) and parks at the end of its dying steps; a new CPU's is enabled and
 * unparked when its idle loop starts.
 */
void stop_machine_park(int cpu);
void stop_machine_unpark(int cpu);
__END_DECLS

#endif /* _NORVA_STOP_MACHINE_H */
