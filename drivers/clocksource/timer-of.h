/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Device-tree timer set-up shared by the SoC timer drivers: a driver embeds
 * a timer_of, says which services it wants (registers, clock, interrupt)
 * and what to look up, and timer_of_init does them in that order; one
 * clean-up undoes them.
 */
#ifndef _DRIVERS_CLOCKSOURCE_TIMER_OF_H
#define _DRIVERS_CLOCKSOURCE_TIMER_OF_H

#include <norva/clockchips.h>
#include <norva/compiler.h>
#include <norva/interrupt.h>
#include <norva/of.h>
#include <norva/types.h>

/* timer_of.flags: the services wanted. */
#define TIMER_OF_BASE 0x1
#define TIMER_OF_CLOCK 0x2
#define TIMER_OF_IRQ 0x4

struct clk;

struct of_timer_irq {
	int irq;		/* out: the Norva number */
	int index;		/* in: entry of "interrupts" */
	int percpu;		/* in: a per-CPU interrupt */
	const char *name;	/* in: looked up in "interrupt-names" when set */
	unsigned long flags;	/* in: request flags; 0 means IRQ_REQ_TIMER */
	irq_handler_t handler;	/* in: the hard-interrupt handler */
};

struct of_timer_base {
	void __iomem *base;	/* out: the mapped registers */
	const char *name;	/* in: the region is reserved under it when set */
	int index;		/* in: entry of "reg" */
};

struct of_timer_clk {
	struct clk *clk;	/* out */
	const char *name;	/* in: looked up in "clock-names" when set */
	int index;		/* in: entry of "clocks" otherwise */
	unsigned long rate;	/* out: Hz */
	unsigned long period;	/* out: counter ticks per jiffy, rounded up */
};

struct timer_of {
	unsigned int flags;
	struct device_node *np;
	struct clock_event_device clkevt; /* its address is the interrupt cookie */
	struct of_timer_base of_base;
	struct of_timer_irq of_irq;
	struct of_timer_clk of_clk;
	void *private_data;
};

static inline struct timer_of *to_timer_of(struct clock_event_device *clkevt)
{
	return container_of(clkevt, struct timer_of, clkevt);
}

static inline void __iomem *timer_of_base(struct timer_of *to)
{
	return to->of_base.base;
}

static inline int timer_of_irq(struct timer_of *to)
{
	return to->of_irq.irq;
}

static inline unsigned long timer_of_rate(struct timer_of *to)
{
	return to->of_clk.rate;
}

static inline unsigned long timer_of_period(struct timer_of *to)
{
	return to->of_clk.period;
}

__BEGIN_DECLS
/* Does the services to->flags names for np: 0, -EINVAL (none named, or a step's), or a step's error. */
[[nodiscard]] int timer_of_init(struct device_node *np, struct timer_of *to);
/* Undoes a successful timer_of_init: interrupt, clock, registers. */
void timer_of_cleanup(struct timer_of *to);
__END_DECLS

#endif /* _DRIVERS_CLOCKSOURCE_TIMER_OF_H */
