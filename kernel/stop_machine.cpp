// SPDX-License-Identifier: GPL-2.0
/*
 * Stop-machine while the boot CPU is the only one running: with no other
 * CPU online nothing else can execute kernel code, so masking interrupts
 * on this CPU is all it takes to run the function alone.
 */
#include <norva/bug.h>
#include <norva/cpumask.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/irqflags.h>
#include <norva/stop_machine.h>

extern "C" int stop_machine_cpuslocked(cpu_stop_fn_t fn, void *data, const struct cpumask *cpus)
{
	unsigned long flags;
	int ret;

	/* Other CPUs would have to be parked by their stopper threads first. */
	if (WARN_ON_ONCE(num_online_cpus() > 1))
		return -ENOSYS;

	local_irq_save(flags);
	ret = fn(data);
	local_irq_restore(flags);
	return ret;
}

/* CPU hotplug cannot happen with one CPU, so there is no hotplug lock to take. */
extern "C" int stop_machine(cpu_stop_fn_t fn, void *data, const struct cpumask *cpus)
{
	return stop_machine_cpuslocked(fn, data, cpus);
}
EXPORT_SYMBOL_GPL(stop_machine);
