/* SPDX-License-Identifier: GPL-2.0 */
/*
 * CPU topology: for every possible CPU, its thread, core and socket IDs and
 * the CPUs that share its core (thread siblings) and its socket (core
 * siblings). IDs are -1 and the masks empty until the CPU is stored.
 */
#ifndef _ASM_ARM_TOPOLOGY_H
#define _ASM_ARM_TOPOLOGY_H

#include <norva/compiler.h>
#include <norva/cpumask.h>

struct cputopo_arm {
	int thread_id;
	int core_id;
	int socket_id;
	cpumask_t thread_sibling; /* same socket and core */
	cpumask_t core_sibling;   /* same socket */
};

__BEGIN_DECLS
/* A record no CPU has stored yet. */
#define TOPOLOGY_UNSTORED { -1, -1, -1, CPU_MASK_NONE, CPU_MASK_NONE }

extern struct cputopo_arm cpu_topology[NR_CPUS];
/* Forgets every CPU's record (start-up), then each CPU stores its own. */
void init_cpu_topology(void);
void store_cpu_topology(unsigned int cpuid);
__END_DECLS

#define topology_physical_package_id(cpu) (cpu_topology[cpu].socket_id)
#define topology_core_id(cpu) (cpu_topology[cpu].core_id)
#define topology_core_cpumask(cpu) (&cpu_topology[cpu].core_sibling)
#define topology_sibling_cpumask(cpu) (&cpu_topology[cpu].thread_sibling)

#endif /* _ASM_ARM_TOPOLOGY_H */
