// SPDX-License-Identifier: GPL-2.0
// The CPU masks and housekeeping queries as plain functions for the tests.
#include <norva/cpumask.h>
#include <norva/sched/isolation.h>

extern "C" {

void fixture_possible_cpus(unsigned int n)
{
	nr_cpu_ids = n;
	for (unsigned int cpu = 0; cpu < n; cpu++) {
		set_cpu_possible(cpu, true);
		set_cpu_online(cpu, true);
	}
}

/* The housekeeping CPUs of a kind as a bit mask. */
unsigned long fixture_housekeeping_bits(unsigned int flags)
{
	return cpumask_bits(housekeeping_cpumask((enum hk_flags)flags))[0];
}

int fixture_housekeeping_any(unsigned int flags)
{
	return housekeeping_any_cpu((enum hk_flags)flags);
}

bool fixture_housekeeping_cpu(int cpu, unsigned int flags)
{
	return housekeeping_cpu(cpu, (enum hk_flags)flags);
}

} /* extern "C" */
