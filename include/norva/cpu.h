/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The idle loop every CPU ends its start-up in (kernel/sched/idle.cpp), and
 * the architecture's hooks around its low-power wait.
 */
#ifndef _NORVA_CPU_H
#define _NORVA_CPU_H

#include <norva/compiler.h>
#include <norva/device.h>

/* A CPU's device on the "cpu" subsystem, owned by the architecture that registers it. */
struct cpu {
	int node_id; /* the memory node: always 0 */
	int hotpluggable;
	struct device dev;
};

__BEGIN_DECLS
/* CPU devices (/sys/devices/system/cpu/cpuN). */
extern struct bus_type cpu_subsys;
int register_cpu(struct cpu *cpu, int num);
void unregister_cpu(struct cpu *cpu);
/* The registered device of cpu, or NULL. */
struct device *get_cpu_device(unsigned int cpu);
bool cpu_is_hotpluggable(unsigned int cpu);
void cpu_dev_init(void);

void __noreturn cpu_startup_entry(int state);

void arch_cpu_idle(void);
void arch_cpu_idle_prepare(void);
void arch_cpu_idle_enter(void);
void arch_cpu_idle_exit(void);
/* Forbids taking CPUs on- or offline from now on (the reboot path). */
void cpu_hotplug_disable(void);
__END_DECLS

#endif
