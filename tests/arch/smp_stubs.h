/* SPDX-License-Identifier: GPL-2.0 */
/*
 * For programs that link code calling into the CPU-hotplug, cross-CPU,
 * stopper and RCU services without them: the program runs on one CPU that
 * never goes offline, with no grace periods to report to. A step set up
 * with its callbacks invoked runs them on CPU 0; a cross-CPU call and a
 * machine stop run the function here, with interrupts off.
 */
#ifndef _TESTS_ARCH_SMP_STUBS_H
#define _TESTS_ARCH_SMP_STUBS_H

#include <norva/compiler.h>
#include <norva/cpuhotplug.h>
#include <norva/errno.h>
#include <norva/irqflags.h>
#include <norva/smp.h>
#include <norva/stop_machine.h>
#include <norva/types.h>

extern "C" {
__weak int __cpuhp_setup_state(enum cpuhp_state state, const char *name, bool invoke,
			       int (*startup)(unsigned int cpu), int (*teardown)(unsigned int cpu),
			       bool multi_instance)
{
	return invoke && startup ? startup(0) : 0;
}
__weak void cpus_read_lock(void) {}
__weak void cpus_read_unlock(void) {}
__weak int on_each_cpu(smp_call_func_t func, void *info, int wait)
{
	unsigned long flags;

	local_irq_save(flags);
	func(info);
	local_irq_restore(flags);
	return 0;
}
__weak int stop_machine(cpu_stop_fn_t fn, void *data, const struct cpumask *cpus)
{
	unsigned long flags;
	int ret;

	local_irq_save(flags);
	ret = fn(data);
	local_irq_restore(flags);
	return ret;
}
__weak int stop_machine_cpuslocked(cpu_stop_fn_t fn, void *data, const struct cpumask *cpus)
{
	return stop_machine(fn, data, cpus);
}
/* No stopper threads: a stop work is refused as on a CPU that is down. */
__weak int stop_one_cpu(unsigned int cpu, cpu_stop_fn_t fn, void *arg)
{
	return -ENOENT;
}
__weak void rcu_note_context_switch(bool preempt) {}
__weak void rcu_all_qs(void) {}
__weak void rcu_bh_qs(void) {}
__weak void rcu_irq_enter(void) {}
__weak void rcu_irq_exit(void) {}
/* The machine has no outer cache controller. */
__weak int l2x0_of_init(u32 aux_val, u32 aux_mask)
{
	return -ENODEV;
}
}

#endif /* _TESTS_ARCH_SMP_STUBS_H */
