// SPDX-License-Identifier: GPL-2.0
/* Trigger configuration and the distributor and CPU-interface defaults shared by the GIC drivers. */
#include <norva/errno.h>
#include <norva/irq.h>
#include <norva/printk.h>
#include <norva/spinlock.h>
#include <norva/bug.h>
#include <asm/io.h>
#include <norva/irqchip/arm-gic-common.h>
#include "irq-gic-common.h"

static DEFINE_RAW_SPINLOCK(irq_controller_lock);

static const struct gic_kvm_info *gic_kvm_info;

const struct gic_kvm_info *gic_get_kvm_info(void) { return gic_kvm_info; }

/* Registered once, by the first GIC's probe. */
void gic_set_kvm_info(const struct gic_kvm_info *info)
{
	BUG_ON(gic_kvm_info != nullptr);
	gic_kvm_info = info;
}

void gic_enable_quirks(u32 iidr, const struct gic_quirk *quirks, void *data)
{
	for (; quirks->desc; quirks++) {
		if (quirks->iidr != (quirks->mask & iidr))
			continue;
		if (quirks->init(data))
			pr_info("GIC: enabling workaround for %s\n", quirks->desc);
	}
}

int gic_configure_irq(unsigned int irq, unsigned int type, void __iomem *base, void (*sync_access)(void))
{
	u32 confmask = 0x2U << ((irq % 16) * 2);
	u32 confoff = (irq / 16) * 4;
	u32 val, oldval;
	int ret = 0;
	unsigned long flags;

	raw_spin_lock_irqsave(&irq_controller_lock, flags);
	val = oldval = readl_relaxed((char *)base + GIC_DIST_CONFIG + confoff);
	if (type & IRQ_TYPE_LEVEL_MASK)
		val &= ~confmask;
	else if (type & IRQ_TYPE_EDGE_BOTH)
		val |= confmask;
	if (val == oldval) {
		raw_spin_unlock_irqrestore(&irq_controller_lock, flags);
		return 0;
	}
	writel_relaxed(val, (char *)base + GIC_DIST_CONFIG + confoff);
	if (readl_relaxed((char *)base + GIC_DIST_CONFIG + confoff) != val) {
		if (WARN_ON(irq >= 32))
			ret = -EINVAL;
		else
			pr_warn("GIC: PPI%d is secure or misconfigured\n", irq - 16);
	}
	raw_spin_unlock_irqrestore(&irq_controller_lock, flags);
	if (sync_access)
		sync_access();
	return ret;
}

void gic_dist_config(void __iomem *base, int gic_irqs, void (*sync_access)(void))
{
	char *b = (char *)base;
	int i;

	for (i = 32; i < gic_irqs; i += 16)
		writel_relaxed(0, b + GIC_DIST_CONFIG + i / 4); /* level-triggered */
	for (i = 32; i < gic_irqs; i += 4)
		writel_relaxed(GICD_INT_DEF_PRI_X4, b + GIC_DIST_PRI + i);
	for (i = 32; i < gic_irqs; i += 32) {
		writel_relaxed(GICD_INT_EN_CLR_X32, b + GIC_DIST_ACTIVE_CLEAR + i / 8);
		writel_relaxed(GICD_INT_EN_CLR_X32, b + GIC_DIST_ENABLE_CLEAR + i / 8);
	}
	if (sync_access)
		sync_access();
}

void gic_cpu_config(void __iomem *base, void (*sync_access)(void))
{
	char *b = (char *)base;

	writel_relaxed(GICD_INT_ACTLR_CLR_X32, b + GIC_DIST_ACTIVE_CLEAR);
	writel_relaxed(GICD_INT_EN_CLR_PPI, b + GIC_DIST_ENABLE_CLEAR);
	writel_relaxed(GICD_INT_EN_SET_SGI, b + GIC_DIST_ENABLE_SET);
	for (int i = 0; i < 32; i += 4)
		writel_relaxed(GICD_INT_DEF_PRI_X4, b + GIC_DIST_PRI + i);
	if (sync_access)
		sync_access();
}
