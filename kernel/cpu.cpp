// SPDX-License-Identifier: GPL-2.0
/* The global CPU masks' setters. */
#include <norva/bitops.h>
#include <norva/cpumask.h>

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

} /* extern "C" */
