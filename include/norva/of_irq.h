/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Interrupts of device-tree nodes: a node's "interrupts" entries, read with
 * its controller's "#interrupt-cells" and mapped through the controller's
 * interrupt domain to Norva interrupt numbers.
 */
#ifndef _NORVA_OF_IRQ_H
#define _NORVA_OF_IRQ_H

#include <norva/compiler.h>
#include <norva/irqdomain.h>
#include <norva/of.h>

__BEGIN_DECLS

/* Fills out_irq with the index-th interrupt of dev: 0, or -EINVAL. */
int of_irq_parse_one(struct device_node *dev, int index, struct of_phandle_args *out_irq);
/*
 * The walk from the specifier in out_irq through "interrupt-map" of nexus
 * nodes to an interrupt controller; addr is the node's unit address ("reg")
 * or NULL. 0 with out_irq naming the controller's specifier, or an error.
 */
int of_irq_parse_raw(const __be32 *addr, struct of_phandle_args *out_irq);

/* The Norva number of the index-th interrupt of dev, mapped now; 0 when none. */
unsigned int irq_of_parse_and_map(struct device_node *dev, int index);

/* The interrupt that "interrupt-names" calls name: its number, or -EINVAL / -EPROBE_DEFER. */
/* The interrupt number of the index-th interrupt, -EPROBE_DEFER before its controller, or an error. */
int of_irq_get(struct device_node *dev, int index);

int of_irq_get_byname(struct device_node *dev, const char *name);

__END_DECLS

#endif /* _NORVA_OF_IRQ_H */
