/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Free-running counters read with one load from a device register, counting
 * up or down, 16 or 32 bits wide, registered as clocksources.
 */
#ifndef _CLOCKSOURCE_MMIO_H
#define _CLOCKSOURCE_MMIO_H

#include <norva/clocksource.h>
#include <norva/compiler.h>
#include <norva/types.h>

/* A counter register and the clocksource that reads it. */
struct clocksource_mmio {
	void __iomem *reg;
	struct clocksource clksrc;
};

__BEGIN_DECLS
/* The four readers: 32- or 16-bit register, up-counter or down-counter read as up. */
u64 clocksource_mmio_readl_up(struct clocksource *c);
u64 clocksource_mmio_readl_down(struct clocksource *c);
u64 clocksource_mmio_readw_up(struct clocksource *c);
u64 clocksource_mmio_readw_down(struct clocksource *c);

/*
 * Registers the counter at base (bits wide, hz) under name with read:
 * 0, -EINVAL for bits outside 16..64, -ENOMEM, or the registration's error.
 */
[[nodiscard]] int clocksource_mmio_init(void __iomem *base, const char *name, unsigned long hz,
					int rating, unsigned int bits,
					u64 (*read)(struct clocksource *));
__END_DECLS

#endif /* _CLOCKSOURCE_MMIO_H */
