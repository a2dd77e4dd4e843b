/* SPDX-License-Identifier: GPL-2.0 */
/*
 * PCI devices, the least of them: a device's resources (its BARs first)
 * and the accessors of their ranges. The PCI core's own fields join these.
 */
#ifndef _NORVA_PCI_H
#define _NORVA_PCI_H

#include <norva/compiler.h>
#include <norva/ioport.h>
#include <norva/types.h>

#define PCI_STD_NUM_BARS 6
#define PCI_ROM_RESOURCE 6
#define DEVICE_COUNT_RESOURCE 7 /* the BARs and the expansion ROM */

struct pci_dev {
	struct resource resource[DEVICE_COUNT_RESOURCE];
};

#define pci_resource_start(dev, bar) ((dev)->resource[(bar)].start)
#define pci_resource_end(dev, bar) ((dev)->resource[(bar)].end)
#define pci_resource_flags(dev, bar) ((dev)->resource[(bar)].flags)
/* 0 for an unset resource (start and end both 0). */
#define pci_resource_len(dev, bar)                                            \
	((pci_resource_start((dev), (bar)) == 0 && pci_resource_end((dev), (bar)) == 0) \
		 ? 0                                                          \
		 : (pci_resource_end((dev), (bar)) - pci_resource_start((dev), (bar)) + 1))

__BEGIN_DECLS
/* BAR bar mapped from offset, at most maxlen bytes (0: to its end): NULL when impossible. */
void __iomem *pci_iomap_range(struct pci_dev *dev, int bar, unsigned long offset,
			      unsigned long maxlen);
/* The same, write-combining; memory BARs only. */
void __iomem *pci_iomap_wc_range(struct pci_dev *dev, int bar, unsigned long offset,
				 unsigned long maxlen);
void __iomem *pci_iomap(struct pci_dev *dev, int bar, unsigned long maxlen);
void __iomem *pci_iomap_wc(struct pci_dev *dev, int bar, unsigned long maxlen);
__END_DECLS

#endif /* _NORVA_PCI_H */
