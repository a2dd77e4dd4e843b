// SPDX-License-Identifier: GPL-2.0
/* Each CPU stores its topology record from its MPIDR as it comes up. */
#include <norva/cpumask.h>
#include <norva/init.h>
#include <asm/cputype.h>
#include <asm/topology.h>

/* The stored CPUs of the same socket (and core) as cpu, and cpu in theirs. */
static void update_siblings_masks(unsigned int cpuid)
{
	struct cputopo_arm *cpu_topo, *cpuid_topo = &cpu_topology[cpuid];
	unsigned int cpu;

	for_each_possible_cpu(cpu) {
		cpu_topo = &cpu_topology[cpu];
		if (cpuid_topo->socket_id != cpu_topo->socket_id)
			continue;
		cpumask_set_cpu(cpuid, &cpu_topo->core_sibling);
		if (cpu != cpuid)
			cpumask_set_cpu(cpu, &cpuid_topo->core_sibling);
		if (cpuid_topo->core_id != cpu_topo->core_id)
			continue;
		cpumask_set_cpu(cpuid, &cpu_topo->thread_sibling);
		if (cpu != cpuid)
			cpumask_set_cpu(cpu, &cpuid_topo->thread_sibling);
	}
}

extern "C" {

void __init init_cpu_topology(void)
{
	for (struct cputopo_arm &t : cpu_topology)
		t = (struct cputopo_arm)TOPOLOGY_UNSTORED;
}

/* The calling CPU's IDs: with the multithreading bit, affinity 0 is the thread. */
void store_cpu_topology(unsigned int cpuid)
{
	struct cputopo_arm *cpuid_topo = &cpu_topology[cpuid];
	unsigned int mpidr;

	if (cpuid_topo->core_id != -1)
		return;
	mpidr = read_cpuid_mpidr();
	if ((mpidr & MPIDR_SMP_BITMASK) == MPIDR_SMP_VALUE) {
		if (mpidr & MPIDR_MT_BITMASK) {
			cpuid_topo->thread_id = (int)MPIDR_AFFINITY_LEVEL(mpidr, 0);
			cpuid_topo->core_id = (int)MPIDR_AFFINITY_LEVEL(mpidr, 1);
			cpuid_topo->socket_id = (int)MPIDR_AFFINITY_LEVEL(mpidr, 2);
		} else {
			cpuid_topo->thread_id = -1;
			cpuid_topo->core_id = (int)MPIDR_AFFINITY_LEVEL(mpidr, 0);
			cpuid_topo->socket_id = (int)MPIDR_AFFINITY_LEVEL(mpidr, 1);
		}
	} else {
		/* A uniprocessor: one core of one socket. */
		cpuid_topo->thread_id = -1;
		cpuid_topo->core_id = 0;
		cpuid_topo->socket_id = -1;
	}
	update_siblings_masks(cpuid);
}

} /* extern "C" */
