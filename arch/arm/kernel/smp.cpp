// SPDX-License-Identifier: GPL-2.0
/* The chosen SMP operations. Secondary CPU bring-up is not built yet. */
#include <norva/init.h>
#include <norva/percpu.h>
#include <asm/smp.h>

extern "C" {

struct smp_operations smp_ops;

void smp_set_ops(const struct smp_operations *ops)
{
	if (ops)
		smp_ops = *ops;
}

/* Lets the chosen operations mark the CPUs they can start as possible. */
void smp_init_cpus(void)
{
	if (smp_ops.smp_init_cpus)
		smp_ops.smp_init_cpus();
}

/* The boot CPU's accesses go to its own per-CPU copy from now on. */
void __init smp_prepare_boot_cpu(void)
{
	set_my_cpu_offset(per_cpu_offset(0));
}

} /* extern "C" */
