/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The per-machine SMP hooks. Machine descriptors, device-tree enable methods
 * and PSCI supply instances; smp_set_ops copies the chosen one into smp_ops.
 * Bringing secondary CPUs up is not built yet: the hooks are recorded and
 * smp_init_cpus runs the chosen one's CPU discovery.
 */
#ifndef _ASM_ARM_SMP_H
#define _ASM_ARM_SMP_H

#include <norva/compiler.h>
#include <norva/types.h>

struct task_struct;

struct smp_operations {
	void (*smp_init_cpus)(void);
	void (*smp_prepare_cpus)(unsigned int max_cpus);
	void (*smp_secondary_init)(unsigned int cpu);
	int (*smp_boot_secondary)(unsigned int cpu, struct task_struct *idle);
	int (*cpu_kill)(unsigned int cpu);
	void (*cpu_die)(unsigned int cpu);
	bool (*cpu_can_disable)(unsigned int cpu);
	int (*cpu_disable)(unsigned int cpu);
};

__BEGIN_DECLS
extern struct smp_operations smp_ops;
void smp_set_ops(const struct smp_operations *ops);
void smp_init_cpus(void);
/* Points the boot CPU at its per-CPU copy, once the per-CPU areas exist. */
void smp_prepare_boot_cpu(void);
__END_DECLS

#endif
