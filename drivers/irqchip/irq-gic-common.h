/* SPDX-License-Identifier: GPL-2.0 */
/* Helpers shared by the GIC drivers: trigger configuration and register defaults. */
#ifndef _DRIVERS_IRQCHIP_IRQ_GIC_COMMON_H
#define _DRIVERS_IRQCHIP_IRQ_GIC_COMMON_H

#include <norva/compiler.h>
#include <norva/types.h>

#define GIC_DIST_CTRL 0x000
#define GIC_DIST_CTR 0x004
#define GIC_DIST_ENABLE_SET 0x100
#define GIC_DIST_ENABLE_CLEAR 0x180
#define GIC_DIST_PENDING_SET 0x200
#define GIC_DIST_PENDING_CLEAR 0x280
#define GIC_DIST_ACTIVE_SET 0x300
#define GIC_DIST_ACTIVE_CLEAR 0x380
#define GIC_DIST_PRI 0x400
#define GIC_DIST_TARGET 0x800
#define GIC_DIST_CONFIG 0xc00
#define GIC_DIST_SOFTINT 0xf00

#define GIC_CPU_CTRL 0x00
#define GIC_CPU_PRIMASK 0x04
#define GIC_CPU_INTACK 0x0c
#define GIC_CPU_EOI 0x10
#define GIC_CPU_ACTIVEPRIO 0xd0
#define GIC_CPU_IDENT 0xfc
#define GIC_CPU_DEACTIVATE 0x1000

#define GICC_ENABLE 0x1
#define GICC_INT_PRI_THRESHOLD 0xf0
#define GIC_CPU_CTRL_EOImodeNS (1 << 9)
#define GICC_DIS_BYPASS_MASK 0x1e0
#define GICC_IAR_INT_ID_MASK 0x3ff
#define GICC_INT_SPURIOUS 1023
#define GICD_ENABLE 0x1
#define GICD_DISABLE 0x0
#define GICD_INT_DEF_PRI 0xa0
#define GICD_INT_DEF_PRI_X4 0xa0a0a0a0U
#define GICD_INT_EN_CLR_X32 0xffffffffU
#define GICD_INT_EN_SET_SGI 0x0000ffffU
#define GICD_INT_EN_CLR_PPI 0xffff0000U
#define GICD_INT_ACTLR_CLR_X32 0xffffffffU

struct gic_quirk {
	const char *desc;
	bool (*init)(void *data);
	u32 iidr;
	u32 mask;
};

__BEGIN_DECLS
int gic_configure_irq(unsigned int irq, unsigned int type, void __iomem *base, void (*sync_access)(void));
void gic_dist_config(void __iomem *base, int gic_irqs, void (*sync_access)(void));
void gic_cpu_config(void __iomem *base, void (*sync_access)(void));
void gic_enable_quirks(u32 iidr, const struct gic_quirk *quirks, void *data);
__END_DECLS

#endif
