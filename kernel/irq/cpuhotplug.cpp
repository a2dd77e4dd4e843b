// SPDX-License-Identifier: GPL-2.0
/* Moves the interrupts of a CPU going offline to the CPUs that stay. */
#include <norva/cpumask.h>
#include <norva/guard.h>
#include <norva/interrupt.h>
#include <norva/irq.h>
#include <norva/irqdesc.h>
#include <norva/printk.h>
#include <norva/sched.h>

#include "internals.h"

/* One interrupt: its affinity without this CPU, or every online CPU if that leaves none. */
static void migrate_one_irq(struct irq_desc *desc, unsigned int cpu) __requires(desc->lock)
{
	struct irq_data *d = &desc->irq_data;
	const struct cpumask *affinity = irq_data_get_affinity_mask(d);
	cpumask_t mask;

	if (irqd_test(d, IRQD_PER_CPU) || !desc->action)
		return;
	if (!cpumask_test_cpu(cpu, irq_data_get_effective_affinity_mask(d)))
		return;
	cpumask_and(&mask, affinity, cpu_online_mask);
	if (cpumask_empty(&mask))
		cpumask_copy(&mask, cpu_online_mask);
	if (irq_do_set_affinity(d, &mask, false))
		pr_warn("IRQ%u: set affinity failed\n", d->irq);
}

extern "C" void irq_migrate_all_off_this_cpu(void)
{
	unsigned int cpu = (unsigned int)smp_processor_id();

	for (unsigned int irq = irq_get_next_irq(0); irq < (unsigned int)nr_irqs;
	     irq = irq_get_next_irq(irq + 1)) {
		struct irq_desc *desc = irq_to_desc(irq);

		if (!desc)
			continue;
		nv::guard<raw_spinlock_t> g(&desc->lock);
		migrate_one_irq(desc, cpu);
	}
}
