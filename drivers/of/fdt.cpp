// SPDX-License-Identifier: GPL-2.0
/*
 * The flattened device tree: the early scans of the boot blob (chosen node,
 * root cell counts, memory banks, machine choice), small accessors over the
 * blob, and unflattening into device_node records.
 *
 * Early node handles are structure-block offsets; the blob is read only
 * through the device-tree library. Unflattened property values point into
 * the blob, which therefore stays mapped and unchanged for the tree's life.
 */
#define pr_fmt(fmt) "OF: fdt: " fmt

#include <norva/bug.h>
#include <norva/errno.h>
#include <norva/init.h>
#include <norva/kernel.h>
#include <norva/libfdt.h>
#include <norva/of.h>
#include <norva/of_fdt.h>
#include <norva/printk.h>
#include <norva/random.h>
#include <norva/string.h>

#include <asm/memory.h>

#include "of_private.h"

void *initial_boot_params;
u32 of_fdt_crc32;
int dt_root_addr_cells = 1;
int dt_root_size_cells = 1;

/* Pages of the early bank arithmetic: 4 KiB, computed in 64 bits. */
static constexpr u64 kFdtPageSize = 4096;
/* The most cells a root address or size may have. */
static constexpr int kRootMaxCells = 4;

static inline u32 be32_at(const void *p)
{
	u32 v;
	memcpy(&v, p, sizeof(v));
	return fdt32_to_cpu(v);
}

/* Reads size cells at *cellp into a number and advances *cellp past them. */
static u64 dt_mem_next_cell(int size, const __be32 **cellp)
{
	const __be32 *p = *cellp;

	*cellp = p + size;
	return of_read_number(p, size);
}

/* The part of a stored node name after its last '/' (old blobs store paths). */
static const char *fdt_node_basename(const char *name)
{
	if (name && *name == '/') {
		const char *slash = strrchr(name, '/');
		name = slash + 1;
	}
	return name;
}

/* ---- Accessors valid for any blob (kept after boot). ---- */

extern "C" int of_fdt_is_compatible(const void *blob, unsigned long node, const char *compat)
{
	int cplen, score = 0;
	const char *cp = (const char *)fdt_getprop(blob, node, "compatible", &cplen);

	if (!cp)
		return 0;
	while (cplen > 0) {
		/* An unterminated last entry is compared within the property only. */
		size_t l = strnlen(cp, cplen);

		score++;
		if (!strncasecmp(cp, compat, l) && compat[l] == '\0')
			return score;
		cp += l + 1;
		cplen -= (int)(l + 1);
	}
	return 0;
}

extern "C" bool of_fdt_is_big_endian(const void *blob, unsigned long node)
{
	return fdt_getprop(blob, node, "big-endian", NULL) != NULL;
}

extern "C" int of_fdt_match(const void *blob, unsigned long node, const char *const *compat)
{
	unsigned int tmp, score = 0;

	if (!compat)
		return 0;
	while (*compat) {
		tmp = of_fdt_is_compatible(blob, node, *compat);
		if (tmp && (score == 0 || tmp < score))
			score = tmp;
		compat++;
	}
	return score;
}

extern "C" int of_get_flat_dt_subnode_by_name(unsigned long node, const char *uname)
{
	return fdt_subnode_offset(initial_boot_params, node, uname);
}

/*
 * One of the root's cell counts: 1 when absent. The blob is outside input, so
 * a count no address or size is read with (0, or above 4 cells) is refused
 * with a message and 1 is used, as the early scans cannot stop on it.
 */
static int root_cells(const void *blob, int root, const char *name)
{
	int len;
	const void *prop = fdt_getprop(blob, root, name, &len);
	int cells;

	if (!prop || len < 4)
		return 1;
	cells = (int)be32_at(prop);
	if (cells < 1 || cells > kRootMaxCells) {
		pr_err("invalid %s %d in the root node, using 1\n", name, cells);
		return 1;
	}
	return cells;
}

extern "C" void of_fdt_limit_memory(int limit)
{
	const void *blob = initial_boot_params;
	int memory, len, root, cell_size;
	const void *val;

	root = fdt_path_offset(blob, "/");
	if (root < 0)
		return;
	cell_size = root_cells(blob, root, "#address-cells") + root_cells(blob, root, "#size-cells");

	memory = fdt_path_offset(blob, "/memory");
	if (memory > 0) {
		val = fdt_getprop(blob, memory, "reg", &len);
		if (val && len > limit * cell_size * (int)sizeof(u32)) {
			len = limit * cell_size * sizeof(u32);
			pr_debug("Limiting number of entries to %d\n", limit);
			/* Shrinking in place: the value's start does not move. */
			if (fdt_setprop(initial_boot_params, memory, "reg", val, len) < 0)
				pr_debug("failed to limit /memory\n");
		}
	}
}

/* ---- Unflattening. ---- */

/* Reserves size bytes at the cursor, aligned; only measures while dry-running. */
static void *unflatten_dt_alloc(unsigned long *mem, unsigned long size, unsigned long align)
{
	void *res;

	*mem = ALIGN(*mem, align);
	res = (void *)*mem;
	*mem += size;
	return res;
}

static void populate_properties(const void *blob, int offset, unsigned long *mem,
				struct device_node *np, const char *nodename, bool dryrun)
{
	struct property *pp, **pprev = NULL;
	int cur;
	bool has_name = false;

	/* While measuring, np is only a cursor value: never dereference it. */
	if (!dryrun)
		pprev = &np->properties;
	for (cur = fdt_first_property_offset(blob, offset); cur >= 0;
	     cur = fdt_next_property_offset(blob, cur)) {
		const void *val;
		const char *pname;
		int sz;

		val = fdt_getprop_by_offset(blob, cur, &pname, &sz);
		if (!val || sz < 0) {
			pr_warn("Cannot locate property at 0x%x\n", cur);
			continue;
		}
		if (!pname) {
			pr_warn("Cannot find property name at 0x%x\n", cur);
			continue;
		}
		if (!strcmp(pname, "name"))
			has_name = true;

		pp = (struct property *)unflatten_dt_alloc(mem, sizeof(struct property),
							   __alignof__(struct property));
		if (dryrun)
			continue;

		/* A phandle shorter than a cell is not read. */
		if (sz >= 4) {
			if (!strcmp(pname, "phandle") || !strcmp(pname, "norva,phandle")) {
				if (!np->phandle)
					np->phandle = be32_at(val);
			}
			if (!strcmp(pname, "ibm,phandle"))
				np->phandle = be32_at(val);
		}
		pp->name = (char *)pname;
		pp->length = sz;
		pp->value = (void *)val;
		*pprev = pp;
		pprev = &pp->next;
	}

	/* Nodes without a "name" property get one from their stored name. */
	if (!has_name) {
		const char *p = nodename, *ps = p, *pa = NULL;
		int len;

		while (*p) {
			if (*p == '@')
				pa = p;
			else if (*p == '/')
				ps = p + 1;
			p++;
		}
		if (pa < ps)
			pa = p;
		len = (int)(pa - ps) + 1;
		pp = (struct property *)unflatten_dt_alloc(mem, sizeof(struct property) + len,
							   __alignof__(struct property));
		if (!dryrun) {
			pp->name = (char *)"name";
			pp->length = len;
			pp->value = pp + 1;
			*pprev = pp;
			pprev = &pp->next;
			memcpy(pp->value, ps, len - 1);
			((char *)pp->value)[len - 1] = 0;
			pr_debug("fixed up name for %s -> %s\n", nodename, (char *)pp->value);
		}
	}
	if (!dryrun)
		*pprev = NULL;
}

static bool populate_node(const void *blob, int offset, unsigned long *mem,
			  struct device_node *dad, struct device_node **pnp, bool dryrun)
{
	struct device_node *np;
	const char *pathp;
	int l;

	pathp = fdt_get_name(blob, offset, &l);
	if (!pathp) {
		*pnp = NULL;
		return false;
	}
	l++;
	np = (struct device_node *)unflatten_dt_alloc(mem, sizeof(struct device_node) + l,
						      __alignof__(struct device_node));
	if (!dryrun) {
		char *fn = (char *)np + sizeof(*np);

		np->full_name = fn;
		memcpy(fn, pathp, l);
		if (dad) {
			np->parent = dad;
			np->sibling = dad->child;
			dad->child = np;
		}
	}

	populate_properties(blob, offset, mem, np, pathp, dryrun);
	if (!dryrun) {
		np->name = (const char *)of_get_property(np, "name", NULL);
		np->type = (const char *)of_get_property(np, "device_type", NULL);
		if (!np->name)
			np->name = "<NULL>";
		if (!np->type)
			np->type = "<NULL>";
	}
	*pnp = np;
	return true;
}

/* Children were linked in reverse; put every list back in blob order. */
static void reverse_nodes(struct device_node *parent)
{
	struct device_node *child, *next;

	for (child = parent->child; child; child = child->sibling)
		reverse_nodes(child);

	child = parent->child;
	parent->child = NULL;
	while (child) {
		next = child->sibling;
		child->sibling = parent->child;
		parent->child = child;
		child = next;
	}
}

/* Deepest nesting that is unflattened; deeper nodes are skipped. */
static constexpr int kFdtMaxDepth = 64;

/* One pass over the blob; with mem NULL it only measures. Bytes used, or -EINVAL. */
static int unflatten_dt_nodes(const void *blob, void *mem, struct device_node *dad,
			      struct device_node **nodepp)
{
	struct device_node *root;
	int offset = 0, depth = 0, initial_depth = 0;
	struct device_node *nps[kFdtMaxDepth + 1];
	unsigned long cursor = (unsigned long)mem;
	bool dryrun = !mem;

	if (nodepp)
		*nodepp = NULL;
	if (dad)
		depth = initial_depth = 1;

	root = dad;
	nps[depth] = dad;

	for (offset = 0; offset >= 0 && depth >= initial_depth;
	     offset = fdt_next_node(blob, offset, &depth)) {
		if (WARN_ON_ONCE(depth >= kFdtMaxDepth))
			continue;

		if (!populate_node(blob, offset, &cursor, nps[depth], &nps[depth + 1], dryrun))
			return cursor - (unsigned long)mem;

		if (!dryrun && nodepp && !*nodepp)
			*nodepp = nps[depth + 1];
		if (!dryrun && !root)
			root = nps[depth + 1];
	}

	if (offset < 0 && offset != -FDT_ERR_NOTFOUND) {
		pr_err("Error %d processing FDT\n", offset);
		return -EINVAL;
	}

	if (!dryrun && root)
		reverse_nodes(root);

	return cursor - (unsigned long)mem;
}

extern "C" void *__unflatten_device_tree(const void *blob, struct device_node *dad,
					 struct device_node **mynodes,
					 void *(*dt_alloc)(u64 size, u64 align), bool detached)
{
	int size;
	char *mem;

	if (!blob) {
		pr_debug("No device tree pointer\n");
		return NULL;
	}
	if (fdt_check_header(blob)) {
		pr_err("Invalid device tree blob header\n");
		return NULL;
	}

	size = unflatten_dt_nodes(blob, NULL, dad, NULL);
	if (size < 0)
		return NULL;

	size = ALIGN(size, 4);
	mem = (char *)dt_alloc(size + 4, __alignof__(struct device_node));
	if (!mem)
		return NULL;

	memset(mem, 0, size);
	u32 marker = cpu_to_fdt32(0xdeadbeef);
	memcpy(mem + size, &marker, sizeof(marker));

	unflatten_dt_nodes(blob, mem, dad, mynodes);
	if (be32_at(mem + size) != 0xdeadbeef)
		pr_warn("End of tree marker overwritten: %08x\n", be32_at(mem + size));

	if (detached && mynodes && *mynodes) {
		of_node_set_flag(*mynodes, OF_DETACHED);
		pr_debug("unflattened tree is detached\n");
	}
	return mem;
}

/* ---- Early scans over the boot blob (init code). ---- */

extern "C" __init int of_scan_flat_dt(int (*it)(unsigned long node, const char *uname,
						 int depth, void *data),
				       void *data)
{
	const void *blob = initial_boot_params;
	const char *pathp;
	int offset, rc = 0, depth = -1;

	if (!blob)
		return 0;

	for (offset = fdt_next_node(blob, -1, &depth); offset >= 0 && depth >= 0 && !rc;
	     offset = fdt_next_node(blob, offset, &depth)) {
		pathp = fdt_get_name(blob, offset, NULL);
		if (!pathp)
			break;
		rc = it(offset, fdt_node_basename(pathp), depth, data);
	}
	return rc;
}

extern "C" __init int of_scan_flat_dt_subnodes(unsigned long parent,
						int (*it)(unsigned long node, const char *uname,
							  void *data),
						void *data)
{
	const void *blob = initial_boot_params;
	int node;

	fdt_for_each_subnode(node, blob, parent) {
		const char *pathp = fdt_get_name(blob, node, NULL);
		int rc;

		if (!pathp)
			break;
		rc = it(node, fdt_node_basename(pathp), data);
		if (rc)
			return rc;
	}
	return 0;
}

extern "C" __init unsigned long of_get_flat_dt_root(void)
{
	return 0;
}

extern "C" __init int of_get_flat_dt_size(void)
{
	return fdt_totalsize(initial_boot_params);
}

extern "C" __init const void *of_get_flat_dt_prop(unsigned long node, const char *name, int *size)
{
	return fdt_getprop(initial_boot_params, node, name, size);
}

extern "C" __init u32 of_get_flat_dt_phandle(unsigned long node)
{
	return fdt_get_phandle(initial_boot_params, node);
}

extern "C" __init int of_flat_dt_is_compatible(unsigned long node, const char *compat)
{
	return of_fdt_is_compatible(initial_boot_params, node, compat);
}

extern "C" __init int of_flat_dt_match(unsigned long node, const char *const *compat)
{
	return of_fdt_match(initial_boot_params, node, compat);
}

extern "C" __init const char *of_flat_dt_get_machine_name(void)
{
	unsigned long dt_root = of_get_flat_dt_root();
	const char *name = (const char *)of_get_flat_dt_prop(dt_root, "model", NULL);

	if (!name)
		name = (const char *)of_get_flat_dt_prop(dt_root, "compatible", NULL);
	return name;
}

extern "C" __init const void *
of_flat_dt_match_machine(const void *default_match,
			 const void *(*get_next_compat)(const char *const **))
{
	const void *data = NULL;
	const void *best_data = default_match;
	const char *const *compat;
	unsigned long dt_root;
	unsigned int best_score = ~1U, score = 0;

	dt_root = of_get_flat_dt_root();
	while ((data = get_next_compat(&compat))) {
		score = of_flat_dt_match(dt_root, compat);
		if (score > 0 && score < best_score) {
			best_data = data;
			best_score = score;
		}
	}
	if (!best_data) {
		const char *prop;
		int size;

		pr_err("\n unrecognized device tree list:\n[ ");
		prop = (const char *)of_get_flat_dt_prop(dt_root, "compatible", &size);
		if (prop) {
			while (size > 0) {
				size_t l = strnlen(prop, size);

				printk(KERN_CONT "'%.*s' ", (int)l, prop);
				size -= (int)(l + 1);
				prop += l + 1;
			}
		}
		printk(KERN_CONT "]\n\n");
		return NULL;
	}

	pr_info("Machine model: %s\n", of_flat_dt_get_machine_name());
	return best_data;
}

extern "C" __init int early_init_dt_scan_chosen(unsigned long node, const char *uname,
						 int depth, void *data)
{
	int l = 0, len;
	const char *p;
	const void *prop, *rng_seed;
	u64 start, end;

	if (depth != 1 || !data || (strcmp(uname, "chosen") != 0 && strcmp(uname, "chosen@0") != 0))
		return 0;

	/* The initial RAM file system: both ends, or nothing. */
	prop = of_get_flat_dt_prop(node, "norva,initrd-start", &len);
	if (prop) {
		start = of_read_number((const __be32 *)prop, len / 4);
		prop = of_get_flat_dt_prop(node, "norva,initrd-end", &len);
		if (prop) {
			end = of_read_number((const __be32 *)prop, len / 4);
			initrd_start = (unsigned long)__va((phys_addr_t)start);
			initrd_end = (unsigned long)__va((phys_addr_t)end);
			initrd_below_start_ok = 1;
			pr_debug("initrd_start=0x%llx  initrd_end=0x%llx\n", start, end);
		}
	}

	/*
	 * The command line, at most 1,023 characters; the copy reads no further
	 * than the property, so an unterminated value cannot run past it.
	 */
	p = (const char *)of_get_flat_dt_prop(node, "bootargs", &l);
	if (p != NULL && l > 0)
		strscpy((char *)data, p, min(l, COMMAND_LINE_SIZE));

	pr_debug("Command line is: %s\n", (char *)data);

	rng_seed = of_get_flat_dt_prop(node, "rng-seed", &l);
	if (rng_seed && l > 0) {
		add_bootloader_randomness(rng_seed, l);
		/* The seed must not be seen again, in the blob or any copy of it. */
		fdt_nop_property(initial_boot_params, node, "rng-seed");
	}

	return 1;
}

extern "C" __init int early_init_dt_scan_root(unsigned long node, const char *uname, int depth,
					       void *data)
{
	if (depth != 0)
		return 0;

	dt_root_size_cells = root_cells(initial_boot_params, (int)node, "#size-cells");
	pr_debug("dt_root_size_cells = %x\n", dt_root_size_cells);
	dt_root_addr_cells = root_cells(initial_boot_params, (int)node, "#address-cells");
	pr_debug("dt_root_addr_cells = %x\n", dt_root_addr_cells);

	return 1;
}

extern "C" __init int early_init_dt_scan_memory(unsigned long node, const char *uname,
						 int depth, void *data)
{
	const char *type;
	const __be32 *reg, *endp;
	int l, tl;
	bool hotpluggable;

	type = (const char *)of_get_flat_dt_prop(node, "device_type", &tl);
	if (type == NULL || tl < 7 || strncmp(type, "memory", 7) != 0)
		return 0;

	reg = (const __be32 *)of_get_flat_dt_prop(node, "norva,usable-memory", &l);
	if (reg == NULL)
		reg = (const __be32 *)of_get_flat_dt_prop(node, "reg", &l);
	if (reg == NULL)
		return 0;

	endp = reg + (l / sizeof(__be32));
	hotpluggable = of_get_flat_dt_prop(node, "hotpluggable", NULL) != NULL;

	pr_debug("memory scan node %s, reg size %d,\n", uname, l);

	while ((endp - reg) >= (dt_root_addr_cells + dt_root_size_cells)) {
		u64 base, size;

		base = dt_mem_next_cell(dt_root_addr_cells, &reg);
		size = dt_mem_next_cell(dt_root_size_cells, &reg);

		if (size == 0)
			continue;
		pr_debug(" - %llx ,  %llx\n", base, size);

		early_init_dt_add_memory_arch(base, size);

		if (!hotpluggable)
			continue;
		if (early_init_dt_mark_hotplug_memory_arch(base, size))
			pr_warn("failed to mark hotplug range 0x%llx - 0x%llx\n", base, base + size);
	}

	return 0;
}

extern "C" __init void early_init_dt_add_memory_arch(u64 base, u64 size)
{
	const u64 phys_offset = PHYS_OFFSET;
	const u64 page_mask = ~(kFdtPageSize - 1);

	if (base & ~page_mask) {
		u64 rest = kFdtPageSize - (base & ~page_mask);

		if (size < rest) {
			pr_warn("Ignoring memory block 0x%llx - 0x%llx\n", base, base + size);
			return;
		}
		size -= rest;
		base = (base + kFdtPageSize - 1) & page_mask;
	}
	size &= page_mask;

	if (base + size < phys_offset) {
		pr_warn("Ignoring memory block 0x%llx - 0x%llx\n", base, base + size);
		return;
	}
	if (base < phys_offset) {
		pr_warn("Ignoring memory range 0x%llx - 0x%llx\n", base, phys_offset);
		size -= phys_offset - base;
		base = phys_offset;
	}
	memblock_add(base, size);
}

extern "C" __init int early_init_dt_mark_hotplug_memory_arch(u64 base, u64 size)
{
	return memblock_mark_hotplug(base, size);
}

extern "C" __init void *early_init_dt_alloc_memory_arch(u64 size, u64 align)
{
	return memblock_virt_alloc_try_nid(size, align, 0, 0, NUMA_NO_NODE);
}

extern "C" __init bool early_init_dt_verify(void *params)
{
	if (!params)
		return false;
	if (fdt_check_header(params))
		return false;

	initial_boot_params = params;
	return true;
}

extern "C" __init void early_init_dt_scan_nodes(void)
{
	of_scan_flat_dt(early_init_dt_scan_chosen, boot_command_line);
	of_scan_flat_dt(early_init_dt_scan_root, NULL);
	of_scan_flat_dt(early_init_dt_scan_memory, NULL);

	/* Recorded after the chosen scan has blanked the random seed. */
	of_fdt_crc32 = crc32_be(~0U, (const unsigned char *)initial_boot_params,
				fdt_totalsize(initial_boot_params));
}

extern "C" __init bool early_init_dt_scan(void *params)
{
	if (!early_init_dt_verify(params))
		return false;

	early_init_dt_scan_nodes();
	return true;
}

extern "C" __init void unflatten_device_tree(void)
{
	__unflatten_device_tree(initial_boot_params, NULL, &of_root,
				early_init_dt_alloc_memory_arch, false);
	of_alias_scan(early_init_dt_alloc_memory_arch);
}

extern "C" __init void unflatten_and_copy_device_tree(void)
{
	int size;
	void *dt;

	if (!initial_boot_params) {
		pr_warn("No valid device tree found, continuing without\n");
		return;
	}

	size = fdt_totalsize(initial_boot_params);
	dt = early_init_dt_alloc_memory_arch(size, 64);
	if (dt) {
		memcpy(dt, initial_boot_params, size);
		initial_boot_params = dt;
	}
	unflatten_device_tree();
}
