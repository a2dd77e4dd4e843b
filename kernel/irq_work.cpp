// SPDX-License-Identifier: GPL-2.0
/*
 * Deferred hard-interrupt work. Queueing claims an item with one
 * compare-and-exchange and pushes it on a per-CPU lock-free list; the
 * owning CPU takes the whole list in its self-interrupt or its tick and runs
 * the callbacks with interrupts disabled. An item may be claimed again while
 * its callback runs, and then runs once more.
 */
#include <norva/bug.h>
#include <norva/cpumask.h>
#include <norva/export.h>
#include <norva/irq_work.h>
#include <norva/percpu.h>
#include <norva/preempt.h>
#include <norva/sched.h>
#include <norva/tick.h>
#include <asm/barrier.h>
#include <asm/irq_work.h>
#include <asm/irqflags.h>
#include <asm/smp.h>

static DEFINE_PER_CPU(struct llist_head, raised_list);
static DEFINE_PER_CPU(struct llist_head, lazy_list);

static bool tick_stopped(void)
{
	return tick_nohz_tick_stopped();
}

/* Claims the item for queueing: false when somebody else has it pending. */
static bool irq_work_claim(struct irq_work *work)
{
	unsigned long flags = READ_ONCE(work->flags) & ~IRQ_WORK_FLAG_PENDING;

	for (;;) {
		unsigned long found = flags;

		if (__atomic_compare_exchange_n(&work->flags, &found, flags | IRQ_WORK_FLAG_CLAIMED, false,
						__ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST))
			return true;
		if (found & IRQ_WORK_FLAG_PENDING)
			return false;
		flags = found;
		cpu_relax();
	}
}

/* Lists a claimed item on this CPU and raises the self-interrupt when needed. */
static void __irq_work_queue_local(struct irq_work *work)
{
	if (work->flags & IRQ_WORK_FLAG_LAZY) {
		if (llist_add(&work->llnode, this_cpu_ptr(&lazy_list)) && tick_stopped())
			arch_irq_work_raise();
	} else {
		if (llist_add(&work->llnode, this_cpu_ptr(&raised_list)))
			arch_irq_work_raise();
	}
}

extern "C" {

bool irq_work_queue(struct irq_work *work)
{
	if (!irq_work_claim(work))
		return false;
	preempt_disable();
	__irq_work_queue_local(work);
	preempt_enable();
	return true;
}
EXPORT_SYMBOL_GPL(irq_work_queue);

bool irq_work_queue_on(struct irq_work *work, int cpu)
{
	WARN_ON_ONCE(!cpu_online(cpu));
	if (!irq_work_claim(work))
		return false;

	preempt_disable();
	if (cpu != smp_processor_id()) {
		WARN_ON_ONCE(in_nmi());
		/* A remote item runs from the function-call interrupt, lazy or not. */
		if (llist_add(&work->llnode, &per_cpu(raised_list, cpu)))
			arch_send_call_function_single_ipi(cpu);
	} else {
		__irq_work_queue_local(work);
	}
	preempt_enable();
	return true;
}
EXPORT_SYMBOL_GPL(irq_work_queue_on);

bool irq_work_needs_cpu(void)
{
	struct llist_head *raised = this_cpu_ptr(&raised_list);
	struct llist_head *lazy = this_cpu_ptr(&lazy_list);

	if ((llist_empty(raised) || arch_irq_work_has_interrupt()) && llist_empty(lazy))
		return false;
	/* An offline CPU must not keep work that nobody will run. */
	WARN_ON_ONCE(!cpu_online(smp_processor_id()));
	return true;
}

}

/* Runs a taken list, newest first; interrupts are disabled. */
static void irq_work_run_list(struct llist_head *list)
{
	struct llist_node *llnode;

	BUG_ON(!arch_irqs_disabled_flags(arch_local_save_flags()));
	if (llist_empty(list))
		return;

	llnode = llist_del_all(list);
	while (llnode) {
		struct irq_work *work = llist_entry(llnode, struct irq_work, llnode);
		unsigned long flags;

		llnode = llist_next(llnode);
		/* From here the item may be claimed and queued again, even elsewhere. */
		flags = READ_ONCE(work->flags) & ~IRQ_WORK_FLAG_PENDING;
		__atomic_exchange_n(&work->flags, flags, __ATOMIC_SEQ_CST);
		work->func(work);
		/* Clear BUSY unless the item was claimed again meanwhile. */
		unsigned long expected = flags;
		__atomic_compare_exchange_n(&work->flags, &expected, flags & ~IRQ_WORK_FLAG_BUSY, false,
					    __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
	}
}

extern "C" {

void irq_work_run(void)
{
	irq_work_run_list(this_cpu_ptr(&raised_list));
	irq_work_run_list(this_cpu_ptr(&lazy_list));
}
EXPORT_SYMBOL_GPL(irq_work_run);

void irq_work_tick(void)
{
	struct llist_head *raised = this_cpu_ptr(&raised_list);

	if (!llist_empty(raised) && !arch_irq_work_has_interrupt())
		irq_work_run_list(raised);
	irq_work_run_list(this_cpu_ptr(&lazy_list));
}

void irq_work_sync(struct irq_work *work)
{
	WARN_ON_ONCE(arch_irqs_disabled_flags(arch_local_save_flags()));
	while (__atomic_load_n(&work->flags, __ATOMIC_SEQ_CST) & IRQ_WORK_FLAG_BUSY)
		cpu_relax();
}
EXPORT_SYMBOL_GPL(irq_work_sync);

}
