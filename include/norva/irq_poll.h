/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Interrupt polling: a driver's interrupt handler masks its device and
 * schedules its irq_poll; the IRQ_POLL softirq then calls the poll function
 * with the instance's weight, round robin among the CPU's scheduled
 * instances, until the budget of irq_poll_budget completions or one tick is
 * used. A poll that handles fewer than weight completions calls
 * irq_poll_complete and unmasks its device.
 *
 * The IRQ_POLL_F_SCHED bit is the ownership token: only its holder queues,
 * polls or completes the instance.
 */
#ifndef _NORVA_IRQ_POLL_H
#define _NORVA_IRQ_POLL_H

#include <norva/compiler.h>
#include <norva/types.h>

struct irq_poll;
typedef int(irq_poll_fn)(struct irq_poll *, int);

struct irq_poll {
	struct list_head list; /* in the CPU's list of scheduled instances */
	unsigned long state;   /* IRQ_POLL_F_* bits */
	int weight;
	irq_poll_fn *poll;
};

enum {
	IRQ_POLL_F_SCHED = 0,   /* scheduled or owned by a poller */
	IRQ_POLL_F_DISABLE = 1, /* being disabled */
};

__BEGIN_DECLS
/* Completions per softirq run over all instances of a CPU. */
extern int irq_poll_budget;

void irq_poll_init(struct irq_poll *iop, int weight, irq_poll_fn *poll_fn);
/* Queues iop on this CPU unless it is scheduled already or being disabled. */
void irq_poll_sched(struct irq_poll *iop);
/* Takes iop off its list; called by its poll function when drained. */
void irq_poll_complete(struct irq_poll *iop);
/* Waits (sleeping 1 ms at a time) until iop is idle and keeps it held. May sleep. */
void irq_poll_disable(struct irq_poll *iop);
/* Releases a held instance; BUG when it is not held. */
void irq_poll_enable(struct irq_poll *iop);

/* The subsys-level initcall: the per-CPU lists and the softirq handler. */
int irq_poll_setup(void);
/* The CPU-hotplug tear-down: moves a dead CPU's instances to this CPU. */
int irq_poll_cpu_dead(unsigned int cpu);
__END_DECLS

#endif /* _NORVA_IRQ_POLL_H */
