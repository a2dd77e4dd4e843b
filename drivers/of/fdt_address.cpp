// SPDX-License-Identifier: GPL-2.0
/*
 * Boot-time address translation on the flattened blob: a node's first
 * "reg" address, carried up through every bus's "ranges" to a CPU
 * physical address. Only the default bus kind exists this early.
 */
#define pr_fmt(fmt) "OF: fdt: " fmt

#include <norva/init.h>
#include <norva/libfdt.h>
#include <norva/of.h>
#include <norva/of_fdt.h>
#include <norva/printk.h>
#include <norva/string.h>

/* The most address or size cells a bus may use. */
static constexpr int kMaxAddrCells = 4;

static inline bool counts_ok(int na, int ns)
{
	return na > 0 && na <= kMaxAddrCells && ns > 0 && ns <= kMaxAddrCells;
}

static inline u32 cell_at(const void *p)
{
	u32 v;
	memcpy(&v, p, sizeof(v));
	return fdt32_to_cpu(v);
}

/* A bus node's own cell counts, else the root's. */
static void __init fdt_bus_default_count_cells(const void *blob, int parentoffset, int *addrc,
					       int *sizec)
{
	const void *prop;
	int len;

	prop = fdt_getprop(blob, parentoffset, "#address-cells", &len);
	*addrc = (prop && len >= 4) ? (int)cell_at(prop) : dt_root_addr_cells;
	prop = fdt_getprop(blob, parentoffset, "#size-cells", &len);
	*sizec = (prop && len >= 4) ? (int)cell_at(prop) : dt_root_size_cells;
}

/* The offset of addr inside one "ranges" entry, or OF_BAD_ADDR. */
static u64 __init fdt_bus_default_map(const __be32 *addr, const __be32 *range, int na, int ns,
				      int pna)
{
	u64 cp, s, da;

	cp = of_read_number(range, na);
	s = of_read_number(range + na + pna, ns);
	da = of_read_number(addr, na);

	pr_debug("default map, cp=%llx, s=%llx, da=%llx\n", cp, s, da);

	/* Compared as an offset: cp + s may wrap for a range that ends at the top. */
	if (da < cp || da - cp >= s)
		return OF_BAD_ADDR;
	return da - cp;
}

static void __init fdt_bus_default_translate(__be32 *addr, u64 offset, int na)
{
	u64 a = of_read_number(addr, na);

	memset(addr, 0, na * 4);
	a += offset;
	if (na > 1)
		addr[na - 2] = cpu_to_fdt32((u32)(a >> 32));
	addr[na - 1] = cpu_to_fdt32((u32)a);
}

/* Moves addr from the bus at parent to the bus above it: 0, or 1 when it cannot. */
static int __init fdt_translate_one(const void *blob, int parent, __be32 *addr, int na, int ns,
				    int pna, const char *rprop)
{
	const __be32 *ranges;
	int rlen, rone;
	u64 offset = OF_BAD_ADDR;

	ranges = (const __be32 *)fdt_getprop(blob, parent, rprop, &rlen);
	if (!ranges)
		return 1;
	if (rlen == 0) {
		offset = of_read_number(addr, na);
		memset(addr, 0, pna * 4);
		pr_debug("empty ranges, 1:1 translation\n");
		goto finish;
	}

	pr_debug("walking ranges...\n");

	rlen /= 4;
	rone = na + pna + ns;
	for (; rlen >= rone; rlen -= rone, ranges += rone) {
		offset = fdt_bus_default_map(addr, ranges, na, ns, pna);
		if (offset != OF_BAD_ADDR)
			break;
	}
	if (offset == OF_BAD_ADDR) {
		pr_debug("not found !\n");
		return 1;
	}
	memcpy(addr, ranges + na, 4 * pna);

finish:
	pr_debug("with offset: %llx\n", offset);
	fdt_bus_default_translate(addr, offset, pna);
	return 0;
}

static u64 __init fdt_translate_address(const void *blob, int node_offset)
{
	int parent, len;
	const __be32 *reg;
	__be32 addr[kMaxAddrCells];
	int na, ns, pna, pns;
	u64 result = OF_BAD_ADDR;

	pr_debug("** translation for device %s **\n", fdt_get_name(blob, node_offset, NULL));

	reg = (const __be32 *)fdt_getprop(blob, node_offset, "reg", &len);
	if (!reg) {
		pr_err("warning: device tree node '%s' has no address.\n",
		       fdt_get_name(blob, node_offset, NULL));
		return result;
	}

	parent = fdt_parent_offset(blob, node_offset);
	if (parent < 0)
		return result;

	fdt_bus_default_count_cells(blob, parent, &na, &ns);
	/* A "reg" shorter than one address is as bad as a wrong count. */
	if (!counts_ok(na, ns) || len < na * 4) {
		pr_err("Bad cell count for %s\n", fdt_get_name(blob, node_offset, NULL));
		return result;
	}
	memcpy(addr, reg, na * 4);

	pr_debug("bus (na=%d, ns=%d) on %s\n", na, ns, fdt_get_name(blob, parent, NULL));

	for (;;) {
		node_offset = parent;
		parent = fdt_parent_offset(blob, node_offset);

		if (parent < 0) {
			pr_debug("reached root node\n");
			result = of_read_number(addr, na);
			break;
		}

		fdt_bus_default_count_cells(blob, parent, &pna, &pns);
		if (!counts_ok(pna, pns)) {
			pr_err("Bad cell count for %s\n", fdt_get_name(blob, node_offset, NULL));
			break;
		}

		pr_debug("parent bus (na=%d, ns=%d) on %s\n", pna, pns,
			 fdt_get_name(blob, parent, NULL));

		if (fdt_translate_one(blob, node_offset, addr, na, ns, pna, "ranges"))
			break;

		na = pna;
		ns = pns;
	}
	return result;
}

extern "C" __init u64 of_flat_dt_translate_address(unsigned long node)
{
	return fdt_translate_address(initial_boot_params, node);
}
