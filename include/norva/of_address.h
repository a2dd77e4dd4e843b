/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Device-tree register addresses: a node's "reg" entries, translated
 * through every parent bus's "ranges" to CPU physical addresses, as
 * resources or mapped. Only the default bus kind (plain address and size
 * cells) is understood.
 */
#ifndef _NORVA_OF_ADDRESS_H
#define _NORVA_OF_ADDRESS_H

#include <norva/compiler.h>
#include <norva/ioport.h>
#include <norva/of.h>
#include <norva/types.h>

/* The result of a translation that fails. */
#define OF_BAD_ADDR ((u64)-1)

__BEGIN_DECLS

/* The address and size cell counts of np's bus (its parent's properties; 2 and 1 by default). */
int of_n_addr_cells(struct device_node *np);
int of_n_size_cells(struct device_node *np);

/*
 * The index-th "reg" entry of dev (bus-relative cells), with its size and
 * IORESOURCE_MEM in *size and *flags when given; NULL when absent.
 */
const __be32 *of_get_address(struct device_node *dev, int index, u64 *size, unsigned int *flags);

/* The CPU physical address of the bus address in_addr of dev; OF_BAD_ADDR when untranslatable. */
u64 of_translate_address(struct device_node *dev, const __be32 *in_addr);

/* Fills r with the index-th register range of dev: 0, or -EINVAL. */
int of_address_to_resource(struct device_node *dev, int index, struct resource *r);

/* Maps the index-th register range of np; NULL when absent or not mappable. */
void __iomem *of_iomap(struct device_node *np, int index);

/*
 * Reserves the index-th register range of np under name and maps it: an
 * error pointer, -EINVAL without such an entry, -EBUSY when reserved,
 * -ENOMEM when not mappable.
 */
void __iomem *of_io_request_and_map(struct device_node *np, int index, const char *name);

__END_DECLS

#endif /* _NORVA_OF_ADDRESS_H */
