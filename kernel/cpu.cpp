// SPDX-License-Identifier: GPL-2.0
/* The global CPU masks, their setters, and the boot CPU's place in them. */
#include <norva/bitops.h>
#include <norva/cpumask.h>
#include <norva/export.h>
#include <norva/init.h>
#include <norva/sched.h>

extern "C" {

#define DEFINE_CPU_SETTER(name, mask)                         \
	void set_cpu_##name(unsigned int cpu, bool on)            \
	{                                                         \
		if (on)                                               \
			set_bit(cpu, cpumask_bits(&(mask)));              \
		else                                                  \
			clear_bit(cpu, cpumask_bits(&(mask)));            \
	}

DEFINE_CPU_SETTER(possible, __cpu_possible_mask)
DEFINE_CPU_SETTER(present, __cpu_present_mask)
DEFINE_CPU_SETTER(online, __cpu_online_mask)
DEFINE_CPU_SETTER(active, __cpu_active_mask)

void init_cpu_present(const struct cpumask *src)
{
	cpumask_copy(&__cpu_present_mask, src);
}

void init_cpu_possible(const struct cpumask *src)
{
	cpumask_copy(&__cpu_possible_mask, src);
}

void init_cpu_online(const struct cpumask *src)
{
	cpumask_copy(&__cpu_online_mask, src);
}

void __init setup_nr_cpu_ids(void)
{
	nr_cpu_ids = (unsigned int)find_last_bit(cpumask_bits(cpu_possible_mask), NR_CPUS) + 1;
}

int __boot_cpu_id;

/* The boot CPU is possible, present, online and active from the start. */
void __init boot_cpu_init(void)
{
	unsigned int cpu = smp_processor_id();

	set_cpu_online(cpu, true);
	set_cpu_active(cpu, true);
	set_cpu_present(cpu, true);
	set_cpu_possible(cpu, true);
	__boot_cpu_id = (int)cpu;
}

} /* extern "C" */
