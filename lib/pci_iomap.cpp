// SPDX-License-Identifier: GPL-2.0
/* Mapping a PCI device's BARs into kernel virtual space. */
#include <norva/export.h>
#include <norva/io.h>
#include <norva/pci.h>
#include <norva/stddef.h>

/*
 * The part of BAR bar from offset, capped at maxlen when that is not 0:
 * false for an unset BAR or an offset at or past its end.
 */
static bool pci_bar_window(struct pci_dev *dev, int bar, unsigned long offset,
			   unsigned long maxlen, resource_size_t *start, resource_size_t *len)
{
	*start = pci_resource_start(dev, bar);
	*len = pci_resource_len(dev, bar);

	if (*len <= offset || !*start)
		return false;
	*len -= offset;
	*start += offset;
	if (maxlen && *len > maxlen)
		*len = maxlen;
	return true;
}

extern "C" {

void __iomem *pci_iomap_range(struct pci_dev *dev, int bar, unsigned long offset,
			      unsigned long maxlen)
{
	unsigned long flags = pci_resource_flags(dev, bar);
	resource_size_t start, len;

	if (!pci_bar_window(dev, bar, offset, maxlen, &start, &len))
		return NULL;
	if (flags & IORESOURCE_IO)
		return ioport_map((unsigned long)start, (unsigned int)len);
	if (flags & IORESOURCE_MEM)
		return ioremap(start, (size_t)len);
	return NULL; /* neither ports nor memory */
}
EXPORT_SYMBOL(pci_iomap_range);

void __iomem *pci_iomap_wc_range(struct pci_dev *dev, int bar, unsigned long offset,
				 unsigned long maxlen)
{
	unsigned long flags = pci_resource_flags(dev, bar);
	resource_size_t start, len;

	/* write combining means nothing for port I/O */
	if (flags & IORESOURCE_IO)
		return NULL;
	if (!pci_bar_window(dev, bar, offset, maxlen, &start, &len))
		return NULL;
	if (flags & IORESOURCE_MEM)
		return ioremap_wc(start, (size_t)len);
	return NULL;
}
EXPORT_SYMBOL_GPL(pci_iomap_wc_range);

void __iomem *pci_iomap(struct pci_dev *dev, int bar, unsigned long maxlen)
{
	return pci_iomap_range(dev, bar, 0, maxlen);
}
EXPORT_SYMBOL(pci_iomap);

void __iomem *pci_iomap_wc(struct pci_dev *dev, int bar, unsigned long maxlen)
{
	return pci_iomap_wc_range(dev, bar, 0, maxlen);
}
EXPORT_SYMBOL_GPL(pci_iomap_wc);

} /* extern "C" */
