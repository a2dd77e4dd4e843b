// SPDX-License-Identifier: GPL-2.0
/*
 * The CPU topology records, every CPU unstored (IDs -1, masks empty) at
 * boot. Each CPU stores its own from its MPIDR as it comes up
 * (topology_store.cpp).
 */
#include <norva/cpumask.h>
#include <norva/export.h>
#include <asm/topology.h>

extern "C" {
struct cputopo_arm cpu_topology[NR_CPUS] = {
	TOPOLOGY_UNSTORED, TOPOLOGY_UNSTORED, TOPOLOGY_UNSTORED, TOPOLOGY_UNSTORED,
	TOPOLOGY_UNSTORED, TOPOLOGY_UNSTORED, TOPOLOGY_UNSTORED, TOPOLOGY_UNSTORED,
};
EXPORT_SYMBOL_GPL(cpu_topology);
}
static_assert(NR_CPUS == 8, "one initialiser per possible CPU");
