/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Memory the device tree withholds from ordinary use: the blob's
 * reservation block, the blob itself and the children of /reserved-memory,
 * reserved at boot and kept in a table of named regions.
 */
#ifndef _NORVA_OF_RESERVED_MEM_H
#define _NORVA_OF_RESERVED_MEM_H

#include <norva/compiler.h>
#include <norva/types.h>

struct device;
struct reserved_mem;

struct reserved_mem_ops {
	int (*device_init)(struct reserved_mem *rmem, struct device *dev);
	void (*device_release)(struct reserved_mem *rmem, struct device *dev);
};

struct reserved_mem {
	const char *name;	/* the node's name in the blob */
	unsigned long fdt_node;	/* the node's offset in the blob */
	unsigned long phandle;
	const struct reserved_mem_ops *ops;
	phys_addr_t base;
	phys_addr_t size;
	void *priv;
};

/* The most regions the table records. */
#define MAX_RESERVED_REGIONS 32

__BEGIN_DECLS

/* Boot, after the early scans and before unflattening. */
void early_init_fdt_reserve_self(void);
void early_init_fdt_scan_reserved_mem(void);
int early_init_dt_reserve_memory_arch(phys_addr_t base, phys_addr_t size, bool nomap);
int early_init_dt_alloc_reserved_memory_arch(phys_addr_t size, phys_addr_t align,
					     phys_addr_t start, phys_addr_t end, bool nomap,
					     phys_addr_t *res_base);
void fdt_reserved_mem_save_node(unsigned long node, const char *uname, phys_addr_t base,
				phys_addr_t size);
void fdt_init_reserved_mem(void);

__END_DECLS

#endif
