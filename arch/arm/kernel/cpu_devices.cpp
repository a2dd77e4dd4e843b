// SPDX-License-Identifier: GPL-2.0
/* The CPU devices: one per possible CPU, hotpluggable where the platform can stop it. */
#include <norva/cpu.h>
#include <norva/cpumask.h>
#include <norva/init.h>
#include <asm/smp.h>

static struct cpu cpu_devices[NR_CPUS];

static int __init topology_init(void)
{
	unsigned int cpu;

	for_each_possible_cpu(cpu) {
		cpu_devices[cpu].hotpluggable = platform_can_hotplug_cpu(cpu);
		register_cpu(&cpu_devices[cpu], (int)cpu);
	}
	return 0;
}
subsys_initcall(topology_init);
