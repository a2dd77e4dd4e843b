// SPDX-License-Identifier: GPL-2.0
/*
 * The locks of CPU hotplug: cpu_add_remove_lock serialises up and down
 * requests and the disable count; cpu_hotplug_lock keeps the set of online
 * CPUs fixed for its readers and is held for writing across a walk.
 */
#include <norva/bug.h>
#include <norva/cpu.h>
#include <norva/cpumask.h>
#include <norva/export.h>
#include <norva/mutex.h>
#include <norva/percpu-rwsem.h>
#include <norva/sched.h>

namespace {
DEFINE_MUTEX(cpu_add_remove_lock);
/* Readers only touch a counter of their own CPU while no walk runs. */
DEFINE_STATIC_PERCPU_RWSEM(cpu_hotplug_lock);
} /* namespace */

extern "C" {

int cpu_hotplug_disabled;

void cpu_maps_update_begin(void) __no_thread_safety_analysis
{
	mutex_lock(&cpu_add_remove_lock);
}

void cpu_maps_update_done(void) __no_thread_safety_analysis
{
	mutex_unlock(&cpu_add_remove_lock);
}

void cpus_read_lock(void) __no_thread_safety_analysis
{
	percpu_down_read(&cpu_hotplug_lock);
}
EXPORT_SYMBOL_GPL(cpus_read_lock);

int cpus_read_trylock(void) __no_thread_safety_analysis
{
	return percpu_down_read_trylock(&cpu_hotplug_lock);
}
EXPORT_SYMBOL_GPL(cpus_read_trylock);

void cpus_read_unlock(void) __no_thread_safety_analysis
{
	percpu_up_read(&cpu_hotplug_lock);
}
EXPORT_SYMBOL_GPL(cpus_read_unlock);

void cpus_write_lock(void) __no_thread_safety_analysis
{
	percpu_down_write(&cpu_hotplug_lock);
}

void cpus_write_unlock(void) __no_thread_safety_analysis
{
	percpu_up_write(&cpu_hotplug_lock);
}

/* No lock-dependency checking is built. */
void lockdep_assert_cpus_held(void) {}

void cpu_hotplug_disable(void)
{
	cpu_maps_update_begin();
	cpu_hotplug_disabled++;
	cpu_maps_update_done();
}
EXPORT_SYMBOL_GPL(cpu_hotplug_disable);

void cpu_hotplug_enable(void)
{
	cpu_maps_update_begin();
	if (WARN_ONCE(!cpu_hotplug_disabled, "Unbalanced cpu hotplug enable\n"))
		;
	else
		cpu_hotplug_disabled--;
	cpu_maps_update_done();
}
EXPORT_SYMBOL_GPL(cpu_hotplug_enable);

} /* extern "C" */
