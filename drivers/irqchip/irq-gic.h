/* SPDX-License-Identifier: GPL-2.0 */
/* The GIC v1/v2 driver's state and entry points. */
#ifndef _DRIVERS_IRQCHIP_IRQ_GIC_H
#define _DRIVERS_IRQCHIP_IRQ_GIC_H

#include <norva/compiler.h>
#include <norva/irq.h>
#include <norva/percpu.h>

struct irq_domain;
struct irq_fwspec;
struct device_node;
struct pt_regs;

/* A register base: one address for all CPUs, or each CPU's own copy. */
union gic_base {
	void __iomem *common_base;
	void __iomem *__percpu *percpu_base;
};

struct gic_chip_data {
	struct irq_chip chip;
	union gic_base dist_base;
	union gic_base cpu_base;
	void __iomem *raw_dist_base;
	void __iomem *raw_cpu_base;
	u32 percpu_offset;
	struct irq_domain *domain;
	unsigned int gic_irqs;
	void __iomem *(*get_base)(union gic_base *);
	/* The distributor over a cluster power-down, counted from interrupt 0. */
	u32 saved_spi_enable[32];
	u32 saved_spi_active[32];
	u32 saved_spi_conf[64];
	u32 saved_spi_target[255];
	/* Each CPU's banked words over its power-down. */
	u32 __percpu *saved_ppi_enable;
	u32 __percpu *saved_ppi_active;
	u32 __percpu *saved_ppi_conf; /* 2 words */
};

__BEGIN_DECLS
void gic_init(unsigned int gic_nr, int irq_start, void __iomem *dist_base, void __iomem *cpu_base);
int gic_of_init(struct device_node *node, struct device_node *parent);
void gic_cascade_irq(unsigned int gic_nr, unsigned int irq);
int gic_cpu_if_down(unsigned int gic_nr);
int gic_starting_cpu(unsigned int cpu);
void gic_dist_save(struct gic_chip_data *gic);
void gic_dist_restore(struct gic_chip_data *gic);
void gic_cpu_save(struct gic_chip_data *gic);
void gic_cpu_restore(struct gic_chip_data *gic);
void gic_handle_irq(struct pt_regs *regs);
void gic_raise_softirq(const struct cpumask *mask, unsigned int irq);
int gic_irq_domain_translate(struct irq_domain *d, struct irq_fwspec *fwspec, unsigned long *hwirq,
			     unsigned int *type);
struct irq_domain *gic_get_domain(void);
struct gic_chip_data *gic_get_chip_data(void);
__END_DECLS

#endif
