// SPDX-License-Identifier: GPL-2.0
/*
 * Kernel-side helpers of the descriptor race tests: each host thread calling
 * them stands for a CPU. A hard-interrupt wake of one action's thread, the
 * spurious-interrupt disable of a line, and the reset between rounds.
 */
#include <norva/guard.h>
#include <norva/interrupt.h>
#include <norva/irqdesc.h>
#include "../../../kernel/irq/internals.h"

extern "C" {

static struct irqaction *rc_action(struct irq_desc *desc, void *dev)
{
	for (struct irqaction *a = desc->action; a; a = a->next)
		if (a->dev_id == dev)
			return a;
	return nullptr;
}

/* The thread wake of the action of dev as the hard-interrupt path does it: without the lock. */
void rc_wake_hard(unsigned int irq, void *dev)
{
	struct irq_desc *desc = irq_to_desc(irq);

	__irq_wake_thread(desc, rc_action(desc, dev));
}

/* Forgets every wake: no thread due, no one-shot bit, none active. */
void rc_forget_wakes(unsigned int irq)
{
	struct irq_desc *desc = irq_to_desc(irq);
	nv::guard<raw_spinlock_t, nv::irqsave> g(&desc->lock);

	for (struct irqaction *a = desc->action; a; a = a->next)
		__atomic_fetch_and(&a->thread_flags, ~(1UL << IRQTF_RUNTHREAD), __ATOMIC_SEQ_CST);
	desc->threads_oneshot = 0;
	__atomic_store_n(&desc->threads_active.counter, 0, __ATOMIC_SEQ_CST);
}

/* One event that ends a spurious window with nearly all events unhandled: the line is disabled. */
void rc_spurious_trip(unsigned int irq)
{
	struct irq_desc *desc = irq_to_desc(irq);

	desc->irq_count = 100000 - 1;
	desc->irqs_unhandled = 99901;
	note_interrupt(desc, IRQ_HANDLED);
}

} // extern "C"
