/* SPDX-License-Identifier: GPL-2.0 */
/*
 * CPU and memory-node topology. This machine has one memory node: every
 * CPU is on node 0, whose CPUs are the online CPUs.
 */
#ifndef _NORVA_TOPOLOGY_H
#define _NORVA_TOPOLOGY_H

#include <norva/cpumask.h>
#include <asm/topology.h>

#define cpu_to_node(cpu) ((void)(cpu), 0)
#define cpumask_of_node(node) ((void)(node), cpu_online_mask)

#endif /* _NORVA_TOPOLOGY_H */
