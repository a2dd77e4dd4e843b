// SPDX-License-Identifier: GPL-2.0
/*
 * The interrupt table and per-interrupt report texts of /proc: one line per
 * interrupt with its per-CPU counts, chip, hardware number, trigger and
 * handlers, and the spurious-detection counters. The proc directories join
 * when the proc file system exists.
 */
#include <norva/irqdomain.h>
#include <norva/jiffies.h>
#include <norva/kernel.h>
#include <norva/seq_file.h>
#include "internals.h"

#include <asm/irq.h>

extern "C" int show_interrupts(struct seq_file *p, void *v)
{
	static int prec;
	int i = *(loff_t *)v, j;
	unsigned long flags, any_count = 0;
	struct irqaction *action;
	struct irq_desc *desc;

	if (i > nr_irqs)
		return 0;
	if (i == nr_irqs)
		return arch_show_interrupts(p, prec);

	if (i == 0) {
		for (prec = 3, j = 1000; prec < 10 && j <= nr_irqs; ++prec)
			j *= 10;
		seq_printf(p, "%*s", prec + 8, "");
		for (j = 0; j < (int)NR_CPUS; j++)
			if (cpu_online(j))
				seq_printf(p, "CPU%-8d", j);
		seq_putc(p, '\n');
	}

	desc = irq_to_desc((unsigned int)i);
	if (!desc)
		return 0;
	if (desc->kstat_irqs)
		for (j = 0; j < (int)NR_CPUS; j++)
			if (cpu_online(j))
				any_count |= desc->kstat_irqs[j];
	if ((!desc->action || desc->action == &chained_action) && !any_count)
		return 0;

	seq_printf(p, "%*d: ", prec, i);
	for (j = 0; j < (int)NR_CPUS; j++)
		if (cpu_online(j))
			seq_printf(p, "%10u ", desc->kstat_irqs ? desc->kstat_irqs[j] : 0);

	raw_spin_lock_irqsave(&desc->lock, flags);
	if (desc->irq_data.chip) {
		if (desc->irq_data.chip->irq_print_chip)
			desc->irq_data.chip->irq_print_chip(&desc->irq_data, p);
		else if (desc->irq_data.chip->name)
			seq_printf(p, " %8s", desc->irq_data.chip->name);
		else
			seq_printf(p, " %8s", "-");
	} else {
		seq_printf(p, " %8s", "None");
	}
	if (desc->irq_data.domain)
		seq_printf(p, " %*d", prec, (int)desc->irq_data.hwirq);
	else
		seq_printf(p, " %*s", prec, "");
	seq_printf(p, " %-8s", irqd_is_level_type(&desc->irq_data) ? "Level" : "Edge");
	if (desc->name)
		seq_printf(p, "-%-8s", desc->name);

	action = desc->action;
	if (action) {
		seq_printf(p, "  %s", action->name);
		while ((action = action->next) != nullptr)
			seq_printf(p, ", %s", action->name);
	}
	seq_putc(p, '\n');
	raw_spin_unlock_irqrestore(&desc->lock, flags);
	return 0;
}

/* The body of /proc/irq/N/spurious. */
extern "C" int irq_spurious_proc_show(struct seq_file *m, void *v)
{
	struct irq_desc *desc = irq_to_desc((unsigned int)(unsigned long)m->private_);

	if (!desc)
		return 0;
	seq_printf(m, "count %u\n" "unhandled %u\n" "last_unhandled %u ms\n", desc->irq_count,
		   desc->irqs_unhandled, jiffies_to_msecs(desc->last_unhandled));
	return 0;
}
