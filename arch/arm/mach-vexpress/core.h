/* SPDX-License-Identifier: GPL-2.0 */
/* The Versatile Express machine's SMP and hotplug hooks, named by its descriptor. */
#ifndef _ARM_MACH_VEXPRESS_CORE_H
#define _ARM_MACH_VEXPRESS_CORE_H

#include <norva/compiler.h>

#include <asm/smp.h>

__BEGIN_DECLS
extern const struct smp_operations vexpress_smp_dt_ops;
/* True when every CPU sits behind a cache-coherent interconnect port and multi-cluster power management took over. */
bool vexpress_smp_init_ops(void);
void vexpress_cpu_die(unsigned int cpu);
__END_DECLS

#endif
