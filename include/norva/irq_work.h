/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Deferred hard-interrupt work: a callback that any context (even one that
 * may take no lock) queues without locks, to run soon in hard-interrupt
 * context on a chosen CPU: at once through the self-interrupt when the
 * architecture has one, else from the next tick. Lazy items wait for the
 * tick unless it is stopped.
 *
 *   static struct irq_work w = IRQ_WORK_INIT(my_func);
 *   irq_work_queue(&w);      true when queued, false when already pending
 *   irq_work_sync(&w);       waits until the callback is no longer running
 */
#ifndef _NORVA_IRQ_WORK_H
#define _NORVA_IRQ_WORK_H

#include <norva/compiler.h>
#include <norva/llist.h>
#include <norva/types.h>

#define IRQ_WORK_FLAG_PENDING 0x1UL
#define IRQ_WORK_FLAG_BUSY 0x2UL
#define IRQ_WORK_FLAG_CLAIMED (IRQ_WORK_FLAG_PENDING | IRQ_WORK_FLAG_BUSY)
#define IRQ_WORK_FLAG_LAZY 0x4UL

struct irq_work {
	unsigned long flags;
	struct llist_node llnode;
	void (*func)(struct irq_work *);
};

#define IRQ_WORK_INIT(fn) { 0, { NULL }, (fn) }

static inline void init_irq_work(struct irq_work *work, void (*func)(struct irq_work *))
{
	work->flags = 0;
	work->llnode.next = NULL;
	work->func = func;
}

__BEGIN_DECLS

bool irq_work_queue(struct irq_work *work);
bool irq_work_queue_on(struct irq_work *work, int cpu);
void irq_work_run(void);
void irq_work_tick(void);
void irq_work_sync(struct irq_work *work);
bool irq_work_needs_cpu(void);

/* The architecture's self-interrupt; a do-nothing default exists. */
void arch_irq_work_raise(void);

__END_DECLS

#endif
