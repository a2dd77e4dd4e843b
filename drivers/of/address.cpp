// SPDX-License-Identifier: GPL-2.0
/*
 * Register addresses of unflattened device-tree nodes: "reg" entries read
 * with the bus's cell counts and carried up through each parent's "ranges"
 * (an empty "ranges" is the identity, a missing one ends translation) to a
 * CPU physical address, then reported as resources or mapped.
 */
#define pr_fmt(fmt) "OF: " fmt

#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/io.h>
#include <norva/ioport.h>
#include <norva/of.h>
#include <norva/of_address.h>
#include <norva/printk.h>
#include <norva/slab.h>
#include <norva/string.h>

/* The most address cells a bus may use. */
static constexpr int kMaxAddrCells = 4;

static int read_cells_prop(const struct device_node *np, const char *name, int *out)
{
	int len;
	const __be32 *p = (const __be32 *)of_get_property(np, name, &len);

	if (!p || len < 4)
		return -EINVAL;
	*out = (int)__builtin_bswap32(*p);
	return 0;
}

/* The cell count a bus node gives its children, the nearest ancestor's otherwise. */
static int bus_cells(struct device_node *bus, const char *name, int dflt)
{
	int cells;

	for (struct device_node *np = bus; np; np = np->parent)
		if (!read_cells_prop(np, name, &cells))
			return cells;
	return dflt;
}

extern "C" {

int of_n_addr_cells(struct device_node *np)
{
	return bus_cells(np->parent ? np->parent : np, "#address-cells", 1);
}
EXPORT_SYMBOL(of_n_addr_cells);

int of_n_size_cells(struct device_node *np)
{
	return bus_cells(np->parent ? np->parent : np, "#size-cells", 1);
}
EXPORT_SYMBOL(of_n_size_cells);

const __be32 *of_get_address(struct device_node *dev, int index, u64 *size, unsigned int *flags)
{
	int na = of_n_addr_cells(dev), ns = of_n_size_cells(dev), len;
	const __be32 *prop;

	if (index < 0 || na <= 0 || na > kMaxAddrCells || ns < 0)
		return nullptr;
	prop = (const __be32 *)of_get_property(dev, "reg", &len);
	if (!prop)
		return nullptr;

	int onesize = na + ns;
	int entries = len / 4 / onesize;
	if (index >= entries)
		return nullptr;
	prop += index * onesize;
	if (size)
		*size = of_read_number(prop + na, ns);
	if (flags)
		*flags = IORESOURCE_MEM;
	return prop;
}
EXPORT_SYMBOL(of_get_address);

} // extern "C"

/*
 * Moves addr from the address space of the children of bus to that of bus's
 * parent through bus's "ranges": false when the address is outside every
 * range or the bus has no "ranges" at all.
 */
static bool translate_one(struct device_node *bus, u64 *addr, int na, int ns, int pna)
{
	int len;
	const __be32 *ranges = (const __be32 *)of_get_property(bus, "ranges", &len);

	if (!ranges)
		return false;
	if (len == 0)
		return true; /* identity */

	int rone = na + pna + ns;
	for (int n = len / 4 / rone; n > 0; n--, ranges += rone) {
		u64 child = of_read_number(ranges, na);
		u64 parent = of_read_number(ranges + na, pna);
		u64 size = of_read_number(ranges + na + pna, ns);

		if (*addr >= child && *addr - child < size) {
			*addr = parent + (*addr - child);
			return true;
		}
	}
	return false;
}

extern "C" {

u64 of_translate_address(struct device_node *dev, const __be32 *in_addr)
{
	struct device_node *bus = dev->parent;
	int na, ns;
	u64 addr;

	if (!bus)
		return OF_BAD_ADDR;
	na = bus_cells(bus, "#address-cells", 1);
	ns = bus_cells(bus, "#size-cells", 1);
	if (na <= 0 || na > kMaxAddrCells || ns < 0)
		return OF_BAD_ADDR;
	addr = of_read_number(in_addr, na);

	/* Up to the root, whose address space is the CPU's. */
	while (bus->parent) {
		struct device_node *pbus = bus->parent;
		int pna = bus_cells(pbus, "#address-cells", 1);
		int pns = bus_cells(pbus, "#size-cells", 1);

		if (pna <= 0 || pna > kMaxAddrCells || pns < 0)
			return OF_BAD_ADDR;
		if (!translate_one(bus, &addr, na, ns, pna))
			return OF_BAD_ADDR;
		bus = pbus;
		na = pna;
		ns = pns;
	}
	return addr;
}
EXPORT_SYMBOL(of_translate_address);

int of_address_to_resource(struct device_node *dev, int index, struct resource *r)
{
	u64 size, taddr;
	unsigned int flags;
	const __be32 *addrp = of_get_address(dev, index, &size, &flags);

	if (!addrp)
		return -EINVAL;
	taddr = of_translate_address(dev, addrp);
	if (taddr == OF_BAD_ADDR || !size || taddr + size - 1 < taddr)
		return -EINVAL;

	memset(r, 0, sizeof(*r));
	r->start = taddr;
	r->end = taddr + size - 1;
	r->flags = flags;
	r->name = dev->full_name;
	return 0;
}
EXPORT_SYMBOL_GPL(of_address_to_resource);

void __iomem *of_iomap(struct device_node *np, int index)
{
	struct resource res;

	if (of_address_to_resource(np, index, &res))
		return nullptr;
	return ioremap(res.start, (size_t)(res.end - res.start + 1));
}
EXPORT_SYMBOL(of_iomap);

void __iomem *of_io_request_and_map(struct device_node *np, int index, const char *name)
{
	struct resource res, *busy;
	void __iomem *mem;

	if (of_address_to_resource(np, index, &res))
		return (void __iomem *)ERR_PTR(-EINVAL);

	/*
	 * Mapped first, reserved second: the resource tree has no removal, so a
	 * failed mapping must not leave a reservation behind.
	 */
	mem = ioremap(res.start, (size_t)(res.end - res.start + 1));
	if (!mem)
		return (void __iomem *)ERR_PTR(-ENOMEM);

	/* The reservation lives as long as the mapping: for the whole run. */
	busy = (struct resource *)kzalloc(sizeof(*busy), GFP_KERNEL);
	if (!busy) {
		iounmap(mem);
		return (void __iomem *)ERR_PTR(-ENOMEM);
	}
	busy->start = res.start;
	busy->end = res.end;
	busy->name = name ? name : np->full_name;
	busy->flags = IORESOURCE_MEM | IORESOURCE_BUSY;
	if (request_resource(&iomem_resource, busy)) {
		kfree(busy);
		iounmap(mem);
		return (void __iomem *)ERR_PTR(-EBUSY);
	}
	return mem;
}
EXPORT_SYMBOL(of_io_request_and_map);

} // extern "C"
