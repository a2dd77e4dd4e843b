// SPDX-License-Identifier: GPL-2.0
/*
 * Interrupt polling: the per-CPU lists of scheduled instances and the
 * IRQ_POLL softirq that polls them within a budget and a time limit.
 */
#include <norva/bitops.h>
#include <norva/bug.h>
#include <norva/delay.h>
#include <norva/export.h>
#include <norva/init.h>
#include <norva/interrupt.h>
#include <norva/irq_poll.h>
#include <norva/irqflags.h>
#include <norva/jiffies.h>
#include <norva/list.h>
#include <norva/percpu.h>

static DEFINE_PER_CPU(struct list_head, blk_cpu_iopoll);

extern "C" {

int irq_poll_budget = 256;

void irq_poll_sched(struct irq_poll *iop)
{
	unsigned long flags;

	if (test_bit(IRQ_POLL_F_DISABLE, &iop->state))
		return;
	if (test_and_set_bit(IRQ_POLL_F_SCHED, &iop->state))
		return;

	local_irq_save(flags);
	list_add_tail(&iop->list, this_cpu_ptr(&blk_cpu_iopoll));
	raise_softirq_irqoff(IRQ_POLL_SOFTIRQ);
	local_irq_restore(flags);
}
EXPORT_SYMBOL(irq_poll_sched);

} /* extern "C" */

/* With interrupts off: takes iop off its list and gives up the token. */
static void __irq_poll_complete(struct irq_poll *iop)
{
	list_del(&iop->list);
	smp_mb__before_atomic();
	clear_bit_unlock(IRQ_POLL_F_SCHED, &iop->state);
}

extern "C" {

void irq_poll_complete(struct irq_poll *iop)
{
	unsigned long flags;

	local_irq_save(flags);
	__irq_poll_complete(iop);
	local_irq_restore(flags);
}
EXPORT_SYMBOL(irq_poll_complete);

} /* extern "C" */

static void irq_poll_softirq(struct softirq_action *h)
{
	struct list_head *list = this_cpu_ptr(&blk_cpu_iopoll);
	int rearm = 0, budget = irq_poll_budget;
	unsigned long start_time = jiffies;

	local_irq_disable();

	while (!list_empty(list)) {
		struct irq_poll *iop;
		int work, weight;

		/* out of budget or past a tick: leave the rest for the next run */
		if (budget <= 0 || time_after(jiffies, start_time)) {
			rearm = 1;
			break;
		}

		local_irq_enable();

		/*
		 * Interrupt handlers only append to the tail and only poll
		 * functions remove the head, so the head is stable here.
		 */
		iop = list_entry(list->next, struct irq_poll, list);

		weight = iop->weight;
		work = 0;
		if (test_bit(IRQ_POLL_F_SCHED, &iop->state))
			work = iop->poll(iop, weight);

		budget -= work;

		local_irq_disable();

		/*
		 * A poll that used its whole weight leaves the instance to us:
		 * hand it to a disabler waiting for it, or rotate it to the tail.
		 * Below the weight the poll function completed it itself.
		 */
		if (work >= weight) {
			if (test_bit(IRQ_POLL_F_DISABLE, &iop->state))
				__irq_poll_complete(iop);
			else
				list_move_tail(&iop->list, list);
		}
	}

	if (rearm)
		__raise_softirq_irqoff(IRQ_POLL_SOFTIRQ);

	local_irq_enable();
}

extern "C" {

void irq_poll_disable(struct irq_poll *iop)
{
	set_bit(IRQ_POLL_F_DISABLE, &iop->state);
	while (test_and_set_bit(IRQ_POLL_F_SCHED, &iop->state))
		msleep(1);
	clear_bit(IRQ_POLL_F_DISABLE, &iop->state);
}
EXPORT_SYMBOL(irq_poll_disable);

void irq_poll_enable(struct irq_poll *iop)
{
	BUG_ON(!test_bit(IRQ_POLL_F_SCHED, &iop->state));
	smp_mb__before_atomic();
	clear_bit_unlock(IRQ_POLL_F_SCHED, &iop->state);
}
EXPORT_SYMBOL(irq_poll_enable);

void irq_poll_init(struct irq_poll *iop, int weight, irq_poll_fn *poll_fn)
{
	iop->state = 0;
	INIT_LIST_HEAD(&iop->list);
	iop->weight = weight;
	iop->poll = poll_fn;
}
EXPORT_SYMBOL(irq_poll_init);

/* Runs on a surviving CPU after cpu has gone: its instances are polled here. */
int irq_poll_cpu_dead(unsigned int cpu)
{
	local_irq_disable();
	list_splice_tail_init(&per_cpu(blk_cpu_iopoll, cpu), this_cpu_ptr(&blk_cpu_iopoll));
	__raise_softirq_irqoff(IRQ_POLL_SOFTIRQ);
	local_irq_enable();
	return 0;
}

/*
 * The tear-down irq_poll_cpu_dead is registered with the CPU-hotplug state
 * machine once that exists; until then no CPU goes offline.
 */
__init int irq_poll_setup(void)
{
	unsigned int i;

	for_each_possible_cpu(i)
		INIT_LIST_HEAD(&per_cpu(blk_cpu_iopoll, i));

	open_softirq(IRQ_POLL_SOFTIRQ, irq_poll_softirq);
	return 0;
}
subsys_initcall(irq_poll_setup);

} /* extern "C" */
