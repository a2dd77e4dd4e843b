/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The scheduler's steps in the CPU hotplug walk. Up: sched_cpu_starting on
 * the new CPU with interrupts off, then sched_cpu_activate. Down:
 * sched_cpu_deactivate, then, once the CPU is offline, sched_cpu_dying on
 * it inside stop-machine, and idle_task_exit from its idle task.
 */
#ifndef _NORVA_SCHED_HOTPLUG_H
#define _NORVA_SCHED_HOTPLUG_H

#include <norva/compiler.h>

__BEGIN_DECLS
int sched_cpu_starting(unsigned int cpu);
/* Ordinary tasks may be placed on cpu from now on; its queue joins its root domain. */
int sched_cpu_activate(unsigned int cpu);
/* No new task is placed on cpu once it returns; -EBUSY (cpu still active) when
 * the remaining CPUs cannot carry its deadline bandwidth. May sleep. */
int sched_cpu_deactivate(unsigned int cpu);
/* Moves every task but the stopper off the dead cpu's queue. */
int sched_cpu_dying(unsigned int cpu);
/* The dying CPU's idle task leaves any borrowed address space. */
void idle_task_exit(void);
__END_DECLS

#endif /* _NORVA_SCHED_HOTPLUG_H */
