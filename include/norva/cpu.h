/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The idle loop every CPU ends its start-up in (kernel/sched/idle.cpp), and
 * the architecture's hooks around its low-power wait.
 */
#ifndef _NORVA_CPU_H
#define _NORVA_CPU_H

#include <norva/compiler.h>
#include <norva/device.h>

struct task_struct;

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
/* Forbids taking CPUs on- or offline (nestable; the reboot and suspend paths). */
void cpu_hotplug_disable(void);
void cpu_hotplug_enable(void);
/* While non-zero, up and down requests fail with -EBUSY; under cpu_maps_update_begin. */
extern int cpu_hotplug_disabled;
/* Serialise every up and down request. */
void cpu_maps_update_begin(void);
void cpu_maps_update_done(void);
/* The writer side of the hotplug lock: held across a whole walk. */
void cpus_write_lock(void);
void cpus_write_unlock(void);
int cpus_read_trylock(void);
void lockdep_assert_cpus_held(void);
/* Brings a CPU fully online or takes it fully offline: 0 or a negative error. */
int cpu_up(unsigned int cpu);
int cpu_down(unsigned int cpu);
/* Removes a dead CPU from every address space's CPU mask. */
void clear_tasks_mm_cpumask(int cpu);
/* The current hotplug walk runs with tasks frozen. */
extern bool cpuhp_tasks_frozen;

/* The architecture's half: start a CPU, take the calling one out, wait for a dead one. */
int __cpu_up(unsigned int cpu, struct task_struct *idle);
int __cpu_disable(void);
void __cpu_die(unsigned int cpu);
void __noreturn arch_cpu_idle_dead(void);
__END_DECLS

#endif
