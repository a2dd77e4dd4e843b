// SPDX-License-Identifier: GPL-2.0
/*
 * From the root handler to the actions: the domain entry, the generic
 * dispatch to a descriptor's flow handler and the action loop.
 */
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/irqdomain.h>
#include <norva/kernel.h>
#include <norva/percpu.h>
#include <norva/printk.h>
#include <norva/random.h>
#include <norva/sched.h>
#include <asm/irq.h>
#include <asm/irqflags.h>
#include "internals.h"
#include "trace.h"

/* Saved registers of the interrupt being handled, per CPU. */
DEFINE_PER_CPU(struct pt_regs *, __irq_regs);

struct pt_regs *get_irq_regs(void) { return __this_cpu_read(__irq_regs); }

struct pt_regs *set_irq_regs(struct pt_regs *new_regs)
{
	return __this_cpu_xchg(__irq_regs, new_regs);
}

int set_handle_irq(void (*handle_irq)(struct pt_regs *))
{
	if (handle_arch_irq)
		return -EBUSY;
	handle_arch_irq = handle_irq;
	return 0;
}

int generic_handle_irq(unsigned int irq)
{
	struct irq_desc *desc = irq_to_desc(irq);

	if (!desc)
		return -EINVAL;
	generic_handle_irq_desc(desc);
	return 0;
}
EXPORT_SYMBOL_GPL(generic_handle_irq);

int __handle_domain_irq(struct irq_domain *domain, unsigned int hwirq, bool lookup, struct pt_regs *regs)
{
	struct pt_regs *old_regs = set_irq_regs(regs);
	unsigned int irq = hwirq;
	int ret = 0;

	irq_enter();
	if (lookup)
		irq = irq_find_mapping(domain, hwirq);
	if (!irq || irq >= (unsigned int)nr_irqs) {
		ack_bad_irq(irq);
		ret = -EINVAL;
	} else {
		generic_handle_irq(irq);
	}
	irq_exit();
	set_irq_regs(old_regs);
	return ret;
}

irqreturn_t no_action(int cpl, void *dev_id) { return IRQ_NONE; }
EXPORT_SYMBOL_GPL(no_action);

static void warn_no_thread(unsigned int irq, struct irqaction *action)
{
	if (__atomic_fetch_or(&action->thread_flags, 1UL << IRQTF_WARNED, __ATOMIC_SEQ_CST) &
	    (1UL << IRQTF_WARNED))
		return;
	pr_warn("IRQ %d device %s returned IRQ_WAKE_THREAD but no thread function available.",
		irq, action->name);
}

/* The thread's exit handling cleans up for a thread that is going away. */
#ifndef PF_EXITING
#define PF_EXITING 0x00000004
#endif

void __irq_wake_thread(struct irq_desc *desc, struct irqaction *action)
{
	if (action->thread->flags & PF_EXITING)
		return;
	if (__atomic_fetch_or(&action->thread_flags, 1UL << IRQTF_RUNTHREAD, __ATOMIC_SEQ_CST) &
	    (1UL << IRQTF_RUNTHREAD))
		return;
	/*
	 * Without the descriptor lock, from the hard-interrupt path, while
	 * irq_wake_thread may set another action's bit under the lock on
	 * another CPU: the OR must be atomic or one of the bits is lost.
	 */
	__atomic_fetch_or(&desc->threads_oneshot, action->thread_mask, __ATOMIC_RELAXED);
	__atomic_fetch_add(&desc->threads_active.counter, 1, __ATOMIC_SEQ_CST);
	wake_up_process(action->thread);
}

irqreturn_t __handle_irq_event_percpu(struct irq_desc *desc, unsigned int *flags)
{
	irqreturn_t retval = IRQ_NONE;
	unsigned int irq = desc->irq_data.irq;
	static bool warned_enabled;

	for (struct irqaction *action = desc->action; action; action = action->next) {
		irqreturn_t res;

		trace_irq_handler_entry(irq, action);
		res = action->handler((int)irq, action->dev_id);
		trace_irq_handler_exit(irq, action, res);

		if (!arch_irqs_disabled_flags(arch_local_save_flags())) {
			if (!warned_enabled) {
				warned_enabled = true;
				WARN(1, "irq %u handler %pF enabled interrupts\n", irq, action->handler);
			}
			arch_local_irq_disable();
		}

		switch (res) {
		case IRQ_WAKE_THREAD:
			if (!action->thread_fn) {
				warn_no_thread(irq, action);
				break;
			}
			__irq_wake_thread(desc, action);
			fallthrough;
		case IRQ_HANDLED:
			*flags |= action->flags;
			break;
		default:
			break;
		}
		retval = (irqreturn_t)(retval | res);
	}
	return retval;
}

irqreturn_t handle_irq_event_percpu(struct irq_desc *desc)
{
	unsigned int flags = 0;
	irqreturn_t retval = __handle_irq_event_percpu(desc, &flags);

	add_interrupt_randomness((int)desc->irq_data.irq);
	if (!noirqdebug)
		note_interrupt(desc, retval);
	return retval;
}

irqreturn_t handle_irq_event(struct irq_desc *desc)
{
	irqreturn_t ret;

	desc->istate &= ~IRQS_PENDING;
	irqd_set_desc(desc, IRQD_IRQ_INPROGRESS);
	raw_spin_unlock(&desc->lock);

	ret = handle_irq_event_percpu(desc);

	raw_spin_lock(&desc->lock);
	irqd_clear_desc(desc, IRQD_IRQ_INPROGRESS);
	return ret;
}
