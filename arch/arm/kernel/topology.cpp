// SPDX-License-Identifier: GPL-2.0
/* The CPU topology records, every CPU unstored (IDs -1, masks empty) at boot. */
#include <norva/export.h>
#include <asm/topology.h>

#define UNSTORED { -1, -1, -1, CPU_MASK_NONE, CPU_MASK_NONE }

extern "C" {
struct cputopo_arm cpu_topology[NR_CPUS] = {
	UNSTORED, UNSTORED, UNSTORED, UNSTORED, UNSTORED, UNSTORED, UNSTORED, UNSTORED,
};
EXPORT_SYMBOL_GPL(cpu_topology);
}
static_assert(NR_CPUS == 8, "one initialiser per possible CPU");
