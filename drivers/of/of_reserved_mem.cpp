// SPDX-License-Identifier: GPL-2.0
/*
 * Reserved memory from the device tree, at boot: the reservation block,
 * the blob itself, and the fixed and dynamic regions under /reserved-memory,
 * each recorded in a table and offered to the set-up of its kind.
 */
#include <norva/errno.h>
#include <norva/init.h>
#include <norva/libfdt.h>
#include <norva/memblock.h>
#include <norva/of.h>
#include <norva/of_fdt.h>
#include <norva/of_reserved_mem.h>
#include <norva/printk.h>
#include <norva/string.h>

#include <asm/memory.h>

static struct reserved_mem reserved_mem[MAX_RESERVED_REGIONS];
static int reserved_mem_count;

/* A region kind's set-up: the node's compatible and the function. */
struct reservedmem_setup {
	const char *compatible;
	int (*setup)(struct reserved_mem *rmem);
};

/* Rows come with the DMA pool support that names "shared-dma-pool". */
static const struct reservedmem_setup __reservedmem_of_table[] __initconst = {
	{NULL, NULL},
};

static inline u32 be32_cell(const void *p)
{
	u32 v;
	memcpy(&v, p, sizeof(v));
	return fdt32_to_cpu(v);
}

extern "C" __init int early_init_dt_reserve_memory_arch(phys_addr_t base, phys_addr_t size,
							bool nomap)
{
	if (nomap)
		return memblock_remove(base, size);
	return memblock_reserve(base, size);
}

extern "C" __init int early_init_dt_alloc_reserved_memory_arch(phys_addr_t size,
							       phys_addr_t align,
							       phys_addr_t start, phys_addr_t end,
							       bool nomap, phys_addr_t *res_base)
{
	phys_addr_t base;

	end = !end ? MEMBLOCK_ALLOC_ANYWHERE : end;
	align = !align ? 1 : align;
	base = __memblock_alloc_base(size, align, end);
	if (!base)
		return -ENOMEM;

	/* A block below the window is no good: give it back. */
	if (base < start) {
		memblock_free(base, size);
		return -ENOMEM;
	}

	*res_base = base;
	if (nomap)
		return memblock_remove(base, size);
	return 0;
}

extern "C" __init void fdt_reserved_mem_save_node(unsigned long node, const char *uname,
						  phys_addr_t base, phys_addr_t size)
{
	struct reserved_mem *rmem;

	if (reserved_mem_count == MAX_RESERVED_REGIONS) {
		pr_err("OF: reserved mem: not enough space all defined regions.\n");
		return;
	}
	rmem = &reserved_mem[reserved_mem_count++];
	rmem->fdt_node = node;
	rmem->name = uname;
	rmem->base = base;
	rmem->size = size;
}

/* Reserves the fixed ranges of one node; -ENOENT when it has no "reg". */
static int __init __reserved_mem_reserve_reg(unsigned long node, const char *uname)
{
	int t_len = (dt_root_addr_cells + dt_root_size_cells) * sizeof(__be32);
	phys_addr_t base, size;
	int len;
	const __be32 *prop;
	bool nomap, first = true;

	prop = (const __be32 *)of_get_flat_dt_prop(node, "reg", &len);
	if (!prop)
		return -ENOENT;

	if (len && len % t_len != 0) {
		pr_err("OF: fdt: Reserved memory: invalid reg property in '%s', skipping node.\n",
		       uname);
		return -EINVAL;
	}

	nomap = of_get_flat_dt_prop(node, "no-map", NULL) != NULL;

	while (len >= t_len) {
		base = of_read_number(prop, dt_root_addr_cells);
		prop += dt_root_addr_cells;
		size = of_read_number(prop, dt_root_size_cells);
		prop += dt_root_size_cells;

		if (size && early_init_dt_reserve_memory_arch(base, size, nomap) == 0)
			pr_debug("OF: fdt: Reserved memory: reserved region for node '%s': base %pa, size %lu MiB\n",
				 uname, &base, (unsigned long)(size / (1024 * 1024)));
		else
			pr_info("OF: fdt: Reserved memory: failed to reserve memory for node '%s': base %pa, size %lu MiB\n",
				uname, &base, (unsigned long)(size / (1024 * 1024)));

		len -= t_len;
		if (first) {
			fdt_reserved_mem_save_node(node, uname, base, size);
			first = false;
		}
	}
	return 0;
}

/* The /reserved-memory node must use the root's cell counts and have "ranges". */
static int __init __reserved_mem_check_root(unsigned long node)
{
	const void *prop;
	int len;

	prop = of_get_flat_dt_prop(node, "#size-cells", &len);
	if (!prop || len < 4 || (int)be32_cell(prop) != dt_root_size_cells)
		return -EINVAL;
	prop = of_get_flat_dt_prop(node, "#address-cells", &len);
	if (!prop || len < 4 || (int)be32_cell(prop) != dt_root_addr_cells)
		return -EINVAL;
	prop = of_get_flat_dt_prop(node, "ranges", NULL);
	if (!prop)
		return -EINVAL;
	return 0;
}

static bool __init node_status_ok(unsigned long node)
{
	int len;
	const char *status = (const char *)of_get_flat_dt_prop(node, "status", &len);

	if (!status)
		return true;
	return (len >= 3 && strncmp(status, "ok", 3) == 0) ||
	       (len >= 5 && strncmp(status, "okay", 5) == 0);
}

static int __init __fdt_scan_reserved_mem(unsigned long node, const char *uname, int depth,
					  void *data)
{
	static int found;
	int err;

	if (!found && depth == 1 && strcmp(uname, "reserved-memory") == 0) {
		if (__reserved_mem_check_root(node) != 0) {
			pr_err("OF: fdt: Reserved memory: unsupported node format, ignoring\n");
			/* Stop the walk. */
			return 1;
		}
		found = 1;
		/* Scan the children. */
		return 0;
	} else if (!found) {
		/* Scan the next node. */
		return 0;
	} else if (found && depth < 2) {
		/* The reserved-memory subtree is over. */
		return 1;
	}

	if (!node_status_ok(node))
		return 0;

	err = __reserved_mem_reserve_reg(node, uname);
	if (err == -ENOENT && of_get_flat_dt_prop(node, "size", NULL))
		fdt_reserved_mem_save_node(node, uname, 0, 0);

	return 0;
}

extern "C" __init void early_init_fdt_reserve_self(void)
{
	if (!initial_boot_params)
		return;
	/* The blob stays in use for the system's life. */
	early_init_dt_reserve_memory_arch(__pa(initial_boot_params),
					  fdt_totalsize(initial_boot_params), false);
}

extern "C" __init void early_init_fdt_scan_reserved_mem(void)
{
	int n;
	u64 base, size;

	if (!initial_boot_params)
		return;

	for (n = 0;; n++) {
		if (fdt_get_mem_rsv(initial_boot_params, n, &base, &size) < 0)
			break;
		if (!size)
			break;
		early_init_dt_reserve_memory_arch(base, size, false);
	}

	of_scan_flat_dt(__fdt_scan_reserved_mem, NULL);
	fdt_init_reserved_mem();
}

/* Allocates a dynamic region: 0, or an error with the region left unallocated. */
static int __init __reserved_mem_alloc_size(unsigned long node, const char *uname,
					    phys_addr_t *res_base, phys_addr_t *res_size)
{
	int t_len = (dt_root_addr_cells + dt_root_size_cells) * sizeof(__be32);
	phys_addr_t start = 0, end = 0;
	phys_addr_t base = 0, align = 0, size;
	int len;
	const __be32 *prop;
	bool nomap;
	int ret;

	prop = (const __be32 *)of_get_flat_dt_prop(node, "size", &len);
	if (!prop)
		return -EINVAL;
	if (len != dt_root_size_cells * (int)sizeof(__be32)) {
		pr_err("OF: reserved mem: invalid size property in '%s' node.\n", uname);
		return -EINVAL;
	}
	size = of_read_number(prop, dt_root_size_cells);

	nomap = of_get_flat_dt_prop(node, "no-map", NULL) != NULL;

	prop = (const __be32 *)of_get_flat_dt_prop(node, "alignment", &len);
	if (prop) {
		if (len != dt_root_addr_cells * (int)sizeof(__be32)) {
			pr_err("OF: reserved mem: invalid alignment property in '%s' node.\n", uname);
			return -EINVAL;
		}
		align = of_read_number(prop, dt_root_addr_cells);
	}

	/* The contiguous-memory allocator works in whole 8 MiB page blocks. */
	if (of_flat_dt_is_compatible(node, "shared-dma-pool") &&
	    of_get_flat_dt_prop(node, "reusable", NULL) && !nomap && align < 0x800000)
		align = 0x800000;

	prop = (const __be32 *)of_get_flat_dt_prop(node, "alloc-ranges", &len);
	if (prop) {
		if (len % t_len != 0) {
			pr_err("OF: reserved mem: invalid alloc-ranges property in '%s', skipping node.\n",
			       uname);
			return -EINVAL;
		}

		base = 0;
		while (len > 0) {
			start = of_read_number(prop, dt_root_addr_cells);
			end = start + of_read_number(prop + dt_root_addr_cells, dt_root_size_cells);

			ret = early_init_dt_alloc_reserved_memory_arch(size, align, start, end, nomap,
								       &base);
			if (ret == 0) {
				pr_debug("OF: reserved mem: allocated memory for '%s' node: base %pa, size %lu MiB\n",
					 uname, &base, (unsigned long)(size / (1024 * 1024)));
				break;
			}
			len -= t_len;
			prop += t_len / sizeof(__be32);
		}
	} else {
		ret = early_init_dt_alloc_reserved_memory_arch(size, align, 0, 0, nomap, &base);
		if (ret == 0)
			pr_debug("OF: reserved mem: allocated memory for '%s' node: base %pa, size %lu MiB\n",
				 uname, &base, (unsigned long)(size / (1024 * 1024)));
	}

	if (base == 0) {
		pr_info("OF: reserved mem: failed to allocate memory for node '%s'\n", uname);
		return -ENOMEM;
	}

	*res_base = base;
	*res_size = size;
	return 0;
}

/* Offers a region to the set-up functions of its kind, in table order. */
static int __init __reserved_mem_init_node(struct reserved_mem *rmem)
{
	const struct reservedmem_setup *i;

	for (i = __reservedmem_of_table; i->compatible; i++) {
		if (!of_flat_dt_is_compatible(rmem->fdt_node, i->compatible))
			continue;
		if (i->setup(rmem) == 0) {
			pr_info("OF: reserved mem: initialized node %s, compatible id %s\n", rmem->name,
				i->compatible);
			return 0;
		}
	}
	return -ENOENT;
}

static bool rmem_before(const struct reserved_mem *a, const struct reserved_mem *b)
{
	if (a->base != b->base)
		return a->base < b->base;
	return a->size < b->size;
}

static void __init __rmem_check_for_overlap(void)
{
	int i;

	if (reserved_mem_count < 2)
		return;

	/* Sort by base, then size: unallocated dynamic regions come first. */
	for (i = 1; i < reserved_mem_count; i++) {
		struct reserved_mem tmp = reserved_mem[i];
		int j = i - 1;

		while (j >= 0 && rmem_before(&tmp, &reserved_mem[j])) {
			reserved_mem[j + 1] = reserved_mem[j];
			j--;
		}
		reserved_mem[j + 1] = tmp;
	}

	for (i = 0; i < reserved_mem_count - 1; i++) {
		struct reserved_mem *this_ = &reserved_mem[i];
		struct reserved_mem *next = &reserved_mem[i + 1];
		phys_addr_t this_end, next_end;

		if (this_->base + this_->size > next->base) {
			this_end = this_->base + this_->size;
			next_end = next->base + next->size;
			pr_err("OF: reserved mem: OVERLAP DETECTED!\n%s (%pa--%pa) overlaps with %s (%pa--%pa)\n",
			       this_->name, &this_->base, &this_end, next->name, &next->base, &next_end);
		}
	}
}

extern "C" __init void fdt_init_reserved_mem(void)
{
	int i;

	__rmem_check_for_overlap();

	for (i = 0; i < reserved_mem_count; i++) {
		struct reserved_mem *rmem = &reserved_mem[i];
		unsigned long node = rmem->fdt_node;
		int len;
		const __be32 *prop;
		int err = 0;

		prop = (const __be32 *)of_get_flat_dt_prop(node, "phandle", &len);
		if (!prop)
			prop = (const __be32 *)of_get_flat_dt_prop(node, "norva,phandle", &len);
		if (prop)
			rmem->phandle = of_read_number(prop, len / 4);

		if (rmem->size == 0)
			err = __reserved_mem_alloc_size(node, rmem->name, &rmem->base, &rmem->size);
		if (err == 0 && rmem->size)
			__reserved_mem_init_node(rmem);
	}
}
