// SPDX-License-Identifier: GPL-2.0
/*
 * Clocksources on memory-mapped free-running counters. A down-counter is
 * read as its complement within the mask, so that it counts up.
 */
#include <clocksource/mmio.h>

#include <norva/errno.h>
#include <norva/init.h>
#include <norva/io.h>
#include <norva/kernel.h>
#include <norva/slab.h>

static struct clocksource_mmio *to_mmio_clksrc(struct clocksource *c)
{
	return container_of(c, struct clocksource_mmio, clksrc);
}

extern "C" {

u64 clocksource_mmio_readl_up(struct clocksource *c)
{
	return (u64)readl_relaxed(to_mmio_clksrc(c)->reg);
}

u64 clocksource_mmio_readl_down(struct clocksource *c)
{
	return ~(u64)readl_relaxed(to_mmio_clksrc(c)->reg) & c->mask;
}

u64 clocksource_mmio_readw_up(struct clocksource *c)
{
	return (u64)readw_relaxed(to_mmio_clksrc(c)->reg);
}

u64 clocksource_mmio_readw_down(struct clocksource *c)
{
	return ~(u64)readw_relaxed(to_mmio_clksrc(c)->reg) & c->mask;
}

int __init clocksource_mmio_init(void __iomem *base, const char *name, unsigned long hz,
				 int rating, unsigned int bits, u64 (*read)(struct clocksource *))
{
	struct clocksource_mmio *cs;

	if (bits > 64 || bits < 16)
		return -EINVAL;

	/* Never freed: clocksources registered here are never unregistered. */
	cs = (struct clocksource_mmio *)kzalloc(sizeof(*cs), GFP_KERNEL);
	if (!cs)
		return -ENOMEM;

	cs->reg = base;
	cs->clksrc.name = name;
	cs->clksrc.rating = rating;
	cs->clksrc.read = read;
	cs->clksrc.mask = CLOCKSOURCE_MASK(bits);
	cs->clksrc.flags = CS_FLAG_CONTINUOUS;

	return __clocksource_register_scale(&cs->clksrc, 1, (u32)hz);
}

} // extern "C"
