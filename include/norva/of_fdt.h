/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The flattened device tree: early scans of the boot blob (before any
 * allocator but memblock exists), accessors over it, and unflattening into
 * the device_node tree. Early-boot node handles are structure-block offsets.
 */
#ifndef _NORVA_OF_FDT_H
#define _NORVA_OF_FDT_H

#include <norva/compiler.h>
#include <norva/types.h>

struct device_node;

#ifndef OF_BAD_ADDR
#define OF_BAD_ADDR ((u64)-1)
#endif

__BEGIN_DECLS

/* The blob in use (kernel virtual address), or NULL. */
extern void *initial_boot_params;
/* CRC-32 (big-endian, seeded with all ones) of the blob after the early scans. */
extern u32 of_fdt_crc32;
/* The root node's #address-cells and #size-cells (default 1 each). */
extern int dt_root_addr_cells;
extern int dt_root_size_cells;

/* Run time: unflattens an extra blob into a detached tree; the block, or NULL. */
void *of_fdt_unflatten_tree(const unsigned long *blob, struct device_node *dad,
			    struct device_node **mynodes);
void *__unflatten_device_tree(const void *blob, struct device_node *dad,
			      struct device_node **mynodes,
			      void *(*dt_alloc)(u64 size, u64 align), bool detached);

/* Position (1-based) of compat in the node's "compatible" list, 0 if absent. */
int of_fdt_is_compatible(const void *blob, unsigned long node, const char *compat);
/* Smallest non-zero score over a NULL-terminated list, or 0. */
int of_fdt_match(const void *blob, unsigned long node, const char *const *compat);
bool of_fdt_is_big_endian(const void *blob, unsigned long node);
int of_get_flat_dt_subnode_by_name(unsigned long node, const char *uname);
/* Trims the /memory node's "reg" to at most limit entries. */
void of_fdt_limit_memory(int limit);

/* Early boot (init code). */
int of_scan_flat_dt(int (*it)(unsigned long node, const char *uname, int depth, void *data),
		    void *data);
int of_scan_flat_dt_subnodes(unsigned long parent,
			     int (*it)(unsigned long node, const char *uname, void *data),
			     void *data);
unsigned long of_get_flat_dt_root(void);
int of_get_flat_dt_size(void);
const void *of_get_flat_dt_prop(unsigned long node, const char *name, int *size);
u32 of_get_flat_dt_phandle(unsigned long node);
int of_flat_dt_is_compatible(unsigned long node, const char *name);
int of_flat_dt_match(unsigned long node, const char *const *matches);
const char *of_flat_dt_get_machine_name(void);
const void *of_flat_dt_match_machine(const void *default_match,
				     const void *(*get_next_compat)(const char *const **));

int early_init_dt_scan_chosen(unsigned long node, const char *uname, int depth, void *data);
int early_init_dt_scan_memory(unsigned long node, const char *uname, int depth, void *data);
int early_init_dt_scan_root(unsigned long node, const char *uname, int depth, void *data);
int early_init_dt_scan_chosen_stdout(void);
/* The CPU address of a flattened node's first "reg" entry, or OF_BAD_ADDR. */
u64 of_flat_dt_translate_address(unsigned long node);
void early_init_dt_add_memory_arch(u64 base, u64 size);
int early_init_dt_mark_hotplug_memory_arch(u64 base, u64 size);
void *early_init_dt_alloc_memory_arch(u64 size, u64 align);

bool early_init_dt_verify(void *params);
void early_init_dt_scan_nodes(void);
bool early_init_dt_scan(void *params);

void unflatten_device_tree(void);
void unflatten_and_copy_device_tree(void);

__END_DECLS

#endif /* _NORVA_OF_FDT_H */
