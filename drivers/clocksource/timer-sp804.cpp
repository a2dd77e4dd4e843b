// SPDX-License-Identifier: GPL-2.0
/*
 * The SP804 dual timer (two 32-bit down-counters in one 4 KiB block) and
 * the Integrator/CP timer cells: one timer free-runs as clocksource (and,
 * for the SP804, scheduler clock), another is the global clock-event device.
 */
#define pr_fmt(fmt) fmt

#include <clocksource/mmio.h>
#include <clocksource/timer-probe.h>

#include <norva/clk.h>
#include <norva/clockchips.h>
#include <norva/cpumask.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/init.h>
#include <norva/interrupt.h>
#include <norva/io.h>
#include <norva/jiffies.h>
#include <norva/kernel.h>
#include <norva/of.h>
#include <norva/of_address.h>
#include <norva/of_irq.h>
#include <norva/printk.h>
#include <norva/sched_clock.h>

/* Registers of one timer; the second SP804 timer is at +0x20. */
#define TIMER_LOAD 0x00
#define TIMER_VALUE 0x04
#define TIMER_CTRL 0x08
#define TIMER_CTRL_ONESHOT (1 << 0)
#define TIMER_CTRL_32BIT (1 << 1)
#define TIMER_CTRL_DIV1 (0 << 2)
#define TIMER_CTRL_IE (1 << 5)
#define TIMER_CTRL_PERIODIC (1 << 6)
#define TIMER_CTRL_ENABLE (1 << 7)
#define TIMER_INTCLR 0x0c
#define TIMER_RIS 0x10
#define TIMER_MIS 0x14
#define TIMER_BGLOAD 0x18
#define TIMER_2_BASE 0x20

static void __iomem *sched_clock_base;
static void __iomem *clkevt_base;
static unsigned long clkevt_reload;
static bool sp804_initialised;
static unsigned int integrator_cp_init_count;

static inline void __iomem *reg(void __iomem *base, unsigned int off)
{
	return (char __iomem *)base + off;
}

static u64 sp804_read(void)
{
	return ~readl_relaxed(reg(sched_clock_base, TIMER_VALUE));
}

/* Prepares and enables clk and returns its rate, or undoes, puts it and returns the error. */
static long __init sp804_get_clock_rate(struct clk *clk)
{
	long rate;
	int err;

	err = clk_prepare(clk);
	if (err) {
		pr_err("sp804: clock failed to prepare: %d\n", err);
		clk_put(clk);
		return err;
	}
	err = clk_enable(clk);
	if (err) {
		pr_err("sp804: clock failed to enable: %d\n", err);
		clk_unprepare(clk);
		clk_put(clk);
		return err;
	}
	rate = (long)clk_get_rate(clk);
	/* A clock without a rate would divide by zero in the registrations. */
	if (rate <= 0) {
		pr_err("sp804: clock failed to get rate: %ld\n", rate);
		clk_disable(clk);
		clk_unprepare(clk);
		clk_put(clk);
		return rate ? rate : -EINVAL;
	}
	return rate;
}

extern "C" int __init __sp804_clocksource_and_sched_clock_init(void __iomem *base, const char *name,
							      struct clk *clk, int use_sched_clock)
{
	long rate;

	if (!clk) {
		clk = clk_get_sys("sp804", name);
		if (IS_ERR(clk)) {
			pr_err("sp804: clock not found: %d\n", (int)PTR_ERR(clk));
			return (int)PTR_ERR(clk);
		}
	}

	rate = sp804_get_clock_rate(clk);
	if (rate < 0)
		return -EINVAL;

	/* Free-running, periodic over the full 32 bits. */
	writel(0, reg(base, TIMER_CTRL));
	writel(0xffffffff, reg(base, TIMER_LOAD));
	writel(0xffffffff, reg(base, TIMER_VALUE));
	writel(TIMER_CTRL_32BIT | TIMER_CTRL_ENABLE | TIMER_CTRL_PERIODIC, reg(base, TIMER_CTRL));

	int err = clocksource_mmio_init(reg(base, TIMER_VALUE), name, (unsigned long)rate, 200, 32,
					clocksource_mmio_readl_down);
	if (err)
		return err;

	if (use_sched_clock) {
		sched_clock_base = base;
		sched_clock_register(sp804_read, 32, (unsigned long)rate);
	}
	return 0;
}

/* ---- The clock-event timer ---- */

static irqreturn_t sp804_timer_interrupt(int irq, void *dev_id)
{
	struct clock_event_device *evt = (struct clock_event_device *)dev_id;

	/* Any write clears the interrupt. */
	writel(1, reg(clkevt_base, TIMER_INTCLR));
	evt->event_handler(evt);
	return IRQ_HANDLED;
}

static inline void timer_shutdown(struct clock_event_device *evt)
{
	writel(0, reg(clkevt_base, TIMER_CTRL));
}

static int sp804_shutdown(struct clock_event_device *evt)
{
	timer_shutdown(evt);
	return 0;
}

static int sp804_set_periodic(struct clock_event_device *evt)
{
	unsigned long ctrl = TIMER_CTRL_32BIT | TIMER_CTRL_IE | TIMER_CTRL_PERIODIC | TIMER_CTRL_ENABLE;

	timer_shutdown(evt);
	writel(clkevt_reload, reg(clkevt_base, TIMER_LOAD));
	writel(ctrl, reg(clkevt_base, TIMER_CTRL));
	return 0;
}

static int sp804_set_next_event(unsigned long next, struct clock_event_device *evt)
{
	unsigned long ctrl = TIMER_CTRL_32BIT | TIMER_CTRL_IE | TIMER_CTRL_ONESHOT | TIMER_CTRL_ENABLE;

	writel(next, reg(clkevt_base, TIMER_LOAD));
	writel(ctrl, reg(clkevt_base, TIMER_CTRL));
	return 0;
}

static struct clock_event_device sp804_clockevent = {
	.set_next_event = sp804_set_next_event,
	.features = CLOCK_EVT_CAP_PERIODIC | CLOCK_EVT_CAP_ONESHOT | CLOCK_EVT_CAP_DYNIRQ,
	.set_state_periodic = sp804_set_periodic,
	.set_state_oneshot = sp804_shutdown,
	.set_state_shutdown = sp804_shutdown,
	.tick_resume = sp804_shutdown,
	.rating = 300,
};

static struct irqaction sp804_timer_irq = {
	.handler = sp804_timer_interrupt,
	.dev_id = &sp804_clockevent,
	.flags = IRQ_REQ_TIMER | IRQ_REQ_IRQPOLL,
	.name = "timer",
};

extern "C" int __init __sp804_clockevents_init(void __iomem *base, unsigned int irq, struct clk *clk,
					       const char *name)
{
	struct clock_event_device *evt = &sp804_clockevent;
	long rate;

	if (!clk) {
		clk = clk_get_sys("sp804", name);
		if (IS_ERR(clk)) {
			pr_err("sp804: %s clock not found: %d\n", name, (int)PTR_ERR(clk));
			return (int)PTR_ERR(clk);
		}
	}

	rate = sp804_get_clock_rate(clk);
	if (rate < 0)
		return -EINVAL;

	clkevt_base = base;
	clkevt_reload = DIV_ROUND_CLOSEST((unsigned long)rate, HZ);
	evt->name = name;
	evt->irq = (int)irq;
	evt->cpumask = cpu_possible_mask;

	writel(0, reg(base, TIMER_CTRL));

	int err = setup_irq(irq, &sp804_timer_irq);
	if (err)
		return err;
	clockevents_config_and_register(evt, (u32)rate, 0xf, 0xffffffff);
	return 0;
}

/* ---- Device-tree entries ---- */

static int __init sp804_of_init(struct device_node *np)
{
	void __iomem *base;
	int irq, ret = -EINVAL;
	u32 irq_num = 0;
	struct clk *clk1, *clk2;
	const char *name = (const char *)of_get_property(np, "compatible", nullptr);

	if (sp804_initialised) {
		pr_debug("%pOF: skipping further SP804 timer device\n", np);
		return 0;
	}

	base = of_iomap(np, 0);
	if (!base)
		return -ENXIO;

	/* Both timers off until set up. */
	writel(0, reg(base, TIMER_CTRL));
	writel(0, reg(base, TIMER_2_BASE + TIMER_CTRL));

	clk1 = of_clk_get(np, 0);
	if (IS_ERR(clk1))
		clk1 = nullptr;

	/* With three clocks, the second belongs to the second timer. */
	if (of_clk_get_parent_count(np) == 3) {
		clk2 = of_clk_get(np, 1);
		if (IS_ERR(clk2)) {
			pr_err("sp804: %s clock not found: %d\n", np->name, (int)PTR_ERR(clk2));
			clk2 = nullptr;
		}
	} else {
		clk2 = clk1;
	}

	irq = (int)irq_of_parse_and_map(np, 0);
	if (irq <= 0)
		goto err;

	of_property_read_u32(np, "arm,sp804-has-irq", &irq_num);
	if (irq_num == 2) {
		ret = __sp804_clockevents_init(reg(base, TIMER_2_BASE), (unsigned int)irq, clk2, name);
		if (ret)
			goto err;
		ret = __sp804_clocksource_and_sched_clock_init(base, name, clk1, 1);
		if (ret)
			goto err;
	} else {
		ret = __sp804_clockevents_init(base, (unsigned int)irq, clk1, name);
		if (ret)
			goto err;
		ret = __sp804_clocksource_and_sched_clock_init(reg(base, TIMER_2_BASE), name, clk2, 1);
		if (ret)
			goto err;
	}
	sp804_initialised = true;
	return 0;
err:
	iounmap(base);
	return ret;
}
TIMER_OF_DECLARE(sp804, "arm,sp804", sp804_of_init);

static int __init integrator_cp_of_init(struct device_node *np)
{
	void __iomem *base;
	int irq, ret;
	const char *name = (const char *)of_get_property(np, "compatible", nullptr);
	struct clk *clk;

	base = of_iomap(np, 0);
	if (!base) {
		pr_err("Failed to iomap\n");
		return -ENXIO;
	}

	clk = of_clk_get(np, 0);
	if (IS_ERR(clk)) {
		pr_err("Failed to get clock\n");
		iounmap(base);
		return (int)PTR_ERR(clk);
	}

	/* Ensure timer is disabled */
	writel(0, reg(base, TIMER_CTRL));

	if (integrator_cp_init_count >= 2 || !of_device_is_available(np)) {
		ret = -EINVAL;
		goto err;
	}

	if (!integrator_cp_init_count) {
		ret = __sp804_clocksource_and_sched_clock_init(base, name, clk, 0);
		if (ret)
			goto err;
	} else {
		irq = (int)irq_of_parse_and_map(np, 0);
		if (irq <= 0) {
			ret = -EINVAL;
			goto err;
		}
		ret = __sp804_clockevents_init(base, (unsigned int)irq, clk, name);
		if (ret)
			goto err;
	}

	integrator_cp_init_count++;
	return 0;
err:
	iounmap(base);
	return ret;
}
TIMER_OF_DECLARE(intcp, "arm,integrator-cp-timer", integrator_cp_of_init);
