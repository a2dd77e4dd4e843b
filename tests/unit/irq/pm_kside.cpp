// SPDX-License-Identifier: GPL-2.0
/*
 * Kernel side of the descriptor-allocation and suspend-bookkeeping tests:
 * fixed-number allocations with or without an affinity array, and the
 * suspend depths of a line's descriptor.
 */
#include <norva/cpumask.h>
#include <norva/interrupt.h>
#include <norva/irq.h>
#include <norva/irqdesc.h>

extern "C" {

/* cnt numbers at irq; with masks, one affinity word per number. */
int kpm_alloc_at(int irq, unsigned int from, unsigned int cnt, const unsigned long *masks)
{
	struct cpumask m[4] = {};

	for (unsigned int i = 0; masks && i < cnt && i < 4; i++)
		m[i].bits[0] = masks[i];
	return __irq_alloc_descs(irq, from, cnt, 0, nullptr, masks ? m : nullptr);
}
unsigned int kpm_lower_bound(unsigned int from) { return arch_dynirq_lower_bound(from); }

/* nr_actions, force_resume, no_suspend and cond_suspend depths. */
void kpm_depths(unsigned int irq, unsigned int out[4])
{
	struct irq_desc *desc = irq_to_desc(irq);

	out[0] = desc->nr_actions;
	out[1] = desc->force_resume_depth;
	out[2] = desc->no_suspend_depth;
	out[3] = desc->cond_suspend_depth;
}

static irqreturn_t pm_handler(int irq, void *dev) { return IRQ_HANDLED; }
static char cookies[4];
int kpm_request(unsigned int irq, unsigned long flags, int cookie)
{
	return request_irq(irq, pm_handler, flags, "pm", &cookies[cookie]);
}
void kpm_free(unsigned int irq, int cookie) { free_irq(irq, &cookies[cookie]); }
}
