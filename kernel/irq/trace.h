/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The interrupt trace points. There is no tracing subsystem to record them
 * yet, so they compile to nothing; the call sites are where the events go.
 */
#ifndef _KERNEL_IRQ_TRACE_H
#define _KERNEL_IRQ_TRACE_H

struct irqaction;

static inline void trace_irq_handler_entry(unsigned int irq, struct irqaction *action) {}
static inline void trace_irq_handler_exit(unsigned int irq, struct irqaction *action, int ret) {}
static inline void trace_softirq_entry(unsigned int vec_nr) {}
static inline void trace_softirq_exit(unsigned int vec_nr) {}
static inline void trace_softirq_raise(unsigned int vec_nr) {}

#endif
