/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Interrupt-controller drivers: the link-time match table of device-tree
 * compatibles and the helpers of chained (demultiplexing) flow handlers.
 */
#ifndef _NORVA_IRQCHIP_H
#define _NORVA_IRQCHIP_H

#include <norva/compiler.h>
#include <norva/irq.h>
#include <norva/irqdesc.h>
#include <norva/mod_devicetable.h>

struct device_node;

/* A controller's init function: its node and its parent's (or none). */
typedef int (*of_irq_init_cb_t)(struct device_node *node, struct device_node *parent);

/*
 * Adds a row to the irqchip match table.
 *
 *   IRQCHIP_DECLARE(gic_400, "arm,gic-400", gic_of_init);
 */
#define IRQCHIP_DECLARE(name, compat, fn)                                                       \
	static const struct of_device_id __of_table_##name __used __section("__irqchip_of_table") \
		__aligned(__alignof__(struct of_device_id)) = {"", "", compat, (const void *)(of_irq_init_cb_t)fn}

__BEGIN_DECLS
extern const struct of_device_id __irqchip_of_table[];
void irqchip_init(void);
/* Initialises the matching interrupt controllers of the device tree, parents first. */
void of_irq_init(const struct of_device_id *matches);
__END_DECLS

/* Entry and exit of a chained flow handler on its parent chip. */
static inline void chained_irq_enter(struct irq_chip *chip, struct irq_desc *desc)
{
	if (chip->irq_eoi)
		return;
	if (chip->irq_mask_ack) {
		chip->irq_mask_ack(&desc->irq_data);
	} else {
		chip->irq_mask(&desc->irq_data);
		if (chip->irq_ack)
			chip->irq_ack(&desc->irq_data);
	}
}

static inline void chained_irq_exit(struct irq_chip *chip, struct irq_desc *desc)
{
	if (chip->irq_eoi)
		chip->irq_eoi(&desc->irq_data);
	else
		chip->irq_unmask(&desc->irq_data);
}

#endif
